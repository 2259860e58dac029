/*
 * Cuts a piece of a log into whole lines and sorts them into headers, stamped lines and faults.
 * The first line of a file decides whether it is a log of the wanted kind; a later header throws
 * away the lines gathered so far. Positions and line numbers run on through faults and restarts,
 * so the caller can resume exactly behind the last whole line.
 */
#include "report/log_reader.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr std::string_view kShowHeader = "Video Player Log For Site ";
constexpr std::string_view kProgramHeader = "Video Player Log";

bool digits(std::string_view s, size_t at, int& value) {
    if (at + 2 > s.size() || !std::isdigit(static_cast<unsigned char>(s[at])) ||
        !std::isdigit(static_cast<unsigned char>(s[at + 1])))
        return false;
    value = (s[at] - '0') * 10 + (s[at + 1] - '0');
    return true;
}

// "MM/DD/YY HH:MM:SS text": the writer's 17-character stamp and one blank.
bool parseStamped(std::string_view line, LogLine& out) {
    int month, day, year, hour, minute, second;
    // The length test comes first because the fixed positions up to 17 are read without further
    // checks.
    if (line.size() < 18 || line[2] != '/' || line[5] != '/' || line[8] != ' ' || line[11] != ':' ||
        line[14] != ':' || line[17] != ' ')
        return false;
    if (!digits(line, 0, month) || !digits(line, 3, day) || !digits(line, 6, year) || !digits(line, 9, hour) ||
        !digits(line, 12, minute) || !digits(line, 15, second))
        return false;
    out.day = Day{2000 + year, month, day};
    if (!validDay(out.day) || hour > 23 || minute > 59 || second > 59) return false;
    // For example, 13:05:09 gives 46800 + 300 + 9 = 47109.
    out.second = hour * 3600 + minute * 60 + second;
    out.text.assign(line.substr(18));
    return true;
}

bool hasControlBytes(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && u != '\t') || u == 0x7F;
    });
}

bool isHeader(LogKind kind, std::string_view line) {
    // A cut line fuses with the header of the copy sent after it, so the
    // header may stand anywhere in the line.
    if (kind == LogKind::Show) return line.find(kShowHeader) != std::string_view::npos;
    // The show header begins with these same words, so a program header must end the line;
    // otherwise a show log's header would match too.
    return line.size() >= kProgramHeader.size() &&
           line.substr(line.size() - kProgramHeader.size()) == kProgramHeader;
}

}  // namespace

LogChunk readLogChunk(LogKind kind, std::string_view bytes, int64_t firstLine) {
    LogChunk chunk;
    size_t start = 0;
    int64_t number = firstLine;
    while (start < bytes.size()) {
        const size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) break;
        std::string_view line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        start = end + 1;
        chunk.consumed = start;
        ++chunk.linesRead;
        const int64_t lineNumber = number++;

        if (lineNumber == 1) {
            if (!isHeader(kind, line) || (kind == LogKind::Show && line.find(kShowHeader) != 0) ||
                (kind == LogKind::Program && line != kProgramHeader)) {
                chunk.foreign = true;
                chunk.lines.clear();
                return chunk;
            }
            continue;
        }
        if (isHeader(kind, line)) {
            chunk.restarted = true;
            // Only the lines go: the faults noted so far stay, and the consumed bytes and line
            // count still cover the dropped part.
            chunk.lines.clear();
            chunk.faults.push_back("line " + std::to_string(lineNumber) +
                                   ": the file starts again (sent again after an earlier copy); counted from here");
            continue;
        }
        LogLine parsed;
        // A stamp with its blank and nothing after it parses, with an empty text, and is turned
        // away here.
        if (!parseStamped(line, parsed) || parsed.text.empty() || hasControlBytes(parsed.text)) {
            chunk.faults.push_back("line " + std::to_string(lineNumber) + ": not a log line, skipped");
            continue;
        }
        chunk.lines.push_back(std::move(parsed));
    }
    return chunk;
}

bool isFailureLine(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* word : {"exception", "failed", "failure", "cannot", "error"}) {
        // Matches inside longer words as well, so "Errors" counts through "error".
        if (lower.find(word) != std::string::npos) return true;
    }
    return false;
}
