#include "player/media/video_pipeline.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "player/media/frame_halver.h"

namespace {

// Frames decoded ahead of the screen (see makeFrameSink): a tenth of a second,
// at most ten. Each frame waiting there is a frame more in the decoder's pool
// (a 1080p one is 3 MB), for as long as the file plays; a tenth still showed
// every frame of 1080p60 and 4K on two cores (bench/bench_memory.sh). While
// the file waits prepared, fewer: a decoder that runs ahead grows its pool to
// what it needs when playing, and a waiting 4K file then held over 250 MB
// beside the one on the screen.
constexpr int kFramesAhead = 10;
constexpr int64_t kTimeAhead = 100 * GST_MSECOND;
constexpr int kFramesAheadWaiting = 2;

QString takeErrorText(GstMessage* message) {
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    QString text("unknown error");
    if (error && g_error_matches(error, GST_STREAM_ERROR, GST_STREAM_ERROR_TYPE_NOT_FOUND)) {
        // The typefinder's "Could not determine type of stream.": nothing in
        // the file that GStreamer knows as a video or a sound.
        text = "not a video";
    } else if (error) {
        text = QString::fromUtf8(error->message);
    }
    if (error) g_error_free(error);
    g_free(debug);
    return text;
}

// The decoder's own frames go to the sink untouched when the fitter takes
// their format (videoconvert then passes them through), unless they are
// twice the picture's size or more: the halver (frame_halver.h) then makes
// them small before they wait in the queue. The surface's fitter scales and
// converts them as it paints them. The sink keeps time like a video sink:
// late frames are dropped and the decoder told, not shown late.
//
// The queue lets the decoder run ahead of the screen by a few frames, also
// while the pipeline waits prerolled: a file that starts has them decoded
// already. Without it a 4K file started with its second frame still to
// decode on a machine busy ending the last one, fell behind the clock at
// once, and the sink dropped every late frame until the decoder caught up:
// the picture stood still for seconds.
GstElement* makeFrameSink(GstElement** appSink, int width, int height) {
    registerFrameHalver();
    const QString description = QString("%1 name=halver surface-width=%2 surface-height=%3 ! "
                                        "videoconvert ! video/x-raw,format=%4 ! "
                                        "queue name=ahead max-size-buffers=%5 max-size-bytes=0 max-size-time=0 ! "
                                        "appsink name=frames sync=true qos=true max-lateness=20000000 "
                                        "enable-last-sample=false max-buffers=2")
                                    .arg(kFrameHalverName)
                                    .arg(width)
                                    .arg(height)
                                    .arg(FrameFitter::formats())
                                    .arg(kFramesAheadWaiting);
    GError* error = nullptr;
    GstElement* bin = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &error);
    if (error) g_error_free(error);
    if (bin) *appSink = gst_bin_get_by_name(GST_BIN(bin), "frames");
    return bin;
}

QString tagText(GstElement* playbin, const char* signal, const char* tag) {
    GstTagList* tags = nullptr;
    g_signal_emit_by_name(playbin, signal, 0, &tags);
    if (!tags) return {};
    gchar* value = nullptr;
    QString text;
    if (gst_tag_list_get_string(tags, tag, &value)) text = QString::fromUtf8(value);
    g_free(value);
    gst_tag_list_unref(tags);
    return text;
}

}  // namespace

VideoPipeline::VideoPipeline(std::string path, int width, int height)
    : path_(std::move(path)), width_(width), height_(height) {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    GError* error = nullptr;
    gchar* uri = gst_filename_to_uri(path_.c_str(), &error);
    if (error) g_error_free(error);
    if (!uri) return;
    GstElement* appSink = nullptr;
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    GstElement* videoSink = makeFrameSink(&appSink, width_, height_);
    // The sink playbin would pick by itself, made here so it can be watched.
    GstElement* audioSink = gst_element_factory_make("autoaudiosink", nullptr);
    if (!playbin || !videoSink || !appSink || !audioSink) {
        g_free(uri);
        for (GstElement* element : {playbin, videoSink, appSink, audioSink}) {
            if (element) gst_object_unref(element);
        }
        return;
    }
    GstAppSinkCallbacks callbacks{};
    callbacks.new_preroll = [](GstAppSink* sink, gpointer self) {
        deliver(static_cast<VideoPipeline*>(self), gst_app_sink_pull_preroll(sink));
        return GST_FLOW_OK;
    };
    callbacks.new_sample = [](GstAppSink* sink, gpointer self) {
        deliver(static_cast<VideoPipeline*>(self), gst_app_sink_pull_sample(sink));
        return GST_FLOW_OK;
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(appSink), &callbacks, this, nullptr);
    watchSink(appSink, videoWatch_);
    watchSink(audioSink, audioWatch_);
    gst_object_unref(appSink);
    watchDecoding(videoSink);
    g_object_set(playbin, "uri", uri, "video-sink", videoSink, "audio-sink", audioSink, nullptr);
    g_free(uri);
    playbin_ = playbin;
    watchDemuxers();
    // The system clock, not the sound server's: a stream that underruns on
    // a busy machine stops the sound sink's clock, and both sinks then wait
    // at the end of the file for a time that never comes.
    GstClock* clock = gst_system_clock_obtain();
    gst_pipeline_use_clock(GST_PIPELINE(playbin), clock);
    gst_object_unref(clock);
    bus_ = gst_element_get_bus(playbin);
}

VideoPipeline::~VideoPipeline() {
    if (!playbin_) return;
    // After NULL no streaming thread runs, so no callback outlives this.
    gst_element_set_state(playbin_, GST_STATE_NULL);
    if (watched_) gst_bus_remove_watch(bus_);
    gst_object_unref(bus_);
    if (framesAhead_) gst_object_unref(framesAhead_);
    for (GstElement* decoder : decoders_) gst_object_unref(decoder);
    gst_object_unref(playbin_);
}

void VideoPipeline::watchDecoding(GstElement* frameSink) {
    framesAhead_ = gst_bin_get_by_name(GST_BIN(frameSink), "ahead");
    GstElement* halver = gst_bin_get_by_name(GST_BIN(frameSink), "halver");
    if (!halver) return;
    GstPad* pad = gst_element_get_static_pad(halver, "sink");
    gst_object_unref(halver);
    if (!pad) return;
    // The end of the stream passes here once the decoder has handed over
    // its last picture; the stream's tags, with how to turn its frames,
    // before its first.
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
        [](GstPad*, GstPadProbeInfo* info, gpointer data) {
            auto* self = static_cast<VideoPipeline*>(data);
            GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
            if (event && GST_EVENT_TYPE(event) == GST_EVENT_EOS) {
                std::lock_guard<std::mutex> lock(self->decodersLock_);
                if (!self->decodingEnded_.exchange(true) && self->decodingEndedCall_) self->decodingEndedCall_();
            } else if (event && GST_EVENT_TYPE(event) == GST_EVENT_STREAM_START) {
                self->turn_ = int(FrameTurn::None);
            } else if (event && GST_EVENT_TYPE(event) == GST_EVENT_TAG) {
                GstTagList* tags = nullptr;
                gst_event_parse_tag(event, &tags);
                FrameTurn turn = FrameTurn::None;
                if (frameTurnOf(tags, turn)) self->turn_ = int(turn);
            }
            return GST_PAD_PROBE_OK;
        },
        this, nullptr);
    gst_object_unref(pad);
}

void VideoPipeline::onDecodingEnded(std::function<void()> call) {
    std::lock_guard<std::mutex> lock(decodersLock_);
    decodingEndedCall_ = std::move(call);
    if (decodingEnded_ && decodingEndedCall_) decodingEndedCall_();
}

void VideoPipeline::setFramesAhead(int frames) {
    if (framesAhead_) {
        g_object_set(framesAhead_, "max-size-buffers", guint(std::max(frames, 1)), "max-size-time", guint64(0), nullptr);
    }
}

void VideoPipeline::releaseDecoder() {
    if (!decodingEnded_) return;
    std::vector<GstElement*> decoders;
    {
        std::lock_guard<std::mutex> lock(decodersLock_);
        decoders = decoders_;
    }
    for (GstElement* decoder : decoders) {
        // Locked, so that the pipeline's own changes of state pass it by;
        // nothing flows through it any more.
        gst_element_set_locked_state(decoder, TRUE);
        gst_element_set_state(decoder, GST_STATE_NULL);
    }
}

void VideoPipeline::deliver(VideoPipeline* self, GstSample* sample) {
    if (!sample) return;
    // The sink hands a picture over when its time has come: it is on the screen.
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (buffer && GST_BUFFER_PTS_IS_VALID(buffer)) self->shown(int64_t(GST_BUFFER_PTS(buffer)));
    // Fitted where it is painted, straight into the window's image.
    DecodedFrame frame(sample, FrameTurn(self->turn_.load()));
    bool announce = false;
    {
        std::lock_guard<std::mutex> lock(self->frameLock_);
        self->newest_ = std::move(frame);
        announce = !self->announced_;
        self->announced_ = true;
    }
    if (announce && self->frameReady) self->frameReady();
}

DecodedFrame VideoPipeline::takeFrame() {
    DecodedFrame frame;
    std::lock_guard<std::mutex> lock(frameLock_);
    std::swap(frame, newest_);
    announced_ = false;
    return frame;
}

int64_t VideoPipeline::remainingMs() const {
    gint64 position = -1, duration = -1;
    if (!playbin_ || !gst_element_query_position(playbin_, GST_FORMAT_TIME, &position) ||
        !gst_element_query_duration(playbin_, GST_FORMAT_TIME, &duration) || position < 0 || duration <= 0) {
        return -1;
    }
    return std::max<int64_t>(0, (duration - position) / int64_t(GST_MSECOND));
}

bool VideoPipeline::hasVideo() const {
    gint streams = 0;
    if (playbin_) g_object_get(playbin_, "n-video", &streams, nullptr);
    return streams > 0;
}

bool VideoPipeline::preroll(QString& error) {
    if (!playbin_) return false;
    if (gst_element_set_state(playbin_, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE) return true;
    // A file that cannot even be opened fails at once, its reason on the bus.
    GstMessage* message = gst_bus_pop_filtered(bus_, GST_MESSAGE_ERROR);
    error = message ? takeErrorText(message) : QString("the file cannot be opened");
    if (message) gst_message_unref(message);
    return false;
}

bool VideoPipeline::waitPrerolled(int64_t deadlineUs, QString& error) {
    GstState state = GST_STATE_VOID_PENDING;
    GstState pending = GST_STATE_VOID_PENDING;
    // A pipeline prerolled long ago has its answer waiting on the bus.
    while (true) {
        const int64_t left = deadlineUs - g_get_monotonic_time();
        if (left <= 0) {
            error = "no picture or sound in time";
            return false;
        }
        GstMessage* message = gst_bus_timed_pop_filtered(
            bus_, GstClockTime(left) * 1000, GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
        if (!message) continue;
        const GstMessageType type = GST_MESSAGE_TYPE(message);
        if (type == GST_MESSAGE_ERROR) error = takeErrorText(message);
        if (type == GST_MESSAGE_EOS) error = "the file ended before it played";
        gst_message_unref(message);
        if (type != GST_MESSAGE_ASYNC_DONE) return false;
        // The first ASYNC_DONE may belong to an earlier state change.
        if (gst_element_get_state(playbin_, &state, &pending, 0) != GST_STATE_CHANGE_ASYNC) return true;
    }
}

bool VideoPipeline::play() {
    if (!playbin_) return false;
    // Playing, the decoder keeps ahead of the screen by the whole queue.
    if (framesAhead_) {
        g_object_set(framesAhead_, "max-size-buffers", guint(kFramesAhead), "max-size-time", guint64(kTimeAhead), nullptr);
    }
    return gst_element_set_state(playbin_, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
}

void VideoPipeline::watchBus() {
    if (watched_ || !bus_) return;
    watched_ = true;
    gst_bus_add_watch(
        bus_,
        [](GstBus*, GstMessage* message, gpointer data) -> gboolean {
            auto* self = static_cast<VideoPipeline*>(data);
            const GstMessageType type = GST_MESSAGE_TYPE(message);
            if ((type == GST_MESSAGE_EOS || type == GST_MESSAGE_ERROR) && self->ended) {
                self->ended(type == GST_MESSAGE_ERROR, type == GST_MESSAGE_ERROR ? takeErrorText(message) : QString());
            }
            return TRUE;
        },
        this);
}

QString VideoPipeline::videoCodec() const { return tagText(playbin_, "get-video-tags", GST_TAG_VIDEO_CODEC); }
QString VideoPipeline::audioCodec() const { return tagText(playbin_, "get-audio-tags", GST_TAG_AUDIO_CODEC); }
