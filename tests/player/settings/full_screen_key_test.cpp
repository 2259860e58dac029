// DISPLAY_FULL_SCREEN=, read if present: a file without it reads as before.
#include <gtest/gtest.h>

#include <string>

#include "player/base/player_state.h"
#include "player/settings/optional_keys.h"
#include "player/settings/settings_file.h"
#include "support/core_fixture.h"

namespace {

class FullScreenKeyTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        useProgramFolder();
    }
    int readSettings(const std::string& content) {
        writeFile(ps.settingsFilePath, content);
        return readConfigurationFromDisk();
    }
};

struct ValueCase {
    const char* content;
    int32_t field;
    bool fullScreen;
};

TEST_F(FullScreenKeyTest, ValuesAndAbsence) {
    const ValueCase cases[] = {
        {"SLIDE_SHOW=10\r\n", -1, false},
        {"DISPLAY_FULL_SCREEN=Y\r\n", 1, true},
        {"DISPLAY_FULL_SCREEN=y\n", 1, true},
        {"DISPLAY_FULL_SCREEN=1\n", 1, true},
        {"DISPLAY_FULL_SCREEN=N\r\n", 0, false},
        {"DISPLAY_FULL_SCREEN=0\n", 0, false},
        {"DISPLAY_FULL_SCREEN=\r\n", -1, false},
        {"DISPLAY_FULL_SCREEN=   \n", -1, false},
        {"\tDISPLAY_FULL_SCREEN=Yes\n", 1, true},
        {"#DISPLAY_FULL_SCREEN=Y (Y, N)\n", -1, false},
    };
    for (const ValueCase& c : cases) {
        resetPlayerState();
        useProgramFolder();
        boxes.clear();
        EXPECT_EQ(readSettings(c.content), 0) << c.content;
        EXPECT_EQ(ps.DISPLAY_FULL_SCREEN, c.field) << c.content;
        EXPECT_EQ(fullScreenDisplay(), c.fullScreen) << c.content;
        EXPECT_TRUE(boxes.empty()) << c.content;
    }
}

TEST_F(FullScreenKeyTest, KeyBesideTheOthersLeavesThemAsTheyWere) {
    ASSERT_EQ(readSettings("DISPLAY_ON_MONITOR=1\r\nDISPLAY_FULL_SCREEN=Y\r\nDISPLAY_BORDER_TOP_BOTTOM=8\r\n"), 0);
    EXPECT_EQ(ps.DISPLAY_ON_MONITOR, 1);
    EXPECT_EQ(ps.DISPLAY_BORDER_TOP_BOTTOM, 8);
    EXPECT_EQ(ps.DISPLAY_FULL_SCREEN, 1);
}

struct FaultCase {
    const char* content;
    const char* message;  // %s: the settings file's path
};

TEST_F(FullScreenKeyTest, FaultsGetOneMessageAndStopReading) {
    const FaultCase cases[] = {
        {"DISPLAY_FULL_SCREEN=X\nDEBUG_LOGGING=Y\n", "ERROR, DISPLAY_FULL_SCREEN=X In %s Line 0 Must Be Y Or N"},
        {"SLIDE_SHOW=5\nDISPLAY_FULL_SCREEN=N\nDISPLAY_FULL_SCREEN=Y\nDEBUG_LOGGING=Y\n",
         "ERROR, DISPLAY_FULL_SCREEN= in %s line 2 already in use"},
        {"display_full_screen=Y\nDEBUG_LOGGING=Y\n", "ERROR, Unknown line 0 display_full_screen=Y in %s"},
    };
    for (const FaultCase& c : cases) {
        resetPlayerState();
        useProgramFolder();
        boxes.clear();
        EXPECT_EQ(readSettings(c.content), 1) << c.content;
        std::string expected = c.message;
        expected.replace(expected.find("%s"), 2, ps.settingsFilePath);
        ASSERT_EQ(boxes.size(), 1u) << c.content;
        EXPECT_EQ(boxes[0].text, expected);
        EXPECT_EQ(programLogTexts().back(), expected);
        EXPECT_EQ(ps.DEBUG_LOGGING, -1) << "nothing after the faulty line is read";
    }
}

}  // namespace
