// Fills the slide list from a folder of 20,000 files (600 of them pictures)
// and the video list from 500 files plus 20 DVD folders, and times the same
// searches done by find piped to sort -f on the same folders. Prints median
// and fastest of each; the figures are for reading, nothing is asserted.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "player/base/player_state.h"
#include "player/catalogue/media_discovery.h"

namespace fs = std::filesystem;

namespace {

// Odd on purpose of the median: of 31 sorted samples, index 31 / 2 = 15 has 15 on either side, so
// no averaging is needed.
constexpr int kRuns = 31;

struct Timing {
    double median;
    double fastest;
};

// Calls run 32 times, the first untimed, so run must be repeatable. Sorting puts the fastest
// sample at the front and the median in the middle.
Timing measure(const std::function<void()>& run) {
    std::vector<double> ms;
    run();  // warm the directory cache and the search buffers
    for (int i = 0; i < kRuns; ++i) {
        auto start = std::chrono::steady_clock::now();
        run();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.front()};
}

// Returns the number of newlines the command prints, or -1 when the pipe can't be opened. Inside
// measure, the time therefore includes starting the shell and both programs.
int lineCount(const std::string& command) {
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    int lines = 0;
    // Reading to the end keeps the whole output of sort inside the timing; closing the pipe early
    // could cut the command short.
    for (int c; (c = std::fgetc(pipe)) != EOF;) lines += c == '\n';
    ::pclose(pipe);
    return lines;
}

// The unnamed stream opens and closes within the statement, leaving an empty file.
void touch(const fs::path& path) { std::ofstream(path, std::ios::binary); }

void print(const char* what, int entries, Timing ours, const char* peer, int lines, Timing theirs) {
    std::printf("%-7s fill %-4d entries  median %7.2f ms  fastest %7.2f ms\n", what, entries, ours.median,
                ours.fastest);
    std::printf("%-7s %-27s median %7.2f ms  fastest %7.2f ms  (%d lines)\n", "", peer, theirs.median,
                theirs.fastest, lines);
}

}  // namespace

int main() {
    // mkdtemp writes the final name over the X's in place, so root is taken from pattern only
    // afterwards.
    std::string pattern = (fs::temp_directory_path() / "tovashel-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path root = pattern;
    const fs::path slides = root / "Slides";
    const fs::path videos = root / "Videos";
    fs::create_directories(slides);
    fs::create_directories(videos);

    // 600 pictures in mixed case among 19,400 other files.
    char name[64];
    for (int i = 0; i < 20000; ++i) {
        // Remainders 0 to 2 of each hundred give 3 x 200 = 600 files: 0 and 2 become .JPG, 1
        // becomes .bmp. The .png files match neither pattern of slideFind.
        const char* ext = i % 100 < 3 ? (i % 2 ? ".bmp" : ".JPG") : (i % 3 ? ".txt" : ".png");
        std::snprintf(name, sizeof name, "%s%05d%s", i % 2 ? "Item" : "item", i, ext);
        touch(slides / name);
    }
    for (int i = 0; i < 500; ++i) {
        std::snprintf(name, sizeof name, "clip%03d.mp4", i);
        touch(videos / name);
    }
    for (int d = 0; d < 20; ++d) {
        std::snprintf(name, sizeof name, "Dvd%02d", d);
        const fs::path ts = videos / name / "VIDEO_TS";
        fs::create_directories(ts);
        // Only the three VTS_01 files match videoFind, so it prints 500 + 20 x 3 = 560 lines.
        for (const char* file :
             {"VIDEO_TS.IFO", "VTS_01_0.VOB", "VTS_01_1.VOB", "VTS_01_2.VOB", "VTS_02_1.VOB"}) {
            touch(ts / file);
        }
    }

    // The searches take no arguments: folders and switches go in through ps, and the counts are
    // read back from it.
    copyText(ps.slidesFolder, (slides.string() + "/").c_str());
    copyText(ps.videosFolder, (videos.string() + "/").c_str());
    ps.USE_STANDARD_SLIDE_PLAYLIST = 0;
    ps.USE_STANDARD_VIDEO_PLAYLIST = 0;

    // LC_ALL=C covers sort alone; with -f, item00000 comes before Item00001 despite the differing
    // case.
    const std::string slideFind = "find '" + slides.string() +
                                  "' -maxdepth 1 \\( -iname '*.bmp' -o -iname '*.jpg' \\) | LC_ALL=C sort -f";
    const std::string videoFind =
        "( find '" + videos.string() +
        "' -mindepth 1 -maxdepth 1 -type f ! -name '.*' ! -iname thumbs.db; find '" + videos.string() +
        "' -mindepth 3 -maxdepth 3 -ipath '*/video_ts/vts_01_*.vob' ) | LC_ALL=C sort -f";

    const Timing slideFill = measure([] { findSlidesOnDisk(); });
    const int slideEntries = ps.slideCount;
    // The line count is dropped here; the printed one comes from a further, untimed run below.
    const Timing slidePeer = measure([&] { lineCount(slideFind); });
    const Timing videoFill = measure([] { findVideosOnDisk(); });
    const int videoEntries = ps.videoCount;
    const Timing videoPeer = measure([&] { lineCount(videoFind); });

    std::printf("catalogue fill against find | sort -f, %d runs each after one warm-up\n", kRuns);
    std::printf("slides: folder of 20000 files, 600 pictures (the list holds 500)\n");
    print("slides", slideEntries, slideFill, "find | sort -f", lineCount(slideFind), slidePeer);
    std::printf(
        "videos: 500 files and 20 DVD folders with 3 title-set-1 VOB files each (the list holds 499)\n");
    print("videos", videoEntries, videoFill, "find | sort -f", lineCount(videoFind), videoPeer);

    // With an error code remove_all reports failure without throwing, so leftover files don't
    // change the exit status.
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}
