#include "player/settings/validation.h"

#include <cstring>
#include <string>

#include "player/base/player_state.h"
#include "player/base/seams.h"
#include "player/base/setting_keys.h"
#include "player/base/text_format.h"
#include "player/log/fault_report.h"
#include "player/log/program_log.h"
#include "player/settings/optional_keys.h"

namespace {

// Far beyond any monitor wall, and small enough that the window arithmetic
// (twice a border, a monitor corner plus a shift) stays well inside 32 bits.
constexpr int32_t kLargestBorder = 100000;
constexpr int32_t kLargestShift = 100000;

int missing(Setting id) {
    return reportLogThenBox(formatText("Error, Required %s in file %s missing", settingKey(id).text,
                                 ps.settingsFilePath));
}

// For these keys a value below the lowest allowed one counts as not given, so
// it gets the missing message rather than an out-of-range one.
bool notSetOrBelow(Setting id, int32_t lowest) {
    return isNotSet(id) || settingNumber(settingKey(id)) < lowest;
}

// The site id names a folder on the FTP server; it must stay one folder name.
bool siteIdLeavesItsFolder(const char* site) {
    return std::strchr(site, '/') != nullptr || std::strchr(site, '\\') != nullptr ||
           std::strcmp(site, ".") == 0 || std::strcmp(site, "..") == 0;
}

}  // namespace

int checkRequiredInformation() {
    using enum Setting;
    const char* file = ps.settingsFilePath;
    if (notSetOrBelow(UseReducedAlternateTimeRestrictions, 0))
        return missing(UseReducedAlternateTimeRestrictions);
    if (notSetOrBelow(AutoTransferMode, 0)) return missing(AutoTransferMode);
    if (ps.AUTO_TRANSFER_MODE > 4)
        return reportLogThenBox(formatText("Error, AUTO_TRANSFER_MODE=%d in file %s Out Of Range",
                                     ps.AUTO_TRANSFER_MODE, file));
    if (isNotSet(SiteId)) return missing(SiteId);
    if (siteIdLeavesItsFolder(ps.SITE_ID_STRING))
        return reportLogThenBox(formatText(
            "Error, SITE_ID_STRING=%s in file %s Must Not Contain / or \\ Nor Be . or ..",
            ps.SITE_ID_STRING, file));
    if (notSetOrBelow(StartupDelay, 0)) return missing(StartupDelay);
    if (ps.STARTUP_DELAY > 99)
        return reportLogThenBox(
            formatText("Error, STARTUP_DELAY=%d in file %s Out Of Range", ps.STARTUP_DELAY, file));
    if (notSetOrBelow(DisplayOnMonitor, 0)) return missing(DisplayOnMonitor);
    if (notSetOrBelow(UseStandardVideoPlaylist, 0)) return missing(UseStandardVideoPlaylist);
    if (notSetOrBelow(UseAlternateVideoPlaylist, 0)) return missing(UseAlternateVideoPlaylist);
    if (ps.USE_ALTERNATE_VIDEO_PLAYLIST == 1 && ps.VIDEO_SHOW == 0)
        return reportLogThenBox(
            formatText("Error, USE_ALTERNATE_VIDEO_PLAYLIST=Y and VIDEO_SHOW=0 in file %s", file));
    if (ps.USE_STANDARD_VIDEO_PLAYLIST == 1 && ps.VIDEO_SHOW == 0)
        return reportLogThenBox(
            formatText("Error, USE_STANDARD_VIDEO_PLAYLIST=Y and VIDEO_SHOW=0 in file %s", file));
    if (notSetOrBelow(UseStandardSlidePlaylist, 0)) return missing(UseStandardSlidePlaylist);
    if (notSetOrBelow(UseAlternateSlidePlaylist, 0)) return missing(UseAlternateSlidePlaylist);
    if (ps.USE_ALTERNATE_SLIDE_PLAYLIST == 1 && ps.SLIDE_SHOW == 0)
        return reportLogThenBox(
            formatText("Error, USE_ALTERNATE_SLIDE_PLAYLIST=Y and SLIDE_SHOW=0 in file %s", file));
    if (ps.USE_STANDARD_SLIDE_PLAYLIST == 1 && ps.SLIDE_SHOW == 0)
        return reportLogThenBox(
            formatText("Error, USE_STANDARD_SLIDE_PLAYLIST=Y and SLIDE_SHOW=0 in file %s", file));
    if (isNotSet(StartMinimized)) return missing(StartMinimized);
    if (isNotSet(DebugLogging)) return missing(DebugLogging);

    const int32_t slides = ps.SLIDE_SHOW;
    if (isNotSet(SlideShow)) return missing(SlideShow);
    if (slides > 99 || (slides < 5 && slides != 0))
        return reportLogThenBox(formatText("Error, SLIDE_SHOW=%d in file %s out of range", slides, file));
    const int32_t videos = ps.VIDEO_SHOW;
    if (isNotSet(VideoShow)) return missing(VideoShow);
    if (videos > 30 || (videos < 2 && videos != 0 && videos != -1))
        return reportLogThenBox(formatText("Error, VIDEO_SHOW=%d in file %s out of range", videos, file));
    if (isNotSet(EnableShowLogging)) return missing(EnableShowLogging);

    if (ps.SLIDE_SHOW == 0 && ps.VIDEO_SHOW > 0) {
        ps.VIDEO_SHOW = -1;
        writeProgramLog("Video Show Active and Slide Show Inactive, Video Show Set to Continous");
    }

    if (isNotSet(DisplayBorderLeftRight))
        return reportLogThenBox(
            formatText("Error, Required DISPLAY_BORDER_LEFT_RIGHT= In File %s Missing", file));
    if (ps.DISPLAY_BORDER_LEFT_RIGHT < 0 || ps.DISPLAY_BORDER_LEFT_RIGHT > kLargestBorder)
        return reportLogThenBox(
            formatText("Error, DISPLAY_BORDER_LEFT_RIGHT= In File %s Out Of Range", file));
    if (isNotSet(DisplayBorderTopBottom))
        return reportLogThenBox(
            formatText("Error, Required DISPLAY_BORDER_TOP_BOTTOM= In File %s Missing", file));
    if (ps.DISPLAY_BORDER_TOP_BOTTOM < 0 || ps.DISPLAY_BORDER_TOP_BOTTOM > kLargestBorder)
        return reportLogThenBox(
            formatText("Error, DISPLAY_BORDER_TOP_BOTTOM= In File %s Out Of Range", file));
    if (ps.DISPLAY_TOP_SHIFT < -kLargestShift || ps.DISPLAY_TOP_SHIFT > kLargestShift)
        return reportLogThenBox(formatText("Error, DISPLAY_TOP_SHIFT= In File %s Out Of Range", file));
    if (ps.DISPLAY_LEFT_SHIFT < -kLargestShift || ps.DISPLAY_LEFT_SHIFT > kLargestShift)
        return reportLogThenBox(formatText("Error, DISPLAY_LEFT_SHIFT= In File %s Out Of Range", file));

    if (ps.VIDEO_SHOW == -1) ps.SLIDE_SHOW = 0;

    const int32_t start = ps.ALTERNATE_SHOW_START_HOUR;
    const int32_t end = ps.ALTERNATE_SHOW_END_HOUR;
    if (notSetOrBelow(AlternateShowStartHour, -1)) return missing(AlternateShowStartHour);
    if (notSetOrBelow(AlternateShowEndHour, -1)) return missing(AlternateShowEndHour);
    if (start > 23)
        return reportLogThenBox(formatText(
            "Error, Required ALTERNATE_SHOW_START_HOUR= In File %s Out Of Range", file));
    if (end > 23)
        return reportLogThenBox(
            formatText("Error, Required ALTERNATE_SHOW_END_HOUR= In File %s Out Of Range", file));
    if ((start == -1) != (end == -1))
        return reportLogThenBox(formatText("Error, ALTERNATE_SHOW_END_HOUR, ALTERNATE_SHOW_START_HOUR, "
                                     "In File %s Both Must Be In Use Or Not",
                                     file));
    if (ps.USE_REDUCED_ALTERNATE_TIME_RESTRICTIONS == 0 && start >= 0 && start <= end)
        return reportBoxThenLog(formatText("Error, ALTERNATE_SHOW_END_HOUR= And ALTERNATE_SHOW_START_HOUR= "
                                     "In File %s END Must Be Less Than START",
                                     file));
    if (ps.USE_REDUCED_ALTERNATE_TIME_RESTRICTIONS == 1 && start >= 0 && start == end)
        return reportBoxThenLog(
            "Error, ALTERNATE_SHOW_END_HOUR= And ALTERNATE_SHOW_START_HOUR= Cannot Be The Same");
    if (notSetOrBelow(ForceShowEndOnAlternateNormalChange, 0))
        return missing(ForceShowEndOnAlternateNormalChange);
    if (checkStatusSetting() != 0) return 1;
    return checkContentSyncSetting();
}

bool showHasNoItems() {
    const int32_t videos = ps.VIDEO_SHOW;
    return (ps.SLIDE_SHOW > 0 && ps.slideCount == 0) || ((videos > 0 || videos == -1) && ps.videoCount == 0);
}

int checkMediaFound(bool emptyShowAllowed) {
    using enum Setting;
    if (!emptyShowAllowed && ps.SLIDE_SHOW > 0 && ps.slideCount == 0)
        return reportBoxThenLog(formatText("Slide Show Active and No .BMP or .JPG Files Found in %s",
                                     ps.slidesFolder));
    const int32_t videos = ps.VIDEO_SHOW;
    if (!emptyShowAllowed && (videos > 0 || videos == -1) && ps.videoCount == 0)
        return reportBoxThenLog(
            formatText("Video Show Active and No Video Files Found in %s", ps.videosFolder));
    if (videos == 0) return 0;
    if (notSetOrBelow(MaxMovieTime, 0)) return missing(MaxMovieTime);
    if (ps.MAX_MOVIE_TIME > 200)
        return reportLogThenBox(
            formatText("Error, MAX_MOVIE_TIME= In File %s Out Of Range", ps.settingsFilePath));
    return 0;
}
