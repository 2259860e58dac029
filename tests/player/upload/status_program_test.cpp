// The status upload of the real binary, on its own X server and a clock
// running sixty times as fast, against a real FTP server on port 21 of a
// loopback address: five minutes of the show pass in five seconds, while
// videos play at their real pace.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/core_fixture.h"
#include "support/ftp_server_process.h"
#include "support/program_run.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kStatusKeys[] = {
    "site", "version", "host", "local_time", "utc_offset", "running_since", "show_mode", "alternate",
    "on_screen", "on_screen_since", "items_today", "failures_today", "last_failure", "last_failure_time",
    "live_sound", "live_sound_device", "free_bytes", "resident_bytes", "status_interval_minutes"};

class StatusProgramTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        for (const char* sub : {"Slides", "Videos", "Logs", "server"}) fs::create_directories(folder + "/" + sub);
        const unsigned pid = static_cast<unsigned>(::getpid());
        host = "127.78." + std::to_string(pid >> 8 & 255) + "." + std::to_string((pid & 255) | 1);
        ASSERT_EQ(std::system(("/usr/bin/convert -size 320x240 xc:red '" + folder + "/Slides/red.jpg'").c_str()), 0);
    }

    void writeSettings(const std::vector<std::string>& extra) {
        std::vector<std::string> lines = {"SITE_ID_STRING=Status_Test", "SLIDE_SHOW=5", "FTP_HOST=" + host,
                                          "FTP_USER_NAME=player", "FTP_PASSWORD=Secret7"};
        lines.insert(lines.end(), extra.begin(), extra.end());
        writeFile(folder + "/Tovashel.Set", runnableSettingsText(lines));
    }

    ProgramRun start() {
        return ProgramRun(TOVASHEL_BINARY, folder, true,
                          {"LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1",
                           "FAKETIME=@2026-12-14 10:00:00 x60", "FAKETIME_DONT_FAKE_MONOTONIC=1",
                           "TZ=Europe/Berlin"});
    }

    std::string remote(const std::string& name) const { return folder + "/server/Status Test/" + name; }

    // The status on the server as key -> value, with the keys in their order.
    std::map<std::string, std::string> status(std::vector<std::string>* keys = nullptr) const {
        std::map<std::string, std::string> values;
        std::istringstream text(readFile(remote("Tovashel-Status.txt")));
        for (std::string line; std::getline(text, line);) {
            const size_t equals = line.find('=');
            if (equals == std::string::npos) continue;
            values[line.substr(0, equals)] = line.substr(equals + 1);
            if (keys) keys->push_back(line.substr(0, equals));
        }
        return values;
    }

    // "r,g,b" of the picture's centre, and its width.
    std::string centreColour(const std::string& path) const {
        return commandOutput("/usr/bin/convert '" + path +
                             "' -format '%[fx:int(255*p{w/2,h/2}.r+0.5)],%[fx:int(255*p{w/2,h/2}.g+0.5)],"
                             "%[fx:int(255*p{w/2,h/2}.b+0.5)]' info: 2>/dev/null");
    }
    int width(const std::string& path) const {
        return std::atoi(commandOutput("/usr/bin/convert '" + path + "' -format '%w' info: 2>/dev/null").c_str());
    }

    std::string lastShowLogItem() const {
        const std::vector<std::string> lines = readLines(folder + "/Logs/VidShows.Log");
        return lines.size() < 2 ? "" : withoutStamp(lines.back());
    }

    int failureLines() const {
        int count = 0;
        for (const std::string& line : readLines(folder + "/Logs/Tovashel.Log")) {
            count += withoutStamp(line).rfind("Status Upload Failed", 0) == 0;
        }
        return count;
    }

    std::string host;
    FtpServerProcess server;
};

// Near enough to the colour for a JPEG.
bool looksLike(const std::string& rgb, int r, int g, int b) {
    int got[3] = {-1, -1, -1};
    if (std::sscanf(rgb.c_str(), "%d,%d,%d", &got[0], &got[1], &got[2]) != 3) return false;
    return std::abs(got[0] - r) < 40 && std::abs(got[1] - g) < 40 && std::abs(got[2] - b) < 40;
}

// A red slide, then a blue interval video: the status names what the show
// log names last, and the picture shows it, the video's frame included.
TEST_F(StatusProgramTest, StatusAndPictureFollowTheScreenAtEachInterval) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' runtime must be loaded before any preloaded library";
#endif
    if (::geteuid() != 0) GTEST_SKIP() << "a server on port 21 needs root";
    ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -f lavfi -i color=c=blue:size=640x360:rate=25:duration=8 "
                           "-c:v libx264 -pix_fmt yuv420p '" + folder + "/Videos/blue.mp4'")
                              .c_str()),
              0);
    writeSettings({"VIDEO_SHOW=3", "MAX_MOVIE_TIME=0", "STATUS_UPLOAD_MINUTES=5"});
    ASSERT_EQ(server.start(folder + "/server", {"--host", host, "--port", "21"}), "");
    ProgramRun player = start();

    // The slide: the first status comes within one interval (five seconds).
    bool redSeen = false;
    std::string redStatus;
    ASSERT_TRUE(waitFor(30000, [&] {
        if (!fs::exists(remote("Tovashel-Screen.jpg"))) return false;
        const auto values = status();
        if (values.count("on_screen") == 0 || values.at("on_screen") != "red.jpg") return false;
        redSeen = looksLike(centreColour(remote("Tovashel-Screen.jpg")), 255, 0, 0);
        redStatus = readFile(remote("Tovashel-Status.txt"));
        return redSeen;
    })) << readFile(folder + "/Logs/Tovashel.Log");

    std::vector<std::string> keys;
    auto values = status(&keys);
    EXPECT_EQ(keys, std::vector<std::string>(std::begin(kStatusKeys), std::end(kStatusKeys))) << redStatus;
    EXPECT_EQ(values["site"], "Status Test");
    EXPECT_EQ(values["version"], "v1.0.0.1");
    EXPECT_EQ(values["show_mode"], "interval videos");
    EXPECT_EQ(values["alternate"], "off");
    EXPECT_EQ(values["utc_offset"], "+01:00");
    EXPECT_EQ(values["local_time"].substr(0, 11), "2026-12-14 ");
    EXPECT_EQ(values["local_time"].substr(19), " +01:00");
    EXPECT_EQ(values["status_interval_minutes"], "5");
    EXPECT_EQ(values["failures_today"], "0");
    EXPECT_GT(std::atoll(values["free_bytes"].c_str()), 0);
    EXPECT_GT(std::atoll(values["resident_bytes"].c_str()), 0);
    EXPECT_EQ(redStatus.find("Secret7"), std::string::npos);
    EXPECT_LE(width(remote("Tovashel-Screen.jpg")), 640);

    // The next statuses come an interval later each, to the second of the
    // site's own offset, give or take the run's own time.
    const std::string firstTime = values["local_time"];
    ASSERT_TRUE(waitFor(20000, [&] { return status()["local_time"] != firstTime; }));
    const std::string secondTime = status()["local_time"];
    auto secondsOf = [](const std::string& t) {
        return std::stoi(t.substr(11, 2)) * 3600 + std::stoi(t.substr(14, 2)) * 60 + std::stoi(t.substr(17, 2));
    };
    EXPECT_NEAR(secondsOf(secondTime) - secondsOf(firstTime), 300, 20) << firstTime << " then " << secondTime;

    // The video comes three minutes after the slides start: a blue frame, not black.
    bool blueSeen = false;
    std::string lastLogged;
    EXPECT_TRUE(waitFor(40000, [&] {
        const auto now = status();
        if (now.count("on_screen") == 0 || now.at("on_screen") != "blue.mp4") return false;
        lastLogged = lastShowLogItem();
        blueSeen = looksLike(centreColour(remote("Tovashel-Screen.jpg")), 0, 0, 255);
        return blueSeen;
    })) << centreColour(remote("Tovashel-Screen.jpg"));
    EXPECT_EQ(lastLogged, "blue.mp4");

    player.signal(SIGTERM);
    EXPECT_EQ(player.wait(30), 0);

    // Each file went up under its temporary name and was then renamed.
    const std::vector<std::string> commands = server.commands();
    for (const std::string name : {"Tovashel-Status.txt", "Tovashel-Screen.jpg"}) {
        EXPECT_NE(std::find(commands.begin(), commands.end(), "STOR Status Test/" + name + ".part"), commands.end());
        EXPECT_NE(std::find(commands.begin(), commands.end(), "RNTO Status Test/" + name), commands.end());
        EXPECT_FALSE(fs::exists(remote(name + ".part")));
    }
    EXPECT_EQ(failureLines(), 0);
}

// The server is out for a while: the show goes on, one line tells of the
// whole streak, and the first interval after the server is back succeeds.
TEST_F(StatusProgramTest, ServerOutGivesOneLineAndTheNextIntervalSucceeds) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' runtime must be loaded before any preloaded library";
#endif
    if (::geteuid() != 0) GTEST_SKIP() << "a server on port 21 needs root";
    writeSettings({"VIDEO_SHOW=0", "STATUS_UPLOAD_MINUTES=5"});
    ProgramRun player = start();

    // Three intervals and more without a server.
    ASSERT_TRUE(waitFor(30000, [&] { return failureLines() >= 1; })) << readFile(folder + "/Logs/Tovashel.Log");
    const size_t shownBefore = readLines(folder + "/Logs/VidShows.Log").size();
    ::sleep(16);
    EXPECT_EQ(failureLines(), 1) << readFile(folder + "/Logs/Tovashel.Log");
    EXPECT_GT(readLines(folder + "/Logs/VidShows.Log").size(), shownBefore + 50) << "slides every 83 ms";

    ASSERT_EQ(server.start(folder + "/server", {"--host", host, "--port", "21"}), "");
    // A run sends the status file first and the picture after it.
    EXPECT_TRUE(waitFor(15000, [&] { return status()["on_screen"] == "red.jpg" && fs::exists(remote("Tovashel-Screen.jpg")); }));
    EXPECT_EQ(failureLines(), 1);

    player.signal(SIGTERM);
    EXPECT_EQ(player.wait(30), 0);
}

// Without the key the player makes no connection between nightly runs and
// writes no line about status uploads.
TEST_F(StatusProgramTest, WithoutTheKeyNothingConnects) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' runtime must be loaded before any preloaded library";
#endif
    if (::geteuid() != 0) GTEST_SKIP() << "a server on port 21 needs root";
    writeSettings({"VIDEO_SHOW=0"});
    ASSERT_EQ(server.start(folder + "/server", {"--host", host, "--port", "21"}), "");
    ProgramRun player = start();
    ::sleep(12);
    player.signal(SIGTERM);
    EXPECT_EQ(player.wait(30), 0);
    EXPECT_TRUE(server.commands().empty());
    EXPECT_FALSE(fs::exists(folder + "/Logs/Tovashel-Status.txt"));
    EXPECT_EQ(failureLines(), 0);
}

}  // namespace
