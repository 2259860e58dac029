#include "player/schedule/show_override.h"

#include "player/base/media_surface.h"
#include "player/base/player_state.h"
#include "player/base/seams.h"
#include "player/base/show_tally.h"
#include "player/base/text_format.h"
#include "player/log/program_log.h"
#include "player/schedule/content_cycle.h"
#include "player/schedule/failure_reasons.h"
#include "player/schedule/slide_presentation.h"
#include "player/schedule/video_presentation.h"

namespace {

// A slide override in a show without slides is put on the screen again, and
// named in the show log again, at this pace.
constexpr int32_t kSlideSecondsWithoutSlides = 10;

long long minutesOf(const LocalTime& t) { return minutesSinceEpoch({t.year, t.month, t.day, t.hour, t.minute}); }

// The show log names an item by its file name, an override's as any other.
std::string nameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

bool ShowOverride::pass(const LocalTime& now, bool newSecond) {
    if (ps.overrideChanged.exchange(0) != 0) read();
    const bool on = recorded_ && kind_ != OverrideKind::Neither && minutesOf(now) < minutesSinceEpoch(until_);
    if (!on) {
        if (active_) end();
        return false;
    }
    if (!active_) begin();
    if (kind_ == OverrideKind::Slide) {
        if (newSecond && --slideCountdown_ <= 0) {
            slideCountdown_ = ps.SLIDE_SHOW > 0 ? ps.SLIDE_SHOW.load() : kSlideSecondsWithoutSlides;
            runOnMainThread([this] { showSlideStep(); });
        }
    } else if (ps.videoFinished > 0 && ps.videoRetryWait == 0) {
        // Its video again as soon as it ended, for as long as it holds.
        runOnMainThread([this] { playVideoStep(); });
    }
    return true;
}

void ShowOverride::read() {
    const CommandRecord record = loadCommandRecord();
    const bool same = record.overrideHolds == recorded_ && record.overridePath == path_ &&
                      minutesSinceEpoch(record.overrideUntil) == minutesSinceEpoch(until_);
    if (same) return;
    // A new override replaces the one on the screen: the old one ends first.
    if (active_) end();
    recorded_ = record.overrideHolds;
    path_ = record.overridePath;
    until_ = record.overrideUntil;
    kind_ = recorded_ ? overrideKind(path_) : OverrideKind::Neither;
}

void ShowOverride::begin() {
    active_ = true;
    writeProgramLog(formatText("Override Begins, %s Until %s", path_.c_str(), minuteText(until_).c_str()));
    runOnMainThread([this] { stopShowStep(); });
    // Its slide at once, not at the end of the interval running.
    slideCountdown_ = 1;
    slideFailed_ = false;
}

void ShowOverride::end() {
    active_ = false;
    writeProgramLog(formatText("Override Ends, %s", path_.c_str()));
    runOnMainThread([this] { endStep(); });
    // The show goes on with the next item of its lists at once; an interval
    // video keeps its interval after the slide that comes back.
    ps.slideFailStreak = 0;
    ps.slideRetryWait = 0;
    ps.videoFailStreak = 0;
    ps.videoRetryWait = 0;
    if (ps.SLIDE_SHOW > 0) ps.slideCountdown = 1;
    if (ps.VIDEO_SHOW > 0) ps.videoCountdown = ps.SLIDE_SHOW > 0 ? ps.VIDEO_SHOW.load() : 1;
}

void ShowOverride::stopShowStep() {
    if (ps.stopRequested != 0 || ps.videoFinished != 0) return;
    MediaSurface* surface = mediaSurface();
    if (!surface) return;
    surface->stop();
    // As at the video's own end: with interval videos the slides' sound,
    // caption and countdowns come back.
    finishVideo();
}

void ShowOverride::endStep() {
    stopShowStep();
    // A video's end gives slides alone no sound back of itself, whether the
    // override's last one ended on its own or was stopped here.
    if (ps.stopRequested == 0 && kind_ == OverrideKind::Video && ps.SLIDE_SHOW > 0 && ps.VIDEO_SHOW == 0) {
        startLiveSound();
    }
}

void ShowOverride::showSlideStep() {
    if (ps.stopRequested != 0) return;
    const std::string path = std::string(ps.programFolder) + "/" + path_;
    std::string reason;
    if (putSlideOnSurface(path.c_str(), nameOf(path_).c_str(), reason)) {
        slideFailed_ = false;
        return;
    }
    // Tried again at each interval; said once until it shows.
    if (!slideFailed_) writeProgramLog(path);
    slideFailed_ = true;
    tellFailureReason("loadSlide Cannot Show", path, reason);
    noteItemFailed(path);
}

void ShowOverride::playVideoStep() {
    if (ps.stopRequested != 0 || ps.videoFinished == 0) return;
    const std::string path = std::string(ps.programFolder) + "/" + path_;
    playVideoFile(path.c_str(), nameOf(path_).c_str(), 1);
}
