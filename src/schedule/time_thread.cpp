#include "schedule/time_thread.h"

#include <cmath>
#include <cstring>
#include <string>

#include "base/console_status.h"
#include "base/media_surface.h"
#include "base/player_state.h"
#include "base/seams.h"
#include "base/text_format.h"
#include "base/worker_thread.h"
#include "catalogue/media_discovery.h"
#include "log/program_log.h"
#include "schedule/content_cycle.h"
#include "schedule/slide_presentation.h"
#include "schedule/video_presentation.h"
#include "transfer/backlog.h"
#include "transfer/status_upload.h"
#include "transfer/xfer_thread.h"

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
    if (startWorkerThread<TTimeThread>(ps.timeThreadRunning, ps.timeThread, startTimeThreadBody, why) != 0) {
        writeProgramLog(formatText("startTimeThread got an exception %s", why.c_str()));
        return 1;
    }
    return 0;
}

void TTimeThread::Execute() {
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

void TTimeThread::beginShow() {
    firstPass = 1;
    if (ps.SLIDE_SHOW > 0) handOver(&TTimeThread::StartAudioRendering);
    if (ps.SLIDE_SHOW > 0 && ps.VIDEO_SHOW >= 0) {
        ps.slideCountdown = ps.SLIDE_SHOW.load();
        handOver(&TTimeThread::ShowNextSlide);
    }
    if (ps.VIDEO_SHOW > 0) ps.videoCountdown = ps.VIDEO_SHOW.load();
}

bool TTimeThread::runPass(const LocalTime& now) {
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

    // No continuous video is tried while the list is empty (the show waits
    // for a reload to find files) or while a list that failed throughout
    // waits for its next try.
    if (ps.VIDEO_SHOW < 0 && ps.eosFlag > 0 && ps.reloadVideos == 0 && ps.videoCount > 0 && ps.videoRetryWait == 0) {
        handOver(&TTimeThread::PlayNextVideo);
    }

    if (now.second != ps.lastSecond) {
        ps.lastSecond = now.second;
        // After a failed run the next try waits this site's own delay, not the
        // next minute change, so that a fleet whose server was busy does not
        // come back all at once.
        if (ps.xferRequested == 1 && ps.xferThreadRunning == 0 && ps.xferRetryAt > 0 &&
            std::round(currentClock().steadyMs()) >= ps.xferRetryAt) {
            startXferThread();
        }
        checkStatusUpload(now);
        if (ps.VIDEO_SHOW != 0 && ps.eosFlag == 0) handOver(&TTimeThread::CheckStalledVideo);
        if (ps.reloadSlides) reloadSlideList();
        if (ps.reloadVideos) reloadVideoList();
        if (ps.SLIDE_SHOW > 0) {
            if (ps.slideRetryWait > 0) ps.slideRetryWait = ps.slideRetryWait - 1;
            ps.slideCountdown = ps.slideCountdown - 1;
            if (ps.slideCountdown <= 0) {
                ps.slideCountdown = ps.SLIDE_SHOW.load();
                if (ps.slideCount == 0) {
                    // Nothing to show: look in the folder again at each slide
                    // interval, so files put back bring the slides back.
                    slideRetryAsked = 1;
                    ps.reloadSlides = 1;
                } else if (ps.slideRetryWait == 0) {
                    handOver(&TTimeThread::ShowNextSlide);
                }
            }
        }
        if (ps.VIDEO_SHOW != 0 && ps.videoRetryWait > 0) ps.videoRetryWait = ps.videoRetryWait - 1;
        if (ps.VIDEO_SHOW > 0) {
            ps.videoCountdown = ps.videoCountdown - 1;
            if (ps.videoCountdown <= 0 && ps.eosFlag > 0) {
                ps.videoCountdown = ps.VIDEO_SHOW.load();
                if (ps.videoCount == 0) {
                    videoRetryAsked = 1;
                    ps.reloadVideos = 1;
                } else {
                    handOver(&TTimeThread::PlayNextVideo);
                }
            } else if (ps.videoCountdown == kPrepareAheadSeconds && ps.eosFlag > 0 && ps.videoCount > 0 &&
                       ps.videoRetryWait == 0) {
                handOver(&TTimeThread::PrepareNextVideo);
            }
        }
        // Continuous videos have no interval to retry by: an empty list is
        // looked for again once its wait has run out.
        if (ps.VIDEO_SHOW < 0 && ps.videoCount == 0 && ps.videoRetryWait == 0 && ps.reloadVideos == 0) {
            videoRetryAsked = 1;
            ps.reloadVideos = 1;
        }
    }

    if (now.minute != ps.lastMinute) {
        ps.lastMinute = now.minute;
        if (ps.xferRequested == 1 && ps.xferThreadRunning == 0 && ps.xferRetryAt == 0) startXferThread();
        if (heartbeatToggle == 0) {
            heartbeatToggle = 1;
            SetHeartbeatColor(clSkyBlue);
        } else {
            heartbeatToggle = 0;
            SetHeartbeatColor(clMoneyGreen);
        }
        if (ps.VIDEO_SHOW != 0 && ps.MAX_MOVIE_TIME > 0 && ps.movieDeadline > 0) {
            handOver(&TTimeThread::CheckEndMovie);
        }
    }

    if (now.hour != ps.lastHour) {
        // Requested only here, after the minute step: the upload starts at
        // the next minute change, about a minute past midnight.
        if (midnight && ps.AUTO_TRANSFER_MODE > 0) {
            // The new day's first try comes a minute past midnight whatever
            // the day before's runs went through.
            ps.xferFailedRuns = 0;
            ps.xferRetryAt = 0.0;
            ps.xferRequested = 1;
        }
        // Days whose upload a power cut or a restart interrupted are still in
        // Logs; the first run after the start sends them.
        if (firstPass == 1 && ps.AUTO_TRANSFER_MODE > 0 && backlogWaiting(ps.AUTO_TRANSFER_MODE)) {
            ps.xferRequested = 1;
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

void TTimeThread::reloadSlideList() {
    const bool retry = slideRetryAsked != 0;
    slideRetryAsked = 0;
    SetStatus("Reloading Slides", clYellow);
    // Looked at after the hand-over, in which the operator may have asked
    // for a fresh list.
    if (ps.reloadSlides == kReloadKeepingRound) {
        rebuildKeepingRound(ps.slideList, ps.slideCount, findSlidesOnDisk);
    } else {
        findSlidesOnDisk();
    }
    SetStatus("Reloading Slides Complete", clLime);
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

void TTimeThread::reloadVideoList() {
    const bool retry = videoRetryAsked != 0;
    videoRetryAsked = 0;
    SetStatus("Reloading Videos", clYellow);
    handOver(&TTimeThread::ReloadVideoList);
    SetStatus("Reloading Videos Complete", clLime);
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

void TTimeThread::enterAlternate(bool fullRule) {
    ps.alternateActive = 1;
    if (ps.VIDEO_SHOW != 0) ps.reloadVideos = 1;
    if (ps.SLIDE_SHOW > 0) ps.reloadSlides = 1;
    debugLog("Alternate Files In Use");
    if (ps.FORCE_SHOW_END_ON_ALTERNATE_NORMAL_CHANGE != 0) {
        // The full rule ends the running show at once; the reduced one only
        // lets the next video start.
        if (fullRule) {
            handOver(&TTimeThread::ForceShowEnd);
        } else {
            ps.eosFlag = 1;
        }
    }
}

void TTimeThread::leaveAlternate() {
    ps.alternateActive = 0;
    if (ps.VIDEO_SHOW != 0) ps.reloadVideos = 1;
    if (ps.SLIDE_SHOW > 0) ps.reloadSlides = 1;
    debugLog("Standard Files In Use");
    if (ps.FORCE_SHOW_END_ON_ALTERNATE_NORMAL_CHANGE != 0) ps.eosFlag = 1;
}

void TTimeThread::SetStatus(const char* text, TColor color) {
    if (stopping() || std::strlen(text) >= sizeof statusText) return;
    std::strcpy(statusText, text);
    statusColor = color;
    if (!stopping()) handOver(&TTimeThread::ShowStatus);
}

void TTimeThread::SetHeartbeatColor(TColor color) {
    if (stopping()) return;
    heartbeatColor = color;
    if (!stopping()) handOver(&TTimeThread::ShowHeartbeat);
}

void TTimeThread::handOver(void (TTimeThread::*step)()) {
    runOnMainThread([this, step] { (this->*step)(); });
}

void TTimeThread::ShowStatus() {
    showStatusCaption(StatusLine::Show, statusText);
    showStatusColor(StatusLine::Show, statusColor);
}

void TTimeThread::ShowHeartbeat() { showStatusColor(StatusLine::Transfer, heartbeatColor); }

void TTimeThread::StartAudioRendering() {
    if (stopping()) return;
    if (startLiveSound() == 0) writeProgramLog("TimeThread::StartAudioRendering StartAudioRendering Failed");
}

void TTimeThread::ShowNextSlide() {
    if (stopping()) return;
    MediaSurface* surface = mediaSurface();
    if (!surface) return;
    int state = surface->GetPlayerState();
    if (state == ps_Closed || state == ps_Stopped) loadSlide();
}

void TTimeThread::PlayNextVideo() {
    if (!stopping()) loadVideo();
}

void TTimeThread::ReloadVideoList() { findVideosOnDisk(); }

void TTimeThread::CheckEndMovie() {
    if (!stopping()) checkEndMovie();
}

void TTimeThread::CheckStalledVideo() {
    if (!stopping()) checkStalledVideo();
}

void TTimeThread::PrepareNextVideo() {
    if (!stopping()) prepareNextVideo();
}

void TTimeThread::ForceShowEnd() {
    if (stopping()) return;
    MediaSurface* surface = mediaSurface();
    if (!surface) return;
    const bool videoPlaying = ps.eosFlag == 0;
    surface->Stop();
    // Stop silences the live sound too. A video ended here ends as at the
    // end of its file, so the next one can start and the slides get their
    // sound back; under slides alone the sound simply starts again.
    if (videoPlaying) {
        VideoGrabber1PlayerEndOfStream();
    } else if (ps.SLIDE_SHOW > 0) {
        StartAudioRendering();
    }
}
