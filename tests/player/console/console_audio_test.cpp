// The console's audio controls as an operator uses them, against a surface
// that records what it is sent.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <set>

#include "player/base/player_state.h"
#include "player/console/console_window.h"
#include "player/console/save_query_window.h"
#include "support/av_record.h"
#include "player/widgets/lamp_switch.h"
#include "player/widgets/range_track_bar.h"
#include "player/widgets/vu_meter.h"
#include "support/core_fixture.h"
#include "support/recording_audio_surface.h"

namespace {

class ConsoleAudioTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        useProgramFolder();
        form = new ConsoleWindow(&surface);
        form->setDialogs(nullptr, nullptr, new SaveQueryWindow(form));
        // The surface asks this hook about the unsaved marker, which is where the "(saved)" and
        // "(unsaved)" after each recorded call come from. That makes the order of marking and
        // sending visible, not just the end state.
        surface.unsaved = [this] { return form->avSettingsUnsaved(); };
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
        surface.calls.clear();
    }
    void TearDown() override {
        // The console goes first, while the surface it was given, a member of the fixture, still
        // exists.
        delete form;
        CoreTest::TearDown();
    }

    // Start-up's audio step, then a clean record of what follows.
    void setUpAudio() {
        form->setupAudioDevices();
        surface.calls.clear();
    }

    std::vector<std::string> items(QComboBox* box) const {
        std::vector<std::string> names;
        for (int i = 0; i < box->count(); ++i) names.push_back(box->itemText(i).toStdString());
        return names;
    }

    RecordingAudioSurface surface;
    ConsoleWindow* form = nullptr;
};

}  // namespace

TEST_F(ConsoleAudioTest, SetupListsTheDevicesAndPicksTheFirstCaptureDeviceAndInput) {
    form->setupAudioDevices();
    EXPECT_EQ(items(form->captureDeviceList), (std::vector<std::string>{"Line In", "USB Microphone"}));
    EXPECT_EQ(form->captureDeviceList->currentIndex(), 0);
    EXPECT_EQ(items(form->inputList), (std::vector<std::string>{"Line", "Microphone"}));
    EXPECT_EQ(form->inputList->currentIndex(), 0);
    EXPECT_EQ(items(form->outputDeviceList), (std::vector<std::string>{"Speakers", "HDMI"}));
    EXPECT_EQ(form->outputDeviceList->currentIndex(), -1) << "the output device is not chosen without a file";
    // The whole list is compared, so this also shows what is not sent: without a file no mono,
    // balance, input volume or output device reaches the surface. The output volume does, at the
    // level its bar shows.
    EXPECT_EQ(surface.calls, (std::vector<std::string>{"selectCaptureDevice 0 (saved)", "selectInput 0 (saved)",
                                                       "setOutputVolume 16384 (saved)"}));
    EXPECT_EQ(sleeps, std::vector<int>{100});
    EXPECT_FALSE(form->avSettingsUnsaved());
    EXPECT_FALSE(form->leftMeterPanel->isVisible());

    // Saved in that state: the initial positions and no output device.
    QTest::mouseClick(form->saveAvSettingsButton, Qt::LeftButton);
    // The fields are capture device, input, mono, input volume, input balance, output device,
    // output volume and output balance. The -1 is the output list's index with nothing chosen, and
    // 32768 is the input bar's own position, which was not sent.
    EXPECT_EQ(readFile(ps.avFilePath), avRecord({0, 0, 0, 32768, 0, -1, 16384, 0}));
}

TEST_F(ConsoleAudioTest, WithoutCaptureDevicesNothingIsSelectedAndMinusOneIsSaved) {
    surface.devices.clear();
    form->setupAudioDevices();
    EXPECT_EQ(form->captureDeviceList->count(), 0);
    EXPECT_EQ(form->inputList->count(), 0);
    // An empty result means that no such call was recorded. The surface is not sent a -1 either;
    // that value only appears in the saved record.
    EXPECT_EQ(surface.last("selectCaptureDevice"), "");
    EXPECT_EQ(surface.last("selectInput"), "");
    QTest::mouseClick(form->saveAvSettingsButton, Qt::LeftButton);
    EXPECT_EQ(readFile(ps.avFilePath), avRecord({-1, -1, 0, 32768, 0, -1, 16384, 0}));
}

// The restore stops at the first bad field; whatever it left unset, the
// surface must play at the output level the bar shows.
TEST_F(ConsoleAudioTest, WithoutAWholeAvFileTheSurfacePlaysAtTheOutputLevelTheBarShows) {
    // Each file breaks at a different field. Cutting at 14 bytes leaves three whole 4-byte fields
    // and half of the input volume; mono 2 stops the restore at the third field, so the good 20000
    // after it is not used; 70000 stops it at the seventh.
    struct Case {
        const char* what;
        std::string file;  // "" for no file
    } cases[] = {
        {"no file", ""},
        {"a short file", avRecord({1, 0, 1, 40000}).substr(0, 14)},
        {"mono out of range", avRecord({1, 0, 2, 40000, -100, 1, 20000, 300})},
        {"output volume out of range", avRecord({1, 0, 1, 40000, -100, 1, 70000, 300})},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(ps.avFilePath);
        if (!c.file.empty()) writeFile(ps.avFilePath, c.file);
        // One console goes through all the rounds, so without this an earlier round's 16384 could
        // satisfy the check on the surface.
        surface.calls.clear();
        form->setupAudioDevices();
        EXPECT_EQ(form->outputVolumeBar->value(), 16384) << c.what;
        EXPECT_EQ(surface.last("setOutputVolume"), "16384") << c.what;
    }
}

TEST_F(ConsoleAudioTest, SetupRestoresTheSavedChoicesAsSaved) {
    // Apart from the input index, these values differ from those of a start without a file (0, 0,
    // 0, 32768, 0, -1, 16384, 0), so a field left out of the restore would fail its check. Device
    // 1 has a single input, which is why its index is 0.
    writeFile(ps.avFilePath, avRecord({1, 0, 1, 40000, -100, 1, 20000, 300}));
    form->setupAudioDevices();
    EXPECT_EQ(form->captureDeviceList->currentIndex(), 1);
    EXPECT_EQ(items(form->inputList), std::vector<std::string>{"USB"});
    EXPECT_EQ(form->inputList->currentIndex(), 0);
    EXPECT_TRUE(form->monoSwitch->Active());
    EXPECT_EQ(form->inputVolumeBar->value(), 40000);
    EXPECT_EQ(form->inputBalanceBar->value(), -100);
    EXPECT_EQ(form->outputDeviceList->currentIndex(), 1);
    EXPECT_EQ(form->outputVolumeBar->value(), 20000);
    EXPECT_EQ(form->outputBalanceBar->value(), 300);
    EXPECT_EQ(surface.device, 1);
    const std::pair<const char*, const char*> sent[] = {
        {"selectInput", "0"},          {"setInputMono", "1"},         {"setInputVolume", "40000"},
        {"setInputBalance", "-100"},   {"selectOutputDevice", "1"},   {"setOutputVolume", "20000"},
        {"setOutputBalance", "300"},
    };
    for (const auto& [setter, value] : sent) EXPECT_EQ(surface.last(setter), value) << setter;
    EXPECT_EQ(std::make_pair(form->inputBalanceBar->selectionStart(), form->inputBalanceBar->selectionEnd()),
              std::make_pair(-100, 0));
    EXPECT_EQ(std::make_pair(form->outputBalanceBar->selectionStart(), form->outputBalanceBar->selectionEnd()),
              std::make_pair(0, 300));
    EXPECT_FALSE(form->avSettingsUnsaved()) << "what was just read is what is saved";

    // The same record comes back when saved unchanged.
    std::filesystem::remove(ps.avFilePath);
    QTest::mouseClick(form->saveAvSettingsButton, Qt::LeftButton);
    EXPECT_EQ(readFile(ps.avFilePath), avRecord({1, 0, 1, 40000, -100, 1, 20000, 300}));
}

TEST_F(ConsoleAudioTest, EachChangeIsSentAtOnceAndMarkedUnsaved) {
    setUpAudio();
    // The rounds run in order on one console and build on each other. The capture device moves
    // from 0 to 1, which refills the input list and leaves it at -1, so Down in the input round
    // gives 0. The volume steps differ: Right takes the input from 32768 to 32832, 64 up, but the
    // output from 16384 to 16385.
    struct Case {
        const char* control;
        std::function<void()> operate;
        std::vector<std::string> sent;
    } cases[] = {
        {"capture device", [&] { QTest::keyClick(form->captureDeviceList, Qt::Key_Down); },
         {"selectCaptureDevice 1 (unsaved)"}},
        {"input", [&] { QTest::keyClick(form->inputList, Qt::Key_Down); }, {"selectInput 0 (unsaved)"}},
        {"mono", [&] { QTest::mouseClick(form->monoSwitch, Qt::LeftButton); }, {"setInputMono 1 (unsaved)"}},
        {"input volume", [&] { QTest::keyClick(form->inputVolumeBar, Qt::Key_Right); },
         {"setInputVolume 32832 (unsaved)"}},
        {"input balance", [&] { QTest::keyClick(form->inputBalanceBar, Qt::Key_Left); },
         {"setInputBalance -1 (unsaved)"}},
        // The output device alone is marked after the value is sent.
        {"output device", [&] { QTest::keyClick(form->outputDeviceList, Qt::Key_Down); },
         {"selectOutputDevice 0 (saved)"}},
        {"output volume", [&] { QTest::keyClick(form->outputVolumeBar, Qt::Key_Right); },
         {"setOutputVolume 16385 (unsaved)"}},
        {"output balance", [&] { QTest::keyClick(form->outputBalanceBar, Qt::Key_PageUp); },
         {"setOutputBalance 1024 (unsaved)"}},
    };
    for (const Case& c : cases) {
        // With the marker cleared first, "(unsaved)" proves that this change set it before the
        // value was sent.
        form->markAvSettingsSaved();
        surface.calls.clear();
        c.operate();
        EXPECT_EQ(surface.calls, c.sent) << c.control;
        EXPECT_TRUE(form->avSettingsUnsaved()) << c.control;
    }
}

// Start-up picks the first input by itself, but a device chosen by hand only refills the list: the
// index stays at -1 and no selectInput is sent.
TEST_F(ConsoleAudioTest, AnotherCaptureDeviceLeavesTheInputToTheOperator) {
    setUpAudio();
    QTest::keyClick(form->captureDeviceList, Qt::Key_Down);
    EXPECT_EQ(items(form->inputList), std::vector<std::string>{"USB"});
    EXPECT_EQ(form->inputList->currentIndex(), -1);
    EXPECT_EQ(surface.last("selectInput"), "");
}

TEST_F(ConsoleAudioTest, BalanceBarsHighlightFromTheCentreToTheThumb) {
    setUpAudio();
    // The selection runs from the smaller of 0 and the position to the larger: -100 gives -100 to
    // 0, 250 gives 0 to 250, and the centre gives an empty one.
    struct Case {
        int position, selStart, selEnd;
    } cases[] = {{-100, -100, 0}, {0, 0, 0}, {250, 0, 250}, {-32768, -32768, 0}};
    for (RangeTrackBar* bar : {form->inputBalanceBar, form->outputBalanceBar}) {
        for (const Case& c : cases) {
            bar->setValue(c.position);
            EXPECT_EQ(std::make_pair(bar->selectionStart(), bar->selectionEnd()), std::make_pair(c.selStart, c.selEnd))
                << c.position;
        }
    }
}

TEST_F(ConsoleAudioTest, SaveClearsTheMarkerAlsoWhenTheWriteFails) {
    setUpAudio();
    struct Case {
        std::string path;
        bool written;
    } cases[] = {{folder + "/Tovashel.Av", true}, {folder + "/missing-folder/Tovashel.Av", false}};
    for (const Case& c : cases) {
        boxes.clear();
        // The path is changed after start-up has run, so the save has to read it from ps at the
        // moment of the click.
        copyText(ps.avFilePath, c.path.c_str());
        QTest::keyClick(form->inputVolumeBar, Qt::Key_PageUp);
        ASSERT_TRUE(form->avSettingsUnsaved());
        QTest::mouseClick(form->saveAvSettingsButton, Qt::LeftButton);
        EXPECT_FALSE(form->avSettingsUnsaved()) << c.path;
        EXPECT_EQ(std::filesystem::exists(c.path), c.written);
        if (c.written) {
            EXPECT_TRUE(boxes.empty());
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, "Save A-V Selections Failed");
            EXPECT_EQ(boxes[0].kind, kBoxError);
            EXPECT_EQ(programLogTexts().back(), "Error, writeAudioSelectionToDisk File Create " + c.path + " Failed");
        }
    }
}

TEST_F(ConsoleAudioTest, MetersFollowTheSwitchAndGoOffWhenTheConsoleMinimises) {
    setUpAudio();
    QTest::mouseClick(form->vuMeterSwitch, Qt::LeftButton);
    EXPECT_TRUE(form->leftMeterPanel->isVisible());
    EXPECT_TRUE(form->rightMeterPanel->isVisible());
    // The meters are looked up as children of the panels once the switch is on. After the console
    // has been minimised and restored the same search finds none, so these two pointers must not
    // be used beyond the minimising.
    auto* leftMeter = form->leftMeterPanel->findChild<VuMeter*>();
    auto* rightMeter = form->rightMeterPanel->findChild<VuMeter*>();
    ASSERT_NE(leftMeter, nullptr);
    ASSERT_NE(rightMeter, nullptr);
    // A meter fills its panel up to the panel's frame.
    EXPECT_EQ(leftMeter->geometry(), form->leftMeterPanel->contentsRect());
    EXPECT_EQ(rightMeter->geometry(), form->rightMeterPanel->contentsRect());
    // Each needle shows its own channel of what the surface measures.
    surface.levels.leftDb = -6.0;
    // The needle follows a little later, so the test keeps events running until it reaches the
    // level. The right channel was left alone, and its needle must still be at the bottom of the
    // scale.
    EXPECT_TRUE(QTest::qWaitFor([&] { return leftMeter->needleDb() == -6.0; }))
        << "left needle at " << leftMeter->needleDb();
    EXPECT_EQ(rightMeter->needleDb(), VuMeter::kMinDb);

    QTest::mouseClick(form->minimizeButton, Qt::LeftButton);
    EXPECT_TRUE(form->isMinimized());
    EXPECT_FALSE(form->vuMeterSwitch->Active());
    EXPECT_FALSE(form->leftMeterPanel->isVisible());

    form->showNormal();
    QTest::qWait(50);
    EXPECT_FALSE(form->vuMeterSwitch->Active()) << "restoring does not turn the meters on again";
    EXPECT_EQ(form->leftMeterPanel->findChild<VuMeter*>(), nullptr);
    EXPECT_EQ(form->rightMeterPanel->findChild<VuMeter*>(), nullptr);
}

// "&About" and "Save &A-V Settings" share Alt+A: an ambiguous mnemonic only
// moves the focus between them, so neither fires by accident.
TEST_F(ConsoleAudioTest, KeyboardMnemonicsReachTheAudioControls) {
    setUpAudio();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    QTest::keyClick(form, Qt::Key_U, Qt::AltModifier);
    EXPECT_TRUE(form->vuMeterSwitch->Active());

    // An unsaved change is made first, so that a save set off by Alt+A would show twice: the
    // marker would clear and the file would appear.
    QTest::keyClick(form->inputVolumeBar, Qt::Key_PageUp);
    // A set, because it does not matter which button gets the focus first; the two presses
    // together must reach both.
    std::set<QWidget*> focused;
    for (int press = 0; press < 2; ++press) {
        QTest::keyClick(form, Qt::Key_A, Qt::AltModifier);
        focused.insert(QApplication::focusWidget());
    }
    EXPECT_EQ(focused, (std::set<QWidget*>{form->aboutButton, form->saveAvSettingsButton}));
    EXPECT_TRUE(form->avSettingsUnsaved());
    EXPECT_FALSE(std::filesystem::exists(ps.avFilePath));

    form->saveAvSettingsButton->setFocus();
    QTest::keyClick(form->saveAvSettingsButton, Qt::Key_Space);
    EXPECT_FALSE(form->avSettingsUnsaved());
    EXPECT_TRUE(std::filesystem::exists(ps.avFilePath));
}
