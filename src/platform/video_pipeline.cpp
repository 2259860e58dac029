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

// Converting and scaling in one pass costs far less than converting the
// full-size picture and then scaling it. The sink keeps time like a video
// sink: late frames are dropped and the decoder told, not shown late.
GstElement* makeFrameSink(int width, int height, GstElement** appSink) {
    const QString description = QString("videoconvertscale ! "
                                        "video/x-raw,format=BGRx,width=%1,height=%2,pixel-aspect-ratio=1/1 ! "
                                        "appsink name=frames sync=true qos=true max-lateness=20000000 "
                                        "enable-last-sample=false max-buffers=2")
                                    .arg(width)
                                    .arg(height);
    GError* error = nullptr;
    GstElement* bin = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &error);
    if (error) g_error_free(error);
    if (bin) *appSink = gst_bin_get_by_name(GST_BIN(bin), "frames");
    return bin;
}

// A frame keeps its sample mapped for as long as an image refers to it.
struct MappedFrame {
    GstSample* sample;
    GstVideoFrame frame;
};

void releaseFrame(void* data) {
    auto* mapped = static_cast<MappedFrame*>(data);
    gst_video_frame_unmap(&mapped->frame);
    gst_sample_unref(mapped->sample);
    delete mapped;
}

QImage imageOf(GstSample* sample) {
    GstVideoInfo info;
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps)) {
        gst_sample_unref(sample);
        return {};
    }
    auto* mapped = new MappedFrame{sample, {}};
    if (!gst_video_frame_map(&mapped->frame, &info, buffer, GST_MAP_READ)) {
        gst_sample_unref(sample);
        delete mapped;
        return {};
    }
    // BGRx in memory is Qt's 0xffRRGGBB on a little-endian machine.
    return QImage(static_cast<uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped->frame, 0)), GST_VIDEO_FRAME_WIDTH(&mapped->frame),
                  GST_VIDEO_FRAME_HEIGHT(&mapped->frame), GST_VIDEO_FRAME_PLANE_STRIDE(&mapped->frame, 0),
                  QImage::Format_RGB32, releaseFrame, mapped);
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
    GstElement* videoSink = makeFrameSink(width, height, &appSink);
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
    std::lock_guard<std::mutex> lock(frameLock_);
    if (newest_) gst_sample_unref(newest_);
}

void VideoPipeline::deliver(VideoPipeline* self, GstSample* sample) {
    if (!sample) return;
    bool announce = false;
    {
        std::lock_guard<std::mutex> lock(self->frameLock_);
        if (self->newest_) gst_sample_unref(self->newest_);
        self->newest_ = sample;
        announce = !self->announced_;
        self->announced_ = true;
    }
    if (announce && self->frameReady) self->frameReady();
}

QImage VideoPipeline::takeFrame() {
    GstSample* sample = nullptr;
    {
        std::lock_guard<std::mutex> lock(frameLock_);
        std::swap(sample, newest_);
        announced_ = false;
    }
    return sample ? imageOf(sample) : QImage();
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
