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
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "player/media/frame_fitter.h"

typedef struct _GstElement GstElement;
typedef struct _GstBus GstBus;
typedef struct _GstBuffer GstBuffer;
typedef struct _GstSample GstSample;

class VideoPipeline {
public:
    // For a surface of `width` x `height`, which fits the frames itself.
    // Check ok() before anything else.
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
    // The newest frame not yet taken (a null one when none), on any thread.
    DecodedFrame takeFrame();

    // Steps the file has made towards the screen, on any thread: one for each
    // picture or sound that reaches its sink with a time stamp other than the
    // one before it there, and one for each millisecond a picture waits at
    // the sink for a time the file's own timing covers (the picture on the
    // screen lasts until then). Time stamps may start lower again (chained
    // files do), so nothing here assumes they rise. It stands still
    // when nothing reaches the sinks, or when the next picture is stamped
    // past the end of the one shown (a frame an hour ahead): the pipeline's
    // clock would run on in both. 0 before the first.
    int64_t progress() const;

    // How long the file plays on from where it is, in ms; -1 when it cannot
    // tell (no duration, or not yet playing).
    int64_t remainingMs() const;

    // How many frames the decoder may run ahead of the screen while the file
    // plays, however long they last (play() sets the usual bounds).
    void setFramesAhead(int frames);
    // `call` is called on a streaming thread once the file's last picture
    // has left the decoder (what is left to show waits decoded in the
    // queue), or at once when that was before.
    void onDecodingEnded(std::function<void()> call);
    bool decodingHasEnded() const { return decodingEnded_.load(); }
    // After decodingHasEnded: stops the video decoder, so that its frames
    // and tables (at 4K over 250 MB) are given back while the queue plays
    // out, before the next file's decoder needs as much.
    void releaseDecoder();

    // After the preroll: whether the file has a picture of its own.
    bool hasVideo() const;

    // Raised from the main loop on the file's end or error (the text).
    std::function<void(bool error, const QString& text)> ended;
    // Delivers `ended`; only for the pipeline on the screen.
    void watchBus();

    QString videoCodec() const;
    QString audioCodec() const;

private:
    // One sink's view of what reaches it.
    struct SinkWatch {
        VideoPipeline* pipeline;
        bool video;
        int64_t lastPts = -1;  // under progressLock_
    };

    static void deliver(VideoPipeline* self, GstSample* sample);
    void watchSink(GstElement* sink, SinkWatch& watch);
    void arrived(SinkWatch& watch, GstBuffer* buffer);
    void segmentStarts(int64_t start);
    void shown(int64_t pts);
    void endWait(int64_t nowUs);
    // The ends the containers give their pictures, before parsers and
    // decoders put the frame rate's duration in their place.
    void watchDemuxers();
    void declare(int64_t pts, int64_t end);
    int64_t declaredEnd(int64_t pts);

    void watchDecoding(GstElement* frameSink);

    std::string path_;
    int width_;
    int height_;
    GstElement* playbin_ = nullptr;
    GstBus* bus_ = nullptr;
    bool watched_ = false;
    std::mutex frameLock_;
    DecodedFrame newest_;          // under frameLock_
    bool announced_ = false;       // under frameLock_: frameReady was called for newest_
    SinkWatch videoWatch_{this, true};
    SinkWatch audioWatch_{this, false};
    mutable std::mutex progressLock_;
    int64_t steps_ = 0;            // under progressLock_, as are the three below
    int64_t waitingPts_ = -1;      // the picture at the video sink not yet shown
    int64_t waitSinceUs_ = -1;     // since when it waits within the shown one's time; -1: not so
    int64_t coveredUntil_ = -1;    // the end of the picture before it (or the segment's start)
    std::atomic<bool> decodingEnded_{false};
    std::atomic<int32_t> turn_{int32_t(FrameTurn::None)};  // the FrameTurn the stream's tags ask for
    std::function<void()> decodingEndedCall_;  // under decodersLock_
    GstElement* framesAhead_ = nullptr;   // the queue in front of the sink
    std::mutex decodersLock_;
    std::vector<GstElement*> decoders_;   // under decodersLock_: the video decoders playbin made
    std::mutex declaredLock_;
    std::map<int64_t, int64_t> declaredEnds_;  // under declaredLock_: time stamp -> end
};
