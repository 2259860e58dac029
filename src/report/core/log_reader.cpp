#include "report/core/log_reader.h"

#include <algorithm>
#include <cctype>

#include "common/site_files.h"

namespace {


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
    if (line.size() < kStampLength + 1 || line[2] != '/' || line[5] != '/' || line[8] != ' ' || line[11] != ':' ||
        line[14] != ':' || line[kStampLength] != ' ')
        return false;
    if (!digits(line, 0, month) || !digits(line, 3, day) || !digits(line, 6, year) || !digits(line, 9, hour) ||
        !digits(line, 12, minute) || !digits(line, 15, second))
        return false;
    out.day = Day{2000 + year, month, day};
    if (!validDay(out.day) || hour > 23 || minute > 59 || second > 59) return false;
    out.second = hour * 3600 + minute * 60 + second;
    out.text.assign(line.substr(kStampLength + 1));
    return true;
}

bool hasControlBytes(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && u != '\t') || u == 0x7F;
    });
}

// Whether `text` could be the start of a stamp, cut before its blank.
bool cutStamp(std::string_view text) {
    static constexpr std::string_view shape = "00/00/00 00:00:00";
    if (text.size() >= shape.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
        if (shape[i] == '0' ? !digit : text[i] != shape[i]) return false;
    }
    return true;
}

bool headerItself(LogKind kind, std::string_view line) {
    return kind == LogKind::Show ? line.substr(0, kShowLogHeader.size()) == kShowLogHeader : line == kProgramLogHeader;
}

// A header by itself; or, after a cut upload, one that follows the stamp the
// cut left, the only line a copy sent again fuses with. A line with a whole
// stamp is a log line, whatever its text: no item's name starts a file again.
bool isHeader(LogKind kind, std::string_view line) {
    if (headerItself(kind, line)) return true;
    const size_t at = line.find(kind == LogKind::Show ? kShowLogHeader : kProgramLogHeader);
    return at != std::string_view::npos && at > 0 && cutStamp(line.substr(0, at)) &&
           headerItself(kind, line.substr(at));
}

}  // namespace

// The stamp, one blank, the text and a carriage return.
constexpr size_t kMaxLine = kStampLength + 1 + kMaxLineText + 1;

LogReader::LogReader(LogKind kind, int64_t firstLine, bool insideLongLine)
    : kind_(kind), number_(firstLine), inLongLine_(insideLongLine) {}

void LogReader::feed(std::string_view bytes, LogSink& sink) {
    while (!bytes.empty() && !foreign_) {
        const size_t end = bytes.find('\n');
        const std::string_view part = bytes.substr(0, end);
        const size_t taken = end == std::string_view::npos ? bytes.size() : end + 1;
        bytes.remove_prefix(taken);
        fed_ += static_cast<int64_t>(taken);
        if (!inLongLine_ && pending_.size() + part.size() > kMaxLine) {
            inLongLine_ = true;
            pending_.clear();
            if (number_ == 1) {
                foreign_ = true;
                return;
            }
            sink.fault("line " + std::to_string(number_) + ": longer than " + std::to_string(kMaxLineText) +
                       " bytes after its stamp, skipped");
        }
        if (!inLongLine_) pending_.append(part);
        if (end == std::string_view::npos) break;
        consumed_ = fed_;
        ++linesRead_;
        if (inLongLine_) {
            inLongLine_ = false;
            ++number_;
            continue;
        }
        std::string line = std::move(pending_);
        pending_.clear();
        endLine(line, sink);
    }
}

void LogReader::endLine(std::string_view line, LogSink& sink) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const int64_t lineNumber = number_++;
    // Kept whole up to the carriage return's byte, which a line may lack.
    if (line.size() > kMaxLine - 1) {
        if (lineNumber == 1) foreign_ = true;
        else sink.fault("line " + std::to_string(lineNumber) + ": longer than " + std::to_string(kMaxLineText) +
                        " bytes after its stamp, skipped");
        return;
    }
    if (lineNumber == 1) {
        foreign_ = !headerItself(kind_, line);
        return;
    }
    if (isHeader(kind_, line)) {
        sink.restarted(lineNumber);
        sink.fault("line " + std::to_string(lineNumber) +
                   ": the file starts again (sent again after an earlier copy); counted from here");
        return;
    }
    LogLine parsed;
    if (!parseStamped(line, parsed) || parsed.text.empty() || hasControlBytes(parsed.text)) {
        sink.fault("line " + std::to_string(lineNumber) + ": not a log line, skipped");
        return;
    }
    sink.line(parsed);
}

LogChunk readLogChunk(LogKind kind, std::string_view bytes, int64_t firstLine) {
    struct Collect : LogSink {
        LogChunk chunk;
        void line(const LogLine& line) override { chunk.lines.push_back(line); }
        void restarted(int64_t) override {
            chunk.restarted = true;
            chunk.lines.clear();
        }
        void fault(const std::string& text) override { chunk.faults.push_back(text); }
    } collect;
    LogReader reader(kind, firstLine);
    reader.feed(bytes, collect);
    collect.chunk.foreign = reader.foreign();
    if (collect.chunk.foreign) collect.chunk.lines.clear();
    collect.chunk.consumed = static_cast<size_t>(reader.consumed());
    collect.chunk.linesRead = reader.linesRead();
    return collect.chunk;
}

bool isFailureLine(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* word : {"exception", "failed", "failure", "cannot", "error"}) {
        if (lower.find(word) != std::string::npos) return true;
    }
    return false;
}
