#include "player/base/pending_logs.h"

#include <cstring>
#include <mutex>

namespace {

// Never destroyed, like the log lock: a transfer thread that shutdown gave up
// waiting for may still end its run after the process began to exit.
std::mutex& slotLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

struct Slot {
    char* path;
    char* name;
};

Slot slotOf(PendingLog log) {
    if (log == PendingLog::Show) return {ps.pendingShowLogPath, ps.pendingShowLogName};
    return {ps.pendingProgramLogPath, ps.pendingProgramLogName};
}

}  // namespace

void emptyPendingLog(PendingLog log) {
    Slot slot = slotOf(log);
    std::lock_guard<std::mutex> guard(slotLock());
    std::memset(slot.path, 0, kPendingSize);
    std::memset(slot.name, 0, kPendingSize);
}

void fillPendingLog(PendingLog log, const char* path, const char* name) {
    Slot slot = slotOf(log);
    std::lock_guard<std::mutex> guard(slotLock());
    copyText(slot.path, kPendingSize, path);
    copyText(slot.name, kPendingSize, name);
}

PendingCopy copyPendingLog(PendingLog log) {
    Slot slot = slotOf(log);
    PendingCopy copy;
    std::lock_guard<std::mutex> guard(slotLock());
    std::memcpy(copy.path, slot.path, kPendingSize);
    std::memcpy(copy.name, slot.name, kPendingSize);
    return copy;
}

void emptyPendingLogIfStill(PendingLog log, const PendingCopy& sent) {
    Slot slot = slotOf(log);
    std::lock_guard<std::mutex> guard(slotLock());
    if (std::strcmp(slot.path, sent.path) != 0 || std::strcmp(slot.name, sent.name) != 0) return;
    std::memset(slot.path, 0, kPendingSize);
    std::memset(slot.name, 0, kPendingSize);
}

void clearTransferRequestUnlessPending(bool showLog, bool programLog) {
    std::lock_guard<std::mutex> guard(slotLock());
    // Checked and cleared under the lock: the rotation fills its slot under it
    // and the time thread raises the request only after the rotation, so a
    // request raised for a new file is either seen here or set after the clear.
    if (showLog && ps.pendingShowLogPath[0] != '\0') return;
    if (programLog && ps.pendingProgramLogPath[0] != '\0') return;
    ps.transferRequested = 0;
}
