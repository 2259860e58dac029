/*
 * Steps the show's time thread through chosen clock times, one hand-made pass after another, and
 * checks what each stretch of time leaves behind. A pass reads and changes the shared state in ps,
 * and its effects are read back from the recording surface's call list, the console's captions and
 * colours, the program log and the show log. No real video ends here by itself, so a test calls
 * VideoGrabber1PlayerEndOfStream or lets a cut or forced end do it. Settings and file lists have
 * to be in place before beginShow or the first pass. Tests that loop over cases reset ps, the
 * thread object, the recordings and the log files they compare, because all of these outlive a
 * case.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "base/player_state.h"
#include "log/program_log.h"
#include "schedule/show_fixture.h"
#include "schedule/time_thread.h"
#include "schedule/video_presentation.h"
#include "transfer/xfer_thread.h"

namespace fs = std::filesystem;

namespace {

// Adds to the show fixture a counter for transfer starts and helpers that turn recorded calls into
// slide names, caption counts and the seconds at which something happened.
class TimeThreadTest : public ShowTest {
protected:
    // Times the transfer seam was called; no transfer body runs in these tests.
    int xferStarts = 0;
    void SetUp() override {
        ShowTest::SetUp();
        // The run itself is not this test's subject: count it and free its
        // thread object, which the dropped body would have freed.
        changeSeams([this](Seams& seams) {
            // The body passed in is dropped, so the thread object must be deleted here and the
            // pointer cleared, or each start would leak it and leave ps.xferThread pointing at
            // freed memory.
            seams.startXferThread = [this](std::function<void()>) {
                ++xferStarts;
                delete static_cast<TXferThread*>(ps.xferThread);
                ps.xferThread = nullptr;
            };
        });
    }
    // Passes at every second from hh:mm:ss for `seconds` seconds, `perSecond`
    // passes in each as the thread makes them; the offsets (seconds from the
    // start, once for each step) at which `count` grew.
    std::vector<int> walkNoting(int hour, int minute, int second, int seconds, const std::function<size_t()>& count,
                                int perSecond = 1) {
        // With 4 passes a second, something that happens at every pass gives four equal offsets,
        // while something paced by the clock gives one. That difference is what the retry tests
        // rely on.
        std::vector<int> at;
        int total = (hour * 60 + minute) * 60 + second;
        for (int i = 0; i < seconds; ++i) {
            // Wraps past midnight to 00:00:00. The date does not move on with it, because passAt
            // works on 13 December; tests that need the next day set the clock and call runPass
            // themselves.
            int t = (total + i) % 86400;
            for (int p = 0; p < perSecond; ++p) {
                size_t before = count();
                passAt(t / 3600, t / 60 % 60, t % 60);
                // A pass that raises the count by two notes the same offset twice, so two files
                // tried in one pass still show up as two attempts. A count that stays level or
                // falls adds nothing.
                for (size_t n = before; n < count(); ++n) at.push_back(i);
            }
        }
        return at;
    }
    // Matches whole captions, so "Reloading Slides" does not also count "Reloading Slides
    // Complete".
    size_t statuses(const std::string& text) const {
        return std::count(console.statusHistory.begin(), console.statusHistory.end(), text);
    }
    // File names of the logo loads in order, with video opens left out: "JPEG /x/Slides/A.jpg"
    // becomes "A.jpg". A load that failed is included too, since the surface records the call
    // before it decides the result.
    std::vector<std::string> slidesShown() const {
        std::vector<std::string> out;
        for (const std::string& call : surface.shown())
            if (call.rfind("SetPlayerFileName", 0) != 0) out.push_back(call.substr(call.rfind('/') + 1));
        return out;
    }
};

}  // namespace

// Slides every 10 seconds and a video every 120. A pass counts one second off both countdowns, the
// very first pass included, so the 120 passes from 12:00:00 make the video due at 12:01:59.
TEST_F(TimeThreadTest, SlidesEveryTenSecondsWithIntervalVideos) {
    configure(10, 120);
    addFiles("Slides", {"A.jpg", "B.jpg", "C.jpg"});
    addFiles("Videos", {"clip.mp4"});
    fillLists();

    thread.beginShow();
    // Takes the first six calls only; the first slide's own calls follow them in the same list.
    EXPECT_EQ(std::vector<std::string>(surface.calls.begin(), surface.calls.begin() + 6),
              (std::vector<std::string>{"Stop", "SetVideoSource capture", "Rendering on", "Mute off",
                                        "SetVideoDevice -1", "StartAudioRendering"}))
        << "the live sound starts first";
    EXPECT_EQ(slidesShown(), std::vector<std::string>{"A.jpg"}) << "the first slide shows at once";
    EXPECT_EQ(ps.videoCountdown, 120);

    walk(12, 0, 0, 31);
    EXPECT_EQ(slidesShown(), (std::vector<std::string>{"A.jpg", "B.jpg", "C.jpg", "A.jpg"}));

    // The first video comes 120 seconds after the start; no slide changes while it plays.
    walk(12, 0, 31, 89);
    EXPECT_EQ(ps.eosFlag, 0);
    EXPECT_EQ(surface.shown().back(), "SetPlayerFileName " + path("Videos", "clip.mp4"));
    size_t shownAtVideo = surface.shown().size();
    walk(12, 2, 0, 30);
    EXPECT_EQ(surface.shown().size(), shownAtVideo);
    // The countdown was set back to 120 when the video started and runs on during playback: 120 -
    // 30 = 90. The end of the stream sets it to 120 again, so the interval is measured from the
    // end of a video, not from its start.
    EXPECT_EQ(ps.videoCountdown, 90);

    // The recording surface does not stop by itself, so its state is set by hand before the
    // end-of-stream handler is called.
    surface.state = ps_Stopped;
    VideoGrabber1PlayerEndOfStream();
    EXPECT_EQ(ps.slideCountdown, 10);
    EXPECT_EQ(ps.videoCountdown, 120);
    walk(12, 2, 30, 10);
    EXPECT_EQ(surface.shown().size(), shownAtVideo + 1) << "the next slide a full interval after the end";
    // Thirteen slides come before the video: one from beginShow and one at each tenth of the 120
    // passes. The last slide and the video fall due in the same pass, and the slide is logged
    // first. The round then resumes at B.jpg, after the A.jpg shown last.
    EXPECT_EQ(showLogNames(), (std::vector<std::string>{"A.jpg", "B.jpg", "C.jpg", "A.jpg", "B.jpg", "C.jpg",
                                                         "A.jpg", "B.jpg", "C.jpg", "A.jpg", "B.jpg", "C.jpg",
                                                         "A.jpg", "clip.mp4", "B.jpg"}));
}

// A video setting of -1 plays videos without a gap, and a slide setting of 0 switches slides off,
// so beginShow has nothing to put on the surface and the first pass starts the first video.
TEST_F(TimeThreadTest, ContinuousVideosBackToBackSkippingAnUnplayableOne) {
    configure(0, -1);
    addFiles("Videos", {"1.mp4", "2.mp4", "3.mp4"});
    fillLists();
    surface.badVideos = {path("Videos", "2.mp4")};
    thread.beginShow();
    EXPECT_TRUE(surface.calls.empty()) << "no slide and no live sound";

    passAt(8, 0, 0);
    EXPECT_EQ(ps.eosFlag, 0);
    passAt(8, 0, 0);
    passAt(8, 0, 1);
    EXPECT_EQ(showLogNames(), std::vector<std::string>{"1.mp4"}) << "nothing new while one plays";

    // The handler marks the video as ended and opens nothing itself; the next one is opened by a
    // later pass.
    VideoGrabber1PlayerEndOfStream();
    passAt(8, 0, 1);  // 2.mp4 fails and ends at once
    passAt(8, 0, 1);  // so the next pass plays 3.mp4
    EXPECT_EQ(showLogNames(), (std::vector<std::string>{"1.mp4", "3.mp4"}));
    EXPECT_EQ(programLogTexts().back(), "loadVideo FAILED rc=0, " + path("Videos", "2.mp4"));
}

TEST_F(TimeThreadTest, EveryVideoUnplayableIsLoggedOnceNotAtEveryPass) {
    configure(0, -1);
    addFiles("Videos", {"bad.mp4"});
    fillLists();
    surface.badVideos = {path("Videos", "bad.mp4")};
    // All four passes carry the same second, so the 10 second wait cannot run out between them and
    // the file is opened once.
    for (int i = 0; i < 4; ++i) passAt(8, 0, 0);
    EXPECT_EQ(programLogTexts(),
              (std::vector<std::string>{"Video Player Log", "loadVideo FAILED rc=0, " + path("Videos", "bad.mp4"),
                                        "loadVideo All Videos Failed, Next Try In 10 Seconds"}));
    EXPECT_EQ(surface.count("OpenPlayer"), 1u);
}

TEST_F(TimeThreadTest, ReloadsShowTheirStatusAndPauseAShowWhenNothingIsLeft) {
    configure(10, 120);
    addFiles("Slides", {"A.jpg"});
    addFiles("Videos", {"clip.mp4"});
    fillLists();
    passAt(9, 0, 0);

    addFiles("Slides", {"B.jpg"});
    // A reload is asked for by setting the flag; the next pass refills the list and clears the
    // flag.
    ps.reloadSlides = 1;
    passAt(9, 0, 1);
    EXPECT_EQ(ps.slideCount, 2);
    EXPECT_EQ(ps.reloadSlides, 0);
    EXPECT_EQ(std::vector<std::string>(console.statusHistory.end() - 2, console.statusHistory.end()),
              (std::vector<std::string>{"Reloading Slides", "Reloading Slides Complete"}));
    EXPECT_EQ(console.color[1], clLime);

    fs::remove_all(folder + "/Slides");
    fs::remove_all(folder + "/Videos");
    ps.reloadSlides = 1;
    ps.reloadVideos = 1;
    passAt(9, 0, 2);
    // The settings must survive an empty list, because later passes need them to know that a retry
    // is due and at what pace.
    EXPECT_EQ(ps.SLIDE_SHOW, 10) << "paused, not switched off";
    EXPECT_EQ(ps.VIDEO_SHOW, 120);
    std::vector<std::string> log = programLogTexts();
    // Both reloads run in one pass, slides before videos, which fixes the order of these two
    // lines.
    EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()),
              (std::vector<std::string>{
                  "TimeThread, Reload Slide Show, No .BMP or .JPG Files Found at " + folder + "/Slides/",
                  "TimeThread, Video Reload Shows, No Video Files Found at " + folder + "/Videos/"}));
    EXPECT_EQ(console.statusHistory.back(), "Reloading Videos Complete");
}

// The first pass counts as a minute change too: it already replaces the initial button-face colour
// with sky blue.
TEST_F(TimeThreadTest, HeartbeatAlternatesAtEveryMinute) {
    configure(0, 0);
    std::vector<TColor> colors;
    for (int minute = 0; minute < 3; ++minute) {
        passAt(7, minute, 0);
        colors.push_back(console.color[0]);
    }
    EXPECT_EQ(colors, (std::vector<TColor>{clSkyBlue, clMoneyGreen, clSkyBlue}));
}

// The window runs from 22 to 6 across midnight, with the end hour outside it. From 23:10 the full
// rule gives 1 for the seven hours 23 to 5, then 0 at 6 and 7. The reduced rule switches only when
// a pass meets the start hour, so a run begun at 23:10 stays on standard content all night.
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
        // A new thread object, so nothing the last case left in it reaches this one;
        // resetPlayerState covers only ps.
        thread = TTimeThread{};
        ps.ALTERNATE_SHOW_START_HOUR = 22;
        ps.ALTERNATE_SHOW_END_HOUR = 6;
        ps.USE_REDUCED_ALTERNATE_TIME_RESTRICTIONS = c.reduced;
        std::vector<int> seen;
        for (int i = 0; i <= c.hoursWalked; ++i) {
            passAt((c.startHour + i) % 24, 10, 0);
            seen.push_back(ps.alternateActive);
        }
        EXPECT_EQ(seen, c.alternateAtEachHour) << c.label;
    }
}

// Entering and leaving the window must each request a reload. With the force setting the running
// video also counts as ended, under both rules; what differs on entering is that the full rule
// stops the surface first and the reduced rule does not.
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
        thread = TTimeThread{};
        // No clock hour equals -2, so the hour at which the case before ended cannot be taken for
        // the current one.
        ps.lastHour = -2;
        ps.alternateActive = 0;
        ps.ALTERNATE_SHOW_START_HOUR = 22;
        ps.ALTERNATE_SHOW_END_HOUR = 6;
        ps.USE_REDUCED_ALTERNATE_TIME_RESTRICTIONS = c.reduced;
        ps.FORCE_SHOW_END_ON_ALTERNATE_NORMAL_CHANGE = c.force;
        ps.eosFlag = 0;  // a video plays
        ps.reloadSlides = 0;
        ps.reloadVideos = 0;
        // Cleared before the 21:59:59 pass, so a Stop at the front of the list can come only from
        // the two passes below.
        surface.calls.clear();
        passAt(21, 59, 59);
        passAt(22, 0, 0);
        EXPECT_EQ(ps.alternateActive, 1);
        EXPECT_EQ(ps.reloadSlides, 1);
        EXPECT_EQ(ps.reloadVideos, 1);
        EXPECT_EQ(!surface.calls.empty() && surface.calls.front() == "Stop", c.surfaceStopped);
        EXPECT_EQ(ps.eosFlag, c.eosAfterEntering);

        // Both are put back by hand, so the checks after the 06:00 pass see what leaving the
        // window did and not what entering it left.
        ps.eosFlag = 0;
        ps.reloadSlides = 0;
        passAt(6, 0, 0);
        EXPECT_EQ(ps.alternateActive, 0);
        EXPECT_EQ(ps.reloadSlides, 1);
        EXPECT_EQ(ps.eosFlag, c.force);
    }
}

// Rotation happens when the hour turns to zero between two passes. A program started at 00:30 has
// seen no such turn, so its first pass must leave the logs alone and request no upload.
TEST_F(TimeThreadTest, MidnightRotatesTheLogsButNotOnTheFirstPass) {
    configure(0, 0);
    ps.AUTO_TRANSFER_MODE = 3;
    // Nothing plays with both shows off, so the show log has to be written here for midnight to
    // have a file to rotate.
    writeFile(ps.showLogPath, "Video Player Log For Site Lobby\r\n");
    clock.set(2026, 12, 13, 0, 30, 0);
    writeProgramLog("before");
    passAt(0, 30, 0);
    EXPECT_FALSE(fs::exists(folder + "/Logs/Tovashel-20261212.Log")) << "started at 00:30: no rotation";
    EXPECT_EQ(ps.xferRequested, 0);

    passAt(23, 59, 59);
    // The dated copies carry the day that has just ended: midnight of the 14th makes files named
    // 20261213.
    clock.set(2026, 12, 14, 0, 0, 0);
    thread.runPass(clock.time);
    EXPECT_TRUE(fs::exists(folder + "/Logs/Tovashel-20261213.Log"));
    EXPECT_TRUE(fs::exists(folder + "/Logs/VidShows-20261213.Log"));
    EXPECT_EQ(ps.xferRequested, 1);
    passAt(0, 0, 1);
    EXPECT_EQ(xferStarts, 0);
    passAt(0, 1, 0);
    EXPECT_EQ(xferStarts, 1) << "the upload starts at the next minute change";
    // The dropped body cannot clear the running flag, so the test does. The request itself stays
    // set, which is why the next minute change starts another run.
    ps.xferThreadRunning = 0;  // that run failed and ended
    passAt(0, 2, 0);
    EXPECT_EQ(xferStarts, 2) << "retried every minute while requested";
}

// The limit is one minute, so a start at 10:00:30 gives the deadline 10:01:30. The pass at
// 10:01:59 is past it but changes no minute; the stop comes at 10:02:00. A video can therefore
// overrun its limit by just under a minute.
TEST_F(TimeThreadTest, MovieTimeIsCheckedAtEachMinuteChange) {
    configure(0, -1, 1);
    addFiles("Videos", {"long.mp4"});
    fillLists();
    clock.set(2026, 12, 13, 10, 0, 30);
    passAt(10, 0, 30);
    ASSERT_EQ(ps.eosFlag, 0);
    passAt(10, 1, 0);
    EXPECT_EQ(ps.eosFlag, 0) << "deadline 10:01:30 not passed";
    passAt(10, 1, 59);
    passAt(10, 2, 0);
    EXPECT_EQ(programLogTexts().back(), "TimeThread->CheckEndMovie Stopped Playback of " + path("Videos", "long.mp4"));
}

// 399 characters is the longest text shown. A longer one is not shortened: the caption before it
// stays.
TEST_F(TimeThreadTest, StatusTextOf400CharactersIsDropped) {
    configure(0, 0);
    thread.SetStatus(std::string(399, 's').c_str(), clYellow);
    EXPECT_EQ(console.caption[1], std::string(399, 's'));
    thread.SetStatus(std::string(400, 't').c_str(), clYellow);
    EXPECT_EQ(console.caption[1], std::string(399, 's'));
}

TEST_F(TimeThreadTest, ShutdownEndsTheThreadAndDropsItsHandOvers) {
    configure(10, 0);
    addFiles("Slides", {"A.jpg"});
    fillLists();
    std::function<void()> body;
    // Keeps the thread's body instead of running it, so the test can look at the state between the
    // start and the first pass and then run the loop on its own thread.
    changeSeams([&](Seams& seams) { seams.startTimeThread = [&](std::function<void()> b) { body = std::move(b); }; });
    ASSERT_EQ(startTimeThread(), 0);
    EXPECT_EQ(ps.timeThreadRunning, 1);
    EXPECT_EQ(startTimeThread(), 1) << "only one time thread";

    int passes = 0;
    changeSeams([&](Seams& seams) {
        seams.sleep = [&](int ms) {
            sleeps.push_back(ms);
            // The 250 ms sleep marks the end of a pass. Requesting the stop at the third one is
            // what lets body() return; without it the call below would loop for ever.
            if (ms == 250 && ++passes == 3) ps.stopRequested = 1;
        };
    });
    body();
    EXPECT_EQ(ps.timeThreadRunning, 0);
    EXPECT_EQ(programLogTexts().back(), "TimeThread Finished");
    EXPECT_EQ(sleeps.front(), 300);

    // stopRequested is still 1 here, so these direct calls must leave the surface and the caption
    // untouched.
    surface.calls.clear();
    thread.ShowNextSlide();
    thread.PlayNextVideo();
    thread.StartAudioRendering();
    thread.SetStatus("late", clYellow);
    EXPECT_TRUE(surface.calls.empty());
    EXPECT_NE(console.caption[1], "late");
}

// Rotation follows the turn of the hour to zero, not the date. Going back from 0 to 23 rotates
// nothing, but the second midnight tries again and finds the dated copy already there.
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
    // The two lines are the log's heading and "evening"; "after midnight" must not have reached
    // the copy.
    EXPECT_EQ(readLines(folder + "/Logs/Tovashel-20261213.Log").size(), 2u) << "the copy is never replaced";
}

// Gaps between successive entries of `at`.
static std::vector<int> gaps(const std::vector<int>& at) {
    // {0, 10, 30} gives {10, 20}; an empty list or a single entry gives an empty result. A loop
    // over that result would check nothing, so callers first assert that they have enough entries.
    std::vector<int> out;
    for (size_t i = 1; i < at.size(); ++i) out.push_back(at[i] - at[i - 1]);
    return out;
}

// One case for each kind of show. Slides and continuous videos look for files again every 10
// seconds, interval videos at their own interval of 120, and the log gets one line for the whole
// pause.
TEST_F(TimeThreadTest, AnEmptiedFolderPausesTheShowUntilALaterReloadFindsFiles) {
    struct Case {
        const char* label;
        int slides, videos;
        const char* folderName;
        const char* file;        // the only file of the folder, removed then put back
        const char* emptyLine;   // after the folder
        const char* reloadText;  // the status of each reload
        int retryEvery;          // seconds between the reloads while empty
        int emptySeconds;
    } cases[] = {
        {"slides", 10, 0, "Slides", "A.jpg", "TimeThread, Reload Slide Show, No .BMP or .JPG Files Found at ",
         "Reloading Slides", 10, 60},
        {"interval videos", 10, 120, "Videos", "clip.mp4", "TimeThread, Video Reload Shows, No Video Files Found at ",
         "Reloading Videos", 120, 400},
        {"continuous videos", 0, -1, "Videos", "clip.mp4",
         "TimeThread, Video Reload Shows, No Video Files Found at ", "Reloading Videos", 10, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        resetPlayerState();
        useProgramFolder();
        // The folders are emptied on disk as well, since files left by the case before would
        // otherwise fill this one's lists.
        fs::remove_all(folder + "/Slides");
        fs::remove_all(folder + "/Videos");
        fs::create_directories(folder + "/Slides");
        fs::create_directories(folder + "/Videos");
        configure(c.slides, c.videos);
        // Only the interval case needs this slide: with slides on and their folder empty, a second
        // "No Files Found" line would upset the exact log comparison.
        if (c.videos > 0) addFiles("Slides", {"S.jpg"});
        addFiles(c.folderName, {c.file});
        fillLists();
        thread = TTimeThread{};
        surface.calls.clear();
        surface.state = ps_Closed;
        fs::remove(ps.showLogPath);
        // Removed after fillLists and before beginShow, so the log compared below starts with the
        // show itself.
        fs::remove(ps.programLogPath);
        thread.beginShow();
        walk(9, 0, 0, 5);

        fs::remove(path(c.folderName, c.file));
        if (c.videos == 0) {
            ps.reloadSlides = 1;
        } else {
            ps.reloadVideos = 1;
        }
        VideoGrabber1PlayerEndOfStream();  // whatever played has ended
        const size_t attemptsBefore = surface.shown().size();
        // Four passes a second, so a retry made at every pass instead of by the clock would show
        // up as gaps of 0.
        std::vector<int> reloads = walkNoting(9, 0, 5, c.emptySeconds, [&] { return statuses(c.reloadText); }, 4);

        EXPECT_EQ(programLogTexts(),
                  (std::vector<std::string>{"Video Player Log", c.emptyLine + folder + "/" + c.folderName + "/"}))
            << "one line for the pause, none for the retries and no try of an empty list";
        EXPECT_EQ(ps.SLIDE_SHOW, c.slides);
        EXPECT_EQ(ps.VIDEO_SHOW, c.videos);
        std::vector<std::string> shown = surface.shown();
        EXPECT_EQ(std::count_if(shown.begin() + attemptsBefore, shown.end(),
                                [&](const std::string& call) { return call.find(c.file) != std::string::npos; }),
                  0);
        // The first reload is the operator's; the retries follow at their own pace.
        ASSERT_GE(reloads.size(), 3u);
        for (int gap : gaps(std::vector<int>(reloads.begin() + 1, reloads.end()))) EXPECT_EQ(gap, c.retryEvery);

        // Files put back: the next retry finds them and the show goes on.
        addFiles(c.folderName, {c.file});
        // The second after the empty stretch, counted from midnight: 32400 + 5 + 400 = 32805 for
        // the interval case, which is 09:06:45. Starting exactly there keeps the clock, and so the
        // retry pace, unbroken.
        const int restart = (9 * 60) * 60 + 5 + c.emptySeconds;
        std::vector<int> played = walkNoting(restart / 3600, restart / 60 % 60, restart % 60, c.retryEvery + 1,
                                             [&] { return showLogNames().size(); }, 4);
        ASSERT_FALSE(played.empty()) << "no show within one retry interval";
        EXPECT_EQ(showLogNames().back(), c.file);
    }
}

// The alternate folders hold no files, so both shows pause at 22:00 with their settings kept, and
// the reload at 06:00 revives them without any restart.
TEST_F(TimeThreadTest, EmptyAlternateFoldersPauseTheShowsUntilTheEndHourBringsTheStandardContentBack) {
    configure(10, 120);
    ps.ALTERNATE_SHOW_START_HOUR = 22;
    ps.ALTERNATE_SHOW_END_HOUR = 6;
    addFiles("Slides", {"S.jpg"});
    addFiles("Videos", {"V.mp4"});
    fillLists();
    thread.beginShow();
    walk(21, 59, 50, 20);
    std::vector<std::string> log = programLogTexts();
    EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()),
              (std::vector<std::string>{
                  "TimeThread, Reload Slide Show, No .BMP or .JPG Files Found at " + folder + "/AltSlides/",
                  "TimeThread, Video Reload Shows, No Video Files Found at " + folder + "/AltVideos/"}));
    const size_t shownInWindow = surface.shown().size();
    // Jumps from 22:00:09 to 05:59:00. That is still inside the window, so the empty alternate
    // lists remain in force.
    walk(5, 59, 0, 60);
    EXPECT_EQ(surface.shown().size(), shownInWindow) << "nothing tried while both lists are empty";

    walk(6, 0, 0, 121);
    EXPECT_EQ(ps.SLIDE_SHOW, 10);
    EXPECT_EQ(ps.VIDEO_SHOW, 120);
    // Before the window, at its end hour the standard slide and the video that was due.
    EXPECT_EQ(showLogNames(), (std::vector<std::string>{"S.jpg", "S.jpg", "S.jpg", "V.mp4"}));
}

TEST_F(TimeThreadTest, ABadSlideSortingFirstDoesNotStarveTheOthers) {
    configure(10, 0);
    addFiles("Slides", {"A.jpg", "B.jpg", "C.jpg"});
    fillLists();
    surface.badPictures = {path("Slides", "A.jpg")};
    thread.beginShow();
    walk(9, 0, 0, 60);
    // Seven names fill seven slots, one from beginShow and six from 60 passes. A failed slide
    // therefore costs no slot: the next file is shown in its place at once. The rounds go A B, C,
    // A B, C, A B, C, A B, which makes four tries of A.jpg.
    EXPECT_EQ(showLogNames(), (std::vector<std::string>{"B.jpg", "C.jpg", "B.jpg", "C.jpg", "B.jpg", "C.jpg", "B.jpg"}));
    std::vector<std::string> log = programLogTexts();
    EXPECT_EQ(std::count(log.begin(), log.end(), path("Slides", "A.jpg")), 4) << "once a round";
}

// The wait after a failed round is 10 seconds whatever the show's own interval; the slide case
// uses 5 to tell the two apart.
TEST_F(TimeThreadTest, WhenEveryFileFailsTheStreakIsLoggedOnceAndTriedAgainEveryTenSeconds) {
    struct Case {
        const char* label;
        int slides, videos;
        const char* folderName;
        const char* attemptCall;
        std::vector<std::string> expectedLog;  // after the folder, in the log's order
    } cases[] = {
        {"continuous videos", 0, -1, "Videos", "OpenPlayer",
         {"loadVideo FAILED rc=0, /Videos/1.mp4", "loadVideo FAILED rc=0, /Videos/2.mp4",
          "loadVideo All Videos Failed, Next Try In 10 Seconds"}},
        {"slides", 5, 0, "Slides", "JPEG ",
         {"/Slides/1.jpg", "/Slides/2.jpg", "loadSlide All Slides Failed, Next Try In 10 Seconds"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        resetPlayerState();
        useProgramFolder();
        fs::remove_all(folder + "/" + c.folderName);
        fs::create_directories(folder + "/" + c.folderName);
        fs::remove(ps.programLogPath);
        fs::remove(ps.showLogPath);
        configure(c.slides, c.videos);
        const bool videos = c.videos != 0;
        const std::string one = videos ? "1.mp4" : "1.jpg", two = videos ? "2.mp4" : "2.jpg";
        addFiles(c.folderName, {one, two});
        fillLists();
        thread = TTimeThread{};
        surface.calls.clear();
        surface.state = ps_Closed;
        surface.badPictures = {path(c.folderName, one), path(c.folderName, two)};
        surface.badVideos = surface.badPictures;
        // beginShow is not called here, so the countdown is set to run out at the first pass.
        ps.slideCountdown = 1;  // the first slide is due at the first pass

        std::vector<int> attempts = walkNoting(8, 0, 0, 60, [&] { return surface.count(c.attemptCall); }, 4);
        std::vector<std::string> log = programLogTexts();
        std::vector<std::string> want{"Video Player Log"};
        for (const std::string& line : c.expectedLog) {
            // Puts the test's folder in front of the first slash: "loadVideo FAILED rc=0,
            // /Videos/1.mp4" becomes the same line with the full path. The closing line has no
            // slash and is taken as it is.
            size_t slash = line.find('/');
            want.push_back(slash == std::string::npos ? line : line.substr(0, slash) + folder + line.substr(slash));
        }
        EXPECT_EQ(log, want);
        ASSERT_GE(attempts.size(), 6u) << "tried again while failing";
        EXPECT_EQ(std::vector<int>(attempts.begin(), attempts.begin() + 2), (std::vector<int>{0, 0}))
            << "the first round tries each file";
        // Starts at the second attempt, because the first two share second 0. Every later gap must
        // be 10, so each retry tries one file; trying both would add a gap of 0.
        std::vector<int> waits = gaps(std::vector<int>(attempts.begin() + 1, attempts.end()));
        for (int wait : waits) EXPECT_EQ(wait, 10);

        // The second file repaired: a later try shows it.
        surface.badPictures.erase(path(c.folderName, two));
        surface.badVideos = surface.badPictures;
        // Thirty seconds leave room for several retries, since a single one may fall on the file
        // that is still bad.
        walk(8, 1, 0, 30);
        std::vector<std::string> names = showLogNames();
        EXPECT_GE(std::count(names.begin(), names.end(), two), 1);
    }
}

// A forced end stops the surface, and that silences the live sound too. It has to be started again
// where slides are shown, and must stay off for continuous videos, which have no live sound.
TEST_F(TimeThreadTest, AForcedEndGoesOnWithTheNewContentAndKeepsTheLiveSound) {
    struct Case {
        const char* label;
        int slides, videos;
        bool videoPlays;    // at the start hour
        bool soundAfter;    // the live sound plays after the forced end
        const char* next;   // what the show puts on the screen next
    } cases[] = {
        {"slides", 10, 0, false, true, "AS.jpg"},
        {"slides, interval video playing", 10, 120, true, true, "AS.jpg"},
        {"continuous video playing", 0, -1, true, false, "AV.mp4"},
    };
    addFiles("Slides", {"S.jpg"});
    addFiles("AltSlides", {"AS.jpg"});
    addFiles("Videos", {"V.mp4"});
    addFiles("AltVideos", {"AV.mp4"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        resetPlayerState();
        useProgramFolder();
        configure(c.slides, c.videos);
        ps.ALTERNATE_SHOW_START_HOUR = 22;
        ps.ALTERNATE_SHOW_END_HOUR = 6;
        ps.FORCE_SHOW_END_ON_ALTERNATE_NORMAL_CHANGE = 1;
        fillLists();
        thread = TTimeThread{};
        surface.calls.clear();
        surface.state = ps_Closed;
        fs::remove(ps.showLogPath);
        thread.beginShow();
        walk(21, 59, 50, 5);
        // The 120 second countdown cannot run out within this short walk, so the interval video is
        // started directly.
        if (c.videoPlays && c.videos > 0) loadVideo();
        walk(21, 59, 55, 5);
        ASSERT_EQ(ps.eosFlag, c.videoPlays ? 0 : 1);

        passAt(22, 0, 0);
        EXPECT_EQ(ps.eosFlag, 1) << "the ended video lets the next one start";
        EXPECT_EQ(surface.liveSoundOn(), c.soundAfter);
        // Eleven seconds cover a full slide interval of 10, so the new content appears whether it
        // comes at once or at the next slide change.
        walk(22, 0, 0, 11);
        EXPECT_EQ(showLogNames().back(), c.next);
        EXPECT_EQ(surface.liveSoundOn(), c.soundAfter);
        if (c.videos > 0) {
            // The one open is the loadVideo call above; a second would mean the forced end had
            // brought the next interval video forward.
            EXPECT_EQ(surface.count("OpenPlayer"), 1u) << "the next interval video waits its countdown";
        }
    }
}

// A video cut by the time limit must leave the show as a natural end does: live sound on, slides
// changing and a full interval before the next video.
TEST_F(TimeThreadTest, ACutVideoGivesTheLiveSoundAndTheSlidesBack) {
    configure(10, 120, 1);
    addFiles("Slides", {"A.jpg", "B.jpg"});
    addFiles("Videos", {"long.mp4"});
    fillLists();
    thread.beginShow();
    walk(10, 0, 0, 120);
    ASSERT_EQ(ps.eosFlag, 0) << "the video started at 10:01:59";
    EXPECT_FALSE(surface.liveSoundOn());
    // The last caption belongs to the video, the one before it to the slide it covered.
    const std::string slideBefore = console.statusHistory[console.statusHistory.size() - 2];

    // The limit of one minute from 10:01:59 ends at 10:02:59, so the cut comes with the minute
    // change at 10:03:00, the last pass of this walk.
    walk(10, 2, 0, 61);
    ASSERT_EQ(programLogTexts().back(), "TimeThread->CheckEndMovie Stopped Playback of " + path("Videos", "long.mp4"));
    EXPECT_TRUE(surface.liveSoundOn());
    EXPECT_EQ(console.caption[1], slideBefore) << "the slide's caption is back";

    const size_t opens = surface.count("OpenPlayer");
    const size_t names = showLogNames().size();
    // Ends at 10:04:59, 119 seconds after the cut; the pass at 10:05:00 completes the 120 and
    // opens the next video.
    walk(10, 3, 1, 119);
    EXPECT_EQ(surface.count("OpenPlayer"), opens) << "the next video a full interval after the cut";
    EXPECT_GT(showLogNames().size(), names) << "slides in between";
    EXPECT_TRUE(surface.liveSoundOn());
    walk(10, 5, 0, 1);
    EXPECT_EQ(surface.count("OpenPlayer"), opens + 1);
}
