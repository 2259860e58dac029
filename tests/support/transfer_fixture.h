// A transfer run against an FTP client held in memory, its body run in place,
// with the console's status line recorded.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core_fixture.h"
#include "fake_ftp_client.h"
#include "player/base/player_state.h"
#include "player/base/seams.h"
#include "player/log/program_log.h"
#include "player/upload/ftp_steps.h"
#include "player/upload/transfer_thread.h"
#include "transfer_status.h"

// The entries' date, 01/03/11, is the 20110103 in the names of the dated copies below.
inline const char* const kShowLog = "Video Player Log For Site Main Street\r\n01/03/11 10:00:00 slide1.jpg\r\n";
inline const char* const kProgramLog = "Video Player Log\r\n01/03/11 00:00:01 BOJ  v1.0.0.1\r\n01/03/11 23:59:00 EOJ\r\n";

// Lends its own server and console to the code under test through the seams, as bare pointers, so
// both must outlive every run. The site, login and request flag are set before each test, which
// then needs to fill a pending slot and call run().
class TransferTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        useProgramFolder();
        copyText(ps.SITE_ID_STRING, "Main Street");
        copyText(ps.FTP_HOST, "ftp.example.com");
        copyText(ps.FTP_USER_NAME, "player");
        copyText(ps.FTP_PASSWORD, "Secret7");
        ps.AUTO_TRANSFER_MODE = 3;
        ps.DEBUG_LOGGING = 0;
        ps.transferRequested = 1;
        changeSeams([this](Seams& seams) {
            seams.ftpClient = &server;
            seams.consoleStatus = &console;
            // The body runs in place, so that each run is over when run() returns.
            seams.startUploadThread = [](std::function<void()> body) { body(); };
        });
        // Done at both ends of a test, so it neither inherits nor leaves behind what this call
        // clears.
        resetBrokenUpload();
    }

    void TearDown() override {
        resetBrokenUpload();
        CoreTest::TearDown();
    }

    // A dated copy in Logs with its slot filled, as the rotation leaves it.
    void pendShowLog() { pend("VidShows-20110103.Log", kShowLog, ps.pendingShowLogPath, ps.pendingShowLogName); }
    void pendProgramLog() {
        pend("Tovashel-20110103.Log", kProgramLog, ps.pendingProgramLogPath, ps.pendingProgramLogName);
    }
    std::string showCopy() const { return folder + "/Logs/VidShows-20110103.Log"; }
    std::string programCopy() const { return folder + "/Logs/Tovashel-20110103.Log"; }

    // The body has already finished when startTransferThread() returns, so the running flag is
    // checked at once, without waiting. A failed check leaves this function but not the test that
    // called it.
    void run() {
        ASSERT_EQ(startTransferThread(), 0);
        ASSERT_EQ(ps.transferThreadRunning, 0);
    }

    // Keeps the order of the calls. The space after each command word is part of the match, so a
    // longer word with the same start is not taken.
    Lines uploads() const {
        Lines out;
        for (const std::string& call : server.calls) {
            if (call.rfind("APPE ", 0) == 0 || call.rfind("STOR ", 0) == 0) out.push_back(call);
        }
        return out;
    }

    // Empties the recorder, so a second call gives just the statuses recorded since the first.
    std::vector<Status> takeStatuses() { return console.take(); }

    FakeFtpClient server;
    StatusRecorder console;

private:
    // The file is written before its slot is filled, so a slot never names a missing copy. The
    // fields arrive as plain pointers, which no longer know their array's size, so kPendingSize is
    // passed along.
    void pend(const std::string& name, const char* content, char* pathField, char* nameField) {
        std::string path = folder + "/Logs/" + name;
        writeFile(path, content);
        copyText(pathField, kPendingSize, path.c_str());
        copyText(nameField, kPendingSize, name.c_str());
    }
};
