// The real binary's console under X, driven by mouse and keys as an operator
// would: closing it with unsaved audio settings asks whether to save them, and
// the question answers itself with a save when nobody is there.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/program_folder_test.h"

namespace fs = std::filesystem;

namespace {

const char* const kConsoleTitle = "^Video Player, Site Quil Software-1,  v1\\.0\\.0\\.1$";
// The display window carries this title as well, so the query is told apart
// as a window that was not there before the close.
const char* const kQueryTitle = "^Video Player$";
const char* const kAboutTitle = "^About Video Player$";

struct Box {
    int left = 0, top = 0, width = 0, height = 0;
};

Box windowBox(const std::string& id) {
    std::string text = commandOutput("xdotool getwindowgeometry " + id + " 2>/dev/null");
    std::smatch m;
    Box box;
    if (std::regex_search(text, m, std::regex(R"(Position: (-?\d+),(-?\d+)[\s\S]*Geometry: (\d+)x(\d+))"))) {
        box = {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])};
    }
    return box;
}

std::set<std::string> windowIds(const std::string& titleRegex, pid_t pid) {
    std::istringstream in(findWindows(titleRegex, pid));
    std::set<std::string> ids;
    for (std::string id; in >> id;) ids.insert(id);
    return ids;
}

std::string firstWindow(const std::string& titleRegex, pid_t pid) {
    std::set<std::string> ids = windowIds(titleRegex, pid);
    return ids.empty() ? std::string() : *ids.begin();
}

// Clicks go through the X server's pointer, as a person's would: the window
// under it, not a chosen one, gets them.
void click(const std::string& window, int x, int y) {
    commandOutput("xdotool mousemove --window " + window + " " + std::to_string(x) + " " +
                  std::to_string(y) + " click 1 2>/dev/null");
}

int32_t field(const std::string& record, int offset) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(record[offset + i])) << (8 * i);
    return static_cast<int32_t>(v);
}

enum class Answer { Nobody, Cancel };

struct CloseCase {
    const char* name;
    bool moveInputVolume;  // the unsaved change that makes closing ask
    Answer answer;         // to the query, when it comes
    // Pictures for a person to look at, taken when named.
    const char* consoleShot;
    const char* aboutShot;  // also opens and closes the About box on the way
    const char* queryShot;
};

void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.name; }

class ConsoleProgramTest : public ProgramFolderTest, public testing::WithParamInterface<CloseCase> {
protected:
    void screenshot(const char* name) {
        if (!name) return;
        fs::create_directories(TOVASHEL_ARTEFACTS);
        const std::string path = std::string(TOVASHEL_ARTEFACTS) + "/" + name;
        // Written aside and renamed: a stale picture from an earlier run must
        // not pass for this one, nor may a run beside this one see half a file.
        const std::string fresh = path + "." + std::to_string(::getpid()) + ".png";
        EXPECT_EQ(std::system(("import -window root '" + fresh + "' 2>/dev/null").c_str()), 0) << fresh;
        std::error_code error;
        const bool written = fs::is_regular_file(fresh, error) && fs::file_size(fresh, error) > 0 && !error;
        EXPECT_TRUE(written) << fresh << " " << error.message();
        fs::rename(fresh, path, error);
        EXPECT_FALSE(error) << path << " " << error.message();
    }
};

TEST_P(ConsoleProgramTest, CloseFromTheConsole) {
    const CloseCase& c = GetParam();
    // Shows off and not minimised: nothing covers the console, and only a
    // console in view asks before closing.
    writeSettings({{"START_MINIMIZED", "N"}, {"SLIDE_SHOW", "0"}, {"VIDEO_SHOW", "0"}, {"STARTUP_DELAY", "0"}});
    ProgramRun program(TOVASHEL_BINARY, folder, false);

    // The console is shown only once start-up is over, the audio controls
    // filled and marked saved: a change made from here on stays unsaved.
    std::string console;
    ASSERT_TRUE(waitFor(30000, [&] { return !(console = firstWindow(kConsoleTitle, program.pid())).empty(); }))
        << "the titled console appears";
    const std::set<std::string> before = windowIds(kQueryTitle, program.pid());

    const Box box = windowBox(console);
    std::istringstream screen(commandOutput("xdotool getdisplaygeometry"));
    int screenWidth = 0, screenHeight = 0;
    screen >> screenWidth >> screenHeight;
    EXPECT_EQ(box.width, 669);
    EXPECT_EQ(box.height, 431);
    EXPECT_NEAR(box.left, (screenWidth - 669) / 2, 1) << "centred across";
    EXPECT_NEAR(box.top, (screenHeight - 431) / 2, 1) << "centred down";
    screenshot(c.consoleShot);

    if (c.aboutShot) {
        click(console, 120 + 97 / 2, 328 + 25 / 2);
        std::string about;
        ASSERT_TRUE(waitFor(10000, [&] { return !(about = firstWindow(kAboutTitle, program.pid())).empty(); }))
            << "the About button opens its box";
        screenshot(c.aboutShot);
        // Return reaches the default button, whichever control has the focus.
        commandOutput("xdotool key --window " + about + " Return 2>/dev/null");
        ASSERT_TRUE(waitFor(10000, [&] { return firstWindow(kAboutTitle, program.pid()).empty(); }))
            << "Return closes the About box";
    }

    if (c.moveInputVolume) {
        // On the groove well right of the centred thumb: the value moves up.
        click(console, 300, 141 + 9);
    }

    // The focus stays nowhere once a box has closed, and without a window
    // manager nothing gives it back.
    commandOutput("xdotool windowfocus --sync " + console + " 2>/dev/null");
    commandOutput("xdotool key alt+c 2>/dev/null");

    auto queryWindow = [&] {
        for (const std::string& id : windowIds(kQueryTitle, program.pid())) {
            if (!before.count(id)) return id;
        }
        return std::string();
    };

    if (c.moveInputVolume) {
        std::string query;
        ASSERT_TRUE(waitFor(10000, [&] { return !(query = queryWindow()).empty(); }))
            << "closing with an unsaved change asks first";
        const Box queryBox = windowBox(query);
        EXPECT_EQ(queryBox.width, 499);
        EXPECT_EQ(queryBox.height, 124);
        screenshot(c.queryShot);
        if (c.answer == Answer::Cancel) {
            click(query, 392 + 100 / 2, 80 + 30 / 2);
        } else {
            // Half the query's time: it must still be waiting for an answer.
            std::this_thread::sleep_for(std::chrono::seconds(5));
            EXPECT_TRUE(program.running());
            EXPECT_EQ(queryWindow(), query) << "the unanswered query stays up";
        }
    } else {
        bool asked = false;
        waitFor(30000, [&] {
            asked = asked || !queryWindow().empty();
            return asked || !program.running();
        });
        EXPECT_FALSE(asked) << "nothing unsaved, nothing to ask";
    }

    EXPECT_EQ(program.wait(30), 0);
    std::vector<std::string> log = logTexts();
    ASSERT_FALSE(log.empty());
    EXPECT_NE(std::find(log.begin(), log.end(), "Manual Close"), log.end());
    EXPECT_EQ(log.back(), "EOJ");

    const std::string avPath = folder + "/Tovashel.Av";
    if (c.moveInputVolume && c.answer == Answer::Nobody) {
        const std::string record = readFile(avPath);
        ASSERT_EQ(record.size(), 32u);
        // Start-up picked the sound server's first device and input; the output
        // device stays unpicked with neither the file nor the operator naming one.
        EXPECT_EQ(field(record, 0), 0) << "capture device";
        EXPECT_EQ(field(record, 4), 0) << "input";
        EXPECT_EQ(field(record, 8), 0) << "mono";
        EXPECT_GT(field(record, 12), 32768) << "input volume, moved by the click";
        EXPECT_LE(field(record, 12), 65535) << "input volume";
        EXPECT_EQ(field(record, 16), 0) << "input balance";
        EXPECT_EQ(field(record, 20), -1) << "output device";
        EXPECT_EQ(field(record, 24), 16384) << "output volume";
        EXPECT_EQ(field(record, 28), 0) << "output balance";
    } else {
        EXPECT_FALSE(fs::exists(avPath)) << "nothing saved";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleProgramTest,
    testing::Values(
        CloseCase{"UnansweredQuerySavesByItself", true, Answer::Nobody, "console.png", nullptr, "save-query.png"},
        CloseCase{"CancelledQuerySavesNothing", true, Answer::Cancel, nullptr, nullptr, nullptr},
        CloseCase{"UnchangedSettingsCloseWithoutAsking", false, Answer::Nobody, nullptr, "about-box.png", nullptr}),
    [](const testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

}  // namespace
