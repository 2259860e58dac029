#include "report/core/ingest.h"

#include <map>
#include <tuple>

#include "report/core/site_file.h"
#include "report/core/text_encoding.h"

namespace {

constexpr int64_t kHeadBytes = 4096;
constexpr int64_t kTailBytes = 256;
// A file full of faults says so in a few lines, not in thousands.
constexpr size_t kFaultsLogged = 5;

int64_t fnv1a(const std::string& bytes) {
    uint64_t hash = 14695981039346656037ull;
    for (char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return static_cast<int64_t>(hash);
}

std::pair<int64_t, int64_t> hashesOf(const SiteFile& file, int64_t bytesRead) {
    return {fnv1a(file.read(0, std::min(kHeadBytes, bytesRead))),
            fnv1a(file.read(std::max<int64_t>(0, bytesRead - kTailBytes), bytesRead))};
}

// A piece of a file read at once, and how many different (day, hour, item)
// counts are kept before they go to the store: bounds of the memory a file
// costs, whatever it holds.
constexpr size_t kPieceBytes = 1 << 20;
constexpr size_t kKeptCounts = 4096;

// Counts the lines of one file as the reader finds them, and adds them to the
// store whenever it has kept enough: the store adds to what the file's
// earlier pieces counted.
class Counter : public LogSink {
public:
    Counter(ReportStore& store, const SiteFolder& site, const DatedLog& log, int64_t fileId, IngestSummary& summary)
        : store_(store), site_(site), log_(log), fileId_(fileId), summary_(summary) {}

    void line(const LogLine& line) override {
        const std::string day = isoDay(line.day);
        if (log_.kind == LogKind::Show) {
            const int hour = line.second / 3600;
            std::string item = utf8FromFileName(line.text);
            auto [at, fresh] = plays_.try_emplace({day, hour, item}, HourPlays{day, hour, item, 0, line.second, line.second});
            HourPlays& counted = at->second;
            ++counted.plays;
            if (!fresh) {
                counted.first = std::min(counted.first, line.second);
                counted.last = std::max(counted.last, line.second);
            }
            ++plays;
        } else if (isFailureLine(line.text)) {
            DayFailures& failures = failures_.try_emplace(day, DayFailures{day, 0, ""}).first->second;
            ++failures.count;
            failures.lastLine = clockTime(line.second) + " " + utf8FromFileName(line.text);
        }
        if (plays_.size() + failures_.size() >= kKeptCounts) flush();
    }

    void restarted(int64_t) override {
        plays = 0;
        plays_.clear();
        failures_.clear();
        store_.forgetCounts(fileId_);
        // What was counted before may have been of other days.
        for (long step : {-1, 0, 1}) summary_.changedDays.emplace(site_.name, isoDay(addDays(log_.day, step)));
    }

    void fault(const std::string& text) override {
        if (faults_ < kFaultsLogged) faultTexts_.push_back(text);
        ++faults_;
    }

    void flush() {
        std::vector<HourPlays> plays;
        plays.reserve(plays_.size());
        for (auto& [key, hour] : plays_) {
            summary_.changedDays.emplace(site_.name, hour.day);
            plays.push_back(std::move(hour));
        }
        store_.addPlays(fileId_, site_.name, plays);
        std::vector<DayFailures> failures;
        for (auto& [day, dayFailures] : failures_) failures.push_back(std::move(dayFailures));
        store_.addFailures(fileId_, site_.name, failures);
        plays_.clear();
        failures_.clear();
    }

    int64_t plays = 0;  // lines counted since the file's last header

    const std::vector<std::string>& faultTexts() const { return faultTexts_; }
    size_t faults() const { return faults_; }

private:
    ReportStore& store_;
    const SiteFolder& site_;
    const DatedLog& log_;
    int64_t fileId_;
    IngestSummary& summary_;
    std::map<std::tuple<std::string, int, std::string>, HourPlays> plays_;
    std::map<std::string, DayFailures> failures_;
    std::vector<std::string> faultTexts_;
    size_t faults_ = 0;
};

void readLog(const SiteFolder& site, const DatedLog& log, ReportStore& store, ReportLog& report,
             IngestSummary& summary) {
    const std::string shown = shownName(site.name) + "/" + shownName(log.name);
    ++summary.filesSeen;
    std::optional<StoredFile> stored = store.file(site.name, log.name);
    if (stored && stored->size == log.file.size && stored->mtimeNs == log.file.mtimeNs) {
        ++summary.filesUnchanged;
        return;
    }
    const SiteFile file(log.file);
    if (!file.ok()) {
        report.writeOnce("skipped " + shown + ": " + file.why());
        return;
    }
    StoredFile next;
    int64_t from = 0;
    bool readAgain = false;
    bool insideLongLine = false;
    if (stored) {
        next.id = stored->id;
        if (log.file.size < stored->bytesRead ||
            hashesOf(file, stored->bytesRead) != std::pair{stored->headHash, stored->tailHash}) {
            readAgain = true;
            report.write("read " + shown + " again from its start: it shrank or changed since the last run");
        } else {
            from = stored->bytesRead;
            next.linesRead = stored->linesRead;
            // A read ends inside a line only when that line was too long.
            insideLongLine = from > 0 && file.read(from - 1, from) != "\n";
        }
    } else {
        next.id = store.saveFile(site.name, log.name, next);
    }
    if (readAgain) {
        store.forgetCounts(next.id);
        for (long step : {-1, 0, 1}) summary.changedDays.emplace(site.name, isoDay(addDays(log.day, step)));
    }

    Counter counter(store, site, log, next.id, summary);
    LogReader reader(log.kind, next.linesRead + 1, insideLongLine);
    std::string piece(kPieceBytes, '\0');
    for (int64_t at = from; at < log.file.size && !reader.foreign();) {
        const size_t got = file.read(at, piece.data(), static_cast<size_t>(std::min<int64_t>(kPieceBytes, log.file.size - at)));
        if (got == 0) break;
        reader.feed(std::string_view(piece.data(), got), counter);
        at += static_cast<int64_t>(got);
        summary.bytesRead += static_cast<int64_t>(got);
    }
    summary.linesRead += reader.linesRead();
    next.size = log.file.size;
    next.mtimeNs = log.file.mtimeNs;
    if (reader.foreign()) {
        // Kept as read to its end: it is looked at again only when it changes.
        ++summary.filesSkipped;
        report.write("skipped " + shown + ": not a " + (log.kind == LogKind::Show ? "show" : "program") + " log");
        store.forgetCounts(next.id);
        next.bytesRead = log.file.size;
        next.linesRead = 0;
        std::tie(next.headHash, next.tailHash) = hashesOf(file, next.bytesRead);
        store.saveFile(site.name, log.name, next);
        return;
    }
    if (readAgain) {
        ++summary.filesReadAgain;
    } else {
        ++(stored ? summary.filesGrown : summary.filesNew);
    }
    counter.flush();
    summary.playsCounted += counter.plays;
    for (const std::string& fault : counter.faultTexts()) report.write("skipped in " + shown + " " + fault);
    if (counter.faults() > kFaultsLogged) {
        report.write("skipped in " + shown + " " + std::to_string(counter.faults() - kFaultsLogged) + " more faulty lines");
    }
    summary.linesSkipped += static_cast<int64_t>(counter.faults());
    next.bytesRead = from + reader.consumed();
    next.linesRead += reader.linesRead();
    std::tie(next.headHash, next.tailHash) = hashesOf(file, next.bytesRead);
    store.saveFile(site.name, log.name, next);
}

}  // namespace

IngestSummary ingestServerFolder(const ServerScan& scan, ReportStore& store, ReportLog& log) {
    IngestSummary summary;
    for (const std::string& line : scan.skipped) log.writeOnce(line);
    // Earlier versions kept a site whose folder's name is not UTF-8 under
    // that name read as Latin-1. Unless a folder of that very name shares the
    // server, what they kept is the site's own.
    std::set<std::string> names;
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
