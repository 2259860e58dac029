// The logs of the real binary while its show runs with nobody there: a Logs
// folder taken away, a log that cannot be written, a full disk, and the end by
// SIGTERM.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/program_folder_test.h"
#include "support/small_tmpfs.h"

namespace fs = std::filesystem;

namespace {

using LogProgramTest = ProgramFolderTest;

int countWindows(const std::string& ids) {
    return ids.empty() ? 0 : static_cast<int>(std::count(ids.begin(), ids.end(), '\n')) + 1;
}

}  // namespace

TEST_F(LogProgramTest, ShowOutlivesAMissingOrUnwritableLogsFolderAndSigtermStillEndsIt) {
    writeSettings({{"SITE_ID_STRING", "Log_Test"}, {"ENABLE_SHOW_LOGGING", "Y"}, {"START_MINIMIZED", "N"},
                   {"SLIDE_SHOW", "5"}});
    ASSERT_EQ(std::system(("/usr/bin/convert -size 320x240 xc:red '" + folder + "/Slides/red.jpg'").c_str()), 0);
    const std::string showLog = folder + "/Logs/VidShows.Log";
    auto shownSlides = [&] {
        std::string text = readFile(showLog);
        return static_cast<int>(std::count(text.begin(), text.end(), '\n')) - 1;
    };

    // Nobody answers: a box that waited for an answer would stop the show.
    ProgramRun program(TOVASHEL_BINARY, folder, false);
    ASSERT_TRUE(waitFor(30000, [&] { return shownSlides() >= 1; })) << "the first slide is logged";

    fs::remove_all(folder + "/Logs");
    EXPECT_TRUE(waitFor(15000, [&] { return shownSlides() >= 1; })) << "Logs is made again and the show log goes on";

    const int windowsBefore = countWindows(findWindows("^Video Player$", program.pid()));
    fs::remove_all(folder + "/Logs");
    writeFile(folder + "/Logs", "not a folder");
    EXPECT_TRUE(waitFor(15000, [&] { return countWindows(findWindows("^Video Player$", program.pid())) > windowsBefore; }))
        << "the unwritable show log is reported in a box";
    fs::remove(folder + "/Logs");
    EXPECT_TRUE(waitFor(15000, [&] { return shownSlides() >= 1; })) << "the show went on while the box was up";
    EXPECT_GT(countWindows(findWindows("^Video Player$", program.pid())), windowsBefore) << "the box is still up";

    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(15), 0);
    EXPECT_FALSE(fs::exists(folder + "/Tovashel.Lck"));
    std::vector<std::string> log = logTexts();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "EOJ");
    EXPECT_NE(std::find(log.begin(), log.end(), "Close Requested By Signal 15"), log.end());
}

namespace {

// Writes to `path` until the file system has no room left.
void fillUp(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    const std::string block(4096, 'x');
    for (size_t size = block.size(); size > 0; size /= 2) {
        while (::write(fd, block.data(), size) == static_cast<ssize_t>(size)) {
        }
    }
    const int why = errno;
    ::close(fd);
    ASSERT_EQ(why, ENOSPC);
}

}  // namespace

// Logs on a small file system that fills while the show runs: each log that
// fails is told on stderr at once (the journal under systemd), and once there
// is room again the program log and stderr tell which log failed, from when
// to when, and how many of its lines were lost.
TEST_F(LogProgramTest, FullDiskIsToldOnStderrAndItsLostLinesInTheProgramLogOnceThereIsRoom) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    writeSettings({{"SITE_ID_STRING", "Log_Test"}, {"ENABLE_SHOW_LOGGING", "Y"}, {"START_MINIMIZED", "N"},
                   {"SLIDE_SHOW", "5"}});
    // At each slide interval the damaged slide's path goes to the program log
    // and the good slide's name to the show log.
    writeFile(folder + "/Slides/a-damaged.jpg", "not a picture");
    ASSERT_EQ(std::system(("/usr/bin/convert -size 320x240 xc:red '" + folder + "/Slides/b-red.jpg'").c_str()), 0);
    const std::string logs = folder + "/Logs";
    SmallTmpfs disk(logs, "2m");
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs on " << logs << ": " << disk.error();
    const std::string programLog = logs + "/Tovashel.Log";
    const std::string showLog = logs + "/VidShows.Log";
    const std::string errors = folder + "/stderr.txt";

    ProgramRun program(TOVASHEL_BINARY, folder, true, {}, errors);
    ASSERT_TRUE(waitFor(30000, [&] { return readFile(showLog).find("b-red.jpg") != std::string::npos; }))
        << "the first slide is logged";

    // Full, then the logs moved aside: a fresh log finds no room even for its
    // header, whereas the old one still had room at the end of its last page.
    fillUp(logs + "/fill");
    fs::rename(programLog, logs + "/Tovashel.Before");
    fs::rename(showLog, logs + "/VidShows.Before");
    // The paths as patterns: only their dots mean something there.
    auto literal = [](const std::string& text) { return std::regex_replace(text, std::regex("\\."), "\\."); };
    auto began = [&](const std::string& path) {
        return "Log " + literal(path) + " Cannot Be Written Since [0-9/]{8} [0-9:]{8}, No space left on device\n";
    };
    auto toldOnStderr = [&](const std::string& pattern) {
        return std::regex_search(readFile(errors), std::regex(pattern));
    };
    EXPECT_TRUE(waitFor(15000, [&] { return toldOnStderr(began(programLog)) && toldOnStderr(began(showLog)); }))
        << readFile(errors);
    EXPECT_FALSE(fs::exists(programLog));
    EXPECT_FALSE(fs::exists(showLog));

    fs::remove(logs + "/fill");
    auto lost = [&](const std::string& path) {
        return "Log " + literal(path) + " Could Not Be Written From [0-9/]{8} [0-9:]{8} To [0-9/]{8} [0-9:]{8}, [1-9][0-9]* Lines? Lost";
    };
    auto inProgramLog = [&](const std::string& pattern) {
        const std::vector<std::string> texts = logTexts();
        return std::any_of(texts.begin(), texts.end(),
                           [&](const std::string& text) { return std::regex_match(text, std::regex(pattern)); });
    };
    EXPECT_TRUE(waitFor(15000, [&] { return inProgramLog(lost(programLog)) && inProgramLog(lost(showLog)); }))
        << readFile(programLog);
    EXPECT_TRUE(toldOnStderr(lost(programLog) + "\n")) << readFile(errors);
    EXPECT_TRUE(toldOnStderr(lost(showLog) + "\n")) << readFile(errors);
    EXPECT_TRUE(waitFor(15000, [&] { return readFile(showLog).find("b-red.jpg") != std::string::npos; }))
        << "the show log goes on";

    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(15), 0);
    EXPECT_EQ(logTexts().back(), "EOJ");
}
