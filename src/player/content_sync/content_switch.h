// The time thread's side of content sync: when a look is due, the change of
// the show to a set that a look made ready, and the recovery at start-up.
#pragma once

#include <string>

#include "player/base/clock.h"

// Seconds into each interval at which this site looks: spread over the
// interval across a fleet, and apart from the same site's status runs.
int contentOffsetSeconds(const char* siteId, int intervalMinutes);

// Called by the time thread at each new second: starts a look when one is
// due, unless one still runs or another run has the connection's turn.
void checkContentSync(const LocalTime& now);

// The time thread, between two items: when a whole set waits, the show
// changes to it. True when it did; the caller then reloads both lists so
// that the next item and every one after it come from the new set.
bool switchToReadyContent();

// Start-up, before the content folders are made or read: a change of sets
// cut by a power cut is finished (content_store.h). "" when all is
// well, else the line for the program log; the show then reads what the
// folders hold.
std::string recoverContentFolders();

