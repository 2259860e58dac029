// The head office's command file, Tovashel-Commands.txt: what a player is
// to do once, each command under an id the head office chose. A player
// keeps the last id it did per file, so the file only ever grows; a line it
// cannot read is refused with its number and the rest are done.
//
//   Tovashel-Commands 1
//   # comments and empty lines are skipped
//   17 2027-01-05T09:30Z status-now
//   18 2027-01-05T09:31Z show Slides/closed.jpg until 2027-01-05T18:00
//   19 reload
//
// The second field, which tovashel-command always writes and a hand or
// another tool may leave out, is when the head office wrote the command, in
// UTC: sites run in their own zones and the stale check must mean one day
// everywhere. A command without it cannot be judged stale.
// The time after "until" is the site's own local time, as its opening hours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kCommandFileHeader = "Tovashel-Commands 1";
// Far more commands than a year of a busy office writes, small enough to be
// fetched at every status run.
inline constexpr size_t kLongestCommandFile = 64 * 1024;
// The largest id: 15 digits, far within 64 bits and within a double's
// whole numbers for any tool that reads fleet.json.
inline constexpr int64_t kLargestCommandId = 999999999999999;

enum class CommandKind { StatusNow, UploadLogs, CheckContent, Reload, Restart, Show, Clear };

// A minute of a calendar day, as "2027-01-05T18:00" writes it.
struct CommandMinute {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
};

struct Command {
    int64_t id = 0;
    bool dated = false;     // the line gave the time it was written
    CommandMinute written;  // UTC, when dated
    CommandKind kind = CommandKind::StatusNow;
    std::string path;       // show: a content path of the current set
    CommandMinute until;    // show: the site's local time
};

struct RefusedCommandLine {
    int line = 0;        // counted from 1, the header included
    int64_t id = 0;      // 0 when the line gave no id to record
    std::string shown;   // the line, its control characters and backslashes as \xNN
    std::string reason;  // a few words for the log line and the status
};

struct CommandFileReading {
    // Why the whole file was refused ("longer than 65536 bytes", "not UTF-8",
    // "unknown first line", "not whole"); empty when it was read.
    std::string refusal;
    std::vector<Command> commands;           // in the file's order, ids rising
    std::vector<RefusedCommandLine> refused;  // in the file's order
};

// Reads a command file's text. A last line without its LF is left out, not
// refused: the head office may still be writing it. A line is refused for
// an id that is not a whole number of 1 to 15 digits without a leading zero
// ("bad id"), an id not above the line before it ("id not above the line
// before"; recorded with id 0, since it may be one done already), a bad
// written time (a second field starting with a digit), an unknown command, an argument where none is taken, a show
// without "PATH until YYYY-MM-DDTHH:MM" or with a path no content may have,
// and a control character.
CommandFileReading readCommandFile(std::string_view text);

// "status-now", "upload-logs", ...
const char* commandName(CommandKind kind);
// The command and its argument as the line writes them: "show Slides/a.jpg
// until 2027-01-05T18:00".
std::string commandText(const Command& command);
// The whole line, ended by LF.
std::string commandLine(const Command& command);
// Reads "COMMAND [ARGUMENT]" into `command`'s kind, path and until; `why`
// says what is wrong. The tool that writes a command checks it with this.
bool readCommandWords(std::string_view words, Command& command, std::string& why);

// "2027-01-05T18:00"
std::string minuteText(const CommandMinute& minute);
// Reads minuteText's form, the date a real one; false otherwise.
bool readMinute(std::string_view text, CommandMinute& minute);
// Minutes since 1970-01-01 00:00 of the minute read as UTC; differences of
// two are exact whatever the zone.
long long minutesSinceEpoch(const CommandMinute& minute);
