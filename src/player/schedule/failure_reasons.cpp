/*
 * Logs a path's failure reason once a day, using a mutex-guarded set of paths that is emptied when
 * the date changes.
 */
#include "player/schedule/failure_reasons.h"

#include <mutex>
#include <set>

#include "player/base/seams.h"
#include "player/base/text_format.h"
#include "player/log/program_log.h"

namespace {

std::mutex toldLock;
std::set<std::string> toldToday;
int toldDay = 0;

// 5 March 2024 gives 20240305.
int dayNumber(const LocalTime& time) { return (time.year * 100 + time.month) * 100 + time.day; }

}  // namespace

void tellFailureReason(const char* what, const std::string& path, const std::string& reason) {
    // The path stays unmarked, so a reason that comes later today is still told.
    if (reason.empty()) return;
    const int today = dayNumber(currentClock().now());
    {
        std::lock_guard<std::mutex> guard(toldLock);
        if (today != toldDay) {
            toldDay = today;
            toldToday.clear();
        }
        // A different reason for the same path is dropped too.
        if (!toldToday.insert(path).second) return;
    }
    // The lock is released by now, so a slow write holds up no other caller there.
    writeProgramLog(formatText("%s %s, %s", what, path.c_str(), reason.c_str()));
}

void forgetFailureReasons() {
    std::lock_guard<std::mutex> guard(toldLock);
    toldToday.clear();
    toldDay = 0;
}
