// MediaSurfaceWidget: the media surface of the display window, as the show sees it
// through MediaSurface. Still pictures are drawn by Qt as a centred slide;
// files play through GStreamer (video_pipeline.*) into frames this widget
// paints, so whatever is on the screen stays until the next picture replaces
// it. GStreamer is known only here, in video_pipeline.cpp, frame_fitter.cpp,
// frame_halver.cpp and the live sound's audio_pass_through.cpp,
// audio_pipeline.cpp and audio_devices.cpp.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "player/base/media_surface.h"
#include "player/live_sound/audio_pass_through.h"
#include "player/media/video_pipeline.h"

class MediaSurfaceWidget : public QWidget, public MediaSurface {
    Q_OBJECT
public:
    // Longest wait of openFile for the file to preroll or fail.
    static constexpr int kOpenTimeLimitMs = 5000;

    explicit MediaSurfaceWidget(QWidget* parent = nullptr);
    ~MediaSurfaceWidget() override;

    // Each reads only its own format: a JPEG named .bmp fails here as a BMP.
    // A JPEG is turned as its EXIF orientation says and converted to sRGB
    // when it carries a colour profile of another space.
    // True when the picture became the slide; on false the old slide stays.
    bool loadBmpSlide(const std::string& path) override;
    bool loadJpegSlide(const std::string& path) override;
    void setSlideShown(bool shown) override;
    bool slideShown() const { return slideShown_; }
    // The slide as it is drawn: scaled down to fit, or at its own size.
    const QImage& slideImage() const { return slide_; }

    // The last file opened, still readable after stop.
    std::string lastFileName() override { return fileName_; }
    // Non-zero (-1) when the file prerolled and now plays; 0 when it failed or
    // did not preroll within kOpenTimeLimitMs. lastErrorText tells why.
    // A file prepared by prepare starts at once.
    bool openFile(const std::string& path) override;
    // Prerolls `path` beside the playing file, paused, so opening it next
    // costs no decoding; one at a time, replaced by the next hint. A
    // prepared 4K file holds its decoder's frames, over 200 MB, and so does
    // the one playing: while a file plays, its next is prepared only near
    // its end. In its last kEndPhaseMs the playing file decodes up to
    // kFramesAheadAtEnd frames ahead; once its last frame is decoded, its
    // decoder is stopped and the hint prepared while the rest plays out. A
    // file whose last frame is not decoded kPrepareLatestMs before its end
    // (its sound runs longer) gets its next one prepared beside it.
    void prepare(const std::string& path) override;
    static constexpr int kEndPhaseMs = 3000;
    static constexpr int kFramesAheadAtEnd = 30;
    static constexpr int kPrepareLatestMs = 1000;
    std::string preparedFileName() const { return prepared_ ? prepared_->path() : std::string(); }
    // A hint that waits for the playing file's last seconds; "" for none.
    std::string waitingHint() const { return waitingHint_; }
    // Ends playback and the live sound, without an end-of-stream event.
    void stop() override;
    int surfaceState() override { return state_; }
    // -1 when no file is open.
    int64_t playProgress() override;
    QString lastErrorText() const { return lastError_; }
    std::string failureReason() override { return lastError_.toStdString(); }

    // From the tags of the open file; empty when none were given.
    QString videoCodecName() const { return videoCodec_; }
    QString audioCodecName() const { return audioCodec_; }
    QString surfaceVersionText() const;

    // Monitor 0 is the primary screen; the others follow in Qt's order.
    int monitorCount() const;
    // Bounds in virtual-screen pixels; an empty rectangle for a bad index.
    QRect monitorBounds(int index) const;

    // The live sound: the capture device's sound passed through to the output
    // device, with the device lists, levels and meters the console sets.
    AudioPassThrough& liveSound() { return audio_; }
    void allowLiveSound(bool on) override { audio_.allowLiveSound(on); }
    void muteLiveSound(bool mute) override { audio_.muteLiveSound(mute); }
    // Non-zero when the capture device's sound reaches the output device.
    bool startLiveSound() override { return audio_.startLiveSound(); }

    // Raised on the main thread, once per opened file, when it ends or fails
    // while playing (a bad file must not stall the show).
    std::function<void()> onEnded;
    std::function<void()> onDoubleClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool readSlide(const std::string& path, const char* format, const char* kind);
    static bool isPlayableFile(const std::string& path, QString& error);
    static std::string fileIdentity(const std::string& path);
    std::unique_ptr<VideoPipeline> makePipeline(const std::string& path, QString& error);
    void prepareNow(const std::string& path);
    void prepareWhenDue();
    void showNewFrame(unsigned generation);
    void paintFrame(QPainter& painter);
    void teardown();
    void handleEnd(bool error, const QString& text);
    void endOfStream(unsigned generation);
    void showWhatFollows();

    QImage slide_;
    bool slideShown_ = false;
    std::string fileName_;
    QString lastError_;
    QString videoCodec_;
    QString audioCodec_;
    SurfaceState state_ = kSurfaceClosed;
    bool eosRaised_ = false;
    // Tells a queued end-of-stream apart from one of a file already stopped.
    unsigned generation_ = 0;
    std::unique_ptr<VideoPipeline> pipeline_;
    std::unique_ptr<VideoPipeline> prepared_;
    // The prepared file as it was on disk: a file replaced under the same
    // name since (new content switched in, a copy over it) is opened afresh.
    std::string preparedIdentity_;
    // The hint not yet prepared, and the timer for when it falls due.
    std::string waitingHint_;
    QTimer* hintTimer_;
    // The playing file is in its last kEndPhaseMs, decoding ahead.
    bool endPhase_ = false;
    // The newest frame of the playing file, or the last one of a file ended;
    // none while a file of sound alone plays. Fitted to the surface as it is
    // painted, by a fitter made for the surface's size.
    DecodedFrame frame_;
    std::unique_ptr<FrameFitter> fitter_;
    AudioPassThrough audio_;
};
