// The head office's override on the screen: its one item in place of the
// show's in every show mode, until its minute, a clear or a new one; kept
// across a restart; the show's own items from the lists again after it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/base/player_state.h"
#include "player/content_sync/command_record.h"
#include "player/schedule/time_thread.h"
#include "player/schedule/video_presentation.h"
#include "support/time_thread_fixture.h"

namespace {

using Names = std::vector<std::string>;

class ShowOverrideTest : public TimeThreadTest {
protected:
    // The show's lists hold A.jpg, B.jpg and 1.mp4, 2.mp4; the override's
    // files are in the same folders but not in the lists, so that every item
    // shown is told apart.
    void SetUp() override {
        TimeThreadTest::SetUp();
        addFiles("Slides", {"A.jpg", "B.jpg"});
        addFiles("Videos", {"1.mp4", "2.mp4"});
    }
    void fillWithOverrideFiles() {
        fillLists();
        addFiles("Slides", {"O.jpg"});
        addFiles("Videos", {"O.mp4"});
    }
    // As a command leaves the record: the override until hh:mm of the test's day.
    static void recordOverride(const std::string& path, int hour, int minute) {
        CommandRecord record = loadCommandRecord();
        record.overrideHolds = true;
        record.overridePath = path;
        record.overrideUntil = {2026, 12, 13, hour, minute};
        ASSERT_TRUE(saveCommandRecord(record));
        ps.overrideChanged = 1;
    }
    static void recordClear() {
        CommandRecord record = loadCommandRecord();
        record.overrideHolds = false;
        ASSERT_TRUE(saveCommandRecord(record));
        ps.overrideChanged = 1;
    }
    // Passes over `seconds` seconds, each video ended by its file's end a
    // second after it began.
    void walkEndingVideos(int hour, int minute, int second, int seconds) {
        int total = (hour * 60 + minute) * 60 + second;
        for (int i = 0; i < seconds; ++i, ++total) {
            if (ps.videoFinished == 0) {
                surface.state = kSurfaceStopped;
                finishVideo();
            }
            passAt(total / 3600, total / 60 % 60, total % 60);
        }
    }
};

}  // namespace

TEST_F(ShowOverrideTest, ItsItemAloneIsShownInEveryModeUntilItsMinute) {
    struct Case {
        const char* mode;
        int slideShow;
        int videoShow;
        const char* path;
        Names during;  // the show log from 12:00:00 to 12:00:59
        Names after;   // and from 12:01:00 to 12:01:02
    };
    // Slides at 12:00:00 (the start) and every ten seconds from :09 on.
    const Names sevenSlides(7, "O.jpg");
    // Without slides of its own the show puts it up every ten seconds from
    // the first pass on.
    const Names sixSlides(6, "O.jpg");
    // The video again as soon as it ended: one a second here, the first at
    // the start where the start shows an item.
    const Names videoAtStartAndEachSecond(61, "O.mp4");
    const Names videoEachSecond(60, "O.mp4");
    const Case cases[] = {
        {"slides and interval videos", 10, 120, "Slides/O.jpg", sevenSlides, {"A.jpg"}},
        {"slides alone", 10, 0, "Slides/O.jpg", sevenSlides, {"A.jpg"}},
        {"continuous videos", 0, -1, "Slides/O.jpg", sixSlides, {"1.mp4", "2.mp4", "1.mp4"}},
        {"continuous videos", 0, -1, "Videos/O.mp4", videoEachSecond, {"1.mp4", "2.mp4", "1.mp4"}},
        // The interval video keeps its whole interval after the slide that comes back.
        {"slides and interval videos", 10, 120, "Videos/O.mp4", videoAtStartAndEachSecond, {"A.jpg"}},
        {"slides alone", 10, 0, "Videos/O.mp4", videoAtStartAndEachSecond, {"A.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + ", " + c.path);
        TearDown();
        SetUp();
        configure(c.slideShow, c.videoShow);
        fillWithOverrideFiles();
        recordOverride(c.path, 12, 1);
        thread.beginShow();
        walkEndingVideos(12, 0, 0, 60);
        Names log = showLogNames();
        EXPECT_EQ(log, c.during);
        walkEndingVideos(12, 1, 0, 3);
        log = showLogNames();
        EXPECT_EQ(Names(log.begin() + static_cast<long>(c.during.size()), log.end()), c.after)
            << "the show's own items from 12:01 on, with no status run in between";
        if (c.slideShow > 0) {
            EXPECT_TRUE(surface.liveSoundOn()) << "the slides' live sound is back";
        }
        const Names program = programLogTexts();
        EXPECT_EQ(std::count(program.begin(), program.end(), std::string("Override Begins, ") + c.path +
                                                                  " Until 2026-12-13T12:01"),
                  1);
        EXPECT_EQ(std::count(program.begin(), program.end(), std::string("Override Ends, ") + c.path), 1);
    }
}

TEST_F(ShowOverrideTest, ACommandInTheMiddleOfAVideoStopsItAndAClearEndsTheOverrideAtOnce) {
    configure(0, -1);
    fillWithOverrideFiles();
    thread.beginShow();
    passAt(11, 0, 0);
    ASSERT_EQ(ps.videoFinished, 0);
    const size_t stopsBefore = surface.count("stop");

    recordOverride("Slides/O.jpg", 18, 0);
    passAt(11, 0, 1);
    EXPECT_GT(surface.count("stop"), stopsBefore) << "the playing video is stopped";
    EXPECT_EQ(ps.videoFinished, 1);
    passAt(11, 0, 2);
    passAt(11, 0, 3);
    EXPECT_EQ(showLogNames(), (Names{"1.mp4", "O.jpg"})) << "no video of the list while it holds";

    // A new override replaces it at once.
    recordOverride("Videos/O.mp4", 18, 0);
    passAt(11, 0, 4);
    EXPECT_EQ(showLogNames(), (Names{"1.mp4", "O.jpg", "O.mp4"}));

    recordClear();
    passAt(11, 0, 5);
    EXPECT_EQ(showLogNames(), (Names{"1.mp4", "O.jpg", "O.mp4", "2.mp4"})) << "a clear gives the show back";
}

TEST_F(ShowOverrideTest, ItHoldsAcrossARestartAndNewContentWaitsForItsEnd) {
    configure(10, 0);
    fillWithOverrideFiles();
    recordOverride("Slides/O.jpg", 12, 1);
    // A new start: the state and the thread afresh, the record on the disk.
    resetPlayerState();
    useProgramFolder();
    configure(10, 0);
    fillLists();
    TimeThread restarted;
    clock.set(2026, 12, 13, 12, 0, 30);
    restarted.beginShow();
    EXPECT_EQ(showLogNames(), Names{"O.jpg"}) << "the first item after the start is the override's";

    ps.contentSwitchReady = 1;
    for (int second = 31; second < 60; ++second) {
        clock.set(2026, 12, 13, 12, 0, second);
        restarted.runPass(clock.time);
        restarted.firstPass = 0;
    }
    EXPECT_EQ(ps.contentSwitchReady, 1) << "the set that holds its file stays while it holds";
    EXPECT_EQ(showLogNames(), (Names{"O.jpg", "O.jpg", "O.jpg"})) << "at 12:00:30, :40 and :50";
}

TEST_F(ShowOverrideTest, ARestartCommandClosesThePlayerOnce) {
    int closes = 0;
    changeSeams([&](Seams& seams) { seams.closePlayer = [&] { ++closes; }; });
    configure(10, 0);
    fillLists();
    passAt(9, 0, 0);
    EXPECT_EQ(closes, 0);
    ps.restartRequested = 1;
    passAt(9, 0, 0);
    passAt(9, 0, 1);
    EXPECT_EQ(closes, 1);
}
