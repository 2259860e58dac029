// A GStreamer element in front of the queue of frames decoded ahead: a
// 4:2:0 frame of at least twice the picture's size on the surface (4K onto
// full HD or smaller) leaves it halved two by two, as often as it stays that
// large, and the decoder's own frame goes back to the decoder at once. The
// queue and the sink then hold frames of a quarter of the size or less, and
// the decoder's pool does not grow by the frames they hold: at 4K that is
// 12 MB a frame. The fitter did the same halving as it painted, so the
// picture on the screen and the work per frame stay as they were; the
// halving only comes earlier, on the streaming thread. Other frames pass
// through untouched.
#pragma once

#include <QSize>
#include <cstdint>

typedef struct _GstElement GstElement;

// The element's name for gst_parse_launch, registered by makeFrameHalver or
// registerFrameHalver. Its properties surface-width and surface-height
// give the surface the frames are painted on.
inline constexpr const char* kFrameHalverName = "tovashelframehalver";
void registerFrameHalver();

// A floating reference to a new halver for a surface of width x height.
GstElement* makeFrameHalver(int surfaceWidth, int surfaceHeight);

// The size a frame of width x height (pixels parN:parD wide) leaves the
// halver with on that surface; the frame's own size when it is not halved.
// `halvable`: the frame is 4:2:0 in planes (I420, YV12).
QSize halvedFrameSize(int width, int height, int parN, int parD, int surfaceWidth, int surfaceHeight,
                      bool halvable);

// Each pixel of `target` (width x height) the mean of two by two of
// `source`, rows `sourceStride` and `targetStride` bytes apart.
void halvePlane(const uint8_t* source, int sourceStride, uint8_t* target, int targetStride, int width,
                int height);
