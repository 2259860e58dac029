/*
 * Walks a TimeThread through chosen clock times and compares what reaches a fake surface, a fake
 * console, the two logs and the shared player state. A test sets the slide and video intervals
 * with configure, puts files into the content folders, has fillLists build the lists and then
 * makes passes. The thread keeps its countdowns, requests and flags in ps, which the tests read
 * and also write, to play the part of whoever else sets them. Lists must be filled before
 * beginShow or the first pass, or there is nothing to show. Seams replace thread starts and sleeps
 * where a test must control them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "player/base/player_state.h"
#include "player/log/program_log.h"
#include "player/schedule/time_thread.h"
#include "player/schedule/video_presentation.h"
#include "support/time_thread_fixture.h"

namespace fs = std::filesystem;

// One pass stands for one second here and takes one off both countdowns. After the slide at the
// start, passes 10, 20 and so on up to 120 bring twelve more, and pass 120 also starts the video.
// The show log therefore has thirteen slides, the last of them A.jpg, before clip.mp4: where both
// fall due in one pass, the slide goes first.
TEST_F(TimeThreadTest, SlidesEveryTenSecondsWithIntervalVideos) {
    configure(10, 120);
    addFiles("Slides", {"A.jpg", "B.jpg", "C.jpg"});
    addFiles("Videos", {"clip.mp4"});
    fillLists();

    thread.beginShow();
    EXPECT_EQ(std::vector<std::string>(surface.calls.begin(), surface.calls.begin() + 4),
              (std::vector<std::string>{"stop", "allowLiveSound on", "muteLiveSound off", "startLiveSound"}))
        << "the live sound starts first";
    EXPECT_EQ(slidesShown(), std::vector<std::string>{"A.jpg"}) << "the first slide shows at once";
    EXPECT_EQ(ps.videoCountdown, 120);

    walk(12, 0, 0, 31);
    EXPECT_EQ(slidesShown(), (std::vector<std::string>{"A.jpg", "B.jpg", "C.jpg", "A.jpg"}));

    // The first video comes 120 seconds after the start; no slide changes while it plays.
    walk(12, 0, 31, 89);
    // 31 and 89 passes make 120, so the countdown has just run out. videoFinished is 0 while a
    // video plays and 1 once the next may start.
    EXPECT_EQ(ps.videoFinished, 0);
    EXPECT_EQ(surface.shown().back(), "openFile " + path("Videos", "clip.mp4"));
    size_t shownAtVideo = surface.shown().size();
    walk(12, 2, 0, 30);
    EXPECT_EQ(surface.shown().size(), shownAtVideo);
    // The video countdown restarts at 120 when the video begins and runs on during playback, so 30
    // passes leave 90. The end of the video sets it to the full 120 again, which measures the gap
    // from the end and not from the start.
    EXPECT_EQ(ps.videoCountdown, 90);

    surface.state = kSurfaceStopped;
    finishVideo();
    EXPECT_EQ(ps.slideCountdown, 10);
    EXPECT_EQ(ps.videoCountdown, 120);
    walk(12, 2, 30, 10);
    EXPECT_EQ(surface.shown().size(), shownAtVideo + 1) << "the next slide a full interval after the end";
    EXPECT_EQ(showLogNames(), (std::vector<std::string>{"A.jpg", "B.jpg", "C.jpg", "A.jpg", "B.jpg", "C.jpg",
                                                         "A.jpg", "B.jpg", "C.jpg", "A.jpg", "B.jpg", "C.jpg",
                                                         "A.jpg", "clip.mp4", "B.jpg"}));
}

// A video interval of -1 means continuous play: a pass starts a video when none is playing,
// without waiting for a new second. The two passes after finishVideo carry the same time, 8:00:01,
// as the pass before it, yet the first tries 2.mp4 and the second plays 3.mp4. The failed file
// leaves two lines in the program log and none in the show log.
TEST_F(TimeThreadTest, ContinuousVideosBackToBackSkippingAnUnplayableOne) {
    configure(0, -1);
    addFiles("Videos", {"1.mp4", "2.mp4", "3.mp4"});
    fillLists();
    surface.badVideos = {path("Videos", "2.mp4")};
    thread.beginShow();
    EXPECT_TRUE(surface.calls.empty()) << "no slide and no live sound";

    passAt(8, 0, 0);
    EXPECT_EQ(ps.videoFinished, 0);
    passAt(8, 0, 0);
    passAt(8, 0, 1);
    EXPECT_EQ(showLogNames(), std::vector<std::string>{"1.mp4"}) << "nothing new while one plays";

    finishVideo();
    passAt(8, 0, 1);  // 2.mp4 fails and ends at once
    passAt(8, 0, 1);  // so the next pass plays 3.mp4
    EXPECT_EQ(showLogNames(), (std::vector<std::string>{"1.mp4", "3.mp4"}));
    const std::vector<std::string> log = programLogTexts();
    EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()),
              (std::vector<std::string>{"loadVideo FAILED rc=0, " + path("Videos", "2.mp4"),
                                        "loadVideo Cannot Play " + path("Videos", "2.mp4") +
                                            ", the fault of the test's file"}));
}

// All four passes carry the same second. The only file fails in the first pass, which makes the
// whole round a failure and begins a wait of 10 seconds, so the other three passes open nothing.
// Without that wait a folder of broken files would be opened and logged four times a second.
TEST_F(TimeThreadTest, EveryVideoUnplayableIsLoggedOnceNotAtEveryPass) {
    configure(0, -1);
    addFiles("Videos", {"bad.mp4"});
    fillLists();
    surface.badVideos = {path("Videos", "bad.mp4")};
    for (int i = 0; i < 4; ++i) passAt(8, 0, 0);
    EXPECT_EQ(programLogTexts(),
              (std::vector<std::string>{"Video Player Log", "loadVideo FAILED rc=0, " + path("Videos", "bad.mp4"),
                                        "loadVideo Cannot Play " + path("Videos", "bad.mp4") +
                                            ", the fault of the test's file",
                                        "loadVideo All Videos Failed, Next Try In 10 Seconds"}));
    EXPECT_EQ(surface.count("openFile"), 1u);
}

TEST_F(TimeThreadTest, ReloadsShowTheirStatusAndPauseAShowWhenNothingIsLeft) {
    configure(10, 120);
    addFiles("Slides", {"A.jpg"});
    addFiles("Videos", {"clip.mp4"});
    fillLists();
    passAt(9, 0, 0);

    addFiles("Slides", {"B.jpg"});
    // The flag is a request: the next pass rebuilds the list, here to 2 slides, and sets the flag
    // back to 0.
    ps.reloadSlides = 1;
    passAt(9, 0, 1);
    EXPECT_EQ(ps.slideCount, 2);
    EXPECT_EQ(ps.reloadSlides, 0);
    EXPECT_EQ(std::vector<std::string>(console.statusHistory.end() - 2, console.statusHistory.end()),
              (std::vector<std::string>{"Reloading Slides", "Reloading Slides Complete"}));
    EXPECT_EQ(console.color[1], kLime);

    fs::remove_all(folder + "/Slides");
    fs::remove_all(folder + "/Videos");
    // One pass serves both requests, slides before videos, as the order of the log lines shows.
    // The intervals must stay at 10 and 120 although both folders are gone: an interval of 0 means
    // that the show is off, so clearing them would make a pause look like a setting.
    ps.reloadSlides = 1;
    ps.reloadVideos = 1;
    passAt(9, 0, 2);
    EXPECT_EQ(ps.SLIDE_SHOW, 10) << "paused, not switched off";
    EXPECT_EQ(ps.VIDEO_SHOW, 120);
    std::vector<std::string> log = programLogTexts();
    EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()),
              (std::vector<std::string>{
                  "TimeThread, Reload Slide Show, No .BMP or .JPG Files Found at " + folder + "/Slides/",
                  "TimeThread, Video Reload Shows, No Video Files Found at " + folder + "/Videos/"}));
    EXPECT_EQ(console.statusHistory.back(), "Reloading Videos Complete");
}

// Color 0 changes at a minute change, so three passes one minute apart see the two colors take
// turns.
TEST_F(TimeThreadTest, HeartbeatAlternatesAtEveryMinute) {
    configure(0, 0);
    std::vector<BgrColor> colors;
    for (int minute = 0; minute < 3; ++minute) {
        passAt(7, minute, 0);
        colors.push_back(console.color[0]);
    }
    EXPECT_EQ(colors, (std::vector<BgrColor>{kSkyBlue, kMoneyGreen, kSkyBlue}));
}

// The window from 22 to 6 spans midnight, with the start hour inside and the end hour outside.
// Under the full rule the hour alone decides: the nine passes from 23:10 on fall in the hours 23
// and 0 to 7, of which seven are inside and 6 and 7 are not. Under the reduced rule the switch
// comes when the start hour is reached, so a run started at 23:10 stays normal all night, while
// one started at 21:10 switches at 22:10.
TEST_F(TimeThreadTest, AlternateWindow) {
    struct Case {
        const char* label;
        int reduced;
        int startHour;       // the run starts at startHour:10
        int hoursWalked;     // then passes at every following hour
        std::vector<int> alternateAtEachHour;
    } cases[] = {
        {"full rule, started inside the window", 0, 23, 8, {1, 1, 1, 1, 1, 1, 1, 0, 0}},
        {"full rule, started before the window", 0, 20, 3, {0, 0, 1, 1}},
        {"reduced rule, started inside", 1, 23, 8, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"reduced rule, at the start hour", 1, 21, 2, {0, 1, 1}},
    };
    for (const Case& c : cases) {
        resetPlayerState();
        useProgramFolder();
        configure(10, 120);
        // A new thread and a reset player state make the row's first pass a real first pass, with
        // nothing carried over from the row before.
        thread = TimeThread{};
        ps.ALTERNATE_SHOW_START_HOUR = 22;
        ps.ALTERNATE_SHOW_END_HOUR = 6;
        ps.USE_REDUCED_ALTERNATE_TIME_RESTRICTIONS = c.reduced;
        std::vector<int> seen;
        // The start hour has a pass of its own, so there is one pass more than hoursWalked; the
        // remainder turns 23 + 1 into 0.
        for (int i = 0; i <= c.hoursWalked; ++i) {
            passAt((c.startHour + i) % 24, 10, 0);
            seen.push_back(ps.alternateActive);
        }
        EXPECT_EQ(seen, c.alternateAtEachHour) << c.label;
    }
}

// The content changes at both ends of the window, so reloads are requested on entering and on
// leaving. With the force setting the playing video is ended too: videoFinished becomes 1 and a
// video of the new content may start. Entering under the full rule also stops the surface, while
// under the reduced rule the flag is set without a stop.
TEST_F(TimeThreadTest, SwitchingContentRequestsReloadsAndForcedEnds) {
    struct Case {
        int reduced;
        int force;
        bool surfaceStopped;
        int eosAfterEntering;
    } cases[] = {
        {0, 0, false, 0},
        {0, 1, true, 1},  // the stopped video has ended: the next one may start
        {1, 1, false, 1},
    };
    for (const Case& c : cases) {
        configure(10, 120);
        thread = TimeThread{};
        ps.lastHour = -2;
        ps.alternateActive = 0;
        ps.ALTERNATE_SHOW_START_HOUR = 22;
        ps.ALTERNATE_SHOW_END_HOUR = 6;
        ps.USE_REDUCED_ALTERNATE_TIME_RESTRICTIONS = c.reduced;
        ps.FORCE_SHOW_END_ON_ALTERNATE_NORMAL_CHANGE = c.force;
        ps.videoFinished = 0;  // a video plays
        ps.reloadSlides = 0;
        ps.reloadVideos = 0;
        surface.calls.clear();
        // This pass settles the row on normal content, so that the one at 22:00 is a change and
        // not a first look at the clock.
        passAt(21, 59, 59);
        passAt(22, 0, 0);
        EXPECT_EQ(ps.alternateActive, 1);
        EXPECT_EQ(ps.reloadSlides, 1);
        EXPECT_EQ(ps.reloadVideos, 1);
        EXPECT_EQ(!surface.calls.empty() && surface.calls.front() == "stop", c.surfaceStopped);
        EXPECT_EQ(ps.videoFinished, c.eosAfterEntering);

        // Entering the window left these set. Unless they are cleared, the checks after 6:00 would
        // hold even if leaving did nothing.
        ps.videoFinished = 0;
        ps.reloadSlides = 0;
        passAt(6, 0, 0);
        EXPECT_EQ(ps.alternateActive, 0);
        EXPECT_EQ(ps.reloadSlides, 1);
        EXPECT_EQ(ps.videoFinished, c.force);
    }
}

// Rotation depends on the hour turning to 0 between two passes. A first pass at 00:30 has no pass
// before it, so a player started shortly after midnight keeps its log instead of filing it under
// the day before.
TEST_F(TimeThreadTest, MidnightRotatesTheLogsButNotOnTheFirstPass) {
    configure(0, 0);
    ps.AUTO_TRANSFER_MODE = 3;
    writeFile(ps.showLogPath, "Video Player Log For Site Lobby\r\n");
    clock.set(2026, 12, 13, 0, 30, 0);
    writeProgramLog("before");
    passAt(0, 30, 0);
    EXPECT_FALSE(fs::exists(folder + "/Logs/Tovashel-20261212.Log")) << "started at 00:30: no rotation";
    EXPECT_EQ(ps.transferRequested, 0);

    passAt(23, 59, 59);
    // The clock already reads the 14th in this pass, but both dated copies bear the 13th, the day
    // their lines belong to.
    clock.set(2026, 12, 14, 0, 0, 0);
    thread.runPass(clock.time);
    EXPECT_TRUE(fs::exists(folder + "/Logs/Tovashel-20261213.Log"));
    EXPECT_TRUE(fs::exists(folder + "/Logs/VidShows-20261213.Log"));
    EXPECT_EQ(ps.transferRequested, 1);
    passAt(0, 0, 1);
    EXPECT_EQ(transferStarts, 0);
    passAt(0, 1, 0);
    EXPECT_EQ(transferStarts, 1) << "the upload starts at the next minute change";
    // The request outlives the run. With the running flag back at 0 and the request still 1, the
    // next minute change starts another run.
    ps.transferThreadRunning = 0;  // that run failed and ended
    passAt(0, 2, 0);
    EXPECT_EQ(transferStarts, 2) << "retried every minute while requested";
}

struct StartUploadCase {
    const char* name;
    // As the rows below show, 0 asks for nothing, 1 leaves the program log out, 2 leaves the show
    // log out and 3 takes both into account.
    int mode;
    std::vector<std::string> logs;  // files in Logs
    std::string uploaded;           // Logs/Uploaded.Lst; "" for none
    int requested;
};

// GoogleTest finds this overload by its name and prints the row's name in messages; otherwise it
// would print the bytes of the struct.
void PrintTo(const StartUploadCase& c, std::ostream* os) { *os << c.name; }

class StartUploadTest : public TimeThreadTest, public testing::WithParamInterface<StartUploadCase> {};

// A day whose upload a power cut or a restart interrupted is still in Logs:
// the first pass requests a run, which starts at the next minute change.
TEST_P(StartUploadTest, FirstPassRequestsAnUploadWhileLogsHoldsADayTheServerMayLack) {
    const StartUploadCase& c = GetParam();
    configure(0, 0);
    ps.AUTO_TRANSFER_MODE = c.mode;
    for (const std::string& name : c.logs) writeFile(folder + "/Logs/" + name, "Video Player Log\r\n");  // 18 bytes
    if (!c.uploaded.empty()) writeFile(folder + "/Logs/Uploaded.Lst", c.uploaded);

    // 8:30:10 is no minute change, so this pass can set the request but not start the run, which
    // is due at 8:31:00.
    passAt(8, 30, 10);
    EXPECT_EQ(ps.transferRequested, c.requested);
    EXPECT_EQ(transferStarts, 0);
    passAt(8, 30, 59);
    passAt(8, 31, 0);
    EXPECT_EQ(transferStarts, c.requested);

    // The files in Logs are unchanged, so a pass that looked again would set the request again.
    ps.transferRequested = 0;
    passAt(8, 32, 0);
    EXPECT_EQ(ps.transferRequested, 0) << "only the first pass looks";
}

// Uploaded.Lst holds a name and a size per line, and a dated log counts as sent when the size
// agrees. The logs here have 18 bytes, so an entry of 17 means that the file has grown since its
// upload and must go again. In mode 3 one log without an entry is enough for a request.
// Tovashel.Log and VidShows.Log bear no date and do not count.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartUploadTest,
    testing::Values(
        StartUploadCase{"dayNeverSent", 3, {"Tovashel-20261212.Log", "VidShows-20261212.Log"}, "", 1},
        StartUploadCase{"everyDaySent", 3, {"Tovashel-20261212.Log", "VidShows-20261212.Log"},
                        "Tovashel-20261212.Log 18\nVidShows-20261212.Log 18\n", 0},
        StartUploadCase{"sentWhenItWasShorter", 3, {"VidShows-20261212.Log"}, "VidShows-20261212.Log 17\n", 1},
        StartUploadCase{"showLogSentProgramLogNot", 3, {"Tovashel-20261212.Log", "VidShows-20261212.Log"},
                        "VidShows-20261212.Log 18\n", 1},
        StartUploadCase{"programLogNotUploaded", 1, {"Tovashel-20261212.Log"}, "", 0},
        StartUploadCase{"showLogNotUploaded", 2, {"VidShows-20261212.Log"}, "", 0},
        StartUploadCase{"programLogOnly", 2, {"Tovashel-20261212.Log"}, "", 1},
        StartUploadCase{"noUploads", 0, {"Tovashel-20261212.Log", "VidShows-20261212.Log"}, "", 0},
        StartUploadCase{"onlyTheLogsBeingWritten", 3, {"Tovashel.Log", "VidShows.Log"}, "", 0}),
    [](const testing::TestParamInfo<StartUploadCase>& info) { return info.param.name; });

// No FTP client is installed, so every run fails at its connect. The first
// try comes a minute past midnight; after each failure the next waits this
// site's own delay ("Lobby": 3:37, then 12:26, 21:15, and 30 minutes from the
// fourth on), not the next minute change. The next midnight starts afresh.
TEST_F(TimeThreadTest, FailedUploadIsTriedAgainAfterTheSitesOwnDelayNotAtTheNextMinute) {
    configure(0, 0);
    ps.AUTO_TRANSFER_MODE = 3;
    // The delays are derived from this name; with another one the expected seconds below would
    // differ.
    copyText(ps.SITE_ID_STRING, "Lobby");
    // Runs the upload body at once on the calling thread, so a run has already failed when the
    // pass returns, and the wait for the next try counts from that same second.
    changeSeams([this](Seams& seams) {
        seams.startUploadThread = [this](std::function<void()> body) {
            ++transferStarts;
            body();
        };
    });
    // Turns seconds since midnight into a clock time, for example 86399 into 23:59:59, and makes a
    // pass on that date. Clearing firstPass makes the following calls ordinary passes; a first
    // pass does not treat hour 0 as a midnight.
    auto passOn = [this](int day, int seconds) {
        clock.set(2026, 12, day, seconds / 3600, seconds / 60 % 60, seconds % 60);
        thread.runPass(clock.time);
        thread.firstPass = 0;
    };
    passOn(13, 86399);
    std::vector<int> starts;
    // 6000 seconds reach past the sixth start at 5898 and stop short of a seventh, due at 7698.
    for (int t = 0; t < 6000; ++t) {
        const int before = transferStarts;
        passOn(14, t);
        if (transferStarts > before) starts.push_back(t);
    }
    // Each later entry is the start before it plus the delay in seconds: 60 + 217 is 277, 277 +
    // 746 is 1023, 1023 + 1275 is 2298, and from there 1800 is added. Only the first is a multiple
    // of 60, so the retries do not wait for a minute change.
    EXPECT_EQ(starts, (std::vector<int>{60, 60 + 217, 277 + 746, 1023 + 1275, 2298 + 1800, 4098 + 1800}));
    EXPECT_EQ(ps.transferRequested, 1);

    // A failure at 86398 puts the next try 1800 seconds later, which is 1798 seconds into the new
    // day. A start at second 60 therefore shows that midnight drops the old wait.
    passOn(14, 86398);  // the try that fell due meanwhile fails once more
    passOn(14, 86399);
    starts.clear();
    for (int t = 0; t < 120; ++t) {
        const int before = transferStarts;
        passOn(15, t);
        if (transferStarts > before) starts.push_back(t);
    }
    EXPECT_EQ(starts, (std::vector<int>{60})) << "the new day's first try is a minute past midnight";
}

// Nine passes after the start leave 1 on the countdown, so rotation and slide change meet in the
// midnight pass. Rotation has to come first; otherwise B.jpg would be logged with the date
// 12/14/26 in the file of the 13th.
TEST_F(TimeThreadTest, SlideDueAtMidnightStartsTheNewDaysShowLog) {
    configure(10, 0);
    addFiles("Slides", {"A.jpg", "B.jpg"});
    fillLists();
    clock.set(2026, 12, 13, 23, 59, 50);
    thread.beginShow();
    walk(23, 59, 51, 9);
    ASSERT_EQ(ps.slideCountdown, 1) << "the next slide is due in the midnight pass";

    clock.set(2026, 12, 14, 0, 0, 0);
    thread.runPass(clock.time);
    const std::vector<std::string> dated = readLines(folder + "/Logs/VidShows-20261213.Log");
    for (size_t i = 1; i < dated.size(); ++i) EXPECT_EQ(dated[i].substr(0, 8), "12/13/26") << dated[i];
    const std::vector<std::string> today = readLines(ps.showLogPath);
    // An ASSERT, because today[1] is read next and must exist.
    ASSERT_EQ(today.size(), 2u);
    EXPECT_EQ(today[1], "12/14/26 00:00:00 B.jpg");
}

// The third argument allows one minute of playing time. Started at 10:00:30, the video has its
// deadline at 10:01:30, between two checks: the one at 10:01:00 comes too early, and the one at
// 10:02:00 stops it. A video can thus overrun its time by up to a minute.
TEST_F(TimeThreadTest, MovieTimeIsCheckedAtEachMinuteChange) {
    configure(0, -1, 1);
    addFiles("Videos", {"long.mp4"});
    fillLists();
    clock.set(2026, 12, 13, 10, 0, 30);
    passAt(10, 0, 30);
    ASSERT_EQ(ps.videoFinished, 0);
    passAt(10, 1, 0);
    EXPECT_EQ(ps.videoFinished, 0) << "deadline 10:01:30 not passed";
    passAt(10, 1, 59);
    passAt(10, 2, 0);
    EXPECT_EQ(programLogTexts().back(), "TimeThread->CheckEndMovie Stopped Playback of " + path("Videos", "long.mp4"));
}

// The surface reports no progress from the start. a.mp4 begins in the pass at 10:00:00, the pass
// at 10:00:09 sees nine seconds of standstill, and the one at 10:00:10 completes the ten. The two
// extra passes leave room for the stop and the next start, but are too few for b.mp4 to count as
// stalled as well.
TEST_F(TimeThreadTest, StalledContinuousVideoGivesWayToTheNext) {
    configure(0, -1);
    addFiles("Videos", {"a.mp4", "b.mp4"});
    fillLists();
    surface.progressFrozen = true;
    walk(10, 0, 0, 10);
    EXPECT_EQ(showLogNames(), std::vector<std::string>{"a.mp4"}) << "nine seconds still: a.mp4 plays on";
    walk(10, 0, 10, 2);
    EXPECT_EQ(showLogNames(), (std::vector<std::string>{"a.mp4", "b.mp4"}));
    const auto lines = programLogTexts();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "TimeThread->CheckStalledVideo Stopped Playback of " + path("Videos", "a.mp4") +
                            ", No Progress For 10 Seconds"),
              lines.end());
}

TEST_F(TimeThreadTest, IntervalVideoIsPreparedTwoSecondsBeforeItIsDue) {
    configure(10, 120);
    addFiles("Slides", {"A.jpg"});
    addFiles("Videos", {"a.mp4", "b.mp4"});
    fillLists();
    thread.beginShow();
    // Picks the calls that begin with the prefix and keeps what follows the last slash, the bare
    // file name. For a call without a slash, rfind gives npos, npos + 1 wraps to 0 and the whole
    // call is kept.
    const auto named = [this](const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& call : surface.calls)
            if (call.rfind(prefix, 0) == 0) out.push_back(call.substr(call.rfind('/') + 1));
        return out;
    };
    const auto prepares = [&] { return named("prepare ").size(); };
    const auto opens = [&] { return named("openFile ").size(); };

    // Four passes a second, as the thread makes them: one preparation.
    walkNoting(12, 0, 0, 125, prepares, 4);
    ASSERT_EQ(ps.videoFinished, 0) << "the first video plays";
    // The countdown keeps the same value for four passes, so a pass that tested nothing but the
    // countdown would prepare a.mp4 four times.
    EXPECT_EQ(named("prepare "), std::vector<std::string>{"a.mp4"});
    EXPECT_EQ(named("openFile ").back(), "a.mp4");

    surface.calls.clear();
    walk(12, 2, 5, 30);
    EXPECT_EQ(named("prepare "), std::vector<std::string>{}) << "nothing is prepared while a video plays";

    surface.state = kSurfaceStopped;
    finishVideo();
    // Passes are numbered from 0, so number 117 is the 118th, at 12:04:32, and leaves 2 on the
    // countdown. The 119 passes end one short of the due time, and the single pass of the next
    // walk opens b.mp4 at 12:04:34.
    const std::vector<int> prepared = walkNoting(12, 2, 35, 119, prepares);
    EXPECT_EQ(named("prepare "), std::vector<std::string>{"b.mp4"}) << "the next of the round";
    EXPECT_EQ(prepared, std::vector<int>{117}) << "two seconds before the countdown of 120 runs out";
    EXPECT_EQ(walkNoting(12, 4, 34, 1, opens), std::vector<int>{0});
    EXPECT_EQ(named("openFile ").back(), "b.mp4");
}

// A continuous show needs a video in its very first pass, so one is prepared ahead. It must be the
// file that this pass then opens: a.mp4, first by name although the row adds b.mp4 before it. The
// third row adds no videos but still finds those of the second in the folder, so its empty result
// comes from the interval and not from an empty list.
TEST_F(TimeThreadTest, ContinuousShowGetsItsFirstVideoReadyBeforeTheFirstPass) {
    struct Case {
        int slideShow, videoShow;
        std::vector<std::string> videos;
        std::vector<std::string> preparedAtStart;
    } cases[] = {
        {0, -1, {}, {}},  // the folder is still empty: the files come with the next rows
        {0, -1, {"b.mp4", "a.mp4"}, {"a.mp4"}},
        {10, 2, {}, {}},  // an interval video gets ready when it is due
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.videoShow);
        configure(c.slideShow, c.videoShow);
        addFiles("Videos", c.videos);
        if (c.slideShow > 0) addFiles("Slides", {"A.jpg"});
        fillLists();
        surface.calls.clear();
        prepareFirstVideo();
        std::vector<std::string> prepared;
        for (const std::string& call : surface.calls) prepared.push_back(call.substr(call.rfind('/') + 1));
        EXPECT_EQ(prepared, c.preparedAtStart);
        // Without a prepared file there is nothing for the first pass to match.
        if (c.preparedAtStart.empty()) continue;
        thread.beginShow();
        passAt(12, 0, 0);
        ASSERT_EQ(surface.fileName.substr(surface.fileName.rfind('/') + 1), c.preparedAtStart.front())
            << "the first pass opens the file got ready";
    }
}

// The limit is 399 characters. A longer text is dropped whole, not cut, so the caption keeps the
// text set before.
TEST_F(TimeThreadTest, StatusTextOf400CharactersIsDropped) {
    configure(0, 0);
    thread.setShowLine(std::string(399, 's').c_str(), kYellow);
    EXPECT_EQ(console.caption[1], std::string(399, 's'));
    thread.setShowLine(std::string(400, 't').c_str(), kYellow);
    EXPECT_EQ(console.caption[1], std::string(399, 's'));
}

// The seam keeps the loop body instead of starting a thread, and the test runs it later on its own
// thread. The running flag is set by the start itself, before the body runs, and a second start
// meanwhile returns 1.
TEST_F(TimeThreadTest, ShutdownEndsTheThreadAndDropsItsHandOvers) {
    configure(10, 0);
    addFiles("Slides", {"A.jpg"});
    fillLists();
    std::function<void()> body;
    changeSeams([&](Seams& seams) { seams.startTimeThread = [&](std::function<void()> b) { body = std::move(b); }; });
    ASSERT_EQ(startTimeThread(), 0);
    EXPECT_EQ(ps.timeThreadRunning, 1);
    EXPECT_EQ(startTimeThread(), 1) << "only one time thread";

    int passes = 0;
    changeSeams([&](Seams& seams) {
        // Replaces the fixture's sleep, so it has to record the times itself. The third sleep of
        // 250 ms sets stopRequested, without which body() would not return; the sleep of 300 ms at
        // the start is not counted.
        seams.sleep = [&](int ms) {
            sleeps.push_back(ms);
            if (ms == 250 && ++passes == 3) ps.stopRequested = 1;
        };
    });
    body();
    EXPECT_EQ(ps.timeThreadRunning, 0);
    EXPECT_EQ(programLogTexts().back(), "TimeThread Finished");
    EXPECT_EQ(sleeps.front(), 300);

    // The thread has ended and the stop request is still set, so these four calls must reach
    // neither the surface nor the console.
    surface.calls.clear();
    thread.showNextSlide();
    thread.playNextVideo();
    thread.startLiveSoundStep();
    thread.setShowLine("late", kYellow);
    EXPECT_TRUE(surface.calls.empty());
    EXPECT_NE(console.caption[1], "late");
}

// The hour goes 23, 0, 23, 0. Both turns to 0 ask for a rotation, the step back from 0 to 23 does
// not. The second turn finds the copy of the 13th in place and leaves it, since replacing it would
// lose the line written before the first midnight.
TEST_F(TimeThreadTest, ClockSetBackAcrossMidnightRotatesOnlyWhereTheHourTurnsToZero) {
    configure(0, 0);
    clock.set(2026, 12, 13, 23, 59, 59);
    writeProgramLog("evening");
    passAt(23, 59, 59);
    clock.set(2026, 12, 14, 0, 0, 0);
    thread.runPass(clock.time);
    ASSERT_TRUE(fs::exists(folder + "/Logs/Tovashel-20261213.Log"));

    // Set back to the evening before, then midnight again: the dated copy is
    // there already, so the day's log grows on and one line says why.
    writeProgramLog("after midnight");
    clock.set(2026, 12, 13, 23, 58, 0);
    thread.runPass(clock.time);
    clock.set(2026, 12, 14, 0, 0, 0);
    thread.runPass(clock.time);
    std::vector<std::string> log = programLogTexts();
    EXPECT_EQ(log.back(), "backup file still exist " + folder + "/Logs/Tovashel-20261213.Log");
    EXPECT_EQ(std::count(log.begin(), log.end(), log.back()), 1);
    // The heading and "evening"; a replaced copy would hold "after midnight" instead.
    EXPECT_EQ(readLines(folder + "/Logs/Tovashel-20261213.Log").size(), 2u) << "the copy is never replaced";
}
