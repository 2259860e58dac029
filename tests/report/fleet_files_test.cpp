// fleet.prom and fleet.json of a small fleet, read back by the tools that
// read them: Prometheus's promtool, node-exporter's textfile collector
// scraped over HTTP on 127.0.0.1, and Python's JSON parser.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include "fleet_fixture.h"
#include "report/core/report_run.h"
#include "report/database/poco_report_store.h"
#include "support/loopback_ports.h"
#include "support/program_run.h"

namespace fs = std::filesystem;

namespace {

// The report's run is set at 11:00 UTC on the day after kYesterday, so what the files say of
// yesterday falls on a day for which makeFleet wrote logs for two of the three sites. The expected
// texts below hold this instant as 1797332400.
const Day kYesterday{2026, 12, 14};
const int64_t kNow = utcSeconds({2026, 12, 15}, 11 * 3600);
const char* const kPromtool = "/usr/bin/promtool";
const char* const kNodeExporter = "/usr/bin/prometheus-node-exporter";
const char* const kPython = "/usr/bin/python3";

// node-exporter on a port of 127.0.0.1 with the textfile collector alone,
// stopped by its PID.
class NodeExporter {
public:
    // An empty text once it serves, else what went wrong.
    std::string start(const std::string& textfileFolder, const std::string& logPath) {
        // The port is picked before the fork, so that the exporter's argument, the wait in start()
        // and the URL in scrape() all use the same number.
        port_ = freePort();
        const std::vector<std::string> args = {kNodeExporter, "--collector.disable-defaults", "--collector.textfile",
                                               "--collector.textfile.directory=" + textfileFolder,
                                               "--web.disable-exporter-metrics",
                                               "--web.listen-address=127.0.0.1:" + std::to_string(port_)};
        pid_ = ::fork();
        if (pid_ == 0) {
            // execv takes an array of non-const char pointers closed by a null pointer. The
            // pointers lead into args, which the child has as its own copy after the fork and
            // which lives until execv replaces the process.
            std::vector<char*> argv;
            for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            // The exporter writes its messages to stderr, so they land in the log file the test
            // prints when the start fails. The child leaves through _exit on both failures: a
            // plain return would carry on running the tests in a second process, and exit would
            // flush output buffers copied from the parent.
            if (!std::freopen(logPath.c_str(), "w", stderr)) ::_exit(126);
            ::execv(kNodeExporter, argv.data());
            ::_exit(127);
        }
        if (pid_ < 0) return "cannot fork";
        // The fork returns before the exporter has opened its port, so a scrape made at once could
        // be refused. A child that left with 126 or 127 also ends up here as "does not listen",
        // because its exit code is not looked at.
        if (!waitFor(10000, [&] { return listening(port_); })) return "node-exporter does not listen";
        return "";
    }
    std::string scrape() const {
        // With 2>&1 curl's own error text becomes part of the result, so a failed scrape shows its
        // cause in the message of the line that was not found.
        return commandOutput("curl -sS --max-time 10 http://127.0.0.1:" + std::to_string(port_) + "/metrics 2>&1");
    }
    ~NodeExporter() {
        // pid_ is -1 when start() was not called or the fork failed. kill() with -1 would signal
        // every process the user may signal, and with 0 the test's own process group, so neither
        // may get past this line.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_ = -1;
    uint16_t port_ = 0;
};

// Runs the report once before each test, so the tests do no more than read what it left in `out`.
// The order in SetUp matters: makeFleet sets `now` and creates the site folders that writeStatus
// needs, and the report must come after the last status.
class FleetFilesTest : public FleetTest {
protected:
    void SetUp() override {
        FleetTest::SetUp();
        makeFleet(kYesterday, kNow);
        // Replaces the status makeFleet gave Main Street with one that has a value for each
        // per-site metric. Its failures_today of 2 differs from the single failure in yesterday's
        // program log, so the two cannot be mistaken for each other, and the quotes in
        // content_version test the escaping in both files.
        writeStatus(kOnAir,
                    "site=Main Street\nversion=1.0.0.1\nlocal_time=2026-12-15 11:00:00 +00:00\nutc_offset=+00:00\n"
                    "on_screen=intro.mp4\nitems_today=132\nfailures_today=2\nfree_bytes=52000000000\n"
                    "resident_bytes=48234496\nstatus_interval_minutes=5\ncontent_version=spring \"26\"\n",
                    60);
        auto store = PocoReportStore::openSqlite(folder + "/store.sqlite");
        ReportLog log;
        // The empty last field names no content folder, so there is no published version to
        // compare with and content_behind stays 0 for the three sites.
        runReport({server, out, now, ""}, *store, log);
    }
};

}  // namespace

TEST_F(FleetFilesTest, MetricsOfEachSiteAndOfTheRun) {
    std::string metrics = readFile(out + "/fleet.prom");
    // The run's duration, in seconds with three decimals, is the one value that varies.
    const std::string duration = "\ntovashel_report_run_duration_seconds ";
    // find() gives npos when the metric is missing, and adding the 38 characters of `duration`
    // wraps that round to 37. The assertion compares with the same wrapped sum, so a missing
    // metric is still noticed. The newline in front keeps the search off the HELP and TYPE lines,
    // where a space precedes the name.
    const size_t at = metrics.find(duration) + duration.size();
    ASSERT_NE(at, std::string::npos + duration.size()) << metrics;
    const std::string seconds = metrics.substr(at, metrics.find('\n', at) - at);
    // The shortest text that passes has five characters, such as "0.012": the dot is fourth from
    // the end, which leaves three decimals.
    EXPECT_TRUE(seconds.size() >= 5 && seconds[seconds.size() - 4] == '.' &&
                seconds.find_first_not_of("0123456789.") == std::string::npos)
        << seconds;
    // With a fixed letter in place of the duration, the rest of the file can be compared as one
    // text, including the order of metrics and sites.
    metrics.replace(at, seconds.size(), "D");
    // Samples a site cannot supply are left out, not written as 0: the silent site has no age or
    // timestamp, and Airport Hall's status has no counters. The state and info metrics still list
    // the three sites. The 275 plays are 73 and 121 for Main Street, 37 and 37 for Airport Hall
    // and 7 for the silent site; the 6 files are five show logs and one program log.
    EXPECT_EQ(metrics,
              "# HELP tovashel_site_state 1 for the site's state as the fleet page ranks it (silent, late, trouble, "
              "content_behind, fine), 0 for the others.\n"
              "# TYPE tovashel_site_state gauge\n"
              "tovashel_site_state{site=\"Airport Hall\",state=\"silent\"} 0\n"
              "tovashel_site_state{site=\"Airport Hall\",state=\"late\"} 1\n"
              "tovashel_site_state{site=\"Airport Hall\",state=\"trouble\"} 0\n"
              "tovashel_site_state{site=\"Airport Hall\",state=\"content_behind\"} 0\n"
              "tovashel_site_state{site=\"Airport Hall\",state=\"fine\"} 0\n"
              "tovashel_site_state{site=\"Lobby <script>document.title='owned'\",state=\"silent\"} 1\n"
              "tovashel_site_state{site=\"Lobby <script>document.title='owned'\",state=\"late\"} 0\n"
              "tovashel_site_state{site=\"Lobby <script>document.title='owned'\",state=\"trouble\"} 0\n"
              "tovashel_site_state{site=\"Lobby <script>document.title='owned'\",state=\"content_behind\"} 0\n"
              "tovashel_site_state{site=\"Lobby <script>document.title='owned'\",state=\"fine\"} 0\n"
              "tovashel_site_state{site=\"Main Street\",state=\"silent\"} 0\n"
              "tovashel_site_state{site=\"Main Street\",state=\"late\"} 0\n"
              "tovashel_site_state{site=\"Main Street\",state=\"trouble\"} 1\n"
              "tovashel_site_state{site=\"Main Street\",state=\"content_behind\"} 0\n"
              "tovashel_site_state{site=\"Main Street\",state=\"fine\"} 0\n"
              "# HELP tovashel_site_status_age_seconds Seconds from the site's last status file to the report's run.\n"
              "# TYPE tovashel_site_status_age_seconds gauge\n"
              "tovashel_site_status_age_seconds{site=\"Airport Hall\"} 720\n"
              "tovashel_site_status_age_seconds{site=\"Main Street\"} 60\n"
              "# HELP tovashel_site_last_status_timestamp_seconds When the site's last status file came, in seconds "
              "since 1970.\n"
              "# TYPE tovashel_site_last_status_timestamp_seconds gauge\n"
              "tovashel_site_last_status_timestamp_seconds{site=\"Airport Hall\"} 1797331680\n"
              "tovashel_site_last_status_timestamp_seconds{site=\"Main Street\"} 1797332340\n"
              "# HELP tovashel_site_items_today Items shown today by the site's clock, from its last status.\n"
              "# TYPE tovashel_site_items_today gauge\n"
              "tovashel_site_items_today{site=\"Main Street\"} 132\n"
              "# HELP tovashel_site_failures_today Items that failed today by the site's clock, from its last status.\n"
              "# TYPE tovashel_site_failures_today gauge\n"
              "tovashel_site_failures_today{site=\"Main Street\"} 2\n"
              "# HELP tovashel_site_free_bytes Bytes free on the disk of the player's folder, from its last status.\n"
              "# TYPE tovashel_site_free_bytes gauge\n"
              "tovashel_site_free_bytes{site=\"Main Street\"} 52000000000\n"
              "# HELP tovashel_site_resident_bytes Bytes of memory the player held, from its last status.\n"
              "# TYPE tovashel_site_resident_bytes gauge\n"
              "tovashel_site_resident_bytes{site=\"Main Street\"} 48234496\n"
              "# HELP tovashel_site_info 1, with the player's version and its content version as labels (empty when "
              "unknown).\n"
              "# TYPE tovashel_site_info gauge\n"
              "tovashel_site_info{site=\"Airport Hall\",player_version=\"\",content_version=\"\"} 1\n"
              "tovashel_site_info{site=\"Lobby <script>document.title='owned'\",player_version=\"\",content_version=\"\"} 1\n"
              "tovashel_site_info{site=\"Main Street\",player_version=\"1.0.0.1\",content_version=\"spring \\\"26\\\"\"} 1\n"
              "# HELP tovashel_report_sites Sites in each state as the fleet page ranks them.\n"
              "# TYPE tovashel_report_sites gauge\n"
              "tovashel_report_sites{state=\"silent\"} 1\n"
              "tovashel_report_sites{state=\"late\"} 1\n"
              "tovashel_report_sites{state=\"trouble\"} 1\n"
              "tovashel_report_sites{state=\"content_behind\"} 0\n"
              "tovashel_report_sites{state=\"fine\"} 0\n"
              "# HELP tovashel_report_run_timestamp_seconds When the report ran, in seconds since 1970.\n"
              "# TYPE tovashel_report_run_timestamp_seconds gauge\n"
              "tovashel_report_run_timestamp_seconds 1797332400\n"
              "# HELP tovashel_report_run_duration_seconds How long the report's run took, up to these files.\n"
              "# TYPE tovashel_report_run_duration_seconds gauge\n"
              "tovashel_report_run_duration_seconds D\n"
              "# HELP tovashel_report_files_seen Log files on the server at the last run.\n"
              "# TYPE tovashel_report_files_seen gauge\n"
              "tovashel_report_files_seen 6\n"
              "# HELP tovashel_report_files_read Log files the last run read, new, grown or read again.\n"
              "# TYPE tovashel_report_files_read gauge\n"
              "tovashel_report_files_read 6\n"
              "# HELP tovashel_report_lines_read Log lines the last run read.\n"
              "# TYPE tovashel_report_lines_read gauge\n"
              "tovashel_report_lines_read 283\n"
              "# HELP tovashel_report_plays_counted Plays the last run counted.\n"
              "# TYPE tovashel_report_plays_counted gauge\n"
              "tovashel_report_plays_counted 275\n"
              "# HELP tovashel_report_lines_skipped Log lines the last run skipped.\n"
              "# TYPE tovashel_report_lines_skipped gauge\n"
              "tovashel_report_lines_skipped 0\n");

    // Placed after the comparison, so the exact text is checked on machines without promtool too,
    // and a mismatch found there still fails the test.
    if (!fs::exists(kPromtool)) GTEST_SKIP() << "promtool (Debian's prometheus) is not installed";
    // promtool reads the metrics from its standard input and prints what it objects to. The
    // expected text is the exit line alone, so a complaint fails the test even if the exit code
    // were 0.
    EXPECT_EQ(commandOutput(std::string(kPromtool) + " check metrics < '" + out + "/fleet.prom' 2>&1; echo exit $?"),
              "exit 0\n");
}

TEST_F(FleetFilesTest, NodeExportersTextfileCollectorServesTheSites) {
    if (!fs::exists(kNodeExporter)) GTEST_SKIP() << "Debian's prometheus-node-exporter is not installed";
    // A local object, so its destructor stops the exporter also when an assertion below leaves the
    // test early.
    NodeExporter exporter;
    // The collector reads the files ending in .prom in the folder it is given, so it gets the
    // report's output folder itself.
    ASSERT_EQ(exporter.start(out, folder + "/node-exporter.log"), "") << readFile(folder + "/node-exporter.log");
    const std::string scraped = exporter.scrape();
    // The exporter parses the file and writes it anew: labels come sorted by name, so
    // content_version precedes site, and large numbers turn into exponent form, 52000000000 into
    // 5.2e+10. The lines therefore differ from those in fleet.prom. The first one tells that the
    // collector met no error in reading the folder.
    for (const char* line : {
             "node_textfile_scrape_error 0\n",
             "tovashel_site_free_bytes{site=\"Main Street\"} 5.2e+10\n",
             "tovashel_site_state{site=\"Airport Hall\",state=\"late\"} 1\n",
             "tovashel_site_state{site=\"Lobby <script>document.title='owned'\",state=\"silent\"} 1\n",
             "tovashel_site_info{content_version=\"spring \\\"26\\\"\",player_version=\"1.0.0.1\",site=\"Main Street\"} 1\n",
             "tovashel_report_run_timestamp_seconds 1.7973324e+09\n",
         }) {
        EXPECT_NE(scraped.find(line), std::string::npos) << line << "\n" << scraped;
    }
}

// Main Street has the state 'on air' here with a separate trouble flag, while the metrics rank the
// same site as "trouble". Its one failure of yesterday comes from the program log; the other two
// sites sent none.
TEST_F(FleetFilesTest, JsonRowsReadBackByAParser) {
    // Each site's fields as Python's parser read them, one line a site.
    const std::string script =
        "import json, sys\n"
        "fleet = json.load(open(sys.argv[1], encoding='utf-8'))\n"
        "print(fleet['generatedUtc'])\n"
        "for s in fleet['sites']:\n"
        "    print('|'.join(repr(s[k]) for k in ('name', 'state', 'trouble', 'lastNightArrived', 'missingDays',"
        " 'failuresYesterday', 'freeDisk', 'onScreen', 'contentVersion', 'link')))\n";
    // The script goes into a file because its own quotes would clash with those of the shell
    // command. It prints with repr, which shows types as well: True is a JSON boolean and '1' a
    // string. Python puts a string that holds single quotes into double quotes, hence the
    // different look of the Lobby row. In the links, characters such as the space and the angle
    // brackets became an underscore and their hex code, _20 or _3C.
    writeFile(folder + "/read.py", script);
    EXPECT_EQ(commandOutput(std::string(kPython) + " '" + folder + "/read.py' '" + out + "/fleet.json' 2>&1"),
              "2026-12-15 11:00:00\n"
              "'Airport Hall'|'late'|True|True|'2026-12-13'|'no program log'|''|'menu.jpg'|''|"
              "'sites/Airport_20Hall/index.html'\n"
              "\"Lobby <script>document.title='owned'\"|'silent'|True|False|'2026-12-14'|'no program log'|''|''|''|"
              "'sites/Lobby_20_3Cscript_3Edocument.title_3D_27owned_27/index.html'\n"
              "'Main Street'|'on air'|True|True|''|'1'|'52.0 GB'|'intro.mp4'|'spring \"26\"'|"
              "'sites/Main_20Street/index.html'\n");
}
