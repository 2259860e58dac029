// The logs of the real binary while its show runs with nobody there: a Logs
// folder taken away, a log that cannot be written, and the end by SIGTERM.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/program_folder_test.h"

namespace fs = std::filesystem;

namespace {

using LogProgramTest = ProgramFolderTest;

// Window ids come one to a line with no newline after the last, so "7\n9" holds one newline and
// counts as 2. Empty text is handled apart, as the added 1 would report a window.
int countWindows(const std::string& ids) {
    return ids.empty() ? 0 : static_cast<int>(std::count(ids.begin(), ids.end(), '\n')) + 1;
}

}  // namespace

TEST_F(LogProgramTest, ShowOutlivesAMissingOrUnwritableLogsFolderAndSigtermStillEndsIt) {
    writeSettings({{"SITE_ID_STRING", "Log_Test"}, {"ENABLE_SHOW_LOGGING", "Y"}, {"START_MINIMIZED", "N"},
                   {"SLIDE_SHOW", "5"}});
    ASSERT_EQ(std::system(("/usr/bin/convert -size 320x240 xc:red '" + folder + "/Slides/red.jpg'").c_str()), 0);
    const std::string showLog = folder + "/Logs/VidShows.Log";
    // The header line is taken off: a header and one slide give 1, while an empty text gives -1
    // and keeps the wait going.
    auto shownSlides = [&] {
        std::string text = readFile(showLog);
        return static_cast<int>(std::count(text.begin(), text.end(), '\n')) - 1;
    };

    // Nobody answers: a box that waited for an answer would stop the show.
    ProgramRun program(TOVASHEL_BINARY, folder, false);
    ASSERT_TRUE(waitFor(30000, [&] { return shownSlides() >= 1; })) << "the first slide is logged";

    // The old lines go with the folder, so the count can only reach 1 again through a slide logged
    // afterwards.
    fs::remove_all(folder + "/Logs");
    EXPECT_TRUE(waitFor(15000, [&] { return shownSlides() >= 1; })) << "Logs is made again and the show log goes on";

    const int windowsBefore = countWindows(findWindows("^Video Player$", program.pid()));
    fs::remove_all(folder + "/Logs");
    // A plain file in the folder's place keeps Logs from being made again, which a missing folder
    // alone would not, as the step before shows.
    writeFile(folder + "/Logs", "not a folder");
    EXPECT_TRUE(waitFor(15000, [&] { return countWindows(findWindows("^Video Player$", program.pid())) > windowsBefore; }))
        << "the unwritable show log is reported in a box";
    // The box is still unanswered here, so new slide lines prove that it does not hold up the
    // show.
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
