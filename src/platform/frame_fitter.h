// Fits decoded video frames to the display surface: scaled to keep the
// picture's aspect, converted to Qt's 32-bit RGB and letter-boxed in black.
// libswscale does it in one pass over the decoded planes, for less than
// GStreamer's own converter-scaler costs (bench/bench_seamless.sh compares the
// whole player's CPU with gst-play-1.0's). One fitter serves one stream: it is
// used on that stream's thread only.
#pragma once

#include <QImage>
#include <vector>

typedef struct _GstSample GstSample;
struct SwsContext;

class FrameFitter {
public:
    FrameFitter(int width, int height) : width_(width), height_(height) {}
    ~FrameFitter();
    FrameFitter(const FrameFitter&) = delete;
    FrameFitter& operator=(const FrameFitter&) = delete;

    // The sample's frame fitted to width x height; a null image when the
    // sample has no frame in a format the fitter takes.
    QImage fit(GstSample* sample);

    // What the fitter takes from the decoder, for the caps in front of it;
    // anything else is converted to one of them first.
    static const char* formats();

private:
    QImage& freeImage();

    int width_;
    int height_;
    // What the scaler was made for.
    struct Settings {
        int width, height, format, pictureWidth, pictureHeight, colourSpace, fullRange;
        bool operator==(const Settings&) const = default;
    };
    Settings settings_{};
    SwsContext* context_ = nullptr;
    // The picture's place on the surface for the frames the pool was filled for.
    int left_ = -1, top_ = -1, pictureWidth_ = -1, pictureHeight_ = -1;
    // Images handed out come back to the pool when Qt lets go of them; a
    // free one is written again, so frames cost no allocation.
    std::vector<QImage> pool_;
};
