/*
 * Compares what the office's run left on the disk with counts taken from the logs: the SQLite
 * store, the pages and CSV files, and the content manifest with its pool. Rows are brought into
 * maps keyed by site, day and item, then tested in two directions: rowsAreTrue finds wrong or
 * invented counts, rowsAreAll finds absent ones. Neither replaces the other, since an empty file
 * passes the first and a wrong number passes the second. A cut may leave work undone, so callers
 * choose how much must be complete, while whatever is there must be right.
 */
#include "office_check.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "common/content_manifest.h"
#include "common/sha256.h"
#include "common/site_files.h"
#include "guest.h"

namespace fs = std::filesystem;

namespace {

using PlayKey = std::tuple<std::string, std::string, std::string>;

// csvRows relies on these seven columns: it takes the key from the first three and the plays from
// the fourth.
const std::string kCsvHeader = "site,date,item,plays,first,last,utc_offset\r\n";

std::string show(const PlayKey& key) {
    return std::get<0>(key) + " " + std::get<1>(key) + " " + std::get<2>(key);
}

// Rows of the report's CSV, site, date, item and plays of each; a line for
// each fault. The fleet's names need no quotes, so a quote is a fault too.
std::map<PlayKey, int64_t> csvRows(const std::string& path, std::vector<std::string>& problems) {
    std::map<PlayKey, int64_t> rows;
    bool exists = false;
    const std::string text = readWhole(path, exists);
    // A missing or empty file ends up here too, reported with 0 bytes.
    if (text.compare(0, kCsvHeader.size(), kCsvHeader) != 0) {
        problems.push_back(path + " (" + std::to_string(text.size()) + " bytes) does not start with the header row");
        return rows;
    }
    size_t at = kCsvHeader.size();
    while (at < text.size()) {
        const size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            problems.push_back(path + " ends in half a row: " + text.substr(at, 80));
            return rows;
        }
        // Starts with one empty field and adds one at each comma, so a row with six commas gives
        // seven fields. A comma inside quotes would make an eighth and fail the row.
        std::vector<std::string> fields(1);
        for (size_t i = at; i < end; ++i) {
            if (text[i] == ',') fields.emplace_back();
            else fields.back() += text[i];
        }
        // Checking for digits alone also keeps stoll from throwing on text that is not a number.
        if (fields.size() != 7 || fields[3].empty() || fields[3].find_first_not_of("0123456789") != std::string::npos) {
            problems.push_back(path + " has a row that is not whole: " + text.substr(at, end - at));
            return rows;
        }
        // Added up rather than assigned, so that a doubled row shows: 3 plays written twice become
        // 6 and no longer agree with the logs.
        rows[{fields[0], fields[1], fields[2]}] += std::stoll(fields[3]);
        at = end + 2;
    }
    return rows;
}

// Each row's plays are the logs' own; `what` names the file in a fault.
void rowsAreTrue(const std::string& what, const std::map<PlayKey, int64_t>& rows, const NightCounts& truth,
                 std::vector<std::string>& problems) {
    for (const auto& [key, plays] : rows) {
        const auto found = truth.plays.find(key);
        if (found == truth.plays.end() || found->second != plays) {
            problems.push_back(what + " says " + std::to_string(plays) + " plays of " + show(key) + ", the logs " +
                               std::to_string(found == truth.plays.end() ? 0 : found->second));
            // One false count per file is enough, which keeps a badly broken file from flooding
            // the list.
            return;
        }
    }
}

// Every count of `truth` (of `day` alone when given) is among `rows`.
void rowsAreAll(const std::string& what, const std::map<PlayKey, int64_t>& rows, const NightCounts& truth,
                const std::string& day, std::vector<std::string>& problems) {
    int missing = 0;
    std::string first;
    for (const auto& [key, plays] : truth.plays) {
        if (!day.empty() && std::get<1>(key) != day) continue;
        // The counter moves only for keys that are absent, and the first of them is kept as the
        // example. Plays are not compared here.
        if (rows.count(key) == 0 && missing++ == 0) first = show(key);
    }
    if (missing > 0) problems.push_back(what + " lacks " + std::to_string(missing) + " counts, " + first + " first");
}

bool query(sqlite3* db, const char* sql, std::vector<std::vector<std::string>>& out, std::string& error) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(db);
        // A failed prepare leaves the statement null, so there is nothing to finalize.
        return false;
    }
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        std::vector<std::string>& row = out.emplace_back();
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const unsigned char* text = sqlite3_column_text(statement, i);
            // SQL NULL comes back as a null pointer and is stored as empty text.
            row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
        }
    }
    // The message is read before the finalize, while it still belongs to the failed step.
    if (step != SQLITE_DONE) error = sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    return step == SQLITE_DONE;
}

}  // namespace

void checkDatabase(const std::string& path, const NightCounts& truth, Counted how, const std::string& openDay,
                   std::vector<std::string>& problems) {
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE a missing database is an error instead of a new empty one. Write
    // access lets SQLite roll back a journal that a cut left behind, as it would for the program's
    // own next start.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        problems.push_back("the database does not open: " + std::string(db ? sqlite3_errmsg(db) : "no memory"));
        // A failed open can still hand back a handle that has to be closed; closing null does
        // nothing.
        sqlite3_close(db);
        return;
    }
    std::vector<std::vector<std::string>> sound, plays, failures;
    std::string error;
    // A sound database answers with the single row "ok"; otherwise the rows describe the damage,
    // and the first is passed on.
    if (!query(db, "PRAGMA integrity_check", sound, error) || sound.empty() || sound[0][0] != "ok") {
        problems.push_back("the database is not sound: " + (error.empty() && !sound.empty() ? sound[0][0] : error));
    } else if (!query(db, "SELECT site, day, item, SUM(play_count) FROM report_plays GROUP BY site, day, item",
                      plays, error) ||
               !query(db, "SELECT site, day, SUM(failure_count) FROM report_failures GROUP BY site, day", failures,
                      error)) {
        problems.push_back("the database's counts do not read: " + error);
    }
    sqlite3_close(db);
    // The list is the caller's, so faults found before this call also end the check here, ahead of
    // the comparison of counts.
    if (!problems.empty()) return;

    std::map<PlayKey, int64_t> counted;
    for (const auto& row : plays) counted[{row[0], row[1], row[2]}] = std::stoll(row[3]);
    rowsAreTrue("the database", counted, truth, problems);
    // A site's night goes in with one transaction: its counts of a day are
    // all there or, on the day a cut run was reading, none yet.
    std::map<std::pair<std::string, std::string>, std::pair<int, int>> perSiteDay;  // (in the store, in the logs)
    for (const auto& [key, n] : truth.plays) {
        auto& seen = perSiteDay[{std::get<0>(key), std::get<1>(key)}];
        ++seen.second;
        // Counts items, not plays. A site-day with 5 items in the logs and 2 in the store ends as
        // (2, 5), which is partial; (0, 5) is absent.
        seen.first += counted.count(key) ? 1 : 0;
    }
    int partial = 0, absent = 0;
    std::string example;
    for (const auto& [siteDay, seen] : perSiteDay) {
        // Only a wholly absent site-day of the open day is excused, and only under WholeSites. A
        // partial one means a transaction was torn, whatever the day.
        const bool mayLack = how == Counted::WholeSites && siteDay.second == openDay && seen.first == 0;
        if (seen.first == seen.second || mayLack) continue;
        ++(seen.first == 0 ? absent : partial);
        if (example.empty()) example = siteDay.first + " " + siteDay.second;
    }
    if (partial + absent > 0) {
        problems.push_back("the database counts " + std::to_string(partial) + " site-days in part and lacks " +
                           std::to_string(absent) + " (" + example + " first)");
    }
    std::map<std::pair<std::string, std::string>, int64_t> failed;
    for (const auto& row : failures) failed[{row[0], row[1]}] = std::stoll(row[2]);
    for (const auto& [siteDay, n] : truth.failures) {
        const auto at = failed.find(siteDay);
        const int64_t stored = at == failed.end() ? 0 : at->second;
        // Where the site's plays of the day are in, its failures went in with them.
        const auto site = perSiteDay.find(siteDay);
        const bool countedDay = site != perSiteDay.end() && site->second.first > 0;
        // With 4 failures in the logs the store must hold 4 if the site's plays of that day are
        // in, and 0 if they are not. Anything else means that plays and failures were not stored
        // together.
        if (stored != (countedDay ? n : 0)) {
            problems.push_back("the database counts " + std::to_string(stored) + " failures of " + siteDay.first +
                               " " + siteDay.second + ", the logs " + std::to_string(n));
            return;
        }
    }
}

void checkPages(const std::string& output, const NightCounts& truth, const std::string& wholeDay,
                std::vector<std::string>& problems) {
    std::error_code error;
    std::map<PlayKey, int64_t> ofDay;
    int dayFiles = 0;
    // The caller's list may already hold problems, so the limit below counts from here.
    const size_t before = problems.size();
    for (const auto& entry : fs::recursive_directory_iterator(output, error)) {
        if (!entry.is_regular_file()) continue;
        const std::string path = entry.path().string(), ext = entry.path().extension().string();
        if (ext == ".html" || ext == ".json" || ext == ".prom") {
            bool exists = false;
            std::string text = readWhole(path, exists);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            // A file cut short loses its end, so the closing tag or bracket stands for the whole.
            // The .prom text has no closing mark and need only hold something.
            const bool whole = ext == ".html"   ? text.ends_with("</html>")
                               : ext == ".json" ? text.ends_with("}") || text.ends_with("]")
                                                : !text.empty();
            if (!whole) problems.push_back(path + " is not whole: it ends in " + text.substr(text.size() - std::min<size_t>(text.size(), 40)));
        } else if (ext == ".csv") {
            const auto rows = csvRows(path, problems);
            rowsAreTrue(path, rows, truth, problems);
            if (!wholeDay.empty() && entry.path().filename() == wholeDay + ".csv") {
                // Each site has its own file of the day. The site is part of the key, so rows of
                // different sites do not meet in the merged map.
                ofDay.insert(rows.begin(), rows.end());
                ++dayFiles;
            }
        }
        // A few broken files say enough; a cut that broke them breaks hundreds.
        if (problems.size() >= before + 3) {
            problems.push_back("and maybe more files of " + output);
            // Leaves before the totals of the day, which would be wrong after an unfinished walk.
            return;
        }
    }
    // A folder that cannot be opened gives an empty walk, which would otherwise pass as having no
    // faults.
    if (error) problems.push_back(output + ": " + error.message());
    if (!wholeDay.empty()) {
        if (dayFiles != kOfficeSites) {
            problems.push_back(std::to_string(dayFiles) + " sites have a page of " + wholeDay + ", not " +
                               std::to_string(kOfficeSites));
        }
        rowsAreAll("the sites' CSV files of " + wholeDay, ofDay, truth, wholeDay, problems);
    }
}

void checkRangeCsv(const std::string& path, const NightCounts& truth, bool mustExist, bool complete,
                   std::vector<std::string>& problems) {
    if (!fs::exists(path)) {
        if (mustExist) problems.push_back(path + " is missing");
        // Absence is fine unless the caller knows that the file had been finished.
        return;
    }
    const size_t before = problems.size();
    const auto rows = csvRows(path, problems);
    rowsAreTrue(path, rows, truth, problems);
    // Skipped after a fault, because csvRows returns early with the rows read so far and the rest
    // would be reported as missing too. The empty day asks for the counts of every day.
    if (complete && problems.size() == before) rowsAreAll(path, rows, truth, "", problems);
}

void checkContent(const std::string& contentFolder, const std::vector<std::string>& versions,
                  std::vector<std::string>& problems) {
    const std::string path = contentFolder + "/" + kManifestFileName;
    bool exists = false;
    const std::string text = readWhole(path, exists);
    const auto accepted = [&](const std::string& version) {
        return std::find(versions.begin(), versions.end(), version) != versions.end();
    };
    if (!exists) {
        // An empty string among the versions means that having no manifest is acceptable. The list
        // must hold at least one entry, as front() and back() are used in the messages.
        if (!accepted("")) problems.push_back("no manifest, where one of version " + versions.front() + " was due");
        return;
    }
    const ManifestReading reading = readManifest(text);
    if (!reading.ok) {
        problems.push_back("the manifest is refused: " + reading.reason);
        return;
    }
    if (!accepted(reading.manifest.version)) {
        // Goes on to the files after a wrong version, since the pool must match whichever manifest
        // is there.
        problems.push_back("the manifest is of version " + reading.manifest.version + ", not " + versions.back());
    }
    for (const ManifestFile& file : reading.manifest.files) {
        // Pool files are named by their hash, so the content is hashed again: a name that survived
        // the cut says nothing about the bytes under it.
        const std::string pooled = contentFolder + "/pool/" + file.sha256;
        std::string hash, why;
        const bool read = sha256OfFile(pooled, hash, why);
        std::error_code error;
        const auto size = fs::file_size(pooled, error);
        if (!read || hash != file.sha256 || error || size != file.size) {
            problems.push_back("the manifest names " + file.path + " but its pool file " +
                               (read ? "holds " + std::to_string(size) + " bytes of hash " + hash.substr(0, 12) : why));
        }
    }
}
