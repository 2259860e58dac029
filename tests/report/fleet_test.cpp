// The report over a fleet whose logs the player's own writer made: counts
// equal to the show logs item by item, in SQLite and in PostgreSQL; a run
// after one more day reads only that day; bad input is skipped and named.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "common/content_manifest.h"
#include "fleet_fixture.h"
#include "postgres_server.h"
#include "report/core/pages.h"
#include "report/core/report_run.h"
#include "report/database/poco_report_store.h"

namespace fs = std::filesystem;

namespace {

const Day kYesterday{2026, 12, 14};
const int64_t kNow = utcSeconds({2026, 12, 15}, 11 * 3600);

// Gives each test the fleet of makeFleet but leaves the run to the test, which can first change
// files, statuses or `now`. Store and output folder are passed in, so one test can hold several
// runs side by side and compare them.
class ReportFleetTest : public FleetTest {
protected:
    void SetUp() override {
        FleetTest::SetUp();
        makeFleet(kYesterday, kNow);
    }

    // `now` is read at the call, so a test moves the report's clock by changing it between runs.
    // logLines is replaced each time and holds the lines of the latest run.
    RunResult run(ReportStore& store, const std::string& output, const std::string& contentFolder = "") {
        ReportLog log(output + "/tovashel-report.log");
        fs::create_directories(output);
        RunResult result = runReport({server, output, now, contentFolder}, store, log);
        logLines = log.lines();
        return result;
    }
    // Opening the same output folder again gives the same database file, with what earlier runs
    // counted; another folder starts from nothing.
    std::unique_ptr<PocoReportStore> sqlite(const std::string& output) {
        fs::create_directories(output);
        return PocoReportStore::openSqlite(output + "/tovashel-report.sqlite");
    }

    std::vector<std::string> logLines;
};

}  // namespace

TEST_F(ReportFleetTest, CountsEqualTheShowLogsItemByItem) {
    auto store = sqlite(out);
    const RunResult result = run(*store, out);
    EXPECT_EQ(result.sites, 3);
    const PlayCounts expected = countsInLogs();
    // Ten keys of site, day and item: three items on each of Main Street's two days, one and two
    // on Airport Hall's, one for the silent site. The fixed number keeps two empty maps from
    // passing as equal.
    ASSERT_EQ(expected.size(), 10u);
    EXPECT_EQ(countsInStore(*store), expected);

    // Yesterday's 121 lines split into 41, 40 and 40. The gap from 11 to 13 o'clock leaves no mark
    // here, as a row has just the first and last time. The item with quotes is enclosed in quotes
    // with its own doubled, and the Latin-1 name comes out as UTF-8.
    EXPECT_EQ(readFile(out + "/sites/Main_20Street/2026-12-14.csv"),
              "site,date,item,plays,first,last,utc_offset\r\n"
              "Main Street,2026-12-14,caf\xC3\xA9.jpg,40,08:10:00,19:55:00,+00:00\r\n"
              "Main Street,2026-12-14,intro.mp4,41,08:00:00,20:00:00,+00:00\r\n"
              "Main Street,2026-12-14,\"say \"\"hi\"\" & go.jpg\",40,08:05:00,19:50:00,+00:00\r\n");
    // A range over all sites, the silent one without a known offset.
    EXPECT_EQ(rangeCsv(*store, "", {2026, 12, 12}, {2026, 12, 13}),
              "site,date,item,plays,first,last,utc_offset\r\n"
              "Airport Hall,2026-12-12,menu.jpg,37,09:00:00,18:00:00,+00:00\r\n"
              "Lobby <script>document.title='owned',2026-12-13,welcome.jpg,7,10:00:00,12:00:00,\r\n"
              "Main Street,2026-12-13,caf\xC3\xA9.jpg,24,08:20:00,19:50:00,+00:00\r\n"
              "Main Street,2026-12-13,intro.mp4,25,08:00:00,20:00:00,+00:00\r\n"
              "Main Street,2026-12-13,\"say \"\"hi\"\" & go.jpg\",24,08:10:00,19:40:00,+00:00\r\n");
}

TEST_F(ReportFleetTest, FleetPageRowsAndSitePageGaps) {
    auto store = sqlite(out);
    run(*store, out);
    const std::string page = readFile(out + "/index.html");
    std::vector<std::string> rows;
    // Takes the state from the row's class and the name from its link. The name may hold no "<",
    // so a site name written without escaping would drop out of the list and fail the comparison.
    const std::regex row(R"re(<tr class="site ([a-z-]+)">\s*<td class="name"><a href="[^"]*">([^<]*)</a>)re");
    for (auto at = std::sregex_iterator(page.begin(), page.end(), row); at != std::sregex_iterator(); ++at) {
        rows.push_back((*at)[1].str() + " " + (*at)[2].str());
    }
    // Trouble first: silent, late, then failures yesterday (Main Street had one).
    EXPECT_EQ(rows, (std::vector<std::string>{"silent Lobby &lt;script&gt;document.title=&apos;owned&apos;",
                                              "late Airport Hall", "on-air Main Street"}));
    EXPECT_NE(page.find("<p id=\"summary\">3 sites: 1 silent, 1 late, 1 with failures yesterday or missing days, "
                        "0 without trouble; 1 on air</p>"),
              std::string::npos);
    // The first and the last match are at one place, so there are not two script tags. The silent
    // site's name would add a second one if it reached the page unescaped.
    EXPECT_EQ(page.find("<script"), page.rfind("<script")) << "the filter's script, and no other";
    // The silent site's last log is from the 13th, so yesterday's is missing. Airport Hall has
    // logs of the 12th and the 14th: last night's arrived, yet the day between is named as
    // missing.
    EXPECT_NE(page.find("<td class=\"logs\">missing<div class=\"small\">missing days: 2026-12-14</div>"), std::string::npos);
    EXPECT_NE(page.find("<td class=\"logs\">arrived<div class=\"small\">missing days: 2026-12-13</div>"), std::string::npos);
    // The failure of yesterday comes from the program log with its time and text, the "today 0"
    // from the status.
    EXPECT_NE(page.find("<td class=\"failures\">1<div class=\"small\">20:00:00 ftpConnect Got An Exception Connection "
                        "refused; today 0</div>"),
              std::string::npos);
    EXPECT_NE(page.find("<td class=\"on-screen\">say &quot;hi&quot; &amp; go.jpg"), std::string::npos);
    EXPECT_NE(page.find("<td class=\"disk\">52.0 GB</td>"), std::string::npos);
    EXPECT_NE(page.find("<td class=\"player\">1.0.0.1</td>"), std::string::npos);
    EXPECT_NE(page.find("<td class=\"player\">unknown</td>"), std::string::npos) << "Airport Hall's status gives none";

    const std::string site = readFile(out + "/sites/Main_20Street/index.html");
    // Main Street's lines stop before 11:00 and go on at 13:00, so the hours 11 and 12 are the
    // gap; the hours before 8 and after 20 are not listed.
    EXPECT_NE(site.find("<ul id=\"gaps\"><li>2026-12-14: 11:00, 12:00</li></ul>"), std::string::npos);
    EXPECT_NE(site.find("<title>2026-12-14 11:00: no show line while the show was on</title>"), std::string::npos);
    const std::string day = readFile(out + "/sites/Main_20Street/2026-12-14.html");
    EXPECT_NE(day.find("<td class=\"item\">say &quot;hi&quot; &amp; go.jpg</td><td class=\"number\">40</td>"),
              std::string::npos);
}

// Past a page of sites the fleet page comes in pages; once the fleet is
// smaller again, the pages it no longer fills go, and so does the list of
// all sites. Files of other names stay.
TEST_F(ReportFleetTest, FleetPagesFollowTheFleetsSize) {
    // Fills one page and a single row of the next: with the three sites of makeFleet that is 498
    // kiosks and 501 sites, as the expected texts below have it.
    const size_t added = kFleetPageRows + 1 - 3;
    for (size_t i = 1; i <= added; ++i) {
        const std::string site = "Kiosk " + std::to_string(i);
        // writeStatus creates no folder, and the kiosks have no playDay to do so.
        fs::create_directories(siteFolder(site));
        writeStatus(site, "site=" + site + "\nversion=1.0.0.1\nutc_offset=+00:00\n", 60);
    }
    fs::create_directories(out);
    // A leftover page with a number beyond this fleet's last page, which the first run has to
    // remove. The next file differs from it just in having no number in its name, and has to stay.
    writeFile(out + "/fleet-7.html", "a page of a larger fleet");
    writeFile(out + "/fleet-notes.html", "the operator's own");
    auto store = sqlite(out);
    run(*store, out);
    const auto fleetFiles = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(out)) {
            const std::string name = entry.path().filename().string();
            // Leaves out the database, the log and the sites folder, which lie in the same place.
            if (name.rfind("fleet", 0) == 0 || name == "index.html") names.push_back(name);
        }
        // A directory is listed in no fixed order, so the names are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        return names;
    };
    EXPECT_EQ(fleetFiles(), (std::vector<std::string>{"fleet-2.html", "fleet-notes.html", "fleet-sites.js", "fleet.json",
                                                      "fleet.prom", "index.html"}));
    const std::string second = readFile(out + "/fleet-2.html");
    // The silent and the late site, the kiosks without logs, then Main Street with its failure.
    EXPECT_NE(second.find("<nav class=\"pages\">Sites 501–501 of 501, trouble first."), std::string::npos);
    // Silent, late and 498 kiosks make 500 rows on the first page; Main Street, whose only trouble
    // is a failure, is the one row of the second.
    EXPECT_NE(second.find(">Main Street</a>"), std::string::npos) << second;
    EXPECT_NE(readFile(out + "/index.html").find(">Kiosk 498</a>"), std::string::npos);
    // Position 0 means that the file begins with this text. The name stands in a JavaScript string
    // here, so its single quotes are escaped with backslashes and not as HTML.
    EXPECT_EQ(readFile(out + "/fleet-sites.js").find("fleetSites([\n['Lobby <script>document.title=\\'owned\\'',"), 0u);

    // The same store runs again without the kiosks. The store has met them, yet the page has to go
    // back to three sites, so the fleet's size follows the folders on the server.
    for (size_t i = 1; i <= added; ++i) fs::remove_all(siteFolder("Kiosk " + std::to_string(i)));
    run(*store, out);
    EXPECT_EQ(fleetFiles(), (std::vector<std::string>{"fleet-notes.html", "fleet.json", "fleet.prom", "index.html"}));
    const std::string page = readFile(out + "/index.html");
    EXPECT_EQ(page.find("<nav"), std::string::npos);
    EXPECT_NE(page.find("<p id=\"summary\">3 sites:"), std::string::npos);
}

TEST_F(ReportFleetTest, SecondRunAfterOneMoreDayReadsOnlyItsFiles) {
    auto store = sqlite(out);
    const RunResult first = run(*store, out);
    EXPECT_EQ(first.ingest.filesNew, 6);

    const Day today{2026, 12, 15};
    playDay(kOnAir, today, {{8 * 3600, 9 * 3600}}, 600, kItems, {"BOJ  v1.0.0.1"});
    playDay(kLate, today, {{9 * 3600, 10 * 3600}}, 900, {"menu.jpg"});
    // One day on, so that the new logs are yesterday's for the second run.
    now += 86400;
    const RunResult second = run(*store, out);
    // Main Street adds a show log and a program log, Airport Hall a show log. The six files of the
    // first run must be recognised as unchanged, or their plays would be counted again.
    EXPECT_EQ(second.ingest.filesRead(), 3);
    EXPECT_EQ(second.ingest.filesNew, 3);
    EXPECT_EQ(second.ingest.filesUnchanged, 6);
    // From 8 to 9 o'clock every 600 seconds makes 7 lines, from 9 to 10 every 900 seconds makes 5,
    // both ends included.
    EXPECT_EQ(second.ingest.playsCounted, 7 + 5);

    // A store that reads the nine files at one go has to agree with the one that read six and then
    // three, in its counts and in the day's file.
    auto fresh = sqlite(folder + "/scratch");
    run(*fresh, folder + "/scratch");
    EXPECT_EQ(countsInStore(*store), countsInStore(*fresh));
    EXPECT_EQ(countsInStore(*store), countsInLogs());
    EXPECT_EQ(readFile(out + "/sites/Main_20Street/2026-12-15.csv"),
              readFile(folder + "/scratch/sites/Main_20Street/2026-12-15.csv"));
}

// The server's copy of a file changes between runs in three ways: it grows
// (an upload under way), it is sent again after itself (the player appends),
// or it is replaced by another.
TEST_F(ReportFleetTest, GrownResentAndReplacedFilesCountOnce) {
    auto store = sqlite(out);
    const std::string path = siteFolder(kLate) + "/VidShows-20261214.Log";
    const std::string whole = readFile(path);
    // Two characters of the line end and five of "12/14" make the 7. `cut` therefore lies inside a
    // line, and lastWhole, found by searching back from there, is five bytes earlier, at that
    // line's start.
    const size_t cut = whole.find("\r\n", whole.size() / 2) + 7;  // a line cut after its month and day
    const size_t lastWhole = whole.rfind("\r\n", cut) + 2;
    writeFile(path, whole.substr(0, lastWhole));
    // Counted while the file ends with a whole line: countsInLogs cannot take the five characters
    // "12/14" as a line. The file is then written again with them, and the report must arrive at
    // the same counts.
    const PlayCounts partial = countsInLogs();
    writeFile(path, whole.substr(0, cut));
    run(*store, out);
    EXPECT_EQ(countsInStore(*store), partial);

    // The rest arrives: read from where the first run stopped.
    std::ofstream(path, std::ios::app | std::ios::binary) << whole.substr(cut);
    RunResult grown = run(*store, out);
    EXPECT_EQ(grown.ingest.filesGrown, 1);
    // Reading resumes at the start of the cut line, not at the end of the file as the first run
    // saw it, so its five bytes are read again and the line is counted whole.
    EXPECT_EQ(grown.ingest.bytesRead, static_cast<int64_t>(whole.size() - lastWhole));
    EXPECT_EQ(countsInStore(*store), countsInLogs());
    // Kept for the next step, because countsInLogs counts each line it finds and would give double
    // plays once the file contains itself twice.
    const PlayCounts once = countsInLogs();

    // Sent once more after itself: the lines are not counted twice.
    std::ofstream(path, std::ios::app | std::ios::binary) << whole;
    run(*store, out);
    EXPECT_EQ(countsInStore(*store), once);

    // Replaced by a shorter file of the same day: read again from its start.
    writeFile(path, "Video Player Log For Site Airport Hall\r\n12/14/26 09:00:00 menu.jpg\r\n");
    const RunResult replaced = run(*store, out);
    // A file shorter than what was read before cannot have grown. Its old counts must go before
    // the new ones are stored: that day had 19 plays of menu.jpg and 18 of offer.mp4, and one play
    // of menu.jpg remains.
    EXPECT_EQ(replaced.ingest.filesReadAgain, 1);
    EXPECT_EQ(countsInStore(*store), countsInLogs());
    EXPECT_EQ(countsInStore(*store)[std::make_tuple(kLate, std::string("2026-12-14"), std::string("menu.jpg"))],
              "1 09:00:00 09:00:00");
}

TEST_F(ReportFleetTest, BadInputIsSkippedWithALineAndCountsNothing) {
    // Counted before the bad input is written. countsInLogs opens each entry of the server folder
    // as a directory and cuts lines at fixed places, so welcome.msg or the line "garbage" would
    // make it throw.
    const PlayCounts expected = countsInLogs();
    fs::create_directories(server + "/.cache");
    fs::create_directories(server + "/lost+found");
    writeFile(server + "/welcome.msg", "hello");
    // The name is that of a show log and the content is not, so the file must be judged by what is
    // in it.
    writeFile(siteFolder(kOnAir) + "/VidShows-20261201.Log", "\x89PNG\r\n\x1a\n");
    writeFile(siteFolder(kOnAir) + "/notes.txt", "x");
    // A day so far that upload-logs sent is neither counted nor named.
    writeFile(siteFolder(kLate) + "/VidShows-20261210-now-093000.Log",
              "Video Player Log For Site Airport Hall\r\n12/10/26 09:00:00 menu.jpg\r\n");
    writeFile(siteFolder(kLate) + "/VidShows-20261210.Log",
              "Video Player Log For Site Airport Hall\r\n12/10/26 09:00:00 menu.jpg\r\ngarbage\r\n12/10/26 25:00:00 x\r\n");
    auto store = sqlite(out);
    run(*store, out);
    PlayCounts withGood = expected;
    withGood[{kLate, "2026-12-10", "menu.jpg"}] = "1 09:00:00 09:00:00";
    EXPECT_EQ(countsInStore(*store), withGood);
    // The order is part of the check: first the entries passed over while the folders are listed,
    // then the remarks from reading, then the summary. The 8 files are the fleet's six and the two
    // dated 20261201 and 20261210; the "-now-" copy is not among them. One good line raises the
    // plays from 275 to 276, and the two skipped folders do not raise the 3 sites.
    EXPECT_EQ(logLines, (std::vector<std::string>{
                            "skipped folder .cache: not a site's name",
                            "skipped Main Street/notes.txt: not a file a site sends",
                            "skipped folder lost+found: holds no log and no status of a site",
                            "skipped welcome.msg: not a folder",
                            "skipped in Airport Hall/VidShows-20261210.Log line 3: not a log line, skipped",
                            "skipped in Airport Hall/VidShows-20261210.Log line 4: not a log line, skipped",
                            "skipped Main Street/VidShows-20261201.Log: not a show log",
                            "read 7 of 8 files (7 new, 0 grown, 0 again), 288 lines, 276 plays, 2 lines skipped; 3 sites",
                        }));
}

TEST_F(ReportFleetTest, SameCountsInPostgreSQL) {
    if (!PostgresServer::available()) GTEST_SKIP() << "PostgreSQL 15's server is not installed";
    // Declared before the stores, because locals are destroyed in reverse order and the stores
    // must go while the server object still exists.
    PostgresServer postgres;
    ASSERT_EQ(postgres.start(), "");
    auto store = PocoReportStore::openPostgres(postgres.connection());
    run(*store, out);
    EXPECT_EQ(countsInStore(*store), countsInLogs());
    EXPECT_EQ(rangeCsv(*store, kSilent, {2026, 12, 13}, {2026, 12, 13}),
              "site,date,item,plays,first,last,utc_offset\r\n"
              "Lobby <script>document.title='owned',2026-12-13,welcome.jpg,7,10:00:00,12:00:00,\r\n");

    // A second report machine on the same database reads nothing again.
    auto second = PocoReportStore::openPostgres(postgres.connection());
    // What has been read is remembered in the database, not in the output folder, so another store
    // and an empty folder still find the six files unchanged.
    const RunResult again = run(*second, folder + "/second");
    EXPECT_EQ(again.ingest.filesRead(), 0);
    EXPECT_EQ(again.ingest.filesUnchanged, 6);
    EXPECT_GT(second->sizeBytes(), 0);
}

// Each site's content from its status, against the version published when
// --content names the publish tool's folder. Players from before content
// delivery send none of the keys: they are behind any published version.
TEST_F(ReportFleetTest, ContentVersionOfEachSiteAgainstThePublishedOne) {
    const std::string mainStreet =
        "site=Main Street\nversion=1.0.0.1\nlocal_time=2026-12-15 11:00:00 +00:00\nutc_offset=+00:00\n"
        "status_interval_minutes=5\n";
    // Keys of a site that has finished a switch to "spring". The cases add them to Main Street's
    // status, some with a set id after them.
    const std::string current =
        "content_version=spring\ncontent_state=idle\ncontent_switched_at=2026-12-15 03:10:00 +00:00\n";
    const std::string published = folder + "/published", cut = folder + "/cut", empty = folder + "/empty";
    for (const std::string& made : {published, cut, empty}) fs::create_directories(made);
    writeFile(published + "/Tovashel-Content.txt", manifestText({"spring", {}}));
    // The first 40 characters of a manifest, as a copy broken off would leave it. The report has
    // to call it not whole and must not compare sites with "summer".
    writeFile(cut + "/Tovashel-Content.txt", manifestText({"summer", {}}).substr(0, 40));
    // The keys added to the status, the content folder given to the report, and then what the page
    // must show: the two cells of Main Street's row and the paragraph on the published content.
    struct Case {
        std::string keys, content, version, sync, paragraph;
    };
    const std::string behind = "<div class=\"behind\">content behind</div>";
    const std::string idle = "idle<div class=\"small\">switched 2026-12-15 03:10:00 +00:00</div>";
    const std::string spring = "<p id=\"content\">Published content: version spring.</p>";
    for (const Case& c : {
             // Without a content folder a site is not called behind, whatever its keys say. The
             // same empty keys turn into "content behind" below, once "spring" is published.
             Case{"", "", "", "<div class=\"small\"></div>", ""},
             Case{current, "", "spring", idle, ""},
             Case{current, published, "spring", idle, spring},
             Case{"content_version=winter\ncontent_state=fetching 1048576 of 7340032 bytes\n", published,
                  "winter" + behind, "fetching 1048576 of 7340032 bytes<div class=\"small\"></div>", spring},
             Case{"content_version=winter\ncontent_state=refused: not sorted: Slides/a.jpg\n", published,
                  "winter" + behind, "refused: not sorted: Slides/a.jpg<div class=\"small\"></div>", spring},
             Case{"", published, behind, "<div class=\"small\"></div>", spring},
             // The set id the player gives decides: a version text used twice cannot hide a site on the first.
             Case{current + "content_set=" + manifestSetId(manifestText({"spring", {}})) + "\n", published, "spring", idle,
                  spring},
             Case{current + "content_set=0123456789abcdef\n", published, "spring" + behind, idle, spring},
             Case{current, cut, "spring", idle,
                  "<p id=\"content\">Published content not read: " + cut + "/Tovashel-Content.txt: not whole.</p>"},
             Case{"", empty, "", "<div class=\"small\"></div>",
                  "<p id=\"content\">Published content not read: " + empty +
                      "/Tovashel-Content.txt: No such file or directory.</p>"},
         }) {
        writeStatus(kOnAir, mainStreet + c.keys, 60);
        // The cases share one database. After the first the logs are unchanged, and just the
        // status and the content folder differ, so the page has to follow those two at each run.
        auto store = sqlite(out);
        run(*store, out, c.content);
        const std::string page = readFile(out + "/index.html");
        const size_t row = page.find(">Main Street</a>");
        ASSERT_NE(row, std::string::npos);
        // The search starts at Main Street's link, so the first cell of that kind is its own and
        // not one of a row above. "no cell" keeps a missing cell apart from an empty one, which
        // some cases expect.
        const auto cell = [&](const std::string& kind) {
            const std::string head = "<td class=\"" + kind + "\">";
            const size_t start = page.find(head, row);
            return start == std::string::npos ? "no cell" : page.substr(start + head.size(), page.find("</td>", start) - start - head.size());
        };
        EXPECT_EQ(cell("content"), c.version) << c.keys << c.content;
        EXPECT_EQ(cell("sync"), c.sync) << c.keys << c.content;
        const size_t paragraph = page.find("<p id=\"content\">");
        // The 4 is the length of the closing tag, which belongs to the compared text. A page
        // without the paragraph gives an empty text, as the first two cases expect.
        EXPECT_EQ(paragraph == std::string::npos ? "" : page.substr(paragraph, page.find("</p>", paragraph) + 4 - paragraph),
                  c.paragraph) << c.keys << c.content;
        // Taken from the expected paragraph: where the page says the content was not read, the
        // run's log must say so exactly once, and otherwise not at all.
        const bool notRead = c.paragraph.find("not read") != std::string::npos;
        EXPECT_EQ(std::count_if(logLines.begin(), logLines.end(),
                                [](const std::string& line) { return line.find("published content not read: ") == 0; }),
                  notRead ? 1 : 0);
    }
}
