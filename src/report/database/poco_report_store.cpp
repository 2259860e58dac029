/*
 * Keeps the report's counts in SQLite or PostgreSQL through one set of SQL texts, written with "?"
 * and renumbered by sql() for PostgreSQL. A row of report_files records how far a log was read;
 * plays and failures hang on its id, so saveFile must give the id before addPlays or addFailures
 * can use it. Added counts are summed onto the stored ones, and the queries sum over files. Site
 * names go in through key(), and plays() turns them back into folder names. Only begin() and
 * commit() handle transactions, so the caller decides which writes belong together.
 */
#include "report/database/poco_report_store.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <tuple>

#include <Poco/Data/PostgreSQL/Connector.h>
#include <Poco/Data/SQLite/Connector.h>
#include <Poco/Data/Statement.h>

#include "report/core/text_encoding.h"

using namespace Poco::Data::Keywords;
using Poco::Data::Statement;
using Poco::Int64;

namespace {

void registerConnectors() {
    // Registration serves the whole process, so it is done once however many stores are opened,
    // also from several threads.
    static std::once_flag once;
    std::call_once(once, [] {
        Poco::Data::SQLite::Connector::registerConnector();
        Poco::Data::PostgreSQL::Connector::registerConnector();
    });
}

// Folder names are bytes; the database holds text, and PostgreSQL refuses
// bytes that are not UTF-8.
std::string key(const std::string& site) { return siteKey(site); }

}  // namespace

std::unique_ptr<PocoReportStore> PocoReportStore::openSqlite(const std::string& path) {
    registerConnectors();
    Poco::Data::Session session("SQLite", path);
    // The report is the database's only writer, and a run that is cut short
    // is made good by the next: the journal in memory and no sync at every
    // transaction spare the disk thousands of small writes per run.
    session << "PRAGMA journal_mode=WAL", now;
    session << "PRAGMA synchronous=NORMAL", now;
    // The constructor is called directly and not through make_unique, which could not reach it if
    // it is private; createTables follows at once, so the store handed out has its tables.
    std::unique_ptr<PocoReportStore> store(new PocoReportStore(session, false, path));
    store->createTables();
    return store;
}

std::unique_ptr<PocoReportStore> PocoReportStore::openPostgres(const std::string& connection) {
    registerConnectors();
    Poco::Data::Session session("PostgreSQL", connection);
    // "already exists, skipping" at every run says nothing to the journal.
    session << "SET client_min_messages TO WARNING", now;
    std::unique_ptr<PocoReportStore> store(new PocoReportStore(session, true, ""));
    store->createTables();
    return store;
}

PocoReportStore::PocoReportStore(Poco::Data::Session session, bool postgres, std::string path)
    : session_(std::move(session)), postgres_(postgres), path_(std::move(path)) {}

// Numbers the placeholders from left to right: "site = ? AND day = ?" becomes "site = $1 AND day =
// $2". Every question mark is replaced, even one inside a quoted SQL text, so such a text must not
// be passed through here; values belong in use().
std::string PocoReportStore::sql(const std::string& text) const {
    if (!postgres_) return text;
    std::string out;
    int n = 0;
    for (char c : text) {
        if (c == '?') {
            out += "$" + std::to_string(++n);
        } else {
            out += c;
        }
    }
    return out;
}

void PocoReportStore::createTables() {
    // Both forms let the database hand out the id when an INSERT leaves it out. Handed-out ids
    // start at 1, which leaves 0 free to mean "not stored yet" in saveFile.
    const std::string id = postgres_ ? "BIGSERIAL PRIMARY KEY" : "INTEGER PRIMARY KEY";
    // IF NOT EXISTS leaves a table that is already there as it is: a column added to this text
    // does not reach an existing database. UNIQUE (site, name) is what lets saveFile find a new
    // row's id again.
    session_ << "CREATE TABLE IF NOT EXISTS report_files (id " + id +
                    ", site TEXT NOT NULL, name TEXT NOT NULL, size BIGINT NOT NULL, mtime_ns BIGINT NOT NULL,"
                    " bytes_read BIGINT NOT NULL, lines_read BIGINT NOT NULL, head_hash BIGINT NOT NULL,"
                    " tail_hash BIGINT NOT NULL, UNIQUE (site, name))",
        now;
    // One row for each item and hour of a file. The primary key is the conflict target of
    // kPlaysUpsert; the two must be changed together. The site is repeated from report_files so
    // that queries by site need no join, which is why moveSite updates it here too.
    session_ << "CREATE TABLE IF NOT EXISTS report_plays (file_id BIGINT NOT NULL, site TEXT NOT NULL,"
                " day TEXT NOT NULL, hour INTEGER NOT NULL, item TEXT NOT NULL, play_count BIGINT NOT NULL,"
                " first_second INTEGER NOT NULL, last_second INTEGER NOT NULL,"
                " PRIMARY KEY (file_id, day, hour, item))",
        now;
    // For the queries by site and range of days; the primary key begins with file_id and does not
    // help them.
    session_ << "CREATE INDEX IF NOT EXISTS report_plays_by_site_day ON report_plays (site, day)", now;
    session_ << "CREATE TABLE IF NOT EXISTS report_failures (file_id BIGINT NOT NULL, site TEXT NOT NULL,"
                " day TEXT NOT NULL, failure_count BIGINT NOT NULL, last_line TEXT NOT NULL,"
                " PRIMARY KEY (file_id, day))",
        now;
    session_ << "CREATE TABLE IF NOT EXISTS report_sites (site TEXT PRIMARY KEY, utc_offset TEXT NOT NULL)", now;
    // What the store as a whole belongs to, by name: the server folder now.
    session_ << "CREATE TABLE IF NOT EXISTS report_meta (name TEXT PRIMARY KEY, value TEXT NOT NULL)", now;
}

void PocoReportStore::begin() { session_.begin(); }
void PocoReportStore::commit() { session_.commit(); }

std::optional<StoredFile> PocoReportStore::file(const std::string& site, const std::string& name) {
    StoredFile f;
    // use() keeps a reference to its argument until the statement has run, so the values are bound
    // from local variables that outlive it.
    std::string s = key(site), n = name;
    Statement select(session_);
    select << sql("SELECT id, size, mtime_ns, bytes_read, lines_read, head_hash, tail_hash FROM report_files"
                  " WHERE site = ? AND name = ?"),
        into(f.id), into(f.size), into(f.mtimeNs), into(f.bytesRead), into(f.linesRead), into(f.headHash),
        into(f.tailHash), use(s), use(n), limit(1);
    // No row fetched means that the file was never saved; f then holds nothing to return.
    if (select.execute() == 0) return std::nullopt;
    return f;
}

int64_t PocoReportStore::saveFile(const std::string& site, const std::string& name, const StoredFile& f) {
    std::string s = key(site), n = name;
    StoredFile v = f;
    // A file with an id is updated in place, so its plays and failures stay attached; the site and
    // name of the row are not changed here.
    if (v.id != 0) {
        session_ << sql("UPDATE report_files SET size = ?, mtime_ns = ?, bytes_read = ?, lines_read = ?,"
                        " head_hash = ?, tail_hash = ? WHERE id = ?"),
            use(v.size), use(v.mtimeNs), use(v.bytesRead), use(v.linesRead), use(v.headHash), use(v.tailHash),
            use(v.id), now;
        return v.id;
    }
    Int64 id = 0;
    session_ << sql("INSERT INTO report_files (site, name, size, mtime_ns, bytes_read, lines_read, head_hash,"
                    " tail_hash) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
        use(s), use(n), use(v.size), use(v.mtimeNs), use(v.bytesRead), use(v.linesRead), use(v.headHash),
        use(v.tailHash), now;
    // Read back by the unique site and name, which works alike on both databases.
    session_ << sql("SELECT id FROM report_files WHERE site = ? AND name = ?"), into(id), use(s), use(n), now;
    return id;
}

// Drops what was counted from a file but keeps its report_files row and id. Since addPlays and
// addFailures add to what is stored, a log read again from its beginning would count twice unless
// this comes first.
void PocoReportStore::forgetCounts(int64_t fileId) {
    Int64 id = fileId;
    session_ << sql("DELETE FROM report_plays WHERE file_id = ?"), use(id), now;
    session_ << sql("DELETE FROM report_failures WHERE file_id = ?"), use(id), now;
}

namespace {

// Merges a new row into the stored one for the same file, day, hour and item. Stored 3 plays
// between seconds 100 and 500, with 2 more between 50 and 400, become 5 plays between 50 and 500.
// CASE is used because the two databases name their smaller-of-two function differently.
const char* const kPlaysUpsert =
    " ON CONFLICT (file_id, day, hour, item) DO UPDATE SET"
    " play_count = report_plays.play_count + excluded.play_count,"
    " first_second = CASE WHEN excluded.first_second < report_plays.first_second"
    " THEN excluded.first_second ELSE report_plays.first_second END,"
    " last_second = CASE WHEN excluded.last_second > report_plays.last_second"
    " THEN excluded.last_second ELSE report_plays.last_second END";
const char* const kPlaysInsert =
    "INSERT INTO report_plays (file_id, site, day, hour, item, play_count, first_second, last_second) VALUES ";
// Rows of one statement to a server: a round trip per row costs more than the
// row (8 parameters each, far below PostgreSQL's 65535).
constexpr size_t kRowsPerStatement = 500;

}  // namespace

// Adds the plays to those stored for the file, never replacing them, so each stretch of a log must
// be passed once only. PostgreSQL gets many rows in one statement, SQLite one row at a time.
void PocoReportStore::addPlays(int64_t fileId, const std::string& site, const std::vector<HourPlays>& plays) {
    if (plays.empty()) return;
    Int64 id = fileId;
    std::string s = key(site);
    if (postgres_) {
        // The rows of one call have different keys: one statement may hold them all.
        std::vector<HourPlays> rows(plays.begin(), plays.end());
        // Sized before the first binding: the statement holds references to the elements, which
        // must not move. The rows are copied for the same reason, as the caller's are const.
        std::vector<Int64> counts(rows.size());
        // 1200 rows go out as statements of 500, 500 and 200. PostgreSQL refuses an upsert that
        // meets the same key twice in one statement, so the keys within a batch must differ.
        for (size_t begin = 0; begin < rows.size(); begin += kRowsPerStatement) {
            const size_t end = std::min(rows.size(), begin + kRowsPerStatement);
            std::string text = kPlaysInsert;
            for (size_t i = begin; i < end; ++i) text += i == begin ? "(?, ?, ?, ?, ?, ?, ?, ?)" : ", (?, ?, ?, ?, ?, ?, ?, ?)";
            Statement insert(session_);
            insert << sql(text + kPlaysUpsert);
            for (size_t i = begin; i < end; ++i) {
                HourPlays& p = rows[i];
                counts[i] = p.plays;
                // The comma appends the bindings to the statement, in the order of the
                // placeholders: the second row of a batch fills $9 to $16. The id and site are
                // bound anew for each row, as each has its own placeholders.
                insert, use(id), use(s), use(p.day), use(p.hour), use(p.item), use(counts[i]), use(p.first), use(p.last);
            }
            insert.execute();
        }
        return;
    }
    Int64 count = 0;
    std::string day, item;
    int hour = 0, first = 0, last = 0;
    Statement insert(session_);
    // Prepared once and bound to the variables above; the loop only changes their values, and each
    // execute sends what they hold at that moment.
    insert << sql(std::string(kPlaysInsert) + "(?, ?, ?, ?, ?, ?, ?, ?)" + kPlaysUpsert), use(id), use(s), use(day),
        use(hour), use(item), use(count), use(first), use(last);
    for (const HourPlays& p : plays) {
        day = p.day, hour = p.hour, item = p.item, count = p.plays, first = p.first, last = p.last;
        insert.execute();
    }
}

// Adds to the day's count and replaces its last line: 2 failures stored and 3 new ones give 5,
// with the new line. The parts of a log must therefore be added in the order they were written, or
// an older line would end up as the last.
void PocoReportStore::addFailures(int64_t fileId, const std::string& site, const std::vector<DayFailures>& failures) {
    if (failures.empty()) return;
    Int64 id = fileId, count = 0;
    std::string s = key(site), day, line;
    Statement insert(session_);
    insert << sql("INSERT INTO report_failures (file_id, site, day, failure_count, last_line) VALUES (?, ?, ?, ?, ?)"
                  " ON CONFLICT (file_id, day) DO UPDATE SET"
                  " failure_count = report_failures.failure_count + excluded.failure_count,"
                  " last_line = excluded.last_line"),
        use(id), use(s), use(day), use(count), use(line);
    for (const DayFailures& f : failures) {
        day = f.day, count = f.count, line = f.lastLine;
        insert.execute();
    }
}

// Keeps one offset for each site; a later one replaces it.
void PocoReportStore::setUtcOffset(const std::string& site, const std::string& offset) {
    std::string s = key(site), o = offset;
    session_ << sql("INSERT INTO report_sites (site, utc_offset) VALUES (?, ?)"
                    " ON CONFLICT (site) DO UPDATE SET utc_offset = excluded.utc_offset"),
        use(s), use(o), now;
}

// Without a row `offset` is left untouched, so an unknown site gives an empty text.
std::string PocoReportStore::utcOffset(const std::string& site) {
    std::string s = key(site), offset;
    Statement select(session_);
    select << sql("SELECT utc_offset FROM report_sites WHERE site = ?"), into(offset), use(s), limit(1);
    select.execute();
    return offset;
}

// Empty when no folder is recorded, which claimServerFolder takes as a store free to be claimed.
std::string PocoReportStore::serverFolder() {
    std::string folder;
    Statement select(session_);
    select << "SELECT value FROM report_meta WHERE name = 'server_folder'", into(folder), limit(1);
    select.execute();
    return folder;
}

void PocoReportStore::setServerFolder(const std::string& folder) {
    std::string f = folder;
    session_ << sql("INSERT INTO report_meta (name, value) VALUES ('server_folder', ?)"
                    " ON CONFLICT (name) DO UPDATE SET value = excluded.value"),
        use(f), now;
}

// Plays by site, day and item, summed over the hours and over the files that hold the day; an
// empty `site` asks for all sites. Both ends of the range are included. Days are compared as text,
// so they must be written in a form whose text order is the order of the dates.
std::vector<ItemPlays> PocoReportStore::plays(const std::string& site, const std::string& from, const std::string& to) {
    std::vector<std::string> sites, days, items;
    std::vector<Int64> counts;
    std::vector<int> firsts, lasts;
    std::string s = key(site), f = from, t = to;
    // PostgreSQL sums BIGINT as NUMERIC; the cast brings the sum back to the integer type that it
    // is read into.
    const std::string columns =
        "SELECT site, day, item, CAST(SUM(play_count) AS BIGINT), MIN(first_second), MAX(last_second)"
        " FROM report_plays WHERE ";
    const std::string grouped = " GROUP BY site, day, item";
    if (site.empty()) {
        session_ << sql(columns + "day >= ? AND day <= ?" + grouped), into(sites), into(days), into(items),
            into(counts), into(firsts), into(lasts), use(f), use(t), now;
    } else {
        session_ << sql(columns + "site = ? AND day >= ? AND day <= ?" + grouped), into(sites), into(days),
            into(items), into(counts), into(firsts), into(lasts), use(s), use(f), use(t), now;
    }
    std::vector<ItemPlays> rows(sites.size());
    // The folder's own bytes are restored from the key before sorting, so the order is that of the
    // names and not of their escaped form.
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = {folderNameOfKey(sites[i]), days[i], items[i], counts[i], firsts[i], lasts[i]};
    // In byte order whatever the database's collation.
    std::sort(rows.begin(), rows.end(), [](const ItemPlays& a, const ItemPlays& b) {
        return std::tie(a.site, a.day, a.item) < std::tie(b.site, b.day, b.item);
    });
    return rows;
}

// Plays by day and hour, summed over items and files. An hour without plays has no row, and the
// query asks for no order, so a caller must place each row by its day and hour.
std::vector<HourCount> PocoReportStore::hourly(const std::string& site, const std::string& from, const std::string& to) {
    std::vector<std::string> days;
    std::vector<int> hours;
    std::vector<Int64> counts;
    std::string s = key(site), f = from, t = to;
    session_ << sql("SELECT day, hour, CAST(SUM(play_count) AS BIGINT) FROM report_plays"
                    " WHERE site = ? AND day >= ? AND day <= ? GROUP BY day, hour"),
        into(days), into(hours), into(counts), use(s), use(f), use(t), now;
    std::vector<HourCount> rows(days.size());
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = {days[i], hours[i], counts[i]};
    return rows;
}

// Gives the stored files and counts of one site to another name, for the bytes of a name as the
// store keys them. Nothing is changed when the new name already has files, since the counts of two
// sites would be mixed.
void PocoReportStore::moveSite(const std::string& from, const std::string& to) {
    std::string f = key(from), t = key(to);
    Int64 taken = 0;
    session_ << sql("SELECT COUNT(*) FROM report_files WHERE site = ?"), into(taken), use(t), now;
    if (taken != 0) return;
    // The site's offset comes again from its next status.
    session_ << sql("DELETE FROM report_sites WHERE site = ?"), use(t), now;
    // The four updates belong together; a caller that wants all or none of them wraps the call in
    // begin() and commit().
    for (const char* table : {"report_files", "report_plays", "report_failures", "report_sites"}) {
        session_ << sql(std::string("UPDATE ") + table + " SET site = ? WHERE site = ?"), use(t), use(f), now;
    }
}

DayFailures PocoReportStore::failures(const std::string& site, const std::string& day) {
    // Stays at a count of 0 with an empty line when the query finds no row.
    DayFailures result{day, 0, ""};
    std::string s = key(site), d = day;
    Statement select(session_);
    select << sql("SELECT failure_count, last_line FROM report_failures WHERE site = ? AND day = ?"),
        into(result.count), into(result.lastLine), use(s), use(d), limit(1);
    select.execute();
    return result;
}

// The space the database takes, or -1 when it cannot be told. PostgreSQL reports the whole current
// database, tables of others included; for SQLite the files are measured.
int64_t PocoReportStore::sizeBytes() {
    if (postgres_) {
        Int64 size = -1;
        session_ << "SELECT pg_database_size(current_database())", into(size), now;
        return size;
    }
    std::error_code error;
    int64_t size = static_cast<int64_t>(std::filesystem::file_size(path_, error));
    if (error) return -1;
    // The write-ahead log holds pages not yet moved into the file.
    const auto wal = std::filesystem::file_size(path_ + "-wal", error);
    // A missing write-ahead log is normal, as SQLite removes it on a clean close; the main file's
    // size then stands alone.
    return error ? size : size + static_cast<int64_t>(wal);
}
