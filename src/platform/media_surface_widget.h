// MediaSurfaceWidget: the media surface of the display window, as the show sees it
// through MediaSurface. Still pictures are drawn by Qt as a centred logo;
// files play through GStreamer (video_pipeline.*) into frames this widget
// paints, so whatever is on the screen stays until the next picture replaces
// it. Five files know GStreamer: media_surface_widget.cpp, video_pipeline.cpp and
// the live sound's audio_pass_through.cpp, audio_pipeline.cpp and
// audio_devices.cpp.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "base/media_surface.h"
#include "platform/audio_pass_through.h"
#include "platform/video_pipeline.h"

class MediaSurfaceWidget : public QWidget, public MediaSurface {
    Q_OBJECT
public:
    // Longest wait of OpenPlayer for the file to preroll or fail.
    static constexpr int kOpenTimeLimitMs = 5000;

    explicit MediaSurfaceWidget(QWidget* parent = nullptr);
    ~MediaSurfaceWidget() override;

    // Each reads only its own format: a JPEG named .bmp fails here as a BMP.
    // True when the picture became the logo; on false the old logo stays.
    bool SetLogoFromBMPFile(const std::string& path) override;
    bool SetLogoFromJPEGFile(const std::string& path) override;
    void SetLogoLayout(LogoLayout layout) override;
    void SetLogoDisplayed(bool displayed) override;
    bool logoDisplayed() const { return logoDisplayed_; }
    // The logo as it is drawn: scaled down to fit, or at its own size.
    const QImage& logoImage() const { return logo_; }

    void SetVideoSource(SurfaceSource source) override;
    SurfaceSource GetVideoSource() const { return source_; }
    // -1 = no video capture device.
    void SetVideoDevice(int index) override;
    int GetVideoDevice() const { return videoDevice_; }
    void SetPlayerFileName(const std::string& path) override;
    // The last file set, still readable after Stop.
    std::string GetPlayerFileName() override { return fileName_; }
    // Non-zero (-1) when the file prerolled and now plays; 0 when it failed or
    // did not preroll within kOpenTimeLimitMs. LastErrorText tells why.
    // A file prepared by Prepare starts at once.
    int OpenPlayer() override;
    // Prerolls `path` beside the playing file, paused, so opening it next
    // costs no decoding; one at a time, replaced by the next hint.
    void Prepare(const std::string& path) override;
    std::string PreparedFileName() const { return prepared_ ? prepared_->path() : std::string(); }
    // Ends playback and the live sound, without an end-of-stream event.
    void Stop() override;
    int GetPlayerState() override { return state_; }
    // -1 when no file is open.
    int64_t GetPlayerProgress() override;
    QString LastErrorText() const { return lastError_; }

    // From the tags of the open file; empty when none were given.
    QString GetVideoCodec() const { return videoCodec_; }
    QString GetAudioCodec() const { return audioCodec_; }
    QString GetVersion() const;

    // Monitor 0 is the primary screen; the others follow in Qt's order.
    int MonitorsCount() const;
    // Bounds in virtual-screen pixels; an empty rectangle for a bad index.
    QRect MonitorBounds(int index) const;

    // The live sound: the capture device's sound passed through to the output
    // device, with the device lists, levels and meters the console sets.
    AudioPassThrough& Audio() { return audio_; }
    void SetAudioDeviceRendering(bool on) override { audio_.SetAudioDeviceRendering(on); }
    void SetMuteAudioRendering(bool mute) override { audio_.SetMuteAudioRendering(mute); }
    // Non-zero when the capture device's sound reaches the output device.
    int StartAudioRendering() override { return audio_.StartAudioRendering(); }

    // Raised on the main thread, once per opened file, when it ends or fails
    // while playing (a bad file must not stall the show).
    std::function<void()> OnPlayerEndOfStream;
    std::function<void()> OnDblClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool loadLogo(const std::string& path, const char* format);
    static bool isPlayableFile(const std::string& path, QString& error);
    std::unique_ptr<VideoPipeline> makePipeline(const std::string& path, QString& error);
    void showNewFrame(unsigned generation);
    void paintFrame(QPainter& painter);
    void teardown();
    void handleEnd(bool error, const QString& text);
    void endOfStream(unsigned generation);
    void showWhatFollows();

    QImage logo_;
    bool logoDisplayed_ = false;
    LogoLayout layout_ = kLogoCentered;
    SurfaceSource source_ = kFileSource;
    int videoDevice_ = -1;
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
    // The newest frame of the playing file, or the last one of a file ended;
    // none while a file of sound alone plays. Fitted to the surface as it is
    // painted, by a fitter made for the surface's size.
    DecodedFrame frame_;
    std::unique_ptr<FrameFitter> fitter_;
    AudioPassThrough audio_;
};
