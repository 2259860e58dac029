/*
 * Keeps the one in-memory record of what content sync knows and answers the status report from it.
 * The version, set id and change time are read from the store on first need, then kept. One mutex
 * guards the record, and code that uses syncShared() directly must lock it.
 */
#include "player/content_sync/sync_state.h"

#include <ctime>

#include "common/content_manifest.h"
#include "player/base/clock.h"
#include "player/base/player_state.h"
#include "player/content_sync/content_store.h"
#include "player/log/program_log.h"

namespace {

double localDateTime(int64_t epochSeconds) {
    const time_t seconds = static_cast<time_t>(epochSeconds);
    tm local{};
    if (::localtime_r(&seconds, &local) == nullptr) return 0.0;
    LocalTime t;
    // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = local.tm_sec;
    return encodeDateTime(t);
}

}  // namespace

SyncShared& syncShared() {
    static SyncShared instance;
    return instance;
}

std::atomic<int32_t> failedContentLooks{0};

void setSyncState(const std::string& state) {
    std::lock_guard<std::mutex> guard(syncShared().mutex);
    syncShared().state = state;
}

void noteSyncOnce(const std::string& version, const std::string& line, const std::string& cause) {
    {
        std::lock_guard<std::mutex> guard(syncShared().mutex);
        // insert reports false for a key it already holds, so lines that differ but share a cause
        // are logged once per version until a reset.
        if (!syncShared().noted.insert(version + '\n' + (cause.empty() ? line : cause)).second) return;
    }
    writeProgramLog(line);
}

void learnCurrentVersion() {
    {
        std::lock_guard<std::mutex> guard(syncShared().mutex);
        if (syncShared().versionKnown) return;
    }
    ContentStore store(ps.programFolder);
    const ManifestReading reading = readManifest(store.currentManifestText());
    const int64_t at = store.switchedAt();
    std::lock_guard<std::mutex> guard(syncShared().mutex);
    // The store was read without the lock; a change of sets may have filled the record meanwhile,
    // and these older values must not replace it.
    if (syncShared().versionKnown) return;
    syncShared().versionKnown = true;
    syncShared().version = reading.ok ? reading.manifest.version : "";
    syncShared().setId = reading.ok ? store.currentSetId() : "";
    syncShared().switchedAt = at > 0 ? localDateTime(at) : 0.0;
}

ContentSyncStatus contentSyncStatus() {
    // Must come before the guard: it locks the same mutex, which is not recursive.
    learnCurrentVersion();
    std::lock_guard<std::mutex> guard(syncShared().mutex);
    return {syncShared().version, syncShared().state, syncShared().switchedAt, syncShared().setId};
}

void resetContentSync() {
    std::lock_guard<std::mutex> guard(syncShared().mutex);
    syncShared().state = "idle";
    syncShared().readyId.clear();
    syncShared().readyVersion.clear();
    syncShared().version.clear();
    syncShared().setId.clear();
    syncShared().switchedAt = 0.0;
    syncShared().versionKnown = false;
    syncShared().noted.clear();
    failedContentLooks = 0;
}

