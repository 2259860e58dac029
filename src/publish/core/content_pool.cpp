#include "publish/core/content_pool.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/durable_file.h"
#include "common/sha256.h"
#include "common/site_files.h"

namespace {

// Temporary files start with this; no hash does, so a stray is told from a
// pool file by its name alone.
constexpr const char* temporaryPrefix = ".publish-";
constexpr size_t pieceSize = 1 << 20;
// The FTP server's user reads what the publishing user wrote.
constexpr mode_t fileMode = 0644;
constexpr mode_t folderMode = 0755;

// A folder made here is synced into its parent at once: the manifest's
// sync at the end covers only the entries of the content folder itself.
bool makeFolder(const std::string& path, std::string& error) {
    if (::mkdir(path.c_str(), folderMode) == 0) {
        if (::chmod(path.c_str(), folderMode) == 0 && syncFolder(parentFolder(path))) return true;
    } else if (errno == EEXIST) {
        struct stat info;
        if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
        errno = ENOTDIR;
    }
    error = errnoText(path);
    return false;
}

// A name in the pool no other run or earlier crash could hold.
std::string temporaryName() {
    std::random_device random;
    static const char digits[] = "0123456789abcdef";
    std::string name = temporaryPrefix;
    for (int i = 0; i < 16; ++i) name += digits[random() & 0xF];
    return name;
}

bool isTemporaryName(const char* name) {
    const size_t prefix = std::strlen(temporaryPrefix);
    if (std::strncmp(name, temporaryPrefix, prefix) != 0 || std::strlen(name) != prefix + 16) return false;
    for (const char* c = name + prefix; *c; ++c) {
        if (!((*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'f'))) return false;
    }
    return true;
}

// Reads all of `fd` from where it stands, handing each piece to `take`;
// false when a read fails.
template <typename Take>
bool readPieces(int fd, std::vector<char>& piece, Take take) {
    for (;;) {
        const ssize_t n = ::read(fd, piece.data(), piece.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!take(piece.data(), static_cast<size_t>(n))) return false;
    }
}

}  // namespace

ContentPool::~ContentPool() {
    if (poolFd_ >= 0) ::close(poolFd_);
}

bool ContentPool::open(const std::string& contentFolder, std::string& error) {
    folder_ = contentFolder;
    pool_ = contentFolder + "/pool";
    if (!makeFolder(folder_, error) || !makeFolder(pool_, error)) return false;
    poolFd_ = ::open(pool_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (poolFd_ < 0) {
        error = errnoText(pool_);
        return false;
    }
    // Two runs would take each other's temporary files for strays.
    if (::flock(poolFd_, LOCK_EX | LOCK_NB) != 0) {
        error = errno == EWOULDBLOCK ? pool_ + ": another publish is writing into it" : errnoText(pool_);
        return false;
    }
    DIR* listing = ::fdopendir(::dup(poolFd_));
    if (listing == nullptr) {
        error = errnoText(pool_);
        return false;
    }
    while (const dirent* entry = ::readdir(listing)) {
        if (isTemporaryName(entry->d_name)) ::unlinkat(poolFd_, entry->d_name, 0);
    }
    ::closedir(listing);
    const std::string strayManifest = folder_ + "/" + temporaryPrefix + kManifestFileName;
    ::unlink(strayManifest.c_str());
    return true;
}

bool ContentPool::put(const std::string& diskPath, ManifestFile& file, std::string& error) {
    // Not a link, not a pipe that would never end: the scan saw a file, but
    // the name may have changed since.
    const int source = ::open(diskPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (source < 0) {
        error = errnoText(diskPath);
        return false;
    }
    struct stat info;
    const bool stated = ::fstat(source, &info) == 0;
    if (!stated || !S_ISREG(info.st_mode)) {
        error = stated ? diskPath + ": no longer a file" : errnoText(diskPath);
        ::close(source);
        return false;
    }
    // Hashing first costs a read but spares a write of every file the pool
    // holds already, which after the first publish is nearly all of them.
    Sha256 hash;
    uint64_t size = 0;
    std::vector<char> piece(pieceSize);
    if (!readPieces(source, piece, [&](const char* bytes, size_t n) {
            hash.add(bytes, n);
            size += n;
            return true;
        })) {
        error = errnoText(diskPath);
        ::close(source);
        return false;
    }
    file.sha256 = hash.hex();
    file.size = size;
    struct stat pooled;
    // A pool file that does not hold the bytes its name says (damaged on the
    // server, by hand or by a disk) is written again.
    if (::fstatat(poolFd_, file.sha256.c_str(), &pooled, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISREG(pooled.st_mode) && static_cast<uint64_t>(pooled.st_size) == size &&
            pooledHash(file.sha256) == file.sha256) {
            ::close(source);
            return true;
        }
        repaired_.push_back(pool_ + "/" + file.sha256);
    }
    bool copied = false;
    if (::lseek(source, 0, SEEK_SET) != 0) {
        error = errnoText(diskPath);
    } else {
        copied = copyIntoPool(source, diskPath, file, error);
    }
    ::close(source);
    return copied;
}

std::string ContentPool::pooledHash(const std::string& name) const {
    const int fd = ::openat(poolFd_, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return "";
    Sha256 hash;
    std::vector<char> piece(pieceSize);
    const bool read = readPieces(fd, piece, [&](const char* bytes, size_t n) {
        hash.add(bytes, n);
        return true;
    });
    ::close(fd);
    return read ? hash.hex() : "";
}

// Copies `source` into a temporary file of the pool, hashing the bytes as
// they are written, and gives the file the name of that hash.
bool ContentPool::copyIntoPool(int source, const std::string& diskPath, ManifestFile& file, std::string& error) {
    const std::string temporary = temporaryName();
    const std::string shown = pool_ + "/" + temporary;
    const int target = ::openat(poolFd_, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, fileMode);
    if (target < 0) {
        error = errnoText(shown);
        return false;
    }
    Sha256 hash;
    uint64_t size = 0;
    std::vector<char> piece(pieceSize);
    bool writeFailed = false;
    bool done = readPieces(source, piece, [&](const char* bytes, size_t n) {
        hash.add(bytes, n);
        size += n;
        writeFailed = !writeAll(target, bytes, n);
        return !writeFailed;
    });
    if (!done) {
        error = errnoText(writeFailed ? shown : diskPath);
    } else if (::fchmod(target, fileMode) != 0 || ::fsync(target) != 0) {
        error = errnoText(shown);
        done = false;
    }
    ::close(target);
    if (done) {
        file.sha256 = hash.hex();
        file.size = size;
        if (::renameat(poolFd_, temporary.c_str(), poolFd_, file.sha256.c_str()) == 0) {
            ++filesWritten_;
            bytesWritten_ += size;
            return true;
        }
        error = errnoText(pool_ + "/" + file.sha256);
    }
    ::unlinkat(poolFd_, temporary.c_str(), 0);
    return false;
}

bool ContentPool::publish(const std::string& text, std::string& error) {
    if (::fsync(poolFd_) != 0) {
        error = errnoText(pool_);
        return false;
    }
    const std::string path = folder_ + "/" + kManifestFileName;
    DurableReplace how;
    how.temporary = folder_ + "/" + temporaryPrefix + kManifestFileName;
    how.mode = fileMode;
    how.exactMode = true;
    std::string failedAt;
    if (replaceFileDurably(path, text, how, &failedAt)) return true;
    error = errnoText(failedAt);
    return false;
}
