// The show of the real binary on its own X server: slides and videos on the
// screen, in the show log and in the program log.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/core_fixture.h"
#include "support/program_run.h"

namespace fs = std::filesystem;

namespace {

struct Rgb {
    int r = -1, g = -1, b = -1;
};

// The colour of one screen pixel, from a screenshot of the whole X screen.
Rgb screenPixel(const std::string& folder, int x, int y) {
    std::string shot = folder + "/shot.png";
    commandOutput("import -window root " + shot + " 2>/dev/null");
    std::string text = commandOutput("/usr/bin/convert " + shot + " -format '%[fx:int(255*p{" + std::to_string(x) + "," +
                           std::to_string(y) + "}.r)] %[fx:int(255*p{" + std::to_string(x) + "," + std::to_string(y) +
                           "}.g)] %[fx:int(255*p{" + std::to_string(x) + "," + std::to_string(y) + "}.b)]' info:");
    Rgb c;
    std::sscanf(text.c_str(), "%d %d %d", &c.r, &c.g, &c.b);
    return c;
}

bool isRed(const Rgb& c) { return c.r > 180 && c.g < 80 && c.b < 80; }
bool isGreen(const Rgb& c) { return c.g > 90 && c.r < 80 && c.b < 80; }

class ShowProgramTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        for (const char* sub : {"Slides", "Videos", "AltVideos", "Logs"}) fs::create_directories(folder + "/" + sub);
    }

    // `extra` lines replace the lines of their keys.
    void settings(int slideShow, int videoShowMinutes, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> lines = {"SITE_ID_STRING=Show_Test", "SLIDE_SHOW=" + std::to_string(slideShow),
                                          "VIDEO_SHOW=" + std::to_string(videoShowMinutes)};
        lines.insert(lines.end(), extra.begin(), extra.end());
        writeFile(folder + "/Tovashel.Set", runnableSettingsText(lines));
    }

    void slide(const std::string& name, const std::string& colour = "red") {
        // Written beside the folder and moved in, so the player never sees half a file.
        std::string part = folder + "/" + name;
        ASSERT_EQ(std::system(("/usr/bin/convert -size 1280x720 xc:" + colour + " '" + part + "'").c_str()), 0);
        fs::rename(part, folder + "/Slides/" + name);
    }
    void redSlide(const std::string& name) { slide(name); }

    void colourVideo(const std::string& name, const std::string& colour, int seconds,
                     const std::string& sub = "Videos") {
        std::string command = "ffmpeg -loglevel error -y -f lavfi -i color=c=" + colour +
                              ":size=640x360:rate=30:duration=" + std::to_string(seconds) +
                              " -c:v libx264 -pix_fmt yuv420p '" + folder + "/" + sub + "/" + name + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    void greenVideo(const std::string& name, int seconds, const std::string& sub = "Videos") {
        colourVideo(name, "green", seconds, sub);
    }

    size_t logCount(const std::string& line) const {
        std::string log = programLog();
        size_t n = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
        return n;
    }

    // Of the test's program folder unless another is named.
    std::vector<std::string> showLog(const std::string& in = "") const {
        std::vector<std::string> names;
        std::vector<std::string> lines = readLines((in.empty() ? folder : in) + "/Logs/VidShows.Log");
        for (size_t i = 1; i < lines.size(); ++i) names.push_back(withoutStamp(lines[i]));
        return names;
    }

    std::string programLog(const std::string& in = "") const {
        return readFile((in.empty() ? folder : in) + "/Logs/Tovashel.Log");
    }

    // A point inside the picture area of the display window, which sits at
    // the top left of the screen and is not covered by the console.
    static constexpr int kX = 360, kY = 200;
};

}  // namespace

TEST_F(ShowProgramTest, ContinuousVideosPlayBackToBackAndSkipAnUnplayableFile) {
    settings(0, -1);
    greenVideo("a.mp4", 3);
    writeFile(folder + "/Videos/b.mp4", std::string(4096, '\x5a'));
    greenVideo("c.mp4", 3);

    ProgramRun player(TOVASHEL_BINARY, folder);
    ASSERT_TRUE(waitFor(30000, [&] { return !showLog().empty(); })) << programLog();
    EXPECT_TRUE(isGreen(screenPixel(folder, kX, kY))) << "the first video is on the screen";
    ASSERT_TRUE(waitFor(30000, [&] { return showLog().size() >= 3; })) << programLog();
    player.signal(SIGTERM);
    EXPECT_EQ(player.wait(30), 0);

    std::vector<std::string> shown = showLog();
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 3),
              (std::vector<std::string>{"a.mp4", "c.mp4", "a.mp4"}));
    EXPECT_NE(programLog().find("loadVideo FAILED rc=0, " + folder + "/Videos/b.mp4\r\n"), std::string::npos);
    EXPECT_EQ(logCount(" loadVideo Cannot Play " + folder + "/Videos/b.mp4, This appears to be a text file\r\n"), 1u)
        << programLog();
    EXPECT_NE(programLog().find("TimeThread Finished\r\n"), std::string::npos);
}

TEST_F(ShowProgramTest, AVideoThatFreezesIsEndedAndTheNextOnePlays) {
    settings(0, -1);
    // One second of red, then a frame stamped an hour later: the sink waits
    // for it with the red picture frozen on the screen.
    ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -f lavfi -i color=c=red:size=640x360:rate=25:duration=3 "
                           "-vf \"setpts='if(gte(N,25),PTS+3600/TB,PTS)'\" -fps_mode passthrough "
                           "-c:v libx264 -pix_fmt yuv420p '" + folder + "/Videos/a-frozen.mkv'")
                              .c_str()),
              0);
    greenVideo("b.mp4", 3);

    ProgramRun player(TOVASHEL_BINARY, folder);
    ASSERT_TRUE(waitFor(30000, [&] { return showLog().size() >= 2; })) << programLog();
    EXPECT_TRUE(waitFor(4000, [&] { return isGreen(screenPixel(folder, kX, kY)); })) << "the next video is on the screen";
    player.signal(SIGTERM);
    EXPECT_EQ(player.wait(30), 0);

    std::vector<std::string> shown = showLog();
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 2),
              (std::vector<std::string>{"a-frozen.mkv", "b.mp4"}));
    EXPECT_EQ(logCount("TimeThread->CheckStalledVideo Stopped Playback of " + folder +
                       "/Videos/a-frozen.mkv, No Progress For 10 Seconds\r\n"),
              1u);
}

// What the file itself holds on the screen is no stall: a still picture
// that the container gives 12 s, and time stamps that start lower again (two
// files chained in one Ogg, the first stamped from 60 s, the second from 0).
// Each plays as the only video of a player of its own, the two players side
// by side: each file plays to its end and starts again, never cut.
TEST_F(ShowProgramTest, AStillPictureAndTimeStampsStartingAgainPlayToTheirEnd) {
    settings(0, -1);
    ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -f lavfi -i color=c=green:size=320x180:rate=25:duration=12 "
                           "-vf \"select='eq(n,0)+eq(n,299)'\" -fps_mode passthrough -c:v libx264 -pix_fmt yuv420p '" +
                           folder + "/Videos/still.mp4'")
                              .c_str()),
              0);
    const std::string other = folder + "/Other";
    for (const char* sub : {"Slides", "Videos", "AltVideos", "Logs"}) fs::create_directories(other + "/" + sub);
    writeFile(other + "/Tovashel.Set",
              runnableSettingsText({"SITE_ID_STRING=Show_Test", "SLIDE_SHOW=0", "VIDEO_SHOW=-1"}));
    const std::string chained = other + "/Videos/chained.ogg";
    ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -f lavfi -i color=c=green:size=320x180:rate=25:duration=1 "
                           "-c:v libtheora -output_ts_offset 60 '" + other + "/a.ogg' && "
                           "ffmpeg -loglevel error -y -f lavfi -i color=c=green:size=320x180:rate=25:duration=11 "
                           "-c:v libtheora '" + other + "/b.ogg' && "
                           "cat '" + other + "/a.ogg' '" + other + "/b.ogg' > '" + chained + "'")
                              .c_str()),
              0);

    ProgramRun stillPlayer(TOVASHEL_BINARY, folder);
    // The second starts once the first plays: started together, players
    // could not connect to the X server in 2 of 8 runs (it resets whenever
    // its last client leaves, as each xdotool looking for boxes does).
    ASSERT_TRUE(waitFor(30000, [&] { return !showLog().empty(); })) << programLog();
    ProgramRun chainedPlayer(TOVASHEL_BINARY, other);
    EXPECT_TRUE(waitFor(40000, [&] { return showLog().size() >= 2 && showLog(other).size() >= 2; }))
        << programLog() << programLog(other);
    stillPlayer.signal(SIGTERM);
    chainedPlayer.signal(SIGTERM);
    EXPECT_EQ(stillPlayer.wait(30), 0);
    EXPECT_EQ(chainedPlayer.wait(30), 0);

    for (const auto& [in, name] : {std::pair{folder, "still.mp4"}, std::pair{other, "chained.ogg"}}) {
        const std::vector<std::string> shown = showLog(in);
        ASSERT_GE(shown.size(), 2u);
        EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 2), (std::vector<std::string>{name, name}));
    }
    for (const std::string& log : {programLog(), programLog(other)}) {
        EXPECT_EQ(log.find("CheckStalledVideo"), std::string::npos) << log;
        EXPECT_EQ(log.find("loadVideo FAILED"), std::string::npos) << log;
    }
}

TEST_F(ShowProgramTest, SlideThenIntervalVideoThenTheSlideAgain) {
    settings(5, 2);
    redSlide("red.jpg");
    greenVideo("green.mp4", 6);

    ProgramRun player(TOVASHEL_BINARY, folder);
    ASSERT_TRUE(waitFor(30000, [&] { return !showLog().empty(); })) << programLog();
    EXPECT_TRUE(waitFor(5000, [&] { return isRed(screenPixel(folder, kX, kY)); })) << "the slide is on the screen";

    // The first interval video comes two minutes after the start.
    auto videoShown = [&] {
        std::vector<std::string> s = showLog();
        return std::find(s.begin(), s.end(), "green.mp4") != s.end();
    };
    ASSERT_TRUE(waitFor(150000, videoShown)) << programLog();
    EXPECT_TRUE(waitFor(4000, [&] { return isGreen(screenPixel(folder, kX, kY)); })) << "the video is on the screen";

    // When it ends, the slide comes back and the slides go on.
    ASSERT_TRUE(waitFor(20000, [&] { return showLog().back() == "red.jpg"; })) << programLog();
    EXPECT_TRUE(isRed(screenPixel(folder, kX, kY)));
    player.signal(SIGTERM);
    EXPECT_EQ(player.wait(30), 0);
}

TEST_F(ShowProgramTest, SlidesPauseWhileTheFolderIsEmptyAndComeBackWhenFilesReturn) {
    settings(5, 0);
    redSlide("red.jpg");

    ProgramRun player(TOVASHEL_BINARY, folder);
    ASSERT_TRUE(waitFor(30000, [&] { return !showLog().empty(); })) << programLog();

    // A sync tool takes the folder's file away: the next slide fails, the
    // list is rebuilt and finds nothing.
    fs::remove(folder + "/Slides/red.jpg");
    const std::string empty = "TimeThread, Reload Slide Show, No .BMP or .JPG Files Found at " + folder + "/Slides/\r\n";
    ASSERT_TRUE(waitFor(30000, [&] { return logCount(empty) > 0; })) << programLog();

    slide("green.jpg", "lime");
    ASSERT_TRUE(waitFor(30000, [&] { return showLog().back() == "green.jpg"; })) << programLog();
    EXPECT_TRUE(waitFor(5000, [&] { return isGreen(screenPixel(folder, kX, kY)); })) << "the new slide is on the screen";
    player.signal(SIGTERM);
    EXPECT_EQ(player.wait(30), 0);
    EXPECT_EQ(logCount(empty), 1u) << "the retries while empty write nothing";
    EXPECT_EQ(logCount("loadSlide All Slides Failed, Next Try In 10 Seconds\r\n"), 1u);
}

TEST_F(ShowProgramTest, AForcedEndAtTheStartHourGoesOnWithTheAlternateVideos) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' runtime must be loaded before any preloaded library";
#endif
    // The full rule puts every hour but the end hour inside the window, so the
    // first pass switches to the alternate content and ends the running
    // video. The player's time of day is set, so the hour it reads is known;
    // its steady clock, by which videos play, stays real.
    settings(0, -1,
             {"ALTERNATE_SHOW_START_HOUR=14", "ALTERNATE_SHOW_END_HOUR=13",
              "FORCE_SHOW_END_ON_ALTERNATE_NORMAL_CHANGE=Y"});
    // Longer than the test waits: only the forced end lets the alternate video on.
    colourVideo("standard.mp4", "red", 90);
    colourVideo("alternate.mp4", "green", 20, "AltVideos");

    ProgramRun player(TOVASHEL_BINARY, folder, true,
                      {"LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1",
                       "FAKETIME=@2026-06-10 14:20:00", "FAKETIME_DONT_FAKE_MONOTONIC=1", "TZ=UTC"});
    ASSERT_TRUE(waitFor(30000, [&] {
        std::vector<std::string> s = showLog();
        return std::find(s.begin(), s.end(), "alternate.mp4") != s.end();
    })) << programLog();
    EXPECT_TRUE(waitFor(4000, [&] { return isGreen(screenPixel(folder, kX, kY)); }))
        << "the alternate video is on the screen";
    player.signal(SIGTERM);
    EXPECT_EQ(player.wait(30), 0);
    std::vector<std::string> shown = showLog();
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 2),
              (std::vector<std::string>{"standard.mp4", "alternate.mp4"}));
}

// A folder as a site owner fills it from a phone and a design tool: PNG,
// GIF, WebP and .jpeg files, a PNG saved under a .jpg name, and more
// pictures than the list holds. Each file left out is named once, the file
// that cannot be read once with what it is, and the show does not pause.
TEST_F(ShowProgramTest, FilesLeftOutAreNamedOnceAndTheShowGoesOn) {
    settings(5, 0);
    const std::string slides = folder + "/Slides/";
    const auto convert = [&](const std::string& options, const std::string& name) {
        ASSERT_EQ(std::system(("/usr/bin/convert " + options + " '" + slides + name + "'").c_str()), 0) << name;
    };
    convert("-size 64x48 xc:red", "logo.png");
    convert("-delay 50 -size 64x48 xc:red xc:blue", "anim.gif");
    convert("-size 64x48 xc:red", "photo.webp");
    convert("-size 64x48 xc:red", "photo.jpeg");
    convert("-size 64x48 xc:red", "0000-fake.png");
    // Sorting first, it is the first slide the show tries.
    fs::rename(slides + "0000-fake.png", slides + "0000-fake.jpg");
    convert("-size 640x360 xc:red", "0000.jpg");
    for (int i = 1; i < 600; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%04d.jpg", i);
        fs::copy_file(slides + "0000.jpg", slides + name);
    }

    ProgramRun player(TOVASHEL_BINARY, folder);
    ASSERT_TRUE(waitFor(40000, [&] { return showLog().size() >= 3; })) << programLog();
    player.signal(SIGTERM);
    EXPECT_EQ(player.wait(30), 0);

    for (const std::string line : {"Slides: anim.gif is not a BMP or JPEG picture, not shown",
                                   "Slides: logo.png is not a BMP or JPEG picture, not shown",
                                   "Slides: photo.jpeg is not shown, only names ending .bmp or .jpg are",
                                   "Slides: photo.webp is not a BMP or JPEG picture, not shown",
                                   "Slides: Max Files 500 Reached, Balance Discarded, 101 files not shown"}) {
        EXPECT_EQ(logCount(" " + line + "\r\n"), 1u) << line;
    }
    EXPECT_EQ(logCount(" " + slides + "0000-fake.jpg\r\n"), 1u) << "the line the player always wrote";
    EXPECT_EQ(logCount(" loadSlide Cannot Show " + slides + "0000-fake.jpg, a PNG picture under a .jpg name\r\n"), 1u);

    // A slide every five seconds from the first, the unreadable one skipped
    // within its turn: no turn of the show stands still for longer.
    const std::vector<std::string> lines = readLines(folder + "/Logs/VidShows.Log");
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(withoutStamp(lines[1]), "0000.jpg");
    int before = -1;
    for (size_t i = 1; i < lines.size(); ++i) {
        const int second = std::stoi(lines[i].substr(9, 2)) * 3600 + std::stoi(lines[i].substr(12, 2)) * 60 +
                           std::stoi(lines[i].substr(15, 2));
        if (before >= 0) {
            EXPECT_LE((second - before + 86400) % 86400, 6) << lines[i];
        }
        before = second;
    }
}
