#include "player/content_sync/show_check.h"

#include <algorithm>
#include <filesystem>
#include <strings.h>
#include <vector>

#include "player/base/player_state.h"
#include "player/catalogue/directory_search.h"
#include "player/catalogue/play_order_lists.h"

namespace {

bool slideShowOn() { return ps.SLIDE_SHOW > 0; }
// Videos between slides (minutes) or back to back (-1).
bool videoShowOn() { return ps.VIDEO_SHOW > 0 || ps.VIDEO_SHOW == -1; }

// One content folder as the show reads it: its name in the set, its list and
// whether the settings turn the list on.
struct ShowFolder {
    const char* folder;
    const char* list;
    bool useList;
};

// The folders the settings read for slides or videos: the standard ones, and
// the alternate ones when an alternate window is set.
std::vector<ShowFolder> foldersOf(bool slides) {
    std::vector<ShowFolder> folders;
    if (slides) {
        folders.push_back({"Slides", "Tovashel.ssl", ps.USE_STANDARD_SLIDE_PLAYLIST != 0});
        if (ps.ALTERNATE_SHOW_START_HOUR >= 0) {
            folders.push_back({"AltSlides", "Tovashel.asl", ps.USE_ALTERNATE_SLIDE_PLAYLIST != 0});
        }
    } else {
        folders.push_back({"Videos", "Tovashel.svl", ps.USE_STANDARD_VIDEO_PLAYLIST != 0});
        if (ps.ALTERNATE_SHOW_START_HOUR >= 0) {
            folders.push_back({"AltVideos", "Tovashel.avl", ps.USE_ALTERNATE_VIDEO_PLAYLIST != 0});
        }
    }
    return folders;
}

bool hasPath(const ContentManifest& manifest, const std::string& path) {
    return std::any_of(manifest.files.begin(), manifest.files.end(),
                       [&](const ManifestFile& file) { return file.path == path; });
}

// The names directly in `folder` of the set.
std::vector<std::string> namesIn(const ContentManifest& manifest, const std::string& folder) {
    std::vector<std::string> names;
    const std::string prefix = folder + "/";
    for (const ManifestFile& file : manifest.files) {
        if (file.path.rfind(prefix, 0) != 0) continue;
        const std::string rest = file.path.substr(prefix.size());
        if (rest.find('/') == std::string::npos) names.push_back(rest);
    }
    return names;
}

// A DVD title as the video search finds one: <folder>/<sub>/VIDEO_TS/VTS_01_*.VOB,
// VIDEO_TS in any case.
bool hasDvdTitle(const ContentManifest& manifest, const std::string& folder) {
    const std::string prefix = folder + "/";
    for (const ManifestFile& file : manifest.files) {
        if (file.path.rfind(prefix, 0) != 0) continue;
        const std::filesystem::path rest(file.path.substr(prefix.size()));
        std::vector<std::string> parts(rest.begin(), rest.end());
        if (parts.size() == 3 && parts[0][0] != '.' && ::strcasecmp(parts[1].c_str(), "VIDEO_TS") == 0 &&
            nameMatches("VTS_01_*.VOB", parts[2].c_str())) {
            return true;
        }
    }
    return false;
}

// Whether the list, read as the catalogue reads it, names a file of the set.
bool listNamesAFile(const ContentManifest& manifest, const std::string& folder, const std::string& text) {
    for (const std::string& line : playListLines(text)) {
        if (lineLeavesFolder(line.c_str())) continue;
        const std::string path = std::filesystem::path(folder + "/" + line).lexically_normal().string();
        if (hasPath(manifest, path)) return true;
    }
    return false;
}

bool folderHasItems(const ContentManifest& manifest, const ShowFolder& show, bool slides,
                    const std::function<std::string(const std::string&)>& listText) {
    if (show.useList) return hasPath(manifest, show.list) && listNamesAFile(manifest, show.folder, listText(show.list));
    const std::vector<std::string> names = namesIn(manifest, show.folder);
    if (slides) {
        return std::any_of(names.begin(), names.end(), [](const std::string& name) {
            return nameMatches("*.bmp", name.c_str()) || nameMatches("*.jpg", name.c_str());
        });
    }
    const bool file = std::any_of(names.begin(), names.end(), [](const std::string& name) {
        return name[0] != '.' && ::strcasecmp(name.c_str(), "Thumbs.db") != 0;
    });
    return file || hasDvdTitle(manifest, show.folder);
}

}  // namespace

std::vector<std::string> listsTheShowReads() {
    std::vector<std::string> lists;
    for (const bool slides : {true, false}) {
        const bool on = slides ? slideShowOn() : videoShowOn();
        if (!on) continue;
        for (const ShowFolder& show : foldersOf(slides)) {
            if (show.useList) lists.push_back(show.list);
        }
    }
    return lists;
}

std::string showWithoutItems(const ContentManifest& manifest,
                             const std::function<std::string(const std::string& listPath)>& listText) {
    if (slideShowOn()) {
        for (const ShowFolder& show : foldersOf(true)) {
            if (!folderHasItems(manifest, show, true, listText)) return "no slides for SLIDE_SHOW";
        }
    }
    if (videoShowOn()) {
        for (const ShowFolder& show : foldersOf(false)) {
            if (!folderHasItems(manifest, show, false, listText)) return "no videos for VIDEO_SHOW";
        }
    }
    return "";
}
