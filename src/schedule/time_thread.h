// The time thread runs the show: four times a second it reads the clock and,
// on each new second, minute or hour, advances countdowns, reloads, the
// alternate window, the midnight rotation and the upload request. Every step
// that touches the screen or the console is handed to the main thread.
#pragma once

#include <cstdint>

#include "base/clock.h"
#include "base/colors.h"

class TTimeThread {
public:
    char statusText[400] = {};
    TColor statusColor = clBtnFace;
    TColor heartbeatColor = clSkyBlue;

    // The thread's body: the start of the show, passes until shutdown, and
    // "TimeThread Finished" with timeThreadRunning cleared.
    void Execute();

    // The steps before the first pass: live sound, first slide, first video countdown.
    void beginShow();
    // One pass for the clock reading `now`; false when the loop is to end.
    // Tests walk whole days through it.
    bool runPass(const LocalTime& now);

    void SetStatus(const char* text, TColor color);
    void SetHeartbeatColor(TColor color);

    // Steps run on the main thread while the time thread waits.
    void ShowStatus();
    void ShowHeartbeat();
    void StartAudioRendering();
    void ShowNextSlide();
    void PlayNextVideo();
    void ReloadVideoList();
    void CheckEndMovie();
    void CheckStalledVideo();
    void PrepareNextVideo();
    // The forced show end at the switch to the alternate content.
    void ForceShowEnd();

    int32_t firstPass = 1;
    int32_t heartbeatToggle = 0;
    // A reload found no files while the show is on: nothing is tried until
    // a later reload finds some.
    int32_t slidesPaused = 0;
    int32_t videosPaused = 0;
    // The pending reload is this thread's own retry of a paused show.
    int32_t slideRetryAsked = 0;
    int32_t videoRetryAsked = 0;

private:
    void handOver(void (TTimeThread::*step)());
    void reloadSlideList();
    void reloadVideoList();
    void enterAlternate(bool fullRule);
    void leaveAlternate();
};

// 0 when the thread was started, 1 when one already runs or it could not start.
int startTimeThread();
