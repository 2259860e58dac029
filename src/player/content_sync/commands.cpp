#include "player/content_sync/commands.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <set>
#include <string>

#include "common/command_file.h"
#include "common/content_manifest.h"
#include "common/site_files.h"
#include "player/base/ftp_client.h"
#include "player/base/ftp_connection.h"
#include "player/base/player_state.h"
#include "player/base/seams.h"
#include "player/base/text_format.h"
#include "player/content_sync/command_record.h"
#include "player/content_sync/content_fetch.h"
#include "player/content_sync/content_store.h"
#include "player/log/program_log.h"

namespace {

// A command the head office wrote more than a day before the player first
// read it is refused: a screen that was off for a week must not restart or
// change its show for a request nobody is waiting for any more.
constexpr long long kStaleMinutes = 24 * 60;

// Refusals of whole files and of lines without an id come back at every
// read while the file stays as it is; each is logged once.
std::mutex notesMutex;
std::set<std::string> noted;
int32_t failedReads[2] = {0, 0};

// Set once at the start, before any run's thread.
LogUploader logUploader = nullptr;

void noteOnce(const std::string& line) {
    {
        std::lock_guard<std::mutex> guard(notesMutex);
        if (!noted.insert(line).second) return;
    }
    writeProgramLog(line);
}

const char* sourceName(CommandSource source) { return source == CommandSource::Site ? "Site" : "Content"; }

std::string remoteCommandPath(CommandSource source) {
    return source == CommandSource::Site ? std::string(ps.SITE_ID_STRING) + "/" + kCommandFileName
                                         : remotePath(kCommandFileName);
}

// The file's text; false with nothing done when it could not be fetched
// or the server has none.
bool fetchCommandFile(FtpClient& client, CommandSource source, std::string& text) {
    const std::string path = remoteCommandPath(source);
    int32_t& failed = failedReads[source == CommandSource::Site ? 0 : 1];
    try {
        const int64_t size = client.remoteSize(path);
        failed = 0;
        if (size < 0) return false;
        // A file larger than any command file is refused by its size: no
        // more of it than that comes over the line.
        if (static_cast<uint64_t>(size) > kLongestCommandFile) {
            text.assign(kLongestCommandFile + 1, '#');
            return true;
        }
        client.download(path, 0, 0, [&](const char* data, size_t bytes) {
            text.append(data, bytes);
            return text.size() <= kLongestCommandFile;
        });
    } catch (const std::exception& e) {
        // A sink that stopped at the bound ends the fetch with a failure.
        if (text.size() > kLongestCommandFile) return true;
        if (failed++ == 0) {
            writeProgramLog(formatText("Commands Not Read From %s, %s", path.c_str(), ftpErrorText(e).c_str()));
        }
        return false;
    }
    return true;
}

// Whether `path` is a file of the set the show reads, as its manifest names it.
bool inCurrentSet(const std::string& path) {
    if (ps.CONTENT_SYNC_PATH[0] == '\0') return false;
    const ManifestReading reading = readManifest(ContentStore(ps.programFolder).currentManifestText());
    if (!reading.ok) return false;
    return std::any_of(reading.manifest.files.begin(), reading.manifest.files.end(),
                       [&](const ManifestFile& file) { return file.path == path; });
}

long long localMinutes(const LocalTime& t) {
    return minutesSinceEpoch({t.year, t.month, t.day, t.hour, t.minute});
}

// What becomes of one command: "done", "refused: why" or "failed: why".
std::string carryOut(FtpClient& client, const Command& command, CommandOccasion occasion, CommandRecord& record,
                     const LocalTime& now) {
    switch (command.kind) {
    case CommandKind::StatusNow:
        // A status run reports this one itself; a look starts one at once.
        if (occasion == CommandOccasion::ContentLook) ps.statusDueAt = 1.0;
        return "done";
    case CommandKind::CheckContent:
        if (ps.CONTENT_SYNC_PATH[0] == '\0') return "refused: content sync is off";
        if (occasion == CommandOccasion::StatusRun) ps.contentDueAt = 1.0;
        return "done";
    case CommandKind::Reload:
        // As the console's Reload Slides and Reload Videos.
        ps.reloadSlides = 1;
        ps.reloadVideos = 1;
        return "done";
    case CommandKind::Show:
        if (!inCurrentSet(command.path)) return "refused: not a file of the current content set";
        if (overrideKind(command.path) == OverrideKind::Neither) return "refused: not a slide or a video";
        if (localMinutes(now) >= minutesSinceEpoch(command.until)) return "refused: its until time has passed";
        record.overrideHolds = true;
        record.overridePath = command.path;
        record.overrideUntil = command.until;
        return "done";
    case CommandKind::Clear:
        if (!record.overrideHoldsAt(now)) {
            record.overrideHolds = false;
            return "refused: no override holds";
        }
        record.overrideHolds = false;
        return "done";
    case CommandKind::Restart:
        // Closing is no restart unless something starts the player again.
        if (!serviceManagerListens()) return "refused: not run by a service manager that restarts it";
        // Asked for only once the result is kept (runFile): done twice
        // after the restart it would restart the player for good.
        return "done";
    case CommandKind::UploadLogs:
        if (logUploader == nullptr) break;
        return logUploader(client, now);
    }
    return "refused: not supported by this version";
}

void recordResult(CommandRecord& record, CommandSource source, int64_t id, const std::string& text,
                  const std::string& result, const LocalTime& now) {
    record.last(source) = id;
    LocalTime second = now;
    second.millisecond = 0;
    record.addResult(source, std::to_string(id) + " " + text + " " + result + " " +
                                 statusTimeText(encodeDateTime(second)));
    writeProgramLog(formatText("Command %s %lld %s, %s", sourceName(source), static_cast<long long>(id),
                               text.c_str(), result.c_str()));
}

void runFile(FtpClient& client, CommandSource source, CommandOccasion occasion, const LocalTime& now,
             CommandRecord& record) {
    std::string text;
    if (!fetchCommandFile(client, source, text)) return;
    const CommandFileReading reading = readCommandFile(text);
    if (!reading.refusal.empty()) {
        noteOnce(formatText("Command File %s Refused, %s", remoteCommandPath(source).c_str(),
                            reading.refusal.c_str()));
        return;
    }
    // The file's lines in id order, each past the last done once.
    struct Entry {
        int64_t id;
        const Command* command;
        const RefusedCommandLine* refused;
    };
    std::vector<Entry> entries;
    for (const Command& c : reading.commands) entries.push_back({c.id, &c, nullptr});
    for (const RefusedCommandLine& r : reading.refused) {
        if (r.id == 0) {
            noteOnce(formatText("Command File %s Line %d Refused, %s: %s", remoteCommandPath(source).c_str(), r.line,
                                r.reason.c_str(), r.shown.c_str()));
        } else {
            entries.push_back({r.id, nullptr, &r});
        }
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.id < b.id; });
    const long long utcNow = utcSecondsOf(now) / 60;
    for (const Entry& entry : entries) {
        if (entry.id <= record.last(source) || ps.stopRequested != 0 || ps.restartRequested != 0) continue;
        std::string result;
        if (entry.refused != nullptr) {
            recordResult(record, source, entry.id, formatText("line %d", entry.refused->line),
                         "refused: " + entry.refused->reason + ": " + entry.refused->shown, now);
        } else if (entry.command->dated && utcNow - minutesSinceEpoch(entry.command->written) > kStaleMinutes) {
            recordResult(record, source, entry.id, commandText(*entry.command),
                         "refused: stale, written " + minuteText(entry.command->written) + "Z", now);
        } else {
            result = carryOut(client, *entry.command, occasion, record, now);
            recordResult(record, source, entry.id, commandText(*entry.command), result, now);
        }
        // Kept before the next: a cut from here on neither repeats this one
        // nor loses its result.
        const bool kept = saveCommandRecord(record);
        if (result != "done") continue;
        if (entry.command->kind == CommandKind::Show || entry.command->kind == CommandKind::Clear) {
            ps.overrideChanged = 1;
        } else if (entry.command->kind == CommandKind::Restart) {
            // A result not on the disk would be done again at every start:
            // the player closes only once it is kept. The commands after it
            // wait for the player that starts next.
            if (kept) {
                writeProgramLog("Restart Requested By Command");
                ps.restartRequested = 1;
            }
        }
    }
}

}  // namespace

void runCommandFiles(FtpClient& client, CommandOccasion occasion, const LocalTime& now) {
    CommandRecord record = loadCommandRecord();
    runFile(client, CommandSource::Site, occasion, now, record);
    if (ps.CONTENT_SYNC_PATH[0] != '\0') runFile(client, CommandSource::Content, occasion, now, record);
}

void installLogUploader(LogUploader uploader) { logUploader = uploader; }

void resetCommandNotes() {
    std::lock_guard<std::mutex> guard(notesMutex);
    noted.clear();
    failedReads[0] = failedReads[1] = 0;
}
