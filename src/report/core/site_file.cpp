/*
 * Opens one file of a site's folder in three steps: the server folder, the site's folder under
 * that descriptor, then the file under the site's. Each step starts from a descriptor already
 * held, so a folder renamed meanwhile cannot redirect the next. The constructor leaves either an
 * open descriptor with its size and time, or the reason in why_; ok() must be checked before
 * read().
 */
#include "report/core/site_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "report/core/server_folder.h"

namespace {

// Closes the folder descriptors on every way out of the constructor; a copy would close the same
// number twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

std::string openError(int error) {
    // O_NOFOLLOW answers a link with ELOOP, O_DIRECTORY with ENOTDIR.
    if (error == ELOOP || error == ENOTDIR) return "a link, not followed";
    return std::string("cannot be opened: ") + std::strerror(error);
}

}  // namespace

SiteFile::SiteFile(const FileStamp& stamp) {
    // The server folder itself is the operator's choice and may be a link.
    const Descriptor root(::open(stamp.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.get() < 0) {
        why_ = openError(errno);
        return;
    }
    const Descriptor site(::openat(root.get(), stamp.site.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (site.get() < 0) {
        why_ = openError(errno);
        return;
    }
    const int fd = ::openat(site.get(), stamp.name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why_ = openError(errno);
        return;
    }
    struct stat st {};
    // Asked of the open descriptor, not of the path, so the answer holds for the very file that
    // will be read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why_ = "not a regular file";
        ::close(fd);
        return;
    }
    fd_ = fd;
    size_ = static_cast<int64_t>(st.st_size);
    mtimeNs_ = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

SiteFile::~SiteFile() {
    if (fd_ >= 0) ::close(fd_);
}

size_t SiteFile::read(int64_t offset, char* into, size_t length) const {
    size_t got = 0;
    while (got < length) {
        // A read may return less than asked, so the loop goes on from offset + got; the end of the
        // file or an error ends it with the bytes got so far.
        const ssize_t n = ::pread(fd_, into + got, length - got, static_cast<off_t>(offset + static_cast<int64_t>(got)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    return got;
}

std::string SiteFile::read(int64_t begin, int64_t end) const {
    // An end before begin gives an empty string instead of a huge length.
    std::string bytes(static_cast<size_t>(std::max<int64_t>(end - begin, 0)), '\0');
    bytes.resize(read(begin, bytes.data(), bytes.size()));
    return bytes;
}
