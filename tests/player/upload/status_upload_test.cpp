// The status run against an FTP client held in memory, and its timing on a
// manual clock.
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "player/base/show_tally.h"
#include "player/upload/status_report.h"
#include "player/upload/status_upload.h"
#include "support/transfer_fixture.h"

namespace {

class StatusUploadTest : public TransferTest {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        ps.transferRequested = 0;
        ps.STATUS_UPLOAD_MINUTES = 5;
        clock.set(2026, 12, 14, 10, 0, 0);
        changeSeams([this](Seams& seams) {
            seams.screenPicture = [this](int maxWidth) {
                widthAsked = maxWidth;
                return picture;
            };
        });
    }

    // The program log's lines after its header.
    std::vector<std::string> programLog() const {
        std::vector<std::string> texts = programLogTexts();
        if (!texts.empty()) texts.erase(texts.begin());
        return texts;
    }

    std::string picture = "JPEG bytes";
    int widthAsked = 0;
};

TEST_F(StatusUploadTest, BothFilesGoUpUnderTemporaryNamesIntoAFolderMadeForThem) {
    noteItemShown("red.jpg", true);
    EXPECT_EQ(runStatusUpload(), 0);
    EXPECT_EQ(widthAsked, 640);
    const Lines expected = {
        "connect ftp.example.com player Secret7",
        "CWD Main Street",
        "MKD Main Street",
        "CWD Main Street",
        "CDUP",
        "SIZE Main Street/Tovashel-Commands.txt",
        "STOR " + folder + "/Logs/Tovashel-Status.txt -> Main Street/Tovashel-Status.txt.part",
        "RNFR Main Street/Tovashel-Status.txt.part RNTO Main Street/Tovashel-Status.txt",
        "STOR " + folder + "/Logs/Tovashel-Screen.jpg -> Main Street/Tovashel-Screen.jpg.part",
        "RNFR Main Street/Tovashel-Screen.jpg.part RNTO Main Street/Tovashel-Screen.jpg",
        "QUIT",
    };
    EXPECT_EQ(server.calls, expected);
    EXPECT_EQ(server.files["Main Street/Tovashel-Screen.jpg"], "JPEG bytes");
    const std::string status = server.files["Main Street/Tovashel-Status.txt"];
    EXPECT_NE(status.find("\non_screen=red.jpg\n"), std::string::npos) << status;
    EXPECT_EQ(status.find("Secret7"), std::string::npos);
    EXPECT_EQ(server.files.count("Main Street/Tovashel-Status.txt.part"), 0u);
    EXPECT_TRUE(takeStatuses().empty()) << "the console's transfer line stays the nightly run's";
    EXPECT_TRUE(programLog().empty());
    EXPECT_EQ(ps.statusConnected, 0);
}

// A failing streak is one line, however long; the next streak gets its own.
TEST_F(StatusUploadTest, FailuresAreLoggedOncePerStreak) {
    struct Step {
        const char* refused;  // the operation that fails, "" for none
        int result;
    };
    const Step steps[] = {{"connect", 1}, {"connect", 1}, {"STOR", 1}, {"", 0}, {"RNFR", 1}, {"RNFR", 1}};
    for (const Step& step : steps) {
        server.refuse.clear();
        if (*step.refused) server.refuse[step.refused] = std::string("550 Refused ") + step.refused;
        EXPECT_EQ(runStatusUpload(), step.result) << step.refused;
        EXPECT_FALSE(server.connected) << "every run ends disconnected";
    }
    const std::vector<std::string> expected = {
        "Status Upload Failed At Connect, 550 Refused connect",
        "Status Upload Failed At Status File, 550 Refused RNFR",
    };
    EXPECT_EQ(programLog(), expected);
    EXPECT_TRUE(takeStatuses().empty());
}

TEST_F(StatusUploadTest, NoPictureIsAFailureThatSendsNothing) {
    picture.clear();
    EXPECT_EQ(runStatusUpload(), 1);
    EXPECT_TRUE(server.calls.empty());
    EXPECT_EQ(programLog(), std::vector<std::string>{"Status Upload Failed At Screen Capture, "
                                                     "The Display Window Could Not Be Taken"});
}

TEST_F(StatusUploadTest, ARunWhileTheNightlyRunHasTheConnectionTriesNothing) {
    std::lock_guard<std::mutex> nightly(ftpConnectionLock());
    EXPECT_EQ(runStatusUpload(), 0);
    EXPECT_TRUE(server.calls.empty());
    EXPECT_TRUE(programLog().empty());
}

// A content look that holds the connection sees the run wait and gives it
// up between two pieces: the run does not lose its turn.
TEST_F(StatusUploadTest, ARunWaitsForTheConnectionALookGivesUp) {
    std::unique_lock<std::mutex> look(ftpConnectionLock());
    int waitersSeen = 0;
    changeSeams([&](Seams& seams) {
        seams.sleep = [&](int) {
            waitersSeen = ps.connectionWaiters;
            if (look.owns_lock()) look.unlock();
        };
    });
    EXPECT_EQ(runStatusUpload(), 0);
    EXPECT_EQ(waitersSeen, 1) << "the look could tell that a run waited";
    EXPECT_EQ(ps.connectionWaiters, 0);
    EXPECT_NE(std::find(server.calls.begin(), server.calls.end(),
                        "RNFR Main Street/Tovashel-Status.txt.part RNTO Main Street/Tovashel-Status.txt"),
              server.calls.end())
        << "the status file was sent";
}

// The time thread's side: which seconds of a day start a run.
class StatusTimingTest : public StatusUploadTest {
protected:
    void SetUp() override {
        StatusUploadTest::SetUp();
        changeSeams([this](Seams& seams) {
            seams.startUploadThread = [this](std::function<void()>) {
                started.push_back(clock.time);
                // The body never runs, so the thread object it would have
                // freed is freed here; the run is still going until the test
                // lets it end.
                delete static_cast<StatusThread*>(ps.statusThread);
                ps.statusThread = nullptr;
            };
        });
    }
    // One call a second from the clock's time on, for `seconds` seconds;
    // each started run ends at once unless `runsLast`.
    void walk(int seconds, bool runsLast = false) {
        for (int i = 0; i < seconds; ++i) {
            checkStatusUpload(clock.time);
            if (!runsLast) ps.statusThreadRunning = 0;
            clock.time = decodeDateTime(encodeDateTime(clock.time) + 1.0 / 86400.0);
        }
    }
    static int secondOfDay(const LocalTime& t) { return t.hour * 3600 + t.minute * 60 + t.second; }

    std::vector<LocalTime> started;
};

TEST_F(StatusTimingTest, RunsComeEveryIntervalAtTheSitesOwnOffset) {
    const int offset = statusOffsetSeconds("Main Street", 5);
    walk(3600);
    ASSERT_EQ(started.size(), 12u);
    for (size_t i = 1; i < started.size(); ++i) {
        EXPECT_EQ(secondOfDay(started[i]) - secondOfDay(started[i - 1]), 300);
    }
    // Whole seconds of the date-time value; 10:00 on this day is a multiple of 300.
    EXPECT_EQ((secondOfDay(started[0]) - 36000) % 300, offset);
    EXPECT_NE(statusOffsetSeconds("Store 041", 5), statusOffsetSeconds("Store 042", 5));
}

TEST_F(StatusTimingTest, NothingWithoutTheKeyNorBesideTheNightlyRunOrAnUnfinishedRun) {
    ps.STATUS_UPLOAD_MINUTES = 0;
    walk(1800);
    EXPECT_TRUE(started.empty()) << "key at 0";

    ps.STATUS_UPLOAD_MINUTES = 5;
    ps.transferRequested = 1;  // the nightly run starts at the next minute change
    walk(1800);
    EXPECT_TRUE(started.empty()) << "the nightly run goes first";
    ps.transferRequested = 0;
    ps.transferThreadRunning = 1;
    walk(1800);
    EXPECT_TRUE(started.empty()) << "the nightly run has the connection";
    ps.transferThreadRunning = 0;

    walk(1800, true);
    EXPECT_EQ(started.size(), 1u) << "a run that has not ended takes the later turns";
}

TEST_F(StatusTimingTest, AClockSetBackOrForwardKeepsTheRunsComing) {
    walk(600);
    ASSERT_EQ(started.size(), 2u);
    clock.set(2026, 12, 14, 8, 0, 0);  // back two hours
    walk(600);
    EXPECT_EQ(started.size(), 4u);
    clock.set(2026, 12, 14, 18, 0, 0);  // forward: one run, not one per missed interval
    walk(2);
    EXPECT_EQ(started.size(), 5u);
}

TEST(StatusReport, TextHasEveryKeyInItsOrderOnOneLineEach) {
    StatusFacts f;
    f.site = "Main Street";
    f.version = "v1.0.0.1";
    f.host = "lobby-pc";
    f.localTime = "2026-12-14 21:05:00 +01:00";
    f.utcOffset = "+01:00";
    f.runningSince = "2026-12-12 06:00:00 +01:00";
    f.showMode = "interval videos";
    f.alternate = true;
    f.onScreen = "two\r\nlines.mp4";
    f.onScreenSince = "2026-12-14 21:04:10 +01:00";
    f.itemsToday = 812;
    f.failuresToday = 2;
    f.lastFailure = "loadVideo FAILED rc=0, /srv/show/Videos/bad.mp4";
    f.lastFailureTime = "2026-12-14 20:00:01 +01:00";
    f.liveSound = false;
    f.liveSoundDevice = "Test_Input";
    f.freeBytes = 123456789;
    f.residentBytes = 98765432;
    f.intervalMinutes = 5;
    EXPECT_EQ(statusReportText(f),
              "site=Main Street\n"
              "version=v1.0.0.1\n"
              "host=lobby-pc\n"
              "local_time=2026-12-14 21:05:00 +01:00\n"
              "utc_offset=+01:00\n"
              "running_since=2026-12-12 06:00:00 +01:00\n"
              "show_mode=interval videos\n"
              "alternate=on\n"
              "on_screen=two  lines.mp4\n"
              "on_screen_since=2026-12-14 21:04:10 +01:00\n"
              "items_today=812\n"
              "failures_today=2\n"
              "last_failure=loadVideo FAILED rc=0, /srv/show/Videos/bad.mp4\n"
              "last_failure_time=2026-12-14 20:00:01 +01:00\n"
              "live_sound=off\n"
              "live_sound_device=Test_Input\n"
              "free_bytes=123456789\n"
              "resident_bytes=98765432\n"
              "status_interval_minutes=5\n");
}

TEST(StatusReport, ShowModesAndLocalTimes) {
    EXPECT_STREQ(showModeText(0), "slides");
    EXPECT_STREQ(showModeText(180), "interval videos");
    EXPECT_STREQ(showModeText(-1), "continuous videos");

    const char* before = std::getenv("TZ");
    const std::string saved = before ? before : "";
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    EXPECT_EQ(statusTimeText(encodeDateTime({2026, 12, 14, 21, 5, 0, 0})), "2026-12-14 21:05:00 +01:00");
    EXPECT_EQ(statusTimeText(encodeDateTime({2026, 7, 1, 8, 30, 9, 0})), "2026-07-01 08:30:09 +02:00");
    ::setenv("TZ", "America/St_Johns", 1);
    ::tzset();
    EXPECT_EQ(utcOffsetText({2026, 12, 14, 12, 0, 0, 0}), "-03:30");
    EXPECT_EQ(statusTimeText(0.0), "");
    if (before) {
        ::setenv("TZ", saved.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

// What the status says is on the screen, and the day's counts.
TEST_F(StatusUploadTest, TallyFollowsTheShowAndStartsAgainAtMidnight) {
    noteItemShown("red.jpg", true);
    noteItemShown("blue.mp4", false);
    noteItemFailed("loadVideo FAILED rc=0, /v/bad.mp4");
    EXPECT_EQ(showTally().onScreen, "blue.mp4");
    clock.set(2026, 12, 14, 10, 0, 30);
    noteSlideBack();
    ShowTally t = showTally();
    EXPECT_EQ(t.onScreen, "red.jpg");
    EXPECT_EQ(t.onScreenSince, encodeDateTime({2026, 12, 14, 10, 0, 30, 0}));
    EXPECT_EQ(t.itemsToday, 2);
    EXPECT_EQ(t.failuresToday, 1);
    EXPECT_EQ(t.lastFailure, "loadVideo FAILED rc=0, /v/bad.mp4");
    clock.set(2026, 12, 15, 0, 0, 1);
    t = showTally();
    EXPECT_EQ(t.itemsToday, 0);
    EXPECT_EQ(t.failuresToday, 0);
    EXPECT_EQ(t.onScreen, "red.jpg") << "the slide stays on the screen past midnight";
}

}  // namespace
