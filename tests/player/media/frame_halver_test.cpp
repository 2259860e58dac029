// The halver in front of the queue of frames ahead: which frames it halves
// for a surface, and that a halved frame paints as the whole one does.
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "first_frame.h"
#include "player/media/frame_fitter.h"
#include "player/media/frame_halver.h"

namespace {

struct SizeCase {
    const char* what;
    int width, height, parN, parD;
    QSize surface;
    bool halvable;
    QSize expected;
};

class HalvedSizes : public testing::TestWithParam<SizeCase> {};

TEST_P(HalvedSizes, HalvedWhileTwiceThePictureOrMore) {
    const SizeCase& c = GetParam();
    EXPECT_EQ(halvedFrameSize(c.width, c.height, c.parN, c.parD, c.surface.width(), c.surface.height(), c.halvable),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Halver, HalvedSizes,
    testing::Values(SizeCase{"uhdOntoFullHd", 3840, 2160, 1, 1, {1920, 1080}, true, {1920, 1080}},
                    // The 720x405 picture of the window: halved twice.
                    SizeCase{"uhdOntoTheWindow", 3840, 2160, 1, 1, {720, 570}, true, {960, 540}},
                    SizeCase{"fullHdOntoFullHd", 1920, 1080, 1, 1, {1920, 1080}, true, {1920, 1080}},
                    SizeCase{"fullHdOntoTheWindow", 1920, 1080, 1, 1, {720, 570}, true, {960, 540}},
                    // A screen with borders: 1718x966 is more than half of 3840x2160.
                    SizeCase{"uhdOntoASmallerScreen", 3840, 2160, 1, 1, {1718, 980}, true, {1920, 1080}},
                    SizeCase{"justUnderTwice", 3836, 2156, 1, 1, {1920, 1080}, true, {3836, 2156}},
                    // Halves must stay whole in both planes.
                    SizeCase{"notInFours", 3842, 2160, 1, 1, {960, 540}, true, {3842, 2160}},
                    SizeCase{"notInPlanesOf420", 3840, 2160, 1, 1, {1920, 1080}, false, {3840, 2160}},
                    // 720x576 at 64:45 is a 1024x576 picture: 1280x720 shows it whole.
                    SizeCase{"anamorphicOntoHd", 720, 576, 64, 45, {1280, 720}, true, {720, 576}},
                    SizeCase{"anamorphicOntoASmallWindow", 1440, 1152, 64, 45, {320, 180}, true, {360, 288}},
                    SizeCase{"noSurfaceYet", 3840, 2160, 1, 1, {0, 0}, true, {3840, 2160}}),
    [](const testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.what); });

QSize sizeOf(GstSample* sample) {
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample))) return {};
    return {GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info)};
}

struct Difference {
    int worst = 0;
    double shareOver24 = 0;  // of the pixels looked at
};

Difference differenceOf(const QImage& a, const QImage& b) {
    Difference d;
    int over = 0, seen = 0;
    for (int y = 0; y < a.height(); y += 3) {
        for (int x = 0; x < a.width(); x += 3) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            const int difference = std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) +
                                   std::abs(p.blue() - q.blue());
            d.worst = std::max(d.worst, difference);
            over += difference > 24;
            ++seen;
        }
    }
    d.shareOver24 = double(over) / seen;
    return d;
}

struct FrameCase {
    const char* what;
    const char* format;
    QSize surface;
    QSize leaves;
};

class HalvedFrames : public testing::TestWithParam<FrameCase> {};

// The test card at 4K through the halver, fitted to the surface, against
// the same card fitted whole: the same picture whichever way the frame
// came, its colours read by the same matrix (caps without colours are read
// by the frame's size, and a halved 4K frame is below HD).
TEST_P(HalvedFrames, PaintAsTheWholeFrameDoes) {
    const FrameCase& c = GetParam();
    const std::string source = std::string("videotestsrc num-buffers=1 pattern=smpte ! video/x-raw,format=") +
                               c.format + ",width=3840,height=2160 ! ";
    registerFrameHalver();
    GstSample* whole = firstFrame(source + "appsink name=frames sync=false");
    GstSample* halved = firstFrame(source + kFrameHalverName + " surface-width=" + std::to_string(c.surface.width()) +
                                   " surface-height=" + std::to_string(c.surface.height()) +
                                   " ! appsink name=frames sync=false");
    ASSERT_NE(whole, nullptr);
    ASSERT_NE(halved, nullptr);
    EXPECT_EQ(sizeOf(halved), c.leaves);
    FrameFitter wholeFitter(c.surface.width(), c.surface.height());
    FrameFitter halvedFitter(c.surface.width(), c.surface.height());
    const QImage fromWhole = wholeFitter.fit(whole).copy();
    const QImage fromHalved = halvedFitter.fit(halved).copy();
    gst_sample_unref(whole);
    gst_sample_unref(halved);
    ASSERT_EQ(fromWhole.size(), c.surface);
    ASSERT_EQ(fromHalved.size(), c.surface);
    const Difference difference = differenceOf(fromWhole, fromHalved);
    if (c.leaves.width() * 2 >= 3840) {
        // One halving is what the fitter does itself: the same picture.
        EXPECT_LE(difference.worst, 3);
    } else {
        // Two average in another order than the scaler's one step: the
        // bars' edges blend a little differently, the bars themselves not.
        EXPECT_LT(difference.shareOver24, 0.03) << "worst " << difference.worst;
    }
}

INSTANTIATE_TEST_SUITE_P(Halver, HalvedFrames,
                         testing::Values(FrameCase{"i420OntoFullHd", "I420", {1920, 1080}, {1920, 1080}},
                                         FrameCase{"yv12OntoTheWindow", "YV12", {720, 570}, {960, 540}},
                                         FrameCase{"i420OntoTheWindow", "I420", {720, 570}, {960, 540}},
                                         FrameCase{"nv12PassesWhole", "NV12", {1920, 1080}, {3840, 2160}}),
                         [](const testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.what); });

// A phone's QHD clip, stored 2560x1440 and tagged to turn, on a portrait
// screen: upright it fills 1080x1920 and needs more than half its pixels,
// so it passes whole; judged as stored it would be halved and the picture
// scaled up again from 1280x720.
TEST(HalvedTurnedFrames, AFrameTurnedSidewaysIsJudgedUpright) {
    registerFrameHalver();
    struct Case {
        const char* orientation;
        QSize leaves;
    } cases[] = {{"rotate-90", {2560, 1440}}, {"flip-rotate-270", {2560, 1440}}, {"rotate-180", {1280, 720}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        GstSample* sample = firstFrame(
            std::string("videotestsrc num-buffers=1 ! video/x-raw,format=I420,width=2560,height=1440 ! "
                        "taginject tags=\"image-orientation=") +
            c.orientation + "\" ! " + kFrameHalverName +
            " surface-width=1080 surface-height=1920 ! appsink name=frames sync=false");
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(sizeOf(sample), c.leaves);
        gst_sample_unref(sample);
    }
}

}  // namespace
