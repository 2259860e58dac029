// The whole way from a screen to the head office: the real player, on its own
// X server and a clock running sixty times as fast, shows slides across a
// midnight and sends its dated logs and its status to a real FTP server on
// port 21 of a loopback address; the real report then reads the server's
// folder. Its counts must be the player's own show log, line by line.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/core_fixture.h"
#include "support/ftp_server_process.h"
#include "support/program_run.h"

namespace fs = std::filesystem;

namespace {

struct Plays {
    int count = 0;
    std::string first, last;
    bool operator==(const Plays&) const = default;
};

void PrintTo(const Plays& p, std::ostream* os) { *os << p.count << " " << p.first << "-" << p.last; }

class ReportProgramTest : public CoreTest {};

TEST_F(ReportProgramTest, CountsOfTheRealPlayersUploadEqualItsShowLog) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' runtime must be loaded before any preloaded library";
#endif
    if (::geteuid() != 0) GTEST_SKIP() << "a server on port 21 needs root";
    for (const char* sub : {"Slides", "Logs", "server", "out"}) fs::create_directories(folder + "/" + sub);
    for (const char* colour : {"red", "blue"}) {
        ASSERT_EQ(std::system(("/usr/bin/convert -size 320x240 xc:" + std::string(colour) + " '" + folder + "/Slides/" +
                               colour + ".jpg'").c_str()), 0);
    }
    const unsigned pid = static_cast<unsigned>(::getpid());
    const std::string host = "127.79." + std::to_string(pid >> 8 & 255) + "." + std::to_string((pid & 255) | 1);
    writeFile(folder + "/Tovashel.Set",
              runnableSettingsText({"SITE_ID_STRING=Report_Site", "SLIDE_SHOW=5", "FTP_HOST=" + host,
                                    "FTP_USER_NAME=player", "FTP_PASSWORD=Secret7", "AUTO_TRANSFER_MODE=3",
                                    "STATUS_UPLOAD_MINUTES=5"}));
    FtpServerProcess server;
    ASSERT_EQ(server.start(folder + "/server", {"--host", host, "--port", "21"}), "");
    ProgramRun player(TOVASHEL_BINARY, folder, true,
                      {"LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1",
                       "FAKETIME=@2026-12-14 23:56:00 x60", "FAKETIME_DONT_FAKE_MONOTONIC=1", "TZ=Europe/Berlin"});

    // The day's show log arrives whole after midnight, and a status after it.
    const std::string local = folder + "/Logs/VidShows-20261214.Log";
    const std::string remote = folder + "/server/Report Site/VidShows-20261214.Log";
    ASSERT_TRUE(waitFor(60000, [&] {
        return fs::exists(local) && fs::exists(remote) && fs::file_size(remote) == fs::file_size(local);
    })) << readFile(folder + "/Logs/Tovashel.Log");
    const std::string status = folder + "/server/Report Site/Tovashel-Status.txt";
    ASSERT_TRUE(waitFor(20000, [&] { return fs::exists(status); })) << readFile(folder + "/Logs/Tovashel.Log");
    player.signal(SIGTERM);
    EXPECT_EQ(player.wait(30), 0);

    std::map<std::string, Plays> expected;
    const std::vector<std::string> lines = readLines(local);
    ASSERT_GT(lines.size(), 20u) << "a slide every 5 s of the player's clock for minutes";
    for (size_t i = 1; i < lines.size(); ++i) {  // after the header
        Plays& plays = expected[withoutStamp(lines[i])];
        const std::string time = lines[i].substr(9, 8);
        if (plays.count++ == 0) plays.first = time;
        plays.last = time;
    }

    const std::string out = folder + "/out";
    const std::string printed = commandOutput("'" TOVASHEL_REPORT_BINARY "' --state '" + folder + "/state' --csv '" + out + "/day.csv' --from 2026-12-14 --to 2026-12-14 '" +
                                              folder + "/server' '" + out + "' 2>&1; echo exit $?");
    EXPECT_NE(printed.find("exit 0"), std::string::npos) << printed;

    std::map<std::string, Plays> reported;
    std::istringstream csv(readFile(out + "/day.csv"));
    std::string row;
    std::getline(csv, row);
    EXPECT_EQ(row, "site,date,item,plays,first,last,utc_offset\r");
    while (std::getline(csv, row)) {
        // site,date,item,plays,first,last,utc_offset: no field of this site needs quotes.
        std::vector<std::string> fields;
        std::istringstream cells(row.substr(0, row.size() - 1));
        for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
        ASSERT_EQ(fields.size(), 7u) << row;
        EXPECT_EQ(fields[0], "Report Site");
        EXPECT_EQ(fields[1], "2026-12-14");
        EXPECT_EQ(fields[6], "+01:00") << "the offset the status file gave";
        reported[fields[2]] = Plays{std::atoi(fields[3].c_str()), fields[4], fields[5]};
    }
    EXPECT_EQ(reported, expected);
    EXPECT_NE(readFile(out + "/index.html").find("on air"), std::string::npos);
}

}  // namespace
