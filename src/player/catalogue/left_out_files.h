// Tells the operator which files of a content folder the show leaves out
// and why: a folder filled from a phone or a design tool holds PNG, GIF and
// WebP pictures the show never takes, and without a word the screen just
// shows fewer slides than were put there. Each file is named once for as
// long as it stays left out for the same reason, so the searches that run
// at every slide interval of an empty show do not repeat themselves.
#pragma once


// The most files named in one search; the rest get one line with their count.
constexpr int kLeftOutNamedPerSearch = 5;

class DirectorySearch;

// Why the slide search leaves `name` out; null when it takes it or when it
// is a system file nobody put there to be shown (hidden files, Thumbs.db).
const char* slideLeftOutReason(const char* name);

// After the slide `folder` (ending in '/'), known to the operator as
// `label` ("Slides", "AltSlides"), was read into `search` (every name):
// names the files left out that were not named before, and, when
// `overCapacity` files did not fit the list, that count. Lines go to the program log and the status's last
// failure. Files no longer left out are forgotten, so a file put back with
// the same fault is named again.
void reportSlidesLeftOut(const char* label, const char* folder, const DirectorySearch& search, int overCapacity);

// After a search of a video folder: the files that did not fit the list.
void reportVideosLeftOut(const char* label, const char* folder, int overCapacity);

// Forgets every file named. The program never needs it; tests use it between cases.
void forgetLeftOutFiles();
