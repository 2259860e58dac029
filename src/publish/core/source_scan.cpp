#include "publish/core/source_scan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <strings.h>
#include <sys/stat.h>

#include "common/content_manifest.h"
#include "common/durable_file.h"

namespace {

constexpr const char* folderNames[] = {"Slides", "AltSlides", "Videos", "AltVideos"};
constexpr const char* listNames[] = {"Tovashel.ssl", "Tovashel.asl", "Tovashel.svl", "Tovashel.avl"};

// The manifest's spelling of `name` among `names`, ignoring case; empty when none.
template <size_t N>
std::string spelling(const std::string& name, const char* const (&names)[N]) {
    for (const char* known : names) {
        if (strcasecmp(name.c_str(), known) == 0) return known;
    }
    return "";
}

struct Entry {
    std::string name;
    struct stat info;
};

// The entries of `path` but "." and "..", sorted by name, as they are: a link
// is a link. False with `error` when the folder cannot be read.
bool listFolder(const std::string& path, std::vector<Entry>& entries, std::string& error) {
    DIR* folder = ::opendir(path.c_str());
    if (folder == nullptr) {
        error = errnoText(path);
        return false;
    }
    errno = 0;
    while (const dirent* item = ::readdir(folder)) {
        const std::string name = item->d_name;
        if (name == "." || name == "..") continue;
        Entry entry{name, {}};
        if (::fstatat(::dirfd(folder), item->d_name, &entry.info, AT_SYMLINK_NOFOLLOW) != 0) {
            error = errnoText(path + "/" + name);
            ::closedir(folder);
            return false;
        }
        entries.push_back(std::move(entry));
        errno = 0;
    }
    const int failure = errno;
    ::closedir(folder);
    if (failure != 0) {
        error = path + ": " + std::strerror(failure);
        return false;
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return true;
}

std::string leftOut(const std::string& shownName, const char* why) {
    return "left out: " + shownPath(shownName) + (why ? std::string(" (") + why + ")" : "");
}

// Adds the files under the content folder `diskPath`, named `contentPath`
// in the manifest and `shownName` in messages.
bool scanContentFolder(const std::string& diskPath, const std::string& contentPath, const std::string& shownName,
                       SourceScan& scan, std::string& error) {
    std::vector<Entry> entries;
    if (!listFolder(diskPath, entries, error)) return false;
    for (const Entry& entry : entries) {
        const std::string disk = diskPath + "/" + entry.name;
        const std::string content = contentPath + "/" + entry.name;
        const std::string shown = shownName + "/" + entry.name;
        std::string why;
        if (S_ISLNK(entry.info.st_mode)) {
            scan.leftOut.push_back(leftOut(shown, "a link"));
        } else if (!isContentPath(content, why)) {
            scan.leftOut.push_back(leftOut(shown, why.c_str()));
        } else if (S_ISDIR(entry.info.st_mode)) {
            if (!scanContentFolder(disk, content, shown, scan, error)) return false;
        } else if (S_ISREG(entry.info.st_mode)) {
            scan.files.push_back({disk, content});
        } else {
            scan.leftOut.push_back(leftOut(shown, "not a file"));
        }
    }
    return true;
}

}  // namespace

bool scanSource(const std::string& folder, SourceScan& scan, std::string& error) {
    std::vector<Entry> entries;
    if (!listFolder(folder, entries, error)) return false;
    std::map<std::string, std::string> taken;  // content name -> the name on disk that gave it
    for (const Entry& entry : entries) {
        const bool isFolder = S_ISDIR(entry.info.st_mode);
        const std::string content =
            isFolder ? spelling(entry.name, folderNames) : S_ISREG(entry.info.st_mode) ? spelling(entry.name, listNames) : "";
        if (content.empty()) {
            scan.leftOut.push_back(leftOut(entry.name, S_ISLNK(entry.info.st_mode) ? "a link" : nullptr));
            continue;
        }
        // The player would read only one of them; which one is up to its
        // file system, so the choice is the operator's.
        if (const auto earlier = taken.find(content); earlier != taken.end()) {
            error = "both " + shownPath(earlier->second) + " and " + shownPath(entry.name) + " would be " + content;
            return false;
        }
        taken[content] = entry.name;
        if (isFolder) {
            if (!scanContentFolder(folder + "/" + entry.name, content, entry.name, scan, error)) return false;
        } else {
            scan.files.push_back({folder + "/" + entry.name, content});
        }
    }
    std::sort(scan.files.begin(), scan.files.end(),
              [](const SourceFile& a, const SourceFile& b) { return a.contentPath < b.contentPath; });
    return true;
}
