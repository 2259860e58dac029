// What a site can upload to hurt the report: each hostile site folder beside
// the good fleet, with what must hold after the real binary's runs over all
// of them at once. The good sites' counts must come through untouched.
#include <gtest/gtest.h>

#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "fleet_fixture.h"
#include "report/core/ingest.h"
#include "report/core/log_reader.h"
#include "report/core/server_folder.h"
#include "report/database/poco_report_store.h"
#include "support/program_run.h"

namespace fs = std::filesystem;

namespace {

const Day kYesterday{2026, 12, 14};
const std::string kShowHeader = "Video Player Log For Site ";

// Makes a show log's text: the header line, then the given lines, each ended by CRLF. With no
// lines it is a valid log without plays, which the cases use to give a folder something a site
// would send.
std::string showLog(const std::string& site, const std::vector<std::string>& lines) {
    std::string text = kShowHeader + site + "\r\n";
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// What both runs of the binary left behind, collected once and handed to the checks of each case.
struct Outcome {
    std::string printed;  // the binary's output and exit code, of the first run
    std::string log;      // the report's log after both runs
    std::string secondRunLog;  // what the second run added to it
    std::string csv;      // every play of the fleet, from the --csv option
    std::string out;      // the output folder
};

// One kind of bad upload. `make` plants it before the first run, `betweenRuns` may change it
// before the second, and `holds` checks the results after both. The cases share the same two runs,
// so each needs a site folder of its own.
struct HostileCase {
    std::string what;
    std::function<void()> make;
    std::function<void(const Outcome&)> holds;
    std::function<void()> betweenRuns = [] {};
};

// Adds a folder beside the server folder, with files named as a site would name them and the
// marker "outside-secret" in their content. The report reaches them only by following a link, so
// the marker in its output shows that one was followed.
class HostileFleetTest : public FleetTest {
protected:
    void SetUp() override {
        FleetTest::SetUp();
        makeFleet(kYesterday, utcSeconds({2026, 12, 15}, 11 * 3600));
        outside = folder + "/outside";
        fs::create_directories(outside);
        writeFile(outside + "/VidShows-20261214.Log", showLog("Elsewhere", {"12/14/26 09:00:00 outside-secret.jpg"}));
        writeFile(outside + "/Tovashel-Status.txt", "on_screen=outside-secret.jpg\n");
        writeFile(outside + "/Tovashel-Screen.jpg", "outside-secret picture");
    }

    // Runs the real binary through the shell. The timeout turns a hanging run into a non-zero exit
    // code, standard error is merged into the output, and the final echo puts the exit code in the
    // text for the tests to look for. Without an argument the state goes to state(). Paths stand
    // in single quotes, so they must not contain one.
    std::string runBinary(const std::string& stateFolder = "") const {
        return commandOutput("timeout 120 '" TOVASHEL_REPORT_BINARY "' --state '" +
                             (stateFolder.empty() ? state() : stateFolder) + "' --csv '" + folder +
                             "/all.csv' --from 2026-01-01 --to 2027-12-31 '" + server + "' '" + out +
                             "' 2>&1; echo exit $?");
    }
    std::string state() const { return folder + "/state"; }
    std::string logPath() const { return state() + "/tovashel-report.log"; }

    std::string outside;
};

}  // namespace

TEST_F(HostileFleetTest, EachHostileFolderIsBoundedAndTheFleetsCountsStay) {
    const PlayCounts goodCounts = countsInLogs();
    const std::vector<HostileCase> cases = {
        {"links named like a site's files",
         [&] {
             const std::string site = siteFolder("Link Site");
             fs::create_directories(site);
             writeFile(site + "/VidShows-20261213.Log", showLog("Link Site", {"12/13/26 09:00:00 own.jpg"}));
             for (const char* name : {"VidShows-20261214.Log", "Tovashel-Status.txt", "Tovashel-Screen.jpg"}) {
                 fs::create_symlink(outside + "/" + name, site + "/" + name);
             }
         },
         [](const Outcome& o) {
             EXPECT_TRUE(contains(o.csv, "Link Site,2026-12-13,own.jpg,1,09:00:00,09:00:00,\r\n")) << o.csv;
             for (const char* name : {"VidShows-20261214.Log", "Tovashel-Status.txt", "Tovashel-Screen.jpg"}) {
                 EXPECT_TRUE(contains(o.log, "skipped Link Site/" + std::string(name) + ": a link, not followed\n"))
                     << o.log;
             }
             EXPECT_FALSE(fs::exists(o.out + "/sites/Link_20Site/screen.jpg"));
             EXPECT_FALSE(contains(o.secondRunLog, "Link Site")) << "named once, not at every run";
         }},
        {"a site folder that is a link",
         [&] { fs::create_directory_symlink(outside, siteFolder("Linked Folder")); },
         [](const Outcome& o) {
             EXPECT_TRUE(contains(o.log, "skipped Linked Folder: a link, not followed\n")) << o.log;
             EXPECT_FALSE(fs::exists(o.out + "/sites/Linked_20Folder"));
         }},
        {"a FIFO named like a log",
         [&] {
             const std::string site = siteFolder("Fifo Site");
             fs::create_directories(site);
             writeFile(site + "/VidShows-20261213.Log", showLog("Fifo Site", {"12/13/26 10:00:00 fifo-own.jpg"}));
             ASSERT_EQ(::mkfifo((site + "/VidShows-20261214.Log").c_str(), 0644), 0);
         },
         [](const Outcome& o) {
             EXPECT_TRUE(contains(o.csv, "Fifo Site,2026-12-13,fifo-own.jpg,1,")) << o.csv;
             EXPECT_TRUE(contains(o.log, "skipped Fifo Site/VidShows-20261214.Log: not a regular file\n")) << o.log;
         }},
        {"names a spreadsheet would run as formulas",
         [&] {
             fs::create_directories(siteFolder("=1+2"));
             writeFile(siteFolder("=1+2") + "/VidShows-20261214.Log",
                       showLog("=1+2", {"12/14/26 09:00:00 =HYPERLINK(\"http://x\")", "12/14/26 09:00:01 +1.jpg",
                                        "12/14/26 09:00:02 -1.jpg", "12/14/26 09:00:03 @SUM(A1)",
                                        "12/14/26 09:00:04 \tcmd.jpg", "12/14/26 09:00:05 a=b.jpg"}));
         },
         [&](const Outcome& o) {
             for (const char* row : {"'=1+2,2026-12-14,\"'=HYPERLINK(\"\"http://x\"\")\",1,", "'=1+2,2026-12-14,'+1.jpg,1,",
                                     "'=1+2,2026-12-14,'-1.jpg,1,", "'=1+2,2026-12-14,'@SUM(A1),1,",
                                     "'=1+2,2026-12-14,'\tcmd.jpg,1,", "'=1+2,2026-12-14,a=b.jpg,1,"}) {
                 EXPECT_TRUE(contains(o.csv, row)) << row;
                 EXPECT_TRUE(contains(readFile(o.out + "/sites/_3D1_2B2/2026-12-14.csv"), row)) << row;
             }
             // The pages show the names as they are.
             EXPECT_TRUE(contains(readFile(o.out + "/sites/_3D1_2B2/2026-12-14.html"),
                                  "<td class=\"item\">=HYPERLINK(&quot;http://x&quot;)</td>"));
         }},
        {"look-alike names in two encodings",
         [&] {
             for (const auto& [name, item] : {std::pair{std::string("Caf\xC3\xA9"), "utf8.jpg"}, {"Caf\xE9", "latin1.jpg"}}) {
                 fs::create_directories(siteFolder(name));
                 writeFile(siteFolder(name) + "/VidShows-20261214.Log",
                           showLog("Cafe", {"12/14/26 09:00:00 " + std::string(item), "12/14/26 09:00:10 " + std::string(item)}));
             }
         },
         [&](const Outcome& o) {
             EXPECT_TRUE(contains(o.csv, "Caf\xC3\xA9,2026-12-14,utf8.jpg,2,09:00:00,09:00:10,\r\n")) << o.csv;
             EXPECT_TRUE(contains(o.csv, "Caf\\xE9,2026-12-14,latin1.jpg,2,09:00:00,09:00:10,\r\n")) << o.csv;
             EXPECT_FALSE(contains(o.secondRunLog, "again from its start")) << o.secondRunLog;
             const std::string fleet = readFile(o.out + "/index.html");
             EXPECT_TRUE(contains(fleet, ">Caf\xC3\xA9</a>"));
             EXPECT_TRUE(contains(fleet, ">Caf\\xE9</a>"));
         }},
        {"a 150 MB file without a line end, which then gets one",
         [&] {
             const std::string path = siteFolder("No Line Ends") + "/VidShows-20261214.Log";
             fs::create_directories(siteFolder("No Line Ends"));
             writeFile(path, showLog("No Line Ends", {}));
             fs::resize_file(path, 150 << 20);  // sparse: quick to make, and no line end in it
         },
         [&](const Outcome& o) {
             EXPECT_TRUE(contains(o.log, "skipped in No Line Ends/VidShows-20261214.Log line 2: longer than 1024 bytes "
                                         "after its stamp, skipped\n")) << o.log;
             EXPECT_FALSE(contains(o.secondRunLog, "No Line Ends")) << o.secondRunLog;
             EXPECT_TRUE(contains(o.csv, "No Line Ends,2026-12-14,after.jpg,1,09:00:00,09:00:00,\r\n")) << o.csv;
         },
         [&] {
             std::ofstream(siteFolder("No Line Ends") + "/VidShows-20261214.Log", std::ios::app)
                 << "\r\n12/14/26 09:00:00 after.jpg\r\n";
         }},
        {"a 50 MB line between two good ones",
         [&] {
             fs::create_directories(siteFolder("Long Line"));
             writeFile(siteFolder("Long Line") + "/VidShows-20261214.Log",
                       showLog("Long Line", {"12/14/26 09:00:00 before.jpg", "12/14/26 09:00:01 " + std::string(50 << 20, 'x'),
                                             "12/14/26 09:00:02 after.jpg"}));
         },
         [&](const Outcome& o) {
             EXPECT_TRUE(contains(o.log, "skipped in Long Line/VidShows-20261214.Log line 3: longer than 1024 bytes "
                                         "after its stamp, skipped\n")) << o.log;
             EXPECT_TRUE(contains(o.csv, "Long Line,2026-12-14,before.jpg,1,")) << o.csv;
             EXPECT_TRUE(contains(o.csv, "Long Line,2026-12-14,after.jpg,1,")) << o.csv;
             EXPECT_FALSE(contains(o.csv, std::string(kMaxLineText + 1, 'x')));
         }},
        {"a 20 MB status file, and a long status value",
         [&] {
             fs::create_directories(siteFolder("Big Status"));
             writeFile(siteFolder("Big Status") + "/VidShows-20261214.Log", showLog("Big Status", {}));
             writeFile(siteFolder("Big Status") + "/Tovashel-Status.txt", "on_screen=" + std::string(20 << 20, 'y') + "\n");
             fs::create_directories(siteFolder("Long Value"));
             writeFile(siteFolder("Long Value") + "/Tovashel-Status.txt", "on_screen=" + std::string(5000, 'v') + "\n");
         },
         [&](const Outcome& o) {
             EXPECT_TRUE(contains(o.log, "skipped Big Status/Tovashel-Status.txt: larger than 64 KB\n")) << o.log;
             const std::string fleet = readFile(o.out + "/index.html");
             EXPECT_FALSE(contains(fleet, "yyy"));
             EXPECT_TRUE(contains(fleet, std::string(160, 'v') + "\u2026"));
             EXPECT_FALSE(contains(fleet, std::string(161, 'v')));
         }},
        {"control characters in file names",
         [&] {
             fs::create_directories(siteFolder("Control Chars"));
             writeFile(siteFolder("Control Chars") + "/VidShows-20261214.Log", showLog("Control Chars", {}));
             writeFile(siteFolder("Control Chars") + "/x\n2026-12-15 00:00:00 forged line", "");
             writeFile(siteFolder("Control Chars") + "/\x1B[31mred", "");
         },
         [&](const Outcome& o) {
             EXPECT_TRUE(contains(o.log, "skipped Control Chars/x\\x0A2026-12-15 00:00:00 forged line: not a file a site "
                                         "sends\n")) << o.log;
             EXPECT_TRUE(contains(o.log, "skipped Control Chars/\\x1B[31mred: not a file a site sends\n")) << o.log;
             EXPECT_FALSE(contains(o.log, "\n2026-12-15 00:00:00 forged")) << o.log;
             EXPECT_FALSE(contains(o.secondRunLog, "Control Chars")) << o.secondRunLog;
         }},
        {"an item named like the header",
         [&] {
             fs::create_directories(siteFolder("Header Inside"));
             writeFile(siteFolder("Header Inside") + "/VidShows-20261214.Log",
                       showLog("Header Inside", {"12/14/26 09:00:00 a.jpg", "12/14/26 09:00:05 " + kShowHeader + "Header Inside",
                                                 "12/14/26 09:00:10 b.jpg"}));
         },
         [&](const Outcome& o) {
             for (const std::string item : {"a.jpg", "b.jpg", "Video Player Log For Site Header Inside"}) {
                 EXPECT_TRUE(contains(o.csv, "Header Inside,2026-12-14," + item + ",1,")) << item << "\n" << o.csv;
             }
         }},
        {"more stray files than the log names",
         [&] {
             fs::create_directories(siteFolder("Strays"));
             writeFile(siteFolder("Strays") + "/VidShows-20261214.Log", showLog("Strays", {}));
             for (int i = 0; i < 150; ++i) writeFile(siteFolder("Strays") + "/stray-" + std::to_string(i), "");
         },
         [&](const Outcome& o) {
             size_t named = 0;
             for (size_t at = o.log.find("skipped Strays/stray-"); at != std::string::npos;
                  at = o.log.find("skipped Strays/stray-", at + 1)) {
                 ++named;
             }
             EXPECT_EQ(named, 100u);
             EXPECT_TRUE(contains(o.log, "skipped 50 more entries of Strays that are not a site's files\n")) << o.log;
         }},
        {"a sparse 600 MB screen picture, a few kilobytes on the server",
         [&] {
             fs::create_directories(siteFolder("Huge Screen"));
             writeFile(siteFolder("Huge Screen") + "/VidShows-20261214.Log", showLog("Huge Screen", {}));
             writeFile(siteFolder("Huge Screen") + "/Tovashel-Screen.jpg", "");
             fs::resize_file(siteFolder("Huge Screen") + "/Tovashel-Screen.jpg", 600 << 20);
         },
         [&](const Outcome& o) {
             EXPECT_FALSE(fs::exists(o.out + "/sites/Huge_20Screen/screen.jpg"));
             EXPECT_EQ(count(o.log, "skipped Huge Screen/Tovashel-Screen.jpg: larger than 1 MB\n"), 1u) << o.log;
             EXPECT_FALSE(contains(o.secondRunLog, "Huge Screen")) << o.secondRunLog;
             const std::string fleet = readFile(o.out + "/index.html");
             const size_t row = fleet.find(">Huge Screen</a>");
             ASSERT_NE(row, std::string::npos);
             EXPECT_EQ(fleet.find("<td class=\"screen\">", row), fleet.find("<td class=\"screen\">none</td>", row))
                 << "no link to a picture that is not there";
         }},
        {"a screen picture that becomes a sparse 600 MB file after its copy",
         [&] {
             fs::create_directories(siteFolder("Screen Grows"));
             writeFile(siteFolder("Screen Grows") + "/VidShows-20261214.Log", showLog("Screen Grows", {}));
             writeFile(siteFolder("Screen Grows") + "/Tovashel-Screen.jpg", "the first picture");
         },
         [&](const Outcome& o) {
             const std::string copy = o.out + "/sites/Screen_20Grows/screen.jpg";
             ASSERT_EQ(fs::file_size(copy), 17u);
             EXPECT_EQ(readFile(copy), "the first picture");
             EXPECT_EQ(count(o.secondRunLog, "skipped Screen Grows/Tovashel-Screen.jpg: larger than 1 MB\n"), 1u)
                 << o.secondRunLog;
         },
         [&] {
             const std::string picture = siteFolder("Screen Grows") + "/Tovashel-Screen.jpg";
             fs::resize_file(picture, 600 << 20);
             // Newer than the copy the first run made.
             const timespec later[2] = {{std::time(nullptr) + 60, 0}, {std::time(nullptr) + 60, 0}};
             ASSERT_EQ(::utimensat(AT_FDCWD, picture.c_str(), later, 0), 0);
         }},
        {"names and status values that a label value or a JSON string must escape",
         [&] {
             const std::string site = siteFolder("Quote \"q\" back\\slash");
             fs::create_directories(site);
             writeFile(site + "/VidShows-20261214.Log", showLog("Quote", {}));
             writeFile(site + "/Tovashel-Status.txt",
                       "version=2.0 \"beta\" \\x\non_screen=caf\xE9.jpg\nfree_bytes=1000\n");
         },
         [&](const Outcome& o) {
             const std::string metrics = readFile(o.out + "/fleet.prom");
             for (const char* line : {
                      "tovashel_site_info{site=\"Quote \\\"q\\\" back\\\\\\\\slash\",player_version=\"2.0 "
                      "\\\"beta\\\" \\\\x\",content_version=\"\"} 1\n",
                      "tovashel_site_free_bytes{site=\"Quote \\\"q\\\" back\\\\\\\\slash\"} 1000\n",
                      "tovashel_site_state{site=\"Caf\\\\xE9\",state=\"silent\"} 1\n",
                      "tovashel_site_state{site=\"Caf\xC3\xA9\",state=\"silent\"} 1\n",
                  }) {
                 EXPECT_TRUE(contains(metrics, line)) << line << "\n" << metrics;
             }
             // The names as a script reads them: as the fleet page shows them.
             EXPECT_EQ(commandOutput("/usr/bin/python3 -c \"import json, sys\n"
                                     "for s in json.load(open(sys.argv[1], encoding='utf-8'))['sites']:\n"
                                     "    if s['name'].startswith(('Caf', 'Quote')): print(s['name'], s['onScreen'])\" '" +
                                     o.out + "/fleet.json' 2>&1"),
                       "Caf\xC3\xA9 \nCaf\\xE9 \nQuote \"q\" back\\\\slash caf\xC3\xA9.jpg\n");
         }},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
    }

    Outcome outcome;
    outcome.out = out;
    outcome.printed = runBinary();
    EXPECT_TRUE(contains(outcome.printed, "exit 0")) << outcome.printed;
    const size_t firstRunLog = readFile(logPath()).size();
    for (const HostileCase& c : cases) c.betweenRuns();
    EXPECT_TRUE(contains(runBinary(), "exit 0"));
    outcome.log = readFile(logPath());
    outcome.secondRunLog = outcome.log.substr(firstRunLog);
    outcome.csv = readFile(folder + "/all.csv");
    EXPECT_FALSE(contains(outcome.csv, "outside-secret"));
    for (const auto& page : fs::recursive_directory_iterator(out)) {
        if (!page.is_regular_file()) continue;
        EXPECT_FALSE(contains(readFile(page.path()), "outside-secret")) << page.path();
        const std::string kind = page.path().extension();
        EXPECT_TRUE(kind == ".html" || kind == ".csv" || kind == ".jpg" || page.path() == out + "/fleet.prom" ||
                    page.path() == out + "/fleet.json")
            << "only pages, pictures, CSV files and the fleet's files: " << page.path();
        EXPECT_LE(fs::file_size(page.path()), 1u << 20) << page.path();
    }
    // The fleet's files for other tools, whatever the sites are called.
    if (fs::exists("/usr/bin/promtool")) {
        EXPECT_EQ(commandOutput("/usr/bin/promtool check metrics < '" + out + "/fleet.prom' 2>&1; echo exit $?"), "exit 0\n");
    }
    EXPECT_EQ(commandOutput("/usr/bin/python3 -m json.tool '" + out + "/fleet.json' >/dev/null 2>&1; echo exit $?"),
              "exit 0\n");
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.what);
        c.holds(outcome);
    }
    // The good sites' rows are those of their logs.
    auto store = PocoReportStore::openSqlite(state() + "/tovashel-report.sqlite");
    PlayCounts good = FleetTest::countsInStore(*store);
    std::erase_if(good, [&](const auto& row) { return goodCounts.count(row.first) == 0; });
    EXPECT_EQ(good, goodCounts);
}

// The scan looked at a regular file; by the time the run opens it, the site
// has put a FIFO in its place. A blocking open would wait for a writer while
// the run holds its lock, and every later run would wait behind it.
TEST_F(HostileFleetTest, FifoSwappedInAfterTheScanIsSkippedWithoutWaiting) {
    // The scan has to come before the swap, so that it holds the entry as a regular file.
    const ServerScan scan = scanServerFolder(server);
    const std::string path = siteFolder(kLate) + "/VidShows-20261214.Log";
    fs::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    auto store = PocoReportStore::openSqlite(folder + "/store.sqlite");
    ReportLog log;
    const IngestSummary summary = ingestServerFolder(scan, *store, log);
    // The fleet's six files without the swapped one: the others are still read after it is
    // skipped.
    EXPECT_EQ(summary.filesRead(), 5);
    EXPECT_NE(std::find(log.lines().begin(), log.lines().end(),
                        "skipped Airport Hall/VidShows-20261214.Log: not a regular file"),
              log.lines().end());
}

// A database of an earlier version kept a Latin-1 folder's site under its
// name read as Latin-1; with no UTF-8 folder of that name, it is the site's.
TEST_F(HostileFleetTest, LatinOneSiteOfAnEarlierDatabaseKeepsItsCounts) {
    const std::string path = siteFolder("Caf\xE9") + "/VidShows-20261214.Log";
    fs::create_directories(siteFolder("Caf\xE9"));
    writeFile(path, showLog("Cafe", {"12/14/26 09:00:00 a.jpg"}));
    const ServerScan scan = scanServerFolder(server);
    const auto site = std::find_if(scan.sites.begin(), scan.sites.end(), [](const SiteFolder& s) { return s.name == "Caf\xE9"; });
    ASSERT_NE(site, scan.sites.end());
    // The stamp comes from the scan itself, so the record saved below matches the file as the run
    // will see it.
    const FileStamp& file = site->logs.at(0).file;
    auto store = PocoReportStore::openSqlite(folder + "/store.sqlite");
    store->begin();
    // Stores the file under the name's UTF-8 form with its present size and time, so the run has
    // no reason to read it again.
    const int64_t id = store->saveFile("Caf\xC3\xA9", "VidShows-20261214.Log", {0, file.size, file.mtimeNs, file.size, 2, 0, 0});
    // 32400 seconds are 9 hours, which the comparison below reads as 09:00:00.
    store->addPlays(id, "Caf\xC3\xA9", {{"2026-12-14", 9, "a.jpg", 1, 32400, 32400}});
    store->commit();
    ReportLog log;
    const IngestSummary summary = ingestServerFolder(scan, *store, log);
    // Only the file recorded above is known to this store; the fleet's six are new to it.
    EXPECT_EQ(summary.filesUnchanged, 1);
    // The counts are found under the folder's raw name although the file was not read, so they
    // were carried over.
    EXPECT_EQ(FleetTest::countsInStore(*store)[std::make_tuple(std::string("Caf\xE9"), std::string("2026-12-14"), std::string("a.jpg"))],
              "1 09:00:00 09:00:00");
    // Moved rather than copied: rows left under the old name would count the plays twice.
    EXPECT_EQ(store->plays("Caf\xC3\xA9", "2026-12-14", "2026-12-14").size(), 0u);
}

// Earlier versions kept the database and the log in the output folder, which a
// web server may publish. The first run with a state folder moves them there
// and goes on from where they were.
TEST_F(HostileFleetTest, DatabaseOfTheOutputFolderMovesToTheStateFolder) {
    // Passing the output folder as the state folder puts the database and log among the pages,
    // which is the starting point the move needs.
    EXPECT_TRUE(contains(runBinary(out), "read 6 of 6 files")) << "as an earlier version: the state in the output folder";
    ASSERT_TRUE(fs::exists(out + "/tovashel-report.sqlite"));
    const std::string printed = runBinary();
    // Nothing is read again, so the moved database still knows the six files.
    EXPECT_TRUE(contains(printed, "read 0 of 6 files")) << printed;
    for (const auto& entry : fs::directory_iterator(out)) {
        // The prefix also covers further files that share the name, so none of them may stay
        // behind.
        EXPECT_NE(entry.path().filename().string().rfind("tovashel-report.", 0), 0u) << entry.path();
    }
    EXPECT_TRUE(contains(readFile(logPath()), "moved the database and log from " + out + " to " + state() + "\n"));
}
