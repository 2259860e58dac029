#include "program_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

std::string commandOutput(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
    return out;
}

namespace {

struct AnswerThread {
    std::thread thread;
    std::atomic<bool> stop{false};
};

// An X client that does nothing but stay connected. An X server resets when
// its last client leaves and refuses connections meanwhile; the box-answering
// thread's xdotool calls come and go while the player starts, and a player
// slow to start (under a sanitizer, on a loaded machine) could meet such a
// moment and fail to open its display. Seen connected before the player
// starts, and ended with the run: the next run still finds the server fresh
// from a reset, as the key and focus state one program leaves must not reach
// the next. -1 when none could be started; the run then goes on without.
pid_t startDisplayKeeper() {
    if (std::getenv("DISPLAY") == nullptr) return -1;
    // A connection refused during a reset ends xprop at once: try again.
    for (int attempt = 0; attempt < 50; ++attempt) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return -1;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            const int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0) ::dup2(null, STDERR_FILENO);
            // Watches a property nobody sets: one line once connected, then silence.
            ::execl("/usr/bin/xprop", "xprop", "-root", "-spy", "TOVASHEL_DISPLAY_KEEPER", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        if (pid < 0) {
            ::close(out[0]);
            return -1;
        }
        pollfd ready{out[0], POLLIN, 0};
        char first = 0;
        const bool connected = ::poll(&ready, 1, 5000) == 1 && ::read(out[0], &first, 1) == 1;
        ::close(out[0]);
        if (connected) return pid;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

}  // namespace

// Without --all xdotool joins its conditions by "or": any visible window of
// the process would match whatever its title.
std::string findWindows(const std::string& titleRegex, pid_t pid) {
    std::string owner = pid > 0 ? "--pid " + std::to_string(pid) + " " : "";
    return commandOutput("xdotool search --all --onlyvisible " + owner + "--name '" + titleRegex + "' 2>/dev/null");
}

bool waitFor(int timeoutMs, const std::function<bool()>& predicate) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (predicate()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return predicate();
}

ProgramRun::ProgramRun(const std::string& binary, const std::string& folder, bool answerBoxes,
                       const std::vector<std::string>& environment, const std::string& stderrPath)
    : answerBoxes_(answerBoxes) {
    keeper_ = startDisplayKeeper();
    // Copied before the fork: the child may only make async-signal-safe calls.
    std::vector<std::string> entries = environment;
    pid_ = ::fork();
    if (pid_ == 0) {
        for (std::string& entry : entries) ::putenv(entry.data());
        if (::chdir(folder.c_str()) != 0) ::_exit(127);
        if (!stderrPath.empty()) {
            int fd = ::open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
            if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0) ::_exit(127);
            ::close(fd);
        }
        ::execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (answerBoxes_) {
        auto* answer = new AnswerThread;
        answer->thread = std::thread([this, answer] {
            // Each box gets one key press, and another only if it is still up
            // two seconds later: a press aimed at a box that has just closed
            // can leave the key held down in the X server, and its autorepeat
            // would then answer the next box of any program.
            std::map<std::string, std::chrono::steady_clock::time_point> pressed;
            while (!answer->stop) {
                std::istringstream ids(findWindows("^Video Player$", pid_));
                std::string id;
                auto now = std::chrono::steady_clock::now();
                while (ids >> id) {
                    auto previous = pressed.find(id);
                    if (previous == pressed.end()) {
                        ++boxesAnswered_;
                    } else if (now - previous->second < std::chrono::seconds(2)) {
                        continue;
                    }
                    pressed[id] = now;
                    commandOutput("xdotool key --window " + id + " Return 2>/dev/null");
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
            }
        });
        thread_ = answer;
    }
}

ProgramRun::~ProgramRun() {
    if (pid_ > 0 && exitCode_ == -1 && running()) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (thread_) {
        auto* answer = static_cast<AnswerThread*>(thread_);
        answer->stop = true;
        answer->thread.join();
        delete answer;
    }
    if (keeper_ > 0) {
        ::kill(keeper_, SIGTERM);
        ::waitpid(keeper_, nullptr, 0);
    }
}

bool ProgramRun::running() {
    if (exitCode_ != -1) return false;
    int status = 0;
    pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return true;
}

int ProgramRun::wait(int timeoutSeconds) {
    if (!waitFor(timeoutSeconds * 1000, [this] { return !running(); })) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        exitCode_ = -2;
        return -1;
    }
    return exitCode_;
}

void ProgramRun::signal(int number) { ::kill(pid_, number); }

std::string runnableSettingsText(const std::vector<std::string>& lines) {
    std::vector<std::string> settings = {
        "SITE_ID_STRING=Test", "DEBUG_LOGGING=Y", "ENABLE_SHOW_LOGGING=Y", "START_MINIMIZED=N", "STARTUP_DELAY=0",
        "AUTO_TRANSFER_MODE=0", "DISPLAY_ON_MONITOR=0", "DISPLAY_BORDER_TOP_BOTTOM=0", "DISPLAY_BORDER_LEFT_RIGHT=0",
        "USE_STANDARD_SLIDE_PLAYLIST=N", "USE_ALTERNATE_SLIDE_PLAYLIST=N", "USE_STANDARD_VIDEO_PLAYLIST=N",
        "USE_ALTERNATE_VIDEO_PLAYLIST=N", "MAX_MOVIE_TIME=0", "ALTERNATE_SHOW_START_HOUR=-1",
        "ALTERNATE_SHOW_END_HOUR=-1", "USE_REDUCED_ALTERNATE_TIME_RESTRICTIONS=N",
        "FORCE_SHOW_END_ON_ALTERNATE_NORMAL_CHANGE=N", "SLIDE_SHOW=0", "VIDEO_SHOW=0"};
    auto keyOf = [](const std::string& line) { return line.substr(0, line.find('=')); };
    for (const std::string& line : lines) {
        auto same = std::find_if(settings.begin(), settings.end(),
                                 [&](const std::string& s) { return keyOf(s) == keyOf(line); });
        if (same != settings.end()) {
            *same = line;
        } else {
            settings.push_back(line);
        }
    }
    std::string text;
    for (const std::string& line : settings) text += line + "\r\n";
    return text;
}
