#include "player/catalogue/left_out_files.h"

#include <map>
#include <mutex>
#include <set>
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
// Per folder: the files named, each as name and reason, and the count of
// files over the list's capacity last named.
std::map<std::string, std::set<std::string>> namedFiles;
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

std::string slideLeftOutReason(const char* name) {
    if (nameMatches("*.bmp", name) || nameMatches("*.jpg", name) || isSystemFile(name)) return "";
    // A JPEG under another of its usual names is the one case an operator
    // can mend with a rename alone.
    for (const char* jpegName : {"*.jpeg", "*.jpe", "*.jfif"}) {
        if (nameMatches(jpegName, name)) return "is not shown, only names ending .bmp or .jpg are";
    }
    return "is not a BMP or JPEG picture, not shown";
}

void reportSlidesLeftOut(const char* label, const char* folder, int overCapacity) {
    struct LeftOut {
        std::string key;  // the name and the reason: a file left out for a new reason is named again
        std::string line;
    };
    thread_local DirectorySearch search;
    std::vector<LeftOut> found;
    if (search.start(formatText("%s*.*", folder).c_str())) {
        for (int i = 0; i < search.count(); ++i) {
            if (search.isFolder(i)) continue;
            const std::string reason = slideLeftOutReason(search.name(i));
            if (reason.empty()) continue;
            found.push_back({std::string(search.name(i)) + '\n' + reason,
                             formatText("%s: %s %s", label, search.name(i), reason.c_str())});
        }
    }
    search.close();

    std::lock_guard<std::mutex> guard(leftOutLock);
    std::set<std::string>& named = namedFiles[folder];
    std::set<std::string> leftOut;
    int told = 0;
    int untold = 0;
    for (const LeftOut& file : found) {
        leftOut.insert(file.key);
        if (named.count(file.key) != 0) continue;
        if (told < kLeftOutNamedPerSearch) {
            tell(file.line);
            ++told;
        } else {
            ++untold;
        }
    }
    if (untold > 0) tell(formatText("%s: %d more files left out, not shown", label, untold));
    named = std::move(leftOut);
    reportOverCapacity(label, folder, overCapacity, kContentCapacity);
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
