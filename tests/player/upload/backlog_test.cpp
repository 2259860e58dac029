// Days the server lacks, against an FTP client held in memory: which dated
// logs in Logs a run sends, in which order, whole or in place of what the
// server holds, and what it remembers so that it never looks them up again.
#include <gtest/gtest.h>

#include "player/base/pending_logs.h"
#include "support/transfer_fixture.h"

namespace {

const std::string kSite = "Main Street/";

// A day's log whose lines name the file, so that a file sent under the wrong
// name, twice or in part shows.
std::string dayLog(const std::string& name, int lines) {
    std::string text = name.rfind("VidShows", 0) == 0 ? "Video Player Log For Site Main Street\r\n" : "Video Player Log\r\n";
    for (int i = 0; i < lines; ++i) text += "01/0" + name.substr(16, 1) + "/11 10:00:" + std::to_string(10 + i) + " " + name + "\r\n";
    return text;
}

class BacklogTest : public TransferTest {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        server.folders.insert("Main Street");
    }

    // A dated copy in Logs that is in no slot: the slot that held it was
    // emptied by a later midnight, or it was lost with a restart.
    std::string dated(const std::string& name, int lines = 3) {
        writeFile(logs() + name, dayLog(name, lines));
        return readFile(logs() + name);
    }

    std::string logs() const { return folder + "/Logs/"; }
    std::string list() const { return readFile(logs() + "Uploaded.Lst"); }

    Lines sizeCalls() const {
        Lines out;
        for (const std::string& call : server.calls) {
            if (call.rfind("SIZE ", 0) == 0) out.push_back(call.substr(5 + kSite.size()));
        }
        return out;
    }

    // "APPE name" or "STOR name", in the order sent.
    Lines sent() const {
        Lines out;
        for (const std::string& call : uploads()) out.push_back(call.substr(0, 5) + call.substr(call.rfind('/') + 1));
        return out;
    }

    void runAgain() {
        server.calls.clear();
        takeStatuses();
        run();
    }
};

TEST_F(BacklogTest, EveryDayTheServerLacksArrivesWholeAndOnceOldestFirstBeforeTheDayJustEnded) {
    const std::string whole = dated("VidShows-20110101.Log");
    server.files[kSite + "VidShows-20110101.Log"] = whole;
    dated("Tovashel-20110101.Log");
    const std::string partly = dated("VidShows-20110102.Log", 8);
    server.files[kSite + "VidShows-20110102.Log"] = partly.substr(0, 50);  // an upload that broke off
    const std::string doubled = dated("Tovashel-20110102.Log");
    server.files[kSite + "Tovashel-20110102.Log"] = doubled + doubled;  // appended twice by an older player
    dated("VidShows-20110103.Log");
    // Confirmed by an earlier run: not looked up again, though the server has
    // since lost it (the head office took it away).
    const std::string confirmed = dated("Tovashel-20110103.Log");
    writeFile(logs() + "Uploaded.Lst", "Tovashel-20110103.Log " + std::to_string(confirmed.size()) + "\n");
    // The day just ended, as midnight's rotation left it.
    dated("VidShows-20110104.Log");
    fillPendingLog(PendingLog::Show, (logs() + "VidShows-20110104.Log").c_str(), "VidShows-20110104.Log");
    dated("Tovashel-20110104.Log");
    fillPendingLog(PendingLog::Program, (logs() + "Tovashel-20110104.Log").c_str(), "Tovashel-20110104.Log");

    run();

    EXPECT_EQ(sizeCalls(), (Lines{"VidShows-20110101.Log", "Tovashel-20110101.Log", "VidShows-20110102.Log",
                                  "Tovashel-20110102.Log", "VidShows-20110103.Log"}));
    EXPECT_EQ(sent(), (Lines{"APPE Tovashel-20110101.Log", "STOR VidShows-20110102.Log", "STOR Tovashel-20110102.Log",
                             "APPE VidShows-20110103.Log", "APPE VidShows-20110104.Log", "APPE Tovashel-20110104.Log"}));
    for (const char* name : {"VidShows-20110101.Log", "Tovashel-20110101.Log", "VidShows-20110102.Log",
                             "Tovashel-20110102.Log", "VidShows-20110103.Log", "VidShows-20110104.Log",
                             "Tovashel-20110104.Log"}) {
        EXPECT_EQ(server.files[kSite + name], readFile(logs() + name)) << name;
    }
    EXPECT_EQ(server.files.count(kSite + "Tovashel-20110103.Log"), 0u);
    EXPECT_EQ(programLogTexts(),
              (Lines{"Video Player Log", "Sending Earlier Log Tovashel-20110101.Log",
                     "Sending Earlier Log VidShows-20110102.Log Again, The Server Holds 50 Of " +
                         std::to_string(partly.size()) + " Bytes",
                     "Sending Earlier Log Tovashel-20110102.Log Again, The Server Holds " +
                         std::to_string(2 * doubled.size()) + " Of " + std::to_string(doubled.size()) + " Bytes",
                     "Sending Earlier Log VidShows-20110103.Log"}));
    EXPECT_EQ(takeStatuses().back(), (Status{"Auto Transfer Completed", kStatusGreen}));
    EXPECT_EQ(ps.transferRequested, 0);
    std::string expected;
    for (const char* name : {"Tovashel-20110101.Log", "Tovashel-20110102.Log", "Tovashel-20110103.Log",
                             "Tovashel-20110104.Log", "VidShows-20110101.Log", "VidShows-20110102.Log",
                             "VidShows-20110103.Log", "VidShows-20110104.Log"}) {
        expected += std::string(name) + " " + std::to_string(readFile(logs() + name).size()) + "\n";
    }
    EXPECT_EQ(list(), expected);

    // What is confirmed is on disk: the next run, as after a restart, asks
    // nothing and sends nothing.
    resetBrokenUpload();
    ps.transferRequested = 1;
    runAgain();
    EXPECT_EQ(sizeCalls(), (Lines{}));
    EXPECT_EQ(sent(), (Lines{}));
    EXPECT_EQ(takeStatuses().back(), (Status{"Auto Transfer Completed", kStatusGreen}));
}

TEST_F(BacklogTest, LogThatChangedSinceItWasConfirmedIsLookedUpAgain) {
    const std::string content = dated("VidShows-20110101.Log");
    writeFile(logs() + "Uploaded.Lst", "VidShows-20110101.Log " + std::to_string(content.size() - 1) + "\n");
    server.files[kSite + "VidShows-20110101.Log"] = content;
    run();
    EXPECT_EQ(sizeCalls(), (Lines{"VidShows-20110101.Log"}));
    EXPECT_EQ(sent(), (Lines{}));
    EXPECT_EQ(list(), "VidShows-20110101.Log " + std::to_string(content.size()) + "\n");
}

struct ModeCase {
    const char* name;
    int mode;
    Lines sent;
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class BacklogModeTest : public BacklogTest, public testing::WithParamInterface<ModeCase> {};

TEST_P(BacklogModeTest, OnlyTheLogsTheModeUploadsAreSent) {
    const ModeCase& c = GetParam();
    ps.AUTO_TRANSFER_MODE = c.mode;
    dated("Tovashel-20110101.Log");
    dated("VidShows-20110101.Log");
    // Neither the logs being written nor other files in Logs are dated copies.
    writeFile(ps.programLogPath, "Video Player Log\r\n");
    writeFile(ps.showLogPath, "Video Player Log For Site Main Street\r\n");
    dated("VidShows-2011010.Log");
    dated("vidshows-20110101.log");
    dated("VidShows-20110101.Log.bak");

    run();

    EXPECT_EQ(sent(), c.sent);
    EXPECT_EQ(ps.transferRequested, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, BacklogModeTest,
                         testing::Values(ModeCase{"showLog", 1, {"APPE VidShows-20110101.Log"}},
                                         ModeCase{"programLog", 2, {"APPE Tovashel-20110101.Log"}},
                                         ModeCase{"both", 3, {"APPE VidShows-20110101.Log", "APPE Tovashel-20110101.Log"}},
                                         ModeCase{"neither", 4, {}}),
                         [](const testing::TestParamInfo<ModeCase>& info) { return info.param.name; });

// A run that fails in the backlog ends there, as at any failed step; the next
// run sends only what is still owed, and the day just ended after it.
TEST_F(BacklogTest, FailedUploadEndsTheRunAndTheNextSendsOnlyWhatIsLeft) {
    dated("VidShows-20110101.Log");
    dated("VidShows-20110102.Log");
    pendShowLog();
    ps.AUTO_TRANSFER_MODE = 1;
    server.onCall = [this](const std::string& operation) {
        if (operation == "APPE" && !server.files.empty()) server.refuse["APPE"] = "451 Disk full.";
    };

    run();

    EXPECT_EQ(sent(), (Lines{"APPE VidShows-20110101.Log", "APPE VidShows-20110102.Log"}));
    EXPECT_EQ(programLogTexts(),
              (Lines{"Video Player Log", "Sending Earlier Log VidShows-20110101.Log",
                     "Sending Earlier Log VidShows-20110102.Log", "ftpSendFile Got An Exception 451 Disk full.",
                     "FTP File Transfer Failed on " + logs() + "VidShows-20110102.Log"}));
    EXPECT_EQ(takeStatuses().back(), (Status{"File Transfer Failed", kStatusMagenta}));
    EXPECT_EQ(ps.transferRequested, 1);
    EXPECT_EQ(ps.pendingShowLogPath, showCopy());

    server.onCall = nullptr;
    server.refuse.clear();
    runAgain();

    EXPECT_EQ(sizeCalls(), (Lines{"VidShows-20110102.Log"}));
    EXPECT_EQ(sent(), (Lines{"APPE VidShows-20110102.Log", "APPE VidShows-20110103.Log"}));
    for (const char* name : {"VidShows-20110101.Log", "VidShows-20110102.Log", "VidShows-20110103.Log"}) {
        EXPECT_EQ(server.files[kSite + name], readFile(logs() + name)) << name;
    }
    EXPECT_EQ(ps.transferRequested, 0);
}

// Its refusal is one line a run, however many days wait.
TEST_F(BacklogTest, ServerThatCannotTellASizeGetsTheWholeFilesInPlaceOfItsOwn) {
    const std::string content = dated("VidShows-20110101.Log");
    server.files[kSite + "VidShows-20110101.Log"] = content.substr(0, 10);
    const std::string second = dated("Tovashel-20110101.Log");
    const std::string third = dated("VidShows-20110102.Log");
    server.refuse["SIZE"] = "500 Unknown command.";
    run();
    EXPECT_EQ(programLogTexts(), (Lines{"Video Player Log", "ftpFileSize Got An Exception 500 Unknown command.",
                                        "Sending Earlier Log VidShows-20110101.Log",
                                        "Sending Earlier Log Tovashel-20110101.Log",
                                        "Sending Earlier Log VidShows-20110102.Log"}));
    EXPECT_EQ(sizeCalls(), (Lines{"VidShows-20110101.Log"}));
    EXPECT_EQ(sent(), (Lines{"STOR VidShows-20110101.Log", "STOR Tovashel-20110101.Log", "STOR VidShows-20110102.Log"}));
    EXPECT_EQ(server.files[kSite + "VidShows-20110101.Log"], content);
    EXPECT_EQ(server.files[kSite + "Tovashel-20110101.Log"], second);
    EXPECT_EQ(server.files[kSite + "VidShows-20110102.Log"], third);
    EXPECT_EQ(ps.transferRequested, 0);
}

TEST_F(BacklogTest, StopDuringTheBacklogSendsNothingMore) {
    dated("VidShows-20110101.Log");
    dated("VidShows-20110102.Log");
    server.onCall = [](const std::string& operation) {
        if (operation == "APPE") ps.stopRequested = 1;
    };
    run();
    EXPECT_EQ(sent(), (Lines{"APPE VidShows-20110101.Log"}));
    EXPECT_EQ(ps.transferRequested, 1);
    EXPECT_EQ(server.calls.back(), "QUIT");
}

}  // namespace
