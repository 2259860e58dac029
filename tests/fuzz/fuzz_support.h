// What the fuzzed readers share: a program folder in memory (/dev/shm, so the
// log's fdatasync costs nothing), seams that never block, and a way to fail a
// property that libFuzzer records as a crash with its input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Boxes shown since the last clearMessages(), as (kind, text).
struct ShownBox {
    int kind;
    std::string text;
};

class FuzzFolder {
public:
    // Creates the folder with Logs and the four content folders, fills the
    // player state's names as the begin-of-job step does and installs the
    // seams: a fixed clock, boxes recorded instead of shown, sleeps skipped.
    FuzzFolder();

    // Player state back to its start values, with this folder's names, and
    // no program log, no boxes.
    void reset();

    std::string path(const std::string& name) const { return root_ + "/" + name; }
    const std::string& root() const { return root_; }

    // Program log lines without their time stamps, header left out.
    std::vector<std::string> logTexts() const;
    const std::vector<ShownBox>& boxes() const;

private:
    std::string root_;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const uint8_t* data, size_t size);
void writeFile(const std::string& path, const std::string& text);

// Prints what broke and aborts, so that libFuzzer keeps the input.
[[noreturn]] void propertyFailed(const std::string& what);
inline void require(bool holds, const std::string& what) {
    if (!holds) propertyFailed(what);
}
