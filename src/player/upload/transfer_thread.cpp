#include "player/upload/transfer_thread.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>

#include "player/base/console_status.h"
#include "player/base/ftp_connection.h"
#include "player/base/pending_logs.h"
#include "player/base/player_state.h"
#include "player/base/seams.h"
#include "player/base/text_format.h"
#include "player/base/worker_thread.h"
#include "player/log/program_log.h"
#include "player/upload/backlog.h"
#include "player/upload/ftp_steps.h"

namespace {

// The thread object whose body runs on this thread, so that the steps can
// reach its status buffer.
thread_local TransferThread* currentTransferThread = nullptr;

// Sends one slot. The run sends a copy taken now, so that the midnight
// rotation may refill the slot meanwhile; after the upload the slot is
// emptied only if it still names the file that was sent. 0 = sent or nothing
// pending.
int sendPendingLog(PendingLog log) {
    const PendingCopy copy = copyPendingLog(log);
    if (copy.path[0] == '\0') return 0;
    const int64_t size = localFileSize(copy.path);
    if (ftpSendFile(copy.path, copy.name) != 0) return 1;
    confirmSentLog(copy.name, size);
    emptyPendingLogIfStill(log, copy);
    return 0;
}

// Steps 2 to 7 of a run; the caller always disconnects afterwards. True when
// the run completed.
bool uploadPendingLogs() {
    const int32_t mode = ps.AUTO_TRANSFER_MODE;
    if (mode == 1) emptyPendingLog(PendingLog::Program);
    if (mode == 2) emptyPendingLog(PendingLog::Show);

    if (ftpConnect() != 0 || ps.stopRequested == 1) return false;
    // Days the server still lacks come first, oldest first; the day just
    // ended follows with its own steps.
    if (sendBacklog(mode) != 0) return false;

    const bool sendsShowLog = mode == 1 || mode == 3;
    const bool sendsProgramLog = mode == 2 || mode == 3;
    if (sendsShowLog && sendPendingLog(PendingLog::Show) != 0) return false;
    if (ps.stopRequested == 1) return false;
    if (sendsProgramLog && sendPendingLog(PendingLog::Program) != 0) return false;
    showTransferStatus("Auto Transfer Completed", kLime);
    clearTransferRequestUnlessPending(sendsShowLog, sendsProgramLog);
    return true;
}

// When the next try is due. After a completed run that left the request
// standing (midnight came during it), at the next minute change as before.
void scheduleNextTry(bool completed) {
    if (completed) {
        ps.transferFailedRuns = 0;
        ps.transferRetryAt = 0.0;
        return;
    }
    const int failed = ++ps.transferFailedRuns;
    // Whole milliseconds, compared as such: the wait is then exactly as long
    // on a clock that counts in fractions.
    ps.transferRetryAt = std::round(currentClock().steadyMs()) + 1000.0 * transferRetryDelaySeconds(ps.SITE_ID_STRING, failed);
}

}  // namespace

TransferThread::TransferThread() : statusText{}, statusColor(kYellow) {}

TransferThread::~TransferThread() = default;

void TransferThread::run() {
    currentTransferThread = this;
    sleepMs(50);
    if (ps.DEBUG_LOGGING != 0) writeProgramLog("XferThread Started");
    bool completed = false;
    {
        // A status run that holds the connection ends within its client's
        // time limits, and a content look gives it up within moments; this
        // run waits for it rather than losing its turn.
        std::unique_lock<std::mutex> connection;
        while (!takeConnectionTurn(connection, 60000) && ps.stopRequested == 0) {
        }
        try {
            if (connection.owns_lock()) completed = uploadPendingLogs();
        } catch (const std::exception& e) {
            // Every FTP step catches the client's errors itself; what arrives here
            // is some other failure, and the run must still end cleanly.
            writeProgramLog(formatText("XferThread Got An Exception %s", e.what()));
        } catch (...) {
            writeProgramLog("XferThread Got An Exception ");
        }
        ftpDisconnect();
    }
    scheduleNextTry(completed);
    if (ps.DEBUG_LOGGING != 0) writeProgramLog("XferThread Finished");
    currentTransferThread = nullptr;
    ps.transferThread = nullptr;
    // Last: the time thread may start the next run as soon as it sees this.
    ps.transferThreadRunning = 0;
}

int transferRetryDelaySeconds(const char* siteId, int failedRuns) {
    const uint32_t hash = siteHash(siteId);
    const int first = 60 + static_cast<int>(hash % 541);           // 1 to 10 minutes
    const int growth = 60 + static_cast<int>((hash >> 16) % 541);  // added at each further failure
    // Each site grows by a step of its own: sites that met at one try part at the next.
    const long long wait = first + static_cast<long long>(growth) * (failedRuns > 1 ? failedRuns - 1 : 0);
    return static_cast<int>(std::min<long long>(wait, 30 * 60));
}

int startTransferThread() {
    int32_t idle = 0;
    if (!ps.transferThreadRunning.compare_exchange_strong(idle, 1)) {
        writeProgramLog("startXferThread Already Running");
        return 1;
    }
    std::string why;
    if (startWorkerThread<TransferThread>(ps.transferThreadRunning, ps.transferThread, startUploadThreadBody, why) != 0) {
        writeProgramLog(formatText("startXferThread Got An Exception %s", why.c_str()));
        return 1;
    }
    return 0;
}

void showTransferStatus(const char* text, BgrColor color) {
    if (ps.stopRequested == 1) return;
    if (std::strlen(text) >= static_cast<size_t>(kTransferStatusSize)) return;
    char localText[kTransferStatusSize];
    TransferThread* self = currentTransferThread;
    char* buffer = self ? self->statusText : localText;
    if (self) self->statusColor = color;
    std::strcpy(buffer, text);
    if (ps.stopRequested == 1) return;
    runOnMainThread([&] {
        showStatusCaption(StatusLine::Transfer, buffer);
        showStatusColor(StatusLine::Transfer, color);
    });
}
