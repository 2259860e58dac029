// The folder search that fills the two content lists: the slide list with the
// BMP and JPEG pictures of the slide folder in use, the video list with every
// file of the video folder in use and the title-set-1 VOB files of the DVD
// folders inside it. A play-order list replaces the search when its flag is on.
#pragma once

// The video search stops one entry short of the list's 500.
constexpr int kMaxFoundVideos = 499;

// Clear reloadSlides and refill slideList and slideCount. Always 0.
int findSlidesOnDisk();
// Clear reloadVideos and refill videoList and videoCount. Always 0.
int findVideosOnDisk();

class DirectorySearch;

// Adds the items of `search`, a reading of `folder` (ending in '/'), whose
// names match `namePattern` to the slide list. Returns how many did not fit
// the full list.
int addSlidesMatching(const DirectorySearch& search, const char* namePattern, const char* folder);
// 0 = stored, 1 = all 500 entries are taken or the text does not fit an entry.
int addSlideToList(const char* path, const char* name);

// Adds the files matching `pattern` in `folder` to the video list and hands
// its subfolders to searchDvdFolder. Returns how many did not fit the full list.
int searchVideoFolder(const char* pattern, const char* folder);
// 0 = stored, 1 = the list holds 499 entries or the text does not fit an entry.
int addVideoToList(const char* path, const char* name);

// Adds the title-set-1 VOB files of `subfolder` of `folder` to the video
// list. Returns how many did not fit the full list.
int searchDvdFolder(const char* subfolder, const char* folder);
// 0 = stored, 1 = the list holds 499 entries or the name does not fit an entry.
int addDvdTitleToList(const char* path, const char* vobName, const char* subfolder);
