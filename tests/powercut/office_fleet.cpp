/*
 * Builds the fleet's logs by arithmetic from the site and night numbers alone, with no clock or
 * random source, so a later boot can make the same bytes and the same counts again. Each log line
 * is counted as it is appended to the text, whether or not that text then goes to disk. Laying the
 * server calls the same generator for the last two nights and keeps a mark file of the night
 * reached, so a repeated call costs nothing.
 */
#include "office_fleet.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "common/civil_date.h"
#include "common/site_files.h"
#include "player/upload/status_report.h"

namespace fs = std::filesystem;

namespace {

// The day before 1 December 2026, because nights count from one: adding night 1 gives that date.
const int kFirstNight = daysFromCivil(2026, 12, 1) - 1;

// What the fleet's screens show: their show logs name the file.
const char* const kItems[] = {"winter-sale.jpg", "opening-hours.jpg", "loyalty-card.jpg", "coffee-offer.jpg",
                              "new-range.mp4",   "staff-wanted.jpg",  "gift-cards.jpg",   "brand-film.mp4",
                              "weekly-deals.jpg", "recycling.jpg",    "app-promo.mp4",    "store-map.jpg"};
constexpr int kItemCount = sizeof kItems / sizeof kItems[0];

std::string siteName(int site) {
    char name[32];
    std::snprintf(name, sizeof name, "Site %04d", site);
    return name;
}

// `second` counts from local midnight and must stay under 86400: 25230 becomes 07:00:30.
std::string stamp(int year, int month, int day, int second) {
    char text[32];
    std::snprintf(text, sizeof text, kStampFormat, month, day, year % 100, second / 3600, second / 60 % 60,
                  second % 60);
    return text;
}

bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

}  // namespace

std::string nightDay(int night) {
    int y = 0, m = 0, d = 0;
    civilFromDays(kFirstNight + night, y, m, d);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
    return text;
}

int64_t morningAfter(int night) { return (static_cast<int64_t>(kFirstNight) + night + 1) * 86400 + 6 * 3600; }

// Adds to `counts` without clearing it, so one object can gather many nights, but the same night
// passed twice would count double.
bool layNight(const std::string& server, int night, NightCounts& counts) {
    int y = 0, m = 0, d = 0;
    civilFromDays(kFirstNight + night, y, m, d);
    const std::string day = nightDay(night);
    bool ok = true;
    for (int site = 1; site <= kOfficeSites; ++site) {
        const std::string name = siteName(site);
        // Opening hours and the pace of each site's show differ: a slide
        // every 20 to 50 seconds from 07:00 or 08:00 to 21:00 or 22:00, local.
        const int step = 20 + site % 4 * 10;
        // Site 5 runs from 08:00 to 22:00 with a step of 30 seconds, which gives 1680 plays; the
        // closing second itself has none.
        const int opens = (7 + site % 2) * 3600, closes = (21 + site % 3 / 2) * 3600;
        std::string show = std::string(kShowLogHeader) + name + "\r\n";
        int shown = (site * 5 + night) % kItemCount;
        for (int second = opens; second < closes; second += step, shown = (shown + 1) % kItemCount) {
            show += stamp(y, m, d, second) + " " + kItems[shown] + "\r\n";
            ++counts.plays[{name, day, kItems[shown]}];
            ++counts.showLines;
        }
        std::string program = std::string(kProgramLogHeader) + "\r\n";
        program += stamp(y, m, d, opens - 60) + " TimeThread Started\r\n";
        // Between 0 and 3, an hour apart from opening: site 2 on night 1 has 15 % 4 = 3.
        const int failures = (site * 7 + night) % 4;
        for (int f = 0; f < failures; ++f) {
            program += stamp(y, m, d, opens + 3600 * (f + 1)) + " Video new-range.mp4 Failed To Load\r\n";
            program += stamp(y, m, d, opens + 3600 * (f + 1) + 1) + " TimeThread Reload Of Slides Complete\r\n";
        }
        program += stamp(y, m, d, closes + 60) + " TimeThread Finished\r\n";
        // Adding zero still creates the entry, so a site without failures is present in the map
        // with 0.
        counts.failures[{name, day}] += failures;
        if (server.empty()) continue;

        const std::string folder = server + "/" + name;
        std::error_code error;
        fs::create_directories(folder, error);
        // After a first failure no more logs are written, yet the loop goes on and the counts stay
        // complete.
        ok = ok && !error && writeFile(folder + "/" + datedLogName(kShowLogPrefix, y, m, d), show) &&
             writeFile(folder + "/" + datedLogName(kProgramLogPrefix, y, m, d), program);
        StatusFacts facts;
        facts.site = name;
        facts.version = "4.2.1";
        facts.host = "screen-" + std::to_string(site);
        // 06:58 at +01:00 is 05:58 UTC, the same moment as the file time set below.
        facts.localTime = nightDay(night + 1) + " 06:58:00";  // the morning after, local
        facts.utcOffset = "+01:00";
        facts.showMode = "slides";
        facts.onScreen = kItems[site % kItemCount];
        facts.onScreenSince = facts.localTime;
        facts.freeBytes = 20000000000LL + site;
        facts.intervalMinutes = 5;
        const std::string status = folder + "/" + kStatusFileName;
        ok = ok && writeFile(status, statusReportText(facts));
        // Sent two minutes before the morning run: every site is on air.
        const timespec sent{static_cast<time_t>(morningAfter(night) - 120), 0};
        // Access and modification time; set after the write, which would otherwise leave the
        // present time on the file.
        const timespec times[2] = {sent, sent};
        ok = ok && ::utimensat(AT_FDCWD, status.c_str(), times, 0) == 0;
    }
    return ok;
}

bool layServer(const std::string& server, int night) {
    // The night laid last, so that a boot after the checker's only adds a night.
    const std::string laid = server + ".night";
    // The mark lies beside the server folder, so the walk over the sites never meets it. Without a
    // mark `before` stays 0, which leads to a fresh start.
    std::ifstream in(laid);
    int before = 0;
    in >> before;
    if (before == night) return true;
    std::error_code error;
    int from = std::max(1, night - 1);
    // One night further: going from 4 to 5 removes night 3's logs, keeps night 4's and writes only
    // night 5. For night 2 there is nothing to remove, which is no error.
    if (before == night - 1 && before >= 1) {
        from = night;
        int y = 0, m = 0, d = 0;
        civilFromDays(kFirstNight + night - 2, y, m, d);
        for (const auto& site : fs::directory_iterator(server, error)) {
            fs::remove(site.path() / datedLogName(kShowLogPrefix, y, m, d), error);
            fs::remove(site.path() / datedLogName(kProgramLogPrefix, y, m, d), error);
        }
    } else {
        fs::remove_all(server, error);
    }
    NightCounts unused;
    bool ok = true;
    // Ascending order matters, as each night overwrites the status files and the last must win.
    for (int n = from; n <= night; ++n) ok = layNight(server, n, unused) && ok;
    // A failed laying leaves the mark unchanged, so the same call tries again.
    return ok && writeFile(laid, std::to_string(night) + "\n");
}
