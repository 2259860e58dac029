// Shared test fixture for the core: a fresh player state, a temporary program
// folder as the current directory, and recorded message boxes instead of windows.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/base/seams.h"

struct RecordedBox {
    int kind;
    std::string text;
    // Program log lines already on disk when the box appeared, to pin whether
    // a message was logged before or after it was shown.
    std::vector<std::string> logAtBox;
};

class ManualClock : public Clock {
public:
    LocalTime time;
    LocalTime now() const override { return time; }
    // Goes with the time of day as the tests move it, unless shifted to tell
    // the two apart in pace (a clock set or sped up). It counts from its own
    // start, as a machine's steady clock counts from its boot, so a step that
    // reads the time of day where it means the steady clock is off by years.
    double steadyShiftMs = 0;
    double steadyMs() const override {
        return (encodeDateTime(time) - encodeDateTime({2000, 1, 1, 0, 0, 0, 0})) * 86400000.0 + steadyShiftMs;
    }
    void set(int year, int month, int day, int hour, int minute, int second) {
        time = LocalTime{year, month, day, hour, minute, second, 0};
    }
    // The time of day becomes `to` while the steady clock moves on by
    // `steadySeconds` only: the time of day stepped, set or sped up.
    void jump(const LocalTime& to, double steadySeconds) {
        const double steadyBefore = steadyMs();
        time = to;
        steadyShiftMs += steadyBefore + steadySeconds * 1000.0 - steadyMs();
    }
};

class CoreTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Fills the folder and file names as the begin-of-job step does and
    // creates the Logs folder, without taking the lock file.
    void useProgramFolder();

    // The file's lines without their CR LF ends; fails the test on a line
    // that does not end in CR LF.
    std::vector<std::string> readLines(const std::string& path) const;
    std::vector<std::string> programLogTexts() const;  // stamps removed
    std::string readFile(const std::string& path) const;
    void writeFile(const std::string& path, const std::string& content) const;

    std::string folder;  // the temporary program folder
    std::vector<RecordedBox> boxes;
    std::vector<int> sleeps;
    ManualClock clock;

private:
    std::string previousDirectory_;
};

// Text after the 17-character time stamp and its blank.
std::string withoutStamp(const std::string& line);
