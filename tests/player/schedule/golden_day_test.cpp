// One fixed day of the show, pass by pass on the test's clock, whose program
// log and show log must come out byte for byte as the files in golden_day/.
// It pins every line the time thread, the presentations and the nightly run
// write, in their order, so a change meant to leave the output alone (a
// rename, a split of a file) shows at once when it does not.
//
// After a change meant to alter the logs, write the files anew with
//   GOLDEN_DAY_WRITE=1 build/tests/player/schedule/schedule_tests --gtest_filter='GoldenDay*'
// and read their diff before committing it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "player/base/ftp_client.h"
#include "player/base/player_state.h"
#include "player/schedule/video_presentation.h"
#include "support/time_thread_fixture.h"

namespace fs = std::filesystem;

namespace {

// A server that refuses the first login and takes everything after it.
class OnceRefusingServer : public FtpClient {
public:
    int logins = 0;
    void connect() override {
        if (++logins == 1) throw std::runtime_error("Connection refused");
    }
    void changeDir(const std::string&) override {}
    std::string printWorkingDir() override { return "/"; }
    void makeDir(const std::string&) override {}
    void changeDirUp() override {}
    void upload(const std::string&, const std::string&, bool, int64_t) override {}
    void download(const std::string&, int64_t, int64_t, const std::function<bool(const char*, size_t)>&) override {
        throw std::runtime_error("no content on this server");
    }
    int64_t remoteSize(const std::string&) override { return -1; }
    void rename(const std::string&, const std::string&) override {}
    void abort() override {}
    void disconnect() override {}
};

class GoldenDayTest : public TimeThreadTest {
protected:
    void SetUp() override {
        TimeThreadTest::SetUp();
        changeSeams([this](Seams& seams) {
            seams.ftpClient = &server;
            seams.startUploadThread = [this](std::function<void()> body) {
                ++transferStarts;
                body();
            };
        });
    }

    // One pass a second from `from` for `seconds` seconds on 13 December (or
    // the 14th past midnight); before each, `beforePass` may end or stall the
    // playing video as a real one would.
    void walkFrom(int day, int hour, int minute, int second, int seconds) {
        long t = (hour * 60L + minute) * 60 + second;
        for (int i = 0; i < seconds; ++i, ++t) {
            const int d = day + static_cast<int>(t / 86400);
            const long s = t % 86400;
            clock.set(2026, 12, d, static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
            actOnPlayingVideo();
            if (thread.runPass(clock.time)) thread.firstPass = 0;
        }
    }

    // short.mp4 ends after 20 seconds; stall.mp4 stops moving; long.mp4
    // plays on until the longest movie time cuts it.
    void actOnPlayingVideo() {
        const std::string name = surface.fileName.substr(surface.fileName.rfind('/') + 1);
        if (surface.state != kSurfacePlaying) {
            playedSeconds = 0;
            return;
        }
        ++playedSeconds;
        surface.progressFrozen = name == "stall.mp4";
        if ((name == "short.mp4" || name == "alt.mp4") && playedSeconds > 20) {
            surface.state = kSurfaceStopped;
            finishVideo();
        }
    }

    // The file with the temporary folder's path written as <folder>.
    std::string withFolderNamed(const std::string& path) const {
        std::string text = readFile(path);
        for (size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at)) {
            text.replace(at, folder.size(), "<folder>");
        }
        return text;
    }

    OnceRefusingServer server;
    int playedSeconds = 0;
};

TEST_F(GoldenDayTest, ProgramLogAndShowLogOfOneDayAreUnchanged) {
    configure(10, 120, 1);
    ps.DEBUG_LOGGING = 1;
    ps.AUTO_TRANSFER_MODE = 3;
    ps.ALTERNATE_SHOW_START_HOUR = 22;
    ps.ALTERNATE_SHOW_END_HOUR = 6;
    ps.FORCE_SHOW_END_ON_ALTERNATE_NORMAL_CHANGE = 1;
    addFiles("Slides", {"A.jpg", "B.jpg", "C.bmp"});
    addFiles("Videos", {"long.mp4", "short.mp4", "stall.mp4"});
    addFiles("AltSlides", {"night.jpg"});
    addFiles("AltVideos", {"alt.mp4"});
    surface.badPictures = {path("Slides", "B.jpg")};
    fillLists();

    // Started inside the night's alternate hours, which end at six and
    // start again at ten; each change ends the video that plays. Between
    // them three interval videos: one cut by the longest movie time, one that
    // ends, one that stalls; the broken slide comes round among the others.
    clock.set(2026, 12, 13, 5, 58, 0);
    thread.beginShow();
    walkFrom(13, 5, 58, 0, 12 * 60);
    walkFrom(13, 21, 58, 0, 5 * 60);
    // Midnight: the logs rotate, the first upload is refused, its retry
    // comes after the site's own delay and goes through.
    walkFrom(13, 23, 58, 0, 8 * 60);

    const std::string dir = std::string(GOLDEN_DAY_FOLDER) + "/";
    const char* names[] = {"Tovashel-20261213.Log", "VidShows-20261213.Log", "Tovashel.Log", "VidShows.Log"};
    if (std::getenv("GOLDEN_DAY_WRITE") != nullptr) {
        for (const char* name : names) std::ofstream(dir + name, std::ios::binary) << withFolderNamed(folder + "/Logs/" + name);
        GTEST_SKIP() << "golden files written to " << dir;
    }
    for (const char* name : names) {
        ASSERT_TRUE(fs::exists(folder + "/Logs/" + name)) << name;
        EXPECT_EQ(withFolderNamed(folder + "/Logs/" + name), readFile(dir + name)) << name;
    }
    EXPECT_EQ(server.logins, 2);
}

}  // namespace
