// The media surface on a real X server: pictures and video checked on
// screenshots, real clips and broken files made at test time.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "player/media/media_surface_widget.h"
#include "support/media_files.h"
#include "support/screen_shot.h"

namespace fs = std::filesystem;

namespace {

MediaFiles media;

// The surface as the display window holds it: 720 x 570 at the screen's
// top-left corner (no window manager runs under Xvfb).
class SurfaceTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string message;
        ASSERT_TRUE(media.make(message)) << message;
    }
    static void TearDownTestSuite() { media.remove(); }

    void SetUp() override {
        window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        window.setGeometry(0, 0, 720, 570);
        surface = new MediaSurfaceWidget(&window);
        surface->setGeometry(0, 0, 720, 570);
        surface->onEnded = [this] { ++endEvents; };
        surface->setSlideShown(true);
        window.show();
        processEventsFor(100);
    }

    std::string picture(const char* name, QSize size, QColor color, const char* format) {
        std::string path = media.folder + "/" + name;
        // Qt would take the name for UTF-8: the picture gets its bytes by a rename.
        std::string plain = media.folder + "/picture-being-written";
        EXPECT_TRUE(writePicture(plain, size, color, format)) << path;
        fs::rename(plain, path);
        return path;
    }

    bool open(const std::string& path) {
        return surface->openFile(path);
    }

    QWidget window;
    MediaSurfaceWidget* surface = nullptr;
    int endEvents = 0;
};

struct LogoCase {
    const char* what;
    const char* fileName;
    const char* writtenAs;  // nullptr: random bytes; "": zero bytes; "-": no file
    bool viaBmpLoader;
    bool loads;
    const char* reason = "";  // failureReason after the load
};

class LogoLoadTest : public SurfaceTest, public testing::WithParamInterface<LogoCase> {};

TEST_P(LogoLoadTest, LoadsOnlyItsOwnFormatAndKeepsTheOldLogoOnFailure) {
    const LogoCase& c = GetParam();
    ASSERT_TRUE(surface->loadBmpSlide(picture("old.bmp", {40, 30}, Qt::blue, "BMP")));
    std::string path = media.folder + "/" + c.fileName;
    if (c.writtenAs == nullptr) {
        copyHead(media.randomBytes, path, 5000);
    } else if (std::string(c.writtenAs).empty()) {
        std::ofstream(path).close();
    } else if (std::string(c.writtenAs) == "-") {
        fs::remove(path);
    } else {
        picture(c.fileName, {64, 48}, Qt::green, c.writtenAs);
    }
    bool loaded = c.viaBmpLoader ? surface->loadBmpSlide(path) : surface->loadJpegSlide(path);
    EXPECT_EQ(loaded, c.loads);
    EXPECT_EQ(surface->slideImage().size(), c.loads ? QSize(64, 48) : QSize(40, 30));
    EXPECT_EQ(surface->failureReason(), c.reason);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, LogoLoadTest,
    testing::Values(LogoCase{"bmp", "a.bmp", "BMP", true, true}, LogoCase{"jpeg", "a.jpg", "JPEG", false, true},
                    LogoCase{"jpegNamedBmp", "b.bmp", "JPEG", true, false, "a JPEG picture under a .bmp name"},
                    LogoCase{"bmpThroughJpegLoader", "c.jpg", "BMP", false, false, "a BMP picture under a .jpg name"},
                    LogoCase{"pngNamedJpg", "p.JPG", "PNG", false, false, "a PNG picture under a .JPG name"},
                    LogoCase{"randomBytesJpeg", "d.jpg", nullptr, false, false, "Unable to read image data"},
                    LogoCase{"randomBytesBmp", "d.bmp", nullptr, true, false, "Unable to read image data"},
                    LogoCase{"zeroBytes", "e.jpg", "", false, false, "empty file"},
                    LogoCase{"missing", "f.bmp", "-", true, false, "No such file or directory"},
                    // Names as the bytes on disk, not UTF-8.
                    LogoCase{"latin1NamedJpeg", "caf\xe9.jpg", "JPEG", false, true},
                    LogoCase{"latin1NamedBmp", "\xe9t\xe9.bmp", "BMP", true, true}),
    [](const testing::TestParamInfo<LogoCase>& info) { return std::string(info.param.what); });

TEST_F(SurfaceTest, SmallPictureShowsCentredAtItsOwnSizeOnBlack) {
    ASSERT_TRUE(surface->loadBmpSlide(picture("small.bmp", {100, 80}, Qt::blue, "BMP")));
    EXPECT_EQ(surface->slideImage().size(), QSize(100, 80));
    EXPECT_TRUE(near(waitForPixel(360, 285, Qt::blue), Qt::blue));
    QImage shot = takeScreenShot();
    // The picture spans x 310..409 and y 245..324.
    EXPECT_TRUE(near(shot.pixelColor(311, 246), Qt::blue));
    EXPECT_TRUE(near(shot.pixelColor(408, 323), Qt::blue));
    EXPECT_TRUE(near(shot.pixelColor(305, 285), Qt::black));
    EXPECT_TRUE(near(shot.pixelColor(360, 330), Qt::black));
    EXPECT_TRUE(near(shot.pixelColor(5, 5), Qt::black));
}

TEST_F(SurfaceTest, LargePictureIsScaledDownKeepingItsAspect) {
    ASSERT_TRUE(
        surface->loadJpegSlide(picture("large.jpg", {2880, 1140}, Qt::green, "JPEG")));
    EXPECT_EQ(surface->slideImage().size(), QSize(720, 285));
    EXPECT_TRUE(near(waitForPixel(360, 285, Qt::green), Qt::green));
    QImage shot = takeScreenShot();
    EXPECT_TRUE(near(shot.pixelColor(2, 285), Qt::green)) << "full width";
    EXPECT_TRUE(near(shot.pixelColor(717, 285), Qt::green));
    EXPECT_TRUE(near(shot.pixelColor(360, 100), Qt::black)) << "band above";
    EXPECT_TRUE(near(shot.pixelColor(360, 500), Qt::black)) << "band below";
}

TEST_F(SurfaceTest, LogoHiddenLeavesTheSurfaceBlack) {
    ASSERT_TRUE(surface->loadBmpSlide(picture("hid.bmp", {100, 80}, Qt::blue, "BMP")));
    ASSERT_TRUE(near(waitForPixel(360, 285, Qt::blue), Qt::blue));
    surface->setSlideShown(false);
    EXPECT_TRUE(near(waitForPixel(360, 285, Qt::black), Qt::black));
}

TEST_F(SurfaceTest, WideVideoPlaysLetterBoxedThenEndsOnceAndTheLogoReturns) {
    ASSERT_TRUE(surface->loadBmpSlide(picture("logo.bmp", {100, 80}, Qt::blue, "BMP")));
    ASSERT_TRUE(open(media.wideClip)) << surface->lastErrorText().toStdString();
    EXPECT_EQ(surface->surfaceState(), kSurfacePlaying);
    EXPECT_EQ(surface->videoCodecName().toStdString(), "H.264 (High Profile)");
    EXPECT_EQ(surface->audioCodecName().toStdString(), "MPEG-4 AAC");
    ASSERT_TRUE(near(waitForPixel(360, 285, Qt::red), Qt::red)) << "the video replaces the logo";
    QImage shot = takeScreenShot();
    // 640x180 fills the width: 720x202, rows 184..385, black above and below.
    EXPECT_TRUE(near(shot.pixelColor(3, 285), Qt::red));
    EXPECT_TRUE(near(shot.pixelColor(716, 285), Qt::red));
    EXPECT_TRUE(near(shot.pixelColor(360, 190), Qt::red));
    EXPECT_TRUE(near(shot.pixelColor(360, 170), Qt::black));
    EXPECT_TRUE(near(shot.pixelColor(360, 400), Qt::black));
    EXPECT_TRUE(near(shot.pixelColor(360, 20), Qt::black));

    EXPECT_TRUE(processEventsUntil(10000, [&] { return endEvents > 0; }));
    processEventsFor(300);
    EXPECT_EQ(endEvents, 1);
    EXPECT_EQ(surface->surfaceState(), kSurfaceStopped);
    EXPECT_EQ(surface->lastFileName(), media.wideClip);
    EXPECT_TRUE(near(waitForPixel(360, 285, Qt::blue), Qt::blue));
}

// The show's steps for a video's end may block the main thread for seconds
// (starting the live sound); the logo must be on the screen before they run,
// and after a cut (stop) as well, not left to a repaint that waits for them.
TEST_F(SurfaceTest, TheLogoIsOnTheScreenWhenTheEndEventAndStopReturn) {
    ASSERT_TRUE(surface->loadBmpSlide(picture("back.bmp", {100, 80}, Qt::blue, "BMP")));
    QColor atTheEnd;
    surface->onEnded = [&] {
        ++endEvents;
        atTheEnd = takeScreenShot().pixelColor(360, 285);
    };
    ASSERT_TRUE(open(media.wideClip)) << surface->lastErrorText().toStdString();
    ASSERT_TRUE(near(waitForPixel(360, 285, Qt::red), Qt::red));
    ASSERT_TRUE(processEventsUntil(10000, [&] { return endEvents > 0; }));
    EXPECT_TRUE(near(atTheEnd, Qt::blue)) << "the last frame was still there: " << atTheEnd.red() << ","
                                          << atTheEnd.green() << "," << atTheEnd.blue();

    ASSERT_TRUE(open(media.wideClip)) << surface->lastErrorText().toStdString();
    ASSERT_TRUE(near(waitForPixel(360, 285, Qt::red), Qt::red));
    surface->stop();
    const QColor afterStop = takeScreenShot().pixelColor(360, 285);
    EXPECT_TRUE(near(afterStop, Qt::blue)) << afterStop.red() << "," << afterStop.green() << "," << afterStop.blue();
}

// Painting the surface elsewhere than the window's image the screen shows
// (a grab, an image of another pixel format, a 16-bit screen's) must give the
// frame as the screen shows it: the frame is fitted straight into 32-bit
// images and drawn into the others.
TEST_F(SurfaceTest, TheVideoFrameComesOutTheSameWhereverTheSurfaceIsPainted) {
    ASSERT_TRUE(open(media.wideClip)) << surface->lastErrorText().toStdString();
    ASSERT_TRUE(near(waitForPixel(360, 285, Qt::red), Qt::red));
    const auto rendered = [&](QImage::Format format) {
        QImage image(surface->size(), format);
        image.fill(Qt::green);
        surface->render(&image);
        return image;
    };
    const std::pair<const char*, QImage> paintings[] = {{"grab", surface->grab().toImage()},
                                                        {"RGB32", rendered(QImage::Format_RGB32)},
                                                        {"RGB888", rendered(QImage::Format_RGB888)},
                                                        {"RGB16", rendered(QImage::Format_RGB16)}};
    for (const auto& [what, image] : paintings) {
        ASSERT_EQ(image.size(), QSize(720, 570)) << what;
        // 640x180 fills the width: 720x202, rows 184..385, black above and below.
        for (QPoint inside : {QPoint(3, 285), QPoint(716, 285), QPoint(360, 190), QPoint(360, 380)}) {
            EXPECT_TRUE(near(image.pixelColor(inside), Qt::red)) << what << " " << inside.x() << "," << inside.y();
        }
        for (QPoint outside : {QPoint(360, 170), QPoint(360, 400), QPoint(360, 20)}) {
            EXPECT_TRUE(near(image.pixelColor(outside), Qt::black)) << what << " " << outside.x() << "," << outside.y();
        }
    }
}

// The picture keeps the shape the viewer should see, pillar-boxed or
// letter-boxed, also when its pixels are not square (DVD and broadcast
// files), and HD colours are read with the HD matrix.
TEST_F(SurfaceTest, VideoPicturesKeepTheirShapeAndTheirColours) {
    struct Case {
        const char* name;
        std::string file;
        QColor colour;
        std::vector<QPoint> inside, outside;
        int tolerance;  // per channel
    } cases[] = {
        // 180x320 fills the height: 321x570, columns 196..516.
        {"tall", media.tallClip, Qt::red, {{200, 285}, {512, 285}, {360, 3}, {360, 566}}, {{190, 285}, {522, 285}}, 60},
        // 720x576 of 64:45 pixels is 16:9: 720x405, rows 82..486.
        {"anamorphic", media.anamorphicClip, QColor(0, 255, 0), {{360, 88}, {360, 480}, {3, 285}, {716, 285}},
         {{360, 76}, {360, 492}}, 60},
        {"BT.709", media.hdColourClip, kHdColour, {{360, 285}, {100, 100}}, {{360, 70}}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(open(c.file)) << surface->lastErrorText().toStdString();
        ASSERT_TRUE(near(waitForPixel(360, 285, c.colour), c.colour));
        const QImage shot = takeScreenShot();
        for (QPoint point : c.inside) {
            const QColor seen = shot.pixelColor(point);
            EXPECT_LE(std::abs(seen.red() - c.colour.red()), c.tolerance) << point.x() << "," << point.y();
            EXPECT_LE(std::abs(seen.green() - c.colour.green()), c.tolerance) << point.x() << "," << point.y();
            EXPECT_LE(std::abs(seen.blue() - c.colour.blue()), c.tolerance) << point.x() << "," << point.y();
        }
        for (QPoint point : c.outside) {
            EXPECT_TRUE(near(shot.pixelColor(point), Qt::black)) << point.x() << "," << point.y();
        }
        surface->stop();
    }
}

// What was on the screen stays until the next picture is there: no black
// between a video and what follows it.
TEST_F(SurfaceTest, TheLastFrameStaysAfterTheEndUntilTheNextPicture) {
    surface->setSlideShown(false);
    ASSERT_TRUE(open(media.blueClip)) << surface->lastErrorText().toStdString();
    ASSERT_TRUE(near(waitForPixel(360, 285, Qt::blue), Qt::blue));
    ASSERT_TRUE(processEventsUntil(10000, [&] { return endEvents > 0; }));
    processEventsFor(300);
    EXPECT_EQ(surface->surfaceState(), kSurfaceStopped);
    EXPECT_TRUE(near(takeScreenShot().pixelColor(360, 285), Qt::blue)) << "the last frame, not black";

    ASSERT_TRUE(surface->loadBmpSlide(picture("after.bmp", {100, 80}, Qt::green, "BMP")));
    surface->setSlideShown(true);
    EXPECT_TRUE(near(waitForPixel(360, 285, Qt::green), Qt::green)) << "the next picture replaces it";
    EXPECT_TRUE(near(takeScreenShot().pixelColor(20, 20), Qt::black)) << "around the logo";
}

// A file of sound alone has no picture of its own: while it plays the
// surface shows what it shows when no video plays, the slide between interval
// videos or black with continuous videos, not the last video's frame.
TEST_F(SurfaceTest, AFileOfSoundAloneShowsTheSlideOrBlackNeverTheLastFrame) {
    ASSERT_TRUE(surface->loadBmpSlide(picture("slide.bmp", {100, 80}, Qt::blue, "BMP")));
    struct Case {
        const char* name;
        bool slideShown;
        QColor centre;
    } cases[] = {{"interval videos: the slide", true, Qt::blue}, {"continuous videos: black", false, Qt::black}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        surface->setSlideShown(c.slideShown);
        ASSERT_TRUE(open(media.wideClip)) << surface->lastErrorText().toStdString();
        ASSERT_TRUE(near(waitForPixel(360, 285, Qt::red), Qt::red));
        ASSERT_TRUE(open(media.soundOnly)) << surface->lastErrorText().toStdString();
        EXPECT_EQ(surface->surfaceState(), kSurfacePlaying);
        EXPECT_EQ(surface->audioCodecName().toStdString(), "MPEG-4 AAC");
        EXPECT_TRUE(near(waitForPixel(360, 285, c.centre), c.centre)) << "at once, while the sound plays";
        const QImage shot = takeScreenShot();
        EXPECT_TRUE(near(shot.pixelColor(360, 200), Qt::black)) << "no red left of the last video";
        EXPECT_TRUE(near(shot.pixelColor(20, 285), Qt::black));
        EXPECT_EQ(surface->surfaceState(), kSurfacePlaying) << "taken while the sound still plays";
        surface->stop();
    }
}

TEST_F(SurfaceTest, APreparedFileIsOnTheScreenWhenOpenReturnsAndAWrongGuessStillOpens) {
    surface->setSlideShown(false);
    surface->prepare(media.blueClip);
    EXPECT_EQ(surface->preparedFileName(), media.blueClip);
    ASSERT_TRUE(open(media.wideClip)) << "a wrong guess: " << surface->lastErrorText().toStdString();
    EXPECT_EQ(surface->preparedFileName(), "") << "dropped";
    ASSERT_TRUE(near(waitForPixel(360, 285, Qt::red), Qt::red));

    surface->prepare(media.blueClip);
    processEventsFor(500);
    ASSERT_TRUE(open(media.blueClip)) << surface->lastErrorText().toStdString();
    EXPECT_EQ(surface->preparedFileName(), "") << "taken";
    // No event has run since the open: the first frame was painted by it.
    EXPECT_TRUE(near(takeScreenShot().pixelColor(360, 285), Qt::blue));
    surface->stop();

    // A file replaced under its name after it was prepared (new content
    // switched in) opens as it is now, not as it was prepared.
    const std::string next = media.folder + "/next.mp4";
    fs::copy_file(media.blueClip, next, fs::copy_options::overwrite_existing);
    surface->prepare(next);
    processEventsFor(500);
    fs::copy_file(media.wideClip, next + ".new", fs::copy_options::overwrite_existing);
    fs::rename(next + ".new", next);
    ASSERT_TRUE(open(next)) << surface->lastErrorText().toStdString();
    EXPECT_TRUE(near(waitForPixel(360, 285, Qt::red), Qt::red)) << "the new file's picture";
    surface->stop();
}

// A prepared file holds its decoder's frames while it waits, so a hint given
// while a long file plays waits for that file's last seconds; the playing
// file's decoder is stopped once its last frame is decoded, and what it
// decoded ahead still plays out to the file's end.
TEST_F(SurfaceTest, AHintWaitsForThePlayingFilesLastSecondsAndThePlayingFileStillEndsWhole) {
    surface->setSlideShown(false);
    ASSERT_TRUE(open(media.longClip)) << surface->lastErrorText().toStdString();
    const auto opened = std::chrono::steady_clock::now();
    const auto since = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count(); };
    surface->prepare(media.blueClip);
    EXPECT_EQ(surface->waitingHint(), media.blueClip);
    EXPECT_EQ(surface->preparedFileName(), "") << "six seconds before its end";
    processEventsFor(1500);
    EXPECT_EQ(surface->preparedFileName(), "") << "still more than three seconds to go";
    while (surface->preparedFileName().empty() && since() < 6) processEventsFor(20);
    const double preparedAfter = since();
    ASSERT_EQ(surface->preparedFileName(), media.blueClip) << "prepared before the playing file's end";
    EXPECT_EQ(surface->waitingHint(), "");
    EXPECT_GE(preparedAfter, 2.5) << "not long before the playing file's last three seconds";
    // The last second, blue, was decoded ahead before the decoder stopped.
    EXPECT_TRUE(near(waitForPixel(360, 285, Qt::blue), Qt::blue));
    while (endEvents == 0 && since() < 9) processEventsFor(20);
    EXPECT_EQ(endEvents, 1) << "the end of the file still reaches the show";
    EXPECT_GE(since(), 5.5) << "after the whole file";
    ASSERT_TRUE(open(media.blueClip)) << surface->lastErrorText().toStdString();
    EXPECT_TRUE(near(takeScreenShot().pixelColor(360, 285), Qt::blue)) << "the prepared file's first frame, at once";

    // Opened before its time, a waiting hint is dropped and the open still works.
    ASSERT_TRUE(open(media.longClip)) << surface->lastErrorText().toStdString();
    surface->prepare(media.blueClip);
    ASSERT_TRUE(open(media.wideClip)) << surface->lastErrorText().toStdString();
    EXPECT_EQ(surface->waitingHint(), "");
    processEventsFor(500);
    EXPECT_EQ(surface->preparedFileName(), "");
    surface->stop();
}

TEST_F(SurfaceTest, VideoNamedInLatinOnePlays) {
    std::string named = media.folder + "/vid\xe9o.webm";
    fs::copy_file(media.webmClip, named, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(open(named)) << surface->lastErrorText().toStdString();
    EXPECT_EQ(surface->surfaceState(), kSurfacePlaying);
    EXPECT_EQ(surface->videoCodecName().toStdString(), "On2 VP8");
    EXPECT_EQ(surface->lastFileName(), named);
    surface->stop();
}

TEST_F(SurfaceTest, StopEndsPlaybackWithoutAnEndOfStreamEvent) {
    ASSERT_TRUE(open(media.webmClip)) << surface->lastErrorText().toStdString();
    EXPECT_EQ(surface->videoCodecName().toStdString(), "On2 VP8");
    surface->stop();
    EXPECT_EQ(surface->surfaceState(), kSurfaceStopped);
    processEventsFor(3500);
    EXPECT_EQ(endEvents, 0);
    EXPECT_EQ(surface->lastFileName(), media.webmClip);
}

TEST_F(SurfaceTest, ProgressFollowsWhatReachesTheScreenAndStandsWhenAFileFreezes) {
    EXPECT_EQ(surface->playProgress(), -1) << "nothing open";
    ASSERT_TRUE(open(media.webmClip)) << surface->lastErrorText().toStdString();
    ASSERT_TRUE(processEventsUntil(5000, [&] { return surface->playProgress() > 0; }));
    const int64_t early = surface->playProgress();
    EXPECT_TRUE(processEventsUntil(5000, [&] { return surface->playProgress() > early + 10; }))
        << "a playing clip moves on";

    // After a second of red the next frame is stamped an hour ahead: it
    // reaches the sink, which waits for its time with nothing after it, while
    // the pipeline's clock runs on. No picture covers that hour.
    ASSERT_TRUE(open(media.freezingClip)) << surface->lastErrorText().toStdString();
    processEventsFor(2000);
    const int64_t frozen = surface->playProgress();
    EXPECT_GT(frozen, 0);
    processEventsFor(1500);
    EXPECT_EQ(surface->playProgress(), frozen);
    EXPECT_EQ(surface->surfaceState(), kSurfacePlaying);
    EXPECT_EQ(endEvents, 0);
    surface->stop();
    EXPECT_EQ(surface->playProgress(), -1);
}

// A picture that the file itself holds on the screen, and time stamps that
// start lower again, are progress: played side by side on two surfaces, the
// progress of neither stands still for long, and both files play to their end.
TEST_F(SurfaceTest, ProgressMovesThroughAStillPictureAndATimestampResetToTheEnd) {
    MediaSurfaceWidget other(&window);
    other.setGeometry(0, 0, 320, 240);
    int otherEnds = 0;
    other.onEnded = [&] { ++otherEnds; };
    ASSERT_TRUE(other.openFile(media.chainedClip)) << other.lastErrorText().toStdString();
    ASSERT_TRUE(open(media.stillClip)) << surface->lastErrorText().toStdString();

    struct Watch {
        MediaSurfaceWidget* surface;
        int64_t value;
        QElapsedTimer since;  // since the value last changed
        qint64 longestStandMs;
    } watches[] = {{surface, -1, {}, 0}, {&other, -1, {}, 0}};
    for (Watch& watch : watches) watch.since.start();
    QElapsedTimer playing;
    playing.start();
    processEventsUntil(15000, [&] {
        for (Watch& watch : watches) {
            if (watch.surface->surfaceState() != kSurfacePlaying) continue;
            const int64_t value = watch.surface->playProgress();
            if (value != watch.value) {
                watch.value = value;
                watch.since.restart();
            }
            watch.longestStandMs = std::max(watch.longestStandMs, watch.since.elapsed());
        }
        return endEvents > 0 && otherEnds > 0;
    });
    EXPECT_EQ(endEvents, 1) << "the still clip played to its end";
    EXPECT_EQ(otherEnds, 1) << "the chained clip played to its end";
    EXPECT_GE(playing.elapsed(), 3800) << "neither was cut short";
    // Under the file's own time the longest stand is a frame or a paint.
    EXPECT_LT(watches[0].longestStandMs, 1000) << "still picture";
    EXPECT_LT(watches[1].longestStandMs, 1000) << "time stamps starting again";
}

TEST_F(SurfaceTest, ReopeningWhilePlayingRaisesNoEventForTheFirstFile) {
    ASSERT_TRUE(open(media.webmClip));
    ASSERT_TRUE(open(media.wideClip));
    EXPECT_TRUE(processEventsUntil(10000, [&] { return endEvents > 0; }));
    processEventsFor(1500);
    EXPECT_EQ(endEvents, 1);
}

struct BadFile {
    const char* what;
    std::string MediaFiles::*file;
    const char* error;
};

class BadFileTest : public SurfaceTest, public testing::WithParamInterface<BadFile> {};

TEST_P(BadFileTest, OpenFailsQuicklyWithoutAnEvent) {
    const BadFile& c = GetParam();
    EXPECT_FALSE(open(media.*c.file));
    EXPECT_EQ(surface->surfaceState(), kSurfaceClosed);
    EXPECT_EQ(surface->failureReason(), c.error);
    processEventsFor(300);
    EXPECT_EQ(endEvents, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Videos, BadFileTest,
    testing::Values(BadFile{"randomBytes", &MediaFiles::randomBytes, "not a video"},
                    BadFile{"zeroBytes", &MediaFiles::emptyFile, "empty file"},
                    BadFile{"truncatedMp4", &MediaFiles::truncatedMp4, "This file contains no playable streams."},
                    BadFile{"missing", &MediaFiles::missingFile, "No such file or directory"},
                    BadFile{"namedPipe", &MediaFiles::namedPipe, "Not a file or folder."}),
    [](const testing::TestParamInfo<BadFile>& info) { return std::string(info.param.what); });

TEST_F(SurfaceTest, FileBrokenOffInsideRaisesTheEventOnce) {
    ASSERT_TRUE(open(media.truncatedWebm)) << surface->lastErrorText().toStdString();
    EXPECT_TRUE(processEventsUntil(10000, [&] { return endEvents > 0; }));
    processEventsFor(500);
    EXPECT_EQ(endEvents, 1);
    EXPECT_EQ(surface->surfaceState(), kSurfaceStopped);
}

TEST_F(SurfaceTest, FileDeletedWhilePlayingEndsOnce) {
    std::string copy = media.folder + "/deleted.webm";
    fs::copy_file(media.webmClip, copy, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(open(copy));
    fs::remove(copy);
    EXPECT_TRUE(processEventsUntil(10000, [&] { return endEvents > 0; }));
    processEventsFor(500);
    EXPECT_EQ(endEvents, 1);
}

TEST_F(SurfaceTest, DoubleClickRaisesItsEvent) {
    int clicks = 0;
    surface->onDoubleClick = [&] { ++clicks; };
    QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(surface, &event);
    EXPECT_EQ(clicks, 1);
}

TEST_F(SurfaceTest, OneXvfbScreenIsMonitorZero) {
    EXPECT_EQ(surface->monitorCount(), 1);
    EXPECT_EQ(surface->monitorBounds(0), QRect(0, 0, 1280, 1024));
    EXPECT_EQ(surface->monitorBounds(1), QRect());
    EXPECT_TRUE(surface->surfaceVersionText().startsWith("TVideoGrabber (Tovashel media surface), GStreamer 1."));
}

}  // namespace
