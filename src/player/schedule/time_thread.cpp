#include "player/schedule/time_thread.h"

#include <cmath>
#include <cstring>
#include <string>

#include "player/base/console_status.h"
#include "player/base/media_surface.h"
#include "player/base/player_state.h"
#include "player/base/seams.h"
#include "player/base/text_format.h"
#include "player/base/worker_thread.h"
#include "player/catalogue/media_discovery.h"
#include "player/content_sync/content_switch.h"
#include "player/log/program_log.h"
#include "player/schedule/content_cycle.h"
#include "player/schedule/slide_presentation.h"
#include "player/schedule/video_presentation.h"
#include "player/settings/validation.h"
#include "player/upload/backlog.h"
#include "player/upload/status_upload.h"
#include "player/upload/transfer_thread.h"

namespace {

bool stopping() { return ps.stopRequested != 0; }

void debugLog(const char* text) {
    if (ps.DEBUG_LOGGING != 0) writeProgramLog(text);
}

}  // namespace

int startTimeThread() {
    if (ps.timeThreadRunning == 1) return 1;
    ps.timeThreadRunning = 1;
    std::string why;
    if (startWorkerThread<TimeThread>(ps.timeThreadRunning, ps.timeThread, startTimeThreadBody, why) != 0) {
        writeProgramLog(formatText("startTimeThread got an exception %s", why.c_str()));
        return 1;
    }
    return 0;
}

void TimeThread::run() {
    sleepMs(300);
    debugLog("TimeThread Started");
    if (!stopping()) {
        beginShow();
        while (runPass(currentClock().now())) {
            firstPass = 0;
            sleepUntilWoken(250);
        }
    }
    writeProgramLog("TimeThread Finished");
    ps.timeThread = nullptr;
    ps.timeThreadRunning = 0;
}

void TimeThread::beginShow() {
    firstPass = 1;
    // A screen that content sync is to fill shows black (or its logo) until
    // the first set comes; the operator sees why.
    if (ps.CONTENT_SYNC_PATH[0] != '\0' && showHasNoItems()) setShowLine("Waiting For The First Content", kYellow);
    if (ps.SLIDE_SHOW > 0) handOver(&TimeThread::startLiveSoundStep);
    if (ps.SLIDE_SHOW > 0 && ps.VIDEO_SHOW >= 0) {
        ps.slideCountdown = ps.SLIDE_SHOW.load();
        // A restart while an override holds goes back to its item at once.
        if (!showOverride.pass(currentClock().now(), true)) handOver(&TimeThread::showNextSlide);
    }
    if (ps.VIDEO_SHOW > 0) ps.videoCountdown = ps.VIDEO_SHOW.load();
}

bool TimeThread::runPass(const LocalTime& now) {
    if (stopping()) return false;
    // Sent from the pass itself, not from a timer beside it: a pass stuck in
    // a hand-over or a list read goes quiet, and the service manager then
    // restarts the player.
    notifyServiceManager(ServiceState::Alive);

    // Midnight before anything else of the pass: a slide or video that this
    // pass puts on the screen, and every line its steps write, belong to the
    // new day and must start the new day's files, not end up in the dated
    // copy of the day before.
    const bool midnight = now.hour != ps.lastHour && now.hour == 0 && firstPass == 0;
    if (midnight) {
        rotateProgramLog();
        rotateShowLog();
    }

    // A restart command was kept done: the player closes as at a signal.
    if (ps.restartRequested != 0 && closeAsked == 0) {
        closeAsked = 1;
        runOnMainThread([] { closePlayer(); });
    }

    // While the head office's override holds, its item is all the show does;
    // new content waits for its end, for the set holds the override's file.
    const bool newSecond = now.second != ps.lastSecond;
    const bool overriding = showOverride.pass(now, newSecond);

    // New content waits for a change of item: with slides on the screen, for
    // the next slide (below); without, for the moment one video has ended
    // and the next has not begun.
    const bool slidesShown = ps.SLIDE_SHOW > 0 && ps.VIDEO_SHOW >= 0;
    if (!overriding && ps.contentSwitchReady != 0 && !slidesShown && ps.videoFinished > 0) switchContent();

    // No continuous video is tried while the list is empty (the show waits
    // for a reload to find files) or while a list that failed throughout
    // waits for its next try.
    if (!overriding && ps.VIDEO_SHOW < 0 && ps.videoFinished > 0 && ps.reloadVideos == 0 && ps.videoCount > 0 &&
        ps.videoRetryWait == 0) {
        handOver(&TimeThread::playNextVideo);
    }

    if (newSecond) {
        ps.lastSecond = now.second;
        // After a failed run the next try waits this site's own delay, not the
        // next minute change, so that a fleet whose server was busy does not
        // come back all at once.
        if (ps.transferRequested == 1 && ps.transferThreadRunning == 0 && ps.transferRetryAt > 0 &&
            std::round(currentClock().steadyMs()) >= ps.transferRetryAt) {
            startTransferThread();
        }
        checkStatusUpload(now);
        checkContentSync(now);
        // An override's video is watched as the show's own are.
        if (ps.videoFinished == 0) handOver(&TimeThread::endStalledVideoStep);
        if (ps.reloadSlides) reloadSlideList();
        if (ps.reloadVideos) reloadVideoList();
        if (ps.videoRetryWait > 0) ps.videoRetryWait = ps.videoRetryWait - 1;
        if (!overriding) showSecond(slidesShown);
    }

    if (now.minute != ps.lastMinute) {
        ps.lastMinute = now.minute;
        if (ps.transferRequested == 1 && ps.transferThreadRunning == 0 && ps.transferRetryAt == 0) startTransferThread();
        if (heartbeatOn == 0) {
            heartbeatOn = 1;
            setHeartbeat(kSkyBlue);
        } else {
            heartbeatOn = 0;
            setHeartbeat(kMoneyGreen);
        }
        if (ps.MAX_MOVIE_TIME > 0 && ps.videoDeadline > 0) {
            handOver(&TimeThread::cutOverlongVideoStep);
        }
    }

    if (now.hour != ps.lastHour) {
        // Requested only here, after the minute step: the upload starts at
        // the next minute change, about a minute past midnight.
        if (midnight && ps.AUTO_TRANSFER_MODE > 0) {
            // The new day's first try comes a minute past midnight whatever
            // the day before's runs went through.
            ps.transferFailedRuns = 0;
            ps.transferRetryAt = 0.0;
            ps.transferRequested = 1;
        }
        // Days whose upload a power cut or a restart interrupted are still in
        // Logs; the first run after the start sends them.
        if (firstPass == 1 && ps.AUTO_TRANSFER_MODE > 0 && backlogWaiting(ps.AUTO_TRANSFER_MODE)) {
            ps.transferRequested = 1;
        }
        debugLog("Time Check");
        ps.lastHour = now.hour;
        const int32_t start = ps.ALTERNATE_SHOW_START_HOUR;
        const int32_t end = ps.ALTERNATE_SHOW_END_HOUR;
        if (start >= 0 && ps.alternateActive == 0) {
            const bool fullRule = ps.USE_REDUCED_ALTERNATE_TIME_RESTRICTIONS == 0;
            const bool inWindow = fullRule ? (now.hour >= start || now.hour < end) : now.hour == start;
            if (inWindow) enterAlternate(fullRule);
        }
        if (end >= 0 && now.hour == end) leaveAlternate();
    }

    return !stopping();
}

void TimeThread::showSecond(bool slidesShown) {
    if (ps.SLIDE_SHOW > 0) {
        if (ps.slideRetryWait > 0) ps.slideRetryWait = ps.slideRetryWait - 1;
        ps.slideCountdown = ps.slideCountdown - 1;
        if (ps.slideCountdown <= 0) {
            ps.slideCountdown = ps.SLIDE_SHOW.load();
            if (ps.contentSwitchReady != 0 && slidesShown && ps.videoFinished > 0) switchContent();
            if (ps.slideCount == 0) {
                // Nothing to show: look in the folder again at each slide
                // interval, so files put back bring the slides back.
                slideRetryAsked = 1;
                ps.reloadSlides = 1;
            } else if (ps.slideRetryWait == 0) {
                handOver(&TimeThread::showNextSlide);
            }
        }
    }
    if (ps.VIDEO_SHOW > 0) {
        ps.videoCountdown = ps.videoCountdown - 1;
        if (ps.videoCountdown <= 0 && ps.videoFinished > 0) {
            ps.videoCountdown = ps.VIDEO_SHOW.load();
            if (ps.videoCount == 0) {
                videoRetryAsked = 1;
                ps.reloadVideos = 1;
            } else {
                handOver(&TimeThread::playNextVideo);
            }
        } else if (ps.videoCountdown == kPrepareAheadSeconds && ps.videoFinished > 0 && ps.videoCount > 0 &&
                   ps.videoRetryWait == 0) {
            handOver(&TimeThread::prepareNextVideoStep);
        }
    }
    // Continuous videos have no interval to retry by: an empty list is
    // looked for again once its wait has run out.
    if (ps.VIDEO_SHOW < 0 && ps.videoCount == 0 && ps.videoRetryWait == 0 && ps.reloadVideos == 0) {
        videoRetryAsked = 1;
        ps.reloadVideos = 1;
    }
}

void TimeThread::reloadSlideList() {
    const bool retry = slideRetryAsked != 0;
    slideRetryAsked = 0;
    setShowLine("Reloading Slides", kYellow);
    // Looked at after the hand-over, in which the operator may have asked
    // for a fresh list.
    if (ps.reloadSlides == kReloadKeepingRound) {
        rebuildKeepingRound(ps.slideList, ps.slideCount, findSlidesOnDisk);
    } else {
        findSlidesOnDisk();
    }
    setShowLine("Reloading Slides Complete", kLime);
    debugLog("TimeThread Reload Of Slides Complete");
    if (ps.SLIDE_SHOW <= 0) return;
    if (ps.slideCount == 0) {
        // A sync tool may have emptied the folder for a moment: the show
        // waits for files instead of ending for the run. The retries at each
        // interval do not repeat the line.
        if (!retry) {
            writeProgramLog(formatText("TimeThread, Reload Slide Show, No .BMP or .JPG Files Found at %s",
                                       ps.alternateActive ? ps.altSlidesFolder : ps.slidesFolder));
        }
        slidesPaused = 1;
    } else if (slidesPaused) {
        slidesPaused = 0;
        // The screen has waited long enough: a slide of the new list at this second.
        ps.slideRetryWait = 0;
        ps.slideCountdown = 1;
    }
}

void TimeThread::reloadVideoList() {
    const bool retry = videoRetryAsked != 0;
    videoRetryAsked = 0;
    setShowLine("Reloading Videos", kYellow);
    handOver(&TimeThread::findVideosStep);
    setShowLine("Reloading Videos Complete", kLime);
    debugLog("TimeThread Reload Of Videos Complete");
    if (ps.VIDEO_SHOW == 0) return;
    if (ps.videoCount == 0) {
        if (!retry) {
            writeProgramLog(formatText("TimeThread, Video Reload Shows, No Video Files Found at %s",
                                       ps.alternateActive ? ps.altVideosFolder : ps.videosFolder));
        }
        videosPaused = 1;
        // Continuous videos have no countdown of their own to retry by.
        if (ps.VIDEO_SHOW < 0) ps.videoRetryWait = kRetrySeconds;
    } else if (videosPaused) {
        videosPaused = 0;
        ps.videoRetryWait = 0;
        if (ps.VIDEO_SHOW > 0) ps.videoCountdown = 1;  // the video that was due plays at this second
    }
}

void TimeThread::switchContent() {
    if (!switchToReadyContent()) return;
    // As the console's Reload: both lists afresh, each round from its start,
    // so that every item from here on comes from the new set.
    if (ps.SLIDE_SHOW > 0) {
        ps.reloadSlides = 1;
        reloadSlideList();
    }
    if (ps.VIDEO_SHOW != 0) {
        ps.reloadVideos = 1;
        reloadVideoList();
    }
}

void TimeThread::enterAlternate(bool fullRule) {
    ps.alternateActive = 1;
    if (ps.VIDEO_SHOW != 0) ps.reloadVideos = 1;
    if (ps.SLIDE_SHOW > 0) ps.reloadSlides = 1;
    debugLog("Alternate Files In Use");
    if (ps.FORCE_SHOW_END_ON_ALTERNATE_NORMAL_CHANGE != 0) {
        // The full rule ends the running show at once; the reduced one only
        // lets the next video start.
        if (fullRule) {
            handOver(&TimeThread::forceShowEnd);
        } else {
            ps.videoFinished = 1;
        }
    }
}

void TimeThread::leaveAlternate() {
    ps.alternateActive = 0;
    if (ps.VIDEO_SHOW != 0) ps.reloadVideos = 1;
    if (ps.SLIDE_SHOW > 0) ps.reloadSlides = 1;
    debugLog("Standard Files In Use");
    if (ps.FORCE_SHOW_END_ON_ALTERNATE_NORMAL_CHANGE != 0) ps.videoFinished = 1;
}

void TimeThread::setShowLine(const char* text, BgrColor color) {
    if (stopping() || std::strlen(text) >= sizeof statusText) return;
    std::strcpy(statusText, text);
    statusColor = color;
    if (!stopping()) handOver(&TimeThread::paintShowLine);
}

void TimeThread::setHeartbeat(BgrColor color) {
    if (stopping()) return;
    heartbeatColor = color;
    if (!stopping()) handOver(&TimeThread::paintHeartbeat);
}

void TimeThread::handOver(void (TimeThread::*step)()) {
    runOnMainThread([this, step] { (this->*step)(); });
}

void TimeThread::paintShowLine() {
    showStatusCaption(StatusLine::Show, statusText);
    showStatusColor(StatusLine::Show, statusColor);
}

void TimeThread::paintHeartbeat() { showStatusColor(StatusLine::Transfer, heartbeatColor); }

void TimeThread::startLiveSoundStep() {
    if (stopping()) return;
    if (!startLiveSound()) writeProgramLog("TimeThread::StartAudioRendering StartAudioRendering Failed");
}

void TimeThread::showNextSlide() {
    if (stopping()) return;
    MediaSurface* surface = mediaSurface();
    if (!surface) return;
    int state = surface->surfaceState();
    if (state == kSurfaceClosed || state == kSurfaceStopped) loadSlide();
}

void TimeThread::playNextVideo() {
    if (!stopping()) loadVideo();
}

void TimeThread::findVideosStep() { findVideosOnDisk(); }

void TimeThread::cutOverlongVideoStep() {
    if (!stopping()) cutOverlongVideo();
}

void TimeThread::endStalledVideoStep() {
    if (!stopping()) checkStalledVideo();
}

void TimeThread::prepareNextVideoStep() {
    if (!stopping()) prepareNextVideo();
}

void TimeThread::forceShowEnd() {
    if (stopping()) return;
    MediaSurface* surface = mediaSurface();
    if (!surface) return;
    const bool videoPlaying = ps.videoFinished == 0;
    surface->stop();
    // A stop silences the live sound too. A video ended here ends as at the
    // end of its file, so the next one can start and the slides get their
    // sound back; under slides alone the sound simply starts again.
    if (videoPlaying) {
        finishVideo();
    } else if (ps.SLIDE_SHOW > 0) {
        startLiveSoundStep();
    }
}
