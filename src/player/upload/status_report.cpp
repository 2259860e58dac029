/*
 * Builds the status text in two steps. gatherStatusFacts takes a snapshot of the player state, the
 * show's tally and the system, and statusReportText turns that snapshot into key=value lines
 * without reading any state of its own. A status run calls one inside the other after the command
 * files have been handled, then writes the result to Logs and uploads it. A system reading that
 * fails is carried as -1 or an empty string, so it blanks one value and the report still goes out.
 */
#include "player/upload/status_report.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sys/statvfs.h>
#include <unistd.h>

#include "player/base/player_state.h"
#include "player/base/seams.h"
#include "player/base/show_tally.h"
#include "player/base/text_format.h"
#include "player/content_sync/command_record.h"
#include "player/content_sync/sync_state.h"

namespace {

std::string oneLine(std::string value) {
    for (char& c : value) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return value;
}

const char* onOff(bool on) { return on ? "on" : "off"; }

// The array is zeroed and its last byte withheld from gethostname, so the name stays terminated
// even when it is cut.
std::string hostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return "";
    return name;
}

// f_bavail counts the blocks an unprivileged process may use, in units of f_frsize. Both are
// widened first: 1,000,000 blocks of 4096 bytes make 4,096,000,000, too much for 32 bits.
int64_t freeBytesIn(const char* folder) {
    struct statvfs fs{};
    if (::statvfs(folder, &fs) != 0) return -1;
    return static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
}

// The second field of statm is the resident size in pages, so 500 pages of 4096 bytes give
// 2,048,000.
int64_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long long size = 0, resident = 0;
    if (!(statm >> size >> resident)) return -1;
    return resident * ::sysconf(_SC_PAGESIZE);
}

}  // namespace

std::string statusReportText(const StatusFacts& f) {
    std::string text;
    auto line = [&](const char* key, const std::string& value) {
        text += key;
        text += '=';
        text += oneLine(value);
        text += '\n';
    };
    line("site", f.site);
    line("version", f.version);
    line("host", f.host);
    line("local_time", f.localTime);
    line("utc_offset", f.utcOffset);
    line("running_since", f.runningSince);
    line("show_mode", f.showMode);
    line("alternate", onOff(f.alternate));
    line("on_screen", f.onScreen);
    line("on_screen_since", f.onScreenSince);
    line("items_today", std::to_string(f.itemsToday));
    line("failures_today", std::to_string(f.failuresToday));
    line("last_failure", f.lastFailure);
    line("last_failure_time", f.lastFailureTime);
    line("live_sound", onOff(f.liveSound));
    line("live_sound_device", f.liveSoundDevice);
    // An unknown size keeps its key with nothing after the '=', which sets it apart from a real 0.
    line("free_bytes", f.freeBytes < 0 ? std::string() : std::to_string(f.freeBytes));
    line("resident_bytes", f.residentBytes < 0 ? std::string() : std::to_string(f.residentBytes));
    line("status_interval_minutes", std::to_string(f.intervalMinutes));
    if (f.contentSync) {
        line("content_version", f.contentVersion);
        line("content_state", f.contentState);
        line("content_switched_at", f.contentSwitchedAt);
        line("content_set", f.contentSet);
    }
    // Added as it stands: these are complete lines already, and oneLine would run them together.
    text += f.commandLines;
    return text;
}

// For example 0 gives "slides", 10 "interval videos" and -10 "continuous videos".
const char* showModeText(int32_t videoShow) {
    if (videoShow == 0) return "slides";
    return videoShow > 0 ? "interval videos" : "continuous videos";
}

StatusFacts gatherStatusFacts() {
    // Read once, so that the local time, the offset and the override check below all speak of the
    // same moment.
    const LocalTime now = currentClock().now();
    const ShowTally tally = showTally();
    StatusFacts f;
    f.site = ps.SITE_ID_STRING;
    // The version text begins with a blank, as the console's title shows it.
    f.version = ps.versionText[0] == ' ' ? ps.versionText + 1 : ps.versionText;
    f.host = hostName();
    f.localTime = statusTimeText(encodeDateTime(now));
    f.utcOffset = utcOffsetText(now);
    f.runningSince = statusTimeText(ps.runningSince);
    f.showMode = showModeText(ps.VIDEO_SHOW);
    f.alternate = ps.alternateActive != 0;
    f.onScreen = tally.onScreen;
    f.onScreenSince = statusTimeText(tally.onScreenSince);
    f.itemsToday = tally.itemsToday;
    f.failuresToday = tally.failuresToday;
    f.lastFailure = tally.lastFailure;
    f.lastFailureTime = statusTimeText(tally.lastFailureTime);
    f.liveSound = liveSoundNow(f.liveSoundDevice);
    f.freeBytes = freeBytesIn(ps.programFolder);
    f.residentBytes = residentBytes();
    f.intervalMinutes = ps.STATUS_UPLOAD_MINUTES;
    if (ps.CONTENT_SYNC_PATH[0] != '\0') {
        const ContentSyncStatus content = contentSyncStatus();
        f.contentSync = true;
        f.contentVersion = content.version;
        f.contentSet = content.setId;
        f.contentState = content.state;
        f.contentSwitchedAt = statusTimeText(content.switchedAt);
    }
    // The override flag is corrected in this local record only, and before commandStatusLines
    // turns the record into text.
    CommandRecord commands = loadCommandRecord();
    // An override past its time is over whether or not a run has cleared it.
    commands.overrideHolds = commands.overrideHoldsAt(now);
    f.commandLines = commandStatusLines(commands);
    return f;
}
