/*
 * Turns a request from the head office into one more line of a command file. The path comes first,
 * from a site's name or a content folder that is checked before it joins the server folder. The
 * append then parses the words, takes the lock, reads the file, picks the next id and replaces the
 * file. The lock spans the read and the replacement, because the id rests on what was read.
 */
#include "command/core/command_append.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/durable_file.h"
#include "common/site_files.h"

namespace {

// lstat does not follow links, so a symbolic link to a folder is no folder here.
bool isFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Closes the lock's file, and with it the lock, however the append ends.
class FileLock {
public:
    explicit FileLock(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644)) {
        // flock waits for another holder to let go. A failed open or lock leaves fd_ at -1, so a
        // caller must ask held() before going on.
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_;
};

CommandOutcome failed(int exitCode, std::string message) { return {exitCode, 0, std::move(message)}; }

}  // namespace

bool siteCommandFile(const std::string& serverFolder, const std::string& site, std::string& path, std::string& why) {
    if (!plausibleSiteName(site)) {
        why = "not a site's name: " + site;
        return false;
    }
    const std::string folder = serverFolder + "/" + site;
    if (!isFolder(folder)) {
        why = "no folder of that site: " + folder;
        return false;
    }
    path = folder + "/" + kCommandFileName;
    return true;
}

bool contentCommandFile(const std::string& serverFolder, const std::string& contentFolder, std::string& path,
                        std::string& why) {
    // CONTENT_SYNC_PATH as the players take it: a path under the server
    // folder, which this must not leave.
    std::string_view rest = contentFolder;
    while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    // "North/" has lost its slash by now and passes; "/" alone has become empty and is refused
    // here.
    if (rest.empty() || rest.front() == '/') {
        why = "not a folder under the server folder: " + contentFolder;
        return false;
    }
    // "North/../x" is refused at its second part, "North//x" at its empty one.
    for (std::string_view left = rest; !left.empty();) {
        const size_t slash = left.find('/');
        const std::string_view part = left.substr(0, slash);
        if (part.empty() || part == "." || part == "..") {
            why = "not a folder under the server folder: " + contentFolder;
            return false;
        }
        left.remove_prefix(slash == std::string_view::npos ? left.size() : slash + 1);
    }
    const std::string folder = serverFolder + "/" + std::string(rest);
    struct stat st {};
    if (::stat((folder + "/" + kManifestFileName).c_str(), &st) != 0) {
        why = "no content folder there, no " + std::string(kManifestFileName) + " in " + folder;
        return false;
    }
    path = folder + "/" + kCommandFileName;
    return true;
}

CommandOutcome appendCommand(const std::string& path, std::string_view words, const CommandMinute& nowUtc) {
    Command command;
    std::string why;
    // Words that pass hold no LF, since names must match exactly and a path may have no control
    // character, so they make one line.
    if (!readCommandWords(words, command, why)) return failed(2, "not a command: " + why + ": " + std::string(words));

    const std::string folder = parentFolder(path);
    // The lock has a file of its own because a rename replaces the command file: a lock on the old
    // file would not stop someone opening the new one.
    const FileLock lock(folder + "/" + kCommandLockFileName);
    if (!lock.held()) return failed(1, errnoText("cannot lock " + folder + "/" + kCommandLockFileName));

    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        // One byte past the limit is asked for, so that readCommandFile refuses a file too long
        // instead of taking its cut text for the whole.
        text = readAll(fd, kLongestCommandFile + 1);
        ::close(fd);
    } else if (errno != ENOENT) {
        return failed(1, errnoText("cannot read " + path));
    }
    int64_t highest = 0;
    // A missing file and an empty one both start with the header; readCommandFile would refuse
    // empty text as not whole.
    if (text.empty()) {
        text = std::string(kCommandFileHeader) + "\n";
    } else {
        const CommandFileReading reading = readCommandFile(text);
        if (!reading.refusal.empty()) {
            return failed(1, path + " is not a command file (" + reading.refusal + "); left as it is");
        }
        // A line the player would only read once its LF came: what followed
        // it would join it.
        if (text.back() != '\n') return failed(1, path + " ends in a line without its LF; left as it is");
        for (const Command& c : reading.commands) highest = std::max(highest, c.id);
        // A refused line may hold the highest id: after "7 reload" and a refused "8 dance" the new
        // command gets 9.
        for (const RefusedCommandLine& r : reading.refused) highest = std::max(highest, r.id);
    }
    // Tested before one is added: an id of 16 digits would be refused when the file is read.
    if (highest >= kLargestCommandId) return failed(1, path + " has used its last id");
    command.id = highest + 1;
    command.dated = true;
    command.written = nowUtc;
    text += commandLine(command);
    if (text.size() > kLongestCommandFile) {
        return failed(1, path + " would be longer than " + std::to_string(kLongestCommandFile) +
                             " bytes, more than a player reads");
    }
    std::string failedAt;
    if (!replaceFileDurably(path, text, {}, &failedAt)) {
        // Past the rename the command is in the file, and a player may read it.
        if (failedAt == folder) {
            // Unlike the other failures this one returns the id, so the caller can still wait for
            // the command and need not append it twice.
            return {1, command.id, errnoText("command " + std::to_string(command.id) + " written, but " + folder +
                                             " not synced")};
        }
        return failed(1, errnoText("cannot write " + failedAt));
    }
    return {0, command.id, std::to_string(command.id)};
}

CommandMinute utcMinuteNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    return {utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min};
}
