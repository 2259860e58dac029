/*
 * Verifies published content by hashing it again, and separately warns of show folders and lists
 * that would come up empty. checkContent reads the manifest first, hashes the pool file behind
 * each distinct hash in it, then hashes the remaining pool files; faults are counted rather than
 * ending the run, so one call reports them all. emptyShowParts touches no disk: it compares the
 * manifest's paths with the list texts handed to it.
 */
#include "publish/core/content_check.h"

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <set>

#include "common/durable_file.h"
#include "common/sha256.h"
#include "common/site_files.h"

namespace {

std::string fileText(const std::string& path, bool& read) {
    std::ifstream in(path, std::ios::binary);
    // Tells only whether the file opened; an empty file yields an empty text with read set to
    // true.
    read = static_cast<bool>(in);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Exactly 64 lowercase hex digits, so anything else lying in the pool folder is passed over
// without a fault.
bool isPoolName(const std::string& name) {
    return name.size() == 64 && std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

}  // namespace

int checkContent(const std::string& contentFolder, std::ostream& out, std::ostream& err) {
    int faults = 0;
    const auto fault = [&](const std::string& line) {
        err << "tovashel-publish: " << line << "\n";
        ++faults;
    };
    const std::string manifestPath = contentFolder + "/" + kManifestFileName;
    bool read = false;
    const std::string text = fileText(manifestPath, read);
    ContentManifest manifest;
    if (!read) {
        fault(errnoText(manifestPath));
    } else if (const ManifestReading reading = readManifest(text); !reading.ok) {
        fault(manifestPath + ": a player would refuse it: " + reading.reason);
    } else {
        // After a failed reading the manifest stays empty: the first loop has nothing to do, and
        // the second still hashes the whole pool.
        manifest = reading.manifest;
    }
    const std::string pool = contentFolder + "/pool";
    std::set<std::string> named;
    for (const ManifestFile& file : manifest.files) {
        // Files with equal content share one pool file, which is hashed once; a fault then shows
        // only the first path that uses it.
        if (!named.insert(file.sha256).second) continue;
        std::string hex, error;
        const std::string path = pool + "/" + file.sha256;
        if (!sha256OfFile(path, hex, error)) {
            fault(error + " (" + file.path + ")");
        } else if (hex != file.sha256) {
            fault(path + ": damaged, does not hold the bytes its name says (" + file.path + ")");
        }
    }
    // The whole pool, also what the manifest no longer names: a later
    // version may name it again.
    int pooled = 0;
    if (DIR* listing = ::opendir(pool.c_str())) {
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(listing)) names.push_back(entry->d_name);
        ::closedir(listing);
        // readdir gives no fixed order; sorting makes the faults come out in the same order at
        // each run.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            // Names in the manifest were hashed above, so skipping them avoids a second read and a
            // second fault for the same file.
            if (name == "." || name == ".." || !isPoolName(name) || named.count(name) != 0) continue;
            ++pooled;
            std::string hex, error;
            if (!sha256OfFile(pool + "/" + name, hex, error)) {
                fault(error);
            } else if (hex != name) {
                fault(pool + "/" + name + ": damaged, does not hold the bytes its name says");
            }
        }
    } else {
        fault(errnoText(pool));
    }
    if (faults != 0) return 1;
    // Five manifest files with four distinct hashes, plus two older pool files, print as 5 files
    // and 6 pool files hashed.
    out << "whole: version " << manifest.version << ", " << manifest.files.size() << " files, "
        << named.size() + static_cast<size_t>(pooled) << " pool files hashed\n";
    return 0;
}

std::vector<std::string> emptyShowParts(const ContentManifest& manifest,
                                        const std::vector<std::pair<std::string, std::string>>& lists) {
    std::vector<std::string> lines;
    const auto hasFileIn = [&](const std::string& folder) {
        return std::any_of(manifest.files.begin(), manifest.files.end(),
                           [&](const ManifestFile& file) { return file.path.rfind(folder + "/", 0) == 0; });
    };
    for (const char* folder : {"Slides", "AltSlides", "Videos", "AltVideos"}) {
        if (!hasFileIn(folder)) {
            lines.push_back(std::string(folder) + "/ is empty: a site whose show reads it refuses this version");
        }
    }
    const std::pair<const char*, const char*> listFolders[] = {
        {"Tovashel.ssl", "Slides"},
        {"Tovashel.asl", "AltSlides"},
        {"Tovashel.svl", "Videos"},
        {"Tovashel.avl", "AltVideos"},
    };
    for (const auto& [list, folder] : listFolders) {
        const auto text = std::find_if(lists.begin(), lists.end(), [&](const auto& l) { return l.first == list; });
        // A list that was not handed in gives no warning; one that is present but empty does.
        if (text == lists.end()) continue;
        bool names = false;
        for (const std::string& line : playListLines(text->second)) {
            const std::string path = std::string(folder) + "/" + line;
            // One line that matches a manifest path exactly is enough; other lines may name
            // missing files without a warning.
            names = names || std::any_of(manifest.files.begin(), manifest.files.end(),
                                         [&](const ManifestFile& file) { return file.path == path; });
        }
        if (!names) {
            lines.push_back(std::string(list) + " names no file of " + folder +
                            "/: a site that plays by it refuses this version");
        }
    }
    return lines;
}
