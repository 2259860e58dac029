/*
 * Gives the fuzz targets a private folder and a player state that starts alike for every input.
 * The constructor makes the folders, installs the seams and calls reset(); a target then calls
 * reset() before each input, writes its file, runs the reader and looks at logTexts() and boxes().
 * The recorded boxes are shared by the whole process, so one FuzzFolder per process is what this
 * is built for.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "player/base/player_state.h"
#include "player/base/seams.h"

namespace {

// Time stands still, so the same input gives the same log stamps, and any elapsed time taken from
// steadyMs() is 0.
class FixedClock : public Clock {
public:
    LocalTime now() const override { return LocalTime{2026, 3, 29, 12, 30, 45, 0}; }
    double steadyMs() const override { return 0; }
};

FixedClock fixedClock;
std::vector<ShownBox> shownBoxes;

}  // namespace

FuzzFolder::FuzzFolder() {
    // The process id keeps fuzzers that run side by side out of each other's files.
    root_ = "/dev/shm/tovashel-fuzz-" + std::to_string(::getpid());
    for (const char* sub : {"Logs", "Slides", "AltSlides", "Videos", "AltVideos"}) {
        std::filesystem::create_directories(root_ + "/" + sub);
    }
    Seams seams;
    seams.clock = &fixedClock;
    // A fuzzed file must never wait for someone to answer a box.
    seams.messageBox = [](int kind, const std::string& text) {
        shownBoxes.push_back({kind, text});
        return 1;
    };
    seams.sleep = [](int) {};
    installSeams(std::move(seams));
    // The folder goes with the process; libFuzzer ends it with exit().
    static std::string removeAtExit;
    // atexit takes a plain function, so the lambda cannot capture the path and reads it from a
    // static. That string is constructed before the handler is registered, so it is destroyed
    // after the handler has run.
    removeAtExit = root_;
    std::atexit([] {
        // With an error code the removal reports failure without throwing; an exception leaving an
        // exit handler would end the process.
        std::error_code ignored;
        std::filesystem::remove_all(removeAtExit, ignored);
    });
    reset();
}

// The state is reset first and the names are filled in after it, so that they hold when the reader
// runs.
void FuzzFolder::reset() {
    resetPlayerState();
    copyText(ps.programFolder, root_.c_str());
    copyText(ps.settingsFilePath, path("Tovashel.Set").c_str());
    copyText(ps.programLogPath, path("Logs/Tovashel.Log").c_str());
    copyText(ps.showLogPath, path("Logs/VidShows.Log").c_str());
    copyText(ps.avFilePath, path("Tovashel.Av").c_str());
    copyText(ps.stdVideoListPath, path("Tovashel.svl").c_str());
    copyText(ps.altVideoListPath, path("Tovashel.avl").c_str());
    copyText(ps.stdSlideListPath, path("Tovashel.ssl").c_str());
    copyText(ps.altSlideListPath, path("Tovashel.asl").c_str());
    copyText(ps.slidesFolder, path("Slides/").c_str());
    copyText(ps.videosFolder, path("Videos/").c_str());
    copyText(ps.altSlidesFolder, path("AltSlides/").c_str());
    copyText(ps.altVideosFolder, path("AltVideos/").c_str());
    // Without this, logTexts() would also return the lines of earlier inputs.
    std::remove(ps.programLogPath);
    shownBoxes.clear();
}

std::vector<std::string> FuzzFolder::logTexts() const {
    std::vector<std::string> texts;
    const std::string content = readFile(ps.programLogPath);
    size_t start = 0;
    bool header = true;
    while (start < content.size()) {
        // The stamp is 8 + 1 + 8 + 1 = 18 characters, so a 30-character line yields its last 12.
        // The next line starts 2 further on, past the CR LF.
        size_t end = content.find("\r\n", start);
        require(end != std::string::npos, "a program log line without CR LF");
        // "MM/DD/YY HH:MM:SS " before every line but the header.
        if (!header) texts.push_back(content.substr(start + 18, end - start - 18));
        header = false;
        start = end + 2;
    }
    return texts;
}

const std::vector<ShownBox>& FuzzFolder::boxes() const { return shownBoxes; }

// A file that cannot be opened reads as an empty string, so a log that was never written gives no
// lines.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void writeFile(const std::string& path, const std::string& text) {
    writeFile(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void propertyFailed(const std::string& what) {
    std::fprintf(stderr, "property failed: %s\n", what.c_str());
    std::abort();
}
