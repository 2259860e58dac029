#include "transfer/xfer_thread.h"

#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

#include "base/seams.h"
#include "base/player_state.h"
#include "base/text_format.h"
#include "log/program_log.h"
#include "transfer/ftp_steps.h"

namespace {

std::mutex seamMutex;
XferStatusSink statusSink;
XferThreadStarter threadStarter;

// The thread object whose body runs on this thread, so that the steps can
// reach its status buffer.
thread_local TXferThread* currentXferThread = nullptr;

void startDetached(std::function<void()> body) { std::thread(std::move(body)).detach(); }

void emptySlot(char* path, char* name) {
    std::memset(path, 0, kPendingSize);
    std::memset(name, 0, kPendingSize);
}

// Steps 2 to 7 of a run; the caller always disconnects afterwards.
void uploadPendingLogs() {
    const int32_t mode = ps.AUTO_TRANSFER_MODE;
    if (mode == 1) emptySlot(ps.pendingProgramLogPath, ps.pendingProgramLogName);
    if (mode == 2) emptySlot(ps.pendingShowLogPath, ps.pendingShowLogName);

    if (ftpConnect() != 0 || ps.stopRequested == 1) return;

    if ((mode == 1 || mode == 3) && ps.pendingShowLogPath[0] != '\0') {
        if (ftpSendFile(ps.pendingShowLogPath, ps.pendingShowLogName) != 0) return;
        emptySlot(ps.pendingShowLogPath, ps.pendingShowLogName);
    }
    if (ps.stopRequested == 1) return;
    if ((mode == 2 || mode == 3) && ps.pendingProgramLogPath[0] != '\0') {
        if (ftpSendFile(ps.pendingProgramLogPath, ps.pendingProgramLogName) != 0) return;
        emptySlot(ps.pendingProgramLogPath, ps.pendingProgramLogName);
    }
    showXferStatus("Auto Transfer Completed", clLime);
    ps.xferRequested = 0;
}

}  // namespace

TXferThread::TXferThread() : statusText{}, statusColor(clYellow) {}

TXferThread::~TXferThread() = default;

void TXferThread::Execute() {
    currentXferThread = this;
    sleepMs(50);
    if (ps.DEBUG_LOGGING != 0) writeProgramLog("XferThread Started");
    try {
        uploadPendingLogs();
    } catch (const std::exception& e) {
        // Every FTP step catches the client's errors itself; what arrives here
        // is some other failure, and the run must still end cleanly.
        writeProgramLog(formatText("XferThread Got An Exception %s", e.what()));
    } catch (...) {
        writeProgramLog("XferThread Got An Exception ");
    }
    ftpDisconnect();
    if (ps.DEBUG_LOGGING != 0) writeProgramLog("XferThread Finished");
    currentXferThread = nullptr;
    ps.xferThread = nullptr;
    // Last: the time thread may start the next run as soon as it sees this.
    ps.xferThreadRunning = 0;
}

int startXferThread() {
    int32_t idle = 0;
    if (!ps.xferThreadRunning.compare_exchange_strong(idle, 1)) {
        writeProgramLog("startXferThread Already Running");
        return 1;
    }
    XferThreadStarter starter;
    {
        std::lock_guard<std::mutex> guard(seamMutex);
        starter = threadStarter;
    }
    TXferThread* thread = nullptr;
    try {
        thread = new TXferThread;
        // Stored before the body runs, so that the body's own clearing of
        // the field at its end can never come first.
        ps.xferThread = thread;
        auto body = [thread] {
            thread->Execute();
            delete thread;
        };
        if (starter) {
            starter(body);
        } else {
            startDetached(body);
        }
    } catch (const std::exception& e) {
        writeProgramLog(formatText("startXferThread Got An Exception %s", e.what()));
        delete thread;
        ps.xferThread = nullptr;
        ps.xferThreadRunning = 0;
        return 1;
    }
    return 0;
}

void showXferStatus(const char* text, TColor color) {
    if (ps.stopRequested == 1) return;
    if (std::strlen(text) >= static_cast<size_t>(kXferStatusSize)) return;
    char localText[kXferStatusSize];
    TXferThread* self = currentXferThread;
    char* buffer = self ? self->statusText : localText;
    if (self) self->statusColor = color;
    std::strcpy(buffer, text);
    if (ps.stopRequested == 1) return;
    XferStatusSink sink;
    {
        std::lock_guard<std::mutex> guard(seamMutex);
        sink = statusSink;
    }
    if (!sink) return;
    runOnMainThread([&] { sink(buffer, color); });
}

void setXferStatusSink(XferStatusSink sink) {
    std::lock_guard<std::mutex> guard(seamMutex);
    statusSink = std::move(sink);
}

void setXferThreadStarter(XferThreadStarter starter) {
    std::lock_guard<std::mutex> guard(seamMutex);
    threadStarter = std::move(starter);
}
