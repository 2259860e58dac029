// Reads the logs the players upload: the show log (one stamped line for each
// item put on the screen, the proof of play) and the program log. A file is
// read in chunks as it grows on the server, so a chunk ends at its last whole
// line: the rest may be a line whose upload is still under way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "report/calendar.h"

enum class LogKind { Show, Program };

struct LogLine {
    Day day;
    int second = 0;    // of the day, the site's local time
    std::string text;  // the bytes the player wrote after the stamp
};

struct LogChunk {
    std::vector<LogLine> lines;  // the stamped lines, in file order
    size_t consumed = 0;         // bytes up to the end of the last whole line
    int64_t linesRead = 0;       // whole lines consumed, headers and faulty ones included
    // A header after the start: the player's upload appends, so a copy sent
    // again (after a cut upload, or twice) follows what the server had.
    // Only what follows the last header counts; what came before in this
    // chunk is dropped, and the caller drops what it kept of earlier chunks.
    bool restarted = false;
    // The file does not begin with this kind's header: not a log of this kind.
    bool foreign = false;
    std::vector<std::string> faults;  // "line 12: ..." for each line skipped
};

// `bytes` are the file's bytes from a line start on; `firstLine` is the
// number of the first line in them (1 at the file's start, where the header
// must stand).
LogChunk readLogChunk(LogKind kind, std::string_view bytes, int64_t firstLine);

// Whether a program log line reports a failure: the player's failure lines
// carry one of these words ("ftpConnect Got An Exception ...",
// "FTP File Transfer Failed on ...", "Log ... Cannot Be Written ...").
bool isFailureLine(std::string_view text);
