// Whether the settings and the content found allow an unattended show.
#pragma once

// Presence, ranges and cross-checks of the settings, stopping at the first
// fault; sets the derived show values when everything passes. 0 or 1.
int checkRequiredInformation();

// An active show must have content, and a video show a valid MAX_MOVIE_TIME. 0 or 1.
// With `emptyShowAllowed` (a screen that content sync is to fill) a show
// without content passes.
int checkMediaFound(bool emptyShowAllowed = false);

// Whether a show that the settings turn on has no item in its list.
bool showHasNoItems();
