/*
 * Defines the player's shared state object and its starting values. The constructor gives settings
 * defaults or negative markers and clears the texts and lists. resetPlayerState runs that
 * constructor again on the same object, so a reset leaves the same values as a fresh start.
 */
#include "base/player_state.h"

#include <cstring>
#include <new>

#include "base/setting_defaults.h"

PlayerState ps;

// SLIDE_SHOW and VIDEO_SHOW start negative, so a test for 0, which start-up takes as a show
// switched off, does not match before a setting is stored.
PlayerState::PlayerState()
    : SLIDE_SHOW(-1),
      VIDEO_SHOW(-10),
      logReady(0),
      stopRequested(0),
      timeThreadRunning(0),
      slideCountdown(0),
      videoCountdown(0),
      alternateActive(0),
      eosFlag(1),
      movieDeadline(0.0),
      reloadSlides(0),
      reloadVideos(0),
      xferRequested(0),
      xferThreadRunning(0),
      ftpConnected(0),
      ftpTransferActive(0),
      slideCount(0),
      videoCount(0) {
    std::memset(SITE_ID_STRING, 0, sizeof SITE_ID_STRING);
    copyText(FTP_HOST, kDefaultFtpHost);
    copyText(FTP_USER_NAME, kDefaultFtpUserName);
    copyText(FTP_PASSWORD, kDefaultFtpPassword);
    AUTO_TRANSFER_MODE = -1;
    START_MINIMIZED = -1;
    DEBUG_LOGGING = -1;
    STARTUP_DELAY = -1;
    DISPLAY_ON_MONITOR = -1;
    DISPLAY_TOP_SHIFT = 0;
    DISPLAY_LEFT_SHIFT = 0;
    DISPLAY_BORDER_TOP_BOTTOM = -1;
    DISPLAY_BORDER_LEFT_RIGHT = -1;
    USE_REDUCED_ALTERNATE_TIME_RESTRICTIONS = -1;
    FORCE_SHOW_END_ON_ALTERNATE_NORMAL_CHANGE = -1;
    ALTERNATE_SHOW_START_HOUR = -10;
    ALTERNATE_SHOW_END_HOUR = -10;
    ENABLE_SHOW_LOGGING = -1;
    USE_STANDARD_VIDEO_PLAYLIST = -1;
    USE_ALTERNATE_VIDEO_PLAYLIST = -1;
    USE_STANDARD_SLIDE_PLAYLIST = -1;
    USE_ALTERNATE_SLIDE_PLAYLIST = -1;
    MAX_MOVIE_TIME = -1;

    std::memset(versionText, 0, sizeof versionText);
    // Inside the loop each array is just a char pointer, so sizeof would give the pointer's size;
    // every field listed must hold at least kPathSize bytes.
    for (char* path : {programFolder, lockFilePath, settingsFilePath, programLogPath, showLogPath,
                       avFilePath, stdVideoListPath, altVideoListPath, stdSlideListPath,
                       altSlideListPath, slidesFolder, videosFolder, altSlidesFolder,
                       altVideosFolder}) {
        std::memset(path, 0, kPathSize);
    }

    lockFile = -1;
    windowsCreated = 0;
    shutdownStarted = 0;
    splashOpen = 0;

    timeThread = nullptr;
    lastHour = -2;
    lastMinute = -1;
    lastSecond = -1;

    displayTop = 0;
    displayLeft = 0;
    placementPending = 0;
    firstShowDone = 0;

    xferThread = nullptr;
    for (char* text : {pendingProgramLogPath, pendingProgramLogName, pendingShowLogPath,
                       pendingShowLogName}) {
        std::memset(text, 0, kPendingSize);
    }

    saveQueryAnswer = 0;
    autoSaveCountdown = 0;

    std::memset(slideList, 0, sizeof slideList);
    std::memset(videoList, 0, sizeof videoList);
}

void resetPlayerState() {
    // Rebuilding in place keeps the address of ps, so pointers to it stay usable. No other thread
    // may touch ps meanwhile.
    ps.~PlayerState();
    new (&ps) PlayerState();
}

// Copies the whole text or nothing, never a cut-off part. The size includes the terminator: with
// size 5, "abcd" fits and "abcde" leaves dst empty and returns false. The size must be at least 1,
// since a refusal still writes dst[0].
bool copyText(char* dst, int size, const char* src) {
    size_t len = std::strlen(src);
    if (len >= static_cast<size_t>(size)) {
        dst[0] = '\0';
        return false;
    }
    std::memcpy(dst, src, len + 1);
    return true;
}
