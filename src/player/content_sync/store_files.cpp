/*
 * Thin wrappers over POSIX and stream calls that hand a failure back in their result and keep no
 * state between calls.
 */
#include "player/content_sync/store_files.h"

#include <cerrno>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "common/durable_file.h"
#include "player/base/text_format.h"

namespace store_files {

std::string stampOf(const struct stat& info, const std::string& path) {
    // Nine digits keep the nanoseconds a true fraction: 5 s and 42 ns give 5.000000042, not 5.42.
    return formatText("%lld %lld.%09ld %s\n", static_cast<long long>(info.st_size),
                      static_cast<long long>(info.st_mtim.tv_sec), info.st_mtim.tv_nsec, path.c_str());
}

bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return in ? text.str() : std::string();
}

bool makeFolder(const std::string& path, std::string& error) {
    // Makes one level only, so the parent folder must be there already.
    if (::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return true;
    error = errnoText("Cannot make " + path);
    return false;
}

std::optional<uint64_t> fileSize(const std::string& path) {
    struct stat info {};
    // stat follows links, unlike the lstat above, so a link to a regular file gives its target's
    // size.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return static_cast<uint64_t>(info.st_size);
}

}  // namespace store_files
