/*
 * Walks a root folder that holds one folder per site and sorts what lies in them into logs, a
 * status file and a screen picture, with lines for what it passes over. entriesOf lists names,
 * stampOf tells files from folders and takes size and change time, and the two name checks decide
 * what counts. File contents are not read, and a root that cannot be listed yields an empty scan.
 */
#include "report/server_folder.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <tuple>

#include "report/text_encoding.h"

namespace {

// stat follows links, so a link to a folder counts as a folder. The time is kept in nanoseconds: 5
// s and 250 ns become 5000000250.
std::optional<FileStamp> stampOf(const std::string& path, bool wantFolder = false) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    if (wantFolder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) return std::nullopt;
    return FileStamp{path, static_cast<int64_t>(st.st_size),
                     static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    // readdir gives no fixed order; sorting makes sites and skip lines come out alike on each
    // scan.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

bool plausibleSiteName(std::string_view name) {
    if (name.empty() || name.size() > 60 || name.front() == '.') return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        // Through unsigned char, since a plain char may be signed and bytes from 0x80 up would
        // then fall below 0x20.
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

// Nine characters of prefix, eight digits and .Log make 21: VidShows-20240131.Log gives Show and
// 2024-01-31. kind may already be set when the day is refused.
bool parseDatedLogName(std::string_view name, LogKind& kind, Day& day) {
    if (name.size() != 21 || name.substr(17) != ".Log") return false;
    if (name.substr(0, 9) == "VidShows-") {
        kind = LogKind::Show;
    } else if (name.substr(0, 9) == "Tovashel-") {
        kind = LogKind::Program;
    } else {
        return false;
    }
    const std::string digits(name.substr(9, 8));
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    return parseIsoDay(digits.substr(0, 4) + "-" + digits.substr(4, 2) + "-" + digits.substr(6, 2), day);
}

ServerScan scanServerFolder(const std::string& root) {
    ServerScan scan;
    for (const std::string& name : entriesOf(root)) {
        const std::string path = root + "/" + name;
        const std::string shown = utf8FromFileName(name);
        if (!stampOf(path, true)) {
            scan.skipped.push_back("skipped " + shown + ": not a folder");
            continue;
        }
        if (!plausibleSiteName(name)) {
            scan.skipped.push_back("skipped folder " + shown + ": not a site's name");
            continue;
        }
        SiteFolder site;
        site.name = name;
        std::vector<std::string> others;
        for (const std::string& file : entriesOf(path)) {
            DatedLog log;
            const auto stamp = stampOf(path + "/" + file);
            if (stamp && parseDatedLogName(file, log.kind, log.day)) {
                log.name = file;
                log.file = *stamp;
                site.logs.push_back(std::move(log));
            } else if (stamp && file == "Tovashel-Status.txt") {
                site.status = stamp;
            } else if (stamp && file == "Tovashel-Screen.jpg") {
                site.screen = stamp;
            } else {
                others.push_back(file);
            }
        }
        // A screen picture alone does not make a site. The other files are listed after this test,
        // so a refused folder gets one line and not one per file.
        if (site.logs.empty() && !site.status) {
            scan.skipped.push_back("skipped folder " + shown + ": holds no log and no status of a site");
            continue;
        }
        for (const std::string& other : others) {
            scan.skipped.push_back("skipped " + shown + "/" + utf8FromFileName(other) + ": not a file a site sends");
        }
        std::sort(site.logs.begin(), site.logs.end(), [](const DatedLog& a, const DatedLog& b) {
            return std::tie(a.kind, a.day) < std::tie(b.kind, b.day);
        });
        scan.sites.push_back(std::move(site));
    }
    return scan;
}
