#include "report/core/server_folder.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

#include "common/site_files.h"
#include "report/core/text_encoding.h"

namespace {

enum class Kind { Folder, File, Link, Other, Gone };

// What an entry of the folder open as `dir` is, the entry itself and not
// where a link of that name points.
Kind kindOf(int dir, const std::string& name, struct stat& st) {
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Kind::Gone;
    if (S_ISLNK(st.st_mode)) return Kind::Link;
    if (S_ISDIR(st.st_mode)) return Kind::Folder;
    return S_ISREG(st.st_mode) ? Kind::File : Kind::Other;
}

// Calls `visit` with each entry of the folder open as `fd`, which this takes
// over, in the folder's order; none is kept.
template <typename Visit>
void forEachEntry(int fd, Visit visit) {
    if (fd < 0) return;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") visit(name);
    }
    ::closedir(dir);
}

// The entries of the folder open as `fd`, which this takes over, by name.
std::vector<std::string> entriesOf(int fd) {
    std::vector<std::string> names;
    forEachEntry(fd, [&](const std::string& name) { names.push_back(name); });
    std::sort(names.begin(), names.end());
    return names;
}

// A site folder may hold any number of entries: the scan names the first of
// those that are not a site's files, and counts the rest.
constexpr size_t kStraysNamed = 100;

class Folder {
public:
    explicit Folder(int fd) : fd_(fd) {}
    ~Folder() {
        if (fd_ >= 0) ::close(fd_);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    int fd() const { return fd_; }
    std::vector<std::string> entries() const { return entriesOf(fd_ < 0 ? -1 : ::dup(fd_)); }
    template <typename Visit>
    void forEach(Visit visit) const {
        forEachEntry(fd_ < 0 ? -1 : ::dup(fd_), visit);
    }

private:
    int fd_;
};

}  // namespace

bool parseDatedLogName(std::string_view name, LogKind& kind, Day& day) {
    if (isDatedLogName(name, kShowLogPrefix)) {
        kind = LogKind::Show;
    } else if (isDatedLogName(name, kProgramLogPrefix)) {
        kind = LogKind::Program;
    } else {
        return false;
    }
    const std::string digits(name.substr(9, 8));
    return parseIsoDay(digits.substr(0, 4) + "-" + digits.substr(4, 2) + "-" + digits.substr(6, 2), day);
}

ServerScan scanServerFolder(const std::string& root) {
    ServerScan scan;
    const Folder server(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (const std::string& name : server.entries()) {
        const std::string shown = shownName(name);
        struct stat st {};
        const Kind kind = kindOf(server.fd(), name, st);
        if (kind == Kind::Gone) continue;
        if (kind == Kind::Link) {
            scan.skipped.push_back("skipped " + shown + ": a link, not followed");
            continue;
        }
        if (kind != Kind::Folder) {
            scan.skipped.push_back("skipped " + shown + ": not a folder");
            continue;
        }
        if (!plausibleSiteName(name)) {
            scan.skipped.push_back("skipped folder " + shown + ": not a site's name");
            continue;
        }
        // Should the folder become a link since the look above, this open refuses it.
        const Folder siteFolder(::openat(server.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (siteFolder.fd() < 0) {
            scan.skipped.push_back("skipped folder " + shown + ": cannot be opened");
            continue;
        }
        SiteFolder site;
        site.name = name;
        std::vector<std::string> others;
        size_t strays = 0;
        const auto stray = [&](const std::string& line) {
            if (++strays <= kStraysNamed) others.push_back(line);
        };
        siteFolder.forEach([&](const std::string& file) {
            const std::string where = shown + "/" + shownName(file);
            const Kind fileKind = kindOf(siteFolder.fd(), file, st);
            if (fileKind == Kind::Gone) return;
            if (fileKind == Kind::Link) {
                stray("skipped " + where + ": a link, not followed");
                return;
            }
            if (fileKind != Kind::File) {
                stray("skipped " + where + ": not a regular file");
                return;
            }
            const FileStamp stamp{root, name, file, static_cast<int64_t>(st.st_size),
                                  static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
            DatedLog log;
            if (parseDatedLogName(file, log.kind, log.day)) {
                log.name = file;
                log.file = stamp;
                site.logs.push_back(std::move(log));
            } else if (file == kStatusFileName) {
                site.status = stamp;
            } else if (file == kScreenFileName) {
                site.screen = stamp;
            } else if (file == kCommandFileName) {
                site.commands = stamp;
            } else if (file == kCommandLockFileName || file == std::string(kCommandFileName) + ".new") {
                // The command tool's own, beside the file it writes.
            } else if (isLogSoFarName(file)) {
                // A day so far, sent at the head office's request: the day's
                // whole log comes under its dated name, and only that counts.
            } else {
                stray("skipped " + where + ": not a file a site sends");
            }
        });
        std::sort(others.begin(), others.end());
        if (strays > kStraysNamed) {
            others.push_back("skipped " + std::to_string(strays - kStraysNamed) + " more entries of " + shown +
                             " that are not a site's files");
        }
        if (site.logs.empty() && !site.status) {
            scan.skipped.push_back("skipped folder " + shown + ": holds no log and no status of a site");
            continue;
        }
        scan.skipped.insert(scan.skipped.end(), others.begin(), others.end());
        std::sort(site.logs.begin(), site.logs.end(), [](const DatedLog& a, const DatedLog& b) {
            return std::tie(a.kind, a.day) < std::tie(b.kind, b.day);
        });
        scan.sites.push_back(std::move(site));
    }
    return scan;
}
