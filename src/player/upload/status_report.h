// The text of Tovashel-Status.txt: key=value lines, UTF-8, in a fixed order
// that the head office's report program reads.
#pragma once

#include <cstdint>
#include <string>

#include "player/base/clock.h"

struct StatusFacts {
    std::string site;
    std::string version;
    std::string host;
    std::string localTime;     // as statusTimeText gives it
    std::string utcOffset;     // "+01:00"
    std::string runningSince;  // as statusTimeText gives it
    std::string showMode;      // as showModeText gives it
    bool alternate = false;
    std::string onScreen;
    std::string onScreenSince;
    int32_t itemsToday = 0;
    int32_t failuresToday = 0;
    std::string lastFailure;
    std::string lastFailureTime;
    bool liveSound = false;
    std::string liveSoundDevice;
    int64_t freeBytes = -1;      // -1 when unknown
    int64_t residentBytes = -1;  // -1 when unknown
    int32_t intervalMinutes = 0;
    // Only with content sync on; without it the file is as it always was.
    bool contentSync = false;
    std::string contentVersion;
    std::string contentState;
    std::string contentSwitchedAt;  // as statusTimeText gives it
    std::string contentSet;         // the set id of the version
    // The head office's commands: the lines of command_record.h, each ended
    // by LF; empty before the first command.
    std::string commandLines;
};

// The lines of `facts`, each ended by LF. A value never spans lines: CR and
// LF in it (a file name may hold them) become blanks.
std::string statusReportText(const StatusFacts& facts);

// "slides", "interval videos" or "continuous videos", from VIDEO_SHOW as
// validation left it (videos without slides are continuous by then), in
// minutes or seconds alike.
const char* showModeText(int32_t videoShow);

// Everything the report says now, read from the player state, the show's
// tally, the live sound and the system.
StatusFacts gatherStatusFacts();
