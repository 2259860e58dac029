// Where the content store finds a file's verified bytes without fetching
// them: among the fetched files, in the current or the previous set (trusted
// while as they were verified), or in the folders as they were before the
// first change (hashed).
#include "player/content_sync/content_store.h"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "common/durable_file.h"
#include "common/sha256.h"
#include "player/content_sync/store_files.h"

namespace fs = std::filesystem;
using namespace store_files;

std::string ContentStore::copyInSet(const std::string& setId, const std::string& sha256) const {
    if (setId.empty() || setId == kBeforeSync) return "";
    const ManifestReading reading = readManifest(readText(content_ + "/sets/" + setId + ".manifest"));
    if (!reading.ok) return "";
    const std::string stamps = readText(content_ + "/sets/" + setId + ".stamps");
    for (const ManifestFile& file : reading.manifest.files) {
        if (file.sha256 != sha256) continue;
        const std::string path = content_ + "/sets/" + setId + "/" + file.path;
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
            static_cast<uint64_t>(info.st_size) != file.size) {
            continue;
        }
        // Trusted as verified while it is as it was then; a file changed
        // under the set since (or of a set made before its stamps were
        // kept) is hashed again.
        if (("\n" + stamps).find("\n" + stampOf(info, file.path)) != std::string::npos) return path;
        std::string hex, error;
        if (sha256OfFile(path, hex, error) && hex == sha256) return path;
    }
    return "";
}

std::string ContentStore::copyBeforeSync(const std::string& sha256, uint64_t size) {
    // Before the first change the old content is in the program folder
    // itself; afterwards in sets/before-sync.
    std::vector<std::string> roots;
    const std::string beforeSync = content_ + "/sets/" + kBeforeSync;
    for (const char* name : kShowNames) {
        const std::string inProgram = program_ + "/" + name;
        roots.push_back(linkTarget(inProgram).rfind("Content/", 0) == 0 ? beforeSync + "/" + name : inProgram);
    }
    if (!indexed_) {
        indexed_ = true;
        std::error_code ignored;
        for (const std::string& root : roots) {
            if (const std::optional<uint64_t> single = fileSize(root)) {
                bySize_.emplace(*single, root);
                continue;
            }
            for (fs::recursive_directory_iterator it(root, ignored), end; it != end; it.increment(ignored)) {
                if (!it->is_regular_file(ignored) || it->is_symlink(ignored)) continue;
                const std::string path = it->path().string();
                if (const std::optional<uint64_t> size = fileSize(path)) bySize_.emplace(*size, path);
            }
        }
    }
    const auto [first, last] = bySize_.equal_range(size);
    for (auto it = first; it != last; ++it) {
        const std::string& path = it->second;
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0 || static_cast<uint64_t>(info.st_size) != size) continue;
        KnownFile& known = known_[path];
        if (known.sha256.empty() || known.size != size || known.mtime != info.st_mtim.tv_sec) {
            std::string hex, error;
            if (!sha256OfFile(path, hex, error)) continue;
            known = {size, info.st_mtim.tv_sec, hex};
        }
        if (known.sha256 == sha256) return path;
    }
    return "";
}

std::string ContentStore::localCopy(const std::string& sha256, uint64_t size) {
    const std::string fetched = incomingFolder() + "/" + sha256;
    // A fetched file was verified as it arrived; once a set holds it too,
    // the set's stamps say whether it is still as it was.
    struct stat info {};
    if (::stat(fetched.c_str(), &info) == 0 && S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) == size &&
        info.st_nlink == 1) {
        return fetched;
    }
    for (const std::string& id : {currentSetId(), previousSetId()}) {
        std::string found = copyInSet(id, sha256);
        if (!found.empty()) return found;
    }
    return copyBeforeSync(sha256, size);
}

void ContentStore::keepFromPreviousSet(const ContentManifest& manifest) {
    const std::string previous = previousSetId();
    if (previous.empty()) return;
    std::string error;
    if (!makeFolder(incomingFolder(), error)) return;
    bool linked = false;
    for (const ManifestFile& file : manifest.files) {
        const std::string fetched = incomingFolder() + "/" + file.sha256;
        if (fileSize(fetched) == file.size || !copyInSet(currentSetId(), file.sha256).empty()) continue;
        const std::string found = copyInSet(previous, file.sha256);
        if (!found.empty() && ::link(found.c_str(), fetched.c_str()) == 0) linked = true;
    }
    if (linked) syncFolder(incomingFolder());
}
