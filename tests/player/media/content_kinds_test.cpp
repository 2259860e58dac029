// Pictures and clips as cameras, phones and design tools make them, shown on
// the real surface and compared, at sampled points, with what ImageMagick
// and ffmpeg make of the same file: photos turned as their EXIF says,
// colours of a wide-gamut profile converted to the screen's sRGB, phone
// clips turned upright.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorSpace>
#include <QFile>
#include <QScreen>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "player/media/frame_fitter.h"
#include "player/media/media_surface_widget.h"
#include "support/screen_shot.h"

namespace fs = std::filesystem;

namespace {

// Set to a folder, the test leaves each screen and its reference there.
const char* shotsFolder() { return std::getenv("TOVASHEL_CONTENT_SHOTS"); }

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

bool writeProfile(const std::string& path, QColorSpace::NamedColorSpace space) {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::WriteOnly) && file.write(QColorSpace(space).iccProfile()) > 0;
}

// A picture of four colours, one to a quarter, so that every turn and
// mirror of it looks different, and wrong colours show in each.
std::string quarters(const std::string& folder, int width, int height) {
    const std::string path = folder + "/quarters-" + std::to_string(width) + "x" + std::to_string(height) + ".png";
    const std::string size = std::to_string(width / 2) + "x" + std::to_string(height / 2);
    const bool made = run("convert -size " + size + " xc:red -size " + size + " xc:lime +append \\( -size " + size +
                          " xc:blue -size " + size + " xc:yellow +append \\) -append +repage " + path);
    EXPECT_TRUE(made) << path;
    return path;
}

// Gives a JPEG the EXIF Orientation `value` (1 to 8), as a camera writes it
// into an APP1 segment after the start of the image; ImageMagick's -orient
// writes none into a file that had no EXIF before.
bool tagOrientation(const std::string& path, int value) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return false;
    QByteArray bytes = file.readAll();
    file.close();
    if (!bytes.startsWith("\xff\xd8")) return false;
    // A big-endian TIFF header and one IFD of one entry: 0x0112, SHORT, 1.
    const char tiff[] = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, char(value), 0, 0, 0, 0, 0, 0};
    QByteArray segment("\xff\xe1", 2);
    const int length = 2 + 6 + int(sizeof tiff);
    segment.append(char(length >> 8)).append(char(length & 0xff)).append("Exif\0\0", 6).append(tiff, sizeof tiff);
    bytes.insert(2, segment);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

class ContentKindsTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/tovashel-kinds-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        ASSERT_TRUE(writeProfile(folder + "/srgb.icc", QColorSpace::SRgb));
        ASSERT_TRUE(writeProfile(folder + "/p3.icc", QColorSpace::DisplayP3));
        ASSERT_TRUE(writeProfile(folder + "/adobe.icc", QColorSpace::AdobeRgb));
    }
    static void TearDownTestSuite() { fs::remove_all(folder); }

    // The surface at `size`, at the screen's top-left corner (no window
    // manager runs under Xvfb).
    void showSurface(QSize size) {
        window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        window.setGeometry(QRect(QPoint(0, 0), size));
        surface = new MediaSurfaceWidget(&window);
        surface->setGeometry(QRect(QPoint(0, 0), size));
        surface->setSlideShown(true);
        window.show();
        processEventsFor(100);
    }

    // Compares the screen with `reference` placed at `place`, at four by
    // four points inside its quarters, and a point of the bars around it.
    void expectShownAs(const QImage& reference, QRect place, const std::string& label) {
        ASSERT_FALSE(reference.isNull()) << label;
        QImage shot;
        // The screen settles within a few paints.
        for (int i = 0; i < 20; ++i) {
            processEventsFor(50);
            shot = takeScreenShot();
            if (matches(shot, reference, place)) break;
        }
        if (const char* shots = shotsFolder()) {
            shot.copy(QRect(QPoint(0, 0), surface->size())).save(QString("%1/%2-screen.png").arg(shots, label.c_str()));
            reference.save(QString("%1/%2-reference.png").arg(shots, label.c_str()));
        }
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                const double fx = (2 * i + 1) / 8.0, fy = (2 * j + 1) / 8.0;
                const QPoint on(place.left() + int(fx * place.width()), place.top() + int(fy * place.height()));
                const QColor want = reference.pixelColor(int(fx * reference.width()), int(fy * reference.height()));
                const QColor got = shot.pixelColor(on);
                EXPECT_TRUE(close(got, want)) << label << " at " << fx << "," << fy << ": screen " << got.name().toStdString()
                                              << ", reference " << want.name().toStdString();
            }
        }
        const QRect all(QPoint(0, 0), surface->size());
        if (place.left() > 2) {
            EXPECT_EQ(shot.pixelColor(place.left() / 2, all.height() / 2), QColor(Qt::black)) << label;
        }
        if (place.top() > 2) {
            EXPECT_EQ(shot.pixelColor(all.width() / 2, place.top() / 2), QColor(Qt::black)) << label;
        }
    }

    static bool close(QColor a, QColor b) {
        // JPEG and YUV round a flat colour by a few steps; a wrong profile or
        // turn moves it by 50 or more.
        return std::abs(a.red() - b.red()) <= 28 && std::abs(a.green() - b.green()) <= 28 &&
               std::abs(a.blue() - b.blue()) <= 28;
    }

    static bool matches(const QImage& shot, const QImage& reference, QRect place) {
        for (double f : {0.125, 0.875}) {
            const QColor want = reference.pixelColor(int(f * reference.width()), int(f * reference.height()));
            if (!close(shot.pixelColor(place.left() + int(f * place.width()), place.top() + int(f * place.height())), want)) {
                return false;
            }
        }
        return true;
    }

    static inline std::string folder;
    QWidget window;
    MediaSurfaceWidget* surface = nullptr;
};

struct PictureCase {
    const char* label;
    const char* make;       // convert's options from the quarters to the JPEG
    const char* reference;  // convert's options from the JPEG to the reference
    QSize shown;            // the picture's size on the 720 x 570 surface
    int orientation = 0;    // the EXIF Orientation given to the JPEG; 0 for none
};

class PictureKindTest : public ContentKindsTest, public testing::WithParamInterface<PictureCase> {};

TEST_P(PictureKindTest, ShowsAsImageMagickRendersIt) {
    const PictureCase& c = GetParam();
    showSurface({720, 570});
    auto expand = [](std::string options) {
        for (size_t at; (at = options.find("<F>")) != std::string::npos;) options.replace(at, 3, folder);
        return options;
    };
    const std::string jpeg = folder + "/" + c.label + ".jpg";
    const std::string reference = folder + "/" + c.label + "-reference.png";
    ASSERT_TRUE(run("convert " + quarters(folder, 1600, 1200) + " " + expand(c.make) + " " + jpeg)) << c.make;
    if (c.orientation != 0) {
        ASSERT_TRUE(tagOrientation(jpeg, c.orientation));
    }
    ASSERT_TRUE(run("convert " + jpeg + " " + expand(c.reference) + " " + reference)) << c.reference;

    ASSERT_TRUE(surface->loadJpegSlide(jpeg)) << surface->failureReason();
    EXPECT_EQ(surface->slideImage().size(), c.shown);
    const QRect place((720 - c.shown.width()) / 2, (570 - c.shown.height()) / 2, c.shown.width(), c.shown.height());
    expectShownAs(QImage(QString::fromStdString(reference)), place, c.label);
}

INSTANTIATE_TEST_SUITE_P(
    Photos, PictureKindTest,
    testing::Values(PictureCase{"orientation1", "", "-auto-orient", {720, 540}, 1},
                    PictureCase{"orientation2", "", "-auto-orient", {720, 540}, 2},
                    PictureCase{"orientation3", "", "-auto-orient", {720, 540}, 3},
                    PictureCase{"orientation4", "", "-auto-orient", {720, 540}, 4},
                    PictureCase{"orientation5", "", "-auto-orient", {428, 570}, 5},
                    PictureCase{"orientation6", "", "-auto-orient", {428, 570}, 6},
                    PictureCase{"orientation7", "", "-auto-orient", {428, 570}, 7},
                    PictureCase{"orientation8", "", "-auto-orient", {428, 570}, 8},
                    PictureCase{"cmyk", "-colorspace CMYK", "-colorspace sRGB", {720, 540}},
                    PictureCase{"grey", "-colorspace Gray", "-colorspace sRGB", {720, 540}},
                    PictureCase{"progressive", "-interlace JPEG", "-auto-orient", {720, 540}},
                    PictureCase{"displayP3", "-profile <F>/srgb.icc -profile <F>/p3.icc", "-profile <F>/srgb.icc",
                                {720, 540}},
                    PictureCase{"adobeRgb", "-profile <F>/srgb.icc -profile <F>/adobe.icc", "-profile <F>/srgb.icc",
                                {720, 540}}),
    [](const testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.label); });

TEST_F(ContentKindsTest, AWideGamutPhotoIsNotDrawnAsItsStoredValues) {
    // The fault the profile mends, checked apart from the reference: P3's
    // values of sRGB's pure green, drawn as sRGB, are a dull (117,251,76).
    showSurface({720, 570});
    const std::string jpeg = folder + "/p3-green.jpg";
    ASSERT_TRUE(run("convert -size 64x48 xc:lime -profile " + folder + "/srgb.icc -profile " + folder + "/p3.icc " + jpeg));
    QImage stored(QString::fromStdString(jpeg));
    stored.setColorSpace(QColorSpace());
    ASSERT_GT(std::abs(stored.pixelColor(32, 24).red() - 0), 80) << "the file holds P3's values";
    ASSERT_TRUE(surface->loadJpegSlide(jpeg));
    const QColor shown = waitForPixel(360, 285, QColor(0, 255, 0));
    EXPECT_TRUE(close(shown, QColor(0, 255, 0))) << shown.name().toStdString();
}

struct ClipCase {
    const char* label;
    int rotate;  // ffmpeg's rotate tag: degrees counter-clockwise
};

class ClipTurnTest : public ContentKindsTest, public testing::WithParamInterface<ClipCase> {};

TEST_P(ClipTurnTest, PlaysUprightAsFfmpegRendersIt) {
    const ClipCase& c = GetParam();
    const std::string plain = folder + "/plain.mp4";
    if (!fs::exists(plain)) {
        ASSERT_TRUE(run("ffmpeg -y -loop 1 -i " + quarters(folder, 720, 404) +
                        " -t 2 -r 25 -pix_fmt yuv420p -c:v libx264 -preset ultrafast " + plain));
    }
    const std::string clip = folder + "/" + c.label + ".mp4";
    const std::string reference = folder + "/" + c.label + "-reference.png";
    ASSERT_TRUE(run("ffmpeg -y -i " + plain + " -c copy -metadata:s:v:0 rotate=" + std::to_string(c.rotate) + " " + clip));
    // ffmpeg turns the frame as the tag says when it decodes.
    ASSERT_TRUE(run("ffmpeg -y -i " + clip + " -frames:v 1 " + reference));
    const QImage upright(QString::fromStdString(reference));

    const QSize screen = QGuiApplication::primaryScreen()->size();
    for (const QSize size : {QSize(720, 570), screen}) {
        SCOPED_TRACE(size.width());
        surface = nullptr;
        window.hide();
        for (QObject* child : window.children()) delete child;
        showSurface(size);
        ASSERT_TRUE(surface->openFile(clip)) << surface->failureReason();
        const QSize shown = fittedPictureSize(upright.width(), upright.height(), 1, 1, size.width(), size.height());
        const QRect place((size.width() - shown.width()) / 2, (size.height() - shown.height()) / 2, shown.width(),
                          shown.height());
        expectShownAs(upright, place, std::string(c.label) + "-" + std::to_string(size.width()));
        surface->stop();
    }
}

INSTANTIATE_TEST_SUITE_P(PhoneClips, ClipTurnTest,
                         testing::Values(ClipCase{"landscape", 0}, ClipCase{"rotate90", 90},
                                         ClipCase{"rotate180", 180}, ClipCase{"rotate270", 270}),
                         [](const testing::TestParamInfo<ClipCase>& info) { return std::string(info.param.label); });

}  // namespace
