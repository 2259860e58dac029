/*
 * Gives each test a fresh player state and a private temporary folder as the current directory,
 * and undoes both afterwards. SetUp must run first: it clears the global state, enters the folder
 * and installs seams that record boxes and sleeps in the fixture. useProgramFolder then points the
 * paths in `ps` into that folder for tests that need them. Log checks go through programLogTexts,
 * which builds on readLines and readFile.
 */
#include "core_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "player/base/player_state.h"
#include "player/base/show_tally.h"
#include "player/catalogue/left_out_files.h"
#include "player/schedule/failure_reasons.h"

void CoreTest::SetUp() {
    resetPlayerState();
    resetShowTally();
    forgetLeftOutFiles();
    forgetFailureReasons();
    char cwd[4096];
    previousDirectory_ = ::getcwd(cwd, sizeof cwd) ? cwd : "/";
    std::string pattern = (std::filesystem::temp_directory_path() / "tovashel-XXXXXX").string();
    // mkdtemp replaces the X's inside `pattern` itself, so the name is copied to `folder` only
    // after the call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    ASSERT_EQ(::chdir(folder.c_str()), 0);
    clock.set(2011, 1, 4, 12, 30, 45);
    // Only the clock, the boxes and the sleeps are replaced: every other seam
    // keeps its default, so steps run in place and no thread starts unseen.
    Seams seams;
    seams.clock = &clock;
    seams.messageBox = [this](int kind, const std::string& text) {
        // The log is read only once its path is set; a box shown before useProgramFolder gets an
        // empty list instead of a read from a nameless file.
        boxes.push_back({kind, text, ps.programLogPath[0] ? programLogTexts() : std::vector<std::string>{}});
        return 1;
    };
    seams.sleep = [this](int ms) { sleeps.push_back(ms); };
    installSeams(std::move(seams));
}

void CoreTest::TearDown() {
    if (ps.lockFile >= 0) ::close(ps.lockFile);
    ps.lockFile = -1;
    // The installed seams hold `this` and the address of `clock`, so they are replaced while the
    // fixture still exists.
    installSeams(Seams{});
    // The process leaves the folder before it is deleted, so the next test starts from a directory
    // that exists.
    [[maybe_unused]] int rc = ::chdir(previousDirectory_.c_str());
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    resetPlayerState();
    resetShowTally();
    forgetLeftOutFiles();
    forgetFailureReasons();
}

void CoreTest::useProgramFolder() {
    copyText(ps.programFolder, folder.c_str());
    copyText(ps.settingsFilePath, (folder + "/Tovashel.Set").c_str());
    copyText(ps.programLogPath, (folder + "/Logs/Tovashel.Log").c_str());
    copyText(ps.showLogPath, (folder + "/Logs/VidShows.Log").c_str());
    copyText(ps.avFilePath, (folder + "/Tovashel.Av").c_str());
    copyText(ps.slidesFolder, (folder + "/Slides/").c_str());
    copyText(ps.videosFolder, (folder + "/Videos/").c_str());
    copyText(ps.altSlidesFolder, (folder + "/AltSlides/").c_str());
    copyText(ps.altVideosFolder, (folder + "/AltVideos/").c_str());
    std::filesystem::create_directories(folder + "/Logs");
}

std::string CoreTest::readFile(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

void CoreTest::writeFile(const std::string& path, const std::string& content) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::vector<std::string> CoreTest::readLines(const std::string& path) const {
    std::string content = readFile(path);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find("\r\n", start);
        // A last line without its end fails the test but is still returned: "a\r\nb" gives "a" and
        // "b" plus one failure. An empty or missing file gives no lines and no failure.
        if (end == std::string::npos) {
            ADD_FAILURE() << "line without CR LF in " << path << ": " << content.substr(start);
            lines.push_back(content.substr(start));
            break;
        }
        lines.push_back(content.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::vector<std::string> CoreTest::programLogTexts() const {
    std::vector<std::string> texts;
    std::vector<std::string> lines = readLines(ps.programLogPath);
    // The first line is kept whole; stamps are cut from the second line on.
    for (size_t i = 0; i < lines.size(); ++i) texts.push_back(i == 0 ? lines[i] : withoutStamp(lines[i]));
    return texts;
}

std::string withoutStamp(const std::string& line) { return line.size() >= 18 ? line.substr(18) : line; }
