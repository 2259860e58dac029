// The real binary under X, its boxes answered with key presses.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "support/program_folder_test.h"

namespace fs = std::filesystem;

namespace {

class ProgramTest : public ProgramFolderTest {
protected:
    // SIGTERM ends the player within 15 s with exit 0, the lock file gone and
    // the signal and the end of the job in the log.
    void expectOrderlyEndOnSigterm(ProgramRun& run) {
        run.signal(SIGTERM);
        EXPECT_EQ(run.wait(15), 0);
        EXPECT_FALSE(fs::exists(folder + "/Tovashel.Lck"));
        std::vector<std::string> log = logTexts();
        EXPECT_NE(std::find(log.begin(), log.end(), "Close Requested By Signal 15"), log.end());
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), "EOJ");
    }
};

}  // namespace

TEST_F(ProgramTest, FirstStartInAnEmptyFolder) {
    // The usual umask, which the player inherits.
    const mode_t umaskBefore = ::umask(022);
    ProgramRun run(TOVASHEL_BINARY, folder);
    ::umask(umaskBefore);
    EXPECT_EQ(run.wait(60), 1);
    EXPECT_EQ(run.boxesAnswered(), 3) << "not on disk, creating the sample, the validation stop";
    for (const char* sub : {"Slides", "AltSlides", "Videos", "AltVideos", "Logs"}) {
        EXPECT_TRUE(fs::is_directory(folder + "/" + sub)) << sub;
    }
    std::string sample = readFile(folder + "/Tovashel.Set");
    EXPECT_EQ(std::count(sample.begin(), sample.end(), '\n'), 60);
    EXPECT_EQ(sample.rfind("#-----configuration file for Tovashel.Exe-----\r\n#SITE_ID_STRING=", 0), 0u);
    EXPECT_NE(sample.find("\r\nFORCE_SHOW_END_ON_ALTERNATE_NORMAL_CHANGE=N\r\n#\r\n"), std::string::npos);
    EXPECT_EQ(fs::status(folder + "/Tovashel.Set").permissions(), fs::perms::owner_read | fs::perms::owner_write)
        << "the settings hold the FTP password";
    std::vector<std::string> log = logTexts();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log.front(), "Video Player Log");
    EXPECT_EQ(log[1], "BOJ  v1.0.0.1");
    EXPECT_EQ(log[log.size() - 2], "Shutdown Called");
    EXPECT_EQ(log.back(), "EOJ");
    EXPECT_FALSE(fs::exists(folder + "/Tovashel.Lck"));
}

TEST_F(ProgramTest, SecondInstanceLeavesTheRunningOneAlone) {
    {
        ProgramRun firstStart(TOVASHEL_BINARY, folder);
        ASSERT_EQ(firstStart.wait(60), 1);
    }
    // Only the second instance answers boxes, so its box is the one counted.
    ProgramRun running(TOVASHEL_BINARY, folder, false);
    ASSERT_TRUE(waitFor(30000, [&] {
        return !findWindows("^Video Player, Site Quil Software-1,  v", running.pid()).empty();
    }))
        << "the console of the running instance appears";
    const std::string lockBefore = readFile(folder + "/Tovashel.Lck");
    const std::string logBefore = readFile(folder + "/Logs/Tovashel.Log");
    EXPECT_EQ(lockBefore, "Quil Software Systems, Inc.\r\nwww.quilsoftware.com\r\n");

    ProgramRun second(TOVASHEL_BINARY, folder);
    EXPECT_EQ(second.wait(30), 1);
    EXPECT_EQ(second.boxesAnswered(), 1);
    EXPECT_TRUE(running.running());
    EXPECT_EQ(readFile(folder + "/Tovashel.Lck"), lockBefore);
    EXPECT_EQ(readFile(folder + "/Logs/Tovashel.Log"), logBefore);

    running.signal(SIGTERM);
    EXPECT_EQ(running.wait(30), 0);
    std::vector<std::string> log = logTexts();
    EXPECT_NE(std::find(log.begin(), log.end(), "Close Requested By Signal 15"), log.end());
    EXPECT_EQ(log.back(), "EOJ");
    EXPECT_FALSE(fs::exists(folder + "/Tovashel.Lck"));
}

// A service manager may stop the player while a start-up box waits for
// someone who is not there: it still ends in order, and with success.
TEST_F(ProgramTest, SigtermWhileAStartUpBoxWaitsEndsInOrder) {
    ProgramRun run(TOVASHEL_BINARY, folder, false);
    ASSERT_TRUE(waitFor(30000, [&] { return !findWindows("^Video Player$", run.pid()).empty(); }))
        << "the box about the missing settings file";
    expectOrderlyEndOnSigterm(run);
}

TEST_F(ProgramTest, SigtermDuringTheStartupDelayEndsInOrder) {
    writeSettings({{"STARTUP_DELAY", "99"}, {"SLIDE_SHOW", "5"}});
    writeFile(folder + "/Slides/a.bmp", "");
    ProgramRun run(TOVASHEL_BINARY, folder, false);
    ASSERT_TRUE(waitFor(30000, [&] {
        std::vector<std::string> log = logTexts();
        return !log.empty() && log.back().rfind("Startup Slides=", 0) == 0;
    })) << readFile(folder + "/Logs/Tovashel.Log");
    expectOrderlyEndOnSigterm(run);
}

// An exception that escapes an event handler ends the player as failed, so
// that its service manager starts it again, and its box closes by itself
// after a minute: nobody may be there to answer it. The clock runs twelve
// times faster, so the minute passes in five seconds.
TEST_F(ProgramTest, AnExceptionInAHandlerEndsThePlayerAsFailedWithoutAnAnswer) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' runtime must be loaded before any preloaded library";
#endif
    for (const char* sub : {"Slides", "Videos", "Logs"}) fs::create_directories(folder + "/" + sub);
    writeFile(folder + "/Tovashel.Set", runnableSettingsText({"SLIDE_SHOW=5", "VIDEO_SHOW=2"}));
    // A slide shows; getting the interval video ready, two seconds before it
    // is due, throws. (The faked clock also speeds up GStreamer's clock,
    // whose waits then never end: no video could play to its end here.)
    ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -f lavfi -i color=c=blue:size=320x180 -frames:v 1 '" + folder +
                           "/Slides/a.jpg' && ffmpeg -loglevel error -y -f lavfi "
                           "-i color=c=green:size=320x180:rate=25:duration=2 -c:v libx264 -pix_fmt yuv420p '" +
                           folder + "/Videos/a-handler-fault.mp4'")
                              .c_str()),
              0);

    ProgramRun run(TOVASHEL_BINARY, folder, false,
                   {std::string("LD_PRELOAD=") + FAKETIME_LIBRARY + ":" + HANDLER_FAULT_LIBRARY,
                    "FAKETIME=+0 x12"});
    bool boxShown = false;
    waitFor(60000, [&] {
        boxShown = boxShown || !findWindows("^Video Player$", run.pid()).empty();
        return !run.running();
    });
    EXPECT_TRUE(boxShown) << "the error box";
    EXPECT_EQ(run.wait(1), 1);
    std::vector<std::string> log = logTexts();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "EOJ");
}
