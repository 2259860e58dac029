// Content sync: every CONTENT_SYNC_MINUTES the player reads the manifest
// that the head office published in CONTENT_SYNC_PATH on the FTP server,
// fetches the files of a new version that it does not hold yet (within
// CONTENT_SYNC_HOURS, at most CONTENT_SYNC_KBPS), verifies each against its
// SHA-256, and makes a whole set of it in the program folder
// (content/content_store.h). The time thread then changes the show to it
// between two items. Each look is a thread of its own that shares the one
// FTP client with the nightly and status runs, one connection at a time.
#pragma once

#include <cstdint>
#include <string>

#include "player/base/clock.h"

// Seconds into each interval at which this site looks: spread over the
// interval across a fleet, and apart from the same site's status runs.
int contentOffsetSeconds(const char* siteId, int intervalMinutes);

// Called by the time thread at each new second: starts a look when one is
// due, unless one still runs or another run has the connection's turn.
void checkContentSync(const LocalTime& now);

// One look, on the calling thread. 0 when it ended as planned (a set made
// ready, nothing new, a version refused, or waiting for the hours), 1 when a
// step failed (one program-log line for a streak of failures), 2 when
// another run held the connection.
int runContentLook(const LocalTime& now);

// The time thread, between two items: when a whole set waits, the show
// changes to it. True when it did; the caller then reloads both lists so
// that the next item and every one after it come from the new set.
bool switchToReadyContent();

// Start-up, before the content folders are made or read: a change of sets
// cut by a power cut is finished (content/content_store.h). "" when all is
// well, else the line for the program log; the show then reads what the
// folders hold.
std::string recoverContentFolders();

// What the status file reports: the version the show reads ("" before the
// first change), the state ("idle", "waiting for HH-HH", "fetching N of M
// bytes", "refused: why", "failed: why") and when the show changed to the
// version (a date-time value, 0 before the first change).
struct ContentSyncStatus {
    std::string version;
    std::string state;
    double switchedAt = 0.0;
};
ContentSyncStatus contentSyncStatus();

// Forgets what the looks learnt, as at a new start. Tests use it between
// cases; the program itself never needs it.
void resetContentSync();

// Shutdown, on the main thread: a look's connection is ended.
void contentDisconnectForShutdown();

class ContentSyncThread {
public:
    void run();
};
