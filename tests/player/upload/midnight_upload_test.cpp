// Midnight during a transfer run: the rotation fills the pending slots while
// the run is still sending what they held before.
#include <gtest/gtest.h>

#include "support/transfer_fixture.h"

namespace {

// --- midnight during a run -----------------------------------------------------

// A run of the day before still works when the hour turns to 0: its copies
// have waited all day because every run failed, and midnight turns the 4th's
// logs into the next copies.
class MidnightTest : public TransferTest {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        ps.ENABLE_SHOW_LOGGING = 1;
        server.folders.insert("Main Street");
        pendShowLog();
        pendProgramLog();
        writeShowLog("slide2.jpg");
        writeProgramLog("a line of the 4th");
    }

    // Midnight strikes when the run reaches the `occurrence`th `event`: an FTP
    // operation or a status text of the run.
    void midnightAt(const std::string& event, int occurrence) {
        auto strike = [this, event, occurrence](const std::string& seen) {
            if (seen == event && ++seenCount == occurrence) midnight();
        };
        server.onCall = strike;
        console.onCaption = strike;
    }

    // What the time thread does when the hour turns to 0.
    void midnight() {
        clock.set(2011, 1, 5, 0, 0, 0);
        rotateProgramLog();
        rotateShowLog();
        ps.transferRequested = 1;
        midnightPassed = true;
    }

    void runAgain() {
        server.onCall = nullptr;
        console.onCaption = nullptr;
        server.refuse.clear();
        server.calls.clear();
        takeStatuses();
        run();
    }

    // The names of the remote files the run sent, in order.
    Lines sentNames() const {
        Lines names;
        for (const std::string& upload : uploads()) names.push_back(upload.substr(upload.rfind('/') + 1));
        return names;
    }

    std::string logs() const { return folder + "/Logs/"; }

    int seenCount = 0;
    bool midnightPassed = false;
};

struct MidnightCase {
    const char* name;
    std::string event;  // midnight strikes at this FTP operation or status text
    int occurrence;
    Lines sent;         // by the run midnight fell into
    Lines left;         // then the names in the show-log and the program-log slot
    Lines sentNext;     // by the next run
};

void PrintTo(const MidnightCase& c, std::ostream* os) { *os << c.name; }

class MidnightDuringARunTest : public MidnightTest, public testing::WithParamInterface<MidnightCase> {};

TEST_P(MidnightDuringARunTest, NewDaysCopiesStayPendingForTheNextRun) {
    const MidnightCase& c = GetParam();
    midnightAt(c.event, c.occurrence);

    run();

    ASSERT_TRUE(midnightPassed);
    EXPECT_EQ(sentNames(), c.sent);
    EXPECT_EQ((Lines{ps.pendingShowLogName, ps.pendingProgramLogName}), c.left);
    for (const auto& [path, name] : {std::pair{ps.pendingShowLogPath, ps.pendingShowLogName},
                                     std::pair{ps.pendingProgramLogPath, ps.pendingProgramLogName}}) {
        EXPECT_EQ(std::string(path), name[0] ? logs() + name : "");
    }
    EXPECT_EQ(ps.transferRequested, 1) << "midnight's request outlives the run";
    EXPECT_EQ(takeStatuses().back(), (Status{"Auto Transfer Completed", kStatusGreen}));

    runAgain();

    EXPECT_EQ(sentNames(), c.sentNext);
    EXPECT_EQ(ps.transferRequested, 0);
    EXPECT_STREQ(ps.pendingShowLogPath, "");
    EXPECT_STREQ(ps.pendingProgramLogPath, "");
    // Every file on the server is the local copy of its name, whole.
    for (const auto& [remote, content] : server.files) {
        EXPECT_TRUE(content == readFile(logs() + remote.substr(remote.find('/') + 1))) << remote;
    }
    EXPECT_EQ(withoutStamp(readLines(logs() + "VidShows-20110104.Log").back()), "slide2.jpg");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MidnightDuringARunTest,
    testing::Values(
        // The rotation drops the day before's program-log copy from its slot
        // before the run reaches it; the run sends the new one in its place,
        // and the next run sends the dropped one first, as the older day.
        MidnightCase{"duringTheShowLogUpload",
                     "APPE",
                     1,
                     {"VidShows-20110103.Log", "Tovashel-20110104.Log"},
                     {"VidShows-20110104.Log", ""},
                     {"Tovashel-20110103.Log", "VidShows-20110104.Log"}},
        MidnightCase{"duringTheProgramLogUpload",
                     "APPE",
                     2,
                     {"VidShows-20110103.Log", "Tovashel-20110103.Log"},
                     {"VidShows-20110104.Log", "Tovashel-20110104.Log"},
                     {"VidShows-20110104.Log", "Tovashel-20110104.Log"}},
        MidnightCase{"afterTheLastUpload",
                     "Auto Transfer Completed",
                     1,
                     {"VidShows-20110103.Log", "Tovashel-20110103.Log"},
                     {"VidShows-20110104.Log", "Tovashel-20110104.Log"},
                     {"VidShows-20110104.Log", "Tovashel-20110104.Log"}}),
    [](const testing::TestParamInfo<MidnightCase>& info) { return info.param.name; });

struct DroppedCase {
    const char* name;
    bool showLogToday;  // the 4th has a show log to rotate
    std::string left;   // in the show-log slot after midnight
    Lines sentNext;     // by the next run
};

void PrintTo(const DroppedCase& c, std::ostream* os) { *os << c.name; }

const std::string kShowRemoteOfThe3rd = "Main Street/VidShows-20110103.Log";

class DroppedAtMidnightTest : public MidnightTest, public testing::WithParamInterface<DroppedCase> {};

// The day before's copy leaves its slot at midnight even while its upload is
// under way; when that upload fails it is not pending again, but its file
// stays in Logs and the next run sends it, before the new day's.
TEST_P(DroppedAtMidnightTest, FailedUploadOfTheDayBeforeLeavesTheSlotAsMidnightMadeIt) {
    const DroppedCase& c = GetParam();
    ps.AUTO_TRANSFER_MODE = 1;
    if (!c.showLogToday) std::filesystem::remove(ps.showLogPath);
    server.refuse["APPE"] = "550 Denied.";
    midnightAt("APPE", 1);

    run();

    ASSERT_TRUE(midnightPassed);
    EXPECT_EQ(programLogTexts(), (Lines{"Video Player Log", "ftpSendFile Got An Exception 550 Denied.",
                                        "FTP File Transfer Failed on " + showCopy()}))
        << "the failure names the file that was being sent";
    EXPECT_EQ(ps.pendingShowLogName, c.left);
    EXPECT_TRUE(std::filesystem::exists(showCopy()));
    EXPECT_EQ(ps.transferRequested, 1);

    runAgain();

    EXPECT_EQ(sentNames(), c.sentNext);
    EXPECT_EQ(server.files[kShowRemoteOfThe3rd], kShowLog);
    EXPECT_EQ(ps.transferRequested, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, DroppedAtMidnightTest,
                         testing::Values(DroppedCase{"replacedByTheNewDay", true, "VidShows-20110104.Log",
                                                     {"VidShows-20110103.Log", "VidShows-20110104.Log"}},
                                         DroppedCase{"noShowLogToday", false, "", {"VidShows-20110103.Log"}}),
                         [](const testing::TestParamInfo<DroppedCase>& info) { return info.param.name; });

}  // namespace
