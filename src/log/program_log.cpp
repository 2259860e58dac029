#include "log/program_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "base/pending_logs.h"
#include "base/player_state.h"
#include "base/seams.h"
#include "base/text_format.h"

namespace {

// Never destroyed: a late line from a worker may still reach it after the
// main thread has begun to tear the process down.
std::recursive_mutex& logLock() {
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

bool fileExists(const char* path) {
    struct stat st{};
    return ::stat(path, &st) == 0;
}

bool writeAll(int fd, const std::string& bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// One shown item stays one line: a file name may carry CR or LF on this
// platform, and those must not split the proof-of-play line.
std::string stampedLine(const char* text) {
    std::string line = logTimeStamp();
    line += ' ';
    for (const char* p = text; *p; ++p) line += (*p == '\r' || *p == '\n') ? ' ' : *p;
    line += "\r\n";
    return line;
}

// Appends all of `bytes` or nothing. A write cut short (a full disk) is cut
// back to where it began, so that the next line, written once there is room
// again, never fuses with half of this one.
bool appendWhole(int fd, const std::string& bytes) {
    struct stat before {};
    if (::fstat(fd, &before) != 0) return false;
    if (writeAll(fd, bytes)) return true;
    [[maybe_unused]] int rc = ::ftruncate(fd, before.st_size);
    return false;
}

// Opens for appending; a Logs folder removed while the player runs is made
// again, so that the lines after it are not lost for the rest of the run.
int openForAppend(const char* path, int extraFlags) {
    const int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | extraFlags;
    int fd = ::open(path, flags, 0644);
    if (fd < 0 && errno == ENOENT) {
        std::string folder(path);
        folder.erase(folder.find_last_of('/'));
        if (::mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST) fd = ::open(path, flags, 0644);
    }
    return fd;
}

// Appends one stamped line to `path`, starting the file with `header` when it
// does not exist yet. Each failure adds the path to `failures`, once for the
// header attempt and once for the line, so the caller can report them after
// releasing the lock.
void appendLine(const char* path, const std::string& header, const char* text,
                std::string* failures, int* failureCount) {
    // O_EXCL makes "does it exist, then write the header" one step, so two
    // writers can never both start the file.
    int fd = openForAppend(path, O_EXCL);
    if (fd >= 0) {
        const bool started = appendWhole(fd, header + "\r\n");
        ::close(fd);
        if (!started) {
            // A file without its header would stay so; the next line tries again.
            ::unlink(path);
            failures[(*failureCount)++] = path;
            return;
        }
    } else if (errno != EEXIST) {
        failures[(*failureCount)++] = path;
    }
    fd = openForAppend(path, 0);
    if (fd < 0) {
        failures[(*failureCount)++] = path;
        return;
    }
    // A public display loses power without warning; the line must be on the
    // device before the writer returns.
    const bool written = appendWhole(fd, stampedLine(text)) && ::fdatasync(fd) == 0;
    ::close(fd);
    if (!written) failures[(*failureCount)++] = path;
}

// A log that cannot be written is reported when it starts failing, not with
// every line after: while the disk stays full, one box, not thousands.
// Shown after the lock is released: the box may wait for the main thread,
// which may want to log.
void reportFailures(SharedInt& failing, const std::string* failures, int failureCount) {
    if (failureCount == 0) {
        failing = 0;
        return;
    }
    if (failing.exchange(1) != 0) return;
    for (int i = 0; i < failureCount; ++i) showMessageBox(kBoxError, failures[i]);
}


bool renameNoReplace(const char* from, const char* to) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without the flag: a hard link also refuses an existing target.
    if (::link(from, to) != 0) return false;
    ::unlink(from);
    return true;
}

std::string datedCopyName(const char* pattern) {
    LocalTime yesterday = decodeDateTime(encodeDateTime(currentClock().now()) - 1.0);
    return formatText(pattern, yesterday.year, yesterday.month, yesterday.day);
}

struct Rotation {
    const char* logPath;
    const char* namePattern;
    PendingLog pending;
    bool useLock;
};

void rotate(const Rotation& r) {
    std::string name = datedCopyName(r.namePattern);
    emptyPendingLog(r.pending);
    std::string target = std::string(ps.programFolder) + "/Logs/" + name;
    if (fileExists(target.c_str())) {
        writeProgramLog(formatText("backup file still exist %s", target.c_str()));
        return;
    }
    if (!fileExists(r.logPath)) return;
    bool locked = r.useLock && ps.logReady.load() == 1;
    if (locked) logLock().lock();
    if (!renameNoReplace(r.logPath, target.c_str())) {
        writeProgramLog(formatText("rename file as %s failed", target.c_str()));
        if (locked) logLock().unlock();
        return;
    }
    if (locked) logLock().unlock();
    fillPendingLog(r.pending, target.c_str(), name.c_str());
}

}  // namespace

std::string logTimeStamp() {
    LocalTime t = currentClock().now();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02d/%02d/%02d %02d:%02d:%02d", t.month, t.day,
                  t.year % 100, t.hour, t.minute, t.second);
    return stamp;
}

void writeProgramLog(const char* text) {
    if (ps.programLogPath[0] == '\0') return;
    bool locked = false;
    if (ps.logReady.load() == 1) {
        logLock().lock();
        locked = true;
    }
    std::string failures[2];
    int failureCount = 0;
    appendLine(ps.programLogPath, "Video Player Log", text, failures, &failureCount);
    if (locked) logLock().unlock();
    reportFailures(ps.programLogFailing, failures, failureCount);
}

void writeShowLog(const char* text) {
    if (ps.ENABLE_SHOW_LOGGING == 0 || ps.showLogPath[0] == '\0') return;
    std::string failures[2];
    int failureCount = 0;
    appendLine(ps.showLogPath, formatText("Video Player Log For Site %s", ps.SITE_ID_STRING), text,
               failures, &failureCount);
    reportFailures(ps.showLogFailing, failures, failureCount);
}

void rotateProgramLog() {
    rotate({ps.programLogPath, "Tovashel-%04d%02d%02d.Log", PendingLog::Program, true});
}

void rotateShowLog() {
    if (ps.ENABLE_SHOW_LOGGING == 0) return;
    rotate({ps.showLogPath, "VidShows-%04d%02d%02d.Log", PendingLog::Show, false});
}

void initLogLock() {
    logLock();
    ps.logReady.store(1);
}

void retireLogLock() { ps.logReady.store(0); }
