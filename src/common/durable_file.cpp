/*
 * Wraps the system's file calls with the retries, error checks and flushes that a lasting write
 * needs. replaceFileDurably ties them together: writeAll fills a temporary, which is synced and
 * renamed over the target, then syncFolder flushes the folder that parentFolder names. Both save
 * errno across their cleanup calls, so the caller sees the cause of the failure.
 */
#include "common/durable_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string errnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

bool writeAll(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as a failure too, or the loop could spin for ever.
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

std::string readAll(int fd, size_t size) {
    std::string text(size, '\0');
    size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    // Drops the zero bytes past what was read: 100 asked for and 40 read leaves 40.
    text.resize(got);
    return text;
}

bool writeAll(int fd, const std::string& bytes) { return writeAll(fd, bytes.data(), bytes.size()); }

bool syncAndClose(int fd) {
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

std::string parentFolder(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    const int why = errno;
    ::close(fd);
    errno = why;
    return synced;
}

bool replaceFileDurably(const std::string& path, const std::string& content, const DurableReplace& how,
                        std::string* failedAt) {
    const std::string temporary = how.temporary.empty() ? path + ".new" : how.temporary;
    const auto fail = [&](const std::string& what) {
        if (failedAt != nullptr) *failedAt = what;
        return false;
    };
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, how.mode);
    if (fd < 0) return fail(temporary);
    // open cuts the mode by the umask and ignores it for a file already there, hence fchmod. The
    // sync must precede the rename, or a power cut could leave the new name on unwritten data.
    const bool written = writeAll(fd, content) &&
                         (!how.exactMode || ::fchmod(fd, static_cast<mode_t>(how.mode)) == 0) && ::fsync(fd) == 0;
    const int why = errno;
    ::close(fd);
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        // After a good write it is the rename that failed and errno is its own; otherwise the
        // value saved before close counts.
        const int failure = written ? errno : why;
        ::unlink(temporary.c_str());
        errno = failure;
        return fail(written ? path : temporary);
    }
    const std::string folder = parentFolder(path);
    return syncFolder(folder) || fail(folder);
}
