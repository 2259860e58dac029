#include "player/content_sync/content_switch.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <string>

#include "player/base/ftp_connection.h"
#include "player/base/player_state.h"
#include "player/base/seams.h"
#include "player/base/text_format.h"
#include "player/base/worker_thread.h"
#include "player/content_sync/content_look.h"
#include "player/content_sync/content_store.h"
#include "player/content_sync/sync_state.h"
#include "player/log/program_log.h"

int contentOffsetSeconds(const char* siteId, int intervalMinutes) {
    // Salted, so that a site whose status runs come at the same interval
    // does not ask for the connection at the same second.
    const std::string salted = std::string(siteId) + "\ncontent";
    return siteOffsetSeconds(salted.c_str(), intervalMinutes);
}

namespace {

// A fleet restarted at once (a building's power cut) spreads its first looks
// over these first minutes, each site at its own second.
constexpr int kFirstLookSpreadMinutes = 5;
// A look that meets a nightly or status run is tried again this soon.
constexpr long long kRetrySeconds = 30;

// Whether a look before the start was cut short in the middle of a file.
bool fetchWasCut() {
    std::error_code ignored;
    const std::string incoming = ContentStore(ps.programFolder).incomingFolder();
    for (const auto& entry : std::filesystem::directory_iterator(incoming, ignored)) {
        if (entry.path().extension() == ".part") return true;
    }
    return false;
}

}  // namespace

void checkContentSync(const LocalTime& now) {
    if (ps.CONTENT_SYNC_PATH[0] == '\0') return;
    const int minutes = ps.CONTENT_SYNC_MINUTES;
    if (minutes <= 0) return;
    LocalTime second = now;
    second.millisecond = 0;
    const long long seconds = std::llround(encodeDateTime(second) * 86400.0);
    const long long period = minutes * 60LL;
    const long long next = nextTurn(seconds, period, contentOffsetSeconds(ps.SITE_ID_STRING, minutes));
    const double due = ps.contentDueAt;
    if (due == 0.0) {
        // A fetch a restart cut short goes on at once.
        const int spread = std::min(minutes, kFirstLookSpreadMinutes);
        ps.contentDueAt = static_cast<double>(
            fetchWasCut() ? seconds : seconds + contentOffsetSeconds(ps.SITE_ID_STRING, spread));
    } else if (due - static_cast<double>(seconds) > period) {
        // The clock was set back by more than an interval.
        ps.contentDueAt = static_cast<double>(next);
        return;
    }
    // The last look found the connection taken: its turn comes again soon,
    // not an interval later.
    if (ps.contentLookMetRun.exchange(0) != 0) {
        ps.contentDueAt = std::min(ps.contentDueAt.load(), static_cast<double>(seconds + kRetrySeconds));
    }
    if (static_cast<double>(seconds) < ps.contentDueAt) return;
    ps.contentDueAt = static_cast<double>(next);
    if (ps.contentThreadRunning != 0 || ps.contentSwitchReady != 0) return;
    if (ps.transferThreadRunning != 0 || (ps.transferRequested == 1 && ps.transferRetryAt == 0.0)) {
        ps.contentDueAt = static_cast<double>(seconds + kRetrySeconds);
        return;
    }
    int32_t idle = 0;
    if (!ps.contentThreadRunning.compare_exchange_strong(idle, 1)) return;
    std::string why;
    if (startWorkerThread<ContentSyncThread>(ps.contentThreadRunning, ps.contentThread, startUploadThreadBody, why) !=
        0) {
        writeProgramLog(formatText("Content Sync Thread Got An Exception %s", why.c_str()));
    }
}

bool switchToReadyContent() {
    if (ps.contentSwitchReady == 0) return false;
    std::string id, version;
    {
        std::lock_guard<std::mutex> guard(syncShared().mutex);
        id = syncShared().readyId;
        version = syncShared().readyVersion;
    }
    ps.contentSwitchReady = 0;
    ContentStore store(ps.programFolder);
    std::string error;
    if (id.empty() || !store.switchTo(id, error)) {
        setSyncState("failed: " + error);
        writeProgramLog(formatText("Content Sync Switch To Version %s Failed, %s", version.c_str(), error.c_str()));
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(syncShared().mutex);
        syncShared().version = version;
        syncShared().setId = id;
        syncShared().switchedAt = encodeDateTime(currentClock().now());
        syncShared().versionKnown = true;
        syncShared().state = "idle";
        syncShared().readyId.clear();
    }
    writeProgramLog(formatText("Content Sync Switched To Version %s", version.c_str()));
    return true;
}

std::string recoverContentFolders() {
    ContentStore store(ps.programFolder);
    std::string error;
    return store.recover(error) ? std::string() : "Content Sync Recovery Failed, " + error;
}

