#include "player/base/show_tally.h"

#include <cmath>
#include <mutex>

#include "player/base/seams.h"

namespace {

std::mutex tallyLock;
ShowTally tally;
std::string coveredSlide;
// The local day the counts belong to, as whole days of the date-time value.
double countedDay = 0.0;

double nowValue() { return encodeDateTime(currentClock().now()); }

// Caller holds tallyLock. The counts start again at the first note or
// reading of a new day.
void keepToDay(double now) {
    const double day = std::floor(now);
    if (day == countedDay) return;
    countedDay = day;
    tally.itemsToday = 0;
    tally.failuresToday = 0;
}

}  // namespace

void noteItemShown(const char* name, bool slide) {
    const double now = nowValue();
    std::lock_guard<std::mutex> guard(tallyLock);
    keepToDay(now);
    tally.onScreen = name;
    tally.onScreenSince = now;
    ++tally.itemsToday;
    if (slide) coveredSlide = name;
}

void noteSlideBack() {
    const double now = nowValue();
    std::lock_guard<std::mutex> guard(tallyLock);
    if (coveredSlide.empty()) return;
    tally.onScreen = coveredSlide;
    tally.onScreenSince = now;
}

void noteItemFailed(const std::string& line) {
    const double now = nowValue();
    std::lock_guard<std::mutex> guard(tallyLock);
    keepToDay(now);
    ++tally.failuresToday;
    tally.lastFailure = line;
    tally.lastFailureTime = now;
}

void noteLastFailure(const std::string& line) {
    const double now = nowValue();
    std::lock_guard<std::mutex> guard(tallyLock);
    tally.lastFailure = line;
    tally.lastFailureTime = now;
}

ShowTally showTally() {
    const double now = nowValue();
    std::lock_guard<std::mutex> guard(tallyLock);
    keepToDay(now);
    return tally;
}

void resetShowTally() {
    std::lock_guard<std::mutex> guard(tallyLock);
    tally = ShowTally{};
    coveredSlide.clear();
    countedDay = 0.0;
}
