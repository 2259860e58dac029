/*
 * Looks into a site's status file again and again until it reports the wanted command or the time
 * is up. Each look reads the file afresh, parses it and searches the results of one command file,
 * since both files may use the same id.
 */
#include "command/core/status_wait.h"

#include <fcntl.h>
#include <thread>
#include <unistd.h>

#include "common/command_status.h"
#include "common/durable_file.h"

namespace {

// A player's status is a few kilobytes; one far larger is not read past this.
constexpr size_t kLongestStatus = 64 * 1024;

std::string statusText(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // A status that cannot be opened reads as empty, so the wait goes on as for a command not yet
    // reported.
    if (fd < 0) return "";
    std::string text = readAll(fd, kLongestStatus);
    ::close(fd);
    return text;
}

}  // namespace

std::string resultLine(const std::string& text, WaitedFile file, int64_t id) {
    const CommandStatus status = readCommandStatus(text);
    const bool site = file == WaitedFile::Site;
    const ReportedCommand* found = reportedResult(site ? status.site : status.content, id);
    if (found == nullptr) return "";
    return std::string(site ? kSiteDoneKey : kContentDoneKey) + found->value;
}

CommandOutcome waitForResult(const StatusWait& wait) {
    const auto end = std::chrono::steady_clock::now() + wait.timeout;
    for (;;) {
        const std::string line = resultLine(statusText(wait.statusPath), wait.file, wait.id);
        // A reported result ends the wait with exit code 0, even one that says the command was
        // refused.
        if (!line.empty()) return {0, wait.id, line};
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) break;
        // The last sleep is cut to the time left and followed by one more look: with 5 s and a
        // poll of 2 s the looks come at about 0, 2, 4 and 5 s.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(wait.poll, end - now));
    }
    return {1, wait.id, "command " + std::to_string(wait.id) + " has not been reported yet in " + wait.statusPath};
}
