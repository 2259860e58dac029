// The transfer run against an FTP client held in memory: which logs go up in
// which mode, every log line and status text, the retries and the shutdown.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <system_error>

#include "support/transfer_fixture.h"

namespace {

// --- a whole run ------------------------------------------------------------

struct ModeCase {
    // gtest appends this to the test's name, so it must be unique within the suite and consist of
    // letters, digits or underscores.
    const char* name;
    // 1 sends the show log, 2 the program log, 3 both and 4 neither, as the cases below spell out.
    int mode;
    bool showPending;
    bool programPending;
    Lines sent;             // remote files, in the order they are sent
    bool showSlotLeft;      // the show-log slot is still filled afterwards
    bool programSlotLeft;
};

// gtest finds this overload by argument-dependent lookup, so it has to stay in the namespace of
// ModeCase. Without it a failed case would be printed as raw bytes.
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class ModeTest : public TransferTest, public testing::WithParamInterface<ModeCase> {};

TEST_P(ModeTest, RunSendsWhatTheModeAsksForAndCompletes) {
    const ModeCase& c = GetParam();
    ps.AUTO_TRANSFER_MODE = c.mode;
    server.folders.insert("Main Street");
    if (c.showPending) pendShowLog();
    if (c.programPending) pendProgramLog();

    run();

    // Both lists are sorted before they are compared, so this check tells which files arrived but
    // not in what order.
    Lines sent;
    for (const auto& [path, content] : server.files) sent.push_back(path);
    std::sort(sent.begin(), sent.end());
    Lines expected = c.sent;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sent, expected);
    // Two files are expected in the "both" case alone, and there the show log must go up before
    // the program log. The uploads use APPE, which adds to a remote file where STOR would replace
    // it.
    if (c.sent.size() == 2) {
        EXPECT_EQ(uploads(), (Lines{"APPE " + showCopy() + " -> Main Street/VidShows-20110103.Log",
                                    "APPE " + programCopy() + " -> Main Street/Tovashel-20110103.Log"}));
    }
    // The expected bytes are picked by the remote name, so two logs sent under each other's names
    // would fail here.
    for (const auto& [path, content] : server.files) {
        EXPECT_EQ(content, path.find("VidShows") != std::string::npos ? kShowLog : kProgramLog);
    }
    // A slot counts as empty when its first byte is zero. Path and name are checked apart because
    // they must be cleared or kept together: a path without its name could not be sent by a later
    // run.
    EXPECT_EQ(ps.pendingShowLogPath[0] != '\0', c.showSlotLeft);
    EXPECT_EQ(ps.pendingShowLogName[0] != '\0', c.showSlotLeft);
    EXPECT_EQ(ps.pendingProgramLogPath[0] != '\0', c.programSlotLeft);
    EXPECT_EQ(ps.pendingProgramLogName[0] != '\0', c.programSlotLeft);
    EXPECT_EQ(takeStatuses().back(), (Status{"Auto Transfer Completed", kStatusGreen}));
    // The request is dropped after a completed run even when nothing was pending, otherwise the
    // same transfer would be due again.
    EXPECT_EQ(ps.transferRequested, 0);
    EXPECT_EQ(server.calls.back(), "QUIT");
    EXPECT_EQ(ps.ftpConnected, 0);
    EXPECT_EQ(ps.transferThread, nullptr);
}

const std::string kShowRemote = "Main Street/VidShows-20110103.Log";
const std::string kProgramRemote = "Main Street/Tovashel-20110103.Log";

// In modes 1 and 2 with both logs pending, the slot of the log that was not asked for is emptied
// as well, although that log is not sent. Mode 4 is the one that leaves filled slots as they were.
INSTANTIATE_TEST_SUITE_P(
    Modes, ModeTest,
    testing::Values(
        ModeCase{"showLog", 1, true, true, {kShowRemote}, false, false},
        ModeCase{"showLogNothingPending", 1, false, false, {}, false, false},  // show logging off: nothing to send
        ModeCase{"programLog", 2, true, true, {kProgramRemote}, false, false},
        ModeCase{"programLogNothingPending", 2, false, false, {}, false, false},
        ModeCase{"both", 3, true, true, {kShowRemote, kProgramRemote}, false, false},
        ModeCase{"bothOnlyProgramPending", 3, false, true, {kProgramRemote}, false, false},
        ModeCase{"bothNothingPending", 3, false, false, {}, false, false},
        ModeCase{"neither", 4, true, true, {}, true, true}),  // sends neither, drops neither
    [](const testing::TestParamInfo<ModeCase>& info) { return info.param.name; });

TEST_F(TransferTest, RunReportsEachStepInItsColour) {
    server.folders.insert("Main Street");
    pendShowLog();
    pendProgramLog();
    run();
    EXPECT_EQ(takeStatuses(), (std::vector<Status>{{"FTP Connected", kStatusYellow},
                                                   {"File Transfer Started", kStatusYellow},
                                                   {"File Transfered Completed", kStatusYellow},
                                                   {"File Transfer Started", kStatusYellow},
                                                   {"File Transfered Completed", kStatusYellow},
                                                   {"Auto Transfer Completed", kStatusGreen}}));
    EXPECT_EQ(server.calls.front(), "connect ftp.example.com player Secret7");
    // The run pauses exactly once, however many files it sends; a second pause would show up here
    // as another entry.
    EXPECT_EQ(sleeps, (std::vector<int>{50}));
    // A run without errors leaves the program log untouched, without even its "Video Player Log"
    // heading, as DEBUG_LOGGING is not switched on here.
    EXPECT_EQ(programLogTexts(), (Lines{}));
}

TEST_F(TransferTest, DebugLoggingFramesTheRun) {
    // Both values must switch the logging on, so a test for exactly 1 in the player would fail the
    // first round.
    for (int debug : {-1, 1}) {
        // The log is removed before the run so that the second round starts with the heading again
        // and does not see the lines of the first.
        std::filesystem::remove(ps.programLogPath);
        ps.DEBUG_LOGGING = debug;
        run();
        EXPECT_EQ(programLogTexts(), (Lines{"Video Player Log", "XferThread Started", "XferThread Finished"}));
    }
}

// --- connect ----------------------------------------------------------------

TEST_F(TransferTest, RefusedLoginIsShownInMagentaAndTheNextRunTriesAgain) {
    server.folders.insert("Main Street");
    pendShowLog();
    // Refusals are keyed by operation name, and the text given here must come back unchanged
    // behind the "ftpConnect Got An Exception" prefix, in the log as well as in the status.
    server.refuse["connect"] = "FTP Exception: Login denied: 530 Authentication failed.";

    run();

    EXPECT_EQ(programLogTexts(),
              (Lines{"Video Player Log",
                     "ftpConnect Got An Exception FTP Exception: Login denied: 530 Authentication failed."}));
    EXPECT_EQ(takeStatuses(),
              (std::vector<Status>{
                  {"ftpConnect Got An Exception FTP Exception: Login denied: 530 Authentication failed.", kStatusMagenta}}));
    // The request and the slot both survive the failed login. They are what lets the second run
    // below send the log without anyone pending it again.
    EXPECT_EQ(ps.transferRequested, 1);
    EXPECT_NE(ps.pendingShowLogPath[0], '\0');
    EXPECT_EQ(ps.ftpConnected, 0);
    EXPECT_EQ(server.calls.back(), "connect ftp.example.com player Secret7");  // nothing to disconnect

    server.refuse.clear();
    run();
    EXPECT_EQ(server.files[kShowRemote], kShowLog);
    EXPECT_EQ(ps.transferRequested, 0);
}

TEST_F(TransferTest, PasswordNeverReachesALogLineOrAStatus) {
    // The password occurs twice, so masking just the first occurrence would fail. The user name
    // next to it has to stay readable.
    server.refuse["connect"] = "530 Login incorrect for player/Secret7 (Secret7)";
    run();
    // Six stars stand for a password of seven characters, so the mask does not follow the
    // password's length.
    const std::string masked = "ftpConnect Got An Exception 530 Login incorrect for player/****** (******)";
    EXPECT_EQ(programLogTexts().back(), masked);
    EXPECT_EQ(takeStatuses(), (std::vector<Status>{{masked, kStatusMagenta}}));
    // The raw file is searched too, because the helpers above look at the message texts and not at
    // everything that was written.
    EXPECT_EQ(readFile(ps.programLogPath).find("Secret7"), std::string::npos);
}

TEST_F(TransferTest, MissingClientFailsTheConnect) {
    // With no client to call, the connect must fail through the same route as a refused login,
    // keeping the request for a later run.
    changeSeams([](Seams& seams) { seams.ftpClient = nullptr; });
    run();
    EXPECT_EQ(programLogTexts().back(), "ftpConnect Got An Exception No FTP client installed");
    EXPECT_EQ(ps.transferRequested, 1);
}

TEST_F(TransferTest, ConnectWhileConnectedFailsWithoutAWord) {
    // The flag is set by hand, without a login, so that a connect which ignored it would show up
    // as a call on the fake server.
    ps.ftpConnected = 1;
    EXPECT_EQ(ftpConnect(), 1);
    EXPECT_TRUE(server.calls.empty());
    EXPECT_TRUE(takeStatuses().empty());
}

// --- uploads ----------------------------------------------------------------

TEST_F(TransferTest, FailedUploadKeepsItsSlotAndTheNextRunSendsOnlyWhatIsLeft) {
    server.folders.insert("Main Street");
    pendShowLog();
    pendProgramLog();
    // The hook runs before the fake looks up its refusals. The first APPE finds no remote file and
    // passes; the second finds the show log there and arms the refusal that hits that same call.
    server.onCall = [this](const std::string& operation) {
        if (operation == "APPE" && !server.files.empty()) server.refuse["APPE"] = "FTP Exception: Data transfer failed: 451 Disk full.";
    };

    run();

    EXPECT_EQ(programLogTexts(), (Lines{"Video Player Log",
                                        "ftpSendFile Got An Exception FTP Exception: Data transfer failed: 451 Disk full.",
                                        "FTP File Transfer Failed on " + programCopy()}));
    EXPECT_EQ(takeStatuses(), (std::vector<Status>{{"FTP Connected", kStatusYellow},
                                                   {"File Transfer Started", kStatusYellow},
                                                   {"File Transfered Completed", kStatusYellow},
                                                   {"File Transfer Started", kStatusYellow},
                                                   {"File Transfer Failed", kStatusMagenta}}));
    EXPECT_EQ(ps.pendingShowLogPath[0], '\0');
    // The failed log keeps path and name while the show log's slot was emptied right after its own
    // success. Clearing both at the end of the run instead would send the show log twice.
    EXPECT_EQ(ps.pendingProgramLogPath, programCopy());
    EXPECT_EQ(ps.pendingProgramLogName, std::string("Tovashel-20110103.Log"));
    EXPECT_EQ(ps.transferRequested, 1);
    // The upload flag must be reset on failure as well, since ftpSendFile refuses to start while
    // it is set.
    EXPECT_EQ(ps.ftpTransferActive, 0);
    EXPECT_EQ(server.calls.back(), "QUIT");

    server.onCall = nullptr;
    server.refuse.clear();
    // The calls of the first run are forgotten here, so that uploads() below lists the second run
    // alone.
    server.calls.clear();
    run();
    EXPECT_EQ(uploads(), (Lines{"APPE " + programCopy() + " -> " + kProgramRemote}));
    // The show log is still there exactly once; a second APPE of it would have doubled the
    // content.
    EXPECT_EQ(server.files[kShowRemote], kShowLog);
    EXPECT_EQ(server.files[kProgramRemote], kProgramLog);
    EXPECT_EQ(ps.transferRequested, 0);
}

TEST_F(TransferTest, UploadBrokenMidwayIsReplacedWholeByTheRetry) {
    server.folders.insert("Main Street");
    ps.AUTO_TRANSFER_MODE = 1;
    pendShowLog();
    // The fake stores half of the file and then fails, which leaves a part on the server.
    // Appending the log again would give that half followed by the whole log, so the retry has to
    // replace the file.
    server.breakNextUpload = true;
    run();
    ASSERT_EQ(server.files[kShowRemote], std::string(kShowLog).substr(0, std::string(kShowLog).size() / 2));
    // Entry 0 is the heading of the log file, so the first message of the run is entry 1.
    EXPECT_EQ(programLogTexts()[1], "ftpSendFile Got An Exception Connection reset by peer");

    // The replacing upload fails too, before any byte: the run after it must
    // still replace, because the part is still there.
    server.refuse["STOR"] = "FTP Exception: STOR command failed: 450 Busy.";
    run();
    server.refuse.clear();
    run();

    // One upload for each of the three runs: APPE for the first try, a STOR that is refused, and
    // the STOR that succeeds. Going back to APPE after the refused STOR would append to the half
    // file.
    EXPECT_EQ(uploads(), (Lines{"APPE " + showCopy() + " -> " + kShowRemote, "STOR " + showCopy() + " -> " + kShowRemote,
                                "STOR " + showCopy() + " -> " + kShowRemote}));
    EXPECT_EQ(server.files[kShowRemote], kShowLog);
    EXPECT_EQ(ps.transferRequested, 0);
}

TEST_F(TransferTest, UploadRefusedBeforeAnyDataIsAppendedAgain) {
    server.folders.insert("Main Street");
    // This content must survive the retry. Replacing is right just when this player's own part is
    // on the server; here the refusal came before any byte, so a STOR would wipe out the earlier
    // lines.
    server.files[kShowRemote] = "an earlier part of the day\r\n";  // another player of the same site
    ps.AUTO_TRANSFER_MODE = 1;
    pendShowLog();
    server.refuse["APPE"] = "FTP Exception: APPE command failed: 550 Not enough privileges.";
    run();
    server.refuse.clear();
    run();
    EXPECT_EQ(uploads(), (Lines{"APPE " + showCopy() + " -> " + kShowRemote, "APPE " + showCopy() + " -> " + kShowRemote}));
    EXPECT_EQ(server.files[kShowRemote], std::string("an earlier part of the day\r\n") + kShowLog);
}

TEST_F(TransferTest, MissingLocalCopyFailsItsUpload) {
    server.folders.insert("Main Street");
    ps.AUTO_TRANSFER_MODE = 1;
    pendShowLog();
    // The slot still names the copy but the file is gone, so the upload fails on opening it
    // locally. The slot is kept as after a refusal by the server.
    std::filesystem::remove(showCopy());
    run();
    EXPECT_EQ(programLogTexts(), (Lines{"Video Player Log", "ftpSendFile Got An Exception Cannot open " + showCopy(),
                                        "FTP File Transfer Failed on " + showCopy()}));
    EXPECT_EQ(ps.pendingShowLogPath, showCopy());
}

TEST_F(TransferTest, SendFileNeedsAConnectionAndNoOtherUpload) {
    pendShowLog();
    // First without a connection, then with one but with another upload marked as active. Both are
    // refused with 1 before the client is called, and nothing is logged.
    EXPECT_EQ(ftpSendFile(ps.pendingShowLogPath, ps.pendingShowLogName), 1);
    ps.ftpConnected = 1;
    ps.ftpTransferActive = 1;
    EXPECT_EQ(ftpSendFile(ps.pendingShowLogPath, ps.pendingShowLogName), 1);
    EXPECT_TRUE(server.calls.empty());
    EXPECT_EQ(programLogTexts(), (Lines{}));
}

// --- shutdown -----------------------------------------------------------------

TEST_F(TransferTest, StopAfterTheConnectSendsNothing) {
    server.folders.insert("Main Street");
    pendShowLog();
    pendProgramLog();
    // The stop arrives while the connect is still in progress, so the login succeeds and the run
    // notices the stop afterwards. It must still send QUIT to close the connection it opened.
    server.onCall = [](const std::string& operation) {
        if (operation == "connect") ps.stopRequested = 1;
    };
    run();
    EXPECT_EQ(server.calls, (Lines{"connect ftp.example.com player Secret7", "QUIT"}));
    // Not even "FTP Connected" appears, because statuses are dropped once a stop is requested.
    EXPECT_TRUE(takeStatuses().empty());
    EXPECT_EQ(ps.transferRequested, 1);
}

TEST_F(TransferTest, StopDuringTheShowLogLeavesTheProgramLog) {
    server.folders.insert("Main Street");
    pendShowLog();
    pendProgramLog();
    // The stop comes in the middle of the first upload. That upload is finished and its slot
    // emptied; the second one is not begun and keeps its slot for the next run.
    server.onCall = [](const std::string& operation) {
        if (operation == "APPE") ps.stopRequested = 1;
    };
    run();
    EXPECT_EQ(uploads(), (Lines{"APPE " + showCopy() + " -> " + kShowRemote}));
    EXPECT_EQ(ps.pendingShowLogPath[0], '\0');
    EXPECT_EQ(ps.pendingProgramLogPath, programCopy());
    EXPECT_EQ(ps.transferRequested, 1);
    // "File Transfered Completed" is absent although the show log arrived: the stop was already
    // set when it would have been shown.
    EXPECT_EQ(takeStatuses(), (std::vector<Status>{{"FTP Connected", kStatusYellow}, {"File Transfer Started", kStatusYellow}}));
}

struct DisconnectCase {
    const char* name;
    int connected;
    int transferActive;
    Lines calls;
    std::vector<int> sleeps;
};

void PrintTo(const DisconnectCase& c, std::ostream* os) { *os << c.name; }

class DisconnectTest : public TransferTest, public testing::WithParamInterface<DisconnectCase> {};

// An active upload gets ABOR, a pause of 100 and then QUIT, in that order. An idle connection gets
// QUIT without a pause, and with no connection the client is not called.
TEST_P(DisconnectTest, AbortsAnUploadThenCloses) {
    const DisconnectCase& c = GetParam();
    ps.ftpConnected = c.connected;
    ps.ftpTransferActive = c.transferActive;
    ftpDisconnect();
    EXPECT_EQ(server.calls, c.calls);
    EXPECT_EQ(sleeps, c.sleeps);
    EXPECT_EQ(ps.ftpConnected, 0);
    EXPECT_EQ(ps.ftpTransferActive, c.connected ? 0 : c.transferActive);
}

INSTANTIATE_TEST_SUITE_P(Cases, DisconnectTest,
                         testing::Values(DisconnectCase{"notConnected", 0, 0, {}, {}},
                                         DisconnectCase{"idle", 1, 0, {"QUIT"}, {}},
                                         DisconnectCase{"uploading", 1, 1, {"ABOR", "QUIT"}, {100}}),
                         [](const testing::TestParamInfo<DisconnectCase>& info) { return info.param.name; });

// An error that no FTP step expects still ends the run through the disconnect.
TEST_F(TransferTest, UnexpectedErrorStillEndsTheRunCleanly) {
    server.folders.insert("Main Street");
    pendShowLog();
    // The error is thrown while the status is being displayed, after the login and outside any FTP
    // call. It is therefore logged under "XferThread", and the run must still disconnect and keep
    // its request.
    console.onCaption = [](const std::string& text) {
        if (text == "FTP Connected") throw std::runtime_error("console gone");
    };
    run();
    EXPECT_EQ(programLogTexts(), (Lines{"Video Player Log", "XferThread Got An Exception console gone"}));
    EXPECT_EQ(server.calls.back(), "QUIT");
    EXPECT_EQ(ps.ftpConnected, 0);
    EXPECT_EQ(ps.transferRequested, 1);
}

// --- status hand-over --------------------------------------------------------------

TEST_F(TransferTest, StatusIsShownOnTheMainThreadUnlessTooLongOrStopping) {
    int handedOver = 0;
    changeSeams([&](Seams& seams) {
        // Runs the step at once on the calling thread and counts it, which separates texts that
        // were handed over from texts dropped beforehand.
        seams.mainThread = [&](const std::function<void()>& step) {
            ++handedOver;
            step();
            return 0;
        };
    });
    // 399 characters and the terminating zero make 400 bytes, the longest text that is shown. One
    // character more and the status is dropped whole, not cut short. An empty text is still handed
    // over.
    showTransferStatus(std::string(399, 'x').c_str(), kStatusYellow);
    showTransferStatus(std::string(400, 'y').c_str(), kStatusYellow);
    showTransferStatus("", kStatusGreen);
    ps.stopRequested = 1;
    showTransferStatus("late", kStatusMagenta);

    // The two are the text of 399 characters and the empty one; the longer text and the one after
    // the stop do not reach the main thread.
    EXPECT_EQ(handedOver, 2);
    EXPECT_EQ(takeStatuses(), (std::vector<Status>{{std::string(399, 'x'), kStatusYellow}, {"", kStatusGreen}}));
}

// --- starting the thread ---------------------------------------------------------

TEST_F(TransferTest, SecondStartIsRefusedWhileOneRuns) {
    ps.transferThreadRunning = 1;
    bool started = false;
    changeSeams([&](Seams& seams) { seams.startUploadThread = [&](std::function<void()>) { started = true; }; });
    EXPECT_EQ(startTransferThread(), 1);
    EXPECT_FALSE(started);
    // The flag belongs to the run already in progress, so a refused start must not clear it.
    EXPECT_EQ(ps.transferThreadRunning, 1);
    EXPECT_EQ(programLogTexts(), (Lines{"Video Player Log", "startXferThread Already Running"}));
}

TEST_F(TransferTest, ThreadThatCannotBeCreatedIsTriedAgainLater) {
    changeSeams([](Seams& seams) {
        seams.startUploadThread = [](std::function<void()>) {
            // std::system_error puts the message of its error code behind the given text. That
            // message differs between platforms, so the expectation below builds it from the same
            // code.
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                    "no threads left");
        };
    });
    EXPECT_EQ(startTransferThread(), 1);
    // The flag has to go back to 0 when no thread came up. Left at 1, it would make later starts
    // fail with "Already Running".
    EXPECT_EQ(ps.transferThreadRunning, 0);
    EXPECT_EQ(ps.transferThread, nullptr);
    EXPECT_EQ(programLogTexts(), (Lines{"Video Player Log", "startXferThread Got An Exception no threads left: " +
                                                                std::make_error_code(std::errc::resource_unavailable_try_again).message()}));
}

TEST_F(TransferTest, RealThreadRunsAndEnds) {
    server.folders.insert("Main Street");
    pendShowLog();
    // Without this seam the player starts a real thread of its own.
    changeSeams([](Seams& seams) { seams.startUploadThread = nullptr; });
    // The fake client is not made for two threads: hold the thread in its
    // first step until the start has returned.
    std::atomic<bool> released{false};
    std::atomic<std::thread::id> ranOn{};
    server.onCall = [&](const std::string&) {
        ranOn = std::this_thread::get_id();
        while (!released) std::this_thread::yield();
    };
    ASSERT_EQ(startTransferThread(), 0);
    // This check is reliable because the thread is held inside its first client call; otherwise
    // the run might have ended already.
    EXPECT_EQ(ps.transferThreadRunning, 1);
    EXPECT_NE(ps.transferThread, nullptr);
    released = true;
    // Waits at most 1000 times 10 ms, about ten seconds, so a thread that hangs fails the test
    // instead of blocking it for good.
    for (int i = 0; i < 1000 && ps.transferThreadRunning; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(ps.transferThreadRunning, 0);
    EXPECT_NE(ranOn.load(), std::this_thread::get_id());
    EXPECT_EQ(server.files[kShowRemote], kShowLog);
    EXPECT_EQ(ps.transferThread, nullptr);
}

// --- the wait after a failed run ------------------------------------------------

// The time thread starts the next try when the failed run says it is due:
// "Main Street" waits 93 s after its first failure, 369 s after its second.
TEST_F(TransferTest, FailedRunSetsItsNextTryAfterTheSitesWaitAndACompletedRunClearsIt) {
    server.folders.insert("Main Street");
    server.refuse["connect"] = "421 Too many connections.";
    // Taken once before the runs: the test clock stands still, so both waits are counted from this
    // same moment and not from each other.
    const double now = std::round(clock.steadyMs());
    run();
    // The wait for "Main Street" is 93 s, or 93000 in the milliseconds of the steady clock.
    EXPECT_EQ(ps.transferRetryAt, now + 93000);
    run();
    EXPECT_EQ(ps.transferRetryAt, now + 369000);
    server.refuse.clear();
    run();
    EXPECT_EQ(ps.transferRequested, 0);
    EXPECT_EQ(ps.transferRetryAt, 0);
    server.refuse["connect"] = "421 Too many connections.";
    // The completed run cleared the request, so it is raised again by hand. The wait is then 93 s
    // and not the 645 s of a third failure in a row.
    ps.transferRequested = 1;
    run();
    EXPECT_EQ(ps.transferRetryAt, now + 93000) << "a completed run starts the count again";
}

// The waits grow by a fixed step for each site until they reach 1800 s. "Store 042" starts at 85
// and adds 149 each time, so ten failures give 85 + 9 * 149 = 1426. "Lobby" adds 529 to 217 and
// would reach 1804 after the fourth, which is cut to 1800.
TEST(TransferRetryDelay, GrowsFromTheSitesOwnFirstWaitToHalfAnHour) {
    struct Case {
        const char* site;
        std::vector<int> waits;  // after 1, 2, 3, 4 and 10 failed runs
    };
    for (const Case& c : std::vector<Case>{{"Lobby", {217, 746, 1275, 1800, 1800}},
                                           {"Main Street", {93, 369, 645, 921, 1800}},
                                           {"Store 041", {466, 842, 1218, 1594, 1800}},
                                           {"Store 042", {85, 234, 383, 532, 1426}}}) {
        std::vector<int> waits;
        for (int failed : {1, 2, 3, 4, 10}) waits.push_back(transferRetryDelaySeconds(c.site, failed));
        EXPECT_EQ(waits, c.waits) << c.site;
    }
}

// A fleet whose server refused them all at one minute comes back spread over
// the first nine minutes, no more than a seventh of it in any one minute.
TEST(TransferRetryDelay, FleetOfSitesIsSpreadOverTheFirstTenMinutes) {
    std::map<int, int> perMinute;
    for (int i = 1; i <= 1000; ++i) {
        char site[16];
        std::snprintf(site, sizeof site, "Site %04d", i);
        const int first = transferRetryDelaySeconds(site, 1);
        ASSERT_GE(first, 60) << site;
        ASSERT_LE(first, 600) << site;
        int previous = first;
        for (int failed = 2; failed <= 12; ++failed) {
            const int wait = transferRetryDelaySeconds(site, failed);
            // Waits must rise strictly until they reach the limit; two equal waits are allowed at
            // 1800 alone.
            ASSERT_TRUE(wait > previous || wait == 1800) << site << " after " << failed;
            ASSERT_LE(wait, 1800) << site;
            previous = wait;
        }
        // Whole minutes, rounded down: 93 s counts in minute 1, and 600 s is the one value that
        // falls in minute 10.
        ++perMinute[first / 60];
    }
    // The integer division gives 142 sites as the most that one minute may take.
    for (const auto& [minute, sites] : perMinute) EXPECT_LE(sites, 1000 / 7) << "minute " << minute;
    // Minutes 1 to 10 must all occur, so at least one of the thousand sites has to draw exactly
    // 600 s.
    EXPECT_EQ(perMinute.size(), 10u);
}

// --- text helper ----------------------------------------------------------------

TEST(StripLeadingSlashes, RemovesEveryLeadingSlashOnly) {
    for (auto [in, out] : std::vector<std::pair<std::string, std::string>>{
             {"///Main Street", "Main Street"}, {"/a/b/", "a/b/"}, {"abc", "abc"}, {"/", ""}, {"", ""}}) {
        // A writable copy is needed because the slashes are removed in place. The string object
        // does not learn its new length, so the result is compared as a C string, up to the
        // terminating zero.
        std::string text = in;
        stripLeadingSlashes(text.data());
        EXPECT_STREQ(text.c_str(), out.c_str()) << in;
    }
}

}  // namespace
