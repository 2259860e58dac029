#include "player/content_sync/content_store.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "common/durable_file.h"
#include "common/sha256.h"
#include "player/base/seams.h"
#include "player/base/text_format.h"
#include "player/content_sync/store_files.h"
#include "player/log/program_log.h"

namespace fs = std::filesystem;
using namespace store_files;

void (*contentStepHook)(const char* moment) = nullptr;

const char* const kShowNames[8] = {"Slides",       "AltSlides",    "Videos",       "AltVideos",
                                   "Tovashel.ssl", "Tovashel.asl", "Tovashel.svl", "Tovashel.avl"};

namespace {

constexpr const char* kContentFolders[4] = {"Slides", "AltSlides", "Videos", "AltVideos"};

// Syncs every folder from `root` down: the new names of a set reach the
// disk before the set's own name does.
bool syncTree(const std::string& root) {
    std::error_code ignored;
    for (fs::recursive_directory_iterator it(root, ignored), end; it != end; it.increment(ignored)) {
        if (it->is_directory(ignored) && !it->is_symlink(ignored) && !syncFolder(it->path().string())) return false;
    }
    return syncFolder(root);
}

// A copy in place of a link, for a file on another file system.
bool copyDurably(const std::string& from, const std::string& to) {
    std::error_code failed;
    if (!fs::copy_file(from, to, fs::copy_options::overwrite_existing, failed)) return false;
    const int fd = ::open(to.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

}  // namespace

ContentStore::ContentStore(std::string programFolder)
    : program_(std::move(programFolder)), content_(program_ + "/Content") {}

std::string ContentStore::setId(const std::string& manifestText) { return manifestSetId(manifestText); }

// A name beside `path` that nothing holds: the path, "-aside-" and the
// clock's date and time, with a count after it should that be taken too.
std::string ContentStore::asideName(const std::string& path) const {
    const LocalTime now = currentClock().now();
    const std::string base = path + formatText("-aside-%04d%02d%02d-%02d%02d%02d", now.year, now.month, now.day,
                                               now.hour, now.minute, now.second);
    std::string name = base;
    for (int n = 2; exists(name); ++n) name = base + "-" + std::to_string(n);
    return name;
}

std::string ContentStore::linkTarget(const std::string& path) const {
    char target[4096];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
    if (length < 0) return "";
    return std::string(target, static_cast<size_t>(length));
}

// A link made under a temporary name and renamed over the old one: whoever
// follows `path` meets the old target or the new one, never nothing.
bool ContentStore::replaceLink(const std::string& path, const std::string& target, std::string& error) const {
    const std::string temporary = path + ".new";
    ::unlink(temporary.c_str());
    if (::symlink(target.c_str(), temporary.c_str()) != 0) {
        error = errnoText("Cannot make the link " + temporary);
        return false;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        error = errnoText("Cannot rename " + temporary);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::string ContentStore::currentSetId() const {
    const std::string target = linkTarget(content_ + "/current");
    return target.rfind("sets/", 0) == 0 ? target.substr(5) : "";
}

std::string ContentStore::previousSetId() const {
    const std::string target = linkTarget(content_ + "/previous");
    return target.rfind("sets/", 0) == 0 ? target.substr(5) : "";
}

std::string ContentStore::currentManifestText() const {
    const std::string id = currentSetId();
    if (id.empty() || id == kBeforeSync) return "";
    return readText(content_ + "/sets/" + id + ".manifest");
}

int64_t ContentStore::switchedAt() const {
    struct stat info {};
    if (::lstat((content_ + "/current").c_str(), &info) != 0 || currentSetId() == kBeforeSync) return 0;
    return info.st_mtim.tv_sec;
}

bool ContentStore::setExists(const std::string& id) const {
    return exists(content_ + "/sets/" + id) && exists(content_ + "/sets/" + id + ".manifest");
}

bool ContentStore::recover(std::string& error) {
    const std::string current = content_ + "/current";
    const std::string beforeSync = content_ + "/sets/" + kBeforeSync;
    if (!exists(current)) {
        // Cut between keeping the old folders and the first link to them.
        if (!exists(beforeSync)) return true;
        if (!replaceLink(current, std::string("sets/") + kBeforeSync, error) || !syncFolder(content_)) return false;
    }
    bool moved = false;
    for (const char* name : kShowNames) {
        const std::string path = program_ + "/" + name;
        const std::string target = std::string("Content/current/") + name;
        if (linkTarget(path) == target) continue;
        if (exists(path)) {
            // The first change was cut before it reached this name; or, when
            // the old content is kept already, someone put a folder or file
            // in the link's place (a backup restored, a copy by hand): it
            // goes aside under a dated name of its own, and the link comes back.
            std::string kept = beforeSync + "/" + name;
            if (exists(kept)) {
                kept = asideName(path);
                writeProgramLog(formatText("Content Sync Moved %s Aside To %s", path.c_str(), kept.c_str()));
            }
            if (::rename(path.c_str(), kept.c_str()) != 0) {
                error = errnoText("Cannot move " + path);
                return false;
            }
            moved = true;
            noteContentStep("name moved");
        }
        if (!replaceLink(path, target, error)) return false;
    }
    if (moved) syncFolder(beforeSync);
    std::error_code ignored;
    for (fs::directory_iterator it(content_ + "/sets", ignored), end; it != end; it.increment(ignored)) {
        if (it->path().extension() == ".building") fs::remove_all(it->path(), ignored);
    }
    return syncFolder(program_);
}

bool ContentStore::buildSet(const std::string& manifestText, const ContentManifest& manifest, std::string& error) {
    const std::string id = setId(manifestText);
    if (setExists(id)) return true;
    const std::string sets = content_ + "/sets";
    const std::string building = sets + "/" + id + ".building";
    std::error_code failed;
    fs::remove_all(building, failed);
    if (!makeFolder(content_, error) || !makeFolder(sets, error) || !makeFolder(building, error)) return false;
    std::string stamps;
    // Every set has the four folders, so that none of the show's names
    // leads nowhere when a set has nothing of one kind.
    for (const char* folder : kContentFolders) {
        if (!makeFolder(building + "/" + folder, error)) return false;
    }
    // Two paths of the same bytes take the one copy: once the first is
    // linked into the set, the fetched file is the set's too.
    std::map<std::string, std::string> sourceOf;
    for (const ManifestFile& file : manifest.files) {
        auto [known, added] = sourceOf.emplace(file.sha256, "");
        if (added) known->second = localCopy(file.sha256, file.size);
        const std::string& source = known->second;
        if (source.empty()) {
            error = "No verified copy of " + file.path;
            return false;
        }
        const std::string target = building + "/" + file.path;
        fs::create_directories(fs::path(target).parent_path(), failed);
        if (failed) {
            error = "Cannot make the folder of " + target + ": " + failed.message();
            return false;
        }
        if (::link(source.c_str(), target.c_str()) != 0 && !copyDurably(source, target)) {
            error = errnoText("Cannot place " + target);
            return false;
        }
        // Nothing of the player writes a set's files; a hand that does must
        // mean it.
        struct stat info {};
        if (::chmod(target.c_str(), 0444) != 0 || ::stat(target.c_str(), &info) != 0) {
            error = errnoText("Cannot keep " + target);
            return false;
        }
        stamps += stampOf(info, file.path);
    }
    if (!syncTree(building)) {
        error = errnoText("Cannot sync " + building);
        return false;
    }
    if (!replaceFileDurably(sets + "/" + id + ".stamps", stamps)) {
        error = errnoText("Cannot write the stamps of set " + id);
        return false;
    }
    // The manifest first: a set's folder never stands without it.
    if (!replaceFileDurably(sets + "/" + id + ".manifest", manifestText)) {
        error = errnoText("Cannot write the manifest of set " + id);
        return false;
    }
    if (::rename(building.c_str(), (sets + "/" + id).c_str()) != 0) {
        error = errnoText("Cannot rename " + building);
        return false;
    }
    if (!syncFolder(sets)) {
        error = errnoText("Cannot sync " + sets);
        return false;
    }
    noteContentStep("set made");
    return true;
}

bool ContentStore::switchTo(const std::string& id, std::string& error) {
    if (!setExists(id)) {
        error = "Set " + id + " is not there";
        return false;
    }
    const std::string sets = content_ + "/sets";
    const std::string beforeSync = sets + "/" + kBeforeSync;
    const std::string current = content_ + "/current";
    if (!exists(current)) {
        // The first change: the old content goes to a folder of its own, the
        // show's names become links to it, and only then does the one link
        // move on to the new set.
        if (!makeFolder(beforeSync, error) || !syncFolder(sets)) return false;
        if (!replaceLink(current, std::string("sets/") + kBeforeSync, error) || !syncFolder(content_)) return false;
    }
    if (!recover(error)) return false;
    for (const char* folder : kContentFolders) {
        const std::string kept = beforeSync + "/" + folder;
        if (exists(beforeSync) && !exists(kept) && !makeFolder(kept, error)) return false;
    }
    const std::string old = currentSetId();
    if (old == id) return true;
    if (!old.empty() && !replaceLink(content_ + "/previous", "sets/" + old, error)) return false;
    if (!replaceLink(current, "sets/" + id, error)) return false;
    noteContentStep("current replaced");
    if (!syncFolder(content_)) {
        error = errnoText("Cannot sync " + content_);
        return false;
    }
    return true;
}

void ContentStore::removeUnused(const std::string& keepId, const ContentManifest& wanted) {
    const std::string current = currentSetId();
    const std::string previous = previousSetId();
    std::error_code ignored;
    std::vector<fs::path> gone;
    for (fs::directory_iterator it(content_ + "/sets", ignored), end; it != end; it.increment(ignored)) {
        std::string name = it->path().filename().string();
        const size_t dot = name.find('.');
        const std::string id = dot == std::string::npos ? name : name.substr(0, dot);
        if (id != current && id != previous && id != keepId) gone.push_back(it->path());
    }
    std::set<std::string> hashes;
    for (const ManifestFile& file : wanted.files) hashes.insert(file.sha256);
    for (fs::directory_iterator it(incomingFolder(), ignored), end; it != end; it.increment(ignored)) {
        std::string name = it->path().filename().string();
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0) name.resize(name.size() - 5);
        if (hashes.count(name) == 0) gone.push_back(it->path());
    }
    if (gone.empty()) return;
    for (const fs::path& path : gone) fs::remove_all(path, ignored);
    syncFolder(incomingFolder());
    syncFolder(content_ + "/sets");
}

bool ContentStore::isRefused(const std::string& setId) const {
    std::istringstream lines(readText(content_ + "/refused"));
    for (std::string line; std::getline(lines, line);) {
        if (line == setId) return true;
    }
    return false;
}

void ContentStore::markRefused(const std::string& setId) {
    if (setId.empty() || isRefused(setId)) return;
    std::string error;
    if (!makeFolder(content_, error)) return;
    replaceFileDurably(content_ + "/refused", readText(content_ + "/refused") + setId + "\n");
}


uint64_t ContentStore::previousSetBytes() const {
    const std::string id = previousSetId();
    if (id.empty()) return 0;
    uint64_t bytes = 0;
    std::error_code ignored;
    for (fs::recursive_directory_iterator it(content_ + "/sets/" + id, ignored), end; it != end;
         it.increment(ignored)) {
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1) {
            bytes += static_cast<uint64_t>(info.st_size);
        }
    }
    return bytes;
}

void ContentStore::dropPreviousSet() {
    const std::string id = previousSetId();
    if (id.empty()) return;
    ::unlink((content_ + "/previous").c_str());
    std::error_code ignored;
    fs::remove_all(content_ + "/sets/" + id, ignored);
    ::unlink((content_ + "/sets/" + id + ".manifest").c_str());
    ::unlink((content_ + "/sets/" + id + ".stamps").c_str());
    syncFolder(content_ + "/sets");
    syncFolder(content_);
}

uint64_t reservedBytes(uint64_t fileSystemBytes) {
    const uint64_t share = fileSystemBytes / 20;
    const uint64_t floor = 256ull << 20;
    return share > floor ? share : floor;
}

bool diskSpace(const std::string& folder, uint64_t& total, uint64_t& free) {
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0) return false;
    total = static_cast<uint64_t>(info.f_blocks) * info.f_frsize;
    free = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
    return true;
}
