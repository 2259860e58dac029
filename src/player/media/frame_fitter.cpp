#include "player/media/frame_fitter.h"

#include <gst/gst.h>
#include <gst/video/video.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

#include "player/media/frame_halver.h"

namespace {

constexpr size_t kPoolSize = 4;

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

bool frameTurnOf(const GstTagList* tags, FrameTurn& turn) {
    gchar* value = nullptr;
    if (!tags || !gst_tag_list_get_string(tags, GST_TAG_IMAGE_ORIENTATION, &value)) return false;
    static const struct {
        const char* tag;
        FrameTurn turn;
    } kTurns[] = {{"rotate-0", FrameTurn::None},           {"rotate-90", FrameTurn::Right},
                  {"rotate-180", FrameTurn::UpsideDown},   {"rotate-270", FrameTurn::Left},
                  {"flip-rotate-0", FrameTurn::Mirror},    {"flip-rotate-90", FrameTurn::MirrorRight},
                  {"flip-rotate-180", FrameTurn::MirrorUpsideDown}, {"flip-rotate-270", FrameTurn::MirrorLeft}};
    bool known = false;
    for (const auto& entry : kTurns) {
        if (std::strcmp(value, entry.tag) == 0) {
            turn = entry.turn;
            known = true;
        }
    }
    g_free(value);
    return known;
}

QSize fittedPictureSize(int width, int height, int parN, int parD, int surfaceWidth, int surfaceHeight) {
    // The picture's shape as the viewer should see it: its pixels need not be square.
    const double aspect = double(width) * std::max(parN, 1) / (double(height) * std::max(parD, 1));
    // Bars left and right when the surface is wider than the picture, else
    // above and below; decided before rounding, which would tip a picture
    // of nearly the surface's shape into stretching a few pixels.
    int pictureWidth = surfaceWidth;
    int pictureHeight = surfaceHeight;
    if (double(surfaceWidth) / surfaceHeight > aspect) {
        pictureWidth = std::clamp(int(std::lround(surfaceHeight * aspect)), 1, surfaceWidth);
    } else {
        pictureHeight = std::clamp(int(std::lround(surfaceWidth / aspect)), 1, surfaceHeight);
    }
    return {pictureWidth, pictureHeight};
}

const char* FrameFitter::formats() { return "{ I420, YV12, Y42B, Y444, NV12, NV21, BGRx, BGRA, RGBx, RGBA }"; }

FrameFitter::FrameFitter(int width, int height) : width_(width), height_(height), info_(gst_video_info_new()) {}

FrameFitter::~FrameFitter() {
    sws_freeContext(context_);
    gst_video_info_free(info_);
}

QImage& FrameFitter::freeImage() {
    // Written in place while the pool alone holds it: writing a shared
    // image would copy it first.
    for (QImage& image : pool_) {
        if (image.isDetached()) return image;
    }
    QImage image(width_, height_, QImage::Format_RGB32);
    image.fill(Qt::black);
    if (pool_.size() == kPoolSize) pool_.erase(pool_.begin());
    pool_.push_back(std::move(image));
    return pool_.back();
}

DecodedFrame::DecodedFrame(const DecodedFrame& other) : sample_(other.sample_), turn_(other.turn_) {
    if (sample_) gst_sample_ref(sample_);
}

DecodedFrame& DecodedFrame::operator=(const DecodedFrame& other) {
    if (this != &other) {
        if (other.sample_) gst_sample_ref(other.sample_);
        if (sample_) gst_sample_unref(sample_);
        sample_ = other.sample_;
        turn_ = other.turn_;
    }
    return *this;
}

DecodedFrame& DecodedFrame::operator=(DecodedFrame&& other) noexcept {
    if (this != &other) {
        if (sample_) gst_sample_unref(sample_);
        sample_ = other.sample_;
        turn_ = other.turn_;
        other.sample_ = nullptr;
    }
    return *this;
}

DecodedFrame::~DecodedFrame() {
    if (sample_) gst_sample_unref(sample_);
}

bool FrameFitter::prepare(GstSample* sample, int column, FrameTurn turn) {
    GstCaps* caps = gst_sample_get_caps(sample);
    if (!caps || !gst_sample_get_buffer(sample) || !gst_video_info_from_caps(info_, caps)) return false;
    const Source source = sourceOf(GST_VIDEO_INFO_FORMAT(info_));
    const int width = GST_VIDEO_INFO_WIDTH(info_), height = GST_VIDEO_INFO_HEIGHT(info_);
    if (source.format == AV_PIX_FMT_NONE || width <= 0 || height <= 0) return false;
    format_ = int(source.format);

    // The picture as it is seen, upright: a frame turned sideways has its
    // width as its height, and its pixels' shape turned with it.
    const bool sideways = turnsSideways(turn);
    const int parN = GST_VIDEO_INFO_PAR_N(info_), parD = GST_VIDEO_INFO_PAR_D(info_);
    const QSize picture = sideways ? fittedPictureSize(height, width, parD, parN, width_, height_)
                                   : fittedPictureSize(width, height, parN, parD, width_, height_);
    const int pictureWidth = picture.width();
    const int pictureHeight = picture.height();
    turn_ = turn;
    // What the scaler makes: the picture as the frame is stored.
    const int outWidth = sideways ? pictureHeight : pictureWidth;
    const int outHeight = sideways ? pictureWidth : pictureHeight;
    // Whole 16-byte steps keep the scaler on its fast path; a few pixels off
    // the centre at most.
    const int centre = (width_ - pictureWidth) / 2;
    int left = centre - ((column + centre) & 3);
    if (left < 0) left = centre;
    const int top = (height_ - pictureHeight) / 2;
    if (left != left_ || top != top_ || pictureWidth != pictureWidth_ || pictureHeight != pictureHeight_) {
        // The borders of the pooled images were filled for another place.
        pool_.clear();
        left_ = left;
        top_ = top;
        pictureWidth_ = pictureWidth;
        pictureHeight_ = pictureHeight;
    }

    // A 4:2:0 frame twice the picture's size or more is halved first by
    // averaging each two by two pixels, for a quarter of what the scaler
    // costs for the same step (a 4K frame onto a full-HD screen: 2 ms
    // against 7). Sizes in fours keep both planes' halves whole.
    halve_ = source.format == AV_PIX_FMT_YUV420P && width % 4 == 0 && height % 4 == 0 &&
             width >= 2 * outWidth && height >= 2 * outHeight;
    const int scaledWidth = halve_ ? width / 2 : width;
    const int scaledHeight = halve_ ? height / 2 : height;

    const GstVideoColorimetry& colour = GST_VIDEO_INFO_COLORIMETRY(info_);
    const Settings settings{scaledWidth, scaledHeight, int(source.format), outWidth, outHeight,
                            source.yuv ? colourSpaceOf(colour.matrix) : -1,
                            source.yuv && colour.range == GST_VIDEO_COLOR_RANGE_0_255 ? 1 : 0};
    if (!context_ || !(settings == settings_)) {
        // A stream may change its size or colours on the way; the scaler is
        // made again for them, and its colour details set anew.
        sws_freeContext(context_);
        context_ = sws_getContext(scaledWidth, scaledHeight, source.format, outWidth, outHeight, AV_PIX_FMT_BGRA, SWS_AREA,
                                  nullptr, nullptr, nullptr);
        if (!context_) return false;
        if (source.yuv) {
            sws_setColorspaceDetails(context_, sws_getCoefficients(settings.colourSpace), settings.fullRange,
                                     sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
        }
        settings_ = settings;
    }
    return true;
}

bool FrameFitter::scale(GstSample* sample, uchar* picture, qsizetype bytesPerLine) {
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, info_, gst_sample_get_buffer(sample), GST_MAP_READ)) return false;
    const uint8_t* planes[4] = {};
    int strides[4] = {};
    if (format_ == AV_PIX_FMT_YUV420P || format_ == AV_PIX_FMT_YUV422P || format_ == AV_PIX_FMT_YUV444P) {
        for (int c = 0; c < 3; ++c) {
            planes[c] = static_cast<const uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(&frame, c));
            strides[c] = GST_VIDEO_FRAME_COMP_STRIDE(&frame, c);
        }
    } else {
        for (guint p = 0; p < GST_VIDEO_FRAME_N_PLANES(&frame) && p < 4; ++p) {
            planes[p] = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, p));
            strides[p] = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, p);
        }
    }
    int height = GST_VIDEO_INFO_HEIGHT(info_);
    if (halve_) {
        const int width = GST_VIDEO_INFO_WIDTH(info_);
        for (int c = 0; c < 3; ++c) {
            const int planeWidth = c == 0 ? width / 2 : width / 4, planeHeight = c == 0 ? height / 2 : height / 4;
            std::vector<uint8_t>& half = halves_[c];
            half.resize(size_t(planeWidth) * planeHeight);
            halvePlane(planes[c], strides[c], half.data(), planeWidth, planeWidth, planeHeight);
            planes[c] = half.data();
            strides[c] = planeWidth;
        }
        height /= 2;
    }
    const bool turned = turn_ != FrameTurn::None;
    if (turned) unturned_.resize(size_t(settings_.scaledWidth) * settings_.scaledHeight);
    uint8_t* target[4] = {turned ? reinterpret_cast<uint8_t*>(unturned_.data()) : picture, nullptr, nullptr, nullptr};
    const int targetStrides[4] = {turned ? settings_.scaledWidth * 4 : int(bytesPerLine), 0, 0, 0};
    const int rows = sws_scale(context_, planes, strides, 0, height, target, targetStrides);
    gst_video_frame_unmap(&frame);
    if (rows > 0 && turned) turnInto(picture, bytesPerLine);
    return rows > 0;
}

void FrameFitter::turnInto(uchar* picture, qsizetype bytesPerLine) const {
    // Each pixel of the picture on the surface comes from unturned_ at
    // start + x * stepX + y * stepY.
    const qsizetype w = settings_.scaledWidth, h = settings_.scaledHeight;
    qsizetype start = 0, stepX = 1, stepY = w;
    switch (turn_) {
        case FrameTurn::None: break;
        case FrameTurn::Right: start = (h - 1) * w, stepX = -w, stepY = 1; break;
        case FrameTurn::UpsideDown: start = h * w - 1, stepX = -1, stepY = -w; break;
        case FrameTurn::Left: start = w - 1, stepX = w, stepY = -1; break;
        case FrameTurn::Mirror: start = w - 1, stepX = -1, stepY = w; break;
        case FrameTurn::MirrorRight: start = h * w - 1, stepX = -w, stepY = -1; break;
        case FrameTurn::MirrorUpsideDown: start = (h - 1) * w, stepX = 1, stepY = -w; break;
        case FrameTurn::MirrorLeft: start = 0, stepX = w, stepY = 1; break;
    }
    const uint32_t* from = unturned_.data();
    for (int y = 0; y < pictureHeight_; ++y) {
        auto* line = reinterpret_cast<uint32_t*>(picture + qsizetype(y) * bytesPerLine);
        qsizetype at = start + y * stepY;
        for (int x = 0; x < pictureWidth_; ++x, at += stepX) line[x] = from[at];
    }
}

QImage FrameFitter::fit(GstSample* sample, FrameTurn turn) {
    if (!prepare(sample, 0, turn)) return {};
    QImage& image = freeImage();
    uchar* picture = image.bits() + qsizetype(top_) * image.bytesPerLine() + left_ * 4;
    return scale(sample, picture, image.bytesPerLine()) ? image : QImage();
}

bool FrameFitter::fitInto(GstSample* sample, uchar* pixels, qsizetype bytesPerLine, int column, FrameTurn turn) {
    if (!prepare(sample, column, turn)) return false;
    // The bars, every time: what was painted there before may be anything.
    const auto fillBlack = [&](int x, int y, int w, int h) {
        for (int row = y; row < y + h; ++row) {
            auto* line = reinterpret_cast<uint32_t*>(pixels + qsizetype(row) * bytesPerLine) + x;
            std::fill(line, line + w, 0xff000000u);
        }
    };
    fillBlack(0, 0, width_, top_);
    fillBlack(0, top_ + pictureHeight_, width_, height_ - top_ - pictureHeight_);
    fillBlack(0, top_, left_, pictureHeight_);
    fillBlack(left_ + pictureWidth_, top_, width_ - left_ - pictureWidth_, pictureHeight_);
    return scale(sample, pixels + qsizetype(top_) * bytesPerLine + left_ * 4, bytesPerLine);
}
