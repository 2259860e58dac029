// The command tool as the head office runs it: commands appended to a
// site's and a content folder's file under the next id, files it must not
// touch left as they were, two people appending at once, and the wait for a
// site's status to report a command.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "common/command_file.h"
#include "support/tool_run.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

ToolRun runTool(const std::vector<std::string>& args, const std::string& folder) {
    return ::runTool(TOVASHEL_COMMAND_BINARY, args, folder);
}

std::string utcMinute() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M", &utc);
    return text;
}

// The file with the written time of the tool's lines as "TIME", once that
// time was the minute the run began or ended in.
std::string withTimeMasked(std::string text, const std::string& before, const std::string& after) {
    for (const std::string& minute : {before, after}) {
        for (size_t at; (at = text.find(" " + minute + "Z ")) != std::string::npos;) {
            text.replace(at + 1, minute.size() + 1, "TIME");
        }
    }
    return text;
}

class CommandToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = (fs::temp_directory_path() / "tovashel-command-XXXXXX").string();
        ASSERT_NE(::mkdtemp(folder.data()), nullptr);
        server = folder + "/server";
        fs::create_directories(server + "/Lobby");
        writeFile(server + "/content/north/Tovashel-Content.txt", "manifest\n");
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string folder, server;
};

const std::string header = "Tovashel-Commands 1\n";

struct AppendCase {
    const char* name;
    std::optional<std::string> before;  // the site's file before; none when it has none
    std::vector<std::string> words;
    int exitCode;
    std::string out, err;
    std::string after;  // the file after, the tool's written time as TIME
};

TEST_F(CommandToolTest, AppendsUnderTheNextIdOrLeavesTheFileAsItWas) {
    const std::string path = server + "/Lobby/Tovashel-Commands.txt";
    const std::string withIds = header + "3 2027-01-05T09:30Z status-now\n7 2027-01-05T09:31Z check-content\n";
    // A refused line's id counts: the player recorded it as done.
    const std::string withComments = header + "# the morning's requests\n\n4 2027-01-05T09:30Z reload\n"
                                              "12 2027-01-05T09:31Z fly away\n# more to come\n";
    const std::string notCommands = "Tovashel-Content 1\nversion 7\n";
    const std::string cutShort = header + "3 2027-01-05T09:30Z status-now\n4 2027-01-05T09:3";
    const std::string notText = header + "3 2027-01-05T09:30Z show Slides/\xff.jpg until 2027-01-05T18:00\n";
    const AppendCase cases[] = {
        {"a new file", std::nullopt, {"status-now"}, 0, "1\n", "", header + "1 TIME status-now\n"},
        {"after the highest id", withIds, {"reload"}, 0, "8\n", "", withIds + "8 TIME reload\n"},
        {"comments kept, a refused line's id counted", withComments,
         {"show", "Slides/Closed today.jpg", "until", "2027-01-05T18:00"}, 0, "13\n", "",
         withComments + "13 TIME show Slides/Closed today.jpg until 2027-01-05T18:00\n"},
        {"a show without its time", withIds, {"show", "Slides/a.jpg"}, 2, "",
         "tovashel-command: not a command: show needs PATH until YYYY-MM-DDTHH:MM: show Slides/a.jpg\n", withIds},
        {"an unknown command", std::nullopt, {"reboot"}, 2, "",
         "tovashel-command: not a command: unknown command: reboot\n", ""},
        {"another kind of file", notCommands, {"reload"}, 1, "",
         "tovashel-command: " + path + " is not a command file (unknown first line); left as it is\n", notCommands},
        {"a last line without its LF", cutShort, {"reload"}, 1, "",
         "tovashel-command: " + path + " ends in a line without its LF; left as it is\n", cutShort},
        {"not UTF-8", notText, {"reload"}, 1, "",
         "tovashel-command: " + path + " is not a command file (not UTF-8); left as it is\n", notText},
    };
    for (const AppendCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(path);
        if (c.before) writeFile(path, *c.before);
        std::vector<std::string> args = {server, "--site", "Lobby"};
        args.insert(args.end(), c.words.begin(), c.words.end());
        const std::string before = utcMinute();
        const ToolRun run = runTool(args, folder);
        const std::string after = utcMinute();
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(withTimeMasked(readFile(path), before, after), c.after);
        EXPECT_FALSE(fs::exists(path + ".new"));
        if (c.exitCode == 0) {
            // As the player reads it: every command whole, none refused anew.
            const CommandFileReading reading = readCommandFile(readFile(path));
            EXPECT_EQ(reading.refusal, "");
            EXPECT_EQ(std::to_string(reading.commands.back().id) + "\n", c.out);
        }
    }
}

TEST_F(CommandToolTest, TheContentFolderFileIsBesideItsManifest) {
    const std::string before = utcMinute();
    const ToolRun run = runTool({server, "--content", "content/north", "check-content"}, folder);
    const std::string after = utcMinute();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "1\n");
    EXPECT_EQ(withTimeMasked(readFile(server + "/content/north/Tovashel-Commands.txt"), before, after),
              header + "1 TIME check-content\n");
    EXPECT_FALSE(fs::exists(server + "/Lobby/Tovashel-Commands.txt"));
}

TEST_F(CommandToolTest, NamesThatLeadNowhereAreRefused) {
    struct Case {
        std::vector<std::string> where;
        std::string err;
    };
    const Case cases[] = {
        {{"--site", "Cellar"}, "tovashel-command: no folder of that site: " + server + "/Cellar\n"},
        {{"--site", "../server/Lobby"}, "tovashel-command: not a site's name: ../server/Lobby\n"},
        {{"--site", "Lobby/x"}, "tovashel-command: not a site's name: Lobby/x\n"},
        {{"--content", "content"},
         "tovashel-command: no content folder there, no Tovashel-Content.txt in " + server + "/content\n"},
        {{"--content", "content/../content/north"},
         "tovashel-command: not a folder under the server folder: content/../content/north\n"},
        {{"--content", "/etc"}, "tovashel-command: not a folder under the server folder: /etc\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where[1]);
        std::vector<std::string> args = {server};
        args.insert(args.end(), c.where.begin(), c.where.end());
        args.push_back("reload");
        const ToolRun run = runTool(args, folder);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, c.err);
    }
    EXPECT_FALSE(fs::exists(server + "/content/Tovashel-Commands.txt"));
}

TEST_F(CommandToolTest, TwoPeopleAppendingAtOnceBothKeepEveryCommand) {
    constexpr int kEach = 40;
    std::vector<pid_t> children;
    for (int person = 0; person < 2; ++person) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0; i < kEach; ++i) {
                const std::string line = quotedForShell(TOVASHEL_COMMAND_BINARY) + " " + quotedForShell(server) +
                                         " --site Lobby " + (person == 0 ? "reload" : "status-now") + " >/dev/null";
                if (std::system(line.c_str()) != 0) ::_exit(1);
            }
            ::_exit(0);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const CommandFileReading reading = readCommandFile(readFile(server + "/Lobby/Tovashel-Commands.txt"));
    EXPECT_EQ(reading.refusal, "");
    EXPECT_TRUE(reading.refused.empty());
    ASSERT_EQ(reading.commands.size(), 2u * kEach);
    int reloads = 0;
    for (size_t i = 0; i < reading.commands.size(); ++i) {
        EXPECT_EQ(reading.commands[i].id, static_cast<int64_t>(i + 1));
        reloads += reading.commands[i].kind == CommandKind::Reload;
    }
    EXPECT_EQ(reloads, kEach);
}

const std::string status = "site=Lobby\nstatus_interval_minutes=5\n"
                           "command_done=3 reload done 2027-01-05 10:32:00 +01:00\n"
                           "command_done=4 show Slides/a.jpg until 2027-01-05T08:00 refused: its until time has "
                           "passed 2027-01-05 10:32:01 +01:00\n"
                           "content_command_done=2 check-content done 2027-01-05 10:35:00 +01:00\n";

TEST_F(CommandToolTest, WaitPrintsTheLineThatReportsTheCommandOrSaysItHasNotCome) {
    writeFile(server + "/Lobby/Tovashel-Status.txt", status);
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string out, err;
    };
    const std::string notYet = " has not been reported yet in " + server + "/Lobby/Tovashel-Status.txt\n";
    const Case cases[] = {
        {{"--wait", "3"}, 0, "command_done=3 reload done 2027-01-05 10:32:00 +01:00\n", ""},
        {{"--wait", "4"}, 0,
         "command_done=4 show Slides/a.jpg until 2027-01-05T08:00 refused: its until time has passed 2027-01-05 "
         "10:32:01 +01:00\n",
         ""},
        {{"--content", "content/north", "--wait", "2"}, 0,
         "content_command_done=2 check-content done 2027-01-05 10:35:00 +01:00\n", ""},
        // The two files count their ids apart.
        {{"--content", "content/north", "--wait", "3"}, 1, "", "tovashel-command: command 3" + notYet},
        {{"--wait", "2"}, 1, "", "tovashel-command: command 2" + notYet},
        {{"--wait", "5"}, 1, "", "tovashel-command: command 5" + notYet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        std::vector<std::string> args = {server, "--site", "Lobby"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"--timeout", "1"});
        const auto started = std::chrono::steady_clock::now();
        const ToolRun run = runTool(args, folder);
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        // Not a measure of speed: a wait that never ended would hang the suite.
        EXPECT_LT(took, std::chrono::seconds(30));
    }
}

TEST_F(CommandToolTest, WaitSeesAStatusThatArrivesWhileItWaits) {
    writeFile(server + "/Lobby/Tovashel-Status.txt", "site=Lobby\n");
    std::thread arrival([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        writeFile(server + "/Lobby/Tovashel-Status.txt.new", status);
        fs::rename(server + "/Lobby/Tovashel-Status.txt.new", server + "/Lobby/Tovashel-Status.txt");
    });
    const ToolRun run = runTool({server, "--site", "Lobby", "--wait", "3", "--timeout", "60"}, folder);
    arrival.join();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "command_done=3 reload done 2027-01-05 10:32:00 +01:00\n");
}

}  // namespace
