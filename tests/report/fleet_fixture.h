// A small fleet on the FTP server's folder, its logs written by the player's
// own log writer and midnight rotation under a manual clock: three sites, one
// on air, one late and one silent.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "report/core/calendar.h"
#include "report/core/report_store.h"
#include "support/core_fixture.h"

// (site, day, item) -> plays, first and last "HH:MM:SS".
using PlayCounts = std::map<std::tuple<std::string, std::string, std::string>, std::string>;

class FleetTest : public CoreTest {
protected:
    void SetUp() override;

    // The player's show log over one day: a line every `step` seconds within
    // each span (from, to in seconds of the day), the items in turn; then the
    // midnight rotation, and the dated copies moved into the site's folder.
    void playDay(const std::string& site, const Day& day, const std::vector<std::pair<int, int>>& spans, int step,
                 const std::vector<std::string>& items, const std::vector<std::string>& programLines = {});
    void writeStatus(const std::string& site, const std::string& text, int64_t ageSeconds);
    // The three sites over `yesterday` and the day before; status ages
    // counted back from `now`.
    void makeFleet(const Day& yesterday, int64_t now);

    // Counted straight from the show logs on the server, line by line.
    PlayCounts countsInLogs() const;
    static PlayCounts countsInStore(ReportStore& store);
    std::string siteFolder(const std::string& site) const { return server + "/" + site; }

    std::string server, out;
    int64_t now = 0;
    static const std::string kOnAir, kLate, kSilent;
    static const std::vector<std::string> kItems;
};

int64_t utcSeconds(const Day& day, int second = 0);
