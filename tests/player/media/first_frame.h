// The first frame of a small pipeline made for a test, as the appsink
// named "frames" at its end hands it over.
#pragma once

#include <string>

typedef struct _GstSample GstSample;

// The caller's reference, or null when nothing came within five seconds or
// the pipeline could not be made (a failure added then).
GstSample* firstFrame(const std::string& description);
