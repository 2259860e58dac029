/*
 * Builds the shared record `ps` in its load-time state, rebuilds it on request and copies text
 * into its fixed buffers. Outside the settings, which setSettingsNotSet handles, the atomics start
 * in the initializer list and nearly all plain fields in the constructor body. A new field needs
 * its starting value in one of these places, and resetPlayerState then restores it too.
 */
#include "player/base/player_state.h"

#include <cstring>
#include <new>

#include "player/base/setting_keys.h"

PlayerState ps;

PlayerState::PlayerState()
    : logReady(0),
      stopRequested(0),
      terminationRequested(0),
      programLogFailing(0),
      showLogFailing(0),
      programLogLost(0),
      showLogLost(0),
      programLogFailingSince(0.0),
      showLogFailingSince(0.0),
      stdVideoListFailing(0),
      altVideoListFailing(0),
      stdSlideListFailing(0),
      altSlideListFailing(0),
      timeThreadRunning(0),
      slideCountdown(0),
      videoCountdown(0),
      alternateActive(0),
      videoFinished(1),
      videoDeadline(0.0),
      stallProgress(0),
      stallSince(0.0),
      reloadSlides(0),
      reloadVideos(0),
      slideFailStreak(0),
      videoFailStreak(0),
      slideRetryWait(0),
      videoRetryWait(0),
      transferRequested(0),
      transferThreadRunning(0),
      ftpConnected(0),
      ftpTransferActive(0),
      transferFailedRuns(0),
      transferRetryAt(0.0),
      statusThreadRunning(0),
      statusDueAt(0.0),
      statusFailedRuns(0),
      statusConnected(0),
      contentThreadRunning(0),
      contentThread(nullptr),
      contentDueAt(0.0),
      contentConnected(0),
      contentSwitchReady(0),
      contentLookMetRun(0),
      connectionWaiters(0),
      overrideChanged(1),
      restartRequested(0),
      slideCount(0),
      videoCount(0) {
    setSettingsNotSet(*this);

    std::memset(versionText, 0, sizeof versionText);
    // The loop sees bare pointers, so sizeof would give a pointer's size; every array listed must
    // be kPathSize bytes long.
    for (char* path : {programFolder, lockFilePath, settingsFilePath, programLogPath, showLogPath,
                       avFilePath, stdVideoListPath, altVideoListPath, stdSlideListPath,
                       altSlideListPath, slidesFolder, videosFolder, altSlidesFolder,
                       altVideosFolder}) {
        std::memset(path, 0, kPathSize);
    }

    lockFile = -1;
    runningSince = 0.0;
    windowsCreated = 0;
    shutdownStarted = 0;
    splashOpen = 0;

    timeThread = nullptr;
    // No clock reading equals these three values.
    lastHour = -2;
    lastMinute = -1;
    lastSecond = -1;

    displayTop = 0;
    displayLeft = 0;
    placementPending = 0;
    firstShowDone = 0;

    transferThread = nullptr;
    statusThread = nullptr;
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
    ps.~PlayerState();
    // Atomics cannot be assigned as a whole record, so the object is rebuilt in place and `ps`
    // keeps its address. No other thread may use it meanwhile.
    new (&ps) PlayerState();
}

bool copyText(char* dst, int size, const char* src) {
    size_t len = std::strlen(src);
    // The terminator needs a byte too: a buffer of 261 takes 260 characters, and a text of 261
    // leaves it empty rather than cut short.
    if (len >= static_cast<size_t>(size)) {
        dst[0] = '\0';
        return false;
    }
    std::memcpy(dst, src, len + 1);
    return true;
}
