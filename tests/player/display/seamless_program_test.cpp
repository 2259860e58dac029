// What a viewer sees when the real binary goes from one item to the next: a
// pixel in the middle of the picture, read every two milliseconds, is never
// black between two videos played back to back, nor between a slide and an
// interval video, either way. Timings are bench/bench_seamless.sh's business;
// here one black sample is a fault.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "support/core_fixture.h"
#include "support/item_changes.h"
#include "support/pixel_watch.h"
#include "support/program_run.h"

namespace {

class SeamlessProgramTest : public CoreTest {
protected:
    void settings(int slideShow, int videoShowMinutes) {
        writeFile(folder + "/Tovashel.Set",
                  runnableSettingsText({"SITE_ID_STRING=Seamless_Test", "DEBUG_LOGGING=N",
                                        "SLIDE_SHOW=" + std::to_string(slideShow),
                                        "VIDEO_SHOW=" + std::to_string(videoShowMinutes)}));
    }

    void video(const std::string& name, const std::string& colour) {
        std::string command = "mkdir -p '" + folder + "/Videos' && ffmpeg -loglevel error -y -f lavfi -i color=c=" +
                              colour + ":size=640x360:rate=30:duration=3 -c:v libx264 -pix_fmt yuv420p '" + folder +
                              "/Videos/" + name + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    void slide(const std::string& name, const std::string& colour) {
        std::string command = "mkdir -p '" + folder + "/Slides' && /usr/bin/convert -size 1280x720 xc:" + colour +
                              " '" + folder + "/Slides/" + name + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    size_t showLogEntries() const {
        std::ifstream log(folder + "/Logs/VidShows.Log");
        size_t lines = 0;
        for (std::string line; std::getline(log, line);) ++lines;
        return lines > 0 ? lines - 1 : 0;  // after its heading
    }

    // Runs the player until the pixel has gone through `expected` changes of
    // item, then checks that none of them passed through black.
    void expectChangesWithoutBlack(const std::vector<std::pair<std::string, std::string>>& expected,
                                   int timeoutSeconds) {
        ProgramRun player(TOVASHEL_BINARY, folder);
        // The splash screen covers the point during start-up.
        ASSERT_TRUE(waitFor(60000, [&] { return showLogEntries() > 0; })) << "the show never began";
        PixelWatch watch(kX, kY);
        ASSERT_EQ(watch.error(), "");
        const bool seen = waitFor(timeoutSeconds * 1000, [&] {
            return itemChanges(watch.changes()).size() >= expected.size();
        });
        player.signal(SIGTERM);
        EXPECT_EQ(player.wait(30), 0);
        const std::vector<PixelSample> samples = watch.changes();
        ASSERT_TRUE(seen) << describe(samples);

        const std::vector<Change> changes = itemChanges(samples);
        for (size_t i = 0; i < expected.size(); ++i) {
            const Change& change = changes[i];
            EXPECT_EQ(std::make_pair(change.from, change.to), expected[i]) << describe(samples);
            EXPECT_LT(change.blackMs, 0) << change.from << " to " << change.to << " at " << change.at
                                         << " s passed through black for " << change.blackMs << " ms";
        }
    }

    // A point of the picture: the display window sits at the top left of the
    // screen, and the console, centred on it, leaves this point free.
    static constexpr int kX = 360, kY = 200;
};

}  // namespace

TEST_F(SeamlessProgramTest, VideosBackToBackNeverShowBlackBetweenThem) {
    settings(0, -1);
    video("a-red.mp4", "red");
    video("b-blue.mp4", "blue");
    expectChangesWithoutBlack({{"red video", "blue video"}, {"blue video", "red video"}}, 60);
}

TEST_F(SeamlessProgramTest, AnIntervalVideoFollowsTheSlideAndGivesWayToItWithoutBlack) {
    // The first interval video comes two minutes after the start.
    settings(5, 2);
    slide("yellow.jpg", "yellow");
    video("blue.mp4", "blue");
    expectChangesWithoutBlack({{"yellow slide", "blue video"}, {"blue video", "yellow slide"}}, 180);
}
