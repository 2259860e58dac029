// The alerts of the real report binary posted over HTTP: to a webhook's
// HTTPS receiver on 127.0.0.1 with a CA made at test time, trusted through
// CURL_CA_BUNDLE, and to a real Prometheus Alertmanager, asked afterwards
// what it holds.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <utime.h>

#include "alert_servers.h"

namespace fs = std::filesystem;

namespace {

// 2026-12-15 09:00 UTC, 10:00 at the sites (+01:00).
constexpr int64_t kMorning = 1797325200;

// It is part of the webhook's URL path, so the receiver sees it with each post, while the report's
// log, state, pages and output must not contain it.
const std::string kSecret = "SECRET-TOKEN";

// Formats a Unix time in UTC whatever the machine's time zone: 1797325200 with "%H:%M" gives
// "09:00". The result must fit in 63 characters, since strftime leaves the buffer unspecified when
// it does not.
std::string utc(int64_t at, const char* format) {
    const std::time_t t = static_cast<std::time_t>(at);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char text[64];
    std::strftime(text, sizeof text, format, &tm);
    return text;
}

// Gives each test a fresh folder with the site folders under server and the report's state, pages,
// output and alerts.conf beside it. A test writes its statuses and configuration, then calls run()
// with rising times. The state folder stays the same between the runs of one test, which is how a
// later run can know what an earlier one has already sent.
class AlertPostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the XXXXXX in place.
        char name[] = "/tmp/tovashel-posts-XXXXXX";
        root = ::mkdtemp(name);
        server = root + "/server";
        fs::create_directories(server);
    }
    void TearDown() override { fs::remove_all(root); }

    void status(const std::string& site, int64_t at) {
        fs::create_directories(server + "/" + site);
        const std::string path = server + "/" + site + "/Tovashel-Status.txt";
        // The temporary stream is closed at the end of this statement, before utime sets the
        // file's time. A flush after that would bring the real time back. The text itself holds no
        // time, so the "since" that the tests expect can come only from the file's modification
        // time.
        std::ofstream(path) << "site=" << site
                            << "\nutc_offset=+01:00\non_screen=menu.jpg\nfailures_today=0\nstatus_interval_minutes=5\n";
        const utimbuf times{static_cast<time_t>(at), static_cast<time_t>(at)};
        ASSERT_EQ(::utime(path.c_str(), &times), 0);
    }
    void configure(const std::string& lines) {
        const std::string path = root + "/alerts.conf";
        std::ofstream(path) << lines;
        ::chmod(path.c_str(), 0600);
    }
    // Its stdout and stderr are kept together, every run's after the last.
    int run(int64_t now, const std::vector<std::string>& environment = {}) {
        return runReportAt(now, {"--state", root + "/state", "--alerts", root + "/alerts.conf", server, root + "/out"},
                           root + "/output", environment, true);
    }
    std::string reportLog() const { return slurp(root + "/state/tovashel-report.log"); }

    // Neither what the report wrote nor what it said holds the secret.
    void expectSecretNowhere() {
        // Only what the report writes is searched: alerts.conf and the receiver's own files hold
        // the secret by design. The folders must exist, or the search would pass without having
        // read anything.
        for (const std::string& folder : {root + "/state", root + "/out"}) {
            ASSERT_TRUE(fs::is_directory(folder)) << folder;
            for (const auto& entry : fs::recursive_directory_iterator(folder)) {
                if (!entry.is_regular_file()) continue;
                EXPECT_EQ(slurp(entry.path()).find(kSecret), std::string::npos) << entry.path();
            }
        }
        EXPECT_EQ(slurp(root + "/output").find(kSecret), std::string::npos) << slurp(root + "/output");
    }

    std::string root, server;
};

// Adds a trusted CA and an HTTPS receiver that is configured but not yet started: each test picks
// the certificate the receiver starts with.
class WebhookTest : public AlertPostTest {
protected:
    void SetUp() override {
        AlertPostTest::SetUp();
        trusted = std::make_unique<TestCa>(root + "/pki", "trusted");
        // The port is chosen here in the constructor, so the URL can be written to alerts.conf
        // before the receiver runs, and it stays right when a test restarts the receiver.
        receiver = std::make_unique<HookReceiver>(root + "/receiver");
        configure("WEBHOOK_URL=https://127.0.0.1:" + std::to_string(receiver->port()) + "/hook/" + kSecret +
                  "\nPAGE_URL=https://fleet.example/report/\n");
    }
    void TearDown() override {
        // The receiver writes into a folder under root, so it has to end before the base class
        // removes root.
        receiver->stop();
        AlertPostTest::TearDown();
    }
    // Hides the base class's run so that a webhook test cannot forget the CA; without it curl
    // would not trust a certificate made by the test.
    int run(int64_t now) { return AlertPostTest::run(now, {"CURL_CA_BUNDLE=" + trusted->ca()}); }

    // Pointers, because both need root, which exists only once SetUp has run.
    std::unique_ptr<TestCa> trusted;
    std::unique_ptr<HookReceiver> receiver;
};

// The object posted when North Mall, silent since 10:00, passes the grace.
const std::string kSilentObject =
    "{\n"
    "\"detail\": \"\",\n"
    "\"id\": 1,\n"
    "\"kind\": \"silent\",\n"
    "\"page\": \"https://fleet.example/report/sites/North_20Mall/index.html\",\n"
    "\"since\": \"2026-12-15T09:00:00Z\",\n"
    "\"site\": \"North Mall\",\n"
    "\"site_time\": \"2026-12-15 10:00 +01:00 (09:00 UTC)\",\n"
    "\"state\": \"trouble\",\n"
    "\"text\": \"Tovashel: North Mall silent since 10:00\\n"
    "North Mall: silent since 10:00.\\n\\n"
    "Site:         North Mall\\n"
    "Trouble:      silent (no status from the screen)\\n"
    "State:        in trouble\\n"
    "Since:        2026-12-15 10:00 +01:00 (09:00 UTC)\\n"
    "On screen:    menu.jpg (the last status)\\n"
    "Page:         https://fleet.example/report/sites/North_20Mall/index.html\\n"
    "\\n-- \\ntovashel-report, notice 1\\n\"\n"
    "}\n";

}  // namespace

TEST_F(WebhookTest, ASiteSilentPastTheGraceAndBackIsPostedOnceEachWay) {
    receiver->start(trusted->serverCert(), trusted->serverKey());
    status("North Mall", kMorning);
    // Within the grace, past it, still silent, back at 10:32, on air.
    for (const auto& [minute, statusMinute] : std::vector<std::pair<int, std::optional<int>>>{
             {0, {}}, {10, {}}, {16, {}}, {30, {}}, {35, 32}, {40, {}}}) {
        // Without a value the status file is left alone and simply grows older. The pair 35 and 32
        // writes a status of 09:32 UTC, three minutes old at that run, so the notice must say back
        // since 10:32, not 10:35.
        if (statusMinute) status("North Mall", kMorning + *statusMinute * 60);
        ASSERT_EQ(run(kMorning + minute * 60), 0) << slurp(root + "/output");
    }
    const auto posts = receiver->posts();
    // One post for the silence and one for the return: the runs at minutes 30 and 40 find nothing
    // changed and must add none.
    ASSERT_EQ(posts.size(), 2u) << reportLog();
    for (const auto& post : posts) {
        EXPECT_EQ(post.path, "/hook/" + kSecret);
        EXPECT_EQ(post.contentType, "application/json");
    }
    EXPECT_EQ(posts[0].json, kSilentObject);
    EXPECT_EQ(posts[1].json,
              "{\n"
              "\"detail\": \"\",\n"
              "\"id\": 2,\n"
              "\"kind\": \"silent\",\n"
              "\"page\": \"https://fleet.example/report/sites/North_20Mall/index.html\",\n"
              "\"since\": \"2026-12-15T09:32:00Z\",\n"
              "\"site\": \"North Mall\",\n"
              "\"site_time\": \"2026-12-15 10:32 +01:00 (09:32 UTC)\",\n"
              "\"state\": \"back\",\n"
              "\"text\": \"Tovashel: North Mall on air again since 10:32\\n"
              "North Mall: on air again since 10:32.\\n\\n"
              "Site:         North Mall\\n"
              "Trouble:      silent (no status from the screen)\\n"
              "State:        back to normal\\n"
              "Back since:   2026-12-15 10:32 +01:00 (09:32 UTC)\\n"
              "On screen:    menu.jpg (the last status)\\n"
              "Page:         https://fleet.example/report/sites/North_20Mall/index.html\\n"
              "\\n-- \\ntovashel-report, notice 2\\n\"\n"
              "}\n");
    // The line break in the searched text ties the match to the end of the log line, so nothing
    // may follow the subject there.
    EXPECT_EQ(count(reportLog(), "alerts: webhook sent: Tovashel: North Mall silent since 10:00\n"), 1) << reportLog();
    EXPECT_EQ(count(reportLog(), "alerts: webhook sent: Tovashel: North Mall on air again since 10:32\n"), 1);
    expectSecretNowhere();
}

TEST_F(WebhookTest, AServerCertificateOfAnotherCaIsRefusedAndTheNoticeGoesOnceItIsTrusted) {
    const TestCa stranger(root + "/pki", "stranger");
    receiver->start(stranger.serverCert(), stranger.serverKey());
    status("North Mall", kMorning);
    // A refused post does not fail the run: the exit code stays 0 and the notice waits for the
    // next run.
    ASSERT_EQ(run(kMorning + 16 * 60), 0) << slurp(root + "/output");
    EXPECT_EQ(receiver->refusedHandshakes(), 1);
    ASSERT_EQ(run(kMorning + 21 * 60), 0);
    // The second handshake shows that the notice was tried again, not dropped after the first
    // refusal.
    EXPECT_EQ(receiver->refusedHandshakes(), 2);
    EXPECT_TRUE(receiver->posts().empty());
    // Named once however many runs fail.
    EXPECT_EQ(count(reportLog(), "alerts: webhook not sent: not posted: SSL peer certificate or SSH remote key was not "
                                 "OK; tried again at the next run\n"),
              1)
        << reportLog();

    // The same port with a certificate the report trusts, so neither alerts.conf nor the state
    // changes between the failing and the working runs.
    receiver->stop();
    receiver->start(trusted->serverCert(), trusted->serverKey());
    ASSERT_EQ(run(kMorning + 26 * 60), 0);
    // The run at minute 26 delivers the notice; this one must not send it again.
    ASSERT_EQ(run(kMorning + 31 * 60), 0);
    const auto posts = receiver->posts();
    ASSERT_EQ(posts.size(), 1u) << reportLog();
    // The same object as for a notice sent at once: the id is still 1 and the times are those of
    // the silence, not of the late delivery.
    EXPECT_EQ(posts[0].json, kSilentObject);
    EXPECT_EQ(receiver->refusedHandshakes(), 2);
    expectSecretNowhere();
}

TEST_F(AlertPostTest, AlertmanagerHoldsAnActiveAlertWhileTheSiteIsSilentAndResolvesItWhenItIsBack) {
    // A local of the test body, so its destructor stops the server before TearDown removes the
    // folder.
    AlertmanagerServer alertmanager(root + "/alertmanager");
    alertmanager.start();
    configure("ALERTMANAGER_URL=" + alertmanager.url() + "/\n");
    // Alertmanager judges endsAt by its own clock: the timeline ends just
    // before the real time, so that a lease is still running and an end is past.
    const int64_t start = std::time(nullptr) / 60 * 60 - 40 * 60;
    // With a real time of 12:40:30 the start is 12:00 and the last run plays at 12:38. The first
    // lease then ends at 12:46, still ahead, and North Mall's return at 12:32 is already past. The
    // milliseconds are there because Alertmanager prints them.
    const std::string startsAt = utc(start, "%Y-%m-%dT%H:%M:%S.000Z");
    const std::string sinceShown = utc(start + 3600, "%H:%M");  // the sites' clock
    // Ends at the site because alerts() sorts the labels by name, and site comes last of the four.
    const std::string labels = "{alertname=\"TovashelSiteTrouble\", kind=\"silent\", severity=\"critical\", site=";
    status("Airport", start);
    status("North Mall", start);

    ASSERT_EQ(run(start), 0) << slurp(root + "/output");
    ASSERT_EQ(run(start + 10 * 60), 0);
    EXPECT_EQ(alertmanager.alerts(), "");

    ASSERT_EQ(run(start + 16 * 60), 0);
    // Each held for the lease, half an hour past the run.
    const std::string firstLease = utc(start + 46 * 60, "%Y-%m-%dT%H:%M:%S.000Z");
    EXPECT_EQ(alertmanager.alerts(),
              labels + "\"Airport\"} active " + startsAt + " " + firstLease + " Airport silent since " + sinceShown + "\n" +
                  labels + "\"North Mall\"} active " + startsAt + " " + firstLease + " North Mall silent since " +
                  sinceShown + "\n")
        << reportLog();

    // Only North Mall reports again; Airport stays silent, so its alert has to outlive the
    // other's.
    status("North Mall", start + 32 * 60);
    ASSERT_EQ(run(start + 35 * 60), 0);
    // Renews Airport's lease from this run, 38 + 30 = minute 68, with the start unchanged. It must
    // not report North Mall's end a second time, which the counter below checks.
    ASSERT_EQ(run(start + 38 * 60), 0);
    EXPECT_EQ(alertmanager.alerts(), labels + "\"Airport\"} active " + startsAt + " " +
                                         utc(start + 68 * 60, "%Y-%m-%dT%H:%M:%S.000Z") + " Airport silent since " +
                                         sinceShown + "\n")
        << reportLog();
    // Told once that North Mall's alert ended.
    EXPECT_EQ(alertmanager.metric("alertmanager_alerts_received_total{status=\"resolved\",version=\"v2\"}"), 1);
    // A later run could make good a failed one and leave the same alerts behind, so the log is
    // checked as well.
    EXPECT_EQ(reportLog().find("Alertmanager not told"), std::string::npos) << reportLog();
}
