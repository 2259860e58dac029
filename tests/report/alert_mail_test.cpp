// The alerts of the real report binary, mailed through msmtp as its sendmail
// to a real SMTP server on 127.0.0.1: timelines of a site's status files,
// the run's time given to each run; what arrives, and how often.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <utime.h>

#include "alert_servers.h"
#include "report/core/alerts_config.h"

namespace fs = std::filesystem;

namespace {

// 2026-12-15 09:00 UTC, 10:00 at the sites (+01:00).
constexpr int64_t kMorning = 1797325200;

// Each test has a root of its own for the server's folder, the report's state, its output and the
// caught mail. The state folder outlives a single run, which lets a later run know what an earlier
// one has mailed.
class AlertMailTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/tovashel-alerts-XXXXXX";
        root = ::mkdtemp(name);
        server = root + "/server";
        fs::create_directories(server);
        mail = std::make_unique<MailCatcher>(root + "/mail");
        mail->start();
        // configure() writes this path into the alerts file, so a test that wants another sendmail
        // has to set it before calling configure().
        sendmail = mail->sendmailWrapper("sendmail");
    }
    void TearDown() override {
        mail->stop();
        fs::remove_all(root);
    }

    // Writes a site's status as if it had arrived at the given time. The text itself holds no
    // time, so the file's modification time carries it.
    void status(const std::string& site, int64_t at, const std::string& offset = "+01:00") {
        fs::create_directories(server + "/" + site);
        const std::string path = server + "/" + site + "/Tovashel-Status.txt";
        // The temporary stream closes at the end of this statement. Were it still open at the
        // utime call, the late write would set the time to the real clock again.
        std::ofstream(path) << "site=" << site << "\nutc_offset=" << offset
                            << "\non_screen=menu.jpg\nfailures_today=0\nstatus_interval_minutes=5\n";
        const utimbuf times{static_cast<time_t>(at), static_cast<time_t>(at)};
        ASSERT_EQ(::utime(path.c_str(), &times), 0);
    }
    // Replaces the whole alerts file, with the lines given added after the address and the
    // sendmail. The mode must be 0600, since the report refuses a file that others may read.
    void configure(const std::string& lines) {
        const std::string path = root + "/alerts.conf";
        std::ofstream(path) << "MAIL_TO=ops@example.com\nSENDMAIL=" << sendmail << "\n" << lines;
        ::chmod(path.c_str(), 0600);
    }
    // Runs the report with the given time as its present and returns its exit code; what it says
    // on stderr stays in a file under root for the test to read.
    int run(int64_t now) {
        return runReportAt(now, {"--state", root + "/state", "--alerts", root + "/alerts.conf", server, root + "/out"},
                           root + "/stderr");
    }
    std::string reportLog() const { return slurp(root + "/state/tovashel-report.log"); }

    std::string root, server, sendmail;
    std::unique_ptr<MailCatcher> mail;
};

struct Step {
    int minute;                       // the run's time, minutes after the case's start
    // Empty when nothing new arrives. {15, 13} is a run at minute 15 that finds a status sent at
    // minute 13.
    std::optional<int> statusMinute;  // a status arrives first, sent at this minute
};

// The subjects are those of the whole timeline in order; an empty list means that no mail may be
// sent at all.
struct Timeline {
    const char* name;
    int64_t start;
    const char* config;
    std::vector<Step> steps;
    std::vector<std::string> subjects;
};

}  // namespace

TEST_F(AlertMailTest, EachChangeOfATimelineIsMailedOnce) {
    // 21:50 at the sites, ten minutes before their quiet hours.
    const int64_t evening = kMorning + 11 * 3600 + 50 * 60;
    // In the evening cases minute 0 is 21:50, so the quiet hours end at minute 490. Runs at 480 +
    // 20 = 500 (06:10) and 506 (06:16) lie on both sides of the default grace of 15 minutes
    // counted from 06:00. A site that is back at 06:02 or 06:11 is therefore not mailed about. The
    // pattern Airport* does not match North Mall, whose silence is then mailed in the night.
    const std::vector<Timeline> cases = {
        {"late once, then back", kMorning, "", {{0, 0}, {5, {}}, {12, {}}, {15, 13}, {20, {}}}, {}},
        {"silent past the grace, then back",
         kMorning,
         "",
         {{0, 0}, {10, {}}, {14, {}}, {16, {}}, {30, {}}, {35, 32}, {40, {}}},
         {"Tovashel: North Mall silent since 10:00", "Tovashel: North Mall on air again since 10:32"}},
        {"a longer grace", kMorning, "GRACE_MINUTES=40\n", {{0, 0}, {30, {}}, {39, {}}, {41, {}}},
         {"Tovashel: North Mall silent since 10:00"}},
        {"silent in its quiet hours, still silent a grace after they end",
         evening,
         "QUIET_HOURS=22-06\n",
         {{0, 0}, {30, {}}, {60 * 8, {}}, {60 * 8 + 20, {}}, {60 * 8 + 26, {}}, {60 * 9, {}}},
         {"Tovashel: North Mall silent since 21:50"}},
        {"silent in its quiet hours, back when they end",
         evening,
         "QUIET_HOURS=22-06\n",
         {{0, 0}, {30, {}}, {60 * 8, {}}, {60 * 8 + 17, 60 * 8 + 12}, {60 * 9, 60 * 8 + 57}},
         {}},
        {"switched on a few minutes after its quiet hours end",
         evening,
         "QUIET_HOURS=22-06\n",
         {{0, 0}, {30, {}}, {60 * 8, {}}, {60 * 8 + 20, {}}, {60 * 8 + 22, 60 * 8 + 21}, {60 * 9, 60 * 8 + 58}},
         {}},
        {"quiet hours of other sites", evening, "QUIET_HOURS=Airport*: 22-06\n", {{0, 0}, {30, {}}, {40, {}}},
         {"Tovashel: North Mall silent since 21:50"}},
        {"silence switched off", kMorning, "ALERTS_OFF=silent\n", {{0, 0}, {30, {}}}, {}},
    };
    for (const Timeline& c : cases) {
        SCOPED_TRACE(c.name);
        // Renews the folders and the mail server for each case; otherwise the state left by one
        // timeline would decide what the next one mails. The test framework makes the first SetUp
        // and the last TearDown itself.
        TearDown();
        SetUp();
        configure(c.config);
        for (const Step& step : c.steps) {
            // The status has to be in place before the run that is meant to find it.
            if (step.statusMinute) status("North Mall", c.start + *step.statusMinute * 60);
            ASSERT_EQ(run(c.start + step.minute * 60), 0) << slurp(root + "/stderr");
        }
        // Comparing the whole list also catches a notice sent twice or one that was not expected.
        EXPECT_EQ(mail->subjects(), c.subjects);
    }
}

TEST_F(AlertMailTest, ANoticeSaysWhatTheSiteSaidAndLinksItsPage) {
    configure("PAGE_URL=https://fleet.example/report/\n");
    status("North Mall", kMorning);
    // Sixteen minutes after the only status is just past the default grace of 15.
    ASSERT_EQ(run(kMorning + 16 * 60), 0);
    const auto mails = mail->mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].to, "ops@example.com");
    EXPECT_NE(mails[0].raw.find("Content-Type: text/plain; charset=UTF-8\n"), std::string::npos);
    // The time is given in the site's own offset and in UTC: 09:00 UTC plus one hour is 10:00. In
    // the page's address the space of the site's name becomes _20.
    EXPECT_EQ(mails[0].body,
              "North Mall: silent since 10:00.\n\n"
              "Site:         North Mall\n"
              "Trouble:      silent (no status from the screen)\n"
              "State:        in trouble\n"
              "Since:        2026-12-15 10:00 +01:00 (09:00 UTC)\n"
              "On screen:    menu.jpg (the last status)\n"
              "Page:         https://fleet.example/report/sites/North_20Mall/index.html\n"
              "\n-- \ntovashel-report, notice 1\n");
    // The fleet page of the same run shows the notice it sent.
    EXPECT_NE(slurp(root + "/out/index.html").find("<td class=\"alert\">2026-12-15 09:16 UTC: silent since 10:00</td>"),
              std::string::npos);
}

TEST_F(AlertMailTest, ASiteNameOutsideAsciiGivesAnEncodedSubject) {
    configure("");
    status("Café Zürich", kMorning);
    ASSERT_EQ(run(kMorning + 16 * 60), 0);
    const auto mails = mail->mails();
    ASSERT_EQ(mails.size(), 1u);
    // "Tovashel: Café Zürich silent since 10:00" in encoded words of whole characters.
    EXPECT_EQ(mails[0].subject, "=?UTF-8?B?VG92YXNoZWw6IENhZsOpIFrDvHJpY2ggc2lsZW50IHNpbmNlIDEwOjAw?=");
}

TEST_F(AlertMailTest, FiftySitesSilentAtOnceGiveOneDigestEachWay) {
    configure("");
    // Adding 100 and dropping the first digit pads the number: 1 gives 101 and then "01", 50 gives
    // "50". With two digits the names sort as the numbers do, so Site 01 leads the digest.
    for (int i = 1; i <= 50; ++i) status("Site " + std::to_string(100 + i).substr(1), kMorning);
    // This run sees the whole fleet on air. The next one, 20 minutes after the statuses, finds it
    // silent past the grace.
    ASSERT_EQ(run(kMorning + 5 * 60), 0);
    ASSERT_EQ(run(kMorning + 20 * 60), 0);
    for (int i = 1; i <= 50; ++i) status("Site " + std::to_string(100 + i).substr(1), kMorning + 24 * 60);
    ASSERT_EQ(run(kMorning + 25 * 60), 0);
    const auto mails = mail->mails();
    // One mail for the silence and one for the return, where separate notices would be 100.
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0].subject, "Tovashel: all 50 sites silent at once: the server's side?");
    const std::string lead =
              "Every site of the fleet is silent at once. Screens seldom stop together: look at the FTP\n"
              "server and the folder it writes into first.\n\n"
              "50 changes in one run:\n\n"
              "- Site 01: silent since 10:00 (";
    EXPECT_EQ(mails[0].body.substr(0, lead.size()), lead);
    // The subject gives only the number, so the count makes sure that the body lists the 50 sites
    // one by one.
    EXPECT_EQ(count(mails[0].body, ": silent since 10:00 (2026-12-15 10:00 +01:00 (09:00 UTC)); on screen: menu.jpg\n"), 50);
    // The return gets the ordinary digest subject; the question about the server is for the
    // silence.
    EXPECT_EQ(mails[1].subject, "Tovashel: 50 sites changed (50 back)");
    EXPECT_EQ(count(mails[1].body, ": on air again since 10:24"), 50);
}

TEST_F(AlertMailTest, TenSitesAreNoDigestAndEleventAre) {
    for (int sites : {10, 11}) {
        SCOPED_TRACE(sites);
        TearDown();
        SetUp();
        configure("");
        // At the run this status is 5 minutes old. Without it the whole fleet would be silent and
        // the subject would be the one about the server's side.
        status("Lone", kMorning + 15 * 60);  // on air: not the server's side
        for (int i = 1; i <= sites; ++i) status("Site " + std::to_string(i), kMorning);
        // The only run of the case: a site already silent when the report first sees it is mailed
        // about as well.
        ASSERT_EQ(run(kMorning + 20 * 60), 0);
        const auto subjects = mail->subjects();
        // Ten changes still go out as ten mails; the eleventh turns them into one.
        if (sites == 10) {
            EXPECT_EQ(subjects.size(), 10u);
        } else {
            EXPECT_EQ(subjects, std::vector<std::string>{"Tovashel: 11 sites changed (11 in trouble)"});
        }
    }
}

TEST_F(AlertMailTest, AReportKilledBetweenDecidingAndSendingMailsOnceAtTheNextRun) {
    // The sendmail the report starts kills the report before msmtp runs.
    sendmail = mail->sendmailWrapper("killing-sendmail",
                                     "if [ -e " + root + "/kill ]; then rm " + root + "/kill; kill -9 $PPID; exit 75; fi");
    configure("");
    status("North Mall", kMorning);
    // The wrapper deletes this file before it kills, so only the first run dies and the later ones
    // send normally.
    std::ofstream(root + "/kill") << "";
    // 137 is the shell's way of giving the exit of a process ended by signal 9.
    EXPECT_EQ(run(kMorning + 16 * 60), 128 + 9);
    EXPECT_TRUE(mail->subjects().empty());
    // The first run died with its notice unsent, and this one has to send it from what was kept.
    // The run after it shows that the notice is then done with.
    ASSERT_EQ(run(kMorning + 21 * 60), 0);
    ASSERT_EQ(run(kMorning + 26 * 60), 0);
    EXPECT_EQ(mail->subjects(), std::vector<std::string>{"Tovashel: North Mall silent since 10:00"});
}

TEST_F(AlertMailTest, AReportKilledRightAfterSendmailTookTheMailSendsItAgainWithItsMessageId) {
    // Mail cannot be asked whether a message came: at least once, and the
    // copy carries the first one's Message-ID.
    sendmail = mail->sendmailWrapper("sendmail-then-kill", "",
                                     "if [ -e " + root + "/kill ]; then rm " + root + "/kill; kill -9 $PPID; fi");
    configure("");
    status("North Mall", kMorning);
    std::ofstream(root + "/kill") << "";
    EXPECT_EQ(run(kMorning + 16 * 60), 128 + 9);
    ASSERT_EQ(run(kMorning + 21 * 60), 0);
    ASSERT_EQ(run(kMorning + 26 * 60), 0);
    const auto mails = mail->mails();
    // Two and not three: the second run could not know that the first mail went out, but it lived
    // to record its own, so the third run sends nothing.
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0].subject, mails[1].subject);
    // With the same Message-ID a mail program can recognise the second as a copy of the first.
    EXPECT_EQ(mails[0].messageId, mails[1].messageId);
}

TEST_F(AlertMailTest, AFailedSendIsTriedAgainAtTheNextRunAndNeverTwice) {
    configure("");
    status("North Mall", kMorning);
    // With the server stopped, msmtp's connection is refused and sendmail exits with 75.
    mail->stop();
    // Mail that cannot be sent does not fail the report, which still exits with 0.
    ASSERT_EQ(run(kMorning + 16 * 60), 0);
    ASSERT_EQ(run(kMorning + 21 * 60), 0);
    // Named once however many runs fail.
    EXPECT_EQ(count(reportLog(), "alerts: mail not sent: " + sendmail +
                                     " exited with 75 (msmtp: cannot connect to 127.0.0.1, port " +
                                     std::to_string(mail->port()) +
                                     ": Connection refused); tried again at the next run\n"),
              1)
        << reportLog();
    mail->start();
    // The first run with the server back delivers the waiting notice, and the next must not repeat
    // it. The time in the subject is still the start of the silence, not that of the sending.
    ASSERT_EQ(run(kMorning + 26 * 60), 0);
    ASSERT_EQ(run(kMorning + 31 * 60), 0);
    EXPECT_EQ(mail->subjects(), std::vector<std::string>{"Tovashel: North Mall silent since 10:00"});
}

TEST_F(AlertMailTest, AFileThatIsNoGoodStopsTheRunWithAMessageNamingIt) {
    struct Case {
        const char* name;
        std::string text;
        int mode;
        int exit;
        std::string message;  // the report's stderr, after "tovashel-report: "
    };
    // The same path that run() passes; the cases write it themselves so that text and mode can be
    // wrong.
    const std::string file = root + "/alerts.conf";
    const std::vector<Case> cases = {
        {"readable by others", "MAIL_TO=ops@example.com\n", 0644, 1,
         file + ": others may read or change it (mode 0644); it may hold secrets: chmod 600, owned by the report's user\n"},
        {"a bad line", "# ok\nMAIL_TO=ops@example.com\nGRACE_MINUTES=soon\n", 0600, 1,
         file + " line 3: GRACE_MINUTES is not a number of minutes from 1 to 1440\n"},
        {"an unknown key", "MAILTO=ops@example.com\n", 0600, 1, file + " line 1: unknown key MAILTO\n"},
        {"a webhook in clear, its secret not shown", "WEBHOOK_URL=http://hooks.example/T0/SECRET-TOKEN\n", 0600, 1,
         file + " line 1: WEBHOOK_URL is not an https:// address\n"},
        {"quiet hours", "QUIET_HOURS=22:00-06:00\n", 0600, 1,
         file + " line 1: QUIET_HOURS is not [SITE PATTERN:] HH-HH (\"22-06\", hours from 0 to 24)\n"},
        {"every key commented out", "#MAIL_TO=ops@example.com\n#GRACE_MINUTES=15\n", 0600, 0, ""},
    };
    // At the run the site is 16 minutes silent, so a notice is due and only the alerts file can
    // hold it back.
    status("North Mall", kMorning);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Writing over an existing file keeps its old mode, so the mode is set anew for each case.
        std::ofstream(file) << c.text;
        ::chmod(file.c_str(), c.mode);
        EXPECT_EQ(run(kMorning + 16 * 60), c.exit);
        const std::string said = slurp(root + "/stderr");
        // Removed so that the next case cannot read this one's message.
        fs::remove(root + "/stderr");
        EXPECT_EQ(said, c.message.empty() ? "" : "tovashel-report: " + c.message);
        // The webhook's address carries its secret in the path, so the message may name the key
        // but not repeat the value.
        EXPECT_EQ(said.find("SECRET"), std::string::npos);
    }
    // Even the case that exits with 0 leaves no alert state, because a file with its keys
    // commented out turns nothing on.
    EXPECT_FALSE(fs::exists(root + "/state/tovashel-report.alerts"));
    EXPECT_TRUE(mail->subjects().empty());
    fs::remove(file);
    // A file named with --alerts but not there stops the run, unlike one that is there and sets
    // nothing.
    EXPECT_EQ(run(kMorning + 16 * 60), 1);
    EXPECT_EQ(slurp(root + "/stderr"), "tovashel-report: " + file + ": No such file or directory\n");
}

// Reads the alerts file that goes into the package, first as it stands and then sample by sample.
TEST(PackagedAlertsFile, SendsNothingAsInstalledAndEachOfItsSamplesIsAGoodLine) {
    const std::string text = slurp(PACKAGED_ALERTS_CONF);
    const AlertsConfigRead installed = parseAlertsConfig(text, "alerts.conf");
    EXPECT_EQ(installed.error, "");
    EXPECT_FALSE(installed.config.anyChannel());
    std::istringstream lines(text);
    int samples = 0;
    for (std::string line; std::getline(lines, line);) {
        // A sample is a '#' with a capital letter right after it and a '=' somewhere in the line,
        // as in "#MAIL_TO=...". Prose has a space after the '#' and is passed over.
        if (line.size() < 2 || line[0] != '#' || line.find('=') == std::string::npos || !std::isupper(line[1])) continue;
        SCOPED_TRACE(line);
        ++samples;
        // Each sample is parsed alone without its '#', so it must be a good line without help from
        // the others.
        EXPECT_EQ(parseAlertsConfig(line.substr(1) + "\n", "alerts.conf").error, "");
    }
    // The exact number keeps the loop from passing because it matched nothing; it has to change
    // with the samples in the file.
    EXPECT_EQ(samples, 13);
}
