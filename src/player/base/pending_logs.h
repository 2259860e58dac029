// The dated log copies waiting for the nightly upload, one slot per log in
// the player state. The midnight rotation fills a slot on the time thread
// while a transfer run on its own thread may still be sending what the slot
// held before; both sides go through these calls, which share one small lock,
// so that neither undoes what the other has just done.
#pragma once

#include "player/base/player_state.h"

enum class PendingLog { Show, Program };

// What a slot held at one moment: the full path and the bare file name of a
// dated copy, or two empty texts when nothing was pending.
struct PendingCopy {
    char path[kPendingSize];
    char name[kPendingSize];
};

void emptyPendingLog(PendingLog log);
// A text that does not fit leaves its field empty, as copyText does.
void fillPendingLog(PendingLog log, const char* path, const char* name);
PendingCopy copyPendingLog(PendingLog log);

// Empties the slot only while it still holds `sent`: a rotation since the
// copy was taken has put the new day's file there, which must stay pending.
void emptyPendingLogIfStill(PendingLog log, const PendingCopy& sent);

// The end of a run that sent the slots named: clears transferRequested unless one
// of them holds a file again, which a rotation filled after the run had taken
// its copy; that file's request must survive the run.
void clearTransferRequestUnlessPending(bool showLog, bool programLog);
