/*
 * Checks how the console's audio selection is saved to a record file and restored from it. A save
 * takes the selection from onScreen() and writes eight integers; a restore reads them back, checks
 * them and passes them to the select and set methods. RecordingControls takes the place of the
 * console and lists those calls in order, which shows how far a restore came before it gave up.
 * Both functions return 0 on success and 1 on failure.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/av_record.h"
#include "player/base/player_state.h"
#include "player/settings/av_settings_file.h"
#include "support/core_fixture.h"

namespace {

// The console's controls as a list of what was applied, with device lists of fixed sizes.
class RecordingControls : public AudioControls {
public:
    // An index is valid from 0 to count - 1. Device 1 and input 2 in the records below are
    // therefore the last valid ones, and device 2 and input 3 the first that are refused.
    int devices = 2, inputs = 3, renderers = 2;
    bool windows = true;
    std::vector<std::string> applied;
    AvSelection screen;

    bool windowsExist() override { return windows; }
    int audioDevicesCount() override { return devices; }
    int audioInputsCount() override { return inputs; }
    int audioRenderersCount() override { return renderers; }
    void selectCaptureDevice(int i) override { note("device", i); }
    void selectInput(int i) override { note("input", i); }
    void setMono(bool on) override { note("mono", on); }
    void setInputVolume(int32_t v) override { note("inputVolume", v); }
    void setInputBalance(int32_t v) override { note("inputBalance", v); }
    void selectRenderer(int i) override { note("renderer", i); }
    void setOutputVolume(int32_t v) override { note("outputVolume", v); }
    void setOutputBalance(int32_t v) override { note("outputBalance", v); }
    AvSelection onScreen() override { return screen; }

private:
    // A bool converts to int on the way in, so setMono(true) is listed as "mono 1".
    void note(const char* what, int value) { applied.push_back(std::string(what) + " " + std::to_string(value)); }
};

// The calls of a complete restore, in the same order as the fields of the record. A restore that
// stops early must match the first entries of this list.
const std::vector<std::string> kAllApplied = {"device 1",       "input 2",           "mono 1",
                                              "inputVolume 40000", "inputBalance -100", "renderer 0",
                                              "outputVolume 16384", "outputBalance 250"};

class AvSettingsFileTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        useProgramFolder();
        // With debug lines off, an empty program log proves that a restore said nothing.
        ps.DEBUG_LOGGING = 0;
    }
    RecordingControls controls;
};

}  // namespace

TEST_F(AvSettingsFileTest, RecordIsEightLittleEndianIntegers) {
    // Eight fields of four bytes make 32 bytes. The value 40000 would not fit a signed 16-bit
    // field, and -100 would expose a lost sign.
    controls.screen = {1, 2, 1, 40000, -100, 0, 16384, 250};
    ASSERT_EQ(writeAudioSelectionToDisk(controls), 0);
    EXPECT_EQ(readFile(ps.avFilePath), avRecord({1, 2, 1, 40000, -100, 0, 16384, 250}));
    EXPECT_FALSE(std::filesystem::exists(std::string(ps.avFilePath) + ".tmp"));

    EXPECT_EQ(readAudioSelectionFromDisk(controls), 0);
    EXPECT_EQ(controls.applied, kAllApplied);
    EXPECT_EQ(sleeps, std::vector<int>{100}) << "the input list of the new device is given time to refill";
}

TEST_F(AvSettingsFileTest, NoDevicesSaveAndRestoreMinusOne) {
    // -1 stands for no selection and is accepted even when the lists are empty. Entries 0, 1 and 5
    // of the applied calls are the three choices from a list.
    controls.devices = controls.inputs = controls.renderers = 0;
    controls.screen = {-1, -1, 0, 32768, 0, -1, 16384, 0};
    ASSERT_EQ(writeAudioSelectionToDisk(controls), 0);
    EXPECT_EQ(readAudioSelectionFromDisk(controls), 0);
    EXPECT_EQ(controls.applied[0], "device -1");
    EXPECT_EQ(controls.applied[1], "input -1");
    EXPECT_EQ(controls.applied[5], "renderer -1");
}

// The device is applied before the input is checked, so a bad input leaves one call behind. The
// remaining six fields are checked together before one of them is applied: a bad output balance,
// the last field, still leaves just the device and the input, the same as a bad mono. A failed
// restore thus does not take back what it has already applied.
TEST_F(AvSettingsFileTest, FirstInvalidFieldEndsTheRestore) {
    struct Case {
        std::vector<int32_t> fields;
        size_t appliedCount;  // of kAllApplied's order
        const char* logLine;  // nullptr: no line
    } cases[] = {
        {{-2, 2, 1, 40000, -100, 0, 16384, 250}, 0, "readAudioSelectionFromDisk Audio Cap < -1"},
        {{2, 2, 1, 40000, -100, 0, 16384, 250}, 0, "readAudioSelectionFromDisk Audio Cap Range Error"},
        {{1, -2, 1, 40000, -100, 0, 16384, 250}, 1, "readAudioSelectionFromDisk Audio Input < -1"},
        {{1, 3, 1, 40000, -100, 0, 16384, 250}, 1, nullptr},
        {{1, 2, 2, 40000, -100, 0, 16384, 250}, 2, "readAudioSelectionFromDisk Mono Out Of Range"},
        {{1, 2, 1, 65536, -100, 0, 16384, 250}, 2, "readAudioSelectionFromDisk Input Volume Out Of Range"},
        {{1, 2, 1, 40000, 32768, 0, 16384, 250}, 2, "readAudioSelectionFromDisk Input Balance Out Of Range"},
        {{1, 2, 1, 40000, -100, -2, 16384, 250}, 2, "readAudioSelectionFromDisk Audio Rend < -1"},
        {{1, 2, 1, 40000, -100, 2, 16384, 250}, 2, "readAudioSelectionFromDisk Audio Rend Range Error"},
        {{1, 2, 1, 40000, -100, 0, -1, 250}, 2, "readAudioSelectionFromDisk Output Volume Out Of Range"},
        {{1, 2, 1, 40000, -100, 0, 16384, -32769}, 2, "readAudioSelectionFromDisk Output Balance Out Of Range"},
    };
    for (const Case& c : cases) {
        // The log and the list of calls start empty for each row, so the last line and the count
        // belong to this row alone.
        std::filesystem::remove(ps.programLogPath);
        controls.applied.clear();
        writeFile(ps.avFilePath, avRecord(c.fields));
        EXPECT_EQ(readAudioSelectionFromDisk(controls), 1);
        EXPECT_EQ(controls.applied,
                  std::vector<std::string>(kAllApplied.begin(), kAllApplied.begin() + c.appliedCount));
        if (c.logLine) {
            EXPECT_EQ(programLogTexts().back(), c.logLine);
        } else {
            // The row with input 3 among 3 inputs: the restore ends there too, but without a line.
            EXPECT_TRUE(readFile(ps.programLogPath).empty());
        }
    }
}

TEST_F(AvSettingsFileTest, ShortAndLongFiles) {
    std::string whole = avRecord({1, 2, 1, 40000, -100, 0, 16384, 250});
    // One byte short of 32. The first seven fields are complete, yet nothing is applied, because
    // the length is settled before the first field is used.
    writeFile(ps.avFilePath, whole.substr(0, 31));
    EXPECT_EQ(readAudioSelectionFromDisk(controls), 1);
    EXPECT_TRUE(controls.applied.empty());
    EXPECT_EQ(programLogTexts().back(), "readAudioSelectionFromDisk did not fully read");

    // Bytes after the first 32 are ignored, so a longer file restores like an exact one.
    writeFile(ps.avFilePath, whole + std::string(8, '\x7f'));
    EXPECT_EQ(readAudioSelectionFromDisk(controls), 0);
    EXPECT_EQ(controls.applied, kAllApplied);
}

TEST_F(AvSettingsFileTest, MissingFileIsLoggedOnlyWithDebugLines) {
    EXPECT_EQ(readAudioSelectionFromDisk(controls), 1);
    EXPECT_TRUE(readFile(ps.programLogPath).empty());
    ps.DEBUG_LOGGING = 1;
    EXPECT_EQ(readAudioSelectionFromDisk(controls), 1);
    EXPECT_EQ(programLogTexts().back(), "Error, readAudioSelectionFromDisk File Not Found " + folder + "/Tovashel.Av");
    // Debug lines are still on here, so the silence comes from the missing windows.
    controls.windows = false;
    std::filesystem::remove(ps.programLogPath);
    EXPECT_EQ(readAudioSelectionFromDisk(controls), 1);
    EXPECT_TRUE(readFile(ps.programLogPath).empty()) << "before the windows exist nothing is said";
}

TEST_F(AvSettingsFileTest, SaveThatCannotCreateTheFileKeepsTheOldOne) {
    copyText(ps.avFilePath, (folder + "/missing-folder/Tovashel.Av").c_str());
    EXPECT_EQ(writeAudioSelectionToDisk(controls), 1);
    EXPECT_EQ(programLogTexts().back(),
              "Error, writeAudioSelectionToDisk File Create " + folder + "/missing-folder/Tovashel.Av Failed");

    copyText(ps.avFilePath, (folder + "/Tovashel.Av").c_str());
    writeFile(ps.avFilePath, "old record that must survive a failed save");
    // The folder exists this time, and the save fails because there are no windows to take a
    // selection from. It must give up before it touches the file.
    controls.windows = false;
    EXPECT_EQ(writeAudioSelectionToDisk(controls), 1);
    EXPECT_EQ(readFile(ps.avFilePath), "old record that must survive a failed save");
}
