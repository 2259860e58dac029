// The real binary with DISPLAY_FULL_SCREEN=Y on a 1920x1080 screen: the
// video picture reaches every corner of the screen, and two videos back to
// back follow each other without a black sample at the pixel watched.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/core_fixture.h"
#include "support/item_changes.h"
#include "support/pixel_watch.h"
#include "support/program_run.h"

namespace {

class FullScreenProgramTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        writeFile(folder + "/Tovashel.Set",
                  runnableSettingsText({"SITE_ID_STRING=Full_Screen_Test", "DEBUG_LOGGING=N", "VIDEO_SHOW=-1",
                                        "DISPLAY_FULL_SCREEN=Y"}));
        // 16:9, as the screen: the picture fills it with no letter-box.
        // Named so that the round plays red first.
        for (const char* colour : {"a-red", "b-blue"}) {
            std::string command = "mkdir -p '" + folder + "/Videos' && ffmpeg -loglevel error -y -f lavfi -i color=c=" +
                                  std::string(colour + 2) + ":size=640x360:rate=30:duration=3 -c:v libx264 -pix_fmt yuv420p '" +
                                  folder + "/Videos/" + colour + ".mp4'";
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
        }
    }

    size_t showLogEntries() const {
        std::ifstream log(folder + "/Logs/VidShows.Log");
        size_t lines = 0;
        for (std::string line; std::getline(log, line);) ++lines;
        return lines > 0 ? lines - 1 : 0;  // after its heading
    }
};

// Whether the newest sample of the watch shows one of the videos.
bool showsAVideo(const PixelWatch& watch) {
    const std::vector<PixelSample> samples = watch.changes();
    const Item* item = samples.empty() ? nullptr : itemOf(samples.back());
    return item && std::string(item->name).ends_with("video");
}

TEST_F(FullScreenProgramTest, VideoReachesEveryCornerOfTheScreen) {
    ProgramRun player(TOVASHEL_BINARY, folder);
    ASSERT_TRUE(waitFor(60000, [&] { return showLogEntries() > 0; })) << "the show never began";
    // Asked only now: the X server resets when its last client leaves and
    // refuses connections meanwhile, so a question before the player's start
    // could turn the player away.
    ASSERT_EQ(commandOutput("xdpyinfo | grep -o '1920x1080 pixels'"), "1920x1080 pixels\n")
        << "the test needs a 1920x1080 screen";
    const std::pair<int, int> corners[] = {{1, 1}, {1918, 1}, {1, 1078}, {1918, 1078}};
    std::vector<std::unique_ptr<PixelWatch>> watches;
    for (auto [x, y] : corners) {
        watches.push_back(std::make_unique<PixelWatch>(x, y));
        ASSERT_EQ(watches.back()->error(), "");
    }
    const auto allCornersShowAVideo = [&] {
        for (const auto& watch : watches) {
            if (!showsAVideo(*watch)) return false;
        }
        return true;
    };
    const bool filled = waitFor(20000, allCornersShowAVideo);
    // Read before the player ends: its window goes with it.
    std::vector<std::string> seen;
    for (size_t i = 0; i < watches.size(); ++i) {
        seen.push_back(std::to_string(corners[i].first) + "," + std::to_string(corners[i].second) + ": " +
                               describe(watches[i]->changes()));
    }
    player.signal(SIGTERM);
    EXPECT_EQ(player.wait(30), 0);
    EXPECT_TRUE(filled) << "a corner never showed the video:\n" << seen[0] << "\n" << seen[1] << "\n"
                        << seen[2] << "\n" << seen[3];
}

TEST_F(FullScreenProgramTest, VideosBackToBackNeverShowBlackBetweenThem) {
    ProgramRun player(TOVASHEL_BINARY, folder);
    ASSERT_TRUE(waitFor(60000, [&] { return showLogEntries() > 0; })) << "the show never began";
    // Left of the console, which is centred on the screen.
    PixelWatch watch(300, 540);
    ASSERT_EQ(watch.error(), "");
    const std::vector<std::pair<std::string, std::string>> expected = {{"red video", "blue video"},
                                                                       {"blue video", "red video"}};
    const bool seen = waitFor(60000, [&] { return itemChanges(watch.changes()).size() >= expected.size(); });
    player.signal(SIGTERM);
    EXPECT_EQ(player.wait(30), 0);
    const std::vector<PixelSample> samples = watch.changes();
    ASSERT_TRUE(seen) << describe(samples);
    const std::vector<Change> changes = itemChanges(samples);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(std::make_pair(changes[i].from, changes[i].to), expected[i]) << describe(samples);
        EXPECT_LT(changes[i].blackMs, 0) << changes[i].from << " to " << changes[i].to << " at " << changes[i].at
                                         << " s passed through black for " << changes[i].blackMs << " ms";
    }
}

}  // namespace
