#include "player/schedule/video_presentation.h"

#include <exception>
#include <limits>
#include <string>

#include "player/base/console_status.h"
#include "player/base/media_surface.h"
#include "player/base/player_state.h"
#include "player/base/seams.h"
#include "player/base/show_tally.h"
#include "player/base/text_format.h"
#include "player/log/program_log.h"
#include "player/schedule/content_cycle.h"
#include "player/schedule/failure_reasons.h"

namespace {

// No surface answers this: the stall check has not seen the playing file yet.
constexpr int64_t kStallUnwatched = std::numeric_limits<int64_t>::min();

// A start that failed ends the show at once. Each file is written once per
// streak of failures and the whole list's failure once, so a folder of
// unplayable files does not fill the log; the time thread holds the next try
// back while the streak covers the whole list.
void failedStart(const std::string& line, const std::string& path, const std::string& reason, int listCount) {
    const FailedStart failed = countFailedStart(ps.videoFailStreak, ps.videoRetryWait, listCount);
    if (failed.logEntry) writeProgramLog(line);
    tellFailureReason("loadVideo Cannot Play", path, reason);
    noteItemFailed(line);
    if (failed.logAllFailed) writeProgramLog("loadVideo All Videos Failed, Next Try In 10 Seconds");
    finishVideo();
}

}  // namespace

int takeNextVideo() { return nextInCycle(ps.videoList, ps.videoCount); }

bool startLiveSound() {
    MediaSurface* surface = mediaSurface();
    if (!surface) return false;
    surface->stop();
    surface->allowLiveSound(true);
    surface->muteLiveSound(false);
    return surface->startLiveSound();
}

void loadVideo() {
    int j = takeNextVideo();
    if (j < 0) {
        writeProgramLog("loadVideo getNextVideo -1");
        return;
    }
    // Continuous videos follow each other at once: the surface gets the next
    // one ready while this one plays.
    if (playVideoFile(ps.videoList[j].path, ps.videoList[j].name, ps.videoCount) && ps.VIDEO_SHOW < 0) {
        prepareNextVideo();
    }
}

bool playVideoFile(const char* path, const char* name, int listCount) {
    showStatusCaption(StatusLine::Show, formatText("Playing Video %s", name));
    showStatusColor(StatusLine::Show, kAqua);

    MediaSurface* surface = mediaSurface();
    bool opened = false;
    try {
        if (surface) {
            surface->stop();
            surface->allowLiveSound(false);
            surface->muteLiveSound(false);
            opened = surface->openFile(path);
        }
    } catch (const std::exception& error) {
        failedStart(formatText("loadVideo catch rc=%d, %s", 0, path), path, error.what(), listCount);
        return false;
    }
    if (!opened) {
        failedStart(formatText("loadVideo FAILED rc=%d, %s", 0, path), path,
                    surface ? surface->failureReason() : std::string(), listCount);
        return false;
    }
    countGoodStart(ps.videoFailStreak, ps.videoRetryWait);
    ps.videoFinished = 0;
    writeShowLog(name);
    noteItemShown(name, false);
    ps.stallProgress = kStallUnwatched;
    // On the steady clock: a time of day that jumps (summer time, a clock set
    // forward) would otherwise cut a video that has not run its time.
    if (ps.MAX_MOVIE_TIME >= 1) ps.videoDeadline = currentClock().steadyMs() + ps.MAX_MOVIE_TIME * 60000.0;
    return true;
}

void prepareNextVideo() {
    MediaSurface* surface = mediaSurface();
    const int next = peekNextInCycle(ps.videoList, ps.videoCount);
    // A wrong guess (a reload or the alternate window before the video
    // starts) costs nothing but the preparation: the open then starts cold.
    if (surface && next >= 0) surface->prepare(ps.videoList[next].path);
}

void prepareFirstVideo() {
    if (ps.VIDEO_SHOW < 0 && ps.videoCount > 0) prepareNextVideo();
}

void finishVideo() {
    MediaSurface* surface = mediaSurface();
    if (ps.VIDEO_SHOW > 0 && surface) surface->stop();
    if (ps.SLIDE_SHOW > 0 && ps.VIDEO_SHOW > 0) {
        if (!startLiveSound()) {
            writeProgramLog("Form2::VideoGrabber1PlayerEndOfStream StartAudioRendering Failed");
        }
        ps.slideCountdown = ps.SLIDE_SHOW.load();
        ps.videoCountdown = ps.VIDEO_SHOW.load();
        showStatusCaption(StatusLine::Show, ps.savedSlideCaption);
        ps.savedSlideCaption.clear();
        // The surface shows the slide again, the slide the video covered.
        noteSlideBack();
    }
    ps.videoFinished = 1;
    ps.videoDeadline = 0.0;
    // The next item is due now, not at the time thread's next pass.
    wakeTimeThread();
}

void cutOverlongVideo() {
    MediaSurface* surface = mediaSurface();
    if (!surface) return;
    // A paused video is never cut.
    if (surface->surfaceState() <= kSurfacePaused) return;
    if (currentClock().steadyMs() - ps.videoDeadline.load() <= 1.0) return;
    surface->stop();
    showStatusCaption(StatusLine::Show, "TimeThread->CheckEndMovie Stopped Playback");
    writeProgramLog(
        formatText("TimeThread->CheckEndMovie Stopped Playback of %s", surface->lastFileName().c_str()));
    // A cut ends the show as the file's own end does (videoFinished, deadline): with
    // slides the live sound, the slide caption and both countdowns come back,
    // or a run of over-long videos would keep the sound off and the slides
    // away for good.
    finishVideo();
}

void checkStalledVideo() {
    MediaSurface* surface = mediaSurface();
    if (!surface) return;
    // A paused video is not stalled; its wait starts again when it plays.
    if (surface->surfaceState() != kSurfacePlaying) {
        ps.stallProgress = kStallUnwatched;
        return;
    }
    // Lasting ten seconds is measured on the steady clock: the file moves on
    // at the real pace whatever the time of day does. Any change of the
    // surface's progress counts, not only a rise.
    const double now = currentClock().steadyMs();
    const int64_t progress = surface->playProgress();
    if (progress != ps.stallProgress) {
        ps.stallProgress = progress;
        ps.stallSince = now;
        return;
    }
    // Half a millisecond below the bound absorbs the rounding of the test clock's values.
    if (now - ps.stallSince.load() < kStalledVideoSeconds * 1000.0 - 0.5) return;
    surface->stop();
    showStatusCaption(StatusLine::Show, "TimeThread->CheckStalledVideo Stopped Playback");
    const std::string line = formatText("TimeThread->CheckStalledVideo Stopped Playback of %s, No Progress For %d Seconds",
                                        surface->lastFileName().c_str(), kStalledVideoSeconds);
    writeProgramLog(line);
    noteItemFailed(line);
    finishVideo();
}
