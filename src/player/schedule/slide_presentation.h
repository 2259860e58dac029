// Slides: the next picture of the slide list as the surface's centred slide.
// Main thread only, reached through the time thread's hand-over.
#pragma once

// Index of the next entry of the cycle, or -1 for an empty list.
int takeNextSlide();
// Shows the next slide, trying at most four entries, and tries no further
// once every entry has failed in a row. A failed entry asks for the list to
// be rebuilt with its round kept.
void loadSlide();
// Start-up: the slide shows centred whenever no video plays.
void prepareSlideSurface();
