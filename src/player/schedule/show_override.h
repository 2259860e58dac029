// The show's side of the head office's override (content_sync/commands.h):
// while one holds, its one slide or video of the current set is all the
// screen shows, in place of the slides and videos of the lists, until the
// local minute it names or a clear. Read from Tovashel.Commands at the start
// and whenever a command changed it, so it holds across a restart; it ends at
// its time by the show's own clock, whether or not a status run came.
#pragma once

#include <cstdint>
#include <string>

#include "common/command_file.h"
#include "player/base/clock.h"
#include "player/content_sync/command_record.h"

class ShowOverride {
public:
    // Each pass of the time thread, before the show's own steps: begins or
    // ends the override as the clock and the record say, and while it holds
    // puts its item on the screen when due. True while it holds: the show's
    // own items then wait, and so does new content.
    bool pass(const LocalTime& now, bool newSecond);
    bool holds() const { return active_; }

    // Main-thread steps, through the time thread's hand-over.
    void showSlideStep();
    void playVideoStep();
    void stopShowStep();
    void endStep();

private:
    void read();
    void begin();
    void end();

    bool recorded_ = false;  // the record names an override, maybe past its time
    std::string path_;
    CommandMinute until_{};
    OverrideKind kind_ = OverrideKind::Neither;
    bool active_ = false;
    int32_t slideCountdown_ = 0;
    bool slideFailed_ = false;
};
