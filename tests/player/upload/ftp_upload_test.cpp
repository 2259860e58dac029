// Whole transfer runs on their own thread, through the program's client, against a
// real FTP server (pyftpdlib) that behaves or misbehaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "player/base/player_state.h"
#include "player/base/seams.h"
#include "player/ftp_client/curl_transfer_client.h"
#include "player/life_cycle/life_cycle.h"
#include "player/upload/ftp_steps.h"
#include "player/upload/transfer_thread.h"
#include "support/core_fixture.h"
#include "support/ftp_server_process.h"
#include "support/transfer_status.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string kShowName = "VidShows-20110103.Log";
const std::string kProgramName = "Tovashel-20110103.Log";

// A day's log of `bytes` bytes or a little more, lines in CR LF.
std::string dayLog(const std::string& header, const std::string& item, size_t bytes) {
    std::string text = header + "\r\n";
    for (int i = 0; text.size() < bytes; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "01/03/11 %02d:%02d:%02d %s%d.jpg\r\n", i / 3600 % 24, i / 60 % 60, i % 60,
                      item.c_str(), i);
        text += line;
    }
    return text;
}

class RealServerTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        useProgramFolder();
        root = folder + "/server";
        fs::create_directories(root);
        copyText(ps.SITE_ID_STRING, "Main Street");
        copyText(ps.FTP_HOST, "127.0.0.1");
        copyText(ps.FTP_USER_NAME, "player");
        copyText(ps.FTP_PASSWORD, "Secret7");
        ps.AUTO_TRANSFER_MODE = 3;
        ps.DEBUG_LOGGING = 0;
        ps.transferRequested = 1;
        changeSeams([this](Seams& seams) {
            // Real pauses: the client and the server work in real time.
            seams.sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
            seams.consoleStatus = &console;
        });
        resetBrokenUpload();
    }

    void TearDown() override {
        waitForTheRunToEnd();
        changeSeams([](Seams& seams) {
            seams.ftpClient = nullptr;
            seams.consoleStatus = nullptr;
        });
        client.reset();
        server.stop();
        resetBrokenUpload();
        CoreTest::TearDown();
    }

    void startServer(const std::vector<std::string>& options = {}) {
        std::string failure = server.start(root, options);
        ASSERT_EQ(failure, "");
        limits.port = server.port();
        client = std::make_unique<CurlTransferClient>(limits);
        changeSeams([this](Seams& seams) { seams.ftpClient = client.get(); });
    }

    // Starts a run on its own thread, as the time thread does, and waits for it.
    void runToEnd() {
        ASSERT_EQ(startTransferThread(), 0);
        waitForTheRunToEnd();
    }

    void waitForTheRunToEnd() {
        for (int i = 0; i < 3000 && ps.transferThreadRunning; ++i) std::this_thread::sleep_for(10ms);
        ASSERT_EQ(ps.transferThreadRunning, 0) << "the run never ended";
    }

    // A dated copy in Logs with its slot filled, as the rotation leaves it.
    std::string pendShowLog(size_t bytes = 300000) {
        std::string path = folder + "/Logs/" + kShowName;
        writeFile(path, dayLog("Video Player Log For Site Main Street", "slide", bytes));
        copyText(ps.pendingShowLogPath, path.c_str());
        copyText(ps.pendingShowLogName, kShowName.c_str());
        return path;
    }
    std::string pendProgramLog(size_t bytes = 200000) {
        std::string path = folder + "/Logs/" + kProgramName;
        writeFile(path, dayLog("Video Player Log", "Displaying Slide ", bytes));
        copyText(ps.pendingProgramLogPath, path.c_str());
        copyText(ps.pendingProgramLogName, kProgramName.c_str());
        return path;
    }

    std::string remote(const std::string& name) const { return root + "/Main Street/" + name; }

    // Everything below the server's root, as relative paths.
    Lines serverFiles() const {
        Lines out;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            out.push_back(fs::relative(entry.path(), root).string());
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    std::vector<Status> takeStatuses() {
        return console.take();
    }

    std::string root;
    FtpServerProcess server;
    // Short limits keep the cases of a silent server quick.
    CurlTransferClient::Limits limits{0, 2000ms, 1000ms, 1000ms, 500ms};
    std::unique_ptr<CurlTransferClient> client;
    StatusRecorder console;
};

// --- the client alone -------------------------------------------------------

// The server's size of a file decides what a run still has to send: asked in
// the binary type (pyftpdlib, like many servers, refuses SIZE in the text
// type), with the text type back for the uploads; and an upload may send only
// the part of the local file the server is missing.
TEST_F(RealServerTest, ClientTellsTheRemoteSizeAndSendsOnlyATail) {
    startServer();
    fs::create_directories(root + "/Main Street");
    writeFile(remote("part.Log"), "Video Pl");
    const std::string local = folder + "/Logs/part.Log";
    writeFile(local, "Video Player Log\r\n01/03/11 10:00:00 slide1.jpg\r\n");
    client->host = "127.0.0.1";
    client->username = "player";
    client->password = "Secret7";
    client->connect();

    EXPECT_EQ(client->remoteSize("Main Street/part.Log"), 8);
    EXPECT_EQ(client->remoteSize("Main Street/missing.Log"), -1);
    EXPECT_EQ(client->remoteSize("Nowhere/part.Log"), -1);
    client->upload(local, "Main Street/part.Log", true, 8);
    EXPECT_EQ(client->remoteSize("Main Street/part.Log"), 48);
    client->disconnect();

    EXPECT_EQ(readFile(remote("part.Log")), readFile(local));
    // The type in force at each command is the last one selected before it.
    const Lines commands = server.commands();
    std::string type;
    int sizes = 0, appends = 0;
    for (const std::string& command : commands) {
        if (command.rfind("TYPE ", 0) == 0) type = command;
        if (command.rfind("SIZE ", 0) == 0) {
            ++sizes;
            EXPECT_EQ(type, "TYPE I") << "asked in the binary type: " << command;
        }
        if (command.rfind("APPE ", 0) == 0) {
            ++appends;
            EXPECT_EQ(type, "TYPE A") << "the upload goes in the text type";
        }
    }
    EXPECT_EQ(sizes, 4);
    EXPECT_EQ(appends, 1);
}

// A file sent under a passing name takes its final one, replacing the older
// file of that name; a missing file is reported with the server's reply.
TEST_F(RealServerTest, RenameReplacesTheOldFileAndReportsAMissingOne) {
    startServer();
    fs::create_directories(root + "/Main Street");
    writeFile(remote("Status.txt"), "old");
    writeFile(remote("Status.txt.part"), "new");
    client->host = "127.0.0.1";
    client->username = "player";
    client->password = "Secret7";
    client->connect();

    client->rename("Main Street/Status.txt.part", "Main Street/Status.txt");
    EXPECT_EQ(readFile(remote("Status.txt")), "new");
    EXPECT_FALSE(fs::exists(remote("Status.txt.part")));
    try {
        client->rename("Main Street/none.part", "Main Street/none.txt");
        ADD_FAILURE() << "a missing file was renamed";
    } catch (const std::exception& e) {
        const std::string start = "FTP Exception: Cannot rename Main Street/none.part: 550 ";
        EXPECT_EQ(std::string(e.what()).substr(0, start.size()), start) << e.what();
    }
    client->disconnect();
}

// A content file comes byte for byte, also after an upload left the text
// type selected; a fetch that goes on asks the server for the rest only
// (REST), and a missing file fails with the server's reply.
TEST_F(RealServerTest, DownloadComesWholeOrFromTheByteAskedAndNamesAMissingFile) {
    startServer();
    fs::create_directories(root + "/content/pool");
    std::string bytes(200000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 256);
    bytes.replace(1000, 4, "\r\n\n\r");
    writeFile(root + "/content/pool/file", bytes);
    const std::string copy = pendShowLog(2000);
    client->host = "127.0.0.1";
    client->username = "player";
    client->password = "Secret7";
    client->connect();
    client->makeDir("Main Street");
    client->upload(copy, "Main Street/" + kShowName, false, 0);

    const auto fetch = [&](int64_t from) {
        std::string got;
        client->download("content/pool/file", from, 0, [&](const char* data, size_t size) {
            got.append(data, size);
            return true;
        });
        return got;
    };
    EXPECT_EQ(fetch(0), bytes);
    EXPECT_EQ(fetch(123457), bytes.substr(123457));
    const Lines sent = server.commands();
    EXPECT_NE(std::find(sent.begin(), sent.end(), "REST 123457"), sent.end());

    size_t taken = 0;
    try {
        client->download("content/pool/file", 0, 0, [&](const char*, size_t size) {
            taken += size;
            return taken < 50000;
        });
        ADD_FAILURE() << "a fetch that its sink stopped succeeded";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "FTP Exception: The fetch of content/pool/file was stopped");
    }
    try {
        EXPECT_EQ(fetch(0), bytes) << "the next fetch logs in afresh";
        client->download("content/pool/none", 0, 0, [](const char*, size_t) { return true; });
        ADD_FAILURE() << "a missing file was fetched";
    } catch (const std::exception& e) {
        const std::string start = "FTP Exception: Cannot fetch content/pool/none: 550 ";
        EXPECT_EQ(std::string(e.what()).substr(0, start.size()), start) << e.what();
    }
    client->disconnect();
}

// A server without REST: a fetch from a byte past the first says so in a
// failure of its own, and the client is logged in for the fetch from the
// first byte that alone can bring the file.
TEST_F(RealServerTest, ServerThatWillNotGoOnFromAByteIsToldApartAndTheNextFetchComes) {
    startServer({"--refuse", "REST"});
    fs::create_directories(root + "/content/pool");
    const std::string bytes(100000, 'r');
    writeFile(root + "/content/pool/file", bytes);
    client->host = "127.0.0.1";
    client->username = "player";
    client->password = "Secret7";
    client->connect();
    std::string got;
    const auto sink = [&](const char* data, size_t size) {
        got.append(data, size);
        return true;
    };
    try {
        client->download("content/pool/file", 4096, 0, sink);
        ADD_FAILURE() << "a fetch went on from a byte the server will not go on from";
    } catch (const FtpResumeRefused& e) {
        EXPECT_EQ(std::string(e.what()),
                  "FTP Exception: The server does not go on with content/pool/file from a byte: 502 Command not implemented.");
    }
    got.clear();
    client->download("content/pool/file", 0, 0, sink);
    EXPECT_EQ(got, bytes);
    client->disconnect();
}

// --- modes ---------------------------------------------------------------

struct ModeCase {
    const char* name;
    int mode;
    bool pending;
    Lines onServer;  // below the server's root afterwards
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class RealModeTest : public RealServerTest, public testing::WithParamInterface<ModeCase> {};

// The site folder does not exist at first: the run creates it and the files
// land in it, byte for byte as the local dated copies.
TEST_P(RealModeTest, RunUploadsTheModesCopiesIntoTheSiteFolder) {
    const ModeCase& c = GetParam();
    startServer();
    ps.AUTO_TRANSFER_MODE = c.mode;
    std::string showCopy, programCopy;
    if (c.pending) {
        showCopy = pendShowLog();
        programCopy = pendProgramLog();
    }

    runToEnd();

    EXPECT_EQ(serverFiles(), c.onServer);
    // Compared without printing: the files are hundreds of kilobytes.
    for (const std::string& file : c.onServer) {
        if (file == "Main Street/" + kShowName) {
            EXPECT_TRUE(readFile(remote(kShowName)) == readFile(showCopy));
        } else if (file == "Main Street/" + kProgramName) {
            EXPECT_TRUE(readFile(remote(kProgramName)) == readFile(programCopy));
        }
    }
    EXPECT_EQ(takeStatuses().back(), (Status{"Auto Transfer Completed", kStatusGreen}));
    EXPECT_EQ(ps.transferRequested, 0);
    Lines commands = server.commands();
    EXPECT_EQ(commands.back(), "QUIT");
    // Text type, and active data connections only.
    EXPECT_NE(std::find(commands.begin(), commands.end(), "TYPE A"), commands.end());
    for (const std::string& command : commands) {
        EXPECT_NE(command.rfind("PASV", 0), 0u);
        EXPECT_NE(command.rfind("EPSV", 0), 0u);
    }
}

const std::string kSite = "Main Street";
const std::string kShowRemote = "Main Street/" + kShowName;
const std::string kProgramRemote = "Main Street/" + kProgramName;

INSTANTIATE_TEST_SUITE_P(Modes, RealModeTest,
                         testing::Values(ModeCase{"showLog", 1, true, {kSite, kShowRemote}},
                                         ModeCase{"showLogNothingPending", 1, false, {}},
                                         ModeCase{"programLog", 2, true, {kSite, kProgramRemote}},
                                         ModeCase{"programLogNothingPending", 2, false, {}},
                                         ModeCase{"both", 3, true, {kSite, kProgramRemote, kShowRemote}},
                                         ModeCase{"bothNothingPending", 3, false, {}},
                                         ModeCase{"neither", 4, true, {}},
                                         ModeCase{"neitherNothingPending", 4, false, {}}),
                         [](const testing::TestParamInfo<ModeCase>& info) { return info.param.name; });

// --- the site folder ---------------------------------------------------------

TEST_F(RealServerTest, PresentSiteFolderIsUsedAsItIs) {
    startServer();
    fs::create_directories(root + "/Main Street");
    writeFile(remote("VidShows-20110102.Log"), "yesterday\r\n");
    ps.AUTO_TRANSFER_MODE = 1;
    std::string copy = pendShowLog();

    runToEnd();

    EXPECT_EQ(serverFiles(), (Lines{kSite, "Main Street/VidShows-20110102.Log", kShowRemote}));
    EXPECT_TRUE(readFile(remote(kShowName)) == readFile(copy));
    EXPECT_EQ(readFile(remote("VidShows-20110102.Log")), "yesterday\r\n");
    EXPECT_EQ(programLogTexts(), (Lines{}));
}

struct LoginFolderCase {
    const char* name;
    std::string loginFolder;  // below the server's root, as PWD reports it
    Lines onServer;
};

void PrintTo(const LoginFolderCase& c, std::ostream* os) { *os << c.name; }

class LoginFolderTest : public RealServerTest, public testing::WithParamInterface<LoginFolderCase> {};

// The first run creates the missing site folder where the login put the
// client and uploads into it at once.
TEST_P(LoginFolderTest, MissingSiteFolderIsCreatedInTheLoginFolder) {
    const LoginFolderCase& c = GetParam();
    fs::create_directories(root + c.loginFolder);
    startServer({"--login-folder", c.loginFolder});
    ps.AUTO_TRANSFER_MODE = 1;
    std::string copy = pendShowLog();

    runToEnd();

    EXPECT_EQ(serverFiles(), c.onServer);
    EXPECT_TRUE(readFile(root + "/" + c.onServer.back()) == readFile(copy));
    EXPECT_EQ(programLogTexts(),
              (Lines{"Video Player Log",
                     "ftpGoDir ChangeDir Got An Exception FTP Exception: Cannot change directory: 550 No such file or "
                     "directory.",
                     "Site Not Found, Creating It"}));
    EXPECT_EQ(takeStatuses(), (std::vector<Status>{{"FTP Connected", kStatusYellow},
                                                   {"File Transfer Started", kStatusYellow},
                                                   {"File Transfered Completed", kStatusYellow},
                                                   {"Auto Transfer Completed", kStatusGreen}}));
    EXPECT_EQ(ps.pendingShowLogPath[0], '\0');
    EXPECT_EQ(ps.transferRequested, 0);
    Lines commands = server.commands();
    auto cwd = std::find(commands.begin(), commands.end(), "CWD Main Street");
    ASSERT_NE(cwd, commands.end());
    EXPECT_EQ(Lines(cwd, std::min(cwd + 6, commands.end())),
              (Lines{"CWD Main Street", "PWD", "MKD Main Street", "CWD Main Street", "PWD", "CDUP"}));
    EXPECT_NE(std::find(cwd, commands.end(), "APPE " + kShowRemote), commands.end());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoginFolderTest,
    testing::Values(LoginFolderCase{"root", "/", {kSite, kShowRemote}},
                    LoginFolderCase{"belowTheRoot",
                                    "/home/player",
                                    {"home", "home/player", "home/player/Main Street",
                                     "home/player/Main Street/" + kShowName}}),
    [](const testing::TestParamInfo<LoginFolderCase>& info) { return info.param.name; });

TEST_F(RealServerTest, SiteFolderThatCannotBeCreatedFailsTheRun) {
    startServer({"--perms", "elradfwMT"});  // no MKD
    pendShowLog();

    runToEnd();

    EXPECT_EQ(programLogTexts(),
              (Lines{"Video Player Log",
                     "ftpGoDir ChangeDir Got An Exception FTP Exception: Cannot change directory: 550 No such file or "
                     "directory.",
                     "Site Not Found, Creating It",
                     "ftpGoDir MakeDir Got An Exception FTP Exception: Cannot create directory Main Street: 550 Not "
                     "enough privileges.",
                     "Site create failed"}));
    EXPECT_EQ(takeStatuses(), (std::vector<Status>{{"FTP Connected", kStatusYellow}, {"Site Create Failed", kStatusMagenta}}));
    EXPECT_EQ(serverFiles(), (Lines{}));
    EXPECT_EQ(ps.transferRequested, 1);
    EXPECT_NE(ps.pendingShowLogPath[0], '\0');
    EXPECT_EQ(server.commands().back(), "QUIT");
}

// --- refusals ---------------------------------------------------------------------

TEST_F(RealServerTest, RefusedLoginIsShownAndNothingIsSent) {
    startServer({"--password", "Other9"});
    pendShowLog();

    runToEnd();

    const std::string line = "ftpConnect Got An Exception FTP Exception: Login denied: 530 Authentication failed.";
    EXPECT_EQ(programLogTexts(), (Lines{"Video Player Log", line}));
    EXPECT_EQ(takeStatuses(), (std::vector<Status>{{line, kStatusMagenta}}));
    EXPECT_EQ(serverFiles(), (Lines{}));
    EXPECT_EQ(ps.transferRequested, 1);
    EXPECT_EQ(readFile(ps.programLogPath).find("Secret7"), std::string::npos);
}

// A server that is down gives the same line at every try, night after night.
TEST_F(RealServerTest, ServerThatIsDownGivesOneSteadyLine) {
    startServer();
    server.stop();
    pendShowLog();

    runToEnd();

    const std::string line = "ftpConnect Got An Exception Failed to connect to 127.0.0.1 port " +
                             std::to_string(limits.port) + ": Couldn't connect to server";
    EXPECT_EQ(programLogTexts(), (Lines{"Video Player Log", line}));
    EXPECT_EQ(ps.transferRequested, 1);
}

TEST_F(RealServerTest, RefusedAppendFailsTheUploadAndKeepsTheSlot) {
    startServer({"--perms", "elrdfmwMT"});  // no APPE
    fs::create_directories(root + "/Main Street");
    std::string copy = pendShowLog();

    runToEnd();

    EXPECT_EQ(programLogTexts(),
              (Lines{"Video Player Log",
                     "ftpSendFile Got An Exception FTP Exception: APPE command failed: 550 Not enough privileges.",
                     "FTP File Transfer Failed on " + copy}));
    EXPECT_EQ(takeStatuses(), (std::vector<Status>{{"FTP Connected", kStatusYellow},
                                                   {"File Transfer Started", kStatusYellow},
                                                   {"File Transfer Failed", kStatusMagenta}}));
    EXPECT_EQ(ps.pendingShowLogPath, copy);
    EXPECT_EQ(ps.transferRequested, 1);
}

// --- a server that fails during the upload ------------------------------------------

TEST_F(RealServerTest, UploadBrokenMidwayIsSentOnceAndWholeByTheRetry) {
    startServer({"--break-after", "300000"});  // once
    fs::create_directories(root + "/Main Street");
    ps.AUTO_TRANSFER_MODE = 1;
    std::string copy = pendShowLog(3000000);

    runToEnd();

    Lines log = programLogTexts();
    ASSERT_EQ(log.size(), 3u);
    // Reset, broken pipe or a missing final reply, as the timing falls.
    EXPECT_EQ(log[1].rfind("ftpSendFile Got An Exception ", 0), 0u) << log[1];
    EXPECT_GT(log[1].size(), std::string("ftpSendFile Got An Exception ").size());
    EXPECT_EQ(log[2], "FTP File Transfer Failed on " + copy);
    EXPECT_GT(fs::file_size(remote(kShowName)), 0u);
    EXPECT_LT(fs::file_size(remote(kShowName)), fs::file_size(copy));
    EXPECT_EQ(ps.pendingShowLogPath, copy);
    EXPECT_EQ(ps.transferRequested, 1);

    runToEnd();

    EXPECT_TRUE(readFile(remote(kShowName)) == readFile(copy));
    EXPECT_EQ(ps.pendingShowLogPath[0], '\0');
    EXPECT_EQ(ps.transferRequested, 0);
    Lines commands = server.commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "APPE " + kShowRemote), 1);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "STOR " + kShowRemote), 1);
}

struct SilenceCase {
    const char* name;
    std::vector<std::string> serverOptions;
    size_t logBytes;  // more than the socket buffers hold where the upload must stall
    std::string logLine;
};

void PrintTo(const SilenceCase& c, std::ostream* os) { *os << c.name; }

class SilentServerTest : public RealServerTest, public testing::WithParamInterface<SilenceCase> {};

// Each wait has its limit: the run ends with its log line and is tried again.
TEST_P(SilentServerTest, ServerThatStopsAnsweringEndsTheRun) {
    const SilenceCase& c = GetParam();
    startServer(c.serverOptions);
    fs::create_directories(root + "/Main Street");
    ps.AUTO_TRANSFER_MODE = 1;
    std::string copy = pendShowLog(c.logBytes);

    runToEnd();

    Lines log = programLogTexts();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[1], c.logLine);
    EXPECT_EQ(ps.pendingShowLogPath, copy);
    EXPECT_EQ(ps.transferRequested, 1);
    EXPECT_EQ(ps.ftpConnected, 0);
    EXPECT_EQ(ps.ftpTransferActive, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SilentServerTest,
    testing::Values(
        SilenceCase{"noGreeting", {"--silent"}, 1000, "ftpConnect Got An Exception Timeout: no answer from the server within 1 s"},
        SilenceCase{"noAnswerToAppend",
                    {"--mute", "APPE"},
                    1000,
                    "ftpSendFile Got An Exception Timeout: no answer from the server within 1 s"},
        SilenceCase{"stopsReadingTheUpload",
                    {"--stall-after", "100000"},
                    16000000,
                    "ftpSendFile Got An Exception Timeout: no progress of the upload within 1 s"}),
    [](const testing::TestParamInfo<SilenceCase>& info) { return info.param.name; });

// --- days the server lacks ----------------------------------------------------------

// Dated logs of several days in Logs, in no slot (a restart lost them): the
// server has one whole, one in part and lacks the others. One run leaves every
// one on the server byte for byte as the local copy, each stored at most once.
TEST_F(RealServerTest, BacklogOfSeveralDaysEndsWholeAndOnceOnTheServer) {
    startServer();
    fs::create_directories(root + "/Main Street");
    Lines names;
    for (int day = 1; day <= 3; ++day) {
        for (const std::string kind : {"VidShows", "Tovashel"}) {
            const std::string name = kind + "-2011010" + std::to_string(day) + ".Log";
            writeFile(folder + "/Logs/" + name, dayLog(kind + " of day " + std::to_string(day), "item", 150000 + day * 1000));
            names.push_back(name);
        }
    }
    fs::copy_file(folder + "/Logs/VidShows-20110101.Log", remote("VidShows-20110101.Log"));
    writeFile(remote("VidShows-20110102.Log"), readFile(folder + "/Logs/VidShows-20110102.Log").substr(0, 70000));

    runToEnd();

    Lines commands = server.commands();
    for (const std::string& name : names) {
        EXPECT_TRUE(readFile(remote(name)) == readFile(folder + "/Logs/" + name)) << name;
        const long stored = std::count(commands.begin(), commands.end(), "APPE Main Street/" + name) +
                            std::count(commands.begin(), commands.end(), "STOR Main Street/" + name);
        EXPECT_EQ(stored, name == "VidShows-20110101.Log" ? 0 : 1) << name;
    }
    EXPECT_EQ(takeStatuses().back(), (Status{"Auto Transfer Completed", kStatusGreen}));
    EXPECT_EQ(ps.transferRequested, 0);
}

// The server dies in the middle of a file; the next run, with only what is on
// disk to go by (as after a restart), leaves the file whole and once.
TEST_F(RealServerTest, BacklogUploadCutByTheServersDeathEndsWholeAndOnceWithTheNextRun) {
    startServer({"--read-limit", "1000000"});
    fs::create_directories(root + "/Main Street");
    const std::string copy = folder + "/Logs/VidShows-20110102.Log";
    writeFile(copy, dayLog("Video Player Log For Site Main Street", "slide", 3000000));
    ASSERT_EQ(startTransferThread(), 0);
    auto received = [&] {
        std::error_code missing;
        auto size = fs::file_size(remote("VidShows-20110102.Log"), missing);
        return missing ? 0 : size;
    };
    for (int i = 0; i < 1000 && received() < 200000; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_GE(received(), 200000u);

    server.stop();
    waitForTheRunToEnd();

    EXPECT_LT(received(), fs::file_size(copy));
    EXPECT_EQ(ps.transferRequested, 1);
    EXPECT_EQ(programLogTexts().back(), "FTP File Transfer Failed on " + copy);

    resetBrokenUpload();
    startServer();
    runToEnd();

    EXPECT_TRUE(readFile(remote("VidShows-20110102.Log")) == readFile(copy));
    Lines commands = server.commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "STOR Main Street/VidShows-20110102.Log"), 1);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "APPE Main Street/VidShows-20110102.Log"), 0);
    EXPECT_EQ(ps.transferRequested, 0);
}

// --- shutdown -----------------------------------------------------------------------

struct ShutdownCase {
    const char* name;
    std::vector<std::string> serverOptions;
    bool dataFlowing;  // the server is reading the upload, slowly; else it never answers APPE
};

void PrintTo(const ShutdownCase& c, std::ostream* os) { *os << c.name; }

class ShutdownTest : public RealServerTest, public testing::WithParamInterface<ShutdownCase> {};

// The shutdown sequence ends the upload within its 3-second wait for the
// thread, and the slot stays filled.
TEST_P(ShutdownTest, ShutdownDuringAnUploadEndsItWithinTheWait) {
    const ShutdownCase& c = GetParam();
    // Limits far beyond the wait: only the shutdown itself can end the upload in time.
    limits.reply = 30000ms;
    limits.transfer = 30000ms;
    startServer(c.serverOptions);
    fs::create_directories(root + "/Main Street");
    std::string showCopy = pendShowLog(16000000);
    std::string programCopy = pendProgramLog();
    changeSeams([](Seams& seams) { seams.ftpDisconnect = ftpDisconnect; });

    ASSERT_EQ(startTransferThread(), 0);
    auto uploading = [&] {
        if (!c.dataFlowing) {
            Lines commands = server.commands();
            return !commands.empty() && commands.back() == "APPE " + kShowRemote;
        }
        std::error_code missing;
        auto size = fs::file_size(remote(kShowName), missing);
        return !missing && size > 0;
    };
    for (int i = 0; i < 1000 && !uploading(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(uploading());

    shutDown();

    EXPECT_EQ(ps.transferThreadRunning, 0) << "the shutdown gave up waiting for the transfer thread";
    Lines log = programLogTexts();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[1].rfind("ftpSendFile Got An Exception ", 0), 0u) << log[1];
    EXPECT_EQ(log[2], "FTP File Transfer Failed on " + showCopy);
    EXPECT_EQ(log[3], "EOJ");
    EXPECT_EQ(ps.pendingShowLogPath, showCopy);
    EXPECT_EQ(ps.pendingProgramLogPath, programCopy);
    EXPECT_EQ(ps.ftpConnected, 0);
    EXPECT_EQ(ps.ftpTransferActive, 0);
    // ABOR goes out when the control connection is free; a server hanging on
    // APPE holds it, and then the connection is cut instead.
    Lines commands = server.commands();
    bool aborSent = std::any_of(commands.begin(), commands.end(),
                                [](const std::string& command) { return command.find("ABOR") != std::string::npos; });
    EXPECT_EQ(aborSent, c.dataFlowing);
    EXPECT_EQ(takeStatuses(), (std::vector<Status>{{"FTP Connected", kStatusYellow}, {"File Transfer Started", kStatusYellow}}));
}

INSTANTIATE_TEST_SUITE_P(Cases, ShutdownTest,
                         testing::Values(ShutdownCase{"slowServer", {"--read-limit", "200000"}, true},
                                         ShutdownCase{"noAnswerToAppend", {"--mute", "APPE"}, false}),
                         [](const testing::TestParamInfo<ShutdownCase>& info) { return info.param.name; });

}  // namespace
