// The settings file reader, then validation, on any file. Whatever the file
// holds: a file read whole gives no message, a faulty line exactly one (the
// same text in the box and in the log), and so does a failed validation; what
// passes validation lies inside the ranges the show relies on.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "player/base/player_state.h"
#include "player/base/seams.h"
#include "player/settings/settings_file.h"
#include "player/settings/validation.h"

namespace {

FuzzFolder* folder = nullptr;

const char kContinuousLine[] = "Video Show Active and Slide Show Inactive, Video Show Set to Continous";

bool oneOf01(int32_t v) { return v == 0 || v == 1; }
bool between(int32_t v, int32_t low, int32_t high) { return v >= low && v <= high; }
bool blank(char c) { return static_cast<unsigned char>(c) <= 32; }

void requireTrimmed(const char* text, const char* key) {
    const size_t n = std::strlen(text);
    require(n > 0 && !blank(text[0]) && !blank(text[n - 1]),
            std::string(key) + " kept blanks at an end or is empty: '" + text + "'");
}

// What the readers leave, whether or not the file was read whole.
void requireReadValues() {
    require(std::strlen(ps.SITE_ID_STRING) <= 60, "site id longer than 60");
    require(std::strchr(ps.SITE_ID_STRING, '_') == nullptr, "an underscore left in the site id");
    requireTrimmed(ps.FTP_HOST, "FTP_HOST");
    requireTrimmed(ps.FTP_USER_NAME, "FTP_USER_NAME");
    requireTrimmed(ps.FTP_PASSWORD, "FTP_PASSWORD");
    for (int32_t flag : {ps.START_MINIMIZED, ps.DEBUG_LOGGING, ps.ENABLE_SHOW_LOGGING,
                         ps.USE_REDUCED_ALTERNATE_TIME_RESTRICTIONS, ps.FORCE_SHOW_END_ON_ALTERNATE_NORMAL_CHANGE,
                         ps.USE_STANDARD_VIDEO_PLAYLIST, ps.USE_ALTERNATE_VIDEO_PLAYLIST,
                         ps.USE_STANDARD_SLIDE_PLAYLIST, ps.USE_ALTERNATE_SLIDE_PLAYLIST}) {
        require(flag == -1 || oneOf01(flag), "a flag holds " + std::to_string(flag));
    }
}

// What the show may take for granted once validation passed.
void requireValidValues() {
    const int32_t slides = ps.SLIDE_SHOW, videos = ps.VIDEO_SHOW;
    const int32_t start = ps.ALTERNATE_SHOW_START_HOUR, end = ps.ALTERNATE_SHOW_END_HOUR;
    require(between(ps.AUTO_TRANSFER_MODE, 0, 4), "AUTO_TRANSFER_MODE out of range");
    require(ps.SITE_ID_STRING[0] != '\0' && std::strchr(ps.SITE_ID_STRING, '/') == nullptr &&
                std::strcmp(ps.SITE_ID_STRING, "..") != 0,
            "a site id that is not one folder name");
    require(between(ps.STARTUP_DELAY, 0, 99), "STARTUP_DELAY out of range");
    require(ps.DISPLAY_ON_MONITOR >= 0, "DISPLAY_ON_MONITOR below 0");
    for (int32_t flag : {ps.START_MINIMIZED, ps.DEBUG_LOGGING, ps.ENABLE_SHOW_LOGGING,
                         ps.USE_REDUCED_ALTERNATE_TIME_RESTRICTIONS, ps.FORCE_SHOW_END_ON_ALTERNATE_NORMAL_CHANGE,
                         ps.USE_STANDARD_VIDEO_PLAYLIST, ps.USE_ALTERNATE_VIDEO_PLAYLIST,
                         ps.USE_STANDARD_SLIDE_PLAYLIST, ps.USE_ALTERNATE_SLIDE_PLAYLIST}) {
        require(oneOf01(flag), "a flag not given passed validation");
    }
    require(slides == 0 || between(slides, 5, 99), "SLIDE_SHOW " + std::to_string(slides) + " passed");
    require(videos == -1 || videos == 0 || between(videos, 2, 30), "VIDEO_SHOW " + std::to_string(videos) + " passed");
    require(videos != -1 || slides == 0, "continuous videos with slides between them");
    require(slides != 0 || videos <= 0, "interval videos without slides");
    require((videos != 0 || ps.USE_STANDARD_VIDEO_PLAYLIST == 0) && (videos != 0 || ps.USE_ALTERNATE_VIDEO_PLAYLIST == 0),
            "a video list in use without videos");
    require(between(ps.DISPLAY_BORDER_LEFT_RIGHT, 0, 100000) && between(ps.DISPLAY_BORDER_TOP_BOTTOM, 0, 100000),
            "a border out of range");
    require(between(ps.DISPLAY_TOP_SHIFT, -100000, 100000) && between(ps.DISPLAY_LEFT_SHIFT, -100000, 100000),
            "a shift out of range");
    require((start == -1 && end == -1) || (between(start, 0, 23) && between(end, 0, 23)),
            "alternate hours " + std::to_string(start) + " and " + std::to_string(end));
    if (start >= 0 && ps.USE_REDUCED_ALTERNATE_TIME_RESTRICTIONS == 0) {
        require(end < start, "an alternate window that does not run across midnight");
    }
    if (start >= 0) require(start != end, "an alternate window of no hours");
}

// One message: the same text shown in an error box and written to the log.
void requireOneMessage(const std::vector<ShownBox>& boxes, const std::vector<std::string>& lines, const char* where) {
    require(boxes.size() == 1 && lines.size() == 1,
            std::string(where) + ": " + std::to_string(boxes.size()) + " boxes and " + std::to_string(lines.size()) +
                " log lines for one fault");
    // The log keeps one entry on one line: a CR or LF of the text is a blank there.
    std::string asLogged = boxes[0].text;
    for (char& c : asLogged) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    require(boxes[0].kind == kBoxError && asLogged == lines[0],
            std::string(where) + ": box '" + boxes[0].text + "' but log '" + lines[0] + "'");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    folder = new FuzzFolder;
    // The sample the reader writes for a missing file must read back whole
    // and pass validation unchanged.
    require(writeSampleConfigFile() == 0, "the sample was not written");
    folder->reset();
    require(readConfigurationFromDisk() == 0 && checkRequiredInformation() == 0 && folder->boxes().empty(),
            "the sample settings file does not pass");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    folder->reset();
    writeFile(ps.settingsFilePath, data, size);

    const int read = readConfigurationFromDisk();
    const std::vector<ShownBox> readBoxes = folder->boxes();
    const std::vector<std::string> readLines = folder->logTexts();
    if (read == 0) {
        require(readBoxes.empty() && readLines.empty(), "a file read whole gave a message");
    } else {
        require(read == 1, "the reader returned " + std::to_string(read));
        requireOneMessage(readBoxes, readLines, "reader");
    }
    requireReadValues();

    const int valid = checkRequiredInformation();
    std::vector<ShownBox> boxes(folder->boxes().begin() + static_cast<long>(readBoxes.size()), folder->boxes().end());
    std::vector<std::string> lines;
    const std::vector<std::string> all = folder->logTexts();
    for (size_t i = readLines.size(); i < all.size(); ++i) {
        if (all[i] != kContinuousLine) lines.push_back(all[i]);
    }
    if (valid == 0) {
        require(boxes.empty() && lines.empty(), "validation passed with a message");
        requireValidValues();
    } else {
        require(valid == 1, "validation returned " + std::to_string(valid));
        requireOneMessage(boxes, lines, "validation");
    }
    return 0;
}
