// The console's audio controls on the display window's real surface, against
// the test sound server that scripts/test starts: capture devices "Monitor of
// Test_Output" and "Monitor of Test_Input", outputs "Test_Output" and "Test_Input".
#include <gtest/gtest.h>

#include <QTest>
#include <cstdlib>

#include "audio/av_record.h"
#include "base/player_state.h"
#include "console/console_window.h"
#include "display/display_window.h"
#include "platform/range_track_bar.h"
#include "platform/switch_led.h"
#include "platform/video_grabber.h"
#include "support/core_fixture.h"

namespace {

// Form1 is built on a pointer to the audio object inside Form2's grabber, so Form2 has to be
// created first and deleted last. The tests act on Form1's controls and read the result back
// through audio(), which shows that a choice reached the surface and not just the screen.
class ConsoleSoundTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // The skip returns from SetUp at once, but GoogleTest still runs TearDown. The forms are
        // then still null, and deleting null does nothing.
        if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "no test sound server: PULSE_SERVER is not set";
        useProgramFolder();
        // Wired as the program wires them: the console drives the display's live sound.
        Form2 = new TForm2;
        Form1 = new TForm1(&Form2->VideoGrabber1->Audio());
        Form1->setDisplay(Form2);
        Form1->show();
    }
    void TearDown() override {
        // Form1 goes first because it holds pointers to Form2 and to its audio.
        delete Form1;
        delete Form2;
        CoreTest::TearDown();
    }

    static QStringList items(QComboBox* box) {
        QStringList names;
        for (int i = 0; i < box->count(); ++i) names << box->itemText(i);
        return names;
    }
    AudioPassThrough& audio() { return Form2->VideoGrabber1->Audio(); }

    TForm1* Form1 = nullptr;
    TForm2* Form2 = nullptr;
};

}  // namespace

TEST_F(ConsoleSoundTest, ListsTheServersDevicesAndFollowsTheOperatorsDevice) {
    Form1->setupAudioDevices();
    EXPECT_EQ(items(Form1->AudioDeviceComboBox), QStringList({"Monitor of Test_Output", "Monitor of Test_Input"}));
    // The inputs belong to the selected device, here index 0, so just that device's own input is
    // listed.
    EXPECT_EQ(items(Form1->AudioInputComboBox), QStringList({"Monitor of Test_Output"}));
    EXPECT_EQ(items(Form1->OutDeviceComboBox), QStringList({"Test_Output", "Test_Input"}));
    // With no saved file the first capture device and input are selected, but no output is: -1
    // stands for no selection in the box and on the surface alike.
    EXPECT_EQ(Form1->OutDeviceComboBox->currentIndex(), -1);
    EXPECT_EQ(audio().GetAudioDevice(), 0);
    EXPECT_EQ(audio().GetAudioInput(), 0);
    EXPECT_EQ(audio().GetAudioRenderer(), -1);

    // A real key press moves the box from index 0 to 1, so the change takes the operator's path
    // through the control's signals.
    QTest::keyClick(Form1->AudioDeviceComboBox, Qt::Key_Down);
    EXPECT_EQ(audio().GetAudioDevice(), 1);
    EXPECT_EQ(items(Form1->AudioInputComboBox), QStringList({"Monitor of Test_Input"}))
        << "the display window lists the inputs of the device just chosen";
    // The new input list starts with nothing selected, so the old input index 0 is not carried
    // over to the other device.
    EXPECT_EQ(Form1->AudioInputComboBox->currentIndex(), -1);
    EXPECT_EQ(audio().GetAudioInput(), -1);
    EXPECT_TRUE(Form1->avSettingsUnsaved());
}

TEST_F(ConsoleSoundTest, SavedChoicesComeBackAtTheNextStart) {
    // The file must exist before setupAudioDevices() runs. The values are, in order, capture
    // device, input, mono, input level, input balance, renderer, output volume and output balance.
    writeFile(ps.avFilePath, avRecord({1, 0, 1, 40000, -100, 0, 20000, 300}));
    Form1->setupAudioDevices();
    EXPECT_EQ(audio().GetAudioDevice(), 1);
    EXPECT_EQ(audio().GetAudioInput(), 0);
    EXPECT_TRUE(audio().GetAudioInputMono());
    EXPECT_EQ(audio().GetAudioInputLevel(), 40000);
    EXPECT_EQ(audio().GetAudioInputBalance(), -100);
    EXPECT_EQ(audio().GetAudioRenderer(), 0);
    EXPECT_EQ(audio().GetAudioVolume(), 20000);
    EXPECT_EQ(audio().GetAudioBalance(), 300);
    EXPECT_EQ(items(Form1->AudioInputComboBox), QStringList({"Monitor of Test_Input"}));
    // Restoring moves the controls too, but that must not count as an unsaved change by the
    // operator.
    EXPECT_FALSE(Form1->avSettingsUnsaved());
}

TEST_F(ConsoleSoundTest, WithoutAnAvFileTheSurfacePlaysAtTheLevelsTheControlsShow) {
    Form1->setupAudioDevices();
    EXPECT_EQ(audio().GetAudioVolume(), Form1->OutVolTrackBar->value());
    EXPECT_EQ(audio().GetAudioBalance(), Form1->OutputBalanceTrackBar->value());
    EXPECT_EQ(audio().GetAudioInputLevel(), Form1->VolumeTrackBar->value());
    EXPECT_EQ(audio().GetAudioInputBalance(), Form1->BalanceTrackBar->value());
    EXPECT_EQ(audio().GetAudioInputMono(), Form1->MonoiSwitchLed->Active());
    // The checks above compare the surface with the controls; this one pins an actual number, so
    // that two equal but wrong values do not pass.
    EXPECT_EQ(Form1->OutVolTrackBar->value(), 16384);
}
