#include "platform/video_pipeline.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <utility>

namespace {

QString takeErrorText(GstMessage* message) {
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    QString text = error ? QString::fromUtf8(error->message) : QString("unknown error");
    if (error) g_error_free(error);
    g_free(debug);
    return text;
}

// The decoder's own frames go to the sink untouched when the fitter takes
// their format (videoconvert then passes them through); the fitter scales and
// converts them there. The sink keeps time like a video sink: late frames
// are dropped and the decoder told, not shown late.
GstElement* makeFrameSink(GstElement** appSink) {
    const QString description = QString("videoconvert ! video/x-raw,format=%1 ! "
                                        "appsink name=frames sync=true qos=true max-lateness=20000000 "
                                        "enable-last-sample=false max-buffers=2")
                                    .arg(FrameFitter::formats());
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
    : path_(std::move(path)), width_(width), height_(height), fitter_(width, height) {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    GError* error = nullptr;
    gchar* uri = gst_filename_to_uri(path_.c_str(), &error);
    if (error) g_error_free(error);
    if (!uri) return;
    GstElement* appSink = nullptr;
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    GstElement* videoSink = makeFrameSink(&appSink);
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
    watchSink(appSink);
    watchSink(audioSink);
    gst_object_unref(appSink);
    g_object_set(playbin, "uri", uri, "video-sink", videoSink, "audio-sink", audioSink, nullptr);
    g_free(uri);
    // The system clock, not the sound server's: a stream that underruns on
    // a busy machine stops the sound sink's clock, and both sinks then wait
    // at the end of the file for a time that never comes.
    GstClock* clock = gst_system_clock_obtain();
    gst_pipeline_use_clock(GST_PIPELINE(playbin), clock);
    gst_object_unref(clock);
    playbin_ = playbin;
    bus_ = gst_element_get_bus(playbin);
}

VideoPipeline::~VideoPipeline() {
    if (!playbin_) return;
    // After NULL no streaming thread runs, so no callback outlives this.
    gst_element_set_state(playbin_, GST_STATE_NULL);
    if (watched_) gst_bus_remove_watch(bus_);
    gst_object_unref(bus_);
    gst_object_unref(playbin_);
}

void VideoPipeline::deliver(VideoPipeline* self, GstSample* sample) {
    if (!sample) return;
    // Fitted here, on the stream's thread, so the main thread only paints.
    QImage frame = self->fitter_.fit(sample);
    gst_sample_unref(sample);
    if (frame.isNull()) return;
    bool announce = false;
    {
        std::lock_guard<std::mutex> lock(self->frameLock_);
        self->newest_ = std::move(frame);
        announce = !self->announced_;
        self->announced_ = true;
    }
    if (announce && self->frameReady) self->frameReady();
}

QImage VideoPipeline::takeFrame() {
    QImage frame;
    std::lock_guard<std::mutex> lock(frameLock_);
    std::swap(frame, newest_);
    announced_ = false;
    return frame;
}

void VideoPipeline::watchSink(GstElement* sink) {
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    if (!pad) return;
    // What reaches the sinks, not the clock: a position query would go on
    // while a stalled file delivers nothing.
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo* info, gpointer data) {
            GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
            if (buffer && GST_BUFFER_PTS_IS_VALID(buffer)) {
                int64_t end = int64_t(GST_BUFFER_PTS(buffer));
                if (GST_BUFFER_DURATION_IS_VALID(buffer)) end += int64_t(GST_BUFFER_DURATION(buffer));
                auto& newest = static_cast<VideoPipeline*>(data)->newestEnd_;
                int64_t seen = newest.load();
                while (end > seen && !newest.compare_exchange_weak(seen, end)) {
                }
            }
            return GST_PAD_PROBE_OK;
        },
        this, nullptr);
    gst_object_unref(pad);
}

int64_t VideoPipeline::positionMs() const {
    const int64_t end = newestEnd_.load();
    return end < 0 ? -1 : end / int64_t(GST_MSECOND);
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
    return playbin_ && gst_element_set_state(playbin_, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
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
