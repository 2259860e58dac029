// The four play-order list files: one file name per line, relative to the
// list's content folder, filling a content list in the order of the lines.
#pragma once

// Clear and fill their content list and count from their file; a file that
// cannot be opened is replaced by a sample. Such a fault is reported by the
// first read of a streak that cannot open the file, and again only after a
// read that could. Always 0.
int readStdVideoListFromDisk();
int readAltVideoListFromDisk();
int readStdSlideListFromDisk();
int readAltSlideListFromDisk();

// Add one file line to their content list, or log why it was refused.
void addStdVideosToList(const char* line);
void addAltVideosToList(const char* line);
void addStdSlideToList(const char* line);
void addAltSlideToList(const char* line);

// Write the commented sample file. 0 = written, 1 = the file could not be
// created (reported).
int createStdVideoListFile();
int createAltVideoListFile();
int createStdSlideListFile();
int createAltSlideListFile();

// True when a list line, taken relative to its folder, would name something
// outside it: an absolute path, or ".." climbing above the folder.
bool lineLeavesFolder(const char* line);
