#include "player/catalogue/play_order_lists.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "player/base/player_state.h"
#include "player/base/seams.h"
#include "player/base/text_format.h"
#include "player/log/fault_report.h"
#include "player/log/program_log.h"

namespace {

// A list line is read in pieces of at most this many characters, its line
// end included; a longer line goes on in the next piece.
constexpr int kPieceLength = 498;
// Characters of a full path, the path buffer's terminator not counted.
constexpr size_t kMaxPathLength = kPathSize - 1;

// The four lists differ only in these; everything else is shared.
struct ListKind {
    char (PlayerState::*listPath)[kPathSize];
    char (PlayerState::*folder)[kPathSize];
    ContentEntry (PlayerState::*list)[kContentCapacity];
    SharedInt PlayerState::*count;
    SharedInt PlayerState::*failing;  // the list's streak of reads that could not open it
    const char* media;    // "Video" or "Slide"
    const char* variant;  // "Standard" or "Alternate"
    const char* reader;
    const char* adder;
    const char* examples[4];  // the sample's commented file names
};

const ListKind kStdVideos = {&PlayerState::stdVideoListPath, &PlayerState::videosFolder,
                             &PlayerState::videoList, &PlayerState::videoCount, &PlayerState::stdVideoListFailing,
                             "Video", "Standard",
                             "readStdVideoListFromDisk", "addStdVideosToList",
                             {"IdMessage.avi", "Promo1.mpg", "Promo2.mpeg", "Show1.wmv"}};
const ListKind kAltVideos = {&PlayerState::altVideoListPath, &PlayerState::altVideosFolder,
                             &PlayerState::videoList, &PlayerState::videoCount, &PlayerState::altVideoListFailing,
                             "Video", "Alternate",
                             "readAltVideoListFromDisk", "addAltVideosToList",
                             {"IdMessage.avi", "Promo1.mpg", "Promo2.mpeg", "Show1.wmv"}};
const ListKind kStdSlides = {&PlayerState::stdSlideListPath, &PlayerState::slidesFolder,
                             &PlayerState::slideList, &PlayerState::slideCount, &PlayerState::stdSlideListFailing,
                             "Slide", "Standard",
                             "readStdSlideListFromDisk", "addStdSlideToList",
                             {"IdMessage.bmp", "Promo1.jpg", "Promo2.jpg", "Show1.bmp"}};
const ListKind kAltSlides = {&PlayerState::altSlideListPath, &PlayerState::altSlidesFolder,
                             &PlayerState::slideList, &PlayerState::slideCount, &PlayerState::altSlideListFailing,
                             "Slide", "Alternate",
                             "readAltSlideListFromDisk", "addAltSlideToList",
                             {"IdMessage.jpg", "Promo1.bmp", "Promo2.bmp", "Show1.jpg"}};

bool namesAFile(const char* path) {
    struct stat st{};
    return ::stat(path, &st) == 0 && !S_ISDIR(st.st_mode);
}

void addLine(const ListKind& kind, const char* line) {
    const char* folder = ps.*kind.folder;
    if (std::strlen(folder) + std::strlen(line) + 1 >= kMaxPathLength) {
        writeProgramLog(formatText("%s Line To Long, %s, Ignored", kind.adder, line));
        return;
    }
    if (lineLeavesFolder(line)) {
        writeProgramLog(formatText("Error, %s, Line %s Leaves Folder %s, Ignored", kind.adder, line, folder));
        return;
    }
    const std::string path = std::string(folder) + line;
    // A folder cannot be shown; it counts as missing like a name that is not there.
    if (!namesAFile(path.c_str())) {
        writeProgramLog(formatText("Error, %s, File %s Not Found", kind.adder, path.c_str()));
        return;
    }
    SharedInt& count = ps.*kind.count;
    if (count >= kContentCapacity) {
        writeProgramLog(formatText("Error, %s, Max Files %d Reached, Balance Discarded", kind.adder,
                                   kContentCapacity));
        return;
    }
    for (ContentEntry& entry : ps.*kind.list) {
        if (entry.name[0] != '\0') continue;
        entry.played = 0;
        copyText(entry.name, line);
        copyText(entry.path, path.c_str());
        count = count + 1;
        return;
    }
}

// `reportFailure` false keeps a failure quiet: the read that asked for the
// sample is part of a streak already reported. A sample made is always told.
int createSample(const ListKind& kind, bool reportFailure = true) {
    const char* path = ps.*kind.listPath;
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        if (!reportFailure) return 1;
        const std::string message =
            formatText("Error, Create %s %s List File %s Failed", kind.variant, kind.media, path);
        return reportBoxThenLog(message);
    }
    const std::string message = formatText("Creating Config File %s", path);
    reportBoxThenLog(message, kBoxInformation);

    const std::string lines[] = {
        formatText("#%s %s Play Order List File for Tovashel.Exe", kind.media, kind.variant),
        formatText("#Maximum %s Files %d", kind.media, kContentCapacity),
        formatText("#%s Files Location %s", kind.media, static_cast<const char*>(ps.*kind.folder)),
        std::string("#") + kind.examples[0],
        std::string("#") + kind.examples[1],
        std::string("#") + kind.examples[2],
        std::string("#") + kind.examples[3],
    };
    for (const std::string& line : lines) std::fprintf(file, "%s\r\n", line.c_str());
    std::fclose(file);
    return 0;
}

// A folder opens for reading on Linux but yields no lines; it is as
// unreadable as a missing file.
std::FILE* openList(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return nullptr;
    struct stat st{};
    if (::fstat(::fileno(file), &st) != 0 || S_ISDIR(st.st_mode)) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

int readList(const ListKind& kind, void (*adder)(const char*)) {
    std::memset(ps.*kind.list, 0, sizeof(ps.*kind.list));
    ps.*kind.count = 0;

    const char* path = ps.*kind.listPath;
    std::FILE* file = openList(path);
    SharedInt& failing = ps.*kind.failing;
    if (file == nullptr) {
        // A paused show reads its list again at every retry. The fault is
        // reported when its streak begins, as a failing log's is; the later
        // reads still try to make the sample, and the read after one is made
        // opens it and so ends the streak.
        const bool streakBegins = failing.exchange(1) == 0;
        if (streakBegins) {
            const std::string message = formatText("%s, %s failed to open", kind.reader, path);
            reportLogThenBox(message);
        }
        createSample(kind, streakBegins);
        return 0;
    }
    failing = 0;

    char piece[500];
    for (;;) {
        std::memset(piece, 0, sizeof piece);
        if (std::fgets(piece, kPieceLength + 1, file) == nullptr) break;
        const char first = piece[0];
        if (first == '\0' || first == '%' || first == '#' || first == '\n' || first == ' ' || first == '\r') {
            continue;
        }
        size_t length = std::strlen(piece);
        while (length > 1 && std::strchr("\r\n \t", piece[length - 1]) != nullptr) piece[--length] = '\0';
        adder(piece);
    }
    std::fclose(file);
    return 0;
}

}  // namespace

bool lineLeavesFolder(const char* line) {
    if (line[0] == '/') return true;
    int depth = 0;
    const char* part = line;
    while (*part != '\0') {
        const char* end = std::strchr(part, '/');
        size_t length = end == nullptr ? std::strlen(part) : static_cast<size_t>(end - part);
        if (length == 2 && part[0] == '.' && part[1] == '.') {
            if (--depth < 0) return true;
        } else if (length > 0 && !(length == 1 && part[0] == '.')) {
            ++depth;
        }
        if (end == nullptr) break;
        part = end + 1;
    }
    return false;
}

int readStdVideoListFromDisk() { return readList(kStdVideos, addStdVideosToList); }
int readAltVideoListFromDisk() { return readList(kAltVideos, addAltVideosToList); }
int readStdSlideListFromDisk() { return readList(kStdSlides, addStdSlideToList); }
int readAltSlideListFromDisk() { return readList(kAltSlides, addAltSlideToList); }

void addStdVideosToList(const char* line) { addLine(kStdVideos, line); }
void addAltVideosToList(const char* line) { addLine(kAltVideos, line); }
void addStdSlideToList(const char* line) { addLine(kStdSlides, line); }
void addAltSlideToList(const char* line) { addLine(kAltSlides, line); }

int createStdVideoListFile() { return createSample(kStdVideos); }
int createAltVideoListFile() { return createSample(kAltVideos); }
int createStdSlideListFile() { return createSample(kStdSlides); }
int createAltSlideListFile() { return createSample(kAltSlides); }
