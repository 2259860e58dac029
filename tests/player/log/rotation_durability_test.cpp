// The midnight rotation against kills and power cuts, through
// rotation_driver: a process that rotates a program folder's logs and can be
// killed before any one of its changes to the disk, or trace them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "support/core_fixture.h"

#ifndef ROTATION_DRIVER
#error "the build must name rotation_driver"
#endif

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

class RotationDurabilityTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        fs::create_directories(logs());
    }

    std::string logs() const { return folder + "/Logs"; }

    // The logs as the day left them, just before midnight.
    void writeTheDay() {
        std::string program = "Video Player Log\r\n", show = "Video Player Log For Site Lobby\r\n";
        for (int i = 0; i < 5; ++i) {
            program += "03/28/26 23:5" + std::to_string(i) + ":00 line " + std::to_string(i) + " of the 28th\r\n";
            show += "03/28/26 23:5" + std::to_string(i) + ":30 slide " + std::to_string(i) + " of the 28th\r\n";
        }
        writeFile(logs() + "/Tovashel.Log", program);
        writeFile(logs() + "/VidShows.Log", show);
    }

    // The driver's exit status: its code, or 128 + the signal that ended it.
    int drive(const std::string& mode, const std::vector<std::string>& environment) {
        std::vector<std::string> args = {ROTATION_DRIVER, folder, mode};
        std::vector<std::string> env = environment;
        for (char** e = environ; *e; ++e) env.push_back(*e);
        std::vector<char*> argv, envp;
        for (std::string& a : args) argv.push_back(a.data());
        for (std::string& e : env) envp.push_back(e.data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        pid_t pid = -1;
        if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // How often each line of the 28th is found in the files of `kind` in Logs,
    // and which files hold them.
    void countTheDay(const std::string& kind, std::map<std::string, int>& seen, std::vector<std::string>& holders) {
        for (const auto& entry : fs::directory_iterator(logs())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(kind, 0) != 0) continue;
            bool holds = false;
            std::istringstream in(readFile(entry.path().string()));
            for (std::string line; std::getline(in, line);) {
                if (line.find("of the 28th") == std::string::npos) continue;
                ++seen[line];
                holds = true;
            }
            if (holds) holders.push_back(name);
        }
    }
};

// Every name the rotation or a new log file makes is an entry of the Logs
// folder, which reaches the disk only with an fsync of the folder: the next
// line synced, or the rotation's end, must come after one.
TEST_F(RotationDurabilityTest, EveryNewNameInLogsIsSyncedBeforeTheNextLineOrTheEnd) {
    writeTheDay();
    const std::string trace = folder + "/trace";
    ASSERT_EQ(drive("rotate", {"TRACE=" + trace}), 0);

    std::istringstream in(readFile(trace));
    Lines unsynced;  // names made since the last fsync of Logs
    Lines made;
    for (std::string line; std::getline(in, line);) {
        const std::string op = line.substr(0, line.find(' '));
        if (op == "create" || op == "rename" || op == "link" || op == "unlink") {
            if (line.find(logs() + "/") == std::string::npos) continue;
            unsynced.push_back(line);
            made.push_back(line);
        } else if (line == "fsync " + logs()) {
            unsynced.clear();
        } else if (op == "fdatasync") {
            EXPECT_EQ(unsynced, Lines{}) << "before " << line;
        }
    }
    EXPECT_EQ(unsynced, Lines{}) << "at the end";
    EXPECT_EQ(made, (Lines{"rename " + logs() + "/Tovashel.Log " + logs() + "/Tovashel-20260328.Log",
                           "rename " + logs() + "/VidShows.Log " + logs() + "/VidShows-20260328.Log",
                           "create " + logs() + "/Tovashel.Log", "create " + logs() + "/VidShows.Log"}));
}

struct KillCase {
    const char* name;
    bool noReplaceFlag;  // the file system renames with RENAME_NOREPLACE
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

class RotationKillTest : public RotationDurabilityTest, public testing::WithParamInterface<KillCase> {};

// Killed before each of the rotation's changes to the disk in turn, then
// started again: each log has the day's lines under one name, old or dated,
// every line once.
TEST_P(RotationKillTest, KillAtAnyStepLeavesEveryLineOfTheDayInExactlyOneFile) {
    const KillCase& c = GetParam();
    std::vector<std::string> environment;
    if (!c.noReplaceFlag) environment.push_back("NO_NOREPLACE=1");
    bool finished = false;
    int kills = 0;
    for (int killAt = 1; killAt < 200 && !finished; ++killAt) {
        fs::remove_all(logs());
        fs::create_directories(logs());
        writeTheDay();
        std::vector<std::string> env = environment;
        env.push_back("KILL_AT=" + std::to_string(killAt));
        const int status = drive("rotate", env);
        ASSERT_TRUE(status == 0 || status == 128 + SIGKILL) << status;
        finished = status == 0;
        kills += status != 0;
        ASSERT_EQ(drive("start", {}), 0);

        for (const char* kind : {"Tovashel", "VidShows"}) {
            std::map<std::string, int> seen;
            std::vector<std::string> holders;
            countTheDay(kind, seen, holders);
            EXPECT_EQ(seen.size(), 5u) << kind << " killed before step " << killAt;
            for (const auto& [line, times] : seen) EXPECT_EQ(times, 1) << line << ", killed before step " << killAt;
            EXPECT_EQ(holders.size(), 1u) << kind << " killed before step " << killAt;
        }
    }
    EXPECT_TRUE(finished) << "the rotation never ran to its end";
    EXPECT_GE(kills, 8) << "too few steps to have killed it during the rotation";
}

INSTANTIATE_TEST_SUITE_P(Cases, RotationKillTest,
                         testing::Values(KillCase{"atomicRename", true}, KillCase{"linkThenUnlink", false}),
                         [](const testing::TestParamInfo<KillCase>& info) { return info.param.name; });

}  // namespace
