// The display window on a real X server: its size, borders, placement (seen
// on a screenshot), the console captions and log lines of showing and hiding.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>

#include "player/base/player_state.h"
#include "player/console/console_window.h"
#include "player/display/display_window.h"
#include "player/display/monitor_info_window.h"
#include "player/media/media_surface_widget.h"
#include "player/widgets/caption_panel.h"
#include "support/core_fixture.h"
#include "support/media_files.h"
#include "support/screen_shot.h"

namespace {

// Checks the display window through its Qt geometry, the pixels on the screen, the console's
// captions and the program log. Each test starts from a fresh window and console and changes the
// shared player state before startDisplay, because borders and shifts are applied there. The
// expected positions and pixels count on a single 1280x1024 screen.
class DisplayWindowTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        useProgramFolder();
        ps.DISPLAY_ON_MONITOR = 0;
        ps.DISPLAY_TOP_SHIFT = 0;
        ps.DISPLAY_LEFT_SHIFT = 0;
        ps.DISPLAY_BORDER_TOP_BOTTOM = 0;
        ps.DISPLAY_BORDER_LEFT_RIGHT = 0;
        ps.DEBUG_LOGGING = 0;
        display = new DisplayWindow;
        // The console follows the display window as the program wires it.
        console = new ConsoleWindow(nullptr);
        console->setDisplay(display);
    }
    // Both windows are created without a parent, so the fixture has to delete them, and it does so
    // before the base class cleans up.
    void TearDown() override {
        delete display;
        delete console;
        CoreTest::TearDown();
    }

    // The start-up order: created visible, borders, monitor, then the loop.
    int startDisplay() {
        display->show();
        display->applyDisplayBorders();
        // Gives 0 when the window was placed or a negative monitor asked for no placement, and 1
        // when the monitor does not exist.
        int result = display->setDisplayMonitor();
        // The X server handles the showing and the move asynchronously, so events must run before
        // a test reads positions or pixels.
        processEventsFor(200);
        return result;
    }

    ConsoleWindow* console = nullptr;
    DisplayWindow* display = nullptr;
};

// One pair of border settings with the resulting window and the surface's top left corner; the
// surface itself stays 720x570.
struct BorderCase {
    int leftRight, topBottom;
    QRect window;   // after placement on monitor 0 with no shifts
    QPoint surface;
};

class BorderTest : public DisplayWindowTest, public testing::WithParamInterface<BorderCase> {};

// Each border counts twice, and the window has 5 more rows below the surface. With 20 and 10 that
// gives 720 + 40 = 760 by 570 + 5 + 20 = 595, with the surface at (20, 10).
TEST_P(BorderTest, BordersGrowTheWindowAroundTheSurface) {
    const BorderCase& c = GetParam();
    ps.DISPLAY_BORDER_LEFT_RIGHT = c.leftRight;
    ps.DISPLAY_BORDER_TOP_BOTTOM = c.topBottom;
    ASSERT_EQ(startDisplay(), 0);
    EXPECT_EQ(display->geometry(), c.window);
    EXPECT_EQ(display->surfaceWidget->geometry(), QRect(c.surface, QSize(720, 570)));
}

INSTANTIATE_TEST_SUITE_P(Display, BorderTest,
                         testing::Values(BorderCase{0, 0, QRect(0, 0, 720, 575), QPoint(0, 0)},
                                         BorderCase{20, 10, QRect(0, 0, 760, 595), QPoint(20, 10)}),
                         [](const testing::TestParamInfo<BorderCase>& info) {
                             // Gives names such as LeftRight20TopBottom10. Test names may hold
                             // only letters, digits and underscores, so a negative border would
                             // need another spelling.
                             return "LeftRight" + std::to_string(info.param.leftRight) + "TopBottom" +
                                    std::to_string(info.param.topBottom);
                         });

// Validation refuses such borders; should one reach the window anyway, the
// window must still hold the whole surface rather than wrap round to a
// negative size. The window stays hidden: it is never drawn at that size.
TEST_F(DisplayWindowTest, HugeBordersNeverShrinkTheWindowBelowTheSurface) {
    // Twice this value is 4000000000, beyond the largest int, 2147483647, and twice the next one
    // is beyond it too. A plain int sum for the window's size would overflow.
    ps.DISPLAY_BORDER_TOP_BOTTOM = 2000000000;
    ps.DISPLAY_BORDER_LEFT_RIGHT = 2147483647;
    display->applyDisplayBorders();
    QRect surface = display->surfaceWidget->geometry();
    EXPECT_EQ(surface.size(), QSize(720, 570));
    // The borders may be cut down but must not vanish: the surface still starts inside the
    // window's edges.
    EXPECT_GT(surface.left(), 0);
    EXPECT_GT(surface.top(), 0);
    EXPECT_TRUE(display->rect().contains(surface)) << "window " << display->width() << "x" << display->height()
                                                 << ", surface at " << surface.left() << "," << surface.top();
}

TEST_F(DisplayWindowTest, ShiftedWindowAndItsSurfaceShowOnScreenWhereConfigured) {
    ps.DISPLAY_LEFT_SHIFT = 100;
    ps.DISPLAY_TOP_SHIFT = 50;
    ps.DISPLAY_BORDER_LEFT_RIGHT = 20;
    ps.DISPLAY_BORDER_TOP_BOTTOM = 10;
    MediaFiles files;
    std::string message;
    ASSERT_TRUE(files.make(message)) << message;
    std::string full = files.folder + "/full.bmp";
    // The picture is exactly as large as the surface, so blue must reach every corner without any
    // scaling.
    ASSERT_TRUE(writePicture(full, {720, 570}, Qt::blue, "BMP"));
    display->surfaceWidget->setSlideShown(true);
    ASSERT_TRUE(display->surfaceWidget->loadBmpSlide(full));
    ASSERT_EQ(startDisplay(), 0);
    EXPECT_EQ(display->pos(), QPoint(100, 50));
    // Surface at screen (120, 60) to (839, 629); the window's black frame around it.
    EXPECT_TRUE(near(waitForPixel(121, 61, Qt::blue), Qt::blue));
    // The far corner too before the shot: on a busy machine one corner can be
    // on the screen before the other.
    EXPECT_TRUE(near(waitForPixel(838, 628, Qt::blue), Qt::blue));
    QImage shot = takeScreenShot();
    // The left border covers x 100 to 119 and the top one y 50 to 59, so this point is frame, not
    // surface.
    EXPECT_TRUE(near(shot.pixelColor(110, 55), Qt::black)) << "left border";
    // The window is 595 high and ends at y 644, while the surface ends at 629; row 640 lies
    // between them.
    EXPECT_TRUE(near(shot.pixelColor(480, 640), Qt::black)) << "bottom border, 10 + 5 pixels";
    files.remove();
}

// On the 1280x1024 screen with borders of 20 and 10: the surface is
// 1240x1004 at (20, 10). A 1920x1080 slide is fitted to its width, 1240x698,
// letter-boxed in black above and below; a small one keeps its size, centred.
TEST_F(DisplayWindowTest, FullScreenSlidesAreFittedOrCentredInsideTheBorders) {
    ps.DISPLAY_FULL_SCREEN = 1;
    ps.DISPLAY_BORDER_LEFT_RIGHT = 20;
    ps.DISPLAY_BORDER_TOP_BOTTOM = 10;
    MediaFiles files;
    std::string message;
    ASSERT_TRUE(files.make(message)) << message;
    const std::string wide = files.folder + "/wide.jpg", small = files.folder + "/small.bmp";
    ASSERT_TRUE(writePicture(wide, {1920, 1080}, Qt::blue, "JPEG"));
    ASSERT_TRUE(writePicture(small, {200, 100}, Qt::red, "BMP"));
    ASSERT_EQ(startDisplay(), 0);
    // In full screen the window takes the screen's size and the borders are cut from the surface:
    // 1280 - 40 = 1240 and 1024 - 20 = 1004, without the 5 extra rows.
    EXPECT_EQ(display->geometry(), QRect(0, 0, 1280, 1024));
    EXPECT_EQ(display->surfaceWidget->geometry(), QRect(20, 10, 1240, 1004));

    display->surfaceWidget->setSlideShown(true);
    ASSERT_TRUE(display->surfaceWidget->loadJpegSlide(wide));
    // The point is the surface's centre, 20 + 620 and 10 + 502. Waiting for its colour makes sure
    // the slide is painted before the shot.
    EXPECT_TRUE(near(waitForPixel(640, 512, Qt::blue), Qt::blue));
    QImage shot = takeScreenShot();
    // The picture runs from y 163 to 860.
    for (QPoint inside : {QPoint(22, 170), QPoint(1257, 170), QPoint(22, 855), QPoint(1257, 855)}) {
        EXPECT_TRUE(near(shot.pixelColor(inside), Qt::blue)) << inside.x() << "," << inside.y();
    }
    // Two points lie in the side borders and one in the top border; those at y 150 and 875 are on
    // the surface, in the black bars beside the picture's 163 to 860.
    for (QPoint outside : {QPoint(10, 512), QPoint(1270, 512), QPoint(640, 150), QPoint(640, 875), QPoint(640, 5)}) {
        EXPECT_TRUE(near(shot.pixelColor(outside), Qt::black)) << outside.x() << "," << outside.y();
    }

    ASSERT_TRUE(display->surfaceWidget->loadBmpSlide(small));
    // The blue slide is still on the screen until the repaint, so the shot has to wait for red at
    // the shared centre.
    EXPECT_TRUE(near(waitForPixel(640, 512, Qt::red), Qt::red));
    shot = takeScreenShot();
    // 200x100 centred on the surface's centre (640, 512).
    EXPECT_TRUE(near(shot.pixelColor(542, 464), Qt::red));
    EXPECT_TRUE(near(shot.pixelColor(737, 560), Qt::red));
    EXPECT_TRUE(near(shot.pixelColor(535, 512), Qt::black));
    EXPECT_TRUE(near(shot.pixelColor(640, 570), Qt::black));
    files.remove();
}

TEST_F(DisplayWindowTest, WindowIsBorderlessBlackAndOnTop) {
    ASSERT_EQ(startDisplay(), 0);
    EXPECT_TRUE(display->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(display->windowFlags() & Qt::WindowStaysOnTopHint);
    QImage shot = takeScreenShot();
    EXPECT_TRUE(near(shot.pixelColor(360, 285), Qt::black));
    // Row 573 is one of the 5 rows below the surface, which ends at 569, so the window's own
    // background is checked as well.
    EXPECT_TRUE(near(shot.pixelColor(360, 573), Qt::black));
}

TEST_F(DisplayWindowTest, MissingMonitorIsReportedAndNothingMoves) {
    ps.DISPLAY_ON_MONITOR = 1;
    EXPECT_EQ(startDisplay(), 1);
    // Stops the test here if no box came up, since the next lines read the first one.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, kBoxError);
    EXPECT_EQ(boxes[0].text, "setDisplayMonitor Error, system has 1 monitors, requested 1");
    EXPECT_EQ(programLogTexts().back(), "setDisplayMonitor Error, system has 1 monitors, requested 1");
    // A failed placement must not stay pending, or a later showing could still try to move the
    // window.
    EXPECT_EQ(ps.placementPending, 0);
    // Without borders the window is 720x575: (1280 - 720) / 2 = 280 and (1024 - 575) / 2 = 224,
    // rounded down.
    EXPECT_EQ(display->pos(), QPoint(280, 224)) << "still centred on the 1280x1024 screen";
}

// A negative index is no error: the call gives 0, no box appears and the window stays where it was
// first centred.
TEST_F(DisplayWindowTest, NegativeMonitorLeavesTheWindowCentred) {
    ps.DISPLAY_ON_MONITOR = -1;
    EXPECT_EQ(startDisplay(), 0);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(display->pos(), QPoint(280, 224));
}

TEST_F(DisplayWindowTest, DebugLineNamesTheMonitorCorner) {
    ps.DEBUG_LOGGING = 1;
    ASSERT_EQ(startDisplay(), 0);
    std::vector<std::string> log = programLogTexts();
    EXPECT_NE(std::find(log.begin(), log.end(), "setDisplayMonitor Index 0, Left 0, Top 0"), log.end());
}

TEST_F(DisplayWindowTest, ShowAndHideSetTheConsoleAndTheLog) {
    ASSERT_EQ(startDisplay(), 0);
    EXPECT_EQ(console->displayStateLabel->caption(), "Displayed");
    EXPECT_EQ(console->displayStateLabel->backgroundColor(), kLime);
    // The button names what the next click will do, the label what is true now, so the two change
    // in opposite directions.
    EXPECT_EQ(console->displayToggleButton->text(), "Hide &Player");

    console->displayToggleButton->click();
    EXPECT_FALSE(display->isVisible());
    EXPECT_EQ(console->displayStateLabel->caption(), "Not Displayed");
    EXPECT_EQ(console->displayStateLabel->backgroundColor(), kYellow);
    EXPECT_EQ(console->displayToggleButton->text(), "Display &Player");

    console->displayToggleButton->click();
    EXPECT_TRUE(display->isVisible());
    EXPECT_EQ(console->displayStateLabel->caption(), "Displayed");

    // With a stop requested, hiding still updates the console but writes no log line, which is why
    // the list below ends with "Display Visible".
    ps.stopRequested = 1;
    display->hide();
    EXPECT_EQ(console->displayStateLabel->caption(), "Not Displayed");
    std::vector<std::string> log = programLogTexts();
    // The log's first entry comes before the showing and is left out of the comparison.
    EXPECT_EQ(std::vector<std::string>(log.begin() + 1, log.end()),
              (std::vector<std::string>{"Display Visible", "Display Hidden", "Display Visible"}));
}

// The surface covers most of the window and receives its own mouse events, so both widgets must
// react. The second round shows the window again after the first has hidden it.
TEST_F(DisplayWindowTest, DoubleClickOnWindowOrSurfaceHides) {
    for (QWidget* target : {static_cast<QWidget*>(display), static_cast<QWidget*>(display->surfaceWidget)}) {
        ASSERT_EQ(startDisplay(), 0);
        ASSERT_TRUE(display->isVisible());
        QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers the event before it returns, so visibility can be checked at once.
        QApplication::sendEvent(target, &event);
        EXPECT_FALSE(display->isVisible()) << target->metaObject()->className();
    }
}

TEST_F(DisplayWindowTest, WindowIsMovedOnlyAfterTheFirstShowing) {
    ps.DISPLAY_LEFT_SHIFT = 40;
    ASSERT_EQ(startDisplay(), 0);
    ASSERT_EQ(display->pos(), QPoint(40, 0));
    display->hide();
    display->move(300, 300);
    // Only show() is called this time, not setDisplayMonitor. The window must keep (300, 300)
    // rather than jump back to the shifted corner (40, 0).
    display->show();
    processEventsFor(200);
    EXPECT_EQ(display->pos(), QPoint(300, 300));
}

TEST_F(DisplayWindowTest, MonitorInfoListsTheOneScreen) {
    MonitorInfoWindow info(nullptr, display->surfaceWidget);
    // No events are processed before the checks, so the list must be filled by the time show()
    // returns.
    info.show();
    EXPECT_EQ(info.windowTitle(), "Monitor Info");
    EXPECT_EQ(info.monitorList->toPlainText(), "This System Has 1 Display Monitors\nDisplay Index 0, Left=0, Top=0");
}

}  // namespace
