#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "player/base/player_state.h"
#include "player/settings/settings_file.h"
#include "player/settings/text_helpers.h"
#include "player/settings/validation.h"
#include "support/core_fixture.h"
#include "support/full_disk.h"

namespace {

class SettingsFileTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        useProgramFolder();
    }
    int readSettings(const std::string& content) {
        writeFile(ps.settingsFilePath, content);
        return readConfigurationFromDisk();
    }
    std::string path() const { return ps.settingsFilePath; }
};

const char* const kExpectedSample =
    "#-----configuration file for Tovashel.Exe-----\r\n"
    "#SITE_ID_STRING= (USE _ FOR SPACES, 60 CHARACTERS MAX)\r\n"
    "SITE_ID_STRING=Quil_Software-1\r\n"
    "#DEBUG_LOGGING= (Y, N)\r\n"
    "DEBUG_LOGGING=N\r\n"
    "#ENABLE_SHOW_LOGGING= (Y, N)\r\n"
    "ENABLE_SHOW_LOGGING=N\r\n"
    "#START_MINIMIZED= (Y, N)\r\n"
    "START_MINIMIZED=Y\r\n"
    "#STARTUP_DELAY= (O=NONE, 1 - 99 SECONDS)\r\n"
    "STARTUP_DELAY=0\r\n"
    "#\r\n"
    "#-----FTP Transfer Settings:-----\r\n"
    "#FTP_HOST= ftp.example.com\r\n"
    "FTP_HOST=\r\n"
    "#FTP_USER_NAME=\r\n"
    "FTP_USER_NAME=\r\n"
    "#FTP_PASSWORD=\r\n"
    "FTP_PASSWORD=\r\n"
    "#AUTO_TRANSFER_MODE=(0=none,1=show log,2=program log,3=both\r\n"
    "AUTO_TRANSFER_MODE=0\r\n"
    "#\r\n"
    "#----- Major Settings:-----\r\n"
    "#DISPLAY_ON_MONITOR= (INDEX 0=MAIN, 1,2,3 ETC)\r\n"
    "DISPLAY_ON_MONITOR=0\r\n"
    "#DISPLAY_TOP_SHIFT= (IN DOTS, DEFAULT=0, POSITIVE OR NEGATIVE)\r\n"
    "DISPLAY_TOP_SHIFT=0\r\n"
    "#DISPLAY_LEFT_SHIFT= (IN DOTS, DEFAULT=0, POSITIVE OR NEGATIVE)\r\n"
    "DISPLAY_LEFT_SHIFT=0\r\n"
    "#DISPLAY_BORDER_TOP_BOTTOM= (0, ... HEIGHT)\r\n"
    "DISPLAY_BORDER_TOP_BOTTOM=0\r\n"
    "#DISPLAY_BORDER_LEFT_RIGHT= (0, ... WIDE)\r\n"
    "DISPLAY_BORDER_LEFT_RIGHT=0\r\n"
    "#\r\n"
    "#-----Slide Show Settings:-----\r\n"
    "#SLIDE_SHOW= 0=NONE, 5 - 99 DISPLAY SECONDS\r\n"
    "SLIDE_SHOW=0\r\n"
    "#USE_STANDARD_SLIDE_PLAYLIST= (Y, N)\r\n"
    "USE_STANDARD_SLIDE_PLAYLIST=N\r\n"
    "#USE_ALTERNATE_SLIDE_PLAYLIST= (Y, N)\r\n"
    "USE_ALTERNATE_SLIDE_PLAYLIST=N\r\n"
    "#-----Video Show Settings:-----\r\n"
    "#VIDEO_SHOW= 0=NONE, 2 to 30 MINUTES BETWEEN SHOWS, -1=CONTINUOUS\r\n"
    "VIDEO_SHOW=0\r\n"
    "#USE_STANDARD_VIDEO_PLAYLIST= (Y, N)\r\n"
    "USE_STANDARD_VIDEO_PLAYLIST=N\r\n"
    "#USE_ALTERNATE_VIDEO_PLAYLIST= (Y, N)\r\n"
    "USE_ALTERNATE_VIDEO_PLAYLIST=N\r\n"
    "#MAX_MOVIE_TIME= (0=Not In Use, 1 minute - 200 minutes)\r\n"
    "MAX_MOVIE_TIME=0\r\n"
    "#-----Alternate Show Settings:-----\r\n"
    "#ALTERNATE_SHOW_START_HOUR= (-1=NONE, 0-23)\r\n"
    "ALTERNATE_SHOW_START_HOUR=-1\r\n"
    "#ALTERNATE_SHOW_END_HOUR= (-1=NONE, 0-22)\r\n"
    "ALTERNATE_SHOW_END_HOUR=-1\r\n"
    "#USE_REDUCED_ALTERNATE_TIME_RESTRICTIONS= (Y,N)\r\n"
    "USE_REDUCED_ALTERNATE_TIME_RESTRICTIONS=N\r\n"
    "#FORCE_SHOW_END_ON_ALTERNATE_NORMAL_CHANGE= (Y,N)\r\n"
    "FORCE_SHOW_END_ON_ALTERNATE_NORMAL_CHANGE=N\r\n"
    "#\r\n";

}  // namespace

TEST_F(SettingsFileTest, MissingFileWritesTheSampleThatPassesValidation) {
    EXPECT_EQ(readConfigurationFromDisk(), 1);
    EXPECT_EQ(readFile(path()), kExpectedSample);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].kind, 1);
    EXPECT_EQ(boxes[0].text, "Error - File " + path() + " Not On Disk");
    EXPECT_EQ(boxes[1].kind, 1);
    EXPECT_EQ(boxes[1].text, "Creating Sample Config File " + path());
    // Each box comes before its log line.
    EXPECT_EQ(boxes[1].logAtBox,
              (std::vector<std::string>{"Video Player Log", "Error - File " + path() + " Not On Disk"}));
    EXPECT_EQ(programLogTexts().back(), "Creating Sample Config File " + path());
    EXPECT_EQ(ps.SLIDE_SHOW, -1) << "nothing is read from the sample on this start";

    boxes.clear();
    EXPECT_EQ(readConfigurationFromDisk(), 0);
    EXPECT_EQ(checkRequiredInformation(), 0);
    EXPECT_EQ(checkMediaFound(), 0);
    EXPECT_TRUE(boxes.empty());
    EXPECT_STREQ(ps.SITE_ID_STRING, "Quil Software-1");
    EXPECT_STREQ(ps.FTP_PASSWORD, "WyRomb7") << "empty FTP lines keep the built-in values";
    EXPECT_EQ(ps.START_MINIMIZED, 1);
    EXPECT_EQ(ps.ALTERNATE_SHOW_START_HOUR, -1);
}

TEST_F(SettingsFileTest, SampleThatCannotBeCreatedIsReported) {
    copyText(ps.settingsFilePath, (folder + "/no-such-folder/Tovashel.Set").c_str());
    EXPECT_EQ(readConfigurationFromDisk(), 1);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].kind, 0);
    EXPECT_EQ(boxes[1].text, "Error - Create Sample Config File " + path() + " Failed");
    EXPECT_EQ(programLogTexts().back(), boxes[1].text);
}

// A disk that fills while the sample is written leaves no cut sample behind,
// which the next start would read as a file with missing keys.
TEST_F(SettingsFileTest, SampleCutShortByAFullDiskIsReportedAndRemoved) {
    int result = 0;
    {
        FullDisk disk(1000);  // room for the log's lines, not for the sample
        result = writeSampleConfigFile();
    }

    EXPECT_EQ(result, 1);
    EXPECT_FALSE(std::filesystem::exists(path()));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Creating Sample Config File " + path());
    EXPECT_EQ(boxes[1].kind, 0);
    EXPECT_EQ(boxes[1].text, "Error - Cannot Write Sample Config File " + path());
    EXPECT_EQ(programLogTexts().back(), boxes[1].text);
}

// A file's permission bits in octal, as ls and chmod write them.
std::string modeOf(const std::string& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return "none";
    char octal[8];
    std::snprintf(octal, sizeof octal, "%o", static_cast<unsigned>(st.st_mode & 07777));
    return octal;
}

// The sample holds the FTP password's line: it is for its user alone,
// whatever the umask (the common 022 would leave it readable to everyone).
TEST_F(SettingsFileTest, SampleIsForItsUserAloneWhateverTheUmask) {
    for (mode_t mask : {mode_t{022}, mode_t{0}, mode_t{0277}}) {
        SCOPED_TRACE(mask);
        std::filesystem::remove(path());
        const mode_t previous = ::umask(mask);
        const int result = writeSampleConfigFile();
        ::umask(previous);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(modeOf(path()), "600");
        EXPECT_EQ(readFile(path()), kExpectedSample);
    }
}

// The owner's choice of mode stands: reading never changes it, nor does a
// sample written over a file that is there.
TEST_F(SettingsFileTest, ExistingFileKeepsItsMode) {
    const mode_t previous = ::umask(022);
    writeFile(path(), kExpectedSample);
    ASSERT_EQ(::chmod(path().c_str(), 0640), 0);
    EXPECT_EQ(readConfigurationFromDisk(), 0);
    EXPECT_EQ(writeSampleConfigFile(), 0);
    ::umask(previous);
    EXPECT_EQ(modeOf(path()), "640");
    EXPECT_EQ(readFile(path()), kExpectedSample);
}

struct ValueCase {
    const char* line;
    const char* field;
    int32_t expected;
};

int32_t fieldValue(const std::string& name) {
    if (name == "SLIDE_SHOW") return ps.SLIDE_SHOW;
    if (name == "VIDEO_SHOW") return ps.VIDEO_SHOW;
    if (name == "STARTUP_DELAY") return ps.STARTUP_DELAY;
    if (name == "DEBUG_LOGGING") return ps.DEBUG_LOGGING;
    if (name == "START_MINIMIZED") return ps.START_MINIMIZED;
    if (name == "DISPLAY_TOP_SHIFT") return ps.DISPLAY_TOP_SHIFT;
    if (name == "ALTERNATE_SHOW_START_HOUR") return ps.ALTERNATE_SHOW_START_HOUR;
    ADD_FAILURE() << "unknown field " << name;
    return 0;
}

TEST_F(SettingsFileTest, ValueKinds) {
    const ValueCase cases[] = {
        {"SLIDE_SHOW=10 seconds", "SLIDE_SHOW", 10},
        {"SLIDE_SHOW=abc", "SLIDE_SHOW", 0},
        {"SLIDE_SHOW= 10", "SLIDE_SHOW", -1},
        {"SLIDE_SHOW=", "SLIDE_SHOW", -1},
        {"SLIDE_SHOW=+7", "SLIDE_SHOW", 7},
        {"STARTUP_DELAY=\t\t12", "STARTUP_DELAY", 12},
        {"STARTUP_DELAY=99999999999", "STARTUP_DELAY", 2147483647},
        {"STARTUP_DELAY=-99999999999", "STARTUP_DELAY", -2147483648},
        {"VIDEO_SHOW=-1", "VIDEO_SHOW", -1},
        {"ALTERNATE_SHOW_START_HOUR=-5", "ALTERNATE_SHOW_START_HOUR", -5},
        {"DISPLAY_TOP_SHIFT=-40", "DISPLAY_TOP_SHIFT", -40},
        {"DEBUG_LOGGING=yes", "DEBUG_LOGGING", 1},
        {"DEBUG_LOGGING=Yes", "DEBUG_LOGGING", 1},
        {"DEBUG_LOGGING=1", "DEBUG_LOGGING", 1},
        {"DEBUG_LOGGING=0", "DEBUG_LOGGING", 0},
        {"DEBUG_LOGGING=n", "DEBUG_LOGGING", 0},
        {"DEBUG_LOGGING=T", "DEBUG_LOGGING", -1},
        {"DEBUG_LOGGING=true", "DEBUG_LOGGING", -1},
        {"DEBUG_LOGGING= Y", "DEBUG_LOGGING", -1},
        {"START_MINIMIZED=Y   \t \r", "START_MINIMIZED", 1},
    };
    for (const ValueCase& c : cases) {
        resetPlayerState();
        useProgramFolder();
        EXPECT_EQ(readSettings(std::string(c.line) + "\n"), 0) << c.line;
        EXPECT_EQ(fieldValue(c.field), c.expected) << c.line;
    }
    EXPECT_TRUE(boxes.empty()) << "an ignored value gives no message";
}

TEST_F(SettingsFileTest, LineEndsAndPaddingReadTheSame) {
    for (const char* content : {"SLIDE_SHOW=10\r\nVIDEO_SHOW=5\r\n", "SLIDE_SHOW=10\nVIDEO_SHOW=5",
                                "SLIDE_SHOW=10 \t \t\r\nVIDEO_SHOW=5\t\r\n"}) {
        resetPlayerState();
        useProgramFolder();
        EXPECT_EQ(readSettings(content), 0);
        EXPECT_EQ(ps.SLIDE_SHOW, 10);
        EXPECT_EQ(ps.VIDEO_SHOW, 5);
    }
}

TEST_F(SettingsFileTest, ByteOrderMarkAtTheStartIsIgnored) {
    struct Case {
        const char* content;  // after the mark EF BB BF
        int32_t slideShow;
        const char* site;
    } cases[] = {
        {"SLIDE_SHOW=5\r\nSITE_ID_STRING=Lobby\r\n", 5, "Lobby"},
        {"SITE_ID_STRING=Main_Lobby\r\nSLIDE_SHOW=7\r\n", 7, "Main Lobby"},
        {"#-----configuration file-----\r\nSLIDE_SHOW=9\r\n", 9, ""},
    };
    for (const Case& c : cases) {
        resetPlayerState();
        useProgramFolder();
        EXPECT_EQ(readSettings(std::string("\xEF\xBB\xBF") + c.content), 0) << c.content;
        EXPECT_EQ(ps.SLIDE_SHOW, c.slideShow) << c.content;
        EXPECT_STREQ(ps.SITE_ID_STRING, c.site) << c.content;
    }
    EXPECT_TRUE(boxes.empty()) << boxes.front().text;
}

TEST_F(SettingsFileTest, CommentsAndIndentedLinesAreSkipped) {
    EXPECT_EQ(readSettings("#SLIDE_SHOW=10\n%SLIDE_SHOW=11\n SLIDE_SHOW=12\n\r\n\nVIDEO_SHOW=3\n"), 0);
    EXPECT_EQ(ps.SLIDE_SHOW, -1);
    EXPECT_EQ(ps.VIDEO_SHOW, 3);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SettingsFileTest, TabIndentedLineIsParsedNotSkipped) {
    EXPECT_EQ(readSettings("\tSLIDE_SHOW=10\n"), 0);
    EXPECT_NE(ps.SLIDE_SHOW, -1);
    EXPECT_TRUE(boxes.empty());
}

struct FaultCase {
    const char* content;
    int boxKind;
    bool boxFirst;
    std::string (*message)(const std::string& path);
};

TEST_F(SettingsFileTest, FaultyLinesGetOneMessageAndStopReading) {
    const FaultCase cases[] = {
        {"SLIDE_SHOW=10\nVIDEO_SHOW=2\nSLIDE_SHOW=20\nDEBUG_LOGGING=Y\n", 0, true,
         [](const std::string& p) { return "ERROR, SLIDE_SHOW= in " + p + " line 2 already in use"; }},
        {"# one\n#two\nSLIDE_SHOW =10\nDEBUG_LOGGING=Y\n", 0, false,
         [](const std::string& p) { return "ERROR, Unknown line 2 SLIDE_SHOW =10 in " + p; }},
        {"slide_show=10\nDEBUG_LOGGING=Y\n", 0, false,
         [](const std::string& p) { return "ERROR, Unknown line 0 slide_show=10 in " + p; }},
        {"DISPLAY_TOP_SHIFT=7\nDISPLAY_TOP_SHIFT=0\nDEBUG_LOGGING=Y\n", 0, true,
         [](const std::string& p) { return "ERROR, DISPLAY_TOP_SHIFT= in " + p + " line 1 already in use"; }},
        {"USE_REDUCED_ALTERNATE_TIME_RESTRICTIONS=N\nUSE_REDUCED_ALTERNATE_TIME_RESTRICTIONS=Y\nDEBUG_LOGGING=Y\n",
         0, true,
         [](const std::string& p) {
             return "ERROR, USE_REDUCED_ALTERNATE_TIME_RESTRICTIONS= in " + p + " line 1 already in use";
         }},
        {"SITE_ID_STRING=One\nSITE_ID_STRING=Two\nDEBUG_LOGGING=Y\n", 0, true,
         [](const std::string& p) { return "ERROR, SITE_ID_STRING= in " + p + " line 1 already in use"; }},
    };
    for (const FaultCase& c : cases) {
        resetPlayerState();
        useProgramFolder();
        std::remove(ps.programLogPath);
        boxes.clear();
        EXPECT_EQ(readSettings(c.content), 1) << c.content;
        ASSERT_EQ(boxes.size(), 1u) << c.content;
        std::string expected = c.message(path());
        EXPECT_EQ(boxes[0].kind, c.boxKind);
        EXPECT_EQ(boxes[0].text, expected);
        bool loggedBeforeBox = !boxes[0].logAtBox.empty() && boxes[0].logAtBox.back() == expected;
        EXPECT_EQ(loggedBeforeBox, !c.boxFirst) << c.content;
        EXPECT_EQ(programLogTexts().back(), expected);
        EXPECT_EQ(ps.DEBUG_LOGGING, -1) << "nothing after the faulty line is read";
    }
}

TEST_F(SettingsFileTest, TooLongTextsAreRefusedAtTheirLimits) {
    const std::string site60(60, 'S');
    const std::string site61(61, 'S');
    const std::string host255(255, 'h');
    const std::string host256(256, 'h');

    EXPECT_EQ(readSettings("SITE_ID_STRING=" + site60 + "\nFTP_HOST=" + host255 + "\n"), 0);
    EXPECT_EQ(ps.SITE_ID_STRING, site60);
    EXPECT_EQ(ps.FTP_HOST, host255);
    EXPECT_TRUE(boxes.empty());

    resetPlayerState();
    useProgramFolder();
    EXPECT_EQ(readSettings("#\n#\nSITE_ID_STRING=" + site61 + "\n"), 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "ERROR, SITE_ID_STRING=" + site61 + " In " + path() +
                                 " Line 2 Must Be Less Than 60 Characters");

    resetPlayerState();
    useProgramFolder();
    boxes.clear();
    EXPECT_EQ(readSettings("FTP_USER_NAME=" + host256 + "\n"), 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "ERROR, FTP_USER_NAME=" + host256 + " In " + path() +
                                 " Line 0 Must Be Less Than 255 Characters");
}

TEST_F(SettingsFileTest, TooLongPasswordIsNeverShownOrLogged) {
    const std::string secret = "Secret#" + std::string(300, 'p');
    EXPECT_EQ(readSettings("FTP_PASSWORD=" + secret.substr(0, 280) + "\n"), 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "ERROR, FTP_PASSWORD=******** In " + path() + " Line 0 Must Be Less Than 255 Characters");
    EXPECT_EQ(readFile(ps.programLogPath).find("Secret"), std::string::npos);
}

// A mistyped password line is unknown; where the text before its first '='
// looks like a password's key (it holds "PAS" in any case), the value is shown
// as stars, as a password that is too long is. Other unknown lines are shown
// whole.
TEST_F(SettingsFileTest, UnknownLineWithAPasswordKeyIsShownMasked) {
    struct Case {
        const char* line;
        const char* shown;
    } cases[] = {
        {"FTP_PASWORD=Secret#1", "FTP_PASWORD=********"},
        {"FTP_PASSWORD =Secret#1", "FTP_PASSWORD =********"},
        {"ftp_password=Secret#1", "ftp_password=********"},
        {"MyPass=Secret#1", "MyPass=********"},
        {"\tFTP_PASS_WORD=Secret#1=more", "\tFTP_PASS_WORD=********"},
        {"FTP_PASWD=Secret#1", "FTP_PASWD=********"},
        {"FTP_PASWORD=", "FTP_PASWORD=********"},
        {"FTP_PASSWORD Secret#1", "FTP_PASSWORD Secret#1"},
        {"FTP_USER=Secret#1", "FTP_USER=Secret#1"},
        {"FTP_USER=PASSWORD", "FTP_USER=PASSWORD"},
        {"FTP_PA=SSWORD", "FTP_PA=SSWORD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        resetPlayerState();
        useProgramFolder();
        std::remove(ps.programLogPath);
        boxes.clear();
        EXPECT_EQ(readSettings(std::string("#\n") + c.line + "\nDEBUG_LOGGING=Y\n"), 1);
        const std::string expected = "ERROR, Unknown line 1 " + std::string(c.shown) + " in " + path();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, expected);
        EXPECT_EQ(programLogTexts().back(), expected);
    }
}

TEST_F(SettingsFileTest, TextKeys) {
    EXPECT_EQ(readSettings("SITE_ID_STRING=\n"
                           "SITE_ID_STRING=  Main_Street_Lobby\n"
                           "FTP_HOST=first.example\n"
                           "FTP_HOST=second.example\n"
                           "FTP_HOST=\n"
                           "FTP_USER_NAME=  user_1  \n"
                           "FTP_PASSWORD=\n"),
              0);
    EXPECT_TRUE(boxes.empty());
    EXPECT_STREQ(ps.SITE_ID_STRING, "Main Street Lobby");
    EXPECT_STREQ(ps.FTP_HOST, "second.example");
    EXPECT_STREQ(ps.FTP_USER_NAME, "user_1") << "underscores stay in FTP texts";
    EXPECT_STREQ(ps.FTP_PASSWORD, "WyRomb7");

    resetPlayerState();
    useProgramFolder();
    EXPECT_EQ(readSettings("FTP_PASSWORD=pa#ss word\n"), 0);
    EXPECT_STREQ(ps.FTP_PASSWORD, "pa#ss word") << "a '#' after column 1 is part of the value";
}

// The optional transfer keys: outside the sample, read when given, each bad
// value refused with its own message.
TEST_F(SettingsFileTest, TransferKeys) {
    struct Case {
        const char* line;
        const char* protocol;  // the fields afterwards, when the line is read
        const char* caFile;
        const char* hostKey;
        const char* message;  // else the message, "%s" for the file
    } cases[] = {
        {"FTP_PROTOCOL=ftps", "FTPS", "", "", nullptr},
        {"FTP_PROTOCOL=  SFTP ", "SFTP", "", "", nullptr},
        {"FTP_PROTOCOL=FTP", "FTP", "", "", nullptr},
        {"FTP_PROTOCOL=", "", "", "", nullptr},
        {"FTP_CA_FILE=/etc/ssl/site ca.pem", "", "/etc/ssl/site ca.pem", "", nullptr},
        {"SFTP_HOST_KEY_SHA256=SHA256:VVG5Dzlrw0t2ffd7o1IC7rcz8jJQSaSqZgz7+p1aj4I", "", "",
         "VVG5Dzlrw0t2ffd7o1IC7rcz8jJQSaSqZgz7+p1aj4I", nullptr},
        {"SFTP_HOST_KEY_SHA256=VVG5Dzlrw0t2ffd7o1IC7rcz8jJQSaSqZgz7+p1aj4I=", "", "",
         "VVG5Dzlrw0t2ffd7o1IC7rcz8jJQSaSqZgz7+p1aj4I", nullptr},
        {"FTP_PROTOCOL=SCP", "", "", "", "ERROR, FTP_PROTOCOL=SCP In %s Line 1 Must Be FTP, FTPS Or SFTP"},
        {"SFTP_HOST_KEY_SHA256=VVG5Dzlrw0t2ffd7o1IC7rcz8jJQSaSqZgz7+p1aj4", "", "", "",
         "ERROR, SFTP_HOST_KEY_SHA256=VVG5Dzlrw0t2ffd7o1IC7rcz8jJQSaSqZgz7+p1aj4 In %s Line 1 Must Be The Host "
         "Key's SHA256 Fingerprint (43 Base64 Characters)"},
        {"SFTP_HOST_KEY_SHA256=MD5:VVG5Dzlrw0t2ffd7o1IC7rcz8jJQSaSqZgz7+p1aj4I", "", "", "",
         "ERROR, SFTP_HOST_KEY_SHA256=MD5:VVG5Dzlrw0t2ffd7o1IC7rcz8jJQSaSqZgz7+p1aj4I In %s Line 1 Must Be The "
         "Host Key's SHA256 Fingerprint (43 Base64 Characters)"},
        {"FTP_PROTOKOL=FTPS", "", "", "", "ERROR, Unknown line 1 FTP_PROTOKOL=FTPS in %s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        resetPlayerState();
        useProgramFolder();
        std::remove(ps.programLogPath);
        boxes.clear();
        int result = readSettings(std::string("#\n") + c.line + "\nDEBUG_LOGGING=Y\n");
        if (c.message == nullptr) {
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(boxes.empty());
            EXPECT_STREQ(ps.FTP_PROTOCOL, c.protocol);
            EXPECT_STREQ(ps.FTP_CA_FILE, c.caFile);
            EXPECT_STREQ(ps.SFTP_HOST_KEY_SHA256, c.hostKey);
            EXPECT_EQ(ps.DEBUG_LOGGING, 1);
        } else {
            std::string expected = c.message;
            expected.replace(expected.find("%s"), 2, path());
            EXPECT_EQ(result, 1);
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, expected);
            EXPECT_EQ(programLogTexts().back(), expected);
        }
    }
}

TEST_F(SettingsFileTest, LongPhysicalLinesAreReadInPiecesOf298) {
    // A comment of 400 characters: its second piece no longer starts with '#'.
    EXPECT_EQ(readSettings("#" + std::string(399, 'c') + "\nSLIDE_SHOW=10\n"), 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "ERROR, Unknown line 1 " + std::string(102, 'c') + " in " + path());

    // 297 characters of text and the line end fit one piece.
    resetPlayerState();
    useProgramFolder();
    boxes.clear();
    std::string value(297 - 9, 'h');
    EXPECT_EQ(readSettings("FTP_HOST=" + value + "\nSLIDE_SHOW=10\n"), 1);
    ASSERT_EQ(boxes.size(), 1u) << "the value is too long, but the line is read whole";
    EXPECT_NE(boxes[0].text.find("Line 0 Must Be Less Than 255"), std::string::npos);
}

TEST(TextHelpers, TrimAndUnderscores) {
    struct Case {
        const char* input;
        void (*helper)(char*);
        const char* expected;
    } cases[] = {
        {"  a b \t\r\n", trimTrailingBlanks, "  a b"},
        {"\x01\x1f a", trimTrailingBlanks, "\x01\x1f a"},
        {"   ", trimTrailingBlanks, ""},
        {"abc\xe9", trimTrailingBlanks, "abc\xe9"},
        {" \t\x01x y ", trimLeadingBlanks, "x y "},
        {"  ", trimLeadingBlanks, ""},
        {"\xe9x", trimLeadingBlanks, "\xe9x"},
        {"a_b__c", underscoresToBlanks, "a b  c"},
    };
    for (const Case& c : cases) {
        char buffer[32];
        std::strcpy(buffer, c.input);
        c.helper(buffer);
        EXPECT_STREQ(buffer, c.expected) << c.input;
    }
}
