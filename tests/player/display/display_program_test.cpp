// The real binary: the start stage sizes the display window by the borders,
// places it on its monitor, and ends start-up on a missing monitor.
#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <string>
#include <vector>

#include "support/program_folder_test.h"

namespace {

using DisplayProgramTest = ProgramFolderTest;

// Starts the real program on a folder of settings and judges it from outside, by its exit code,
// its window on the X server and the log it leaves. Settings must be written before the program
// starts, and the log is read only after it has ended. Here monitor 1 is the second one, so a
// one-monitor system reports an error.
TEST_F(DisplayProgramTest, MissingMonitorEndsStartUpWithExitZero) {
    writeSettings({{"DISPLAY_ON_MONITOR", "1"}});
    ProgramRun program(TOVASHEL_BINARY, folder);
    EXPECT_EQ(program.wait(60), 0);
    EXPECT_GE(program.boxesAnswered(), 1);
    std::vector<std::string> log = logTexts();
    auto error = std::find(log.begin(), log.end(), "setDisplayMonitor Error, system has 1 monitors, requested 1");
    ASSERT_NE(error, log.end());
    EXPECT_EQ(std::count(log.begin(), log.end(), "Display Visible"), 1);
    EXPECT_EQ(log.back(), "EOJ");
}

// The window is 720 + 2 * 10 = 740 wide and 570 + 5 + 2 * 5 = 585 high.
TEST_F(DisplayProgramTest, WindowIsEnlargedByTheBordersAndMovedToTheShiftedCorner) {
    writeSettings({{"DISPLAY_ON_MONITOR", "0"},
                   {"DISPLAY_LEFT_SHIFT", "30"},
                   {"DISPLAY_TOP_SHIFT", "40"},
                   {"DISPLAY_BORDER_LEFT_RIGHT", "10"},
                   {"DISPLAY_BORDER_TOP_BOTTOM", "5"}});
    ProgramRun program(TOVASHEL_BINARY, folder, false);
    std::string geometry;
    // Polls because the window can be found before it has been moved; geometry keeps the last
    // reading for the size check.
    EXPECT_TRUE(waitFor(30000, [&] {
        std::string ids = findWindows("^Video Player$", program.pid());
        if (ids.empty()) return false;
        geometry = commandOutput("xdotool getwindowgeometry " + ids.substr(0, ids.find('\n')));
        return geometry.find("Position: 30,40") != std::string::npos;
    })) << geometry;
    EXPECT_NE(geometry.find("Geometry: 740x585"), std::string::npos) << geometry;
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(30), 0);
    std::vector<std::string> log = logTexts();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Display Visible"), 1);
    EXPECT_EQ(log.back(), "EOJ");
}

}  // namespace
