/*
 * Sets up a program folder with its content folders and list paths, and routes the player's media
 * and console output into recording objects. A test typically calls configure(), addFiles() and
 * fillLists(), then drives the time thread with passAt() or walk(). The results are read back from
 * the surface's recorded calls and from the show log.
 */
#include "show_fixture.h"

#include <filesystem>

#include "player/base/player_state.h"
#include "player/catalogue/media_discovery.h"

namespace fs = std::filesystem;

std::vector<std::string> RecordingSurface::shown() const {
    std::vector<std::string> out;
    for (const std::string& call : calls) {
        if (call.rfind("BMP ", 0) == 0 || call.rfind("JPEG ", 0) == 0 || call.rfind("openFile ", 0) == 0) {
            out.push_back(call);
        }
    }
    return out;
}

size_t RecordingSurface::count(const std::string& prefix) const {
    size_t n = 0;
    // rfind with position 0 can match only at the start of the text, so this is a prefix test.
    for (const std::string& call : calls) n += call.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

bool RecordingSurface::liveSoundOn() const {
    // Searches from the newest call back, and the first stop or start met decides. A start counts
    // only if `audioResult` is true, and that is read now, not when the start was made.
    for (auto call = calls.rbegin(); call != calls.rend(); ++call) {
        if (*call == "stop") return false;
        if (*call == "startLiveSound") return audioResult;
    }
    return false;
}

void ShowTest::SetUp() {
    CoreTest::SetUp();
    useProgramFolder();
    for (const char* sub : {"Slides", "AltSlides", "Videos", "AltVideos"}) fs::create_directories(folder + "/" + sub);
    copyText(ps.stdSlideListPath, (folder + "/Tovashel.ssl").c_str());
    copyText(ps.altSlideListPath, (folder + "/Tovashel.asl").c_str());
    copyText(ps.stdVideoListPath, (folder + "/Tovashel.svl").c_str());
    copyText(ps.altVideoListPath, (folder + "/Tovashel.avl").c_str());
    copyText(ps.SITE_ID_STRING, "Lobby");
    // The seams hold pointers to the fixture's own members, so what the player sends there lands
    // where the test can read it.
    changeSeams([this](Seams& seams) {
        seams.mediaSurface = &surface;
        seams.consoleStatus = &console;
    });
}

void ShowTest::TearDown() { CoreTest::TearDown(); }

void ShowTest::configure(int slideShow, int videoShow, int maxMovieTime) {
    ps.SLIDE_SHOW = slideShow;
    ps.VIDEO_SHOW = videoShow;
    ps.MAX_MOVIE_TIME = maxMovieTime;
    ps.DEBUG_LOGGING = 0;
    ps.ENABLE_SHOW_LOGGING = 1;
    ps.AUTO_TRANSFER_MODE = 0;
    ps.ALTERNATE_SHOW_START_HOUR = -1;
    ps.ALTERNATE_SHOW_END_HOUR = -1;
    ps.USE_REDUCED_ALTERNATE_TIME_RESTRICTIONS = 0;
    ps.FORCE_SHOW_END_ON_ALTERNATE_NORMAL_CHANGE = 0;
    ps.USE_STANDARD_SLIDE_PLAYLIST = 0;
    ps.USE_ALTERNATE_SLIDE_PLAYLIST = 0;
    ps.USE_STANDARD_VIDEO_PLAYLIST = 0;
    ps.USE_ALTERNATE_VIDEO_PLAYLIST = 0;
}

void ShowTest::addFiles(const std::string& contentFolder, const std::vector<std::string>& names) const {
    // One byte is enough content, as the recording surface never opens the files; `badPictures`
    // and `badVideos` decide which ones fail.
    for (const std::string& name : names) writeFile(folder + "/" + contentFolder + "/" + name, "x");
}

void ShowTest::fillLists() {
    findSlidesOnDisk();
    findVideosOnDisk();
}

bool ShowTest::passAt(int hour, int minute, int second) {
    clock.set(2026, 12, 13, hour, minute, second);
    bool goOn = thread.runPass(clock.time);
    // Cleared only after a pass that returned true, so after a refused first pass the next one
    // still runs as the first.
    if (goOn) thread.firstPass = 0;
    return goOn;
}

void ShowTest::walk(int hour, int minute, int second, int seconds) {
    int total = (hour * 60 + minute) * 60 + second;
    for (int i = 0; i < seconds; ++i) {
        // Wraps at midnight: from 23:59:58, four passes give 86398, 86399, 0 and 1, the last being
        // 00:00:01. The date set by passAt() stays the same. A pass that returns false does not
        // end the walk.
        int t = (total + i) % 86400;
        passAt(t / 3600, t / 60 % 60, t % 60);
    }
}

std::vector<std::string> ShowTest::showLogNames() const {
    std::vector<std::string> names;
    std::vector<std::string> lines = readLines(ps.showLogPath);
    // Starts at 1 to leave out the log's first line; an empty log gives an empty list.
    for (size_t i = 1; i < lines.size(); ++i) names.push_back(withoutStamp(lines[i]));
    return names;
}

std::string ShowTest::path(const std::string& contentFolder, const std::string& name) const {
    return folder + "/" + contentFolder + "/" + name;
}
