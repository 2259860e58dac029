#include "player/media/media_surface_widget.h"

#include <gst/gst.h>
#include <gst/video/videooverlay.h>

#include <QColorSpace>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QScreen>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include "player/catalogue/file_fault.h"

MediaSurfaceWidget::MediaSurfaceWidget(QWidget* parent) : QWidget(parent) {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    // Every pixel is painted here, black included: a background filled by Qt
    // first would cost a pass over the picture at every frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
    hintTimer_ = new QTimer(this);
    hintTimer_->setSingleShot(true);
    connect(hintTimer_, &QTimer::timeout, this, [this] { prepareWhenDue(); });
}

MediaSurfaceWidget::~MediaSurfaceWidget() {
    teardown();
    prepared_.reset();
}

bool MediaSurfaceWidget::readSlide(const std::string& path, const char* format, const char* kind) {
    lastError_.clear();
    const auto failed = [&](const QString& readerError) {
        // The reader's own words ("Unsupported image format") do not tell an
        // operator that the file is empty or a PNG under a .jpg name.
        const std::string fault = fileFaultReason(path, kind);
        lastError_ = fault.empty() ? readerError : QString::fromStdString(fault);
        return false;
    };
    // The name goes to the system as the bytes on disk: through a QString it
    // would be taken for UTF-8, and a file named in Latin-1 would not be found.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failed(QString());
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return failed(file.errorString());
    }
    QImageReader reader(&file, format);
    reader.setAutoDetectImageFormat(false);
    // A photo is stored as the camera's sensor lay, its EXIF telling how to
    // turn it; a phone held upright stores it on its side.
    reader.setAutoTransform(true);
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    QSize own = reader.size();
    if (turned) own.transpose();
    if (own.isValid() && width() > 0 && height() > 0 &&
        (own.width() > width() || own.height() > height())) {
        // Decoding straight to the fitted size is cheaper than scaling after;
        // the reader scales the picture as stored, before it turns it.
        QSize fitted = fittedPictureSize(own.width(), own.height(), 1, 1, width(), height());
        if (turned) fitted.transpose();
        reader.setScaledSize(fitted);
    }
    QImage image = reader.read();
    if (image.isNull()) return failed(reader.errorString());
    // A picture that says which colours its values mean (a phone's Display
    // P3, a camera's Adobe RGB) is drawn in the screen's sRGB; read as sRGB
    // as it is, its greens and reds come out dull.
    const QColorSpace colours = image.colorSpace();
    if (colours.isValid() && colours != QColorSpace(QColorSpace::SRgb)) {
        image.convertToColorSpace(QColorSpace::SRgb);
    }
    slide_ = image;
    update();
    return true;
}

bool MediaSurfaceWidget::loadBmpSlide(const std::string& path) {
    return readSlide(path, "bmp", "BMP");
}

bool MediaSurfaceWidget::loadJpegSlide(const std::string& path) {
    return readSlide(path, "jpeg", "JPEG");
}

void MediaSurfaceWidget::setSlideShown(bool shown) {
    slideShown_ = shown;
    update();
}

// Which file a path names now, through any links; "" when there is none.
std::string MediaSurfaceWidget::fileIdentity(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return "";
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" + std::to_string(info.st_size) + ":" +
           std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
}

bool MediaSurfaceWidget::isPlayableFile(const std::string& path, QString& error) {
    // Opening a pipe or device blocks inside the state change, beyond any
    // time limit: refuse them before GStreamer sees them.
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        error = "Not a file or folder.";
        return false;
    }
    return true;
}

std::unique_ptr<VideoPipeline> MediaSurfaceWidget::makePipeline(const std::string& path, QString& error) {
    if (!isPlayableFile(path, error)) return nullptr;
    // A surface not yet laid out still needs a valid picture size.
    auto pipeline = std::make_unique<VideoPipeline>(path, std::max(width(), 16), std::max(height(), 16));
    if (!pipeline->ok()) {
        error = "GStreamer playbin or its sinks missing, or a bad file name";
        return nullptr;
    }
    if (!pipeline->preroll(error)) return nullptr;
    return pipeline;
}

void MediaSurfaceWidget::prepare(const std::string& path) {
    if (prepared_ && prepared_->path() == path && preparedIdentity_ == fileIdentity(path)) return;
    // An older guess, prepared or waiting, gives way to this one.
    prepared_.reset();
    waitingHint_ = path;
    prepareWhenDue();
}

void MediaSurfaceWidget::prepareWhenDue() {
    hintTimer_->stop();
    if (waitingHint_.empty()) return;
    // A file whose end cannot be told (no duration) gets the next one ready
    // at once, as does a surface with nothing playing.
    const int64_t remaining = pipeline_ ? pipeline_->remainingMs() : -1;
    const auto askAgainIn = [this](int64_t ms) { hintTimer_->start(int(std::clamp<int64_t>(ms, 1, 60000))); };
    if (remaining > kEndPhaseMs) {
        // Asked again when it should be due: a file that stalls or is slow
        // to start plays on later than its position said.
        askAgainIn(remaining - kEndPhaseMs);
        return;
    }
    if (remaining >= 0 && !endPhase_) {
        endPhase_ = true;
        pipeline_->setFramesAhead(kFramesAheadAtEnd);
    }
    if (remaining >= 0 && pipeline_->decodingHasEnded()) {
        pipeline_->releaseDecoder();
    } else if (remaining > kPrepareLatestMs) {
        // Until the last frame is decoded (decodingEnded asks again) or it
        // is time to prepare beside it.
        askAgainIn(remaining - kPrepareLatestMs);
        return;
    }
    const std::string path = std::move(waitingHint_);
    waitingHint_.clear();
    prepareNow(path);
}

void MediaSurfaceWidget::prepareNow(const std::string& path) {
    QString ignored;
    prepared_.reset();
    preparedIdentity_ = fileIdentity(path);
    prepared_ = makePipeline(path, ignored);
}

bool MediaSurfaceWidget::openFile(const std::string& path) {
    teardown();
    fileName_ = path;
    lastError_.clear();
    videoCodec_.clear();
    audioCodec_.clear();
    eosRaised_ = false;
    const gint64 deadline = g_get_monotonic_time() + gint64(kOpenTimeLimitMs) * 1000;

    // The file prepared while the last one played only needs to start; a
    // wrong guess is dropped for a plain open, as is a hint still waiting.
    hintTimer_->stop();
    waitingHint_.clear();
    std::unique_ptr<VideoPipeline> next;
    if (prepared_ && prepared_->path() == fileName_ && prepared_->width() == std::max(width(), 16) &&
        prepared_->height() == std::max(height(), 16) && preparedIdentity_ == fileIdentity(fileName_)) {
        next = std::move(prepared_);
    } else {
        prepared_.reset();
        next = makePipeline(fileName_, lastError_);
    }
    const auto failed = [this] {
        // An empty file or a picture in the video folder says more than the
        // demuxer's complaint about it.
        const std::string fault = fileFaultReason(fileName_, "");
        if (!fault.empty()) lastError_ = QString::fromStdString(fault);
        state_ = kSurfaceClosed;
        return false;
    };
    if (!next || !next->waitPrerolled(deadline, lastError_)) {
        if (lastError_ == "no picture or sound in time") {
            lastError_ = QString("no picture or sound within %1 ms").arg(kOpenTimeLimitMs);
        }
        return failed();
    }

    const unsigned generation = generation_;
    next->frameReady = [this, generation] {
        QMetaObject::invokeMethod(this, [this, generation] { showNewFrame(generation); }, Qt::QueuedConnection);
    };
    next->ended = [this](bool error, const QString& text) { handleEnd(error, text); };
    next->onDecodingEnded([this, generation] {
        QMetaObject::invokeMethod(
            this, [this, generation] { if (generation == generation_) prepareWhenDue(); }, Qt::QueuedConnection);
    });
    endPhase_ = false;
    pipeline_ = std::move(next);
    if (!pipeline_->hasVideo()) {
        // A file of sound alone has no picture to replace the last one: the
        // surface shows what it shows when no video plays (the slide between
        // interval videos, else black), never the previous file's frame.
        frame_ = DecodedFrame();
        if (isVisible()) repaint();
    }
    // The first frame is there from the preroll: it replaces the last
    // picture at once, with no black in between. Painted before the file
    // plays, while its decoder still rests and leaves the machine to the paint.
    showNewFrame(generation);
    if (!pipeline_->play()) {
        teardown();
        lastError_ = "the file cannot be played";
        return failed();
    }
    pipeline_->watchBus();
    videoCodec_ = pipeline_->videoCodec();
    audioCodec_ = pipeline_->audioCodec();
    state_ = kSurfacePlaying;
    return true;
}

void MediaSurfaceWidget::showNewFrame(unsigned generation) {
    if (generation != generation_ || !pipeline_) return;
    DecodedFrame frame = pipeline_->takeFrame();
    if (frame.isNull()) return;
    frame_ = std::move(frame);
    if (isVisible()) repaint();
}

int64_t MediaSurfaceWidget::playProgress() { return pipeline_ ? pipeline_->progress() : -1; }

void MediaSurfaceWidget::handleEnd(bool error, const QString& text) {
    if (error) lastError_ = text;
    if (eosRaised_) return;
    eosRaised_ = true;
    // Tearing the pipeline down inside its own bus watch is unsafe; do it
    // from the event loop, unless stop or a new open came first.
    const unsigned generation = generation_;
    QMetaObject::invokeMethod(this, [this, generation] { endOfStream(generation); }, Qt::QueuedConnection);
}

void MediaSurfaceWidget::endOfStream(unsigned generation) {
    if (generation != generation_ || !pipeline_) return;
    teardown();
    state_ = kSurfaceStopped;
    showWhatFollows();
    if (onEnded) onEnded();
}

void MediaSurfaceWidget::stop() {
    audio_.stop();
    if (pipeline_) {
        teardown();
        state_ = kSurfaceStopped;
        showWhatFollows();
    }
}

void MediaSurfaceWidget::showWhatFollows() {
    // Painted now, not when the event loop next runs: the show's steps for
    // the end come first and may hold the loop for seconds (starting the
    // live sound took two), with the last frame standing on the screen.
    if (isVisible()) repaint();
}

namespace {

// A played file leaves tens of MB of freed decoder buffers and frames that
// glibc keeps in its arenas instead of giving them back; with weeks of
// videos the resident size creeps up by the way they happen to fall. Handed
// back after each file, off the main thread, so the next open does not wait.
void releaseFreedMemory() {
    QThreadPool::globalInstance()->start([] { malloc_trim(0); });
}

}  // namespace

void MediaSurfaceWidget::teardown() {
    ++generation_;
    if (pipeline_) {
        pipeline_.reset();
        releaseFreedMemory();
        // The last frame stays until the next picture: the slide, when one is
        // shown between videos, or the next video's first frame.
        update();
    }
}

QString MediaSurfaceWidget::surfaceVersionText() const {
    gchar* gst = gst_version_string();
    QString text = QString("TVideoGrabber (Tovashel media surface), %1").arg(QString::fromUtf8(gst));
    g_free(gst);
    return text;
}

int MediaSurfaceWidget::monitorCount() const { return int(QGuiApplication::screens().size()); }

QRect MediaSurfaceWidget::monitorBounds(int index) const {
    QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary) {
        screens.removeAll(primary);
        screens.prepend(primary);
    }
    if (index < 0 || index >= screens.size()) return {};
    return screens[index]->geometry();
}

void MediaSurfaceWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A playing video's frame, else the slide when shown, else the last frame
    // (continuous videos have no slide between them), else black. A file of
    // sound alone leaves no frame, so the slide or black shows while it plays.
    const bool videoFrame = !frame_.isNull() && (pipeline_ || !slideShown_ || slide_.isNull());
    if (videoFrame) {
        paintFrame(painter);
        return;
    }
    QImage image = slideShown_ ? slide_ : QImage();
    if (image.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    if (image.width() > width() || image.height() > height()) {
        image = image.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    const QRect target((width() - image.width()) / 2, (height() - image.height()) / 2, image.width(), image.height());
    // Only the border around the picture is filled: a full fill first would
    // cost a pass over the whole surface at every frame.
    const QRegion border = QRegion(rect()).subtracted(QRegion(target));
    for (const QRect& part : border) painter.fillRect(part, Qt::black);
    painter.drawImage(target.topLeft(), image);
}

void MediaSurfaceWidget::paintFrame(QPainter& painter) {
    if (!fitter_ || fitter_->width() != width() || fitter_->height() != height()) {
        fitter_ = std::make_unique<FrameFitter>(width(), height());
    }
    // The window's image as Qt paints it: on X11 and Wayland the shared
    // memory the compositor or X server reads. The frame is fitted straight
    // into it, at full screen a copy of 8 MB less at every frame than
    // drawing a fitted image there. Painting elsewhere (a grab into a pixmap,
    // a scaled screen) takes the fitted image.
    QPaintDevice* device = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
    const QTransform toDevice = painter.deviceTransform();
    if (device && device->devType() == QInternal::Image && toDevice.type() <= QTransform::TxTranslate) {
        auto* image = static_cast<QImage*>(device);
        const QPoint at(int(toDevice.dx()), int(toDevice.dy()));
        const bool fits = (image->format() == QImage::Format_RGB32 || image->format() == QImage::Format_ARGB32_Premultiplied) &&
                          image->devicePixelRatio() == 1.0 && QRect(QPoint(0, 0), image->size()).contains(QRect(at, size()));
        if (fits) {
            // Whatever else was drawn there first is drawn over; nothing is.
            painter.beginNativePainting();
            const bool painted = fitter_->fitInto(frame_.sample(), image->bits() + qsizetype(at.y()) * image->bytesPerLine() + at.x() * 4,
                                                  image->bytesPerLine(), at.x(), frame_.turn());
            painter.endNativePainting();
            if (!painted) painter.fillRect(rect(), Qt::black);
            return;
        }
    }
    const QImage fitted = fitter_->fit(frame_.sample(), frame_.turn());
    if (fitted.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    painter.drawImage(QPoint(0, 0), fitted);
}

void MediaSurfaceWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (onDoubleClick) onDoubleClick();
    event->accept();
}
