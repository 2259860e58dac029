// The real binary with a real FTP server on port 21 of a loopback address
// and content published by the real publish tool, on a clock that runs
// faster than the real one: root only.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/core_fixture.h"
#include "support/ftp_server_process.h"
#include "support/program_run.h"

class ContentProgramTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        for (const char* sub : {"Slides", "Videos", "Logs", "server", "head-office"}) {
            std::filesystem::create_directories(folder + "/" + sub);
        }
        const unsigned pid = static_cast<unsigned>(::getpid());
        host = "127.79." + std::to_string(pid >> 8 & 255) + "." + std::to_string((pid & 255) | 1);
    }

    void picture(const std::string& path, const std::string& colour) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        const std::string command = "/usr/bin/convert -size 1280x720 xc:" + colour + " '" + path + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // The head office lays out a version and publishes it into the folder
    // the server serves.
    void publish(const std::string& version, const std::vector<std::string>& slides, const std::string& colour) {
        const std::string source = folder + "/head-office/" + version;
        for (const std::string& name : slides) picture(source + "/Slides/" + name, colour);
        const std::string command = std::string(TOVASHEL_PUBLISH_BINARY) + " '" + source + "' '" + folder +
                                    "/server/content' --version " + version + " 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    std::vector<std::string> showLog() const {
        std::vector<std::string> names;
        const std::vector<std::string> lines = readLines(folder + "/Logs/VidShows.Log");
        for (size_t i = 1; i < lines.size(); ++i) names.push_back(withoutStamp(lines[i]));
        return names;
    }
    bool shown(const std::string& name) const {
        for (const std::string& item : showLog()) {
            if (item == name) return true;
        }
        return false;
    }

    // The site's FTP server on port 21 of its own loopback address, then the
    // player with a slide show of 20 s that syncs from it every five minutes
    // (and `settings` besides), its clock from `start` at `speed`, ten
    // times the real speed unless told.
    std::unique_ptr<ProgramRun> startPlayer(const std::vector<std::string>& settings,
                                            const std::vector<std::string>& serverOptions = {},
                                            const std::string& start = "2026-12-14 10:00:00",
                                            const std::string& speed = "x10") {
        if (!startServer(serverOptions)) return nullptr;
        return runPlayer(settings, start, speed);
    }
    bool startServer(const std::vector<std::string>& serverOptions = {}) {
        std::vector<std::string> options = {"--host", host, "--port", "21"};
        options.insert(options.end(), serverOptions.begin(), serverOptions.end());
        const std::string failure = server.start(folder + "/server", options);
        EXPECT_EQ(failure, "");
        return failure.empty();
    }
    // The player alone, as at a restart while the server keeps running.
    std::unique_ptr<ProgramRun> runPlayer(const std::vector<std::string>& settings, const std::string& start,
                                          const std::string& speed) {
        std::vector<std::string> lines = {"SITE_ID_STRING=Content_Test", "DEBUG_LOGGING=N", "SLIDE_SHOW=20",
                                          "FTP_HOST=" + host, "FTP_USER_NAME=player", "FTP_PASSWORD=Secret7",
                                          "CONTENT_SYNC_PATH=content", "CONTENT_SYNC_MINUTES=5"};
        lines.insert(lines.end(), settings.begin(), settings.end());
        writeFile(folder + "/Tovashel.Set", runnableSettingsText(lines));
        return std::make_unique<ProgramRun>(
            TOVASHEL_BINARY, folder, true,
            std::vector<std::string>{"LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1",
                                     "FAKETIME=@" + start + " " + speed, "FAKETIME_DONT_FAKE_MONOTONIC=1"});
    }

    std::string host;
    FtpServerProcess server;
    static constexpr int kX = 360, kY = 200;
};
