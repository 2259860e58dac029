#include "player/content_sync/command_record.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <mutex>
#include <strings.h>
#include <unistd.h>

#include "common/command_status.h"
#include "common/durable_file.h"
#include "player/base/player_state.h"
#include "player/base/text_format.h"
#include "player/log/program_log.h"

namespace {

constexpr std::string_view kRecordHeader = "Tovashel-Command-Record 1";
constexpr std::string_view kUntil = " until ";
// A record is a few hundred bytes; anything far larger is not one.
constexpr size_t kLongestRecord = 64 * 1024;

std::atomic<int32_t> recordFailing{0};
// The last reason a record was ignored for: the status run and the look
// read it every few minutes, and one line per cause is enough.
std::mutex notedMutex;
std::string notedRefusal;

void noteOnce(const std::string& line) {
    std::lock_guard<std::mutex> guard(notedMutex);
    if (line == notedRefusal) return;
    notedRefusal = line;
    writeProgramLog(line);
}

bool readLast(std::string_view text, int64_t& id) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    return error == std::errc() && end == text.data() + text.size() && id >= 0;
}

}  // namespace

void CommandRecord::addResult(CommandSource source, std::string result) {
    std::vector<std::string>& results = source == CommandSource::Site ? siteResults : contentResults;
    results.push_back(std::move(result));
    if (results.size() > kKeptResults) results.erase(results.begin());
}

bool CommandRecord::overrideHoldsAt(const LocalTime& now) const {
    return overrideHolds &&
           minutesSinceEpoch({now.year, now.month, now.day, now.hour, now.minute}) < minutesSinceEpoch(overrideUntil);
}

OverrideKind overrideKind(const std::string& path) {
    const auto under = [&](std::string_view folder) {
        return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0;
    };
    // A video may be a DVD's title in a folder of its own; slides are only
    // the folder's own files.
    if (under("Videos/") || under("AltVideos/")) return OverrideKind::Video;
    if (!under("Slides/") && !under("AltSlides/")) return OverrideKind::Neither;
    if (path.find('/', path.find('/') + 1) != std::string::npos) return OverrideKind::Neither;
    // The slide search's own two patterns, *.bmp and *.jpg, in any case.
    const std::string end = path.size() >= 4 ? path.substr(path.size() - 4) : std::string();
    return ::strcasecmp(end.c_str(), ".bmp") == 0 || ::strcasecmp(end.c_str(), ".jpg") == 0 ? OverrideKind::Slide
                                                                                            : OverrideKind::Neither;
}

std::string commandStatusLines(const CommandRecord& record) {
    std::string text;
    for (const std::string& result : record.siteResults) text += std::string(kSiteDoneKey) + result + "\n";
    for (const std::string& result : record.contentResults) text += std::string(kContentDoneKey) + result + "\n";
    if (record.overrideHolds) {
        text += std::string(kOverrideKey) + record.overridePath + std::string(kUntil) +
                minuteText(record.overrideUntil) + "\n";
    }
    return text;
}

std::string commandRecordText(const CommandRecord& record) {
    return std::string(kRecordHeader) + "\nlast site " + std::to_string(record.lastSite) + "\nlast content " +
           std::to_string(record.lastContent) + "\n" + commandStatusLines(record);
}

bool readCommandRecord(const std::string& text, CommandRecord& record, std::string& why) {
    record = {};
    size_t start = 0;
    int number = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) return why = "not whole", false;
        const std::string_view line = std::string_view(text).substr(start, end - start);
        start = end + 1;
        ++number;
        const auto has = [&](std::string_view key) { return line.substr(0, key.size()) == key; };
        if (number == 1) {
            if (line != kRecordHeader) return why = "unknown first line", false;
        } else if (has("last site ")) {
            if (!readLast(line.substr(10), record.lastSite)) return why = "bad line " + std::to_string(number), false;
        } else if (has("last content ")) {
            if (!readLast(line.substr(13), record.lastContent)) {
                return why = "bad line " + std::to_string(number), false;
            }
        } else if (has(kSiteDoneKey)) {
            record.addResult(CommandSource::Site, std::string(line.substr(kSiteDoneKey.size())));
        } else if (has(kContentDoneKey)) {
            record.addResult(CommandSource::Content, std::string(line.substr(kContentDoneKey.size())));
        } else if (has(kOverrideKey)) {
            const std::string_view value = line.substr(kOverrideKey.size());
            const size_t until = value.rfind(kUntil);
            if (until == std::string_view::npos ||
                !readMinute(value.substr(until + kUntil.size()), record.overrideUntil)) {
                return why = "bad line " + std::to_string(number), false;
            }
            record.overrideHolds = true;
            record.overridePath = value.substr(0, until);
        } else {
            return why = "bad line " + std::to_string(number), false;
        }
    }
    if (number == 0) return why = "empty", false;
    return true;
}

std::string commandRecordPath() { return std::string(ps.programFolder) + "/Tovashel.Commands"; }

CommandRecord loadCommandRecord() {
    CommandRecord record;
    const std::string path = commandRecordPath();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) noteOnce("Command Record Cannot Be Read, " + errnoText(path));
        return record;
    }
    const std::string text = readAll(fd, kLongestRecord + 1);
    ::close(fd);
    std::string why;
    if (!readCommandRecord(text, record, why)) {
        // The stale check still keeps a command older than a day from
        // being done again.
        noteOnce(formatText("Command Record %s Ignored, %s", path.c_str(), why.c_str()));
        record = {};
    }
    return record;
}

bool saveCommandRecord(const CommandRecord& record) {
    std::string failedAt;
    if (replaceFileDurably(commandRecordPath(), commandRecordText(record), {}, &failedAt)) {
        recordFailing = 0;
        std::lock_guard<std::mutex> guard(notedMutex);
        notedRefusal.clear();
        return true;
    }
    if (recordFailing.exchange(1) == 0) writeProgramLog("Command Record Not Written, " + errnoText(failedAt));
    return false;
}
