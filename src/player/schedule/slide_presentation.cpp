#include "player/schedule/slide_presentation.h"

#include <cstring>
#include <exception>
#include <string>

#include "player/base/console_status.h"
#include "player/base/media_surface.h"
#include "player/base/player_state.h"
#include "player/base/show_tally.h"
#include "player/base/text_format.h"
#include "player/log/program_log.h"
#include "player/schedule/content_cycle.h"
#include "player/schedule/failure_reasons.h"

namespace {

bool namesBitmap(const char* name) {
    size_t len = std::strlen(name);
    return len > 0 && (name[len - 1] == 'P' || name[len - 1] == 'p');
}

}  // namespace

int takeNextSlide() { return nextInCycle(ps.slideList, ps.slideCount); }

bool putSlideOnSurface(const char* path, const char* name, std::string& reason) {
    MediaSurface* surface = mediaSurface();
    std::string caption = formatText("Displaying Slide %s", name);
    showStatusCaption(StatusLine::Show, caption);
    showStatusColor(StatusLine::Show, kAqua);
    ps.savedSlideCaption = caption;

    bool loaded = false;
    try {
        if (surface) {
            loaded = namesBitmap(name) ? surface->loadBmpSlide(path) : surface->loadJpegSlide(path);
            if (loaded) surface->setSlideShown(true);
            if (!loaded) reason = surface->failureReason();
        }
    } catch (const std::exception& error) {
        loaded = false;
        reason = error.what();
    }
    if (loaded) {
        writeShowLog(name);
        noteItemShown(name, true);
        countGoodStart(ps.slideFailStreak, ps.slideRetryWait);
    }
    return loaded;
}

void loadSlide() {
    for (int errorCount = 0;; ++errorCount) {
        if (errorCount > 3) {
            writeProgramLog("loadSlide Error cnt exceeded");
            return;
        }
        int j = takeNextSlide();
        if (j < 0) return;
        const ContentEntry& entry = ps.slideList[j];
        std::string reason;
        if (putSlideOnSurface(entry.path, entry.name, reason)) return;
        // The failed entry stays marked played, so the next try takes the one
        // after it.
        const FailedStart failed = countFailedStart(ps.slideFailStreak, ps.slideRetryWait, ps.slideCount);
        if (failed.logEntry) writeProgramLog(entry.path);
        tellFailureReason("loadSlide Cannot Show", entry.path, reason);
        noteItemFailed(entry.path);
        if (failed.logAllFailed) writeProgramLog("loadSlide All Slides Failed, Next Try In 10 Seconds");
        // The file may have been removed or renamed under the list (a sync
        // tool): the folder or list is read again, so that it drops out and
        // a new name comes in. The round goes on where it was, for a fresh round
        // would start at the first entry again, and a bad file sorting first
        // would starve all but one. A fresh list asked for already stays so.
        int32_t noReload = 0;
        ps.reloadSlides.compare_exchange_strong(noReload, kReloadKeepingRound);
        if (failed.waiting) return;
    }
}

void prepareSlideSurface() {
    if (ps.SLIDE_SHOW > 0 && ps.VIDEO_SHOW >= 0) {
        if (MediaSurface* surface = mediaSurface()) {
            surface->setSlideShown(true);
        }
    }
}
