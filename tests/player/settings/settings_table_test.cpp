#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "player/base/player_state.h"
#include "player/settings/settings_file.h"
#include "support/core_fixture.h"

namespace {

class SettingsTable : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        useProgramFolder();
    }
};

// Every setting field by its key's name, numbers as decimal text.
std::map<std::string, std::string> settingFields() {
    std::map<std::string, std::string> fields = {
        {"SITE_ID_STRING", ps.SITE_ID_STRING},
        {"FTP_HOST", ps.FTP_HOST},
        {"FTP_USER_NAME", ps.FTP_USER_NAME},
        {"FTP_PASSWORD", ps.FTP_PASSWORD},
    };
    const std::pair<const char*, int32_t> numbers[] = {
        {"AUTO_TRANSFER_MODE", ps.AUTO_TRANSFER_MODE},
        {"START_MINIMIZED", ps.START_MINIMIZED},
        {"DEBUG_LOGGING", ps.DEBUG_LOGGING},
        {"STARTUP_DELAY", ps.STARTUP_DELAY},
        {"SLIDE_SHOW", ps.SLIDE_SHOW},
        {"VIDEO_SHOW", ps.VIDEO_SHOW},
        {"DISPLAY_ON_MONITOR", ps.DISPLAY_ON_MONITOR},
        {"DISPLAY_TOP_SHIFT", ps.DISPLAY_TOP_SHIFT},
        {"DISPLAY_LEFT_SHIFT", ps.DISPLAY_LEFT_SHIFT},
        {"DISPLAY_BORDER_TOP_BOTTOM", ps.DISPLAY_BORDER_TOP_BOTTOM},
        {"DISPLAY_BORDER_LEFT_RIGHT", ps.DISPLAY_BORDER_LEFT_RIGHT},
        {"USE_REDUCED_ALTERNATE_TIME_RESTRICTIONS", ps.USE_REDUCED_ALTERNATE_TIME_RESTRICTIONS},
        {"FORCE_SHOW_END_ON_ALTERNATE_NORMAL_CHANGE", ps.FORCE_SHOW_END_ON_ALTERNATE_NORMAL_CHANGE},
        {"ALTERNATE_SHOW_START_HOUR", ps.ALTERNATE_SHOW_START_HOUR},
        {"ALTERNATE_SHOW_END_HOUR", ps.ALTERNATE_SHOW_END_HOUR},
        {"ENABLE_SHOW_LOGGING", ps.ENABLE_SHOW_LOGGING},
        {"USE_STANDARD_VIDEO_PLAYLIST", ps.USE_STANDARD_VIDEO_PLAYLIST},
        {"USE_ALTERNATE_VIDEO_PLAYLIST", ps.USE_ALTERNATE_VIDEO_PLAYLIST},
        {"USE_STANDARD_SLIDE_PLAYLIST", ps.USE_STANDARD_SLIDE_PLAYLIST},
        {"USE_ALTERNATE_SLIDE_PLAYLIST", ps.USE_ALTERNATE_SLIDE_PLAYLIST},
        {"MAX_MOVIE_TIME", ps.MAX_MOVIE_TIME},
    };
    for (const auto& [name, value] : numbers) fields[name] = std::to_string(value);
    return fields;
}

}  // namespace

TEST_F(SettingsTable, EachLineFillsOnlyTheFieldOfTheKeyThatClaimsIt) {
    const struct {
        const char* line;
        const char* field;
        const char* expected;
    } cases[] = {
        {"SITE_ID_STRING=Lobby_2", "SITE_ID_STRING", "Lobby 2"},
        {"FTP_HOST=host.example", "FTP_HOST", "host.example"},
        {"FTP_USER_NAME=operator", "FTP_USER_NAME", "operator"},
        {"FTP_PASSWORD=hidden", "FTP_PASSWORD", "hidden"},
        {"AUTO_TRANSFER_MODE=3", "AUTO_TRANSFER_MODE", "3"},
        {"START_MINIMIZED=Y", "START_MINIMIZED", "1"},
        {"DEBUG_LOGGING=N", "DEBUG_LOGGING", "0"},
        {"STARTUP_DELAY=12", "STARTUP_DELAY", "12"},
        {"SLIDE_SHOW=10", "SLIDE_SHOW", "10"},
        {"VIDEO_SHOW=5", "VIDEO_SHOW", "5"},
        {"DISPLAY_ON_MONITOR=2", "DISPLAY_ON_MONITOR", "2"},
        {"DISPLAY_TOP_SHIFT=-7", "DISPLAY_TOP_SHIFT", "-7"},
        {"DISPLAY_LEFT_SHIFT=9", "DISPLAY_LEFT_SHIFT", "9"},
        {"DISPLAY_BORDER_TOP_BOTTOM=4", "DISPLAY_BORDER_TOP_BOTTOM", "4"},
        {"DISPLAY_BORDER_LEFT_RIGHT=6", "DISPLAY_BORDER_LEFT_RIGHT", "6"},
        {"USE_REDUCED_ALTERNATE_TIME_RESTRICTIONS=Y", "USE_REDUCED_ALTERNATE_TIME_RESTRICTIONS", "1"},
        {"FORCE_SHOW_END_ON_ALTERNATE_NORMAL_CHANGE=N", "FORCE_SHOW_END_ON_ALTERNATE_NORMAL_CHANGE", "0"},
        {"ALTERNATE_SHOW_START_HOUR=20", "ALTERNATE_SHOW_START_HOUR", "20"},
        {"ALTERNATE_SHOW_END_HOUR=6", "ALTERNATE_SHOW_END_HOUR", "6"},
        {"ENABLE_SHOW_LOGGING=Y", "ENABLE_SHOW_LOGGING", "1"},
        {"USE_STANDARD_VIDEO_PLAYLIST=N", "USE_STANDARD_VIDEO_PLAYLIST", "0"},
        {"USE_ALTERNATE_VIDEO_PLAYLIST=Y", "USE_ALTERNATE_VIDEO_PLAYLIST", "1"},
        {"USE_STANDARD_SLIDE_PLAYLIST=Y", "USE_STANDARD_SLIDE_PLAYLIST", "1"},
        {"USE_ALTERNATE_SLIDE_PLAYLIST=N", "USE_ALTERNATE_SLIDE_PLAYLIST", "0"},
        {"MAX_MOVIE_TIME=90", "MAX_MOVIE_TIME", "90"},
        // A line naming two keys belongs to the key tried first, which is not
        // the one written first in the sample.
        {"START_MINIMIZED=Y DEBUG_LOGGING=Y", "START_MINIMIZED", "1"},
        {"USE_STANDARD_VIDEO_PLAYLIST=N USE_STANDARD_SLIDE_PLAYLIST=Y", "USE_STANDARD_VIDEO_PLAYLIST", "0"},
        {"ALTERNATE_SHOW_END_HOUR=3 ENABLE_SHOW_LOGGING=Y", "ALTERNATE_SHOW_END_HOUR", "3"},
    };
    for (const auto& c : cases) {
        resetPlayerState();
        useProgramFolder();
        std::map<std::string, std::string> expected = settingFields();
        ASSERT_EQ(expected.count(c.field), 1u) << c.field;
        expected[c.field] = c.expected;
        EXPECT_EQ(parseSettingLine(c.line, 0), 0) << c.line;
        EXPECT_EQ(settingFields(), expected) << c.line;
    }
    EXPECT_TRUE(boxes.empty());
}
