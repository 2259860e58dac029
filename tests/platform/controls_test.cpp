/*
 * Works the switch and the track bar as real widgets, counting the switch's change events from
 * code, mouse and key, and reading the bar's highlight back.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "platform/range_track_bar.h"
#include "platform/switch_led.h"

TEST(SwitchLed, ChangeEventFiresForTheOperatorAndForTheProgram) {
    TiSwitchLed led("&Mono");
    led.resize(134, 25);
    led.show();
    int changes = 0;
    led.OnChange = [&] { ++changes; };
    led.setActive(true);
    EXPECT_TRUE(led.Active());
    EXPECT_EQ(changes, 1);
    led.setActive(true);
    EXPECT_EQ(changes, 1) << "setting the same state is no change";
    QTest::mouseClick(&led, Qt::LeftButton);
    EXPECT_FALSE(led.Active());
    EXPECT_EQ(changes, 2);
    QTest::keyClick(&led, Qt::Key_Space);
    EXPECT_TRUE(led.Active());
    EXPECT_EQ(changes, 3);
}

// Start never exceeds end: a thumb below 0 becomes the start (-100 gives -100 to 0), one above it
// the end (2500 gives 0 to 2500).
TEST(TrackBar, BalanceHighlightRunsBetweenTheCentreAndTheThumb) {
    struct Case {
        int position, start, end;
    } cases[] = {{-100, -100, 0}, {0, 0, 0}, {2500, 0, 2500}, {-32768, -32768, 0}, {32767, 0, 32767}};
    TTrackBar bar;
    bar.setRange(-32768, 32767);
    for (const Case& c : cases) {
        bar.setValue(c.position);
        markBalance(&bar);
        EXPECT_EQ(bar.SelStart(), c.start) << c.position;
        EXPECT_EQ(bar.SelEnd(), c.end) << c.position;
    }
}
