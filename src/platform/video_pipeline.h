// One file played by GStreamer into frames the display surface paints
// itself: nothing clears the screen when a pipeline stops, so the last
// picture stays until the next one is ready, and it runs wherever Qt paints
// (X11 or a Wayland compositor). The surface keeps at most two: the file
// playing and the one likely to come next, prerolled and paused.
#pragma once

#include <QImage>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "platform/frame_fitter.h"

typedef struct _GstElement GstElement;
typedef struct _GstBus GstBus;
typedef struct _GstSample GstSample;

class VideoPipeline {
public:
    // Frames come out `width` x `height`, letter-boxed in black to keep the
    // picture's aspect. Check ok() before anything else.
    VideoPipeline(std::string path, int width, int height);
    ~VideoPipeline();
    VideoPipeline(const VideoPipeline&) = delete;
    VideoPipeline& operator=(const VideoPipeline&) = delete;

    bool ok() const { return playbin_ != nullptr; }
    const std::string& path() const { return path_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Starts prerolling (decoding up to the first frame) without waiting;
    // `error` tells why when the file cannot even be opened.
    bool preroll(QString& error);
    // Waits until the first frame is ready, the file failed, or `deadlineUs`
    // (g_get_monotonic_time) passed; `error` tells why it was not ready.
    bool waitPrerolled(int64_t deadlineUs, QString& error);
    bool play();

    // Called on a streaming thread when a frame newer than the last one
    // taken arrives; set before play().
    std::function<void()> frameReady;
    // The newest frame not yet taken (a null image when none), on any thread.
    QImage takeFrame();

    // The end of the newest picture or sound that reached a sink, in ms; -1
    // before the first.
    int64_t positionMs() const;

    // After the preroll: whether the file has a picture of its own.
    bool hasVideo() const;

    // Raised from the main loop on the file's end or error (the text).
    std::function<void(bool error, const QString& text)> ended;
    // Delivers `ended`; only for the pipeline on the screen.
    void watchBus();

    QString videoCodec() const;
    QString audioCodec() const;

private:
    static void deliver(VideoPipeline* self, GstSample* sample);
    void watchSink(GstElement* sink);

    std::string path_;
    int width_;
    int height_;
    GstElement* playbin_ = nullptr;
    GstBus* bus_ = nullptr;
    bool watched_ = false;
    std::mutex frameLock_;
    FrameFitter fitter_;           // on the video stream's thread
    QImage newest_;                // under frameLock_
    bool announced_ = false;       // under frameLock_: frameReady was called for newest_
    std::atomic<int64_t> newestEnd_{-1};
};
