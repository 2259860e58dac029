// What the threads of content sync share: a look's thread writes it, the
// time thread changes the show by it, and a status run reports it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>

// Shared between the look's thread, the time thread and the status run.
struct SyncShared {
    std::mutex mutex;
    std::string state = "idle";
    std::string readyId;          // a whole set that waits for the switch
    std::string readyVersion;
    std::string version;          // the version the show reads
    std::string setId;            // and the id of its set
    double switchedAt = 0.0;
    bool versionKnown = false;    // version and switchedAt read from the folder
    std::set<std::string> noted;  // versions whose refusal is in the log
};

SyncShared& syncShared();

// Looks failed in a row; the first of a streak writes the program log's line.
extern std::atomic<int32_t> failedContentLooks;

void setSyncState(const std::string& state);

// One line per version and reason (or `cause`, when given), so a refused
// version that stays published does not write a line at every look.
void noteSyncOnce(const std::string& version, const std::string& line, const std::string& cause = "");

// The version the show reads and when it changed to it, from the folder
// (once a run; the switch keeps them afterwards).
void learnCurrentVersion();

// What the status file reports: the version the show reads ("" before the
// first change), the state ("idle", "waiting for HH-HH", "fetching N of M
// bytes", "refused: why", "failed: why") and when the show changed to the
// version (a date-time value, 0 before the first change).
struct ContentSyncStatus {
    std::string version;
    std::string state;
    double switchedAt = 0.0;
    std::string setId;  // the set the show reads, "" before the first change
};
ContentSyncStatus contentSyncStatus();

// Forgets what the looks learnt, as at a new start. Tests use it between
// cases; the program itself never needs it.
void resetContentSync();
