/*
 * Calls the slide and video functions directly, without the time thread, and checks what they
 * leave on the test surface, on the console, in the shared player state ps and in the two logs. A
 * test sets the show mode with configure, puts files in the folders with addFiles and then builds
 * the lists with fillLists; a file added after that would not be in them. Time moves by the test's
 * clock, which keeps the time of day and a steady count apart, so the limits on a video can be
 * checked to the second. Tests that loop over a table of cases share one surface, state and log
 * between the cases, and therefore clear what an earlier case left.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "player/base/player_state.h"
#include "player/base/show_tally.h"
#include "player/schedule/failure_reasons.h"
#include "player/schedule/slide_presentation.h"
#include "player/schedule/video_presentation.h"
#include "support/show_fixture.h"

namespace fs = std::filesystem;

namespace {

class PresentationTest : public ShowTest {};

}  // namespace

TEST_F(PresentationTest, SlidesCycleInListOrderAndLoadByTheLastLetter) {
    configure(10, 0);
    addFiles("Slides", {"A.bmp", "B.BMP", "C.jpg", "D.JPG"});
    fillLists();
    // Five calls over four files, so the fifth wraps round to A.bmp; the caption checks further
    // down therefore expect A.bmp and not D.JPG.
    for (int i = 0; i < 5; ++i) loadSlide();
    // A name ending in p or P goes to the BMP loader, one ending in g or G to the JPEG loader; the
    // list has both cases of each.
    EXPECT_EQ(surface.shown(), (std::vector<std::string>{"BMP " + path("Slides", "A.bmp"),
                                                         "BMP " + path("Slides", "B.BMP"),
                                                         "JPEG " + path("Slides", "C.jpg"),
                                                         "JPEG " + path("Slides", "D.JPG"),
                                                         "BMP " + path("Slides", "A.bmp")}));
    EXPECT_EQ(showLogNames(), (std::vector<std::string>{"A.bmp", "B.BMP", "C.jpg", "D.JPG", "A.bmp"}));
    EXPECT_EQ(console.caption[1], "Displaying Slide A.bmp");
    EXPECT_EQ(console.color[1], kAqua);
    // This copy is what finishVideo and a failed open put back on the console once a video is
    // over.
    EXPECT_EQ(ps.savedSlideCaption, "Displaying Slide A.bmp");
}

TEST_F(PresentationTest, BadSlideIsLoggedAndSkippedWithoutStartingTheRoundAgain) {
    configure(10, 0);
    addFiles("Slides", {"A.jpg", "B.jpg", "C.jpg"});
    fillLists();
    surface.badPictures = {path("Slides", "B.jpg")};
    // The second call meets B, fails and goes on to C within the same call, so four calls show A,
    // C, A, C and run into B twice.
    for (int i = 0; i < 4; ++i) loadSlide();
    EXPECT_EQ(showLogNames(), (std::vector<std::string>{"A.jpg", "C.jpg", "A.jpg", "C.jpg"}));
    EXPECT_EQ(programLogTexts(),
              (std::vector<std::string>{"Video Player Log", path("Slides", "B.jpg"),
                                        "loadSlide Cannot Show " + path("Slides", "B.jpg") + ", the fault of the test's file",
                                        path("Slides", "B.jpg")}))
        << "the path once in each round, the reason once a day";
    EXPECT_EQ(ps.reloadSlides, kReloadKeepingRound) << "a fresh list would start the round again at A";

    // The operator's reload, already asked for, stays a fresh one.
    ps.reloadSlides = 1;
    // The first of these calls shows A; the second runs into B again and goes on to C. That
    // failure is the moment when the 1 could be overwritten by kReloadKeepingRound.
    for (int i = 0; i < 2; ++i) loadSlide();
    EXPECT_EQ(showLogNames().back(), "C.jpg");
    EXPECT_EQ(ps.reloadSlides, 1);
}

TEST_F(PresentationTest, FourBadSlidesInARowGiveUp) {
    configure(10, 0);
    addFiles("Slides", {"A.jpg", "B.jpg", "C.jpg", "D.jpg", "E.jpg"});
    fillLists();
    // E.jpg is good but comes fifth: the fourth failure ends the call before E is tried.
    for (const char* name : {"A.jpg", "B.jpg", "C.jpg", "D.jpg"}) surface.badPictures.insert(path("Slides", name));
    loadSlide();
    std::vector<std::string> log = programLogTexts();
    std::vector<std::string> paths;
    for (const std::string& line : log) {
        // Reason lines are left out here, because this test is about the order of the paths and
        // the closing line, and the reasons stand between them.
        if (line.rfind("loadSlide Cannot Show ", 0) != 0) paths.push_back(line);
    }
    // An assertion that stops the test, since with fewer than five lines paths.end() - 5 would
    // point before the start of the vector.
    ASSERT_GE(paths.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(paths.end() - 5, paths.end()),
              (std::vector<std::string>{path("Slides", "A.jpg"), path("Slides", "B.jpg"), path("Slides", "C.jpg"),
                                        path("Slides", "D.jpg"), "loadSlide Error cnt exceeded"}));
    EXPECT_TRUE(showLogNames().empty());
    // The place in the list survives giving up: this call goes on at E instead of trying A to D
    // again.
    loadSlide();
    EXPECT_EQ(showLogNames(), std::vector<std::string>{"E.jpg"}) << "the next call counts from 0 again";
}

TEST_F(PresentationTest, AFailingFilesReasonIsToldOnceADayBesideItsName) {
    struct Case {
        const char* label;
        const char* folder;
        const char* reasonLine;  // the line's start, before the path
    } cases[] = {
        {"slide", "Slides", "loadSlide Cannot Show "},
        {"video", "Videos", "loadVideo Cannot Play "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const bool slides = std::string(c.folder) == "Slides";
        // Slides alone for the first case, continuous videos alone for the second, so each loader
        // runs in a mode that uses it.
        configure(slides ? 10 : 0, slides ? 0 : -1);
        const std::string bad = path(c.folder, slides ? "bad.jpg" : "bad.mp4");
        addFiles(c.folder, {slides ? "bad.jpg" : "bad.mp4", slides ? "good.jpg" : "good.mp4"});
        fillLists();
        surface.badPictures = {bad};
        // Both sets get the path, whichever kind the case is about; a loader meets only the files
        // of its own list.
        surface.badVideos = {bad};
        surface.reason = "a PNG picture under a .jpg name";
        const auto reasonLines = [&] {
            int count = 0;
            // The comparison yields 0 or 1, so the sum is the number of lines that start with the
            // case's reason text.
            for (const std::string& line : programLogTexts()) count += line.rfind(c.reasonLine, 0) == 0;
            return count;
        };
        const auto showRounds = [&](int rounds) {
            // Two files make two calls a round. A slide call that meets the bad file goes on to
            // the good one, so a round can hold more than one failure; that is why the tally is
            // checked below for at least three and not for exactly three.
            for (int i = 0; i < 2 * rounds; ++i) {
                if (slides) {
                    loadSlide();
                } else {
                    loadVideo();
                }
            }
        };
        clock.set(2026, 12, 13, 9, 0, 0);
        showRounds(3);
        EXPECT_EQ(reasonLines(), 1);
        EXPECT_EQ(programLogTexts()[2], c.reasonLine + bad + ", a PNG picture under a .jpg name");
        EXPECT_GE(showTally().failuresToday, 3) << "each failure counts, as before, not once a day";

        // Only fifteen hours and one second after 09:00 on the 13th: the reason is due again
        // because the date changed, not because 24 hours went by.
        clock.set(2026, 12, 14, 0, 0, 1);
        showRounds(1);
        EXPECT_EQ(reasonLines(), 2) << "again on the next day";

        // A surface that knows no reason adds no line.
        forgetFailureReasons();
        // The reasons had to be forgotten first. Otherwise the day's memory alone would hold the
        // line back, and the count of 2 would say nothing about an empty reason.
        surface.reason.clear();
        showRounds(1);
        EXPECT_EQ(reasonLines(), 2);
        // The next case counts reason lines from 0 and expects the heading at index 0, so it needs
        // a new log.
        fs::remove(ps.programLogPath);
        surface.reason = "the fault of the test's file";
    }
}

TEST_F(PresentationTest, EmptySlideListShowsAndLogsNothing) {
    configure(10, 0);
    fillLists();
    loadSlide();
    EXPECT_TRUE(surface.calls.empty());
    // The heading is written together with the first entry, so an empty text means that not one
    // line was logged.
    EXPECT_TRUE(readFile(ps.programLogPath).empty());
}

TEST_F(PresentationTest, VideoStartsWithTheLiveSoundOffAndSetsItsDeadline) {
    // The third value is the longest movie time in minutes: 2 here gives the 120000 ms expected at
    // the end.
    configure(10, 120, 2);
    addFiles("Videos", {"clip.mp4"});
    fillLists();
    clock.set(2026, 12, 13, 10, 0, 30);
    loadVideo();
    // The order counts as well: whatever played is stopped and the live sound is turned off before
    // the new file opens.
    EXPECT_EQ(surface.calls,
              (std::vector<std::string>{"stop", "allowLiveSound off", "muteLiveSound off",
                                        "openFile " + path("Videos", "clip.mp4")}));
    EXPECT_EQ(ps.videoFinished, 0);
    EXPECT_EQ(console.caption[1], "Playing Video clip.mp4");
    EXPECT_EQ(showLogNames(), std::vector<std::string>{"clip.mp4"});
    // Two minutes on the steady clock, which counts from another start than
    // the time of day.
    EXPECT_EQ(ps.videoDeadline.load(), clock.steadyMs() + 120000.0);
}

TEST_F(PresentationTest, FailedOpenEndsTheShowAtOnce) {
    configure(10, 120);
    addFiles("Videos", {"broken.mp4"});
    fillLists();
    surface.badVideos = {path("Videos", "broken.mp4")};
    // No slide was loaded in this test, so the caption to return to is set by hand.
    ps.savedSlideCaption = "Displaying Slide A.jpg";
    loadVideo();
    EXPECT_EQ(programLogTexts()[1], "loadVideo FAILED rc=0, " + path("Videos", "broken.mp4"));
    EXPECT_EQ(ps.videoFinished, 1);
    EXPECT_EQ(console.caption[1], "Displaying Slide A.jpg") << "the slide caption is back";
    // Both countdowns are back at their full configured values, so the next slide and the next
    // video each wait a whole interval after the failure.
    EXPECT_EQ(ps.slideCountdown, 10);
    EXPECT_EQ(ps.videoCountdown, 120);
    EXPECT_TRUE(showLogNames().empty());
}

TEST_F(PresentationTest, EndOfStreamByMode) {
    struct Case {
        int slides, videos;
        std::vector<std::string> calls;
        bool captionRestored;
    } cases[] = {
        {10, 120,
         {"stop", "stop", "allowLiveSound on", "muteLiveSound off", "startLiveSound"},
         true},
        {0, -1, {}, false},
    };
    // With slides in the show, the end of a video stops playback and brings back the live sound
    // and the slide caption. With continuous videos the surface and the caption are left alone.
    // The finished flag and the deadline are reset either way.
    for (const Case& c : cases) {
        configure(c.slides, c.videos);
        surface.calls.clear();
        console.caption[1] = "Playing Video x.mp4";
        ps.savedSlideCaption = "Displaying Slide A.jpg";
        ps.videoFinished = 0;
        // Any value other than 0 would do; it shows that the deadline is cleared in both modes.
        ps.videoDeadline = 46000.5 * 86400000.0;
        finishVideo();
        EXPECT_EQ(surface.calls, c.calls) << c.videos;
        EXPECT_EQ(console.caption[1], c.captionRestored ? "Displaying Slide A.jpg" : "Playing Video x.mp4");
        EXPECT_EQ(ps.videoFinished, 1);
        EXPECT_EQ(ps.videoDeadline.load(), 0.0);
    }
}

TEST_F(PresentationTest, LiveSoundThatDoesNotReturnIsLogged) {
    // Needs a mode with slides, since with continuous videos finishVideo does not start the live
    // sound and could not see it fail.
    configure(10, 120);
    surface.audioResult = 0;
    finishVideo();
    EXPECT_EQ(programLogTexts().back(), "Form2::VideoGrabber1PlayerEndOfStream StartAudioRendering Failed");
}

TEST_F(PresentationTest, EmptyVideoListIsLoggedOnly) {
    configure(0, -1);
    fillLists();
    loadVideo();
    EXPECT_EQ(programLogTexts().back(), "loadVideo getNextVideo -1");
    EXPECT_TRUE(surface.calls.empty());
}

// The longest movie time is real time, measured on the steady clock: the time
// of day jumping (the change to summer time, a clock set) neither cuts a video
// short nor lets it run on.
TEST_F(PresentationTest, MovieCutAfterItsDeadline) {
    struct Case {
        const char* label;
        LocalTime start;  // the time of day the video starts at
        LocalTime check;  // the time of day of the check
        int played;       // seconds on the steady clock from start to check
        int state;
        bool cut;
    } cases[] = {
        {"half the time", {2026, 12, 13, 10, 0, 30, 0}, {2026, 12, 13, 10, 1, 0, 0}, 30, kSurfacePlaying, false},
        {"equal to the deadline", {2026, 12, 13, 10, 0, 30, 0}, {2026, 12, 13, 10, 1, 30, 0}, 60, kSurfacePlaying, false},
        {"past the deadline", {2026, 12, 13, 10, 0, 30, 0}, {2026, 12, 13, 10, 2, 0, 0}, 90, kSurfacePlaying, true},
        {"paused", {2026, 12, 13, 10, 0, 30, 0}, {2026, 12, 13, 10, 2, 0, 0}, 90, kSurfacePaused, false},
        {"stopped", {2026, 12, 13, 10, 0, 30, 0}, {2026, 12, 13, 10, 2, 0, 0}, 90, kSurfaceStopped, false},
        {"summer time begins: an hour on the wall, thirty seconds played", {2026, 3, 29, 1, 59, 30, 0},
         {2026, 3, 29, 3, 0, 0, 0}, 30, kSurfacePlaying, false},
        {"summer time begins: past the deadline", {2026, 3, 29, 1, 59, 30, 0}, {2026, 3, 29, 3, 0, 31, 0}, 61,
         kSurfacePlaying, true},
        {"clock set back an hour: past the deadline", {2026, 12, 13, 10, 0, 30, 0}, {2026, 12, 13, 9, 1, 31, 0}, 61,
         kSurfacePlaying, true},
    };
    // One minute at most, so the deadline is 60 seconds after the start. The rows with 60 and 61
    // seconds played set the edge: at exactly 60 the video goes on, at 61 it is cut.
    configure(0, -1, 1);
    addFiles("Videos", {"clip.mp4"});
    fillLists();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        clock.time = c.start;
        // Takes back the shift that the previous case's jump left between the two clocks, before
        // loadVideo works out the new deadline.
        clock.steadyShiftMs = 0;
        loadVideo();
        ASSERT_EQ(ps.videoFinished, 0);
        surface.state = c.state;
        // Emptied after the start, so that any call found later comes from the check and not from
        // loadVideo.
        surface.calls.clear();
        std::filesystem::remove(ps.programLogPath);
        clock.jump(c.check, c.played);
        cutOverlongVideo();
        EXPECT_EQ(ps.videoFinished, c.cut ? 1 : 0);
        EXPECT_EQ(!surface.calls.empty(), c.cut);
        if (c.cut) {
            // This text stays on the console because the mode has no slides whose caption could be
            // put back over it.
            EXPECT_EQ(console.caption[1], "TimeThread->CheckEndMovie Stopped Playback");
            EXPECT_EQ(programLogTexts(),
                      (std::vector<std::string>{"Video Player Log", "TimeThread->CheckEndMovie Stopped Playback of " +
                                                                        path("Videos", "clip.mp4")}));
            EXPECT_EQ(ps.videoDeadline.load(), 0.0);
        } else {
            EXPECT_TRUE(programLogTexts().empty());
        }
        finishVideo();  // whatever the case left, the next starts with no video
    }
}

TEST_F(PresentationTest, StalledVideoEndsAfterTenSecondsWithoutProgress) {
    struct Step {
        int second;  // the time of day: 10:00:00 + second
        int64_t progress;
        int state;
        int steady = -1;  // seconds on the steady clock; -1: as the time of day
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int cutAt;  // the second whose check ends the video, or -1
    } cases[] = {
        {"still from the start", {{0, 500, kSurfacePlaying}, {9, 500, kSurfacePlaying}, {10, 500, kSurfacePlaying}}, 10},
        {"still nine seconds", {{0, 500, kSurfacePlaying}, {9, 500, kSurfacePlaying}}, -1},
        {"moving", {{0, 0, kSurfacePlaying}, {10, 1000, kSurfacePlaying}, {20, 2000, kSurfacePlaying}, {30, 3000, kSurfacePlaying}}, -1},
        {"progress restarts the wait",
         {{0, 500, kSurfacePlaying}, {9, 500, kSurfacePlaying}, {10, 540, kSurfacePlaying}, {19, 540, kSurfacePlaying}, {20, 540, kSurfacePlaying}},
         20},
        // Any change is progress: the surface's count may come out lower.
        {"a lower value restarts the wait",
         {{0, 500, kSurfacePlaying}, {9, 500, kSurfacePlaying}, {10, 20, kSurfacePlaying}, {19, 20, kSurfacePlaying}, {20, 20, kSurfacePlaying}},
         20},
        {"nothing reached the screen yet", {{0, 0, kSurfacePlaying}, {10, 0, kSurfacePlaying}}, 10},
        {"paused is not stalled", {{0, 500, kSurfacePaused}, {30, 500, kSurfacePaused}, {35, 500, kSurfacePlaying}, {44, 500, kSurfacePlaying}}, -1},
        {"stopped", {{0, 500, kSurfaceStopped}, {30, 500, kSurfaceStopped}}, -1},
        // What lasts is measured by the steady clock: the picture moves at
        // the real pace whatever the time of day does.
        {"time of day an hour on within a second", {{0, 500, kSurfacePlaying, 0}, {3600, 500, kSurfacePlaying, 1}}, -1},
        {"time of day set back", {{30, 500, kSurfacePlaying, 0}, {0, 500, kSurfacePlaying, 10}}, 0},
    };
    // A check ten seconds after the last change already ends the video, while nine seconds do not.
    // In the paused case, second 44 is 14 seconds after the last paused check but only 9 after the
    // first playing one at 35, so the wait starts at 35 and nothing is cut.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        configure(10, 30);
        addFiles("Videos", {"frozen.mp4"});
        fillLists();
        clock.set(2026, 12, 13, 10, 0, 0);
        loadVideo();
        ASSERT_EQ(ps.videoFinished, 0);
        ps.savedSlideCaption = "Showing Slide A.jpg";
        // Keeps the surface from moving on by itself, so that the check reads the value given by
        // each step.
        surface.progressFrozen = true;
        const size_t linesBefore = programLogTexts().size();
        int cutAt = -1;
        for (const Step& step : c.steps) {
            surface.state = step.state;
            surface.progress = step.progress;
            clock.set(2026, 12, 13, 10, 0, step.second);
            // The shift is the steady second less the second of the day. For the clock set back,
            // the steps give 0 - 30 = -30 and 10 - 0 = 10 seconds: the steady clock moves on by
            // ten while the time of day falls by thirty, and the video is cut.
            clock.steadyShiftMs = step.steady < 0 ? 0 : (step.steady - step.second) * 1000.0;
            checkStalledVideo();
            // Keeps the first step that ended the video, as the flag stays 1 afterwards. Second 0
            // is a valid answer in the case of the clock set back, so "not cut" has to be -1 and
            // the tests compare with 0 by sign.
            if (cutAt < 0 && ps.videoFinished == 1) cutAt = step.second;
        }
        EXPECT_EQ(cutAt, c.cutAt);
        if (c.cutAt >= 0) {
            EXPECT_EQ(console.caption[1], "Showing Slide A.jpg") << "the slides come back as after the file's end";
            // The last status is the slide caption put back, so the message about the stall is the
            // one before it.
            EXPECT_EQ(console.statusHistory.end()[-2], "TimeThread->CheckStalledVideo Stopped Playback");
            EXPECT_EQ(programLogTexts().back(),
                      "TimeThread->CheckStalledVideo Stopped Playback of " + path("Videos", "frozen.mp4") +
                          ", No Progress For 10 Seconds");
            EXPECT_TRUE(surface.liveSoundOn());
        } else {
            EXPECT_EQ(programLogTexts().size(), linesBefore);
        }
    }
}

TEST_F(PresentationTest, ContinuousVideosPrepareTheNextOfTheRound) {
    struct Case {
        int videoShow;
        std::vector<std::string> prepared;  // after each of three starts
    } cases[] = {
        {-1, {"b.mp4", "a.mp4", "b.mp4"}},
        {2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.videoShow);
        configure(0, c.videoShow);
        addFiles("Videos", {"a.mp4", "b.mp4"});
        fillLists();
        surface.calls.clear();
        // The starts are a, b, a, and each prepares the file that follows it in the round: b, a,
        // b. With a video every two seconds instead of continuous ones, nothing is prepared.
        for (int i = 0; i < 3; ++i) loadVideo();
        std::vector<std::string> prepared;
        for (const std::string& call : surface.calls) {
            if (call.rfind("prepare ", 0) == 0) prepared.push_back(call.substr(call.rfind('/') + 1));
        }
        EXPECT_EQ(prepared, c.prepared);
    }
}
