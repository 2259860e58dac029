/*
 * Runs the two checks that follow the reading of the settings, checkRequiredInformation and
 * checkMediaFound, against files that differ from a passing sample in a few keys. The fixture
 * writes the changed file, reads it into the shared state ps and clears the recorded boxes and the
 * program log, so that what is found there afterwards comes from the check alone. A failing check
 * is expected to return 1, show one box and log the same text, and the tables also fix whether the
 * log line or the box comes first.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "player/base/player_state.h"
#include "player/settings/settings_file.h"
#include "player/settings/validation.h"
#include "support/core_fixture.h"

namespace {

// The sample's settings: a complete file that passes.
const std::vector<std::pair<std::string, std::string>> kValidSettings = {
    {"SITE_ID_STRING", "Quil_Software-1"},
    {"DEBUG_LOGGING", "N"},
    {"ENABLE_SHOW_LOGGING", "N"},
    {"START_MINIMIZED", "Y"},
    {"STARTUP_DELAY", "0"},
    {"AUTO_TRANSFER_MODE", "0"},
    {"DISPLAY_ON_MONITOR", "0"},
    {"DISPLAY_TOP_SHIFT", "0"},
    {"DISPLAY_LEFT_SHIFT", "0"},
    {"DISPLAY_BORDER_TOP_BOTTOM", "0"},
    {"DISPLAY_BORDER_LEFT_RIGHT", "0"},
    {"SLIDE_SHOW", "0"},
    {"USE_STANDARD_SLIDE_PLAYLIST", "N"},
    {"USE_ALTERNATE_SLIDE_PLAYLIST", "N"},
    {"VIDEO_SHOW", "0"},
    {"USE_STANDARD_VIDEO_PLAYLIST", "N"},
    {"USE_ALTERNATE_VIDEO_PLAYLIST", "N"},
    {"MAX_MOVIE_TIME", "0"},
    {"ALTERNATE_SHOW_START_HOUR", "-1"},
    {"ALTERNATE_SHOW_END_HOUR", "-1"},
    {"USE_REDUCED_ALTERNATE_TIME_RESTRICTIONS", "N"},
    {"FORCE_SHOW_END_ON_ALTERNATE_NORMAL_CHANGE", "N"},
};

// Given as a changed value, it makes load leave the key's line out of the file, which differs from
// writing the key with an empty value.
constexpr const char* kRemove = "<remove>";

// One row of a table: what differs from the sample and what the check should say about it. The
// rows leave out boxFirst where the log line comes first.
struct Case {
    std::map<std::string, std::string> changes;
    // Expected message with "FILE" standing for the settings path; empty to pass.
    std::string message;
    // True where the box opens before its text is logged, false where the text is already the last
    // log line when the box opens.
    bool boxFirst = false;
};

class ValidationTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        useProgramFolder();
    }

    // Builds the file by walking kValidSettings, so its lines keep the sample's order whatever the
    // order of the changes. A change for a key that the sample lacks has no effect. The function
    // returns nothing because ASSERT_EQ needs a void function, and a failed ASSERT leaves load
    // only, not its caller.
    void load(const std::map<std::string, std::string>& changes) {
        resetPlayerState();
        useProgramFolder();
        std::string content;
        for (const auto& [key, value] : kValidSettings) {
            auto change = changes.find(key);
            std::string v = change == changes.end() ? value : change->second;
            if (v != kRemove) content += key + "=" + v + "\r\n";
        }
        writeFile(ps.settingsFilePath, content);
        // Faulty values must get past the reader here, since it is the later check that should
        // reject them. SLIDE_SHOW=4, for example, reads with 0.
        ASSERT_EQ(readConfigurationFromDisk(), 0);
        // Boxes and log lines from the reading would upset the count of one box and the look at
        // the last log line.
        boxes.clear();
        std::remove(ps.programLogPath);
    }

    // Replaces the first FILE only, and the search minds the case: in "In File FILE Missing" it
    // passes over "File" and puts the path in place of the second word. A message without the
    // marker comes back unchanged.
    std::string expand(std::string message) const {
        size_t at = message.find("FILE");
        if (at != std::string::npos) message.replace(at, 4, ps.settingsFilePath);
        return message;
    }

    // Loads the row's file and runs the given check on it, where 0 means passed and 1 failed. The
    // check reads its input from ps, so load has to come first.
    void check(const Case& c, int (*pass)()) {
        std::string label;
        // Names the row in a failure by its changes, in the map's key order. The row without
        // changes gets an empty label.
        for (const auto& [k, v] : c.changes) label += k + "=" + v + " ";
        load(c.changes);
        int result = pass();
        if (c.message.empty()) {
            EXPECT_EQ(result, 0) << label;
            EXPECT_TRUE(boxes.empty()) << label << (boxes.empty() ? "" : boxes[0].text);
            return;
        }
        EXPECT_EQ(result, 1) << label;
        // Guards the boxes[0] below. It leaves this call only, so the loop in the test still goes
        // on to the next row.
        ASSERT_EQ(boxes.size(), 1u) << label;
        EXPECT_EQ(boxes[0].kind, 0);
        EXPECT_EQ(boxes[0].text, expand(c.message)) << label;
        // Compares with the log as it stood when the box opened. The test for empty comes first
        // because back() on an empty list is undefined.
        bool loggedBeforeBox = !boxes[0].logAtBox.empty() && boxes[0].logAtBox.back() == boxes[0].text;
        EXPECT_EQ(loggedBeforeBox, !c.boxFirst) << label;
        // Whichever came first, the text must be the last line of the log once the check has
        // returned.
        EXPECT_EQ(programLogTexts().back(), boxes[0].text) << label;
    }
};

}  // namespace

// Changes one key at a time where that is enough to reach a step, and more where a step compares
// keys. Since one box is expected for each failing row, the check has to stop at its first fault.
TEST_F(ValidationTest, RequiredInformationStepByStep) {
    // For several numbers -1 counts as missing: SLIDE_SHOW=-1 is reported as missing, but -2 as
    // out of range. VIDEO_SHOW=-1 is a real value and passes. Rows sit on both sides of a limit,
    // such as SLIDE_SHOW 4 and 5, or 99 and 100. A number too big for 32 bits is held at the
    // largest one, so 99999999999 shows up as 2147483647. Hours 18 to 6 pass, while 6 to 18 pass
    // only with the reduced restrictions, and equal hours fail either way.
    const Case cases[] = {
        {{}, ""},
        {{{"USE_REDUCED_ALTERNATE_TIME_RESTRICTIONS", kRemove}},
         "Error, Required USE_REDUCED_ALTERNATE_TIME_RESTRICTIONS= in file FILE missing"},
        {{{"AUTO_TRANSFER_MODE", kRemove}}, "Error, Required AUTO_TRANSFER_MODE= in file FILE missing"},
        {{{"AUTO_TRANSFER_MODE", "4"}}, ""},
        {{{"AUTO_TRANSFER_MODE", "5"}}, "Error, AUTO_TRANSFER_MODE=5 in file FILE Out Of Range"},
        {{{"AUTO_TRANSFER_MODE", "99999999999"}}, "Error, AUTO_TRANSFER_MODE=2147483647 in file FILE Out Of Range"},
        {{{"SITE_ID_STRING", kRemove}}, "Error, Required SITE_ID_STRING= in file FILE missing"},
        {{{"SITE_ID_STRING", "Lobby/../../etc"}},
         "Error, SITE_ID_STRING=Lobby/../../etc in file FILE Must Not Contain / or \\ Nor Be . or .."},
        {{{"SITE_ID_STRING", "a\\b"}}, "Error, SITE_ID_STRING=a\\b in file FILE Must Not Contain / or \\ Nor Be . or .."},
        {{{"SITE_ID_STRING", ".."}}, "Error, SITE_ID_STRING=.. in file FILE Must Not Contain / or \\ Nor Be . or .."},
        {{{"SITE_ID_STRING", "Main_Street..Lobby"}}, ""},
        {{{"STARTUP_DELAY", "-1"}}, "Error, Required STARTUP_DELAY= in file FILE missing"},
        {{{"STARTUP_DELAY", "99"}}, ""},
        {{{"STARTUP_DELAY", "100"}}, "Error, STARTUP_DELAY=100 in file FILE Out Of Range"},
        {{{"DISPLAY_ON_MONITOR", kRemove}}, "Error, Required DISPLAY_ON_MONITOR= in file FILE missing"},
        {{{"USE_STANDARD_VIDEO_PLAYLIST", "x"}}, "Error, Required USE_STANDARD_VIDEO_PLAYLIST= in file FILE missing"},
        {{{"USE_ALTERNATE_VIDEO_PLAYLIST", kRemove}}, "Error, Required USE_ALTERNATE_VIDEO_PLAYLIST= in file FILE missing"},
        {{{"USE_ALTERNATE_VIDEO_PLAYLIST", "Y"}}, "Error, USE_ALTERNATE_VIDEO_PLAYLIST=Y and VIDEO_SHOW=0 in file FILE"},
        {{{"USE_STANDARD_VIDEO_PLAYLIST", "Y"}}, "Error, USE_STANDARD_VIDEO_PLAYLIST=Y and VIDEO_SHOW=0 in file FILE"},
        // A missing show value is no 0: the cross-check passes and the missing message comes later.
        {{{"USE_STANDARD_VIDEO_PLAYLIST", "Y"}, {"VIDEO_SHOW", kRemove}}, "Error, Required VIDEO_SHOW= in file FILE missing"},
        {{{"USE_STANDARD_SLIDE_PLAYLIST", kRemove}}, "Error, Required USE_STANDARD_SLIDE_PLAYLIST= in file FILE missing"},
        {{{"USE_ALTERNATE_SLIDE_PLAYLIST", kRemove}}, "Error, Required USE_ALTERNATE_SLIDE_PLAYLIST= in file FILE missing"},
        {{{"USE_ALTERNATE_SLIDE_PLAYLIST", "Y"}}, "Error, USE_ALTERNATE_SLIDE_PLAYLIST=Y and SLIDE_SHOW=0 in file FILE"},
        {{{"USE_STANDARD_SLIDE_PLAYLIST", "Y"}}, "Error, USE_STANDARD_SLIDE_PLAYLIST=Y and SLIDE_SHOW=0 in file FILE"},
        {{{"START_MINIMIZED", "maybe"}}, "Error, Required START_MINIMIZED= in file FILE missing"},
        {{{"DEBUG_LOGGING", kRemove}}, "Error, Required DEBUG_LOGGING= in file FILE missing"},
        {{{"SLIDE_SHOW", "-1"}}, "Error, Required SLIDE_SHOW= in file FILE missing"},
        {{{"SLIDE_SHOW", "-2"}}, "Error, SLIDE_SHOW=-2 in file FILE out of range"},
        {{{"SLIDE_SHOW", "4"}}, "Error, SLIDE_SHOW=4 in file FILE out of range"},
        {{{"SLIDE_SHOW", "5"}}, ""},
        {{{"SLIDE_SHOW", "99"}}, ""},
        {{{"SLIDE_SHOW", "100"}}, "Error, SLIDE_SHOW=100 in file FILE out of range"},
        {{{"VIDEO_SHOW", kRemove}}, "Error, Required VIDEO_SHOW= in file FILE missing"},
        {{{"VIDEO_SHOW", "1"}}, "Error, VIDEO_SHOW=1 in file FILE out of range"},
        {{{"VIDEO_SHOW", "-2"}}, "Error, VIDEO_SHOW=-2 in file FILE out of range"},
        {{{"VIDEO_SHOW", "31"}}, "Error, VIDEO_SHOW=31 in file FILE out of range"},
        {{{"VIDEO_SHOW", "-1"}}, ""},
        {{{"SLIDE_SHOW", "10"}, {"VIDEO_SHOW", "2"}}, ""},
        {{{"SLIDE_SHOW", "10"}, {"VIDEO_SHOW", "30"}}, ""},
        {{{"ENABLE_SHOW_LOGGING", kRemove}}, "Error, Required ENABLE_SHOW_LOGGING= in file FILE missing"},
        {{{"DISPLAY_BORDER_LEFT_RIGHT", kRemove}}, "Error, Required DISPLAY_BORDER_LEFT_RIGHT= In File FILE Missing"},
        {{{"DISPLAY_BORDER_LEFT_RIGHT", "-3"}}, "Error, DISPLAY_BORDER_LEFT_RIGHT= In File FILE Out Of Range"},
        {{{"DISPLAY_BORDER_TOP_BOTTOM", "-1"}}, "Error, Required DISPLAY_BORDER_TOP_BOTTOM= In File FILE Missing"},
        {{{"DISPLAY_BORDER_TOP_BOTTOM", "-2"}}, "Error, DISPLAY_BORDER_TOP_BOTTOM= In File FILE Out Of Range"},
        {{{"DISPLAY_BORDER_TOP_BOTTOM", "5000"}}, ""},
        {{{"ALTERNATE_SHOW_START_HOUR", "-5"}}, "Error, Required ALTERNATE_SHOW_START_HOUR= in file FILE missing"},
        {{{"ALTERNATE_SHOW_END_HOUR", kRemove}}, "Error, Required ALTERNATE_SHOW_END_HOUR= in file FILE missing"},
        {{{"ALTERNATE_SHOW_START_HOUR", "24"}, {"ALTERNATE_SHOW_END_HOUR", "3"}},
         "Error, Required ALTERNATE_SHOW_START_HOUR= In File FILE Out Of Range"},
        {{{"ALTERNATE_SHOW_START_HOUR", "5"}, {"ALTERNATE_SHOW_END_HOUR", "24"}},
         "Error, Required ALTERNATE_SHOW_END_HOUR= In File FILE Out Of Range"},
        {{{"ALTERNATE_SHOW_START_HOUR", "20"}},
         "Error, ALTERNATE_SHOW_END_HOUR, ALTERNATE_SHOW_START_HOUR, In File FILE Both Must Be In Use Or Not"},
        {{{"ALTERNATE_SHOW_START_HOUR", "18"}, {"ALTERNATE_SHOW_END_HOUR", "6"}}, ""},
        {{{"ALTERNATE_SHOW_START_HOUR", "6"}, {"ALTERNATE_SHOW_END_HOUR", "18"}},
         "Error, ALTERNATE_SHOW_END_HOUR= And ALTERNATE_SHOW_START_HOUR= In File FILE END Must Be Less Than START",
         true},
        {{{"ALTERNATE_SHOW_START_HOUR", "8"}, {"ALTERNATE_SHOW_END_HOUR", "8"}},
         "Error, ALTERNATE_SHOW_END_HOUR= And ALTERNATE_SHOW_START_HOUR= In File FILE END Must Be Less Than START",
         true},
        {{{"ALTERNATE_SHOW_START_HOUR", "5"}, {"ALTERNATE_SHOW_END_HOUR", "23"}},
         "Error, ALTERNATE_SHOW_END_HOUR= And ALTERNATE_SHOW_START_HOUR= In File FILE END Must Be Less Than START",
         true},
        {{{"USE_REDUCED_ALTERNATE_TIME_RESTRICTIONS", "Y"},
          {"ALTERNATE_SHOW_START_HOUR", "6"},
          {"ALTERNATE_SHOW_END_HOUR", "18"}},
         ""},
        {{{"USE_REDUCED_ALTERNATE_TIME_RESTRICTIONS", "Y"},
          {"ALTERNATE_SHOW_START_HOUR", "8"},
          {"ALTERNATE_SHOW_END_HOUR", "8"}},
         "Error, ALTERNATE_SHOW_END_HOUR= And ALTERNATE_SHOW_START_HOUR= Cannot Be The Same",
         true},
        {{{"FORCE_SHOW_END_ON_ALTERNATE_NORMAL_CHANGE", kRemove}},
         "Error, Required FORCE_SHOW_END_ON_ALTERNATE_NORMAL_CHANGE= in file FILE missing"},
    };
    for (const Case& c : cases) check(c, checkRequiredInformation);
}

// The window is enlarged by twice each border and placed at a monitor corner
// plus the shifts; beyond these bounds that arithmetic would overflow.
TEST_F(ValidationTest, DisplayBordersAndShiftsStayWithinTheirBounds) {
    // Both ends of each range still pass: 100000 for a border, and 100000 and -100000 for a shift,
    // while one step further fails. Values past 32 bits must be refused as well and not wrap round
    // into the range. The last three rows hold two faults each, and the one box shows which is
    // looked at first.
    const Case cases[] = {
        {{{"DISPLAY_BORDER_LEFT_RIGHT", "100000"}, {"DISPLAY_BORDER_TOP_BOTTOM", "100000"}}, ""},
        {{{"DISPLAY_BORDER_LEFT_RIGHT", "100001"}}, "Error, DISPLAY_BORDER_LEFT_RIGHT= In File FILE Out Of Range"},
        {{{"DISPLAY_BORDER_TOP_BOTTOM", "2000000000"}}, "Error, DISPLAY_BORDER_TOP_BOTTOM= In File FILE Out Of Range"},
        {{{"DISPLAY_BORDER_TOP_BOTTOM", "99999999999"}}, "Error, DISPLAY_BORDER_TOP_BOTTOM= In File FILE Out Of Range"},
        {{{"DISPLAY_TOP_SHIFT", "100000"}, {"DISPLAY_LEFT_SHIFT", "-100000"}}, ""},
        {{{"DISPLAY_TOP_SHIFT", "-100000"}, {"DISPLAY_LEFT_SHIFT", "100000"}}, ""},
        {{{"DISPLAY_TOP_SHIFT", "100001"}}, "Error, DISPLAY_TOP_SHIFT= In File FILE Out Of Range"},
        {{{"DISPLAY_TOP_SHIFT", "-100001"}}, "Error, DISPLAY_TOP_SHIFT= In File FILE Out Of Range"},
        {{{"DISPLAY_LEFT_SHIFT", "2000000000"}}, "Error, DISPLAY_LEFT_SHIFT= In File FILE Out Of Range"},
        {{{"DISPLAY_LEFT_SHIFT", "-99999999999"}}, "Error, DISPLAY_LEFT_SHIFT= In File FILE Out Of Range"},
        // Order: the borders first, then the top shift, then the left shift,
        // all before the alternate hours.
        {{{"DISPLAY_BORDER_TOP_BOTTOM", "200000"}, {"DISPLAY_TOP_SHIFT", "200000"}},
         "Error, DISPLAY_BORDER_TOP_BOTTOM= In File FILE Out Of Range"},
        {{{"DISPLAY_TOP_SHIFT", "200000"}, {"DISPLAY_LEFT_SHIFT", "200000"}},
         "Error, DISPLAY_TOP_SHIFT= In File FILE Out Of Range"},
        {{{"DISPLAY_LEFT_SHIFT", "200000"}, {"ALTERNATE_SHOW_START_HOUR", "20"}},
         "Error, DISPLAY_LEFT_SHIFT= In File FILE Out Of Range"},
    };
    for (const Case& c : cases) check(c, checkRequiredInformation);
}

// The check also changes settings in ps, so this test looks at the values left behind and not only
// at the result.
TEST_F(ValidationTest, ContinuousVideosWithoutSlides) {
    // With slides off there is nothing to show between videos, so the 10 becomes -1, which stands
    // for continuous. This is logged without a box and does not fail the check.
    load({{"SLIDE_SHOW", "0"}, {"VIDEO_SHOW", "10"}});
    EXPECT_EQ(checkRequiredInformation(), 0);
    EXPECT_EQ(ps.VIDEO_SHOW, -1);
    EXPECT_EQ(programLogTexts().back(), "Video Show Active and Slide Show Inactive, Video Show Set to Continous");
    EXPECT_TRUE(boxes.empty());

    // The other way round: continuous videos leave no room for slides, so SLIDE_SHOW goes from 10
    // to 0.
    load({{"SLIDE_SHOW", "10"}, {"VIDEO_SHOW", "-1"}});
    EXPECT_EQ(checkRequiredInformation(), 0);
    EXPECT_EQ(ps.SLIDE_SHOW, 0) << "no slides between continuous videos";
    EXPECT_EQ(ps.VIDEO_SHOW, -1);

    // With an interval for both, neither value may be touched.
    load({{"SLIDE_SHOW", "10"}, {"VIDEO_SHOW", "10"}});
    EXPECT_EQ(checkRequiredInformation(), 0);
    EXPECT_EQ(ps.SLIDE_SHOW, 10);
    EXPECT_EQ(ps.VIDEO_SHOW, 10);
}

// The reader stops at the bogus line, so the key after it never reaches ps and is reported as
// missing although the file holds it. Other required keys are missing too, AUTO_TRANSFER_MODE
// among them, but this one is checked before them.
TEST_F(ValidationTest, FileCutShortAtAFaultyLineFailsAtTheFirstRequiredKeyInStepOrder) {
    // load cannot serve here, because it writes complete lines from the sample and asserts that
    // the reading succeeds.
    resetPlayerState();
    useProgramFolder();
    writeFile(ps.settingsFilePath,
              "SITE_ID_STRING=Lobby\r\nSLIDE_SHOW=10\r\nbogus line\r\nUSE_REDUCED_ALTERNATE_TIME_RESTRICTIONS=N\r\n");
    EXPECT_EQ(readConfigurationFromDisk(), 1);
    // Only the box of the check itself may count below.
    boxes.clear();
    EXPECT_EQ(checkRequiredInformation(), 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, std::string("Error, Required USE_REDUCED_ALTERNATE_TIME_RESTRICTIONS= in file ") +
                                 ps.settingsFilePath + " missing");
}

// Sets the numbers of slides and videos by hand in place of a search through the folders, then
// runs checkMediaFound. A show that is switched on needs at least one file of its kind, and
// MAX_MOVIE_TIME matters only while videos are on.
TEST_F(ValidationTest, MediaFound) {
    struct MediaCase {
        // Its message is filled only for faults in the settings. Where it is empty, folderMessage
        // decides whether the row should pass.
        Case base;
        int slides;
        int videos;
        std::string folderMessage;  // expected with the content folder, when not a settings message
    };
    // The row with 2 slides and no videos gets past the slides and fails at the videos. Without
    // MAX_MOVIE_TIME a row passes at VIDEO_SHOW=0 but fails at -1, and 200 is the highest value
    // accepted. Messages about a folder open the box before logging, those about a setting log
    // first.
    const MediaCase cases[] = {
        {{{}, ""}, 0, 0, ""},
        {{{{"SLIDE_SHOW", "10"}}, "", true}, 0, 0, "Slide Show Active and No .BMP or .JPG Files Found in SLIDES"},
        {{{{"SLIDE_SHOW", "10"}}, ""}, 3, 0, ""},
        {{{{"VIDEO_SHOW", "-1"}}, "", true}, 0, 0, "Video Show Active and No Video Files Found in VIDEOS"},
        {{{{"SLIDE_SHOW", "10"}, {"VIDEO_SHOW", "5"}}, "", true}, 2, 0,
         "Video Show Active and No Video Files Found in VIDEOS"},
        {{{{"VIDEO_SHOW", "0"}, {"MAX_MOVIE_TIME", kRemove}}, ""}, 0, 0, ""},
        {{{{"VIDEO_SHOW", "-1"}, {"MAX_MOVIE_TIME", kRemove}}, "Error, Required MAX_MOVIE_TIME= in file FILE missing"},
         0, 1, ""},
        {{{{"VIDEO_SHOW", "-1"}, {"MAX_MOVIE_TIME", "200"}}, ""}, 0, 1, ""},
        {{{{"VIDEO_SHOW", "-1"}, {"MAX_MOVIE_TIME", "201"}}, "Error, MAX_MOVIE_TIME= In File FILE Out Of Range"}, 0, 1,
         ""},
    };
    for (const MediaCase& m : cases) {
        // A copy, since the message may be replaced below and the table is const.
        Case c = m.base;
        load(c.changes);
        // Set after load, which resets the state, and before the check that reads them.
        ps.slideCount = m.slides;
        ps.videoCount = m.videos;
        if (!m.folderMessage.empty()) {
            c.message = m.folderMessage;
            // Puts the real folder in place of the marker in capitals; "Slide Show" and "Video
            // Show" in the same text do not match. Both markers are tried on each message, and the
            // one not found changes nothing.
            for (const auto& [marker, value] :
                 {std::pair<std::string, std::string>{"SLIDES", ps.slidesFolder}, {"VIDEOS", ps.videosFolder}}) {
                size_t at = c.message.find(marker);
                if (at != std::string::npos) c.message.replace(at, marker.size(), value);
            }
        }
        // The steps of check() are repeated here because it loads and runs in one go, with no
        // place between to set the counts.
        int result = checkMediaFound();
        if (c.message.empty()) {
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0].text);
            continue;
        }
        EXPECT_EQ(result, 1);
        // Standing in the test body, a failure here ends the whole test and the rows after it do
        // not run, unlike the same line in check().
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, expand(c.message));
        bool loggedBeforeBox = !boxes[0].logAtBox.empty() && boxes[0].logAtBox.back() == boxes[0].text;
        EXPECT_EQ(loggedBeforeBox, !c.boxFirst) << c.message;
        EXPECT_EQ(programLogTexts().back(), boxes[0].text);
    }
}
