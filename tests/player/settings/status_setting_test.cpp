// STATUS_UPLOAD_MINUTES: optional, outside the sample, 0 or 5 to 60.
#include <gtest/gtest.h>

#include <string>

#include "player/base/player_state.h"
#include "player/settings/settings_file.h"
#include "player/settings/optional_keys.h"
#include "support/core_fixture.h"

namespace {

class StatusSettingTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        useProgramFolder();
    }
};

// Writes each row as the whole settings file, reads it and then runs the range check. A number
// outside the range reads well and stays in ps: 61 gives read 0, check 1 and minutes 61. Text such
// as "five" already fails in the reader, and minutes stays 0.
TEST_F(StatusSettingTest, ValuesAndTheirVerdicts) {
    struct Case {
        const char* file;  // the settings file's only line, or none
        int readResult;
        // Means nothing where readResult is 1, as the check is then not run.
        int checkResult;
        int32_t minutes;
        const char* message;  // of the box, "" for none
    };
    const Case cases[] = {
        {"", 0, 0, 0, ""},
        {"STATUS_UPLOAD_MINUTES=0\n", 0, 0, 0, ""},
        {"STATUS_UPLOAD_MINUTES=5\n", 0, 0, 5, ""},
        {"STATUS_UPLOAD_MINUTES=60\r\n", 0, 0, 60, ""},
        {"STATUS_UPLOAD_MINUTES=4\n", 0, 1, 4, "Error, STATUS_UPLOAD_MINUTES=4 in file %s Out Of Range"},
        {"STATUS_UPLOAD_MINUTES=61\n", 0, 1, 61, "Error, STATUS_UPLOAD_MINUTES=61 in file %s Out Of Range"},
        {"STATUS_UPLOAD_MINUTES=-5\n", 0, 1, -5, "Error, STATUS_UPLOAD_MINUTES=-5 in file %s Out Of Range"},
        {"STATUS_UPLOAD_MINUTES=five\n", 1, 0, 0,
         "ERROR, STATUS_UPLOAD_MINUTES=five In %s Line 0 Must Be A Number Of Minutes"},
        {"STATUS_UPLOAD_MINUTES=10 minutes\n", 1, 0, 0,
         "ERROR, STATUS_UPLOAD_MINUTES=10 minutes In %s Line 0 Must Be A Number Of Minutes"},
        {"STATUS_UPLOAD_MINUTES=10\nSTATUS_UPLOAD_MINUTES=15\n", 0, 0, 15, ""},
    };
    for (const Case& c : cases) {
        // The row with "five" expects 0 right after the row that left -5, so no value may carry
        // over.
        resetPlayerState();
        useProgramFolder();
        boxes.clear();
        writeFile(ps.settingsFilePath, c.file);
        EXPECT_EQ(readConfigurationFromDisk(), c.readResult) << c.file;
        if (c.readResult == 0) {
            EXPECT_EQ(checkStatusSetting(), c.checkResult) << c.file;
        }
        EXPECT_EQ(ps.STATUS_UPLOAD_MINUTES, c.minutes) << c.file;
        std::string expected = c.message;
        // A message without %s would make replace throw, since find then gives npos.
        if (!expected.empty()) expected.replace(expected.find("%s"), 2, ps.settingsFilePath);
        // Must be an ASSERT, because boxes[0] is read next.
        ASSERT_EQ(boxes.size(), expected.empty() ? 0u : 1u) << c.file;
        if (!expected.empty()) {
            EXPECT_EQ(boxes[0].text, expected);
        }
    }
}

}  // namespace
