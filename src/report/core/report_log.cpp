/*
 * Keeps one run's lines in memory and, where paths are given, on disk. Each text is escaped before
 * anything else, so the lines in memory, the log and the noted file all hold the same form.
 * writeOnce checks a line against the set the constructor loaded and passes only new ones to
 * write; keepNoted then replaces that stored set with this run's.
 */
#include "report/core/report_log.h"

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "report/core/durable_batch.h"

namespace {

constexpr off_t kMaxLogBytes = 1 << 20;
// The noted lines of a run are a few per stray file; a larger file is no
// run's, and is not read.
constexpr off_t kMaxNotedBytes = 16 << 20;

// Bytes from 0x80 up pass unchanged, so UTF-8 text stays legible. The result holds no control
// character, so escaping it again changes nothing.
std::string escaped(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

int openForAppend(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
}

}  // namespace

ReportLog::ReportLog(std::string path, std::string notedPath) : path_(std::move(path)), notedPath_(std::move(notedPath)) {
    if (notedPath_.empty()) return;
    const int fd = ::open(notedPath_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxNotedBytes) {
        std::string text(static_cast<size_t>(st.st_size), '\0');
        const ssize_t got = ::read(fd, text.data(), text.size());
        text.resize(got > 0 ? static_cast<size_t>(got) : 0);
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            notedBefore_.insert(text.substr(start, end - start));
            start = end + 1;
        }
    }
    ::close(fd);
}

void ReportLog::write(const std::string& text) {
    const std::string clean = escaped(text);
    // Kept before the log file is touched, so lines() has the line even when the file cannot be
    // opened.
    lines_.push_back(clean);
    if (path_.empty()) return;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &local);
    const std::string line = stamp + clean + "\n";
    // One write per line, appended: a run by hand beside the timer's keeps
    // both runs' lines whole.
    int fd = openForAppend(path_);
    if (fd < 0) return;
    struct stat st {};
    // A line that brings the file to exactly 1048576 bytes still goes in; one byte more moves the
    // log first.
    if (::fstat(fd, &st) == 0 && st.st_size + static_cast<off_t>(line.size()) > kMaxLogBytes) {
        ::close(fd);
        ::rename(path_.c_str(), (path_ + ".1").c_str());
        fd = openForAppend(path_);
        if (fd < 0) return;
    }
    [[maybe_unused]] ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
}

void ReportLog::writeOnce(const std::string& text) {
    const std::string clean = escaped(text);
    // Noted even when the last run named it already; otherwise keepNoted would drop the line and
    // it would be logged again at every second run.
    if (!noted_.insert(clean).second) return;
    if (notedBefore_.count(clean) == 0) write(text);
}

void ReportLog::keepNoted() {
    if (notedPath_.empty()) return;
    std::string text;
    for (const std::string& line : noted_) text += line + "\n";
    writeWhole(notedPath_, text);
}
