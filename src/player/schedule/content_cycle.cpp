#include "player/schedule/content_cycle.h"

#include <algorithm>
#include <cstring>

#include "player/base/player_state.h"

namespace {

// The paths played so far in the round, across one rebuild. Fixed, so that a
// rebuild while the show runs allocates nothing; a list is rebuilt by one
// thread at a time, so one buffer serves.
char playedPaths[kContentCapacity][kPathSize];
bool playedPathTaken[kContentCapacity];

}  // namespace

int nextInCycle(ContentEntry* list, int count) {
    for (int round = 0; round < 2; ++round) {
        for (int j = 0; j < count; ++j) {
            if (list[j].played == 0) {
                list[j].played = 1;
                return j;
            }
        }
        for (int j = 0; j < count; ++j) list[j].played = 0;
    }
    return -1;
}

int peekNextInCycle(const ContentEntry* list, int count) {
    for (int j = 0; j < count; ++j) {
        if (list[j].played == 0) return j;
    }
    // A new round starts at the top.
    return count > 0 ? 0 : -1;
}

FailedStart countFailedStart(std::atomic<int32_t>& streak, std::atomic<int32_t>& retryWait, int count) {
    const int32_t failures = streak + 1;
    streak = failures;
    // A round visits every entry once, so the first `count` failures in a row
    // are each a different entry; later ones are the same files again.
    FailedStart result{failures <= count, failures == count, failures >= count};
    if (result.waiting) retryWait = kRetrySeconds;
    return result;
}

void countGoodStart(std::atomic<int32_t>& streak, std::atomic<int32_t>& retryWait) {
    streak = 0;
    retryWait = 0;
}

void rebuildKeepingRound(ContentEntry* list, const std::atomic<int32_t>& count, int (*rebuild)()) {
    int played = 0;
    for (int j = 0; j < count; ++j) {
        if (list[j].played != 0) std::memcpy(playedPaths[played++], list[j].path, kPathSize);
    }
    rebuild();
    std::fill(playedPathTaken, playedPathTaken + played, false);
    for (int j = 0; j < count; ++j) {
        for (int k = 0; k < played; ++k) {
            if (playedPathTaken[k] || std::strcmp(list[j].path, playedPaths[k]) != 0) continue;
            playedPathTaken[k] = true;
            list[j].played = 1;
            break;
        }
    }
}
