// Runs the real player binary in a program folder, answering its message
// boxes as a person would: a Return key press to each "Video Player" box.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>
#include <sys/types.h>

class ProgramRun {
public:
    // `environment` ("NAME=value") is added to the player's environment only.
    // With `stderrPath`, what the program writes to its standard error goes
    // to that file, as it would go to the journal under systemd.
    ProgramRun(const std::string& binary, const std::string& folder, bool answerBoxes = true,
               const std::vector<std::string>& environment = {}, const std::string& stderrPath = "");
    ~ProgramRun();

    // Waits for the end of the process; returns its exit code, or -1 when it
    // had to be killed after `timeoutSeconds`.
    int wait(int timeoutSeconds);
    void signal(int number);
    bool running();
    pid_t pid() const { return pid_; }
    // Distinct message boxes answered so far.
    int boxesAnswered() const { return boxesAnswered_.load(); }

private:
    pid_t pid_ = -1;
    int exitCode_ = -1;
    bool answerBoxes_;
    std::atomic<int> boxesAnswered_{0};
    void* thread_ = nullptr;
    pid_t keeper_ = -1;  // an idle X client that keeps the server from resetting
};

// A settings file the player runs with: no alternate hours, no upload, no
// play-order lists, show logging on, no slides and no videos. Each of
// `lines` ("KEY=value") replaces the line of its key or is added.
std::string runnableSettingsText(const std::vector<std::string>& lines);

// What a shell command printed on its standard output.
std::string commandOutput(const std::string& command);

// Window ids of visible windows whose title matches the regular expression,
// of one process when `pid` is given: tests running side by side must not
// answer each other's boxes.
std::string findWindows(const std::string& titleRegex, pid_t pid = 0);
// Waits until `predicate` holds, polling; false on timeout.
bool waitFor(int timeoutMs, const std::function<bool()>& predicate);
