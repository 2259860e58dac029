#include "player/log/program_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <utility>
#include <unistd.h>

#include "common/durable_file.h"
#include "common/site_files.h"
#include "player/base/pending_logs.h"
#include "player/base/player_state.h"
#include "player/base/seams.h"
#include "player/base/text_format.h"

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


std::string stampOf(const LocalTime& t) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, kStampFormat, t.month, t.day, t.year % 100,
                  t.hour, t.minute, t.second);
    return stamp;
}

// One shown item stays one line: a file name may carry CR or LF on this
// platform, and those must not split the proof-of-play line.
std::string stampedLine(const LocalTime& now, const char* text) {
    std::string line = stampOf(now);
    line += ' ';
    for (const char* p = text; *p; ++p) line += (*p == '\r' || *p == '\n') ? ' ' : *p;
    line += "\r\n";
    return line;
}

// Appends all of `bytes` or nothing. A write cut short (a full disk) is cut
// back to where it began, so that the next line, written once there is room
// again, never fuses with half of this one. On failure errno tells why.
bool appendWhole(int fd, const std::string& bytes) {
    struct stat before {};
    if (::fstat(fd, &before) != 0) return false;
    if (writeAll(fd, bytes)) return true;
    const int why = errno;
    [[maybe_unused]] int rc = ::ftruncate(fd, before.st_size);
    errno = why;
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

// What one line did to its log.
struct Attempt {
    bool written = false;
    // The path once for each failed step (the header attempt, the line), for
    // the box, which is shown after the lock is released.
    std::string failures[2];
    int failureCount = 0;
    int error = 0;  // errno of the first failed step

    void fail(const char* path) {
        if (failureCount == 0) error = errno;
        failures[failureCount++] = path;
    }
};

// Appends one stamped line to `path`, starting the file with `header` when it
// does not exist yet.
Attempt appendLine(const char* path, const std::string& header, const LocalTime& now, const char* text) {
    Attempt attempt;
    // O_EXCL makes "does it exist, then write the header" one step, so two
    // writers can never both start the file.
    int fd = openForAppend(path, O_EXCL);
    if (fd >= 0) {
        const bool started = appendWhole(fd, header + "\r\n");
        if (!started) attempt.fail(path);
        ::close(fd);
        if (!started) {
            // A file without its header would stay so; the next line tries again.
            ::unlink(path);
            return attempt;
        }
        // The line below is synced, but the file's name is an entry of the
        // folder: without this a power cut could take the new file, and the
        // line in it, away again.
        syncFolder(parentFolder(path));
    } else if (errno != EEXIST) {
        attempt.fail(path);
    }
    fd = openForAppend(path, 0);
    if (fd < 0) {
        attempt.fail(path);
        return attempt;
    }
    // The new file's name reaches the device before its header does (the
    // folder's sync above, or any other sync meanwhile): a power cut in
    // between leaves the log empty, and it would go on without its header.
    // An empty log gets its header with the line, in the same sync.
    struct stat st {};
    const bool empty = ::fstat(fd, &st) == 0 && st.st_size == 0;
    // A public display loses power without warning; the line must be on the
    // device before the writer returns.
    attempt.written = appendWhole(fd, (empty ? header + "\r\n" : std::string()) + stampedLine(now, text)) &&
                      ::fdatasync(fd) == 0;
    if (!attempt.written) attempt.fail(path);
    ::close(fd);
    return attempt;
}

// A log's failing streak: from the first line that could not be written to
// the next line that could. The fields live in the player state, since every
// thread that writes the log reads and changes them.
struct Streak {
    SharedInt& failing;
    SharedInt& lost;
    std::atomic<double>& since;
};

// What a line changed in its log's streak, told once the lock is released.
struct StreakChange {
    enum { None, Began, Ended } kind = None;
    std::string notice;  // the line for stderr, which the journal keeps
};

// Called under the program log's lock where the log has one. The flag is
// exchanged, so that even without the lock (before start-up has made it,
// after shutdown has retired it) one caller only sees a streak begin or end.
StreakChange countAttempt(const Streak& streak, const char* path, const LocalTime& now,
                          const Attempt& attempt) {
    StreakChange change;
    if (attempt.failureCount > 0) {
        if (streak.failing.exchange(1) != 0) {
            if (!attempt.written) ++streak.lost;
            return change;
        }
        streak.since = encodeDateTime(now);
        streak.lost = attempt.written ? 0 : 1;
        change.kind = StreakChange::Began;
        change.notice = formatText("Log %s Cannot Be Written Since %s, %s", path, stampOf(now).c_str(),
                                   std::strerror(attempt.error));
        return change;
    }
    if (streak.failing.exchange(0) == 0) return change;
    const int32_t lost = streak.lost.exchange(0);
    change.kind = StreakChange::Ended;
    change.notice = formatText("Log %s Could Not Be Written From %s To %s, %d %s Lost", path,
                               stampOf(decodeDateTime(streak.since)).c_str(), stampOf(now).c_str(), lost,
                               lost == 1 ? "Line" : "Lines");
    return change;
}

// Straight to the standard error, unbuffered and in one write, so that the
// journal has the line at once even from several threads.
void tellStandardError(const std::string& text) {
    const std::string line = text + "\n";
    [[maybe_unused]] bool written = writeAll(STDERR_FILENO, line);
}

// A log that cannot be written is reported when it starts failing, not with
// every line after: while the disk stays full, one box, not thousands, and one
// line on stderr. When writing resumes, stderr and the program log are told
// how long the log failed and how many of its lines were lost. Shown after
// the lock is released: the box may wait for the main thread, which may want
// to log.
//
// The line that ends a streak is written by writeProgramLog, which may start
// a streak of the program log but never end one in turn (the program log's
// own streak, if it had one, ended with the line before): no report writes
// more than one line more.
void reportChange(const StreakChange& change, const Attempt& attempt) {
    if (change.kind == StreakChange::None) return;
    tellStandardError(change.notice);
    if (change.kind == StreakChange::Began) {
        for (int i = 0; i < attempt.failureCount; ++i) showMessageBox(kBoxError, attempt.failures[i]);
    } else {
        writeProgramLog(change.notice);
    }
}


// Both names are made durable before this returns: a power cut right after
// the rotation must not bring the old name back and leave the dated copy,
// and with it the day's upload, missing.
bool renameNoReplace(const char* from, const char* to) {
    bool renamed = ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0;
    if (!renamed) {
        if (errno != EINVAL && errno != ENOSYS) return false;
        // File systems without the flag: a hard link also refuses an existing
        // target. A kill between the link and the unlink leaves one file under
        // both names; the next start drops the old one (finishCutRotation).
        if (::link(from, to) != 0) return false;
        ::unlink(from);
    }
    syncFolder(parentFolder(to));
    return true;
}

std::string datedCopyName(std::string_view prefix) {
    LocalTime yesterday = decodeDateTime(encodeDateTime(currentClock().now()) - 1.0);
    return datedLogName(prefix, yesterday.year, yesterday.month, yesterday.day);
}

struct Rotation {
    const char* logPath;
    std::string_view namePrefix;
    PendingLog pending;
    bool useLock;
};

void rotate(const Rotation& r) {
    std::string name = datedCopyName(r.namePrefix);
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

std::string logTimeStamp() { return stampOf(currentClock().now()); }

void writeProgramLog(const char* text) {
    if (ps.programLogPath[0] == '\0') return;
    bool locked = false;
    if (ps.logReady.load() == 1) {
        logLock().lock();
        locked = true;
    }
    const LocalTime now = currentClock().now();
    const Attempt attempt = appendLine(ps.programLogPath, std::string(kProgramLogHeader), now, text);
    const StreakChange change =
        countAttempt({ps.programLogFailing, ps.programLogLost, ps.programLogFailingSince}, ps.programLogPath,
                     now, attempt);
    if (locked) logLock().unlock();
    reportChange(change, attempt);
}

void writeShowLog(const char* text) {
    if (ps.ENABLE_SHOW_LOGGING == 0 || ps.showLogPath[0] == '\0') return;
    const LocalTime now = currentClock().now();
    const Attempt attempt =
        appendLine(ps.showLogPath, std::string(kShowLogHeader) + ps.SITE_ID_STRING, now, text);
    const StreakChange change =
        countAttempt({ps.showLogFailing, ps.showLogLost, ps.showLogFailingSince}, ps.showLogPath, now, attempt);
    reportChange(change, attempt);
}

void rotateProgramLog() {
    rotate({ps.programLogPath, kProgramLogPrefix, PendingLog::Program, true});
}

void rotateShowLog() {
    if (ps.ENABLE_SHOW_LOGGING == 0) return;
    rotate({ps.showLogPath, kShowLogPrefix, PendingLog::Show, false});
}

void finishCutRotation() {
    const std::string logs = std::string(ps.programFolder) + "/Logs";
    bool dropped = false;
    for (const auto& [path, prefix] : {std::pair<const char*, std::string_view>{ps.programLogPath, kProgramLogPrefix},
                                       std::pair<const char*, std::string_view>{ps.showLogPath, kShowLogPrefix}}) {
        struct stat current{};
        if (path[0] == '\0' || ::stat(path, &current) != 0 || current.st_nlink < 2) continue;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(logs, error)) {
            const std::string name = entry.path().filename().string();
            struct stat dated{};
            if (name.rfind(prefix, 0) != 0 || ::stat(entry.path().c_str(), &dated) != 0) continue;
            if (dated.st_ino == current.st_ino && dated.st_dev == current.st_dev) {
                // The dated copy has the whole day; its rotation was cut short
                // after the link.
                dropped = ::unlink(path) == 0 || dropped;
                break;
            }
        }
    }
    if (dropped) syncFolder(logs);
}

void initLogLock() {
    logLock();
    ps.logReady.store(1);
}

void retireLogLock() { ps.logReady.store(0); }
