// What the report keeps between runs: for each log on the server, how much
// of it was read, and what was counted in it. The report talks to this
// interface only; the database behind it (an embedded SQLite file or a shared
// PostgreSQL server) is an adapter's business.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct StoredFile {
    int64_t id = 0;
    int64_t size = 0;        // the size when it was last read
    int64_t mtimeNs = 0;
    int64_t bytesRead = 0;   // up to the end of the last whole line
    int64_t linesRead = 0;
    // Hashes of the first kilobytes and of the last bytes read: a file that
    // was replaced by another of at least the same size is read again.
    int64_t headHash = 0;
    int64_t tailHash = 0;
};

// Plays of one item in one hour of one day; times are seconds of the day.
struct HourPlays {
    std::string day;  // "2026-12-14"
    int hour = 0;
    std::string item;
    int64_t plays = 0;
    int first = 0;
    int last = 0;
};

struct DayFailures {
    std::string day;
    int64_t count = 0;
    std::string lastLine;  // the text of the day's last failure line
};

struct ItemPlays {
    std::string site;
    std::string day;
    std::string item;
    int64_t plays = 0;
    int first = 0;
    int last = 0;
};

struct HourCount {
    std::string day;
    int hour = 0;
    int64_t plays = 0;
};

class ReportStore {
public:
    virtual ~ReportStore() = default;

    virtual void begin() = 0;
    virtual void commit() = 0;

    virtual std::optional<StoredFile> file(const std::string& site, const std::string& name) = 0;
    // Records the file's reading; returns its id (a new one for a new file).
    virtual int64_t saveFile(const std::string& site, const std::string& name, const StoredFile& file) = 0;
    // Drops everything counted from the file, before it is read again.
    virtual void forgetCounts(int64_t fileId) = 0;
    // Adds to what the file's earlier chunks counted.
    virtual void addPlays(int64_t fileId, const std::string& site, const std::vector<HourPlays>& plays) = 0;
    virtual void addFailures(int64_t fileId, const std::string& site, const std::vector<DayFailures>& failures) = 0;
    // What was kept under the folder name `from` now belongs to `to`, unless
    // `to` has files of its own already.
    virtual void moveSite(const std::string& from, const std::string& to) = 0;
    virtual void setUtcOffset(const std::string& site, const std::string& offset) = 0;
    // The server folder whose sites the store counts, as the first run that
    // recorded it wrote it; empty in a store that names none yet.
    virtual std::string serverFolder() = 0;
    virtual void setServerFolder(const std::string& folder) = 0;

    virtual std::string utcOffset(const std::string& site) = 0;
    // Plays per item of each day from `from` to `to` (inclusive), all sites
    // when `site` is empty; by site, day and item.
    virtual std::vector<ItemPlays> plays(const std::string& site, const std::string& from, const std::string& to) = 0;
    // Plays per hour of each day from `from` to `to` of one site.
    virtual std::vector<HourCount> hourly(const std::string& site, const std::string& from, const std::string& to) = 0;
    virtual DayFailures failures(const std::string& site, const std::string& day) = 0;
    // What the store takes on disk, where it can tell; -1 otherwise.
    virtual int64_t sizeBytes() = 0;
};
