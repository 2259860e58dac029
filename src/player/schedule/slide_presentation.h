// Slides: the next picture of the slide list as the surface's centred slide.
// Main thread only, reached through the time thread's hand-over.
#pragma once

#include <string>

// Index of the next entry of the cycle, or -1 for an empty list.
int takeNextSlide();
// Shows the next slide, trying at most four entries, and tries no further
// once every entry has failed in a row. A failed entry asks for the list to
// be rebuilt with its round kept.
void loadSlide();
// Puts the picture at `path` on the surface as the slide `name` (the show
// log's name of it): caption, show log, tally and the end of a failure
// streak. False with `reason` when it could not be shown.
bool putSlideOnSurface(const char* path, const char* name, std::string& reason);
// Start-up: the slide shows centred whenever no video plays.
void prepareSlideSurface();
