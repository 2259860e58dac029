// The console's audio controls on the display window's real surface, against
// the test sound server that scripts/test starts: capture devices "Monitor of
// Test_Output" and "Monitor of Test_Input", outputs "Test_Output" and "Test_Input".
#include <gtest/gtest.h>

#include <QTest>
#include <cstdlib>

#include "player/base/player_state.h"
#include "player/console/console_window.h"
#include "player/display/display_window.h"
#include "player/media/media_surface_widget.h"
#include "support/av_record.h"
#include "player/widgets/lamp_switch.h"
#include "player/widgets/range_track_bar.h"
#include "support/core_fixture.h"

namespace {

class ConsoleSoundTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // Skipping leaves SetUp here, but TearDown still runs: both pointers are then null,
        // deleting them does nothing, and the base class has already been set up.
        if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "no test sound server: PULSE_SERVER is not set";
        useProgramFolder();
        // Wired as the program wires them: the console drives the display's live sound.
        display = new DisplayWindow;
        // The console is given a pointer to sound that belongs to the display, so the display has
        // to be made first and, in TearDown, deleted last.
        console = new ConsoleWindow(&display->surfaceWidget->liveSound());
        console->setDisplay(display);
        console->show();
    }
    void TearDown() override {
        delete console;
        delete display;
        CoreTest::TearDown();
    }

    static QStringList items(QComboBox* box) {
        QStringList names;
        for (int i = 0; i < box->count(); ++i) names << box->itemText(i);
        return names;
    }
    // The same object the console drives, so the tests read what arrived at the sound and not what
    // the console shows.
    AudioPassThrough& audio() { return display->surfaceWidget->liveSound(); }

    ConsoleWindow* console = nullptr;
    DisplayWindow* display = nullptr;
};

}  // namespace

TEST_F(ConsoleSoundTest, ListsTheServersDevicesAndFollowsTheOperatorsDevice) {
    console->setupAudioDevices();
    EXPECT_EQ(items(console->captureDeviceList), QStringList({"Monitor of Test_Output", "Monitor of Test_Input"}));
    EXPECT_EQ(items(console->inputList), QStringList({"Monitor of Test_Output"}));
    EXPECT_EQ(items(console->outputDeviceList), QStringList({"Test_Output", "Test_Input"}));
    EXPECT_EQ(console->outputDeviceList->currentIndex(), -1);
    EXPECT_EQ(audio().selectedCaptureDevice(), 0);
    EXPECT_EQ(audio().selectedInput(), 0);
    EXPECT_EQ(audio().selectedOutputDevice(), -1);

    // Down moves from device 0 to 1. The input list changes from the first monitor to the second,
    // and both the list and the sound are left with no input, -1.
    QTest::keyClick(console->captureDeviceList, Qt::Key_Down);
    EXPECT_EQ(audio().selectedCaptureDevice(), 1);
    EXPECT_EQ(items(console->inputList), QStringList({"Monitor of Test_Input"}))
        << "the display window lists the inputs of the device just chosen";
    EXPECT_EQ(console->inputList->currentIndex(), -1);
    EXPECT_EQ(audio().selectedInput(), -1);
    EXPECT_TRUE(console->avSettingsUnsaved());
}

TEST_F(ConsoleSoundTest, SavedChoicesComeBackAtTheNextStart) {
    // Unlike a device chosen by key, a saved one gets its input selected too. The output device is
    // 0 here, against -1 in a start without a file.
    writeFile(ps.avFilePath, avRecord({1, 0, 1, 40000, -100, 0, 20000, 300}));
    console->setupAudioDevices();
    EXPECT_EQ(audio().selectedCaptureDevice(), 1);
    EXPECT_EQ(audio().selectedInput(), 0);
    EXPECT_TRUE(audio().inputMono());
    EXPECT_EQ(audio().inputVolume(), 40000);
    EXPECT_EQ(audio().inputBalance(), -100);
    EXPECT_EQ(audio().selectedOutputDevice(), 0);
    EXPECT_EQ(audio().outputVolume(), 20000);
    EXPECT_EQ(audio().outputBalance(), 300);
    EXPECT_EQ(items(console->inputList), QStringList({"Monitor of Test_Input"}));
    EXPECT_FALSE(console->avSettingsUnsaved());
}

TEST_F(ConsoleSoundTest, WithoutAnAvFileTheSurfacePlaysAtTheLevelsTheControlsShow) {
    console->setupAudioDevices();
    // Both sides are compared instead of fixed numbers. Of these five, start-up without a file
    // sends only the output volume, so the other four agree only because the sound and the
    // controls begin at the same values.
    EXPECT_EQ(audio().outputVolume(), console->outputVolumeBar->value());
    EXPECT_EQ(audio().outputBalance(), console->outputBalanceBar->value());
    EXPECT_EQ(audio().inputVolume(), console->inputVolumeBar->value());
    EXPECT_EQ(audio().inputBalance(), console->inputBalanceBar->value());
    EXPECT_EQ(audio().inputMono(), console->monoSwitch->Active());
    // The comparisons above would hold at any common level; this pins the level itself.
    EXPECT_EQ(console->outputVolumeBar->value(), 16384);
}
