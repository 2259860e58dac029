#include "player/catalogue/media_discovery.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "player/base/player_state.h"
#include "player/catalogue/directory_search.h"
#include "player/catalogue/left_out_files.h"
#include "player/catalogue/play_order_lists.h"

namespace {

// Room for a content folder followed by the longest name pattern used here.
constexpr int kPatternSize = kPathSize + 32;

// Formats into `out`; false when the result would not fit, so that an item
// is skipped rather than searched for or listed under a cut name.
template <int N, typename... Parts>
bool formatInto(char (&out)[N], const char* format, Parts... parts) {
    int length = std::snprintf(out, N, format, parts...);
    return length >= 0 && length < N;
}

// Each search keeps its own buffers between fills. Slide fills run on the
// main thread at start-up and on the time thread later, hence per thread;
// the DVD search runs inside the video search and so needs its own.
DirectorySearch& slideSearch() {
    thread_local DirectorySearch search;
    return search;
}
DirectorySearch& videoSearch() {
    thread_local DirectorySearch search;
    return search;
}
DirectorySearch& dvdSearch() {
    thread_local DirectorySearch search;
    return search;
}

bool storeEntry(ContentEntry& entry, const char* path, const char* name) {
    if (std::strlen(path) >= sizeof entry.path || std::strlen(name) >= sizeof entry.name) return false;
    entry.played = 0;
    std::strcpy(entry.path, path);
    std::strcpy(entry.name, name);
    return true;
}

}  // namespace

int findSlidesOnDisk() {
    ps.reloadSlides = 0;
    const bool alternate = ps.alternateActive != 0;
    const int32_t useList = alternate ? ps.USE_ALTERNATE_SLIDE_PLAYLIST : ps.USE_STANDARD_SLIDE_PLAYLIST;
    const char* folder = alternate ? ps.altSlidesFolder : ps.slidesFolder;
    if (useList != 0) {
        if (alternate) {
            readAltSlideListFromDisk();
        } else {
            readStdSlideListFromDisk();
        }
        return 0;
    }

    std::memset(ps.slideList, 0, sizeof ps.slideList);
    ps.slideCount = 0;
    // One reading of the folder gives the BMP files, then the JPEG files,
    // each in name order, and the files left out.
    DirectorySearch& search = slideSearch();
    char pattern[kPatternSize];
    std::snprintf(pattern, sizeof pattern, "%s*.*", folder);
    search.start(pattern);
    if (ps.stopRequested) {
        search.close();
        return 0;
    }
    const int overCapacity = addSlidesMatching(search, "*.bmp", folder) + addSlidesMatching(search, "*.jpg", folder);
    reportSlidesLeftOut(alternate ? "AltSlides" : "Slides", folder, search, overCapacity);
    search.close();
    return 0;
}

int addSlidesMatching(const DirectorySearch& search, const char* namePattern, const char* folder) {
    char path[kPathSize];
    int overCapacity = 0;
    for (int i = 0; i < search.count(); ++i) {
        if (!nameMatches(namePattern, search.name(i))) continue;
        if (!formatInto(path, "%s%s", folder, search.name(i))) continue;
        if (addSlideToList(path, search.name(i)) != 0 && ps.slideCount >= kContentCapacity) ++overCapacity;
    }
    return overCapacity;
}

int addSlideToList(const char* path, const char* name) {
    for (ContentEntry& entry : ps.slideList) {
        if (entry.path[0] != '\0') continue;
        if (!storeEntry(entry, path, name)) return 1;
        ps.slideCount = ps.slideCount + 1;
        return 0;
    }
    return 1;
}

int findVideosOnDisk() {
    ps.reloadVideos = 0;
    const bool alternate = ps.alternateActive != 0;
    const int32_t useList = alternate ? ps.USE_ALTERNATE_VIDEO_PLAYLIST : ps.USE_STANDARD_VIDEO_PLAYLIST;
    const char* folder = alternate ? ps.altVideosFolder : ps.videosFolder;
    if (useList != 0) {
        if (alternate) {
            readAltVideoListFromDisk();
        } else {
            readStdVideoListFromDisk();
        }
        return 0;
    }

    std::memset(ps.videoList, 0, sizeof ps.videoList);
    ps.videoCount = 0;
    char pattern[kPatternSize];
    std::snprintf(pattern, sizeof pattern, "%s*.*", folder);
    const int overCapacity = searchVideoFolder(pattern, folder);
    if (!ps.stopRequested) reportVideosLeftOut(alternate ? "AltVideos" : "Videos", folder, overCapacity);
    return 0;
}

int searchVideoFolder(const char* pattern, const char* folder) {
    DirectorySearch& search = videoSearch();
    if (!search.start(pattern)) return 0;
    if (ps.stopRequested) {
        search.close();
        return 0;
    }
    char path[kPathSize];
    int overCapacity = 0;
    for (int i = 0; i < search.count(); ++i) {
        const char* name = search.name(i);
        if (name[0] == '.') continue;
        if (search.isFolder(i)) {
            overCapacity += searchDvdFolder(name, folder);
        } else if (::strcasecmp(name, "Thumbs.db") != 0 && formatInto(path, "%s%s", folder, name)) {
            if (addVideoToList(path, name) != 0 && ps.videoCount + 1 >= kContentCapacity) ++overCapacity;
        }
    }
    search.close();
    return overCapacity;
}

int addVideoToList(const char* path, const char* name) {
    const int32_t count = ps.videoCount;
    if (count + 1 >= kContentCapacity) return 1;
    if (!storeEntry(ps.videoList[count], path, name)) return 1;
    ps.videoCount = count + 1;
    return 0;
}

int searchDvdFolder(const char* subfolder, const char* folder) {
    DirectorySearch& search = dvdSearch();
    char pattern[kPatternSize];

    // VIDEO_TS may be spelt in any case; the paths must carry its real name.
    char videoTs[kPathSize] = {};
    if (formatInto(pattern, "%s%s/VIDEO_TS", folder, subfolder) && search.start(pattern)) {
        for (int i = 0; i < search.count() && videoTs[0] == '\0'; ++i) {
            if (search.isFolder(i)) formatInto(videoTs, "%s", search.name(i));
        }
    }
    search.close();
    if (videoTs[0] == '\0') return 0;

    if (!formatInto(pattern, "%s%s/%s/VTS_01_*.VOB", folder, subfolder, videoTs)) return 0;
    if (!search.start(pattern)) return 0;
    if (ps.stopRequested) {
        search.close();
        return 0;
    }
    char path[kPathSize];
    int overCapacity = 0;
    for (int i = 0; i < search.count(); ++i) {
        if (!formatInto(path, "%s%s/%s/%s", folder, subfolder, videoTs, search.name(i))) continue;
        if (addDvdTitleToList(path, search.name(i), subfolder) != 0 && ps.videoCount + 1 >= kContentCapacity) {
            ++overCapacity;
        }
    }
    search.close();
    return overCapacity;
}

int addDvdTitleToList(const char* path, const char* vobName, const char* subfolder) {
    const int32_t count = ps.videoCount;
    if (count + 1 >= kContentCapacity) return 1;

    // VTS_01_1.VOB of Concert is shown as Concert_1: the part of the name
    // from its last '_' (not counting a leading one) up to its last '.'.
    char stem[kNameSize];
    std::snprintf(stem, sizeof stem, "%s", vobName);
    if (char* dot = std::strrchr(stem, '.')) *dot = '\0';
    const char* part = stem;
    if (stem[0] != '\0') {
        if (const char* underscore = std::strrchr(stem + 1, '_')) part = underscore;
    }
    char name[kNameSize];
    int length = std::snprintf(name, sizeof name, "%s%s", subfolder, part);
    if (length < 0 || length >= kNameSize) return 1;

    if (!storeEntry(ps.videoList[count], path, name)) return 1;
    ps.videoCount = count + 1;
    return 0;
}
