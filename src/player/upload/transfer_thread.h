// The transfer thread: one run connects, uploads the dated logs the server
// lacks (transfer/backlog.h) and then the pending ones, disconnects and ends.
// The time thread starts a run at the next minute change once an upload is
// requested, and after a failed run when this site's wait is over, until a
// run completes.
#pragma once

#include "player/base/colors.h"

constexpr int kTransferStatusSize = 400;  // 399 characters and a terminator

class TransferThread {
public:
    TransferThread();
    ~TransferThread();
    TransferThread(const TransferThread&) = delete;
    TransferThread& operator=(const TransferThread&) = delete;

    // The body of the thread; every way out ends with the disconnect and
    // transferThreadRunning back at 0.
    void run();

    // The status waiting to be handed to the console.
    char statusText[kTransferStatusSize];
    BgrColor statusColor;
};

// The wait in seconds before the next try after `failedRuns` runs failed in
// a row (1 or more), the same for a site at every start. The sites of a fleet
// whose server was out all fail at about the same minute; each comes back
// after a wait of its own, 1 to 10 minutes after the first failure, longer
// after each further one, at most 30 minutes.
int transferRetryDelaySeconds(const char* siteId, int failedRuns);

// 0 when a thread was started, 1 otherwise (already running, or the thread
// could not be created). Called by the time thread.
int startTransferThread();

// Hands a status text with its background colour to the console's first
// status line, on the main thread, and waits until it is shown. Dropped once
// shutdown has begun and when the text has 400 characters or more.
void showTransferStatus(const char* text, BgrColor color);
