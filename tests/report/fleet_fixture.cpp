/*
 * Builds the logs and status files of three sites on a server folder, and counts plays from the
 * logs and from a store in the same map shape, so that a test can compare the two. makeFleet sets
 * `now`, lets playDay drive the player's log writers and move the dated files to the site, and has
 * writeStatus add statuses aged against `now`. The writers share the player state `ps` and the
 * manual clock, so days are made one after another.
 */
#include "fleet_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>

#include "player/base/player_state.h"
#include "player/log/program_log.h"

namespace fs = std::filesystem;

const std::string FleetTest::kOnAir = "Main Street";
const std::string FleetTest::kLate = "Airport Hall";
const std::string FleetTest::kSilent = "Lobby <script>document.title='owned'";
// A file name in a Latin-1 code page, and one with quotes and ampersands.
const std::vector<std::string> FleetTest::kItems = {"intro.mp4", "say \"hi\" & go.jpg", "caf\xE9.jpg"};

// For 2026-12-15 and 39600 seconds this is 20802 * 86400 + 39600 = 1797332400.
int64_t utcSeconds(const Day& day, int second) { return daysSinceEpoch(day) * 86400L + second; }

void FleetTest::SetUp() {
    CoreTest::SetUp();
    useProgramFolder();
    ps.ENABLE_SHOW_LOGGING = 1;
    server = folder + "/server";
    out = folder + "/out";
    fs::create_directories(server);
    // The sites without a status tell their day by the report machine's zone.
    ::setenv("TZ", "UTC", 1);
    ::tzset();
}

void FleetTest::playDay(const std::string& site, const Day& day, const std::vector<std::pair<int, int>>& spans,
                        int step, const std::vector<std::string>& items, const std::vector<std::string>& programLines) {
    // The log writers take the site from the player state, so it must be set before the first line
    // of the day.
    copyText(ps.SITE_ID_STRING, site.c_str());
    // Counts on across the spans, so the turn of items does not start again after a gap. With 121
    // lines and three items the first gets 41 plays and the others 40.
    size_t next = 0;
    for (const auto& [from, to] : spans) {
        for (int second = from; second <= to; second += step) {
            clock.set(day.year, day.month, day.day, second / 3600, second / 60 % 60, second % 60);
            writeShowLog(items[next++ % items.size()]);
        }
    }
    // The clock still stands at the last show line, so these lines carry its time: 20:00:00 for
    // Main Street's failure.
    for (const std::string& line : programLines) writeProgramLog(line);
    const Day after = addDays(day, 1);
    // The rotation has to find the clock on the next day, while the finished files bear the date
    // of `day`.
    clock.set(after.year, after.month, after.day, 0, 0, 0);
    rotateProgramLog();
    rotateShowLog();
    fs::create_directories(siteFolder(site));
    // isoDay gives "2026-12-14", and the three pieces join to 20261214 as in the file names.
    const std::string stamp = isoDay(day).substr(0, 4) + isoDay(day).substr(5, 2) + isoDay(day).substr(8, 2);
    for (const std::string& name : {"VidShows-" + stamp + ".Log", "Tovashel-" + stamp + ".Log"}) {
        // A day without program lines may leave no program log, so a missing file is passed over.
        if (fs::exists(folder + "/Logs/" + name)) fs::rename(folder + "/Logs/" + name, siteFolder(site) + "/" + name);
    }
}

void FleetTest::writeStatus(const std::string& site, const std::string& text, int64_t ageSeconds) {
    const std::string path = siteFolder(site) + "/Tovashel-Status.txt";
    writeFile(path, text);
    // The report tells a status's age from the file's time, so the time is set back after the
    // write, which would otherwise leave the present one.
    const timespec times[2] = {{static_cast<time_t>(now - ageSeconds), 0}, {static_cast<time_t>(now - ageSeconds), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

void FleetTest::makeFleet(const Day& yesterday, int64_t at) {
    // Must come first, since writeStatus reckons from it.
    now = at;
    const Day before = addDays(yesterday, -1);
    playDay(kOnAir, before, {{8 * 3600, 20 * 3600}}, 600, kItems);
    // No line from 11 to 13 o'clock: two hours of gap.
    playDay(kOnAir, yesterday, {{8 * 3600, 11 * 3600 - 1}, {13 * 3600, 20 * 3600}}, 300, kItems,
            {"BOJ  v1.0.0.1", "ftpConnect Got An Exception Connection refused"});
    playDay(kLate, addDays(yesterday, -2), {{9 * 3600, 18 * 3600}}, 900, {"menu.jpg"});
    playDay(kLate, yesterday, {{9 * 3600, 18 * 3600}}, 900, {"menu.jpg", "offer.mp4"});
    playDay(kSilent, before, {{10 * 3600, 12 * 3600}}, 1200, {"welcome.jpg"});

    writeStatus(kOnAir,
                "site=Main Street\nversion=1.0.0.1\nlocal_time=2026-12-15 11:00:00 +00:00\nutc_offset=+00:00\n"
                "on_screen=say \"hi\" & go.jpg\non_screen_since=10:59:50\nfailures_today=0\n"
                "free_bytes=52000000000\nstatus_interval_minutes=5\n",
                60);
    writeStatus(kLate, "site=Airport Hall\nutc_offset=+00:00\non_screen=menu.jpg\nstatus_interval_minutes=5\n", 12 * 60);
}

PlayCounts FleetTest::countsInLogs() const {
    std::map<std::tuple<std::string, std::string, std::string>, std::tuple<int64_t, std::string, std::string>> counts;
    for (const auto& site : fs::directory_iterator(server)) {
        for (const auto& file : fs::directory_iterator(site.path())) {
            // Other files, such as the status and the program log, hold no plays.
            if (file.path().filename().string().rfind("VidShows-", 0) != 0) continue;
            const std::vector<std::string> lines = readLines(file.path());
            for (size_t i = 1; i < lines.size(); ++i) {
                const std::string& line = lines[i];
                // For "12/14/26 09:00:00 menu.jpg" the pieces give 2026-12-14, the time starts at
                // 9 and the item at 18. Shorter lines make substr throw, so tests count before
                // they write damaged ones.
                const std::string day = "20" + line.substr(6, 2) + "-" + line.substr(0, 2) + "-" + line.substr(3, 2);
                std::string item = line.substr(18);
                // The log has the Latin-1 byte, the store the UTF-8 form.
                if (item == "caf\xE9.jpg") item = "caf\xC3\xA9.jpg";
                auto& [plays, first, last] = counts[{site.path().filename().string(), day, item}];
                if (plays++ == 0) first = line.substr(9, 8);
                last = line.substr(9, 8);
            }
        }
    }
    PlayCounts result;
    for (const auto& [key, value] : counts) {
        result[key] = std::to_string(std::get<0>(value)) + " " + std::get<1>(value) + " " + std::get<2>(value);
    }
    return result;
}

PlayCounts FleetTest::countsInStore(ReportStore& store) {
    PlayCounts result;
    // The empty site stands for all sites.
    for (const ItemPlays& row : store.plays("", "2000-01-01", "2099-12-31")) {
        result[{row.site, row.day, row.item}] =
            std::to_string(row.plays) + " " + clockTime(row.first) + " " + clockTime(row.last);
    }
    return result;
}
