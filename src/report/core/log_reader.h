// Reads the logs the players upload: the show log (one stamped line for each
// item put on the screen, the proof of play) and the program log. A file is
// read as it grows on the server, in pieces of bounded size: the reader keeps
// no more than the line it is in, and a read ends at the last whole line, for
// the rest may be a line whose upload is still under way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "report/core/calendar.h"

enum class LogKind { Show, Program };

struct LogLine {
    Day day;
    int second = 0;    // of the day, the site's local time
    std::string text;  // the bytes the player wrote after the stamp
};

// An item name is a file name: no file system has longer ones. A line with a
// longer text is no player's, and is skipped without being kept.
constexpr size_t kMaxLineText = 1024;

// What the reader finds, as it finds it.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void line(const LogLine& line) = 0;
    // A header after the start: the player's upload appends, so a copy sent
    // again (after a cut upload, or twice) follows what the server had. Only
    // what follows the last header counts: what was found of the file before
    // it is dropped.
    virtual void restarted(int64_t lineNumber) = 0;
    // "line 12: ..." for each line skipped.
    virtual void fault(const std::string& text) = 0;
};

class LogReader {
public:
    // `firstLine` is the number of the line the first byte fed starts (1 at
    // the file's start, where the header must stand); `insideLongLine` says
    // that the bytes fed start inside a line an earlier read found too long.
    LogReader(LogKind kind, int64_t firstLine, bool insideLongLine = false);

    void feed(std::string_view bytes, LogSink& sink);

    // The file does not begin with this kind's header: not a log of this
    // kind. Nothing more is read from it.
    bool foreign() const { return foreign_; }
    // Bytes fed up to the end of the last whole line; inside a line found too
    // long, every byte fed, since none of that line is read again.
    int64_t consumed() const { return inLongLine_ ? fed_ : consumed_; }
    int64_t linesRead() const { return linesRead_; }  // whole lines, headers and faulty ones included

private:
    void endLine(std::string_view line, LogSink& sink);

    LogKind kind_;
    int64_t number_;
    bool inLongLine_;
    bool foreign_ = false;
    std::string pending_;  // the line so far
    int64_t fed_ = 0;
    int64_t consumed_ = 0;
    int64_t linesRead_ = 0;
};

// A whole text at once, for the readers' tests: the lines and what else the
// reader found.
struct LogChunk {
    std::vector<LogLine> lines;  // the stamped lines after the last header, in file order
    size_t consumed = 0;
    int64_t linesRead = 0;
    bool restarted = false;
    bool foreign = false;
    std::vector<std::string> faults;
};
LogChunk readLogChunk(LogKind kind, std::string_view bytes, int64_t firstLine);

// Whether a program log line reports a failure: the player's failure lines
// carry one of these words ("ftpConnect Got An Exception ...",
// "FTP File Transfer Failed on ...", "Log ... Cannot Be Written ...").
bool isFailureLine(std::string_view text);
