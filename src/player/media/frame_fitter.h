// Fits decoded video frames to the display surface: scaled to keep the
// picture's aspect, converted to Qt's 32-bit RGB and letter-boxed in black.
// libswscale does it in one pass over the decoded planes, for less than
// GStreamer's own converter-scaler costs (bench/bench_seamless.sh and
// bench/bench_full_screen.sh compare the whole player's CPU with
// gst-play-1.0's). A fitter is used by one thread at a time.
#pragma once

#include <QImage>
#include <QSize>
#include <cstdint>
#include <vector>

typedef struct _GstSample GstSample;
typedef struct _GstVideoInfo GstVideoInfo;
typedef struct _GstTagList GstTagList;
struct SwsContext;

// How a frame is turned to be seen upright, as a file's image-orientation
// tag says: phones store a clip recorded upright lying on its side and tag
// it. The values follow the tag's: turns clockwise, mirrored ones flipped
// left to right before they turn.
enum class FrameTurn { None, Right, UpsideDown, Left, Mirror, MirrorRight, MirrorUpsideDown, MirrorLeft };

// The turn a tag list asks for; false when it says nothing of it.
bool frameTurnOf(const GstTagList* tags, FrameTurn& turn);
// Whether the turn lays the frame's rows down as columns.
inline bool turnsSideways(FrameTurn turn) {
    return turn == FrameTurn::Right || turn == FrameTurn::Left || turn == FrameTurn::MirrorRight ||
           turn == FrameTurn::MirrorLeft;
}

// A decoded frame as the sink handed it over, with the turn it is shown
// with, held until the next one replaces it; copies share it.
class DecodedFrame {
public:
    DecodedFrame() = default;
    // Takes over the caller's reference.
    explicit DecodedFrame(GstSample* sample, FrameTurn turn = FrameTurn::None) : sample_(sample), turn_(turn) {}
    DecodedFrame(const DecodedFrame& other);
    DecodedFrame& operator=(const DecodedFrame& other);
    DecodedFrame(DecodedFrame&& other) noexcept : sample_(other.sample_), turn_(other.turn_) {
        other.sample_ = nullptr;
    }
    DecodedFrame& operator=(DecodedFrame&& other) noexcept;
    ~DecodedFrame();

    bool isNull() const { return sample_ == nullptr; }
    GstSample* sample() const { return sample_; }
    FrameTurn turn() const { return turn_; }

private:
    GstSample* sample_ = nullptr;
    FrameTurn turn_ = FrameTurn::None;
};

// The size of a frame of width x height (pixels parN:parD wide) on a surface
// of surfaceWidth x surfaceHeight: as large as fits, in the frame's shape.
QSize fittedPictureSize(int width, int height, int parN, int parD, int surfaceWidth, int surfaceHeight);

class FrameFitter {
public:
    FrameFitter(int width, int height);
    ~FrameFitter();
    FrameFitter(const FrameFitter&) = delete;
    FrameFitter& operator=(const FrameFitter&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }

    // The sample's frame fitted to width x height, turned by `turn`; a null
    // image when the sample has no frame in a format the fitter takes.
    QImage fit(GstSample* sample, FrameTurn turn = FrameTurn::None);
    // The same, written over width x height 32-bit pixels at `pixels` (rows
    // `bytesPerLine` apart), black bars included: straight into the image a
    // window is painted from, which saves copying a fitted frame there.
    // `column` is the pixels' column in their image, to keep the picture's
    // rows on 16-byte boundaries. False (nothing written) as fit() fails.
    bool fitInto(GstSample* sample, uchar* pixels, qsizetype bytesPerLine, int column,
                 FrameTurn turn = FrameTurn::None);

    // What the fitter takes from the decoder, for the caps in front of it;
    // anything else is converted to one of them first.
    static const char* formats();

private:
    // Where the picture goes and a scaler for it; false when the sample
    // cannot be fitted.
    bool prepare(GstSample* sample, int column, FrameTurn turn);
    bool scale(GstSample* sample, uchar* picture, qsizetype bytesPerLine);
    // The scaled picture, as stored, into its place on the surface, turned.
    void turnInto(uchar* picture, qsizetype bytesPerLine) const;
    QImage& freeImage();

    int width_;
    int height_;
    // What the scaler was made for.
    struct Settings {
        int width, height, format, scaledWidth, scaledHeight, colourSpace, fullRange;
        bool operator==(const Settings&) const = default;
    };
    Settings settings_{};
    SwsContext* context_ = nullptr;
    // The frame being fitted, as prepare() read it.
    GstVideoInfo* info_;
    int format_ = -1;
    // Whether prepare() chose to halve the frame first, and the halved planes.
    bool halve_ = false;
    std::vector<uint8_t> halves_[3];
    // The picture's place on the surface for the frames the pool was filled for.
    int left_ = -1, top_ = -1, pictureWidth_ = -1, pictureHeight_ = -1;
    // A turned frame is scaled here as stored first, then turned into its
    // place: turning the small fitted picture costs a fraction of turning
    // the decoded frame.
    FrameTurn turn_ = FrameTurn::None;
    std::vector<uint32_t> unturned_;
    // Images handed out come back to the pool when Qt lets go of them; a
    // free one is written again, so frames cost no allocation.
    std::vector<QImage> pool_;
};
