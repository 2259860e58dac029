#include "report/core/site_commands.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "common/durable_file.h"
#include "common/site_files.h"
#include "report/core/fleet.h"
#include "report/core/server_folder.h"
#include "report/core/site_file.h"
#include "report/core/text_encoding.h"

namespace {

// As much of a result line as the fleet page shows of one status value.
constexpr size_t kShownText = 160;

std::string shownText(const std::string& bytes) { return shortened(utf8FromFileName(bytes), kShownText); }

std::string lastResult(const std::vector<ReportedCommand>& results) {
    const ReportedCommand* last = nullptr;
    for (const ReportedCommand& r : results) {
        if (last == nullptr || r.id > last->id) last = &r;
    }
    return last == nullptr ? "" : shownText(last->value);
}

// The ids past `done`, in the file's order, and whether one of the commands
// among them was written before `lateBefore` (minutes since 1970, UTC).
void pendingOf(const CommandFileReading& file, int64_t done, long long lateBefore, std::vector<int64_t>& pending,
               bool& late) {
    std::vector<int64_t> ids;
    for (const Command& c : file.commands) {
        if (c.id <= done) continue;
        ids.push_back(c.id);
        // A line without its written time cannot be judged late.
        late = late || (c.dated && minutesSinceEpoch(c.written) < lateBefore);
    }
    // A refused line with an id is done as a refusal; it waits as long as
    // any other, though it has no written time to judge its lateness by.
    for (const RefusedCommandLine& r : file.refused) {
        if (r.id > done) ids.push_back(r.id);
    }
    std::sort(ids.begin(), ids.end());
    pending = std::move(ids);
}

CommandFileReading refusedWhole(std::string why) {
    CommandFileReading reading;
    reading.refusal = std::move(why);
    return reading;
}

}  // namespace

SiteCommands siteCommandsOf(const CommandFileReading* siteFile, const CommandFileReading* contentFile,
                            const CommandStatus& status, int64_t nowUtc, int intervalMinutes) {
    SiteCommands commands;
    const long long lateBefore = nowUtc / 60 - 2LL * intervalMinutes;
    if (siteFile != nullptr && !siteFile->refusal.empty()) {
        commands.siteFileRefused = siteFile->refusal;
    } else if (siteFile != nullptr) {
        pendingOf(*siteFile, status.lastSite(), lateBefore, commands.pending, commands.late);
    }
    if (contentFile != nullptr && contentFile->refusal.empty()) {
        pendingOf(*contentFile, status.lastContent(), lateBefore, commands.contentPending, commands.late);
    }
    commands.last = lastResult(status.site);
    commands.contentLast = lastResult(status.content);
    commands.overrideText = shownText(status.overrideText);
    return commands;
}

CommandFileReading readSiteCommandFile(const FileStamp& stamp) {
    const SiteFile file(stamp);
    if (!file.ok()) return refusedWhole(file.why());
    if (file.size() > static_cast<int64_t>(kLongestCommandFile)) {
        return refusedWhole("longer than " + std::to_string(kLongestCommandFile) + " bytes");
    }
    return readCommandFile(file.read(0, kLongestCommandFile + 1));
}

bool readContentCommandFile(const std::string& contentFolder, CommandFileReading& reading) {
    const std::string path = contentFolder + "/" + kCommandFileName;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return false;
        reading = refusedWhole(errnoText("not opened"));
        return true;
    }
    reading = readCommandFile(readAll(fd, kLongestCommandFile + 1));
    ::close(fd);
    return true;
}
