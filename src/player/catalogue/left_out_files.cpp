#include "player/catalogue/left_out_files.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <unordered_set>
#include <utility>
#include <vector>
#include <strings.h>

#include "player/base/player_state.h"
#include "player/base/show_tally.h"
#include "player/base/text_format.h"
#include "player/catalogue/directory_search.h"
#include "player/catalogue/media_discovery.h"
#include "player/log/program_log.h"

namespace {

// Slide fills run on the main thread at start-up and on the time thread
// later; the lock keeps the memory whole if they ever meet.
std::mutex leftOutLock;
// Per folder: the files named, and the count of files over the list's
// capacity last named.
struct Named {
    std::unordered_set<std::string> names;
    uint64_t fingerprint = 0;  // of the names, in the order read
};
std::map<std::string, Named> namedFiles;
std::map<std::string, int> namedOverCapacity;

void tell(const std::string& line) {
    writeProgramLog(line);
    noteLastFailure(line);
}

bool isSystemFile(const char* name) {
    return name[0] == '.' || ::strcasecmp(name, "Thumbs.db") == 0 || ::strcasecmp(name, "desktop.ini") == 0;
}

// Caller holds leftOutLock.
void reportOverCapacity(const char* label, const char* folder, int overCapacity, int capacity) {
    int& named = namedOverCapacity[folder];
    if (overCapacity > 0 && overCapacity != named) {
        tell(formatText("%s: Max Files %d Reached, Balance Discarded, %d files not shown", label, capacity,
                        overCapacity));
    }
    named = overCapacity;
}

}  // namespace

const char* slideLeftOutReason(const char* name) {
    if (nameMatches("*.bmp", name) || nameMatches("*.jpg", name) || isSystemFile(name)) return nullptr;
    // A JPEG under another of its usual names is the one case an operator
    // can mend with a rename alone.
    for (const char* jpegName : {"*.jpeg", "*.jpe", "*.jfif"}) {
        if (nameMatches(jpegName, name)) return "is not shown, only names ending .bmp or .jpg are";
    }
    return "is not a BMP or JPEG picture, not shown";
}

void reportSlidesLeftOut(const char* label, const char* folder, const DirectorySearch& search, int overCapacity) {
    // The names left out, in the search's order, and a fingerprint of them:
    // a folder read again unchanged (at every slide interval while the show
    // is empty, a folder of thousands of files) costs no set of its names.
    std::vector<std::pair<const char*, const char*>> leftOut;
    constexpr uint64_t kFnvPrime = 1099511628211u;
    uint64_t fingerprint = 14695981039346656037u;
    for (int i = 0; i < search.count(); ++i) {
        if (search.isFolder(i)) continue;
        const char* reason = slideLeftOutReason(search.name(i));
        if (reason == nullptr) continue;
        leftOut.emplace_back(search.name(i), reason);
        for (const char* c = search.name(i); *c != '\0'; ++c) fingerprint = (fingerprint ^ uint8_t(*c)) * kFnvPrime;
        fingerprint = (fingerprint ^ '/') * kFnvPrime;
    }

    std::lock_guard<std::mutex> guard(leftOutLock);
    reportOverCapacity(label, folder, overCapacity, kContentCapacity);
    Named& named = namedFiles[folder];
    if (named.fingerprint == fingerprint) return;
    // The reason follows from the name alone, so a file is known by its name.
    std::unordered_set<std::string> now;
    int told = 0;
    int untold = 0;
    for (const auto& [name, reason] : leftOut) {
        now.insert(name);
        if (named.names.count(name) != 0) continue;
        if (told < kLeftOutNamedPerSearch) {
            tell(formatText("%s: %s %s", label, name, reason));
            ++told;
        } else {
            ++untold;
        }
    }
    if (untold > 0) tell(formatText("%s: %d more files left out, not shown", label, untold));
    named.names = std::move(now);
    named.fingerprint = fingerprint;
}

void reportVideosLeftOut(const char* label, const char* folder, int overCapacity) {
    std::lock_guard<std::mutex> guard(leftOutLock);
    reportOverCapacity(label, folder, overCapacity, kMaxFoundVideos);
}

void forgetLeftOutFiles() {
    std::lock_guard<std::mutex> guard(leftOutLock);
    namedFiles.clear();
    namedOverCapacity.clear();
}
