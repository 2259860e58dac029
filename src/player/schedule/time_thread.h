// The time thread runs the show: four times a second it reads the clock and,
// on each new second, minute or hour, advances countdowns, reloads, the
// alternate window, the midnight rotation and the upload request. Every step
// that touches the screen or the console is handed to the main thread.
#pragma once

#include <cstdint>

#include "player/base/clock.h"
#include "player/base/colors.h"
#include "player/schedule/show_override.h"

class TimeThread {
public:
    char statusText[400] = {};
    BgrColor statusColor = kButtonFace;
    BgrColor heartbeatColor = kSkyBlue;

    // The thread's body: the start of the show, passes until shutdown, and
    // "TimeThread Finished" with timeThreadRunning cleared.
    void run();

    // The steps before the first pass: live sound, first slide, first video countdown.
    void beginShow();
    // One pass for the clock reading `now`; false when the loop is to end.
    // Tests walk whole days through it.
    bool runPass(const LocalTime& now);

    void setShowLine(const char* text, BgrColor color);
    void setHeartbeat(BgrColor color);

    // Steps run on the main thread while the time thread waits.
    void paintShowLine();
    void paintHeartbeat();
    void startLiveSoundStep();
    void showNextSlide();
    void playNextVideo();
    void findVideosStep();
    void cutOverlongVideoStep();
    void endStalledVideoStep();
    void prepareNextVideoStep();
    // The forced show end at the switch to the alternate content.
    void forceShowEnd();

    ShowOverride showOverride;
    int32_t firstPass = 1;
    int32_t closeAsked = 0;  // the close for a restart command is asked for
    int32_t heartbeatOn = 0;
    // A reload found no files while the show is on: nothing is tried until
    // a later reload finds some.
    int32_t slidesPaused = 0;
    int32_t videosPaused = 0;
    // The pending reload is this thread's own retry of a paused show.
    int32_t slideRetryAsked = 0;
    int32_t videoRetryAsked = 0;

private:
    void handOver(void (TimeThread::*step)());
    // The show's own steps at a new second: the slide and video countdowns.
    void showSecond(bool slidesShown);
    void reloadSlideList();
    void reloadVideoList();
    // Changes the show to a whole set of new content that waits, between two
    // items, and reads both lists afresh from it.
    void switchContent();
    void enterAlternate(bool fullRule);
    void leaveAlternate();
};

// 0 when the thread was started, 1 when one already runs or it could not start.
int startTimeThread();
