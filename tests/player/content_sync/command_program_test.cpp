// The head office's commands reaching the real binary over a real FTP
// server, on a clock sixty times as fast, so that a status run comes every
// five seconds (STATUS_UPLOAD_MINUTES=5) and a slide every second
// (SLIDE_SHOW=60): each command done once and reported in the next status,
// an override that holds across a restart and ends at its time, and a kill
// in the middle that neither loses nor repeats a command.
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "content_program_fixture.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

class CommandProgramTest : public ContentProgramTest {
protected:
    std::string siteFile(const std::string& name) const { return folder + "/server/Content Test/" + name; }

    // The command file, put in place whole, as the command tool does.
    void writeCommands(const std::string& lines) {
        fs::create_directories(folder + "/server/Content Test");
        writeFile(siteFile("Tovashel-Commands.txt.new"), "Tovashel-Commands 1\n" + lines);
        fs::rename(siteFile("Tovashel-Commands.txt.new"), siteFile("Tovashel-Commands.txt"));
    }

    // The status's command lines, each result without the local time that
    // ends it ("... +01:00").
    Lines commandLines() const {
        Lines out;
        // The status's lines end in LF alone.
        std::istringstream text(fs::exists(siteFile("Tovashel-Status.txt")) ? readFile(siteFile("Tovashel-Status.txt"))
                                                                            : std::string());
        for (std::string line; std::getline(text, line);) {
            if (line.rfind("command_done=", 0) == 0) {
                out.push_back(line.substr(0, line.rfind(' ', line.rfind(' ', line.rfind(' ') - 1) - 1)));
            } else if (line.rfind("override=", 0) == 0) {
                out.push_back(line);
            }
        }
        return out;
    }

    int programLogCount(const std::string& text) const {
        const Lines lines = readLines(folder + "/Logs/Tovashel.Log");
        return static_cast<int>(
            std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return withoutStamp(l) == text; }));
    }

    std::unique_ptr<ProgramRun> runFast() {
        return runPlayer({"STATUS_UPLOAD_MINUTES=5", "SLIDE_SHOW=60"}, "2026-12-14 10:00:00", "x60");
    }

    // A new status after this moment: the one on the server is taken away.
    bool nextStatus(int timeoutMs) {
        fs::remove(siteFile("Tovashel-Status.txt"));
        return waitFor(timeoutMs, [&] { return fs::exists(siteFile("Tovashel-Status.txt")); });
    }

    bool skipped() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        return true;  // the sanitizers' runtime must be loaded before any preloaded library
#endif
        return ::geteuid() != 0;  // a server on port 21 needs root
    }
};

TEST_F(CommandProgramTest, EachCommandIsDoneOnceAndAnOverrideHoldsAcrossARestartUntilItsTime) {
    if (skipped()) GTEST_SKIP() << "needs root, without the sanitizers";
    publish("v1", {"y1.jpg", "z.jpg"}, "yellow");
    ASSERT_TRUE(startServer());
    std::unique_ptr<ProgramRun> player = runFast();
    ASSERT_TRUE(waitFor(60000, [&] { return shown("y1.jpg") || shown("z.jpg"); }))
        << readFile(folder + "/Logs/Tovashel.Log");

    struct Case {
        const char* line;
        const char* reported;
    };
    // Written at 08:00 UTC: within the day before the player's 10:00 whatever its zone.
    const Case cases[] = {
        {"1 2026-12-14T08:00Z status-now", "command_done=1 status-now done"},
        {"2 2026-12-14T08:00Z reload", "command_done=2 reload done"},
        {"3 2026-12-14T08:00Z check-content", "command_done=3 check-content done"},
        {"4 2026-12-14T08:00Z clear", "command_done=4 clear refused: no override holds"},
        {"5 2026-12-14T08:00Z show Slides/z.jpg until 2026-12-14T10:40",
         "command_done=5 show Slides/z.jpg until 2026-12-14T10:40 done"},
        {"6 2026-12-12T08:00Z reload", "command_done=6 reload refused: stale, written 2026-12-12T08:00Z"},
        {"7 2026-12-14T08:00Z reboot",
         "command_done=7 line 8 refused: unknown command: 7 2026-12-14T08:00Z reboot"},
    };
    std::string text;
    Lines expected;
    for (const Case& c : cases) {
        text += std::string(c.line) + "\n";
        expected.push_back(c.reported);
    }
    writeCommands(text);
    // The status keeps the last five results.
    expected.erase(expected.begin(), expected.begin() + 2);
    expected.push_back("override=Slides/z.jpg until 2026-12-14T10:40");
    ASSERT_TRUE(waitFor(30000, [&] { return commandLines() == expected; }))
        << readFile(siteFile("Tovashel-Status.txt")) << readFile(folder + "/Logs/Tovashel.Log");
    EXPECT_EQ(programLogCount("Command Site 2 reload, done"), 1);

    // Only its slide while it holds, again at each slide interval (z.jpg
    // sorts after y1.jpg: the show's own round would begin with y1.jpg).
    size_t before = showLog().size();
    waitFor(4000, [] { return false; });
    const Lines whole = showLog();
    const Lines during(whole.begin() + static_cast<long>(before), whole.end());
    EXPECT_GE(during.size(), 2u);
    EXPECT_EQ(std::count(during.begin(), during.end(), "z.jpg"), static_cast<long>(during.size()));

    // A restart: the clock starts at 10:00 again and the override still holds.
    player->signal(SIGTERM);
    ASSERT_EQ(player->wait(30), 0);
    before = showLog().size();
    player = runFast();
    ASSERT_TRUE(waitFor(30000, [&] { return showLog().size() > before; }));
    EXPECT_EQ(showLog()[before], "z.jpg") << "the first item after the start is the override's";
    // It ends at 10:40 of the player's clock, 40 s in, with or without a status run.
    ASSERT_TRUE(waitFor(60000, [&] { return shown("y1.jpg") && showLog().back() == "y1.jpg"; }));
    const Lines wholeAfter = showLog();
    const Lines after(wholeAfter.begin() + static_cast<long>(before), wholeAfter.end());
    const auto firstOther = std::find(after.begin(), after.end(), "y1.jpg");
    EXPECT_GE(firstOther - after.begin(), 30) << "z.jpg alone until 10:40";
    ASSERT_TRUE(nextStatus(15000));
    expected.pop_back();
    EXPECT_EQ(commandLines(), expected) << "the results kept, the override over";
    EXPECT_EQ(programLogCount("Command Site 2 reload, done"), 1) << "nothing done twice after the restart";
    player->signal(SIGTERM);
    EXPECT_EQ(player->wait(30), 0);
}

TEST_F(CommandProgramTest, AKillBetweenDoingAndReportingNeitherLosesNorRepeatsACommand) {
    if (skipped()) GTEST_SKIP() << "needs root, without the sanitizers";
    publish("v1", {"y1.jpg"}, "yellow");
    ASSERT_TRUE(startServer());
    std::unique_ptr<ProgramRun> player = runFast();
    ASSERT_TRUE(waitFor(60000, [&] { return shown("y1.jpg"); }));
    writeCommands("1 2026-12-14T08:00Z reload\n2 2026-12-14T08:00Z upload-logs\n");
    // Killed as soon as the first is done, before its status can have gone.
    ASSERT_TRUE(waitFor(30000, [&] { return programLogCount("Command Site 1 reload, done") == 1; }));
    player->signal(SIGKILL);
    player->wait(30);

    player = runFast();
    ASSERT_TRUE(waitFor(30000, [&] { return commandLines().size() == 2; })) << readFile(folder + "/Logs/Tovashel.Log");
    EXPECT_EQ(commandLines(), (Lines{"command_done=1 reload done", "command_done=2 upload-logs done"}));
    ASSERT_TRUE(nextStatus(15000));
    EXPECT_EQ(programLogCount("Command Site 1 reload, done"), 1);
    EXPECT_EQ(programLogCount("Command Site 2 upload-logs, done"), 1);
    bool soFar = false;
    for (const auto& entry : fs::directory_iterator(folder + "/server/Content Test")) {
        const std::string name = entry.path().filename().string();
        soFar |= name.rfind("VidShows-20261214-now-", 0) == 0;
    }
    EXPECT_TRUE(soFar) << "the day so far is on the server";
    player->signal(SIGTERM);
    EXPECT_EQ(player->wait(30), 0);
}

}  // namespace
