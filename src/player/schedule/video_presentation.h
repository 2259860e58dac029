// Videos: the next file of the video list played on the surface with the live
// sound off, its end, and the cut after the longest allowed time. Main thread only.
#pragma once

// Index of the next entry of the cycle, or -1 for an empty list.
int takeNextVideo();
void loadVideo();
// Plays the file at `path` as the video `name` (the show log's name of it);
// a failed start counts into a streak over a list of `listCount` entries.
// True when it plays.
bool playVideoFile(const char* path, const char* name, int listCount);
// The end of a video: by the file's end, a failed start, or the surface's error.
void finishVideo();
// Cuts a playing video whose deadline has passed by more than a millisecond.
void cutOverlongVideo();
// Ends, as the file's end would, a playing video whose progress on the
// surface has stood still for kStalledVideoSeconds: a hung decoder or a file
// that stops delivering would otherwise freeze the screen until someone comes.
constexpr int kStalledVideoSeconds = 10;
void checkStalledVideo();
// An interval video is got ready this many seconds before it is due, so that
// it starts at once when the slide gives way to it.
constexpr int kPrepareAheadSeconds = 2;
// Hands the surface the video the round will play next.
void prepareNextVideo();
// Continuous videos start with the show: the first one gets ready while
// start-up finishes, so it is not opened cold (plugins loaded, decoder made)
// by the first pass. Other modes get theirs ready when they are due.
void prepareFirstVideo();
// stop, live sound allowed, unmuted, start: the live
// sound under the slides. True when the sound plays through.
bool startLiveSound();
