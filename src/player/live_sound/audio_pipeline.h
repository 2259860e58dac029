// The GStreamer pipeline that passes live sound from a capture device to an
// output device, and what its bus messages say.
#pragma once

#include <optional>
#include <string>

#include "player/base/audio_surface.h"

typedef struct _GstElement GstElement;
typedef struct _GstMessage GstMessage;

// A built pipeline and the elements that the settings reach. The elements
// are the pipeline's and live as long as it does.
struct AudioPipeline {
    GstElement* pipeline = nullptr;  // the holder's reference
    GstElement* inputVolume = nullptr;
    GstElement* inputPan = nullptr;
    GstElement* channels = nullptr;  // a capsfilter: one channel for mono, else two
    GstElement* outputVolume = nullptr;
    GstElement* outputPan = nullptr;
    GstElement* sink = nullptr;
};

// Builds the pipeline from the capture device to the output device, the
// server's default output without one; stopped, with two channels all the
// way. A failure is written to the program log and leaves `built` empty.
bool buildAudioPipeline(const std::string& captureDevice, const std::optional<std::string>& outputDevice,
                        AudioPipeline* built);

// Reads the peaks of a level element's message; false for other messages.
// One channel counts for both.
bool readLevels(GstMessage* message, AudioLevels* levels);

// The capture's real latency is known only once it runs; until the pipeline
// takes it in, the output finds every buffer late and drops it. Safe on a
// streaming thread: the pipeline does it on a thread of its own.
void recalculateLatency(GstMessage* latencyMessage);
