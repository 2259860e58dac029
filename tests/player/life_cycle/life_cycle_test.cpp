/*
 * Runs the player's startUp() and shutDown() in a program folder and checks what they leave there:
 * subfolders, settings, lock file and log. A test prepares the folder, calls startUp() and
 * compares its result, 0 to go on or 1 to stop, with the boxes, sleeps and log lines recorded on
 * the way. The seams are replaceable callbacks, through which tests record calls or change the
 * shared state in ps midway. Because ps outlives a start, a test that starts the player again
 * calls resetPlayerState() first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "player/base/player_state.h"
#include "player/life_cycle/life_cycle.h"
#include "support/core_fixture.h"
#include "support/full_disk.h"

namespace fs = std::filesystem;

namespace {

// Settings that startUp() accepts without a box: every show is off and both alternate hours are
// -1. slidesByAMissingList() searches this text for two exact entries; if either is reworded,
// find() returns npos and replace() throws.
const char* const kRunnableSettings =
    "SITE_ID_STRING=Lobby_1\r\nDEBUG_LOGGING=Y\r\nENABLE_SHOW_LOGGING=N\r\nSTART_MINIMIZED=N\r\n"
    "STARTUP_DELAY=3\r\nAUTO_TRANSFER_MODE=0\r\nDISPLAY_ON_MONITOR=0\r\nDISPLAY_BORDER_TOP_BOTTOM=0\r\n"
    "DISPLAY_BORDER_LEFT_RIGHT=0\r\nSLIDE_SHOW=0\r\nUSE_STANDARD_SLIDE_PLAYLIST=N\r\n"
    "USE_ALTERNATE_SLIDE_PLAYLIST=N\r\nVIDEO_SHOW=0\r\nUSE_STANDARD_VIDEO_PLAYLIST=N\r\n"
    "USE_ALTERNATE_VIDEO_PLAYLIST=N\r\nMAX_MOVIE_TIME=0\r\nALTERNATE_SHOW_START_HOUR=-1\r\n"
    "ALTERNATE_SHOW_END_HOUR=-1\r\nUSE_REDUCED_ALTERNATE_TIME_RESTRICTIONS=N\r\n"
    "FORCE_SHOW_END_ON_ALTERNATE_NORMAL_CHANGE=N\r\n";

class JobTest : public CoreTest {
protected:
    // Holds the calls in the order they came, so one comparison checks both which hooks ran and
    // their sequence.
    std::vector<std::string> hookCalls;
    // Must run before startUp() if the splash captions are to be caught as well.
    void recordHooks() {
        changeSeams([this](Seams& seams) {
            seams.splashCaption = [this](const char* caption) { hookCalls.push_back(caption); };
            seams.stopSurface = [this] { hookCalls.push_back("stopSurface"); };
            seams.closeSplash = [this] { hookCalls.push_back("closeSplash"); };
            seams.ftpDisconnect = [this] { hookCalls.push_back("ftpDisconnect"); };
        });
    }
};

}  // namespace

TEST_F(JobTest, FirstStartInAnEmptyFolderWritesTheSampleAndStops) {
    recordHooks();
    // The result is 1 although the sample gets written, because the sample lacks a required key,
    // as the log below shows.
    EXPECT_EQ(startUp(), 1);
    for (const char* sub : {"Slides", "AltSlides", "Videos", "AltVideos", "Logs"}) {
        EXPECT_TRUE(fs::is_directory(folder + "/" + sub)) << sub;
    }
    EXPECT_TRUE(fs::exists(folder + "/Tovashel.Set"));
    EXPECT_EQ(readFile(folder + "/Tovashel.Lck"), "Quil Software Systems, Inc.\r\nwww.quilsoftware.com\r\n");
    // Folder paths end in a slash and file paths do not.
    EXPECT_EQ(std::string(ps.slidesFolder), folder + "/Slides/");
    EXPECT_EQ(std::string(ps.altVideosFolder), folder + "/AltVideos/");
    EXPECT_EQ(std::string(ps.programLogPath), folder + "/Logs/Tovashel.Log");
    EXPECT_EQ(std::string(ps.avFilePath), folder + "/Tovashel.Av");
    EXPECT_EQ(std::string(ps.stdSlideListPath), folder + "/Tovashel.ssl");
    EXPECT_EQ(std::string(ps.altVideoListPath), folder + "/Tovashel.avl");
    EXPECT_STREQ(ps.versionText, " v1.0.0.1");

    // Shutdown has to work after a failed start too: it removes the lock file and still writes its
    // two closing log lines.
    shutDown();
    EXPECT_FALSE(fs::exists(folder + "/Tovashel.Lck"));
    const std::string set = folder + "/Tovashel.Set";
    EXPECT_EQ(programLogTexts(),
              (std::vector<std::string>{
                  "Video Player Log", "BOJ  v1.0.0.1", "Error - File " + set + " Not On Disk",
                  "Creating Sample Config File " + set,
                  "Error, Required USE_REDUCED_ALTERNATE_TIME_RESTRICTIONS= in file " + set + " missing",
                  "Shutdown Called", "EOJ"}));
    // stopSurface and closeSplash are absent here; they are expected in the test that sets
    // windowsCreated and splashOpen.
    EXPECT_EQ(hookCalls, (std::vector<std::string>{"Read Configuration From Disk",
                                                   "Checking For Required Information", "ftpDisconnect"}));
    // This is the pause at the end of shutDown(); the start stopped before any startup delay.
    EXPECT_EQ(sleeps, std::vector<int>{1000});
    EXPECT_EQ(ps.stopRequested, 1);
    EXPECT_EQ(ps.logReady, 0);
}

// Without the sample there is nothing to validate: the start ends on what
// went wrong, not on a key said to be missing.
TEST_F(JobTest, FirstStartWithoutRoomForTheSampleStopsOnThatFault) {
    int result = 0;
    {
        FullDisk disk(1500);  // room for the log's lines, not for the sample
        result = startUp();
    }

    EXPECT_EQ(result, 1);
    const std::string set = folder + "/Tovashel.Set";
    EXPECT_FALSE(fs::exists(set));
    // An assertion, because the next line indexes the third box.
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[2].text, "Error - Cannot Write Sample Config File " + set);
    std::vector<std::string> log = programLogTexts();
    EXPECT_EQ(log.back(), "Error - Cannot Write Sample Config File " + set);
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.find("Required") != std::string::npos; }), 0);
    shutDown();
}

TEST_F(JobTest, SecondStartReadsTheSettingsAndGoesOn) {
    writeFile(folder + "/Tovashel.Set", kRunnableSettings);

    EXPECT_EQ(startUp(), 0);
    // The text after << is evaluated only when the check fails, so boxes[0] is not touched while
    // the list is empty.
    EXPECT_TRUE(boxes.empty()) << boxes[0].text;
    EXPECT_EQ(programLogTexts().back(),
              "Startup Slides=0, SSL=0, ASL=0, Videos=0, SVL=0, AVL=0, Alt Time Start=-1 End=-1");
    EXPECT_EQ(sleeps, (std::vector<int>{1000, 1000, 1000})) << "STARTUP_DELAY=3 in slices";
    // The underscore in Lobby_1 becomes a space.
    EXPECT_STREQ(ps.SITE_ID_STRING, "Lobby 1");
    EXPECT_EQ(ps.stopRequested, 0);
}

namespace {

// Settings of a slide show by its list, which the folder does not hold.
std::string slidesByAMissingList() {
    std::string settings = kRunnableSettings;
    // 12 is the length of the old entry, so its line end stays in place although the new value is
    // one character longer. The 29 below is counted the same way.
    settings.replace(settings.find("SLIDE_SHOW=0"), 12, "SLIDE_SHOW=10");
    settings.replace(settings.find("USE_STANDARD_SLIDE_PLAYLIST=N"), 29, "USE_STANDARD_SLIDE_PLAYLIST=Y");
    return settings;
}

}  // namespace

// A new screen that content sync is to fill starts with an empty show and
// makes its looks; the show begins with the first set.
TEST_F(JobTest, EmptyShowOfAScreenThatContentSyncFillsStarts) {
    // The extra key can simply be appended because the settings end with a line break.
    writeFile(folder + "/Tovashel.Set", slidesByAMissingList() + "CONTENT_SYNC_PATH=content\r\n");
    EXPECT_EQ(startUp(), 0);
    // Other boxes may appear; only the two complaints about missing slides are ruled out.
    for (const auto& box : boxes) {
        EXPECT_EQ(box.text.find("No Slide Files Found"), std::string::npos) << box.text;
        EXPECT_EQ(box.text.find("No .BMP or .JPG Files Found"), std::string::npos) << box.text;
    }
    const std::vector<std::string> log = programLogTexts();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Content Sync, No Slides Or Videos Yet, The Show Begins With The First Set"),
              1);
    shutDown();
}

// Without content sync nothing would ever fill it: the box, as ever.
TEST_F(JobTest, EmptyShowWithoutContentSyncStopsAtItsBox) {
    // The same settings as in the test above except for CONTENT_SYNC_PATH, so that key alone
    // decides between going on and stopping.
    writeFile(folder + "/Tovashel.Set", slidesByAMissingList());
    EXPECT_EQ(startUp(), 1);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, "Slide Show Active and No .BMP or .JPG Files Found in " + folder + "/Slides/");
    shutDown();
}

TEST_F(JobTest, TerminationDuringTheStartupDelayCutsItShort) {
    writeFile(folder + "/Tovashel.Set", kRunnableSettings);
    changeSeams([&](Seams& seams) {
        // The replacement records the sleep itself and raises the flag during the first slice, so
        // of the three slices of STARTUP_DELAY=3 only one may run.
        seams.sleep = [&](int ms) {
            sleeps.push_back(ms);
            ps.terminationRequested = 1;
        };
    });
    startUp();
    // Checked before shutDown(), which would add its own pause to the list.
    EXPECT_EQ(sleeps, std::vector<int>{1000});
    shutDown();
}

TEST_F(JobTest, StaleLockFileIsTakenOver) {
    // No process holds a lock on this file, so its mere presence must not stop the start.
    writeFile(folder + "/Tovashel.Lck", "left behind by a crash, long text that must go\r\n");
    writeFile(folder + "/Tovashel.Set", kRunnableSettings);
    EXPECT_EQ(startUp(), 0);
    EXPECT_EQ(readFile(folder + "/Tovashel.Lck"), "Quil Software Systems, Inc.\r\nwww.quilsoftware.com\r\n");
}

TEST_F(JobTest, SecondInstanceStopsWithoutTouchingTheFirst) {
    const std::string lockPath = folder + "/Tovashel.Lck";
    writeFile(lockPath, "running instance\r\n");
    fs::create_directories(folder + "/Logs");
    writeFile(folder + "/Logs/Tovashel.Log", "the running instance's log\r\n");

    // The child reports over ready that it has tried the lock, and the parent tells it over
    // release to end.
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int fd = ::open(lockPath.c_str(), O_RDWR);
        char c = ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
        [[maybe_unused]] ssize_t w = ::write(ready[1], &c, 1);
        // Blocks with the descriptor open, which keeps the lock held. When the child exits, the
        // lock goes with it.
        [[maybe_unused]] ssize_t r = ::read(release[0], &c, 1);
        ::_exit(0);
    }
    char c = 0;
    // Waits for the child's answer, so startUp() cannot run before the lock is taken.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');

    EXPECT_EQ(startUp(), 1);
    // Shutting down the refused instance must neither delete the owner's lock file nor add to its
    // log, as the two file comparisons below check.
    shutDown();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, 0);
    EXPECT_EQ(boxes[0].text, "Lock File " + lockPath + " Exist, Only One Copy Running");
    EXPECT_EQ(readFile(lockPath), "running instance\r\n");
    EXPECT_EQ(readFile(folder + "/Logs/Tovashel.Log"), "the running instance's log\r\n");

    [[maybe_unused]] ssize_t w = ::write(release[1], "x", 1);
    int status = 0;
    ::waitpid(child, &status, 0);

    // Once the owner is gone the same file is taken over.
    resetPlayerState();
    writeFile(folder + "/Tovashel.Set", kRunnableSettings);
    boxes.clear();
    EXPECT_EQ(startUp(), 0);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(JobTest, NameTakenByAPlainFileCountsAsPresent) {
    // The name exists but is no folder; startUp() accepts it and leaves the file as it is.
    writeFile(folder + "/Slides", "not a folder");
    writeFile(folder + "/Tovashel.Set", kRunnableSettings);
    EXPECT_EQ(startUp(), 0);
    EXPECT_TRUE(fs::is_regular_file(folder + "/Slides"));
}

TEST_F(JobTest, FolderThatCannotBeCreatedStopsStartUp) {
    // A dangling symbolic link has a name but no target: stat fails and mkdir refuses it.
    fs::create_symlink(folder + "/nowhere/at/all", folder + "/Videos");
    EXPECT_EQ(startUp(), 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Error, Could Not Create Subdir " + folder + "/Videos");
    EXPECT_FALSE(fs::exists(folder + "/Logs")) << "the steps after the failure never ran";
    shutDown();
    EXPECT_FALSE(fs::exists(folder + "/Tovashel.Lck"));
}

TEST_F(JobTest, ProgramFolderTooLongForThePathBuffersStopsWithAMessage) {
    // 240 characters is the longest folder accepted and 241 the first refused; at 300 a different
    // message appears. An empty expectedStart means the start succeeds.
    struct Case {
        size_t length;
        std::string expectedStart;
    } cases[] = {
        {240, ""},
        {241, "Program Folder "},
        {259, "Program Folder "},
        {300, "GetCurrentDirectory error 34"},
    };
    for (const Case& c : cases) {
        resetPlayerState();
        boxes.clear();
        std::string deep = folder;
        while (deep.size() < c.length) {
            // Adds names of at most 100 characters, less one for the slash, until the length is
            // met. From a folder of 20 characters to 240 the sizes run 121, 222, 240. With one
            // character left, a slash and a letter would overshoot, which the assertion below
            // catches.
            size_t part = std::min<size_t>(100, c.length - deep.size() - 1);
            deep += "/" + std::string(part == 0 ? 1 : part, 'd');
        }
        ASSERT_EQ(deep.size(), c.length);
        fs::create_directories(deep);
        // startUp() takes the current directory as its program folder.
        ASSERT_EQ(::chdir(deep.c_str()), 0);
        writeFile(deep + "/Tovashel.Set", kRunnableSettings);
        int result = startUp();
        if (c.expectedStart.empty()) {
            EXPECT_EQ(result, 0) << (boxes.empty() ? "" : boxes[0].text);
        } else {
            EXPECT_EQ(result, 1);
            ASSERT_EQ(boxes.size(), 1u);
            // rfind() from position 0 can match only at the very start, so this is a prefix test.
            EXPECT_EQ(boxes[0].text.rfind(c.expectedStart, 0), 0u) << boxes[0].text;
            EXPECT_FALSE(fs::exists(deep + "/Logs"));
        }
        // No shutDown() runs in this loop, so the lock descriptor of a successful start is closed
        // by hand and marked as not held.
        if (ps.lockFile >= 0) ::close(ps.lockFile);
        ps.lockFile = -1;
        ASSERT_EQ(::chdir(folder.c_str()), 0);
    }
}

TEST_F(JobTest, ShutdownRunsOnceAndWaitsBoundedForTheWorkers) {
    recordHooks();
    writeFile(folder + "/Tovashel.Set", kRunnableSettings);
    ASSERT_EQ(startUp(), 0);
    // Drops what the start recorded, so the comparisons below see the shutdown alone.
    hookCalls.clear();
    sleeps.clear();
    ps.windowsCreated = 1;
    ps.splashOpen = 1;
    ps.timeThreadRunning = 1;  // a worker that never ends
    ps.transferThreadRunning = 1;

    shutDown();
    // The second call must add no hook, sleep or log line.
    shutDown();
    EXPECT_EQ(hookCalls, (std::vector<std::string>{"stopSurface", "closeSplash", "ftpDisconnect"}));
    // Both workers share one limit of 60 waits of 100 ms, 6 seconds in all, followed by the
    // closing pause.
    std::vector<int> expectedSleeps(60, 100);
    expectedSleeps.push_back(1000);
    EXPECT_EQ(sleeps, expectedSleeps);
    std::vector<std::string> texts = programLogTexts();
    EXPECT_EQ(std::vector<std::string>(texts.end() - 2, texts.end()),
              (std::vector<std::string>{"Shutdown Called", "EOJ"}));
    EXPECT_FALSE(fs::exists(folder + "/Tovashel.Lck"));
}

TEST_F(JobTest, ShutdownStopsWaitingWhenTheWorkersEnd) {
    writeFile(folder + "/Tovashel.Set", kRunnableSettings);
    ASSERT_EQ(startUp(), 0);
    sleeps.clear();
    ps.timeThreadRunning = 1;
    changeSeams([this](Seams& seams) {
        seams.sleep = [this](int ms) {
            sleeps.push_back(ms);
            // The worker ends during the third wait, so three waits of 100 ms are followed
            // directly by the closing pause.
            if (sleeps.size() == 3) ps.timeThreadRunning = 0;
        };
    });
    // Switched off only after the start: "Shutdown Called" then stays out of the log, while "EOJ"
    // is still written.
    ps.DEBUG_LOGGING = 0;
    shutDown();
    EXPECT_EQ(sleeps, (std::vector<int>{100, 100, 100, 1000}));
    EXPECT_EQ(programLogTexts().back(), "EOJ");
    EXPECT_NE(programLogTexts()[programLogTexts().size() - 2], "Shutdown Called");
}
