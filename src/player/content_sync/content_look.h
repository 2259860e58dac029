// One look of content sync: every CONTENT_SYNC_MINUTES the player reads the
// manifest that the head office published in CONTENT_SYNC_PATH on the FTP
// server, fetches the files of a new version that it does not hold yet
// (within CONTENT_SYNC_HOURS, at most CONTENT_SYNC_KBPS), verifies each
// against its SHA-256, and makes a whole set of it in the program folder
// (content_store.h). Each look is a thread of its own that shares the one
// FTP client with the nightly and status runs, one connection at a time.
#pragma once

#include "player/base/clock.h"

// One look, on the calling thread. 0 when it ended as planned (a set made
// ready, nothing new, a version refused, or waiting for the hours), 1 when a
// step failed (one program-log line for a streak of failures), 2 when
// another run held the connection.
int runContentLook(const LocalTime& now);

// Shutdown, on the main thread: a look's connection is ended.
void contentDisconnectForShutdown();

class ContentSyncThread {
public:
    void run();
};
