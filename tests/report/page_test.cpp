// The fleet page of the real binary as a browser shows it: headless Chromium
// renders index.html, the test reads the rendered page, and keeps a
// screenshot for the operator guide in build/artefacts/.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>

#include "fleet_fixture.h"
#include "report/core/pages.h"
#include "support/program_run.h"

namespace fs = std::filesystem;

namespace {

// The page path goes into single quotes, so the "#" and "%" of an address reach the browser as
// they are, and it must hold no single quote itself. The options stay unquoted, so that one text
// can carry several switches. The profile lives under the given home folder, which must exist
// before the call, and the browser's own messages are dropped, so what comes back is the page
// alone.
std::string chromium(const std::string& home, const std::string& options, const std::string& page) {
    return commandOutput("HOME=" + home + " /usr/bin/chromium --headless --no-sandbox --disable-gpu --disable-quic"
                         " --no-first-run --disable-background-networking --disable-component-update --disable-sync"
                         " --user-data-dir=" + home + "/profile " + options + " 'file://" + page + "' 2>/dev/null");
}

}  // namespace

// The command line of the report names no time, so the fleet is laid out around the real clock.
// The run starts without a state, hence every file counts as new and none as grown.
TEST_F(FleetTest, BrowserShowsEachSitesStateAndSiteTextsAsText) {
    if (!fs::exists("/usr/bin/chromium")) GTEST_SKIP() << "Chromium is not installed";
    const int64_t wallClock = static_cast<int64_t>(std::time(nullptr));
    // Whole days since 1970 in UTC, less one: the logs are yesterday's. With a clock of 90,000 s
    // the division gives day 1, 1970-01-02, and the logged day is 1970-01-01.
    makeFleet(addDays(dayFromEpoch(static_cast<long>(wallClock / 86400)), -1), wallClock);
    writeFile(siteFolder(kOnAir) + "/Tovashel-Screen.jpg", "");
    ASSERT_EQ(std::system(("/usr/bin/convert -size 640x360 gradient:navy-orange '" + siteFolder(kOnAir) +
                           "/Tovashel-Screen.jpg' 2>/dev/null").c_str()), 0);

    const std::string printed = commandOutput("'" TOVASHEL_REPORT_BINARY "' --state '" + folder + "/state' '" + server + "' '" + out + "'");
    EXPECT_EQ(printed, "read 6 of 6 files (6 new, 0 grown, 0 again), 283 lines, 275 plays, 0 lines skipped; 3 sites\n");

    const std::string home = folder + "/browser";
    fs::create_directories(home);
    // The dump is the page's tree written out again after its scripts ran. In text the browser
    // writes "&", "<" and ">" as entities but leaves quotes plain, which is why the names expected
    // below keep their apostrophes.
    const std::string dom = chromium(home, "--dump-dom", out + "/index.html");
    std::vector<std::string> rows;
    // Group 1 is the name, group 2 the state. [\s\S] is used because "." stops at a line end, and
    // the lazy *? keeps a match from running past the row's own state cell into a later row.
    const std::regex row(R"re(<tr class="site [a-z-]+">\s*<td class="name"><a href="[^"]*">([^<]*)</a>[\s\S]*?<td class="state">([a-z ]+)<)re");
    for (auto at = std::sregex_iterator(dom.begin(), dom.end(), row); at != std::sregex_iterator(); ++at) {
        rows.push_back((*at)[2].str() + ": " + (*at)[1].str());
    }
    // The order counts as well: the silent site comes first and the one on air last. The script in
    // the name has no closing tag, since a folder name cannot hold a slash.
    EXPECT_EQ(rows, (std::vector<std::string>{"silent: Lobby &lt;script&gt;document.title='owned'",
                                              "late: Airport Hall", "on air: Main Street"}))
        << dom;
    // The name stayed text: no script of its own ran or was made.
    EXPECT_NE(dom.find("<title>Fleet report</title>"), std::string::npos);
    // The first and the last find meet at one place only if no second script tag exists.
    EXPECT_EQ(dom.find("<script"), dom.rfind("<script")) << "the filter's script, and no other";

    // The filter, given in the address: only the rows whose name holds it show.
    const std::string filtered = chromium(home, "--dump-dom", out + "/index.html#filter=airport");
    std::vector<std::string> shown;
    // The ">" must follow the class at once. A row the filter hides carries a hidden attribute
    // there and so does not match.
    const std::regex visible(R"re(<tr class="site [a-z-]+">\s*<td class="name"><a href="[^"]*">([^<]*)</a>)re");
    for (auto at = std::sregex_iterator(filtered.begin(), filtered.end(), visible); at != std::sregex_iterator(); ++at) {
        shown.push_back((*at)[1].str());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Airport Hall"})) << filtered;
    EXPECT_NE(dom.find("say \"hi\" &amp; go.jpg"), std::string::npos);

    // The folder is the site's name with its space written as _20, and the day is the same UTC
    // yesterday the fleet was made with.
    const std::string day = chromium(home, "--dump-dom", out + "/sites/Main_20Street/" +
                                                             isoDay(addDays(dayFromEpoch(wallClock / 86400), -1)) + ".html");
    EXPECT_NE(day.find("<td class=\"item\">say \"hi\" &amp; go.jpg</td>"), std::string::npos) << day;
    EXPECT_NE(day.find("<td class=\"item\">caf\xC3\xA9.jpg</td>"), std::string::npos) << day;

    fs::create_directories(ARTEFACTS_FOLDER);
    const std::string shot = std::string(ARTEFACTS_FOLDER) + "/fleet-report.png";
    // A picture left by an earlier run would satisfy the check below, so it goes first.
    fs::remove(shot);
    chromium(home, "--screenshot=" + shot + " --window-size=1280,640", out + "/index.html");
    EXPECT_TRUE(fs::exists(shot));
}

namespace {

// The rows a browser shows: those not hidden, by name, and whether each
// one's screen picture was given to the browser to fetch.
std::vector<std::string> shownRows(const std::string& dom) {
    std::vector<std::string> shown;
    // As the tag must close right after its class, hidden rows drop out. Group 2 is the content of
    // the screen cell.
    const std::regex row(R"re(<tr class="site [a-z-]+">\s*<td class="name"><a href="[^"]*">([^<]*)</a>[\s\S]*?<td class="screen">([\s\S]*?)</td>)re");
    for (auto at = std::sregex_iterator(dom.begin(), dom.end(), row); at != std::sregex_iterator(); ++at) {
        const std::string screen = (*at)[2].str();
        // The tag is compared whole: with no src, or with its attributes in another order, the row
        // is listed without "(picture)".
        const bool fetched = screen.find("<img alt=\"screen\" width=\"160\" src=\"screen.jpg\">") != std::string::npos;
        shown.push_back((*at)[1].str() + (fetched ? " (picture)" : ""));
    }
    return shown;
}

// Three answers: "no line" if the page has no such paragraph, "hidden" if it is there but not
// shown, else its text. The match points into the page's text, which must outlive it.
std::string matchesLine(const std::string& dom) {
    const std::smatch found = [&] {
        std::smatch m;
        std::regex_search(dom, m, std::regex(R"re(<p id="matches"( hidden="")?>([^<]*)</p>)re"));
        return m;
    }();
    if (found.empty()) return "no line";
    return found[1].matched ? "hidden" : found[2].str();
}

}  // namespace

// The filter given in the address, on a fleet of one page and on one of
// several pages, where it looks through the sites of every page. A "%" that
// starts no escape is text: the page's script goes on and the pictures of
// the rows that show come.
TEST_F(FleetTest, FilterOfTheAddressOverOnePageAndOverAllPages) {
    if (!fs::exists("/usr/bin/chromium")) GTEST_SKIP() << "Chromium is not installed";
    std::vector<FleetRow> rows;
    for (const char* name : {"Site 11", "Site 2", "Outlet 50% Off", "Site 1", "Site 10", "Site 3", "Site 4",
                                    "Site 5", "Site 6", "Site 7", "Site 8", "Site 9"}) {
        FleetRow row;
        row.name = name;
        row.state = "on air";
        row.screen = "screen.jpg";
        rows.push_back(row);
    }
    // Twelve rows at four a page make three pages. No row has trouble, so the order is by name
    // alone: Outlet and Sites 1 to 3, then 4 to 7, then 8 to 11.
    for (const size_t perPage : {kFleetPageRows, size_t{4}}) {
        const std::string pages = folder + "/pages-" + std::to_string(perPage);
        fs::create_directories(pages);
        for (const PageFile& file : fleetPages(rows, "2026-12-15 11:00:00", {}, perPage)) writeFile(pages + "/" + file.name, file.text);
        // The rows name their picture by a relative path, so each folder of pages needs its own
        // copy.
        ASSERT_EQ(std::system(("/usr/bin/convert -size 64x36 gradient:navy-orange '" + pages + "/screen.jpg'").c_str()), 0);
    }
    struct Case {
        size_t perPage;
        std::string address;
        std::vector<std::string> shown;
        std::string matches;
    };
    for (const Case& c : {
             // In "outlet%2050%%20off" each %20 becomes a space, while the "%" before the second
             // one starts no escape and stays, giving "outlet 50% off"; case does not matter. The
             // same filter "50%" on fleet-3.html finds a row that stands on the first page. "site"
             // matches 11 of the 12 names, but only as many rows as a page holds are shown.
             Case{kFleetPageRows, "index.html#filter=50%", {"Outlet 50% Off (picture)"}, "no line"},
             Case{kFleetPageRows, "index.html#filter=site%201", {"Site 1 (picture)", "Site 10 (picture)", "Site 11 (picture)"}, "no line"},
             Case{kFleetPageRows, "index.html#filter=outlet%2050%%20off", {"Outlet 50% Off (picture)"}, "no line"},
             Case{4, "index.html", {"Outlet 50% Off (picture)", "Site 1 (picture)", "Site 2 (picture)", "Site 3 (picture)"}, "hidden"},
             Case{4, "fleet-3.html", {"Site 8 (picture)", "Site 9 (picture)", "Site 10 (picture)", "Site 11 (picture)"}, "hidden"},
             Case{4, "fleet-3.html#filter=50%", {"Outlet 50% Off (picture)"}, "1 site matches."},
             Case{4, "index.html#filter=site%201", {"Site 1 (picture)", "Site 10 (picture)", "Site 11 (picture)"}, "3 sites match."},
             Case{4, "index.html#filter=site",
                  {"Site 1 (picture)", "Site 2 (picture)", "Site 3 (picture)", "Site 4 (picture)"},
                  "The first 4 of 11 sites that match; type more of the name."},
             Case{4, "fleet-2.html#filter=nowhere", {}, "0 sites match."},
         }) {
        const std::string home = folder + "/browser";
        fs::create_directories(home);
        // A window tall enough for every row: their pictures come at once.
        const std::string dom = chromium(home, "--window-size=800,2400 --dump-dom", folder + "/pages-" + std::to_string(c.perPage) + "/" + c.address);
        EXPECT_EQ(shownRows(dom), c.shown) << c.address << "\n" << dom;
        EXPECT_EQ(matchesLine(dom), c.matches) << c.address;
    }
}
