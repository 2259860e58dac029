#include "platform/video_grabber.h"

#include <gst/gst.h>
#include <gst/video/videooverlay.h>

#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

struct TVideoGrabberPipeline {
    GstElement* playbin = nullptr;
    GstBus* bus = nullptr;
    guintptr windowHandle = 0;
    // The end of the newest buffer that reached either sink, in nanoseconds;
    // written from the streaming threads.
    std::atomic<gint64> newestEnd{-1};

    static GstPadProbeReturn sinkProbe(GstPad*, GstPadProbeInfo* info, gpointer data) {
        GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        if (buffer && GST_BUFFER_PTS_IS_VALID(buffer)) {
            gint64 end = gint64(GST_BUFFER_PTS(buffer));
            if (GST_BUFFER_DURATION_IS_VALID(buffer)) end += gint64(GST_BUFFER_DURATION(buffer));
            auto& newest = static_cast<TVideoGrabberPipeline*>(data)->newestEnd;
            gint64 seen = newest.load();
            while (end > seen && !newest.compare_exchange_weak(seen, end)) {
            }
        }
        return GST_PAD_PROBE_OK;
    }
    // Counts what reaches `sink`: a clock-driven position query would go on
    // while a stalled file delivers nothing.
    void watchSink(GstElement* sink) {
        GstPad* pad = gst_element_get_static_pad(sink, "sink");
        if (!pad) return;
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, sinkProbe, this, nullptr);
        gst_object_unref(pad);
    }

    static GstBusSyncReply syncHandler(GstBus*, GstMessage* message, gpointer data) {
        // The sink asks for its window from a streaming thread; the handle was
        // taken on the main thread before the pipeline started.
        if (gst_is_video_overlay_prepare_window_handle_message(message)) {
            auto* self = static_cast<TVideoGrabberPipeline*>(data);
            gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(GST_MESSAGE_SRC(message)), self->windowHandle);
            gst_message_unref(message);
            return GST_BUS_DROP;
        }
        return GST_BUS_PASS;
    }

    static gboolean watch(GstBus*, GstMessage* message, gpointer data) {
        static_cast<TVideoGrabber*>(data)->handleBusMessage(message);
        return TRUE;
    }
};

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

// Xv scales in hardware but has no port under Xvfb; the plain X sink always
// works on X. Without X (offscreen tests) the frames go nowhere.
const char* videoSinkName() {
    static const char* chosen = [] {
        if (QGuiApplication::platformName() != "xcb") return "fakesink";
        GstElement* xv = gst_element_factory_make("xvimagesink", nullptr);
        if (xv) {
            bool usable = gst_element_set_state(xv, GST_STATE_READY) == GST_STATE_CHANGE_SUCCESS;
            gst_element_set_state(xv, GST_STATE_NULL);
            gst_object_unref(xv);
            if (usable) return "xvimagesink";
        }
        return "ximagesink";
    }();
    return chosen;
}

// The plain X sink does not scale: scale in software to the surface size,
// with black borders keeping the picture's aspect (letter-box).
GstElement* makeVideoSink(int width, int height) {
    const char* sink = videoSinkName();
    QString description;
    if (QString(sink) == "ximagesink") {
        description = QString("videoconvert ! videoscale add-borders=true ! "
                              "video/x-raw,width=%1,height=%2,pixel-aspect-ratio=1/1 ! "
                              "ximagesink force-aspect-ratio=true handle-events=false")
                          .arg(width)
                          .arg(height);
    } else if (QString(sink) == "xvimagesink") {
        description = "xvimagesink force-aspect-ratio=true handle-events=false";
    } else {
        description = "fakesink sync=true";
    }
    GError* error = nullptr;
    GstElement* bin = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &error);
    if (error) g_error_free(error);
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

TVideoGrabber::TVideoGrabber(QWidget* parent) : QWidget(parent) {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    // The video sink draws into this widget's own X window.
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
}

TVideoGrabber::~TVideoGrabber() { teardown(); }

bool TVideoGrabber::loadLogo(const std::string& path, const char* format) {
    // The name goes to the system as the bytes on disk: through a QString it
    // would be taken for UTF-8, and a file named in Latin-1 would not be found.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    QImageReader reader(&file, format);
    reader.setAutoDetectImageFormat(false);
    QSize own = reader.size();
    if (own.isValid() && width() > 0 && height() > 0 &&
        (own.width() > width() || own.height() > height())) {
        // Decoding straight to the fitted size is cheaper than scaling after.
        reader.setScaledSize(own.scaled(size(), Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (image.isNull()) return false;
    logo_ = image;
    update();
    return true;
}

bool TVideoGrabber::SetLogoFromBMPFile(const std::string& path) {
    return loadLogo(path, "bmp");
}

bool TVideoGrabber::SetLogoFromJPEGFile(const std::string& path) {
    return loadLogo(path, "jpeg");
}

void TVideoGrabber::SetLogoLayout(TLogoLayout layout) {
    layout_ = layout;
    update();
}

void TVideoGrabber::SetLogoDisplayed(bool displayed) {
    logoDisplayed_ = displayed;
    update();
}

void TVideoGrabber::SetVideoSource(TVideoSource source) { source_ = source; }

void TVideoGrabber::SetVideoDevice(int index) { videoDevice_ = index; }

void TVideoGrabber::SetPlayerFileName(const std::string& path) { fileName_ = path; }

int TVideoGrabber::OpenPlayer() {
    teardown();
    lastError_.clear();
    videoCodec_.clear();
    audioCodec_.clear();
    eosRaised_ = false;

    // Opening a pipe or device blocks inside the state change, on this
    // thread, beyond any time limit: refuse them before GStreamer sees them.
    struct stat info {};
    if (::stat(fileName_.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        lastError_ = "Not a file or folder.";
        return 0;
    }
    GError* error = nullptr;
    gchar* uri = gst_filename_to_uri(fileName_.c_str(), &error);
    if (!uri) {
        lastError_ = error ? QString::fromUtf8(error->message) : QString("bad file name");
        if (error) g_error_free(error);
        return 0;
    }
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    // A surface not yet laid out still needs a valid picture size.
    GstElement* sink = makeVideoSink(std::max(width(), 16), std::max(height(), 16));
    // The sink playbin would pick by itself, made here so it can be watched.
    GstElement* audioSink = gst_element_factory_make("autoaudiosink", nullptr);
    if (!playbin || !sink || !audioSink) {
        g_free(uri);
        for (GstElement* element : {playbin, sink, audioSink}) {
            if (element) gst_object_unref(element);
        }
        lastError_ = "GStreamer playbin or its sinks missing";
        return 0;
    }
    pipeline_ = new TVideoGrabberPipeline;
    pipeline_->watchSink(sink);
    pipeline_->watchSink(audioSink);
    g_object_set(playbin, "uri", uri, "video-sink", sink, "audio-sink", audioSink, nullptr);
    g_free(uri);
    pipeline_->playbin = playbin;
    pipeline_->bus = gst_element_get_bus(playbin);
    pipeline_->windowHandle = static_cast<guintptr>(winId());
    gst_bus_set_sync_handler(pipeline_->bus, TVideoGrabberPipeline::syncHandler, pipeline_, nullptr);
    // Nothing of the last picture may be painted over the video.
    setUpdatesEnabled(false);

    bool ready = false;
    if (gst_element_set_state(playbin, GST_STATE_PLAYING) == GST_STATE_CHANGE_SUCCESS) {
        ready = true;
    } else {
        const gint64 deadline = g_get_monotonic_time() + gint64(kOpenTimeLimitMs) * 1000;
        while (true) {
            gint64 left = deadline - g_get_monotonic_time();
            if (left <= 0) {
                lastError_ = QString("no picture or sound within %1 ms").arg(kOpenTimeLimitMs);
                break;
            }
            GstMessage* message = gst_bus_timed_pop_filtered(
                pipeline_->bus, GstClockTime(left) * 1000,
                GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
            if (!message) continue;
            GstMessageType type = GST_MESSAGE_TYPE(message);
            if (type == GST_MESSAGE_ERROR) lastError_ = takeErrorText(message);
            if (type == GST_MESSAGE_EOS) lastError_ = "the file ended before it played";
            gst_message_unref(message);
            ready = type == GST_MESSAGE_ASYNC_DONE;
            break;
        }
    }
    if (!ready) {
        teardown();
        state_ = ps_Closed;
        return 0;
    }
    videoCodec_ = tagText(playbin, "get-video-tags", GST_TAG_VIDEO_CODEC);
    audioCodec_ = tagText(playbin, "get-audio-tags", GST_TAG_AUDIO_CODEC);
    gst_bus_add_watch(pipeline_->bus, TVideoGrabberPipeline::watch, this);
    state_ = ps_Playing;
    return -1;
}

int64_t TVideoGrabber::GetPlayerPosition() {
    if (!pipeline_) return -1;
    const gint64 end = pipeline_->newestEnd.load();
    return end < 0 ? -1 : end / GST_MSECOND;
}

void TVideoGrabber::handleBusMessage(void* raw) {
    auto* message = static_cast<GstMessage*>(raw);
    GstMessageType type = GST_MESSAGE_TYPE(message);
    if (type != GST_MESSAGE_EOS && type != GST_MESSAGE_ERROR) return;
    if (type == GST_MESSAGE_ERROR) lastError_ = takeErrorText(message);
    if (eosRaised_) return;
    eosRaised_ = true;
    // Tearing the pipeline down inside its own bus watch is unsafe; do it
    // from the event loop, unless Stop or a new open came first.
    const unsigned generation = generation_;
    QMetaObject::invokeMethod(this, [this, generation] { endOfStream(generation); }, Qt::QueuedConnection);
}

void TVideoGrabber::endOfStream(unsigned generation) {
    if (generation != generation_ || !pipeline_) return;
    teardown();
    state_ = ps_Stopped;
    if (OnPlayerEndOfStream) OnPlayerEndOfStream();
}

void TVideoGrabber::Stop() {
    audio_.Stop();
    if (pipeline_) {
        teardown();
        state_ = ps_Stopped;
    }
}

void TVideoGrabber::teardown() {
    ++generation_;
    if (pipeline_) {
        gst_element_set_state(pipeline_->playbin, GST_STATE_NULL);
        gst_bus_remove_watch(pipeline_->bus);
        gst_bus_set_sync_handler(pipeline_->bus, nullptr, nullptr, nullptr);
        gst_object_unref(pipeline_->bus);
        gst_object_unref(pipeline_->playbin);
        delete pipeline_;
        pipeline_ = nullptr;
    }
    if (!updatesEnabled()) {
        setUpdatesEnabled(true);
        update();
    }
}

QString TVideoGrabber::GetVersion() const {
    gchar* gst = gst_version_string();
    QString text = QString("TVideoGrabber (Tovashel media surface), %1").arg(QString::fromUtf8(gst));
    g_free(gst);
    return text;
}

int TVideoGrabber::MonitorsCount() const { return int(QGuiApplication::screens().size()); }

QRect TVideoGrabber::MonitorBounds(int index) const {
    QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary) {
        screens.removeAll(primary);
        screens.prepend(primary);
    }
    if (index < 0 || index >= screens.size()) return {};
    return screens[index]->geometry();
}

void TVideoGrabber::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!logoDisplayed_ || logo_.isNull() || pipeline_) return;
    QImage image = logo_;
    if (image.width() > width() || image.height() > height()) {
        image = image.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    painter.drawImage((width() - image.width()) / 2, (height() - image.height()) / 2, image);
}

void TVideoGrabber::mouseDoubleClickEvent(QMouseEvent* event) {
    if (OnDblClick) OnDblClick();
    event->accept();
}
