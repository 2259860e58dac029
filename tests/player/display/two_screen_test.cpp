// Placement on the second of two screens of distinct geometry (Qt's offscreen
// platform configured with two screens side by side).
#include <gtest/gtest.h>

#include "player/base/player_state.h"
#include "player/display/display_window.h"
#include "player/display/monitor_info_window.h"
#include "player/media/media_surface_widget.h"
#include "support/core_fixture.h"
#include "support/screen_shot.h"

namespace {

// Puts the display window on one of two side-by-side screens, 1280x1024 at the origin and 1024x768
// to its right, and checks where it lands. The fixture zeroes shifts and borders before it makes
// the window; a test then writes its own settings into ps and has startDisplay show and place it.
// Window geometry is read in desktop coordinates, surface geometry within the window. A refused
// placement shows in the return value, the recorded message boxes and the program log.
class TwoScreenTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        useProgramFolder();
        ps.DISPLAY_TOP_SHIFT = 0;
        ps.DISPLAY_LEFT_SHIFT = 0;
        ps.DISPLAY_BORDER_TOP_BOTTOM = 0;
        ps.DISPLAY_BORDER_LEFT_RIGHT = 0;
        ps.DEBUG_LOGGING = 0;
        display = new DisplayWindow;
    }
    void TearDown() override {
        // The window goes first, while the state set up by CoreTest still stands.
        delete display;
        CoreTest::TearDown();
    }
    // Passes on setDisplayMonitor's result: 0 when the window was placed, 1 when the monitor does
    // not exist.
    int startDisplay() {
        display->show();
        display->applyDisplayBorders();
        int result = display->setDisplayMonitor();
        // Lets pending show, move and resize events run, so that the geometry a test reads next
        // has settled.
        processEventsFor(200);
        return result;
    }

    DisplayWindow* display = nullptr;
};

TEST_F(TwoScreenTest, SurfaceNumbersThePrimaryScreenFirst) {
    EXPECT_EQ(display->surfaceWidget->monitorCount(), 2);
    EXPECT_EQ(display->surfaceWidget->monitorBounds(0), QRect(0, 0, 1280, 1024));
    // The second screen starts at x=1280, where the first one ends, and differs in size, so
    // mixed-up indexes show.
    EXPECT_EQ(display->surfaceWidget->monitorBounds(1), QRect(1280, 0, 1024, 768));
}

// The expected corner is the monitor's own plus the shifts: on monitor 1, shifts 15 and 25 give
// 1280+15=1295 and 0+25=25.
struct PlacementCase {
    const char* what;
    int monitor, leftShift, topShift;
    QPoint expected;
};

class PlacementTest : public TwoScreenTest, public testing::WithParamInterface<PlacementCase> {};

TEST_P(PlacementTest, WindowLandsAtTheMonitorCornerPlusTheShifts) {
    const PlacementCase& c = GetParam();
    ps.DISPLAY_ON_MONITOR = c.monitor;
    ps.DISPLAY_LEFT_SHIFT = c.leftShift;
    ps.DISPLAY_TOP_SHIFT = c.topShift;
    ASSERT_EQ(startDisplay(), 0);
    EXPECT_TRUE(boxes.empty());
    // Outside full screen the window keeps 720x575 whichever monitor it is on.
    EXPECT_EQ(display->geometry(), QRect(c.expected, QSize(720, 575)));
}

// The last case must not be held back at the monitor's edge: 1280-100=1180 lies on the first
// screen, and -10 above it.
INSTANTIATE_TEST_SUITE_P(
    Display, PlacementTest,
    testing::Values(PlacementCase{"firstMonitor", 0, 0, 0, {0, 0}}, PlacementCase{"secondMonitor", 1, 0, 0, {1280, 0}},
                    PlacementCase{"secondShifted", 1, 15, 25, {1295, 25}},
                    PlacementCase{"negativeShiftOntoTheFirst", 1, -100, -10, {1180, -10}}),
    [](const testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.what); });

// Each border is taken off both sides: 20 and 10 on a 1024x768 window leave 1024-40=984 by
// 768-20=748. Shifts move the window without shrinking it.
struct FullScreenCase {
    const char* what;
    int monitor, leftShift, topShift, leftRight, topBottom;
    QRect window, surface;  // the surface within the window
};

class FullScreenPlacementTest : public TwoScreenTest, public testing::WithParamInterface<FullScreenCase> {};

TEST_P(FullScreenPlacementTest, WindowCoversTheMonitorAndTheBordersFrameTheSurface) {
    const FullScreenCase& c = GetParam();
    ps.DISPLAY_FULL_SCREEN = 1;
    ps.DISPLAY_ON_MONITOR = c.monitor;
    ps.DISPLAY_LEFT_SHIFT = c.leftShift;
    ps.DISPLAY_TOP_SHIFT = c.topShift;
    ps.DISPLAY_BORDER_LEFT_RIGHT = c.leftRight;
    ps.DISPLAY_BORDER_TOP_BOTTOM = c.topBottom;
    ASSERT_EQ(startDisplay(), 0);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(display->geometry(), c.window);
    EXPECT_EQ(display->surfaceWidget->geometry(), c.surface);
}

// In the last case the borders are cut to 511 and 383, which leaves 1024-2*511=2 by 768-2*383=2.
INSTANTIATE_TEST_SUITE_P(
    Display, FullScreenPlacementTest,
    testing::Values(
        FullScreenCase{"firstMonitor", 0, 0, 0, 0, 0, {0, 0, 1280, 1024}, {0, 0, 1280, 1024}},
        FullScreenCase{"secondMonitor", 1, 0, 0, 0, 0, {1280, 0, 1024, 768}, {0, 0, 1024, 768}},
        FullScreenCase{"secondShiftedWithBorders", 1, 15, 25, 20, 10, {1295, 25, 1024, 768}, {20, 10, 984, 748}},
        // Validation lets borders through that no monitor holds: a sliver of
        // surface stays, never one of no size.
        FullScreenCase{"bordersWiderThanTheMonitor", 1, 0, 0, 5000, 400, {1280, 0, 1024, 768}, {511, 383, 2, 2}}),
    [](const testing::TestParamInfo<FullScreenCase>& info) { return std::string(info.param.what); });

// Validation refuses such shifts; the corner of the second monitor plus the
// largest shift must still land right of that corner, not wrap round.
TEST_F(TwoScreenTest, HugeShiftNeverWrapsRoundThePlacement) {
    ps.DISPLAY_ON_MONITOR = 1;
    ps.DISPLAY_LEFT_SHIFT = 2147483647;
    // Written as a subtraction because 2147483648 does not fit an int, so the smallest int has no
    // plain literal.
    ps.DISPLAY_TOP_SHIFT = -2147483647 - 1;
    ASSERT_EQ(display->setDisplayMonitor(), 0);
    // 1280+2147483647 exceeds the int range; a wrapped sum would be negative and fail here.
    EXPECT_GT(ps.displayLeft, 1280);
    EXPECT_LT(ps.displayTop, 0);
}

TEST_F(TwoScreenTest, ThirdMonitorIsMissing) {
    // Monitors count from 0, so with two of them 2 is the first index that is missing.
    ps.DISPLAY_ON_MONITOR = 2;
    EXPECT_EQ(startDisplay(), 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "setDisplayMonitor Error, system has 2 monitors, requested 2");
    EXPECT_EQ(programLogTexts().back(), "setDisplayMonitor Error, system has 2 monitors, requested 2");
}

TEST_F(TwoScreenTest, MonitorInfoListsBothScreens) {
    MonitorInfoWindow info(nullptr, display->surfaceWidget);
    info.show();
    EXPECT_EQ(info.monitorList->toPlainText(),
              "This System Has 2 Display Monitors\nDisplay Index 0, Left=0, Top=0\nDisplay Index 1, Left=1280, Top=0");
}

}  // namespace
