/*
 * Drives a lamp switch and a track bar both through their setters and through simulated input, and
 * reads back state, pixels and selection. The switch tests use shown widgets of a fixed size,
 * since clicks, focus and grabbed images depend on it.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "player/widgets/lamp_switch.h"
#include "player/widgets/range_track_bar.h"

TEST(SwitchLed, ChangeEventFiresForTheOperatorAndForTheProgram) {
    LampSwitch led("&Mono");
    led.resize(134, 25);
    led.show();
    int changes = 0;
    led.OnChange = [&] { ++changes; };
    led.setActive(true);
    EXPECT_TRUE(led.Active());
    EXPECT_EQ(changes, 1);
    // A repeated state must not raise the event; a handler that sets the switch again could
    // otherwise call itself without end.
    led.setActive(true);
    EXPECT_EQ(changes, 1) << "setting the same state is no change";
    QTest::mouseClick(&led, Qt::LeftButton);
    EXPECT_FALSE(led.Active());
    EXPECT_EQ(changes, 2);
    QTest::keyClick(&led, Qt::Key_Space);
    EXPECT_TRUE(led.Active());
    EXPECT_EQ(changes, 3);
}

// An operator's click leaves the switch on and focused; neither may cover
// the caption.
TEST(SwitchLed, CaptionStaysInBothStatesWithAndWithoutFocus) {
    LampSwitch led("&Mono");
    led.resize(134, 25);
    led.show();
    led.activateWindow();
    // Focus takes effect just in an active window, so the checks of hasFocus below depend on this
    // wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&led));
    // Right of the lamp, which takes the first 24 pixels, and inside the focus
    // frame, which antialiasing spreads over two pixels.
    const QRect captionArea(24, 2, 134 - 24 - 2, 25 - 4);
    auto caption = [&](bool on, bool focused) {
        led.setActive(on);
        if (focused) {
            led.setFocus();
        } else {
            led.clearFocus();
        }
        EXPECT_EQ(led.hasFocus(), focused);
        // One fixed pixel format makes the images comparable pixel by pixel.
        return led.grab().toImage().convertToFormat(QImage::Format_RGB32).copy(captionArea);
    };
    auto darkPixels = [](const QImage& image) {
        int dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 96 ? 1 : 0;
        return dark;
    };
    const QImage plain = caption(false, false);
    // Guards the comparisons below: a caption that was not drawn at all would look the same in the
    // four states and pass.
    ASSERT_GT(darkPixels(plain), 20) << "the dark text of \"Mono\"";
    for (bool on : {false, true}) {
        for (bool focused : {false, true}) {
            QImage seen = caption(on, focused);
            EXPECT_EQ(darkPixels(seen), darkPixels(plain)) << "on " << on << ", focused " << focused;
            EXPECT_TRUE(seen == plain) << "on " << on << ", focused " << focused;
        }
    }
}

TEST(TrackBar, BalanceHighlightRunsBetweenTheCentreAndTheThumb) {
    struct Case {
        int position, start, end;
    } cases[] = {{-100, -100, 0}, {0, 0, 0}, {2500, 0, 2500}, {-32768, -32768, 0}, {32767, 0, 32767}};
    RangeTrackBar bar;
    bar.setRange(-32768, 32767);
    for (const Case& c : cases) {
        // The selection spans from the smaller of 0 and the position to the larger: -100 gives
        // -100 to 0, and 2500 gives 0 to 2500.
        bar.setValue(c.position);
        markBalance(&bar);
        EXPECT_EQ(bar.selectionStart(), c.start) << c.position;
        EXPECT_EQ(bar.selectionEnd(), c.end) << c.position;
    }
}
