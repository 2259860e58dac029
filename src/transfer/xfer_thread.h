// The transfer thread: one run connects, uploads the pending dated logs,
// disconnects and ends. The time thread starts a run each minute while an
// upload is requested, until one completes.
#pragma once

#include <functional>

#include "base/colors.h"

constexpr int kXferStatusSize = 400;  // 399 characters and a terminator

class TXferThread {
public:
    TXferThread();
    ~TXferThread();
    TXferThread(const TXferThread&) = delete;
    TXferThread& operator=(const TXferThread&) = delete;

    // The body of the thread; every way out ends with the disconnect and
    // xferThreadRunning back at 0.
    void Execute();

    // The status waiting to be handed to the console.
    char statusText[kXferStatusSize];
    TColor statusColor;
};

// 0 when a thread was started, 1 otherwise (already running, or the thread
// could not be created). Called by the time thread.
int startXferThread();

// Hands a status text with its background colour to the console's first
// status line, on the main thread, and waits until it is shown. Dropped once
// shutdown has begun and when the text has 400 characters or more.
void showXferStatus(const char* text, TColor color);

// Where the status texts go: the program shows them on Form1->iLabel1. Runs
// on the main thread. Set before the time thread starts.
using XferStatusSink = std::function<void(const char* text, TColor color)>;
void setXferStatusSink(XferStatusSink sink);

// Runs `body` on a new thread that nobody joins. Passing nullptr restores the
// real starter; tests replace it to run the body in place or to fail.
using XferThreadStarter = std::function<void(std::function<void()> body)>;
void setXferThreadStarter(XferThreadStarter starter);
