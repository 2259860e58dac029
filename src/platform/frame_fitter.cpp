/*
 * Turns decoded GStreamer video samples into 32-bit QImages of one fixed size, with the scaled
 * picture placed in a rectangle and black around it. For each sample, fit() works out that
 * rectangle, makes the swscale context anew if the stream or the rectangle changed, and scales
 * straight into an image from a small pool. The context, the rectangle and the pool carry over
 * from one frame to the next, so a steady stream only pays for the scaling. A sample that can't be
 * converted gives a null image.
 */
#include "platform/frame_fitter.h"

#include <gst/gst.h>
#include <gst/video/video.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>

namespace {

// Caps the images kept for reuse, not those in use: one dropped from the pool lives on while a
// receiver holds it.
constexpr size_t kPoolSize = 4;

// AV_PIX_FMT_NONE marks a format fit() refuses; yuv tells whether the colour matrix and range
// matter.
struct Source {
    AVPixelFormat format = AV_PIX_FMT_NONE;
    bool yuv = false;
};

Source sourceOf(GstVideoFormat format) {
    switch (format) {
        case GST_VIDEO_FORMAT_I420:
        case GST_VIDEO_FORMAT_YV12:  // the planes are taken by component, so the order does not matter
            return {AV_PIX_FMT_YUV420P, true};
        case GST_VIDEO_FORMAT_Y42B: return {AV_PIX_FMT_YUV422P, true};
        case GST_VIDEO_FORMAT_Y444: return {AV_PIX_FMT_YUV444P, true};
        case GST_VIDEO_FORMAT_NV12: return {AV_PIX_FMT_NV12, true};
        case GST_VIDEO_FORMAT_NV21: return {AV_PIX_FMT_NV21, true};
        case GST_VIDEO_FORMAT_BGRx: return {AV_PIX_FMT_BGR0, false};
        case GST_VIDEO_FORMAT_BGRA: return {AV_PIX_FMT_BGRA, false};
        case GST_VIDEO_FORMAT_RGBx: return {AV_PIX_FMT_RGB0, false};
        case GST_VIDEO_FORMAT_RGBA: return {AV_PIX_FMT_RGBA, false};
        default: return {};
    }
}

// An unknown matrix counts as BT.601, whatever the picture size.
int colourSpaceOf(GstVideoColorMatrix matrix) {
    switch (matrix) {
        case GST_VIDEO_COLOR_MATRIX_BT709: return SWS_CS_ITU709;
        case GST_VIDEO_COLOR_MATRIX_BT2020: return SWS_CS_BT2020;
        case GST_VIDEO_COLOR_MATRIX_SMPTE240M: return SWS_CS_SMPTE240M;
        case GST_VIDEO_COLOR_MATRIX_FCC: return SWS_CS_FCC;
        default: return SWS_CS_ITU601;
    }
}

}  // namespace

// Must name the same formats as sourceOf(): one listed only here would be negotiated and then give
// null images.
const char* FrameFitter::formats() { return "{ I420, YV12, Y42B, Y444, NV12, NV21, BGRx, BGRA, RGBx, RGBA }"; }

FrameFitter::~FrameFitter() { sws_freeContext(context_); }

QImage& FrameFitter::freeImage() {
    // Written in place while the pool alone holds it: writing a shared
    // image would copy it first.
    for (QImage& image : pool_) {
        if (image.isDetached()) return image;
    }
    QImage image(width_, height_, QImage::Format_RGB32);
    image.fill(Qt::black);
    // With all four images still held elsewhere, a fifth pushes out the oldest entry; its holder's
    // own reference keeps the pixels.
    if (pool_.size() == kPoolSize) pool_.erase(pool_.begin());
    pool_.push_back(std::move(image));
    return pool_.back();
}

QImage FrameFitter::fit(GstSample* sample) {
    // Caps and buffer are borrowed from the sample, so neither is unreferenced here.
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstVideoInfo info;
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps)) return {};
    const Source source = sourceOf(GST_VIDEO_INFO_FORMAT(&info));
    const int width = GST_VIDEO_INFO_WIDTH(&info), height = GST_VIDEO_INFO_HEIGHT(&info);
    if (source.format == AV_PIX_FMT_NONE || width <= 0 || height <= 0) return {};

    // The picture's shape as the viewer should see it: its pixels need not be square.
    const double aspect = double(width) * std::max(GST_VIDEO_INFO_PAR_N(&info), 1) /
                          (double(height) * std::max(GST_VIDEO_INFO_PAR_D(&info), 1));
    int pictureWidth = width_;
    int pictureHeight = std::clamp(int(std::lround(width_ / aspect)), 1, height_);
    if (pictureWidth / double(pictureHeight) > aspect + 1e-9) {
        pictureHeight = height_;
        pictureWidth = std::clamp(int(std::lround(height_ * aspect)), 1, width_);
    }
    // Whole 16-byte steps keep the scaler on its fast path; two pixels off
    // the centre at most.
    const int left = ((width_ - pictureWidth) / 2) & ~3;
    const int top = (height_ - pictureHeight) / 2;
    if (left != left_ || top != top_ || pictureWidth != pictureWidth_ || pictureHeight != pictureHeight_) {
        // The borders of the pooled images were filled for another place.
        pool_.clear();
        left_ = left;
        top_ = top;
        pictureWidth_ = pictureWidth;
        pictureHeight_ = pictureHeight;
    }

    const GstVideoColorimetry& colour = GST_VIDEO_INFO_COLORIMETRY(&info);
    // RGB sources get fixed colour values, so a change in their colorimetry alone does not rebuild
    // the scaler.
    const Settings settings{width, height, int(source.format), pictureWidth, pictureHeight,
                            source.yuv ? colourSpaceOf(colour.matrix) : -1,
                            source.yuv && colour.range == GST_VIDEO_COLOR_RANGE_0_255 ? 1 : 0};
    if (!context_ || !(settings == settings_)) {
        // A stream may change its size or colours on the way; the scaler is
        // made again for them, and its colour details set anew.
        sws_freeContext(context_);
        context_ = sws_getContext(width, height, source.format, pictureWidth, pictureHeight, AV_PIX_FMT_BGRA, SWS_AREA,
                                  nullptr, nullptr, nullptr);
        // settings_ is left alone on failure, and the null context_ makes the next frame try
        // again.
        if (!context_) return {};
        if (source.yuv) {
            // The output is full range; brightness 0 and 1 << 16, which is 1.0 in 16.16 fixed
            // point, leave contrast and saturation unchanged.
            sws_setColorspaceDetails(context_, sws_getCoefficients(settings.colourSpace), settings.fullRange,
                                     sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
        }
        settings_ = settings;
    }

    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) return {};
    const uint8_t* planes[4] = {};
    int strides[4] = {};
    if (source.format == AV_PIX_FMT_YUV420P || source.format == AV_PIX_FMT_YUV422P ||
        source.format == AV_PIX_FMT_YUV444P) {
        for (int c = 0; c < 3; ++c) {
            planes[c] = static_cast<const uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(&frame, c));
            strides[c] = GST_VIDEO_FRAME_COMP_STRIDE(&frame, c);
        }
    } else {
        // NV12 and NV21 interleave both chroma components in one plane, and RGB has a single
        // plane, so these go by plane, not by component.
        for (guint p = 0; p < GST_VIDEO_FRAME_N_PLANES(&frame) && p < 4; ++p) {
            planes[p] = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, p));
            strides[p] = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, p);
        }
    }
    QImage& image = freeImage();
    // Four bytes a pixel: in an image 1920 wide (7680 bytes a row), left 240 and top 10 start at
    // byte 77760. The borders are never written, so they keep the black from freeImage().
    uint8_t* target[4] = {image.bits() + qsizetype(top) * image.bytesPerLine() + left * 4, nullptr, nullptr, nullptr};
    const int targetStrides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    const int rows = sws_scale(context_, planes, strides, 0, height, target, targetStrides);
    gst_video_frame_unmap(&frame);
    // The returned copy shares its pixels with the pool, which keeps freeImage() from reusing them
    // until the receiver lets go.
    return rows > 0 ? image : QImage();
}
