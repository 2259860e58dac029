/*
 * Opens a content file, reads up to its first 16 bytes and turns what it finds into a short reason
 * text. A failed open or read gives the system's message, and an empty file is named as such.
 * Otherwise pictureKind matches the leading bytes against picture signatures, and the result is
 * compared with the kind the caller expected.
 */
#include "player/catalogue/file_fault.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool startsWith(const unsigned char* head, size_t size, size_t at, const char* bytes, size_t count) {
    // The size test comes first, so a file shorter than the signature is a mismatch and memcmp
    // stays inside the bytes read.
    return size >= at + count && std::memcmp(head + at, bytes, count) == 0;
}

// The part of a file's name from its last dot, as its owner wrote it.
std::string nameEnding(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "/a.b/show" has no ending.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return path.substr(dot);
}

}  // namespace

std::string pictureKind(const unsigned char* head, size_t size) {
    if (startsWith(head, size, 0, "\x89PNG\r\n\x1a\n", 8)) return "PNG";
    if (startsWith(head, size, 0, "\xff\xd8\xff", 3)) return "JPEG";
    if (startsWith(head, size, 0, "GIF87a", 6) || startsWith(head, size, 0, "GIF89a", 6)) return "GIF";
    // RIFF also opens AVI and WAV files, so the four bytes at offset 8 decide.
    if (startsWith(head, size, 0, "RIFF", 4) && startsWith(head, size, 8, "WEBP", 4)) return "WebP";
    if (startsWith(head, size, 0, "BM", 2) && size >= 14) return "BMP";
    if (startsWith(head, size, 0, "II*\0", 4) || startsWith(head, size, 0, "MM\0*", 4)) return "TIFF";
    if (startsWith(head, size, 4, "ftyp", 4)) {
        for (const char* brand : {"heic", "heix", "mif1", "msf1"}) {
            if (startsWith(head, size, 8, brand, 4)) return "HEIC";
        }
        if (startsWith(head, size, 8, "avif", 4) || startsWith(head, size, 8, "avis", 4)) return "AVIF";
    }
    return "";
}

std::string fileFaultReason(const std::string& path, const char* expected) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::strerror(errno);
    struct stat info {};
    unsigned char head[16];
    ssize_t got = 0;
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (regular && info.st_size > 0) got = ::read(fd, head, sizeof head);
    // Saved before close, which may overwrite errno.
    const int readError = errno;
    ::close(fd);
    if (!regular) return "";
    if (info.st_size == 0) return "empty file";
    if (got < 0) return std::strerror(readError);
    const std::string kind = pictureKind(head, size_t(got));
    if (kind.empty() || kind == expected) return "";
    if (expected[0] == '\0') return "a " + kind + " picture, not a video";
    const std::string ending = nameEnding(path);
    return "a " + kind + " picture under a " + (ending.empty() ? std::string("picture's") : ending) + " name";
}
