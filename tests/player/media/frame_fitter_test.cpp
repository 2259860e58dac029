// The fitter on frames in each format a decoder may give: software decoders
// give I420 and its kin, hardware decoders (VA-API, V4L2, NVDEC) NV12 once
// their frames are in system memory. One-colour frames come from
// videotestsrc in that format; the fitted image keeps the colour and the
// picture's shape, letter-boxed in black.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <string>

#include "first_frame.h"
#include "player/media/frame_fitter.h"

namespace {

// One frame of `colour` in `format`, or null.
GstSample* oneFrame(const char* format, int width, int height, QColor colour, const char* pixelAspect = "1/1",
                    const std::string& pattern = "solid-color") {
    const std::string description =
        "videotestsrc num-buffers=1 pattern=" + pattern + " foreground-color=" +
        std::to_string(0xff000000u | (unsigned(colour.red()) << 16) | (unsigned(colour.green()) << 8) |
                       unsigned(colour.blue())) +
        " ! video/x-raw,format=" + format + ",width=" + std::to_string(width) + ",height=" + std::to_string(height) +
        ",pixel-aspect-ratio=" + pixelAspect + " ! appsink name=frames sync=false";
    return firstFrame(description);
}

bool near(QColor actual, QColor expected) {
    return std::abs(actual.red() - expected.red()) <= 12 && std::abs(actual.green() - expected.green()) <= 12 &&
           std::abs(actual.blue() - expected.blue()) <= 12;
}

std::string text(QColor c) {
    return std::to_string(c.red()) + "," + std::to_string(c.green()) + "," + std::to_string(c.blue());
}

struct FormatCase {
    const char* format;
};

class FitterFormats : public testing::TestWithParam<FormatCase> {};

// 320x180 onto 200x200: the picture is 200x113 from row 43, black above and below.
TEST_P(FitterFormats, ColourAndLetterBoxSurviveTheFormat) {
    const QColor colour(0x40, 0xa0, 0xe0);
    GstSample* sample = oneFrame(GetParam().format, 320, 180, colour);
    ASSERT_NE(sample, nullptr);
    FrameFitter fitter(200, 200);
    const QImage image = fitter.fit(sample);
    gst_sample_unref(sample);
    ASSERT_EQ(image.size(), QSize(200, 200));
    for (QPoint inside : {QPoint(100, 100), QPoint(2, 46), QPoint(197, 153)}) {
        EXPECT_TRUE(near(image.pixelColor(inside), colour))
            << inside.x() << "," << inside.y() << " is " << text(image.pixelColor(inside));
    }
    for (QPoint outside : {QPoint(100, 40), QPoint(100, 158), QPoint(0, 0), QPoint(199, 199)}) {
        EXPECT_EQ(image.pixelColor(outside), QColor(Qt::black)) << outside.x() << "," << outside.y();
    }
}

INSTANTIATE_TEST_SUITE_P(Fitter, FitterFormats,
                         testing::Values(FormatCase{"I420"}, FormatCase{"YV12"}, FormatCase{"NV12"},
                                         FormatCase{"NV21"}, FormatCase{"Y42B"}, FormatCase{"Y444"},
                                         FormatCase{"BGRx"}, FormatCase{"BGRA"}, FormatCase{"RGBx"},
                                         FormatCase{"RGBA"}),
                         [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.format); });

struct ShapeCase {
    const char* what;
    const char* format;
    int width, height;
    const char* pixelAspect;
    QSize surface;
    QRect picture;  // where the colour is; black around it
};

class FitterShapes : public testing::TestWithParam<ShapeCase> {};

TEST_P(FitterShapes, PictureKeepsItsShapeOnTheSurface) {
    const ShapeCase& c = GetParam();
    GstSample* sample = oneFrame(c.format, c.width, c.height, Qt::red, c.pixelAspect);
    ASSERT_NE(sample, nullptr);
    FrameFitter fitter(c.surface.width(), c.surface.height());
    const QImage image = fitter.fit(sample);
    gst_sample_unref(sample);
    ASSERT_EQ(image.size(), c.surface);
    const QRect& p = c.picture;
    for (QPoint inside : {p.topLeft(), p.topRight(), p.bottomLeft(), p.bottomRight(), p.center()}) {
        EXPECT_TRUE(near(image.pixelColor(inside), Qt::red))
            << inside.x() << "," << inside.y() << " is " << text(image.pixelColor(inside));
    }
    // Just past each edge of the picture is black, unless that is off the image.
    for (QPoint outside : {QPoint(p.center().x(), p.top() - 1), QPoint(p.center().x(), p.bottom() + 1),
                           QPoint(p.left() - 1, p.center().y()), QPoint(p.right() + 1, p.center().y())}) {
        if (!image.rect().contains(outside)) continue;
        EXPECT_EQ(image.pixelColor(outside), QColor(Qt::black)) << outside.x() << "," << outside.y();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fitter, FitterShapes,
    testing::Values(
        // A 4K frame on a full-HD screen fills it exactly; I420 is halved
        // before it is scaled, NV12 is not.
        ShapeCase{"uhdOntoFullHd", "I420", 3840, 2160, "1/1", {1920, 1080}, {0, 0, 1920, 1080}},
        ShapeCase{"uhdNv12OntoFullHd", "NV12", 3840, 2160, "1/1", {1920, 1080}, {0, 0, 1920, 1080}},
        // Halved, then scaled on to the fixed surface.
        ShapeCase{"uhdOntoTheFixedSurface", "I420", 3840, 2160, "1/1", {720, 570}, {0, 82, 720, 405}},
        // Full HD on the fixed surface: 720x405 from row 82.
        ShapeCase{"fullHdOntoTheFixedSurface", "I420", 1920, 1080, "1/1", {720, 570}, {0, 82, 720, 405}},
        // 4:3 on a 16:9 screen: bars left and right, 1440 wide from column 240.
        ShapeCase{"fourByThreeOntoFullHd", "I420", 640, 480, "1/1", {1920, 1080}, {240, 0, 1440, 1080}},
        // A full screen less borders of 101 and 50: 1718x966 from row 7.
        ShapeCase{"fullHdOntoAnOddSurface", "I420", 1920, 1080, "1/1", {1718, 980}, {0, 7, 1718, 966}},
        // 720x576 with pixels 64:45 wide is a 16:9 picture.
        ShapeCase{"anamorphicOntoFullHd", "I420", 720, 576, "64/45", {1920, 1080}, {0, 0, 1920, 1080}}),
    [](const testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.what); });

// The test card in I420, which the fitter halves before scaling, and in
// NV12, which the scaler takes whole: the same picture either way, each bar
// and edge in its place.
TEST(FitterHalving, HalvedFrameMatchesTheScalersOwn) {
    QImage fitted[2];
    const char* formats[2] = {"I420", "NV12"};
    for (int i = 0; i < 2; ++i) {
        GstSample* sample = oneFrame(formats[i], 3840, 2160, Qt::white, "1/1", "smpte");
        ASSERT_NE(sample, nullptr);
        FrameFitter fitter(1920, 1080);
        fitted[i] = fitter.fit(sample).copy();
        gst_sample_unref(sample);
        ASSERT_EQ(fitted[i].size(), QSize(1920, 1080)) << formats[i];
    }
    int worst = 0;
    QPoint at;
    for (int y = 1; y < 1080; y += 7) {
        for (int x = 1; x < 1920; x += 7) {
            const QColor a = fitted[0].pixelColor(x, y), b = fitted[1].pixelColor(x, y);
            const int difference = std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
            if (difference > worst) {
                worst = difference;
                at = {x, y};
            }
        }
    }
    // Both read the same colours; only the edges of the bars, one pixel
    // wide, may be blended a little differently.
    EXPECT_LE(worst, 90) << "at " << at.x() << "," << at.y() << ": " << text(fitted[0].pixelColor(at)) << " against "
                         << text(fitted[1].pixelColor(at));
}

struct TurnCase {
    const char* tag;  // the file's image-orientation, as GStreamer names it
};

class FitterTurns : public testing::TestWithParam<TurnCase> {};

// The test card tagged as a file would be, fitted turned by the fitter, and
// turned first by GStreamer's own videoflip and fitted as it is: the same
// picture. The card's bars and its lower rows tell every turn and mirror
// apart.
TEST_P(FitterTurns, FrameTurnsAsGStreamersVideoflipTurnsIt) {
    const TurnCase& c = GetParam();
    const std::string card = "videotestsrc num-buffers=1 pattern=smpte ! video/x-raw,format=I420,width=320,height=240 ! ";
    GstSample* stored = firstFrame(card + "appsink name=frames sync=false");
    GstSample* flipped = firstFrame(card + "taginject tags=\"image-orientation=" + c.tag +
                                    "\" ! videoflip video-direction=auto ! appsink name=frames sync=false");
    ASSERT_NE(stored, nullptr);
    ASSERT_NE(flipped, nullptr);
    GstTagList* tags = gst_tag_list_new(GST_TAG_IMAGE_ORIENTATION, c.tag, nullptr);
    FrameTurn turn = FrameTurn::None;
    EXPECT_TRUE(frameTurnOf(tags, turn));
    gst_tag_list_unref(tags);

    // A surface of neither shape, so that the picture's size on it shows
    // whether it was turned sideways.
    FrameFitter turning(300, 300), plain(300, 300);
    const QImage ours = turning.fit(stored, turn).copy();
    const QImage theirs = plain.fit(flipped).copy();
    gst_sample_unref(stored);
    gst_sample_unref(flipped);
    ASSERT_FALSE(ours.isNull());
    ASSERT_FALSE(theirs.isNull());
    int seen = 0, apart = 0;
    QPoint at;
    for (int y = 2; y < 300; y += 5) {
        for (int x = 2; x < 300; x += 5) {
            const QColor a = ours.pixelColor(x, y), b = theirs.pixelColor(x, y);
            const int difference = std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
            ++seen;
            if (difference > 60) {
                ++apart;
                at = {x, y};
            }
        }
    }
    // Bar edges, a pixel wide, blend differently scaled after the turn or
    // before it; a wrong turn moves whole bars.
    EXPECT_LT(double(apart) / seen, 0.02) << apart << " of " << seen << " points apart, such as " << at.x() << ","
                                          << at.y() << ": " << text(ours.pixelColor(at)) << " against "
                                          << text(theirs.pixelColor(at));
}

INSTANTIATE_TEST_SUITE_P(Fitter, FitterTurns,
                         testing::Values(TurnCase{"rotate-0"}, TurnCase{"rotate-90"}, TurnCase{"rotate-180"},
                                         TurnCase{"rotate-270"}, TurnCase{"flip-rotate-0"}, TurnCase{"flip-rotate-90"},
                                         TurnCase{"flip-rotate-180"}, TurnCase{"flip-rotate-270"}),
                         [](const testing::TestParamInfo<TurnCase>& info) {
                             std::string name = info.param.tag;
                             for (char& ch : name) ch = ch == '-' ? '_' : ch;
                             return name;
                         });

}  // namespace
