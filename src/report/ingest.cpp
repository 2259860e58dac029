/*
 * Brings the store up to date with the logs found on the server. Each log is compared with what
 * the store remembers of it, and where it only grew, reading goes on from the byte where the last
 * run stopped. The new lines are summed per hour and item for show logs, or per day for failures
 * in program logs, and added to the counts kept. A log that shrank, changed or started again has
 * its old counts dropped first, so that nothing is counted twice.
 */
#include "report/ingest.h"

#include <map>
#include <tuple>

#include "report/site_file.h"
#include "report/text_encoding.h"

namespace {

constexpr int64_t kHeadBytes = 4096;
constexpr int64_t kTailBytes = 256;
// A file full of faults says so in a few lines, not in thousands.
constexpr size_t kFaultsLogged = 5;

int64_t fnv1a(const std::string& bytes) {
    uint64_t hash = 14695981039346656037ull;
    for (char c : bytes) {
        // Without the cast, a byte above 0x7F would be sign-extended where char is signed, flip
        // the upper bits too and give another hash.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return static_cast<int64_t>(hash);
}

// Fingerprints only the part already read, so lines appended later leave both hashes as they were.
// With 10000 bytes read, the head covers bytes 0 to 4096 and the tail 9744 to 10000; below 256
// bytes both cover the whole part.
std::pair<int64_t, int64_t> hashesOf(const SiteFile& file, int64_t bytesRead) {
    return {fnv1a(file.read(0, std::min(kHeadBytes, bytesRead))),
            fnv1a(file.read(std::max<int64_t>(0, bytesRead - kTailBytes), bytesRead))};
}

std::vector<HourPlays> playsOf(const std::vector<LogLine>& lines) {
    std::map<std::tuple<std::string, int, std::string>, HourPlays> byHour;
    for (const LogLine& line : lines) {
        const std::string day = isoDay(line.day);
        const int hour = line.second / 3600;
        std::string item = utf8FromFileName(line.text);
        // A new entry starts with 0 plays and this line's second as both first and last, so the
        // increment below counts it like the others. A line at second 7325 falls in hour 2.
        auto [at, fresh] = byHour.try_emplace({day, hour, item}, HourPlays{day, hour, item, 0, line.second, line.second});
        HourPlays& plays = at->second;
        ++plays.plays;
        if (!fresh) {
            plays.first = std::min(plays.first, line.second);
            plays.last = std::max(plays.last, line.second);
        }
    }
    std::vector<HourPlays> result;
    result.reserve(byHour.size());
    for (auto& [key, plays] : byHour) result.push_back(std::move(plays));
    return result;
}

std::vector<DayFailures> failuresOf(const std::vector<LogLine>& lines) {
    std::map<std::string, DayFailures> byDay;
    for (const LogLine& line : lines) {
        if (!isFailureLine(line.text)) continue;
        const std::string day = isoDay(line.day);
        DayFailures& failures = byDay.try_emplace(day, DayFailures{day, 0, ""}).first->second;
        ++failures.count;
        // Overwritten on each failure, so the day keeps the one that stands last in the file.
        failures.lastLine = clockTime(line.second) + " " + utf8FromFileName(line.text);
    }
    std::vector<DayFailures> result;
    for (auto& [day, failures] : byDay) result.push_back(std::move(failures));
    return result;
}

void readLog(const SiteFolder& site, const DatedLog& log, ReportStore& store, ReportLog& report,
             IngestSummary& summary) {
    const std::string shown = shownName(site.name) + "/" + log.name;
    ++summary.filesSeen;
    std::optional<StoredFile> stored = store.file(site.name, log.name);
    // Same size and same modification time count as unchanged, and the file isn't even opened.
    if (stored && stored->size == log.file.size && stored->mtimeNs == log.file.mtimeNs) {
        ++summary.filesUnchanged;
        return;
    }
    const SiteFile file(log.file);
    if (!file.ok()) {
        report.write("skipped " + shown + ": " + file.why());
        return;
    }
    StoredFile next;
    int64_t from = 0;
    bool readAgain = false;
    if (stored) {
        next.id = stored->id;
        // The size is tested first: the hashes are comparable only while the file still holds all
        // the bytes they were taken over.
        if (log.file.size < stored->bytesRead ||
            hashesOf(file, stored->bytesRead) != std::pair{stored->headHash, stored->tailHash}) {
            readAgain = true;
            report.write("read " + shown + " again from its start: it shrank or changed since the last run");
        } else {
            from = stored->bytesRead;
            next.linesRead = stored->linesRead;
        }
    }
    const std::string bytes = file.read(from, log.file.size);
    // The line number is 1 for a new file or one read again, which makes the reader demand the
    // header there; a continued file goes on with its own count.
    LogChunk chunk = readLogChunk(log.kind, bytes, next.linesRead + 1);
    summary.bytesRead += static_cast<int64_t>(bytes.size());
    summary.linesRead += chunk.linesRead;

    next.size = log.file.size;
    next.mtimeNs = log.file.mtimeNs;
    if (chunk.foreign) {
        // Kept as read to its end: it is looked at again only when it changes.
        ++summary.filesSkipped;
        report.write("skipped " + shown + ": not a " + (log.kind == LogKind::Show ? "show" : "program") + " log");
        next.bytesRead = log.file.size;
        next.linesRead = 0;
        std::tie(next.headHash, next.tailHash) = hashesOf(file, next.bytesRead);
        // A file that was a log before and is foreign now must not leave its old plays or failures
        // in the reports.
        if (stored) store.forgetCounts(stored->id);
        store.saveFile(site.name, log.name, next);
        return;
    }
    if (readAgain || chunk.restarted) {
        // A header in the middle of the new bytes voids the counts of earlier runs as well, since
        // the chunk holds only what follows the last header.
        if (stored) store.forgetCounts(stored->id);
        if (readAgain) ++summary.filesReadAgain;
        // What was counted before may have been of other days.
        for (long step : {-1, 0, 1}) summary.changedDays.emplace(site.name, isoDay(addDays(log.day, step)));
    }
    if (!readAgain) ++(stored ? summary.filesGrown : summary.filesNew);

    for (size_t i = 0; i < chunk.faults.size() && i < kFaultsLogged; ++i) {
        report.write("skipped in " + shown + " " + chunk.faults[i]);
    }
    if (chunk.faults.size() > kFaultsLogged) {
        report.write("skipped in " + shown + " " + std::to_string(chunk.faults.size() - kFaultsLogged) +
                     " more faulty lines");
    }
    summary.linesSkipped += static_cast<int64_t>(chunk.faults.size());

    // Advances by whole lines, not to the file's end. Reading from 1000 with the last newline
    // ending 240 bytes on stores 1240, and the unfinished line is read from its start next time.
    next.bytesRead = from + static_cast<int64_t>(chunk.consumed);
    next.linesRead += chunk.linesRead;
    std::tie(next.headHash, next.tailHash) = hashesOf(file, next.bytesRead);
    // The counts are filed under the id that comes back here, so the file is saved before they are
    // added.
    next.id = store.saveFile(site.name, log.name, next);
    if (log.kind == LogKind::Show) {
        const std::vector<HourPlays> plays = playsOf(chunk.lines);
        for (const HourPlays& hour : plays) summary.changedDays.emplace(site.name, hour.day);
        summary.playsCounted += static_cast<int64_t>(chunk.lines.size());
        store.addPlays(next.id, site.name, plays);
    } else {
        store.addFailures(next.id, site.name, failuresOf(chunk.lines));
    }
}

}  // namespace

IngestSummary ingestServerFolder(const ServerScan& scan, ReportStore& store, ReportLog& log) {
    IngestSummary summary;
    for (const std::string& line : scan.skipped) log.write(line);
    // Earlier versions kept a site whose folder's name is not UTF-8 under
    // that name read as Latin-1. Unless a folder of that very name shares the
    // server, what they kept is the site's own.
    std::set<std::string> names;
    // The set has to be complete before the loop below, which must know of a folder listed later
    // that bears the folded name.
    for (const SiteFolder& site : scan.sites) names.insert(site.name);
    for (const SiteFolder& site : scan.sites) {
        const std::string folded = utf8FromFileName(site.name);
        if (folded == site.name || names.count(folded) != 0) continue;
        store.begin();
        store.moveSite(folded, site.name);
        store.commit();
    }
    for (const SiteFolder& site : scan.sites) {
        // One transaction per site: a run cut short keeps whole sites, and
        // the next run goes on from there.
        store.begin();
        for (const DatedLog& dated : site.logs) readLog(site, dated, store, log, summary);
        store.commit();
    }
    return summary;
}
