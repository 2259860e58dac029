// The nightly upload of the real binary, on its own X server and an
// accelerated clock, against a real FTP server on port 21 of a loopback
// address, the port the player always dials.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/core_fixture.h"
#include "support/ftp_server_process.h"
#include "support/program_run.h"

namespace fs = std::filesystem;

namespace {

class TransferProgramTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        for (const char* sub : {"Slides", "Logs", "server"}) fs::create_directories(folder + "/" + sub);
        // An address of its own: tests side by side each need port 21.
        const unsigned pid = static_cast<unsigned>(::getpid());
        host = "127.77." + std::to_string(pid >> 8 & 255) + "." + std::to_string((pid & 255) | 1);
        writeFile(folder + "/Tovashel.Set",
                  runnableSettingsText({"SITE_ID_STRING=Power_Cut", "SLIDE_SHOW=5", "AUTO_TRANSFER_MODE=3",
                                        "FTP_HOST=" + host, "FTP_USER_NAME=player", "FTP_PASSWORD=Secret7"}));
        ASSERT_EQ(std::system(("/usr/bin/convert -size 320x240 xc:red '" + folder + "/Slides/red.jpg'").c_str()), 0);
    }

    // The player with its clock starting at `start` (UTC) and running four times as fast.
    std::vector<std::string> clockFrom(const std::string& start) const {
        return {"LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1", "FAKETIME=@" + start + " x4",
                "TZ=UTC"};
    }

    std::string logs() const { return folder + "/Logs/"; }
    std::string remote(const std::string& name) const { return folder + "/server/Power Cut/" + name; }

    std::string host;
    FtpServerProcess server;
};

// The power goes between midnight's rotation and the upload a minute later,
// while the server is out as well. The two dated logs of the day are no
// longer pending in any memory; the first run after the start sends them.
TEST_F(TransferProgramTest, DayWhoseUploadAPowerCutInterruptedArrivesWholeAfterTheStart) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' runtime must be loaded before any preloaded library";
#endif
    if (::geteuid() != 0) GTEST_SKIP() << "a server on port 21 needs root";
    const std::string show = "VidShows-20260328.Log", program = "Tovashel-20260328.Log";
    {
        ProgramRun player(TOVASHEL_BINARY, folder, true, clockFrom("2026-03-28 23:59:30"));
        ASSERT_TRUE(waitFor(60000, [&] { return fs::exists(logs() + show) && fs::exists(logs() + program); }))
            << readFile(logs() + "Tovashel.Log");
        player.signal(SIGKILL);
        player.wait(10);
    }
    ASSERT_FALSE(fs::exists(remote(show)));

    ASSERT_EQ(server.start(folder + "/server", {"--host", host, "--port", "21"}), "");
    ProgramRun player(TOVASHEL_BINARY, folder, true, clockFrom("2026-03-29 09:00:30"));
    auto arrived = [&](const std::string& name) {
        return fs::exists(remote(name)) && readFile(remote(name)) == readFile(logs() + name);
    };
    EXPECT_TRUE(waitFor(60000, [&] { return arrived(show) && arrived(program); })) << readFile(logs() + "Tovashel.Log");
    player.signal(SIGTERM);
    EXPECT_EQ(player.wait(30), 0);

    const std::vector<std::string> commands = server.commands();
    for (const std::string& name : {show, program}) {
        EXPECT_EQ(std::count(commands.begin(), commands.end(), "APPE Power Cut/" + name), 1) << name;
    }
}

}  // namespace
