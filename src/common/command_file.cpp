/*
 * Reads and writes the text of command files. Reading goes from the whole file to its lines, then
 * to a line's id, optional time and command words; a fault in the file refuses it whole, one in a
 * line refuses that line. Writing builds the same form from a Command. The rules for the words
 * stand in one function, which the reader of lines and the appending tool share, so what the tool
 * accepts a player can read.
 */
#include "common/command_file.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "common/civil_date.h"
#include "common/content_manifest.h"
#include "common/utf8.h"

namespace {

struct Named {
    CommandKind kind;
    std::string_view name;
};
// Both directions use this table, so a new command needs its name here. commandName hands out
// data() as a C string, which holds because the names are literals ended by a zero byte.
constexpr Named kCommands[] = {
    {CommandKind::StatusNow, "status-now"}, {CommandKind::UploadLogs, "upload-logs"},
    {CommandKind::CheckContent, "check-content"}, {CommandKind::Reload, "reload"},
    {CommandKind::Restart, "restart"}, {CommandKind::Show, "show"}, {CommandKind::Clear, "clear"},
};
constexpr std::string_view kUntil = " until ";
constexpr size_t kMinuteLength = 16;  // "2027-01-05T18:00"

bool isDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The value stays 0 when nothing can be converted; readMinute passes two or four checked digits,
// which fit an int.
int number(std::string_view digits) {
    int value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
}

bool readId(std::string_view text, int64_t& id) {
    // Fifteen digits fit 64 bits, so the conversion below cannot overflow. Refusing a leading zero
    // also refuses 0, which stands for no id elsewhere.
    if (!isDigits(text) || text.size() > 15 || text.front() == '0') return false;
    std::from_chars(text.data(), text.data() + text.size(), id);
    return true;
}

int daysIn(int year, int month) {
    // The first of the next month less the first of this one, December going on to January of the
    // next year. February 2028 gives 29. The month must be 1 to 12.
    return static_cast<int>(daysFromCivil(month == 12 ? year + 1 : year, month == 12 ? 1 : month + 1, 1) -
                            daysFromCivil(year, month, 1));
}

bool hasControl(std::string_view line) {
    return std::any_of(line.begin(), line.end(), [](char c) {
        // char may be signed; without the cast the bytes of UTF-8 letters would be negative and
        // count as control characters.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

// A line past its header: the reason it is refused, "" when `command` holds it.
std::string readLine(std::string_view line, Command& command) {
    if (hasControl(line)) return "a control character";
    const size_t idEnd = line.find(' ');
    // Without a blank, idEnd is npos and the whole line is tried as the id: "17" passes here and
    // ends as "no command", "reload" is a bad id.
    if (!readId(line.substr(0, idEnd), command.id)) return "bad id";
    if (idEnd == std::string_view::npos) return "no command";
    std::string_view rest = line.substr(idEnd + 1);
    // A command begins with a letter, a written time with a digit: a line
    // of a tool that writes no time is read as well.
    command.dated = !rest.empty() && rest.front() >= '0' && rest.front() <= '9';
    if (command.dated) {
        const size_t timeEnd = rest.find(' ');
        const std::string_view written = rest.substr(0, timeEnd);
        // The length is tested first, so back() has a character to look at.
        if (written.size() != kMinuteLength + 1 || written.back() != 'Z' ||
            !readMinute(written.substr(0, kMinuteLength), command.written)) {
            return "bad written time";
        }
        if (timeEnd == std::string_view::npos) return "no command";
        rest = rest.substr(timeEnd + 1);
    }
    std::string why;
    if (!readCommandWords(rest, command, why)) return why;
    return "";
}

}  // namespace

const char* commandName(CommandKind kind) {
    for (const Named& named : kCommands) {
        if (named.kind == kind) return named.name.data();
    }
    return "";
}

std::string minuteText(const CommandMinute& m) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d", m.year, m.month, m.day, m.hour, m.minute);
    return text;
}

bool readMinute(std::string_view text, CommandMinute& m) {
    if (text.size() != kMinuteLength || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':') {
        return false;
    }
    const std::string_view parts[] = {text.substr(0, 4), text.substr(5, 2), text.substr(8, 2), text.substr(11, 2),
                                      text.substr(14, 2)};
    if (!std::all_of(std::begin(parts), std::end(parts), isDigits)) return false;
    // The minute is filled before its ranges are checked, so after a false return it may hold a
    // date that does not exist. daysIn is reached only once the month is known to be 1 to 12.
    m = {number(parts[0]), number(parts[1]), number(parts[2]), number(parts[3]), number(parts[4])};
    return m.year >= 1970 && m.month >= 1 && m.month <= 12 && m.day >= 1 && m.day <= daysIn(m.year, m.month) &&
           m.hour <= 23 && m.minute <= 59;
}

long long minutesSinceEpoch(const CommandMinute& m) {
    // 1970-01-02T01:05 gives 1 * 1440 + 60 + 5 = 1505.
    return daysFromCivil(m.year, m.month, m.day) * 1440LL + m.hour * 60 + m.minute;
}

// Sets kind, path and until and leaves id, dated and written alone, which readLine has filled
// before it calls this. On failure the command may be partly changed.
bool readCommandWords(std::string_view words, Command& command, std::string& why) {
    const size_t nameEnd = words.find(' ');
    const std::string_view name = words.substr(0, nameEnd);
    const auto named = std::find_if(std::begin(kCommands), std::end(kCommands),
                                    [&](const Named& n) { return n.name == name; });
    if (named == std::end(kCommands)) return why = "unknown command", false;
    command.kind = named->kind;
    command.path.clear();
    command.until = {};
    if (command.kind != CommandKind::Show) {
        // A blank after the name is enough to be refused, even with nothing behind it.
        if (nameEnd != std::string_view::npos) return why = "no argument taken", false;
        return true;
    }
    // A content path may hold blanks, so the time is read from the end.
    const std::string_view argument = nameEnd == std::string_view::npos ? "" : words.substr(nameEnd + 1);
    // The shortest argument has 1 + 7 + 16 = 24 characters. This test must come first, as the
    // subtractions after it would wrap below zero.
    if (argument.size() < kUntil.size() + kMinuteLength + 1 ||
        argument.substr(argument.size() - kMinuteLength - kUntil.size(), kUntil.size()) != kUntil) {
        return why = "show needs PATH until YYYY-MM-DDTHH:MM", false;
    }
    if (!readMinute(argument.substr(argument.size() - kMinuteLength), command.until)) {
        return why = "bad until time", false;
    }
    const std::string_view path = argument.substr(0, argument.size() - kMinuteLength - kUntil.size());
    std::string pathWhy;
    if (!isContentPath(path, pathWhy)) return why = "bad path: " + pathWhy, false;
    // isContentPath also accepts the play lists, which stand without a folder; a slash tells a
    // file in a folder from them.
    if (path.find('/') == std::string_view::npos) return why = "bad path: a list, not a slide or video", false;
    command.path = path;
    return true;
}

std::string commandText(const Command& command) {
    std::string text = commandName(command.kind);
    if (command.kind == CommandKind::Show) text += " " + command.path + std::string(kUntil) + minuteText(command.until);
    return text;
}

std::string commandLine(const Command& command) {
    return std::to_string(command.id) + " " + (command.dated ? minuteText(command.written) + "Z " : std::string()) +
           commandText(command) + "\n";
}

CommandFileReading readCommandFile(std::string_view text) {
    CommandFileReading reading;
    if (text.size() > kLongestCommandFile) {
        reading.refusal = "longer than " + std::to_string(kLongestCommandFile) + " bytes";
        return reading;
    }
    if (!validUtf8(text)) {
        reading.refusal = "not UTF-8";
        return reading;
    }
    const size_t headerEnd = text.find('\n');
    if (headerEnd == std::string_view::npos) {
        reading.refusal = "not whole";
        return reading;
    }
    // The match is exact, so a file whose lines end in CRLF is refused here for the CR left in its
    // first line.
    if (text.substr(0, headerEnd) != kCommandFileHeader) {
        reading.refusal = "unknown first line";
        return reading;
    }
    int64_t lastId = 0;
    int number = 1;
    for (size_t start = headerEnd + 1;;) {
        const size_t end = text.find('\n', start);
        if (end == std::string_view::npos) break;
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Counted before the skip, so that comments and empty lines keep the reported numbers
        // those of the file.
        ++number;
        if (line.empty() || line.front() == '#') continue;
        Command command;
        std::string reason = readLine(line, command);
        if (reason.empty() && command.id <= lastId) {
            reason = "id not above the line before";
            // The id is cleared on a command that is then dropped; the refusal below records 0 by
            // the test on the reason.
            command.id = 0;
        }
        if (!reason.empty()) {
            // Ids are read before anything else can be wrong; only an id
            // in order may be recorded as done.
            int64_t id = 0;
            // The id is read again from the line, since a control character refuses a line before
            // its id was read. A recorded id raises lastId too: after "5 reload" and a refused "7
            // dance", "7 reload" is not above the line before.
            if (reason != "id not above the line before" && readId(line.substr(0, line.find(' ')), id) &&
                id > lastId) {
                lastId = id;
            } else {
                id = 0;
            }
            reading.refused.push_back({number, id, shownPath(line), reason});
            continue;
        }
        lastId = command.id;
        reading.commands.push_back(std::move(command));
    }
    return reading;
}
