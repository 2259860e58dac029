// What the show has put on the screen, and what failed, since local
// midnight: the status report reads it on its own thread while the main
// thread notes each item, so it lives under a small lock of its own.
#pragma once

#include <cstdint>
#include <string>

struct ShowTally {
    std::string onScreen;        // as the show log names it; empty before the first item
    double onScreenSince = 0.0;  // date-time of the clock seam's local time
    int32_t itemsToday = 0;
    int32_t failuresToday = 0;
    std::string lastFailure;       // the failure's line, as the program log has it
    double lastFailureTime = 0.0;  // 0 while none failed
};

// The slide or video `name` is on the screen from now on. A slide is also
// remembered as the one an interval video covers for its length.
void noteItemShown(const char* name, bool slide);
// An interval video has ended and the slide it covered is back.
void noteSlideBack();
// An item failed to show or was stopped for good; `line` says which and why.
void noteItemFailed(const std::string& line);
// Something the operator should know of that is not an item failing to
// show (a file left out of the show): the last failure, not counted.
void noteLastFailure(const std::string& line);

// A copy; the counts of a day already over read as 0.
ShowTally showTally();

// Forgets everything. The program never needs it; tests use it between cases.
void resetShowTally();
