// The fleet page of the real binary as a browser shows it: headless Chromium
// renders index.html, the test reads the rendered page, and keeps a
// screenshot for the operator guide in build/artefacts/.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>

#include "fleet_fixture.h"
#include "support/program_run.h"

namespace fs = std::filesystem;

namespace {

// The profile lives under home, so the runs of one test share it. The options go to the shell
// unquoted and may hold several switches, while the page is a path in single quotes and must not
// contain one. Errors are dropped, so the caller gets only what Chromium prints, such as the DOM.
std::string chromium(const std::string& home, const std::string& options, const std::string& page) {
    return commandOutput("HOME=" + home + " /usr/bin/chromium --headless --no-sandbox --disable-gpu --disable-quic"
                         " --no-first-run --disable-background-networking --disable-component-update --disable-sync"
                         " --user-data-dir=" + home + "/profile " + options + " 'file://" + page + "' 2>/dev/null");
}

}  // namespace

TEST_F(FleetTest, BrowserShowsEachSitesStateAndSiteTextsAsText) {
    if (!fs::exists("/usr/bin/chromium")) GTEST_SKIP() << "Chromium is not installed";
    // Read once, so the fleet's day and the day page looked up further down stay the same even if
    // midnight passes during the test.
    const int64_t wallClock = static_cast<int64_t>(std::time(nullptr));
    makeFleet(addDays(dayFromEpoch(static_cast<long>(wallClock / 86400)), -1), wallClock);
    writeFile(siteFolder(kOnAir) + "/Tovashel-Screen.jpg", "");
    ASSERT_EQ(std::system(("/usr/bin/convert -size 640x360 gradient:navy-orange '" + siteFolder(kOnAir) +
                           "/Tovashel-Screen.jpg' 2>/dev/null").c_str()), 0);

    const std::string printed = commandOutput("'" TOVASHEL_REPORT_BINARY "' --state '" + folder + "/state' '" + server + "' '" + out + "'");
    EXPECT_EQ(printed, "read 6 of 6 files (6 new, 0 grown, 0 again), 283 lines, 275 plays, 0 lines skipped; 3 sites\n");

    const std::string home = folder + "/browser";
    fs::create_directories(home);
    const std::string dom = chromium(home, "--dump-dom", out + "/index.html");
    std::vector<std::string> rows;
    // Group 1 is the site's name, group 2 its state. The lazy [\s\S]*? crosses line ends, which a
    // dot would not, and stops at the first state cell after the name.
    const std::regex row(R"re(<tr class="site [a-z-]+">\s*<td class="name"><a href="[^"]*">([^<]*)</a>[\s\S]*?<td class="state">([a-z ]+)<)re");
    for (auto at = std::sregex_iterator(dom.begin(), dom.end(), row); at != std::sregex_iterator(); ++at) {
        rows.push_back((*at)[2].str() + ": " + (*at)[1].str());
    }
    // The dumped DOM escapes <, > and & in text but leaves quotes as they are. The order of the
    // rows is checked too.
    EXPECT_EQ(rows, (std::vector<std::string>{"silent: Lobby &lt;script&gt;document.title='owned'",
                                              "late: Airport Hall", "on air: Main Street"}))
        << dom;
    // The name stayed text: no script of its own ran or was made.
    EXPECT_NE(dom.find("<title>Fleet report</title>"), std::string::npos);
    // Equal first and last positions rule out a second script tag; the site's name does not count,
    // as it reads &lt;script here.
    EXPECT_EQ(dom.find("<script"), dom.rfind("<script")) << "the filter's script, and no other";

    // The filter, given in the address: only the rows whose name holds it show.
    const std::string filtered = chromium(home, "--dump-dom", out + "/index.html#filter=airport");
    std::vector<std::string> shown;
    // The tag must close right after its class, so a row that carries a further attribute, such as
    // hidden, does not match.
    const std::regex visible(R"re(<tr class="site [a-z-]+">\s*<td class="name"><a href="[^"]*">([^<]*)</a>)re");
    for (auto at = std::sregex_iterator(filtered.begin(), filtered.end(), visible); at != std::sregex_iterator(); ++at) {
        shown.push_back((*at)[1].str());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Airport Hall"})) << filtered;
    EXPECT_NE(dom.find("say \"hi\" &amp; go.jpg"), std::string::npos);

    // The space in the site's name is written _20 in the folder's name.
    const std::string day = chromium(home, "--dump-dom", out + "/sites/Main_20Street/" +
                                                             isoDay(addDays(dayFromEpoch(wallClock / 86400), -1)) + ".html");
    EXPECT_NE(day.find("<td class=\"item\">say \"hi\" &amp; go.jpg</td>"), std::string::npos) << day;
    EXPECT_NE(day.find("<td class=\"item\">caf\xC3\xA9.jpg</td>"), std::string::npos) << day;

    fs::create_directories(ARTEFACTS_FOLDER);
    const std::string shot = std::string(ARTEFACTS_FOLDER) + "/fleet-report.png";
    // A screenshot left by an earlier run would satisfy the check below.
    fs::remove(shot);
    chromium(home, "--screenshot=" + shot + " --window-size=1280,640", out + "/index.html");
    EXPECT_TRUE(fs::exists(shot));
}
