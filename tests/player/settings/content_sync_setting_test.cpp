// The four content sync keys: optional, outside the sample; a file without
// them leaves sync off.
#include <gtest/gtest.h>

#include <string>

#include "player/base/player_state.h"
#include "player/settings/optional_keys.h"
#include "player/settings/settings_file.h"
#include "support/core_fixture.h"

namespace {

class ContentSyncSettingTest : public CoreTest {};

TEST_F(ContentSyncSettingTest, ValuesAndTheirVerdicts) {
    struct Case {
        const char* file;  // the settings file's lines, or none
        int readResult;
        int checkResult;
        const char* path;
        int32_t minutes, fromHour, untilHour, kbps;
        const char* message;  // of the box, "" for none
    };
    const Case cases[] = {
        {"", 0, 0, "", 15, -1, -1, 0, ""},
        {"CONTENT_SYNC_PATH=content/main\n", 0, 0, "content/main", 15, -1, -1, 0, ""},
        {"CONTENT_SYNC_PATH=  shared content \r\n", 0, 0, "shared content", 15, -1, -1, 0, ""},
        {"CONTENT_SYNC_MINUTES=5\nCONTENT_SYNC_HOURS=22-06\nCONTENT_SYNC_KBPS=512\n", 0, 0, "", 5, 22, 6, 512, ""},
        {"CONTENT_SYNC_MINUTES=1440\nCONTENT_SYNC_HOURS=01-05\n", 0, 0, "", 1440, 1, 5, 0, ""},
        {"CONTENT_SYNC_MINUTES=4\n", 0, 1, "", 4, -1, -1, 0, "Error, CONTENT_SYNC_MINUTES=4 in file %s Out Of Range"},
        {"CONTENT_SYNC_MINUTES=1441\n", 0, 1, "", 1441, -1, -1, 0,
         "Error, CONTENT_SYNC_MINUTES=1441 in file %s Out Of Range"},
        {"CONTENT_SYNC_MINUTES=ten\n", 1, 0, "", 15, -1, -1, 0,
         "ERROR, CONTENT_SYNC_MINUTES=ten In %s Line 0 Must Be A Number Of Minutes"},
        {"CONTENT_SYNC_MINUTES=-5\n", 1, 0, "", 15, -1, -1, 0,
         "ERROR, CONTENT_SYNC_MINUTES=-5 In %s Line 0 Must Be A Number Of Minutes"},
        {"CONTENT_SYNC_HOURS=22-6\n", 1, 0, "", 15, -1, -1, 0,
         "ERROR, CONTENT_SYNC_HOURS=22-6 In %s Line 0 Must Be Two Different Hours 00 To 23 As HH-HH"},
        {"CONTENT_SYNC_HOURS=24-06\n", 1, 0, "", 15, -1, -1, 0,
         "ERROR, CONTENT_SYNC_HOURS=24-06 In %s Line 0 Must Be Two Different Hours 00 To 23 As HH-HH"},
        {"CONTENT_SYNC_HOURS=03-03\n", 1, 0, "", 15, -1, -1, 0,
         "ERROR, CONTENT_SYNC_HOURS=03-03 In %s Line 0 Must Be Two Different Hours 00 To 23 As HH-HH"},
        {"CONTENT_SYNC_HOURS=night\n", 1, 0, "", 15, -1, -1, 0,
         "ERROR, CONTENT_SYNC_HOURS=night In %s Line 0 Must Be Two Different Hours 00 To 23 As HH-HH"},
        {"CONTENT_SYNC_KBPS=0\n", 1, 0, "", 15, -1, -1, 0,
         "ERROR, CONTENT_SYNC_KBPS=0 In %s Line 0 Must Be A Number Of Kilobytes A Second From 1 To 1000000"},
        {"CONTENT_SYNC_KBPS=fast\n", 1, 0, "", 15, -1, -1, 0,
         "ERROR, CONTENT_SYNC_KBPS=fast In %s Line 0 Must Be A Number Of Kilobytes A Second From 1 To 1000000"},
        {"CONTENT_SYNC_PATH=one\nCONTENT_SYNC_PATH=two\n", 0, 0, "two", 15, -1, -1, 0, ""},
    };
    for (const Case& c : cases) {
        resetPlayerState();
        useProgramFolder();
        boxes.clear();
        writeFile(ps.settingsFilePath, c.file);
        EXPECT_EQ(readConfigurationFromDisk(), c.readResult) << c.file;
        if (c.readResult == 0) {
            EXPECT_EQ(checkContentSyncSetting(), c.checkResult) << c.file;
        }
        EXPECT_STREQ(ps.CONTENT_SYNC_PATH, c.path) << c.file;
        EXPECT_EQ(ps.CONTENT_SYNC_MINUTES, c.minutes) << c.file;
        EXPECT_EQ(ps.CONTENT_SYNC_FROM_HOUR, c.fromHour) << c.file;
        EXPECT_EQ(ps.CONTENT_SYNC_UNTIL_HOUR, c.untilHour) << c.file;
        EXPECT_EQ(ps.CONTENT_SYNC_KBPS, c.kbps) << c.file;
        std::string expected = c.message;
        if (!expected.empty()) expected.replace(expected.find("%s"), 2, ps.settingsFilePath);
        ASSERT_EQ(boxes.size(), expected.empty() ? 0u : 1u) << c.file;
        if (!expected.empty()) {
            EXPECT_EQ(boxes[0].text, expected);
        }
    }
}

}  // namespace
