// The round through a content list: entries in list order, each once per
// round; when all are played, the flags clear and a new round begins.
#pragma once

#include <atomic>
#include <cstdint>

struct ContentEntry;

// Index of the entry to show next, marked played; -1 for an empty list.
int nextInCycle(ContentEntry* list, int count);
// The entry nextInCycle would give now, without marking anything; -1 for an
// empty list.
int peekNextInCycle(const ContentEntry* list, int count);

// Refills the list by `rebuild` in the middle of its round: the entries that
// survive keep their played marks, so the round goes on where it was; new
// entries come in unplayed and vanished ones drop out. Marks are matched by
// path, each old mark to one new entry in list order, as a play-order list
// may name a file twice. One thread at a time: the list's own rule.
void rebuildKeepingRound(ContentEntry* list, const std::atomic<int32_t>& count, int (*rebuild)());

// Second changes a show lets pass before it tries again once every entry of
// its list has failed in a row: a folder of broken files costs one try in ten
// seconds, not one at every pass of the time thread.
constexpr int kRetrySeconds = 10;

// What one failed start leaves to be written to the program log.
struct FailedStart {
    bool logEntry;      // the entry fails for the first time in this streak
    bool logAllFailed;  // the streak has just covered the whole list
    bool waiting;       // the streak covers the whole list: the next try waits
};

// Counts a failed start into `streak`, the failures in a row over a list of
// `count` entries. Once the streak covers the whole list every further failure
// sets `retryWait`, so the next try waits kRetrySeconds.
FailedStart countFailedStart(std::atomic<int32_t>& streak, std::atomic<int32_t>& retryWait, int count);
// A start that worked ends the streak and any wait.
void countGoodStart(std::atomic<int32_t>& streak, std::atomic<int32_t>& retryWait);
