// The four play-order list readers on any file. The first byte picks the
// list, the rest is its file. Whatever the file holds, every entry names an
// existing file inside the list's content folder, there are at most 500, and
// each line the reader hands on is either an entry or one log line.
#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "fuzz_support.h"
#include "player/base/player_state.h"
#include "player/catalogue/play_order_lists.h"

namespace fs = std::filesystem;

namespace {

FuzzFolder* folder = nullptr;

struct List {
    int (*read)();
    char (PlayerState::*listPath)[kPathSize];
    char (PlayerState::*folder)[kPathSize];
    ContentEntry (PlayerState::*entries)[kContentCapacity];
    SharedInt PlayerState::*count;
    const char* adder;
};

const List kLists[] = {
    {readStdVideoListFromDisk, &PlayerState::stdVideoListPath, &PlayerState::videosFolder, &PlayerState::videoList,
     &PlayerState::videoCount, "addStdVideosToList"},
    {readAltVideoListFromDisk, &PlayerState::altVideoListPath, &PlayerState::altVideosFolder,
     &PlayerState::videoList, &PlayerState::videoCount, "addAltVideosToList"},
    {readStdSlideListFromDisk, &PlayerState::stdSlideListPath, &PlayerState::slidesFolder, &PlayerState::slideList,
     &PlayerState::slideCount, "addStdSlideToList"},
    {readAltSlideListFromDisk, &PlayerState::altSlideListPath, &PlayerState::altSlidesFolder,
     &PlayerState::slideList, &PlayerState::slideCount, "addAltSlideToList"},
};

// The lines the reader hands to its adder, counted as the file format says:
// pieces of at most 498 characters ending at a line end, each a comment when
// it begins with NUL, '%', '#', LF, blank or CR.
size_t fileLines(const uint8_t* data, size_t size) {
    size_t lines = 0;
    size_t i = 0;
    while (i < size) {
        const size_t start = i;
        while (i < size && i - start < 498) {
            if (data[i++] == '\n') break;
        }
        const uint8_t first = data[start];
        if (first != 0 && first != '%' && first != '#' && first != '\n' && first != ' ' && first != '\r') ++lines;
    }
    return lines;
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    folder = new FuzzFolder;
    // Something to name in every content folder, one level down too, and a
    // file beside the folders that a line must not reach.
    for (const char* sub : {"Slides", "AltSlides", "Videos", "AltVideos"}) {
        const std::string dir = folder->path(sub);
        fs::create_directories(dir + "/VIDEO_TS");
        for (const char* name : {"a.jpg", "b.bmp", "Promo1.mpg", "VIDEO_TS/VTS_01_1.VOB"}) writeFile(dir + "/" + name, "x");
    }
    writeFile(folder->path("outside.jpg"), "x");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const List& list = kLists[data[0] % 4];
    folder->reset();
    writeFile(ps.*list.listPath, data + 1, size - 1);
    list.read();

    const int count = ps.*list.count;
    require(count >= 0 && count <= kContentCapacity, "count " + std::to_string(count));
    const std::string contentFolder = ps.*list.folder;
    // The folders hold no links, so the path as written decides where it leads.
    const std::string normalFolder = fs::path(contentFolder).lexically_normal().string();
    for (int i = 0; i < kContentCapacity; ++i) {
        const ContentEntry& entry = (ps.*list.entries)[i];
        if (i >= count) {
            require(entry.name[0] == '\0', "an entry past the count");
            continue;
        }
        const std::string name = entry.name, path = entry.path;
        require(!name.empty() && path == contentFolder + name, "entry " + std::to_string(i) + ": '" + path + "'");
        struct stat st {};
        require(::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode), "entry names no file: '" + path + "'");
        const std::string normal = fs::path(path).lexically_normal().string();
        require(startsWith(normal, normalFolder) && normal.size() > normalFolder.size(),
                "entry outside its folder: '" + path + "'");
    }

    require(folder->boxes().empty(), "a box for a list that exists");
    const std::vector<std::string> lines = folder->logTexts();
    for (const std::string& line : lines) {
        const std::string adder = list.adder;
        require(startsWith(line, adder + " Line To Long, ") || startsWith(line, "Error, " + adder + ", Line ") ||
                    startsWith(line, "Error, " + adder + ", File ") ||
                    line == "Error, " + adder + ", Max Files 500 Reached, Balance Discarded",
                "unexpected log line: " + line);
    }
    const size_t handed = fileLines(data + 1, size - 1);
    require(static_cast<size_t>(count) + lines.size() == handed,
            std::to_string(handed) + " lines, " + std::to_string(count) + " entries and " +
                std::to_string(lines.size()) + " log lines");
    return 0;
}
