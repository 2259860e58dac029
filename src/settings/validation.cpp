#include "settings/validation.h"

#include <cstring>
#include <string>

#include "base/seams.h"
#include "base/player_state.h"
#include "base/text_format.h"
#include "log/program_log.h"

namespace {

int logThenBox(const std::string& message) {
    writeProgramLog(message);
    showMessageBox(kBoxError, message);
    return 1;
}

int boxThenLog(const std::string& message) {
    showMessageBox(kBoxError, message);
    writeProgramLog(message);
    return 1;
}

int missing(const char* key) {
    return logThenBox(formatText("Error, Required %s in file %s missing", key, ps.settingsFilePath));
}

// The site id names a folder on the FTP server; it must stay one folder name.
bool siteIdLeavesItsFolder(const char* site) {
    // Dots are refused only when they are the whole name: ".." fails, while "a..b" passes.
    return std::strchr(site, '/') != nullptr || std::strchr(site, '\\') != nullptr ||
           std::strcmp(site, ".") == 0 || std::strcmp(site, "..") == 0;
}

}  // namespace

int checkRequiredInformation() {
    const char* file = ps.settingsFilePath;
    if (ps.USE_REDUCED_ALTERNATE_TIME_RESTRICTIONS < 0)
        return missing("USE_REDUCED_ALTERNATE_TIME_RESTRICTIONS=");
    if (ps.AUTO_TRANSFER_MODE < 0) return missing("AUTO_TRANSFER_MODE=");
    if (ps.AUTO_TRANSFER_MODE > 4)
        return logThenBox(formatText("Error, AUTO_TRANSFER_MODE=%d in file %s Out Of Range",
                                     ps.AUTO_TRANSFER_MODE, file));
    if (ps.SITE_ID_STRING[0] == '\0') return missing("SITE_ID_STRING=");
    if (siteIdLeavesItsFolder(ps.SITE_ID_STRING))
        return logThenBox(formatText(
            "Error, SITE_ID_STRING=%s in file %s Must Not Contain / or \\ Nor Be . or ..",
            ps.SITE_ID_STRING, file));
    if (ps.STARTUP_DELAY < 0) return missing("STARTUP_DELAY=");
    if (ps.STARTUP_DELAY > 99)
        return logThenBox(
            formatText("Error, STARTUP_DELAY=%d in file %s Out Of Range", ps.STARTUP_DELAY, file));
    if (ps.DISPLAY_ON_MONITOR < 0) return missing("DISPLAY_ON_MONITOR=");
    if (ps.USE_STANDARD_VIDEO_PLAYLIST < 0) return missing("USE_STANDARD_VIDEO_PLAYLIST=");
    if (ps.USE_ALTERNATE_VIDEO_PLAYLIST < 0) return missing("USE_ALTERNATE_VIDEO_PLAYLIST=");
    if (ps.USE_ALTERNATE_VIDEO_PLAYLIST == 1 && ps.VIDEO_SHOW == 0)
        return logThenBox(
            formatText("Error, USE_ALTERNATE_VIDEO_PLAYLIST=Y and VIDEO_SHOW=0 in file %s", file));
    if (ps.USE_STANDARD_VIDEO_PLAYLIST == 1 && ps.VIDEO_SHOW == 0)
        return logThenBox(
            formatText("Error, USE_STANDARD_VIDEO_PLAYLIST=Y and VIDEO_SHOW=0 in file %s", file));
    if (ps.USE_STANDARD_SLIDE_PLAYLIST < 0) return missing("USE_STANDARD_SLIDE_PLAYLIST=");
    if (ps.USE_ALTERNATE_SLIDE_PLAYLIST < 0) return missing("USE_ALTERNATE_SLIDE_PLAYLIST=");
    if (ps.USE_ALTERNATE_SLIDE_PLAYLIST == 1 && ps.SLIDE_SHOW == 0)
        return logThenBox(
            formatText("Error, USE_ALTERNATE_SLIDE_PLAYLIST=Y and SLIDE_SHOW=0 in file %s", file));
    if (ps.USE_STANDARD_SLIDE_PLAYLIST == 1 && ps.SLIDE_SHOW == 0)
        return logThenBox(
            formatText("Error, USE_STANDARD_SLIDE_PLAYLIST=Y and SLIDE_SHOW=0 in file %s", file));
    if (ps.START_MINIMIZED == -1) return missing("START_MINIMIZED=");
    if (ps.DEBUG_LOGGING == -1) return missing("DEBUG_LOGGING=");

    const int32_t slides = ps.SLIDE_SHOW;
    if (slides == -1) return missing("SLIDE_SHOW=");
    if (slides > 99 || (slides < 5 && slides != 0))
        return logThenBox(formatText("Error, SLIDE_SHOW=%d in file %s out of range", slides, file));
    const int32_t videos = ps.VIDEO_SHOW;
    if (videos == -10) return missing("VIDEO_SHOW=");
    if (videos > 30 || (videos < 2 && videos != 0 && videos != -1))
        return logThenBox(formatText("Error, VIDEO_SHOW=%d in file %s out of range", videos, file));
    if (ps.ENABLE_SHOW_LOGGING == -1) return missing("ENABLE_SHOW_LOGGING=");

    if (ps.SLIDE_SHOW == 0 && ps.VIDEO_SHOW > 0) {
        ps.VIDEO_SHOW = -1;
        writeProgramLog("Video Show Active and Slide Show Inactive, Video Show Set to Continous");
    }

    if (ps.DISPLAY_BORDER_LEFT_RIGHT == -1)
        return logThenBox(
            formatText("Error, Required DISPLAY_BORDER_LEFT_RIGHT= In File %s Missing", file));
    if (ps.DISPLAY_BORDER_LEFT_RIGHT < 0)
        return logThenBox(
            formatText("Error, DISPLAY_BORDER_LEFT_RIGHT= In File %s Out Of Range", file));
    if (ps.DISPLAY_BORDER_TOP_BOTTOM == -1)
        return logThenBox(
            formatText("Error, Required DISPLAY_BORDER_TOP_BOTTOM= In File %s Missing", file));
    if (ps.DISPLAY_BORDER_TOP_BOTTOM < 0)
        return logThenBox(
            formatText("Error, DISPLAY_BORDER_TOP_BOTTOM= In File %s Out Of Range", file));

    if (ps.VIDEO_SHOW == -1) ps.SLIDE_SHOW = 0;

    const int32_t start = ps.ALTERNATE_SHOW_START_HOUR;
    const int32_t end = ps.ALTERNATE_SHOW_END_HOUR;
    if (start < -1) return missing("ALTERNATE_SHOW_START_HOUR=");
    if (end < -1) return missing("ALTERNATE_SHOW_END_HOUR=");
    if (start > 23)
        return logThenBox(formatText(
            "Error, Required ALTERNATE_SHOW_START_HOUR= In File %s Out Of Range", file));
    if (end > 23)
        return logThenBox(
            formatText("Error, Required ALTERNATE_SHOW_END_HOUR= In File %s Out Of Range", file));
    if ((start == -1) != (end == -1))
        return logThenBox(formatText("Error, ALTERNATE_SHOW_END_HOUR, ALTERNATE_SHOW_START_HOUR, "
                                     "In File %s Both Must Be In Use Or Not",
                                     file));
    if (ps.USE_REDUCED_ALTERNATE_TIME_RESTRICTIONS == 0 && start >= 0 && start <= end)
        return boxThenLog(formatText("Error, ALTERNATE_SHOW_END_HOUR= And ALTERNATE_SHOW_START_HOUR= "
                                     "In File %s END Must Be Less Than START",
                                     file));
    if (ps.USE_REDUCED_ALTERNATE_TIME_RESTRICTIONS == 1 && start >= 0 && start == end)
        return boxThenLog(
            "Error, ALTERNATE_SHOW_END_HOUR= And ALTERNATE_SHOW_START_HOUR= Cannot Be The Same");
    if (ps.FORCE_SHOW_END_ON_ALTERNATE_NORMAL_CHANGE < 0)
        return missing("FORCE_SHOW_END_ON_ALTERNATE_NORMAL_CHANGE=");
    return 0;
}

int checkMediaFound() {
    if (ps.SLIDE_SHOW > 0 && ps.slideCount == 0)
        return boxThenLog(formatText("Slide Show Active and No .BMP or .JPG Files Found in %s",
                                     ps.slidesFolder));
    const int32_t videos = ps.VIDEO_SHOW;
    if ((videos > 0 || videos == -1) && ps.videoCount == 0)
        return boxThenLog(
            formatText("Video Show Active and No Video Files Found in %s", ps.videosFolder));
    if (videos == 0) return 0;
    if (ps.MAX_MOVIE_TIME < 0) return missing("MAX_MOVIE_TIME=");
    if (ps.MAX_MOVIE_TIME > 200)
        return logThenBox(
            formatText("Error, MAX_MOVIE_TIME= In File %s Out Of Range", ps.settingsFilePath));
    return 0;
}
