// The show goes on with nobody there: emptied folders, files that fail,
// forced ends and cut videos.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "player/base/player_state.h"
#include "player/schedule/failure_reasons.h"
#include "player/log/program_log.h"
#include "player/schedule/time_thread.h"
#include "player/schedule/video_presentation.h"
#include "support/time_thread_fixture.h"

namespace fs = std::filesystem;

// Each case starts a show with one file, takes the file away, asks for a reload, counts the
// reloads while the folder is empty and then puts the file back. The clock is the test's own: each
// walk takes a start time and a number of seconds, and the next walk goes on from where the last
// one ended.
TEST_F(TimeThreadTest, AnEmptiedFolderPausesTheShowUntilALaterReloadFindsFiles) {
    struct Case {
        const char* label;
        int slides, videos;
        const char* folderName;
        const char* file;        // the only file of the folder, removed then put back
        const char* emptyLine;   // after the folder
        const char* reloadText;  // the status of each reload
        // Equals the video interval for interval videos (120) and is 10 for the other two cases.
        int retryEvery;          // seconds between the reloads while empty
        // Must hold the operator's reload and at least two retries, or there is no gap to measure.
        // For interval videos 400 seconds leave room for retries at 120, 240 and 360.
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
        // The cases share the global player state, one folder and one surface, so whatever an
        // earlier case left behind has to go before the next configure and fillLists.
        resetPlayerState();
        forgetFailureReasons();
        useProgramFolder();
        fs::remove_all(folder + "/Slides");
        fs::remove_all(folder + "/Videos");
        fs::create_directories(folder + "/Slides");
        fs::create_directories(folder + "/Videos");
        configure(c.slides, c.videos);
        // The interval case needs a slide to show between videos. It stays in its folder
        // throughout, so slides go on while the videos are missing.
        if (c.videos > 0) addFiles("Slides", {"S.jpg"});
        addFiles(c.folderName, {c.file});
        fillLists();
        thread = TimeThread{};
        surface.calls.clear();
        surface.state = kSurfaceClosed;
        // Both logs are compared from their first line, so they must be gone before beginShow
        // writes to them.
        fs::remove(ps.showLogPath);
        fs::remove(ps.programLogPath);
        thread.beginShow();
        walk(9, 0, 0, 5);

        fs::remove(path(c.folderName, c.file));
        // Zero means the slide case. The other branch takes interval and continuous videos alike,
        // as continuous is -1 and not a positive number.
        if (c.videos == 0) {
            ps.reloadSlides = 1;
        } else {
            ps.reloadVideos = 1;
        }
        finishVideo();  // whatever played has ended
        // Taken after the file is gone, so that the calls which rightly showed it earlier stay out
        // of the count below.
        const size_t attemptsBefore = surface.shown().size();
        // Returns the second of each rise of the count, measured from the start of this walk.
        std::vector<int> reloads = walkNoting(9, 0, 5, c.emptySeconds, [&] { return statuses(c.reloadText); }, 4);

        EXPECT_EQ(programLogTexts(),
                  (std::vector<std::string>{"Video Player Log", c.emptyLine + folder + "/" + c.folderName + "/"}))
            << "one line for the pause, none for the retries and no try of an empty list";
        // The pause must leave the operator's two settings as they were, because the show resumes
        // with them later.
        EXPECT_EQ(ps.SLIDE_SHOW, c.slides);
        EXPECT_EQ(ps.VIDEO_SHOW, c.videos);
        std::vector<std::string> shown = surface.shown();
        // Looks for calls that name the removed file, not for an absence of calls: in the interval
        // case S.jpg is still being shown.
        EXPECT_EQ(std::count_if(shown.begin() + attemptsBefore, shown.end(),
                                [&](const std::string& call) { return call.find(c.file) != std::string::npos; }),
                  0);
        // The first reload is the operator's; the retries follow at their own pace.
        ASSERT_GE(reloads.size(), 3u);
        // Dropping the first entry leaves the retries alone, for example 10, 20, 30 with gaps of
        // 10.
        for (int gap : gaps(std::vector<int>(reloads.begin() + 1, reloads.end()))) EXPECT_EQ(gap, c.retryEvery);

        // Files put back: the next retry finds them and the show goes on.
        addFiles(c.folderName, {c.file});
        // Seconds since midnight at the end of the previous walk. After 400 empty seconds it is
        // 32400 + 5 + 400 = 32805, which the next call splits into 9:06:45.
        const int restart = (9 * 60) * 60 + 5 + c.emptySeconds;
        // One second more than the retry interval, so a full interval fits wherever in it the file
        // came back.
        std::vector<int> played = walkNoting(restart / 3600, restart / 60 % 60, restart % 60, c.retryEvery + 1,
                                             [&] { return showLogNames().size(); }, 4);
        ASSERT_FALSE(played.empty()) << "no show within one retry interval";
        EXPECT_EQ(showLogNames().back(), c.file);
    }
}

// The window runs over midnight, from 22 to 6, and neither alternate folder gets a file. Both
// shows must fall silent for the window and return by themselves at its end hour.
TEST_F(TimeThreadTest, EmptyAlternateFoldersPauseTheShowsUntilTheEndHourBringsTheStandardContentBack) {
    configure(10, 120);
    ps.ALTERNATE_SHOW_START_HOUR = 22;
    ps.ALTERNATE_SHOW_END_HOUR = 6;
    addFiles("Slides", {"S.jpg"});
    addFiles("Videos", {"V.mp4"});
    fillLists();
    thread.beginShow();
    // Covers 21:59:50 to 22:00:09, so the switch to the alternate content happens in the middle of
    // the walk.
    walk(21, 59, 50, 20);
    std::vector<std::string> log = programLogTexts();
    // The slide list is reported before the video list. Comparing the last two lines also proves
    // that no retry in the first ten seconds of the window added a line.
    EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()),
              (std::vector<std::string>{
                  "TimeThread, Reload Slide Show, No .BMP or .JPG Files Found at " + folder + "/AltSlides/",
                  "TimeThread, Video Reload Shows, No Video Files Found at " + folder + "/AltVideos/"}));
    const size_t shownInWindow = surface.shown().size();
    // The clock jumps to the last minute of the window, 5:59:00 to 5:59:59, so the hours between
    // are not walked.
    walk(5, 59, 0, 60);
    EXPECT_EQ(surface.shown().size(), shownInWindow) << "nothing tried while both lists are empty";

    // 121 passes reach 6:02:00, a full video interval of 120 seconds after the end hour, which
    // gives the video time to start.
    walk(6, 0, 0, 121);
    EXPECT_EQ(ps.SLIDE_SHOW, 10);
    EXPECT_EQ(ps.VIDEO_SHOW, 120);
    // Before the window, at its end hour the standard slide and the video that was due.
    EXPECT_EQ(showLogNames(), (std::vector<std::string>{"S.jpg", "S.jpg", "S.jpg", "V.mp4"}));
}

// A play-order list that can be neither opened nor made (a folder in its
// place) leaves its show paused, and the show looks again at every retry:
// the fault gets its box and line once for the streak, not at every look.
TEST_F(TimeThreadTest, AListThatCannotBeOpenedIsReportedOnceWhileThePausedShowRetries) {
    struct Case {
        const char* label;
        int slides, videos;
        const char* list;
        const char* reader;
        const char* sample;
        const char* reloadText;
    } cases[] = {
        {"slides every 5 seconds", 5, 0, "Tovashel.ssl", "readStdSlideListFromDisk", "Standard Slide",
         "Reloading Slides"},
        {"continuous videos every 10 seconds", 0, -1, "Tovashel.svl", "readStdVideoListFromDisk", "Standard Video",
         "Reloading Videos"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        resetPlayerState();
        forgetFailureReasons();
        useProgramFolder();
        const std::string list = folder + "/" + c.list;
        copyText(ps.stdSlideListPath, (folder + "/Tovashel.ssl").c_str());
        copyText(ps.stdVideoListPath, (folder + "/Tovashel.svl").c_str());
        configure(c.slides, c.videos);
        // Just the show under test reads a play-order list. The video test is for non-zero, since
        // continuous videos are -1.
        ps.USE_STANDARD_SLIDE_PLAYLIST = c.slides > 0 ? 1 : 0;
        ps.USE_STANDARD_VIDEO_PLAYLIST = c.videos != 0 ? 1 : 0;
        fs::create_directories(list);
        // Log and boxes are emptied before fillLists, not after it, so a report made by this first
        // fill counts towards the single one allowed.
        fs::remove(ps.programLogPath);
        boxes.clear();
        fillLists();
        thread = TimeThread{};
        thread.beginShow();
        std::vector<int> reloads = walkNoting(9, 0, 0, 60, [&] { return statuses(c.reloadText); }, 4);

        EXPECT_GE(reloads.size(), 5u) << "the paused show looked again";
        const std::string openFailure = std::string(c.reader) + ", " + list + " failed to open";
        const std::string createFailure = std::string("Error, Create ") + c.sample + " List File " + list + " Failed";
        std::vector<std::string> texts;
        for (const RecordedBox& box : boxes) texts.push_back(box.text);
        // The whole sequence is compared, so a second report from any retry, in a box or in the
        // log, fails the case.
        EXPECT_EQ(texts, (std::vector<std::string>{openFailure, createFailure}));
        EXPECT_EQ(programLogTexts(), (std::vector<std::string>{"Video Player Log", openFailure, createFailure}));
        // Here the list is a folder, and fs::remove deletes a folder only when it is empty. It
        // must go because the next case sets the same list paths again.
        fs::remove(list);
    }
}

TEST_F(TimeThreadTest, ABadSlideSortingFirstDoesNotStarveTheOthers) {
    configure(10, 0);
    addFiles("Slides", {"A.jpg", "B.jpg", "C.jpg"});
    fillLists();
    surface.badPictures = {path("Slides", "A.jpg")};
    thread.beginShow();
    walk(9, 0, 0, 60);
    // One slide at beginShow and one for each ten of the 60 seconds make seven. The failing A.jpg
    // uses up no turn: B.jpg follows within the same one.
    EXPECT_EQ(showLogNames(), (std::vector<std::string>{"B.jpg", "C.jpg", "B.jpg", "C.jpg", "B.jpg", "C.jpg", "B.jpg"}));
    std::vector<std::string> log = programLogTexts();
    // Counts the lines that are exactly the path. A.jpg is tried ahead of each B.jpg, and B.jpg
    // was shown four times.
    EXPECT_EQ(std::count(log.begin(), log.end(), path("Slides", "A.jpg")), 4) << "once a round";
}

// A sync tool removes or renames a slide while the show runs. The slide
// fails once; the list is read again, the vanished file drops out for good,
// a new name joins the round at once, and the round goes on where it was.
TEST_F(TimeThreadTest, ASlideRemovedOrRenamedLeavesTheRoundAndANewNameJoinsIt) {
    // In the case sorting first, A.jpg and C.jpg are already marked when 0.jpg joins, so the round
    // still owes 0.jpg and D.jpg; the next round is 0, A, C, D. In the list case the entries left
    // are A, C, A, and D.jpg never shows because the list does not name it.
    struct Case {
        const char* label;
        const char* list;     // the play-order list, or none for the folder
        const char* newName;  // B.jpg's new name, or none
        std::vector<std::string> shown;
        std::vector<std::string> logAfterPath;  // "<F>" stands for the slide folder
    } cases[] = {
        {"removed", nullptr, nullptr, {"A.jpg", "C.jpg", "D.jpg", "A.jpg", "C.jpg", "D.jpg", "A.jpg", "C.jpg"}, {}},
        {"renamed, sorting last", nullptr, "E.jpg",
         {"A.jpg", "C.jpg", "D.jpg", "E.jpg", "A.jpg", "C.jpg", "D.jpg", "E.jpg"}, {}},
        {"renamed, sorting first", nullptr, "0.jpg",
         {"A.jpg", "C.jpg", "0.jpg", "D.jpg", "0.jpg", "A.jpg", "C.jpg", "D.jpg"}, {}},
        // Each mark goes to one entry: the second A.jpg is still to come.
        {"removed from a list that names another file twice", "A.jpg\r\nB.jpg\r\nC.jpg\r\nA.jpg\r\n", nullptr,
         {"A.jpg", "C.jpg", "A.jpg", "A.jpg", "C.jpg", "A.jpg", "A.jpg", "C.jpg"},
         {"Error, addStdSlideToList, File <F>B.jpg Not Found"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        resetPlayerState();
        forgetFailureReasons();
        useProgramFolder();
        fs::remove_all(folder + "/Slides");
        fs::create_directories(folder + "/Slides");
        fs::remove(ps.programLogPath);
        fs::remove(ps.showLogPath);
        configure(10, 0);
        addFiles("Slides", {"A.jpg", "B.jpg", "C.jpg", "D.jpg"});
        if (c.list != nullptr) {
            copyText(ps.stdSlideListPath, (folder + "/Tovashel.ssl").c_str());
            writeFile(ps.stdSlideListPath, c.list);
            ps.USE_STANDARD_SLIDE_PLAYLIST = 1;
        }
        fillLists();
        thread = TimeThread{};
        surface.calls.clear();
        surface.state = kSurfaceClosed;
        surface.badPictures.clear();
        thread.beginShow();  // A.jpg

        // The surface cannot load a file that is gone.
        const std::string gone = path("Slides", "B.jpg");
        // The change comes after fillLists and beginShow, so the running list still holds B.jpg
        // and the show runs into the missing file.
        if (c.newName != nullptr) {
            fs::rename(gone, path("Slides", c.newName));
        } else {
            fs::remove(gone);
        }
        surface.badPictures.insert(gone);
        // Seven slide turns of ten seconds, which with the one from beginShow give the eight names
        // of each case.
        walk(9, 0, 0, 70);

        EXPECT_EQ(showLogNames(), c.shown);
        EXPECT_EQ(surface.count("JPEG " + gone), 1u) << "tried once, then out of the round";
        std::vector<std::string> log{"Video Player Log", gone,
                                     "loadSlide Cannot Show " + gone + ", the fault of the test's file"};
        // The loop takes a copy of each line because replace changes it. A line without the <F>
        // mark would make replace throw.
        for (std::string line : c.logAfterPath) log.push_back(line.replace(line.find("<F>"), 3, folder + "/Slides/"));
        EXPECT_EQ(programLogTexts(), log);
    }
}

// No beginShow here: the first pass of the walk starts the show, so the times of the attempts
// count from 8:00:00.
TEST_F(TimeThreadTest, WhenEveryFileFailsTheStreakIsLoggedOnceAndTriedAgainEveryTenSeconds) {
    struct Case {
        const char* label;
        int slides, videos;
        const char* folderName;
        const char* attemptCall;
        std::vector<std::string> expectedLog;  // after the folder, in the log's order
    } cases[] = {
        {"continuous videos", 0, -1, "Videos", "openFile",
         {"loadVideo FAILED rc=0, /Videos/1.mp4", "loadVideo Cannot Play /Videos/1.mp4, the fault of the test's file",
          "loadVideo FAILED rc=0, /Videos/2.mp4", "loadVideo Cannot Play /Videos/2.mp4, the fault of the test's file",
          "loadVideo All Videos Failed, Next Try In 10 Seconds"}},
        {"slides", 5, 0, "Slides", "JPEG ",
         {"/Slides/1.jpg", "loadSlide Cannot Show /Slides/1.jpg, the fault of the test's file", "/Slides/2.jpg",
          "loadSlide Cannot Show /Slides/2.jpg, the fault of the test's file",
          "loadSlide All Slides Failed, Next Try In 10 Seconds"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        resetPlayerState();
        forgetFailureReasons();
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
        thread = TimeThread{};
        surface.calls.clear();
        surface.state = kSurfaceClosed;
        // The names hold the full path, as the surface is given it. The same set serves pictures
        // and videos, so either case finds both its files failing.
        surface.badPictures = {path(c.folderName, one), path(c.folderName, two)};
        surface.badVideos = surface.badPictures;
        ps.slideCountdown = 1;  // the first slide is due at the first pass

        std::vector<int> attempts = walkNoting(8, 0, 0, 60, [&] { return surface.count(c.attemptCall); }, 4);
        std::vector<std::string> log = programLogTexts();
        std::vector<std::string> want{"Video Player Log"};
        for (const std::string& line : c.expectedLog) {
            // The program folder goes in before the first slash: "loadVideo FAILED rc=0,
            // /Videos/1.mp4" gets it after the comma and space. A line with no slash is taken as
            // it is.
            size_t slash = line.find('/');
            want.push_back(slash == std::string::npos ? line : line.substr(0, slash) + folder + line.substr(slash));
        }
        EXPECT_EQ(log, want);
        ASSERT_GE(attempts.size(), 6u) << "tried again while failing";
        EXPECT_EQ(std::vector<int>(attempts.begin(), attempts.begin() + 2), (std::vector<int>{0, 0}))
            << "the first round tries each file";
        // Leaves out the first of the two attempts at second 0. A gap of 0 later on would mean
        // that a retry tried both files, and slides must wait 10 although their own interval is 5.
        std::vector<int> waits = gaps(std::vector<int>(attempts.begin() + 1, attempts.end()));
        for (int wait : waits) EXPECT_EQ(wait, 10);

        // The second file repaired: a later try shows it.
        surface.badPictures.erase(path(c.folderName, two));
        surface.badVideos = surface.badPictures;
        // Goes on where the first walk ended. Thirty seconds leave room for more than one try, in
        // case the file that still fails comes first.
        walk(8, 1, 0, 30);
        std::vector<std::string> names = showLogNames();
        EXPECT_GE(std::count(names.begin(), names.end(), two), 1);
    }
}

TEST_F(TimeThreadTest, AForcedEndGoesOnWithTheNewContentAndKeepsTheLiveSound) {
    struct Case {
        const char* label;
        int slides, videos;
        bool videoPlays;    // at the start hour
        // False for continuous videos: another video follows at once, so the live sound must not
        // come up between the two.
        bool soundAfter;    // the live sound plays after the forced end
        const char* next;   // what the show puts on the screen next
    } cases[] = {
        {"slides", 10, 0, false, true, "AS.jpg"},
        {"slides, interval video playing", 10, 120, true, true, "AS.jpg"},
        {"continuous video playing", 0, -1, true, false, "AV.mp4"},
    };
    // Added once for all cases, since no case below clears the folders.
    addFiles("Slides", {"S.jpg"});
    addFiles("AltSlides", {"AS.jpg"});
    addFiles("Videos", {"V.mp4"});
    addFiles("AltVideos", {"AV.mp4"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        resetPlayerState();
        forgetFailureReasons();
        useProgramFolder();
        configure(c.slides, c.videos);
        ps.ALTERNATE_SHOW_START_HOUR = 22;
        ps.ALTERNATE_SHOW_END_HOUR = 6;
        ps.FORCE_SHOW_END_ON_ALTERNATE_NORMAL_CHANGE = 1;
        fillLists();
        thread = TimeThread{};
        surface.calls.clear();
        surface.state = kSurfaceClosed;
        fs::remove(ps.showLogPath);
        thread.beginShow();
        walk(21, 59, 50, 5);
        // The interval video would not be due for two minutes, so it is started by hand. A
        // continuous video has already started by itself.
        if (c.videoPlays && c.videos > 0) loadVideo();
        walk(21, 59, 55, 5);
        ASSERT_EQ(ps.videoFinished, c.videoPlays ? 0 : 1);

        // A single pass at the start hour, so the state right after the forced end can be checked
        // before the new content has had its time.
        passAt(22, 0, 0);
        EXPECT_EQ(ps.videoFinished, 1) << "the ended video lets the next one start";
        EXPECT_EQ(surface.liveSoundOn(), c.soundAfter);
        // Passes 22:00:00 a second time and runs to 22:00:10, long enough for a slide interval of
        // ten seconds.
        walk(22, 0, 0, 11);
        EXPECT_EQ(showLogNames().back(), c.next);
        EXPECT_EQ(surface.liveSoundOn(), c.soundAfter);
        if (c.videos > 0) {
            // The one call is the video started by hand before the window.
            EXPECT_EQ(surface.count("openFile"), 1u) << "the next interval video waits its countdown";
        }
    }
}

TEST_F(TimeThreadTest, ACutVideoGivesTheLiveSoundAndTheSlidesBack) {
    configure(10, 120, 1);
    addFiles("Slides", {"A.jpg", "B.jpg"});
    addFiles("Videos", {"long.mp4"});
    fillLists();
    thread.beginShow();
    // The 120 passes run from 10:00:00 to 10:01:59, and the last of them starts the video.
    walk(10, 0, 0, 120);
    ASSERT_EQ(ps.videoFinished, 0) << "the video started at 10:01:59";
    EXPECT_FALSE(surface.liveSoundOn());
    // The newest status belongs to the video, so the one before it is the slide's.
    const std::string slideBefore = console.statusHistory[console.statusHistory.size() - 2];

    walk(10, 2, 0, 61);
    ASSERT_EQ(programLogTexts().back(), "TimeThread->CheckEndMovie Stopped Playback of " + path("Videos", "long.mp4"));
    EXPECT_TRUE(surface.liveSoundOn());
    EXPECT_EQ(console.caption[1], slideBefore) << "the slide's caption is back";

    const size_t opens = surface.count("openFile");
    const size_t names = showLogNames().size();
    // Runs to 10:04:59. An interval counted from the video's start at 10:01:59 would end at
    // 10:03:59, inside this walk, and open a video too early.
    walk(10, 3, 1, 119);
    EXPECT_EQ(surface.count("openFile"), opens) << "the next video a full interval after the cut";
    EXPECT_GT(showLogNames().size(), names) << "slides in between";
    EXPECT_TRUE(surface.liveSoundOn());
    // The cut came at 10:03:00, so 120 seconds later is exactly this pass.
    walk(10, 5, 0, 1);
    EXPECT_EQ(surface.count("openFile"), opens + 1);
}
