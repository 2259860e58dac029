// The show's items as one pixel of the screen sees them: which item a
// colour belongs to, and each change from one item to another with how long
// the pixel was black before the new one came.
#pragma once

#include <string>
#include <vector>

#include "pixel_watch.h"

struct Item {
    const char* name;
    int r, g, b;
};

// H.264 and JPEG round solid colours a little: each channel within 80.
inline const Item kItems[] = {{"red video", 255, 0, 0}, {"blue video", 0, 0, 255}, {"yellow slide", 255, 255, 0}};

// The item of kItems whose colour the sample shows, or null.
const Item* itemOf(const PixelSample& s);
bool isBlack(const PixelSample& s);

struct Change {
    std::string from, to;
    double at = 0;        // seconds into the watch
    double blackMs = -1;  // how long the pixel was black before `to` came; -1 when never
};

// The changes from one item to another; black while the screen still shows
// nothing of the show, or between two showings of the same item, is none.
std::vector<Change> itemChanges(const std::vector<PixelSample>& samples);

// The samples as lines of text, for a failure's message.
std::string describe(const std::vector<PixelSample>& samples);
