#include "platform/audio_pass_through.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <gst/gst.h>
#include <mutex>
#include <thread>
#include <vector>

#include "log/program_log.h"
#include "platform/vu_meter.h"

namespace {

// A null sink that was idle delays its monitor by up to 2 s; a real card
// answers in milliseconds. Longer than this, the console would freeze.
constexpr auto kStartLimit = std::chrono::milliseconds(4000);
constexpr guint64 kLevelIntervalNs = 50 * GST_MSECOND;
constexpr int kMeterRefreshMs = 50;

struct Device {
    std::string name;          // what the operator sees
    std::string serverName;    // what the sound server calls it
};

std::string joinLines(const std::vector<Device>& devices) {
    std::string text;
    for (size_t i = 0; i < devices.size(); ++i) {
        if (i > 0) text += '\n';
        text += devices[i].name;
    }
    return text;
}

// Balance as a pan position: -1 full left, 0 centre, 1 full right.
double panOf(int balance) { return balance < 0 ? balance / 32768.0 : balance / 32767.0; }

// The element that the device monitor makes for a device carries the name
// the sound server knows it by; the device itself does not expose it.
std::string serverNameOf(GstDevice* device) {
    std::string name;
    GstElement* element = gst_device_create_element(device, nullptr);
    if (!element) return name;
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), "device")) {
        gchar* value = nullptr;
        g_object_get(element, "device", &value, nullptr);
        if (value) name = value;
        g_free(value);
    }
    gst_object_unref(element);
    return name;
}

std::string displayNameOf(GstDevice* device) {
    gchar* name = gst_device_get_display_name(device);
    std::string text = name ? name : "";
    g_free(name);
    return text;
}

// The outermost bin holding `object`, with a reference; nullptr if none.
GstElement* topBinOf(GstObject* object) {
    GstObject* top = object ? GST_OBJECT(gst_object_ref(object)) : nullptr;
    while (top) {
        GstObject* parent = gst_object_get_parent(top);
        if (!parent) break;
        gst_object_unref(top);
        top = parent;
    }
    if (top && !GST_IS_BIN(top)) {
        gst_object_unref(top);
        return nullptr;
    }
    return GST_ELEMENT(top);
}

}  // namespace

struct AudioPassThrough::Impl {
    AudioPassThrough* owner = nullptr;
    GstDeviceMonitor* monitor = nullptr;
    bool monitorStarted = false;

    std::vector<Device> captureDevices;   // as last read by the caller
    std::vector<Device> renderers;
    int deviceIndex = -1;
    Device device;
    int inputIndex = -1;
    int rendererIndex = -1;
    Device renderer;

    int inputLevel = 32768;
    int inputBalance = 0;
    bool mono = false;
    int outputVolume = 65535;
    int outputBalance = 0;
    bool deviceRendering = true;
    bool muted = false;

    GstElement* pipeline = nullptr;
    GstElement* inputVolume = nullptr;
    GstElement* inputPan = nullptr;
    GstElement* channels = nullptr;
    bool appliedMono = false;  // as the channels filter of the pipeline has it
    GstElement* outputVolumeElement = nullptr;
    GstElement* outputPan = nullptr;
    std::atomic<unsigned long> buffersAtOutput{0};
    // Bumped whenever a pipeline goes away, so that an error posted by an old
    // one and delivered late is not taken for the current one's.
    std::atomic<unsigned> generation{0};
    // The generation whose pipeline posted an error; StartAudioRendering
    // blocks the main thread and so looks here instead of waiting for it.
    std::atomic<unsigned> failedGeneration{~0u};
    std::string lastError;  // under levelLock

    mutable std::mutex levelLock;
    AudioLevels levels;

    // Owns queued work and the meter timer on the main thread; deleting it
    // drops work still queued for a dead pass-through.
    std::unique_ptr<QObject> context;
    QTimer* meterTimer = nullptr;
    QPointer<VuMeter> meters[2];

    void startMonitor() {
        if (monitorStarted) return;
        // Without a sound server the start fails; a later read tries again,
        // so a server that comes up after the player is still found.
        monitorStarted = gst_device_monitor_start(monitor);
    }

    std::vector<Device> currentDevices(const char* deviceClass) {
        startMonitor();
        std::vector<Device> devices;
        if (!monitorStarted) return devices;
        GList* list = gst_device_monitor_get_devices(monitor);
        for (GList* item = list; item; item = item->next) {
            auto* dev = GST_DEVICE(item->data);
            if (!gst_device_has_classes(dev, deviceClass)) continue;
            devices.push_back({displayNameOf(dev), serverNameOf(dev)});
        }
        g_list_free_full(list, gst_object_unref);
        return devices;
    }

    bool present(const Device& wanted, const char* deviceClass) {
        for (const Device& d : currentDevices(deviceClass))
            if (d.serverName == wanted.serverName) return true;
        return false;
    }

    void applyInput() {
        if (!pipeline) return;
        g_object_set(inputVolume, "volume", inputLevel / 65535.0, nullptr);
        g_object_set(inputPan, "panorama", static_cast<gfloat>(panOf(inputBalance)), nullptr);
        // New caps renegotiate the stream; only a real change may pay for it.
        if (mono != appliedMono) {
            GstCaps* caps = gst_caps_new_simple("audio/x-raw", "channels", G_TYPE_INT, mono ? 1 : 2, nullptr);
            g_object_set(channels, "caps", caps, nullptr);
            gst_caps_unref(caps);
            appliedMono = mono;
        }
    }

    void applyOutput() {
        if (!pipeline) return;
        g_object_set(outputVolumeElement, "volume", outputVolume / 65535.0, "mute", muted ? TRUE : FALSE, nullptr);
        g_object_set(outputPan, "panorama", static_cast<gfloat>(panOf(outputBalance)), nullptr);
    }

    void destroyPipeline() {
        if (!pipeline) return;
        ++generation;
        gst_element_set_state(pipeline, GST_STATE_NULL);
        GstBus* bus = gst_element_get_bus(pipeline);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_object_unref(pipeline);
        pipeline = inputVolume = inputPan = channels = outputVolumeElement = outputPan = nullptr;
        std::lock_guard lock(levelLock);
        unsigned long serial = levels.serial;
        levels = AudioLevels{};
        levels.serial = serial;
    }

    static GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ELEMENT: self->takeLevels(message); break;
        case GST_MESSAGE_ERROR: self->takeError(message); break;
        case GST_MESSAGE_LATENCY:
            // The capture's real latency is known only once it runs; until the
            // pipeline takes it in, the output finds every buffer late and
            // drops it. Not on this streaming thread: that could deadlock.
            if (GstElement* top = topBinOf(GST_MESSAGE_SRC(message))) {
                gst_element_call_async(
                    top, [](GstElement* bin, gpointer) { gst_bin_recalculate_latency(GST_BIN(bin)); }, nullptr,
                    nullptr);
                gst_object_unref(top);
            }
            break;
        default: break;
        }
        return GST_BUS_DROP;
    }

    void takeLevels(GstMessage* message) {
        const GstStructure* s = gst_message_get_structure(message);
        if (!s || !gst_structure_has_name(s, "level")) return;
        const GValue* peaks = gst_structure_get_value(s, "peak");
        if (!peaks) return;
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        auto* array = static_cast<GValueArray*>(g_value_get_boxed(peaks));
        double left = AudioLevels::kSilenceDb, right = AudioLevels::kSilenceDb;
        if (array && array->n_values >= 1) left = g_value_get_double(g_value_array_get_nth(array, 0));
        right = left;
        if (array && array->n_values >= 2) right = g_value_get_double(g_value_array_get_nth(array, 1));
        G_GNUC_END_IGNORE_DEPRECATIONS
        std::lock_guard lock(levelLock);
        levels.leftDb = std::isfinite(left) ? std::max(left, AudioLevels::kSilenceDb) : AudioLevels::kSilenceDb;
        levels.rightDb = std::isfinite(right) ? std::max(right, AudioLevels::kSilenceDb) : AudioLevels::kSilenceDb;
        ++levels.serial;
    }

    void takeError(GstMessage* message) {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        std::string text = error ? error->message : "unknown error";
        g_clear_error(&error);
        unsigned gen = generation.load();
        {
            std::lock_guard lock(levelLock);
            lastError = text;
        }
        failedGeneration = gen;
        QMetaObject::invokeMethod(
            context.get(), [this, gen, text] { onPipelineError(gen, text); }, Qt::QueuedConnection);
    }

    void onPipelineError(unsigned gen, const std::string& text) {
        if (gen != generation.load() || !pipeline) return;
        destroyPipeline();
        writeProgramLog("AudioPassThrough Stopped: " + text);
    }

    // The sound server moves the streams of a device that goes to another
    // device instead of failing them, so the pass-through would go on from or
    // to the wrong device; the device monitor's word is taken instead.
    static GstBusSyncReply onMonitorMessage(GstBus*, GstMessage* message, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_DEVICE_REMOVED) {
            GstDevice* gone = nullptr;
            gst_message_parse_device_removed(message, &gone);
            if (gone) {
                std::string serverName = serverNameOf(gone);
                std::string name = displayNameOf(gone);
                gst_object_unref(gone);
                QMetaObject::invokeMethod(
                    self->context.get(), [self, serverName, name] { self->onDeviceRemoved(serverName, name); },
                    Qt::QueuedConnection);
            }
        }
        return GST_BUS_DROP;
    }

    void onDeviceRemoved(const std::string& serverName, const std::string& name) {
        if (!pipeline) return;
        bool ours = serverName == device.serverName || (rendererIndex >= 0 && serverName == renderer.serverName);
        if (!ours) return;
        destroyPipeline();
        writeProgramLog("AudioPassThrough Stopped: Device Gone: " + name);
    }

    static GstPadProbeReturn countBuffer(GstPad*, GstPadProbeInfo*, gpointer data) {
        ++static_cast<Impl*>(data)->buffersAtOutput;
        return GST_PAD_PROBE_OK;
    }

    bool buildPipeline() {
        pipeline = gst_pipeline_new("audio-pass-through");
        GstElement* source = gst_element_factory_make("pulsesrc", nullptr);
        GstElement* decouple = gst_element_factory_make("queue", nullptr);
        GstElement* convertIn = gst_element_factory_make("audioconvert", nullptr);
        GstElement* stereoIn = gst_element_factory_make("capsfilter", nullptr);
        inputVolume = gst_element_factory_make("volume", nullptr);
        inputPan = gst_element_factory_make("audiopanorama", nullptr);
        GstElement* mixDown = gst_element_factory_make("audioconvert", nullptr);
        channels = gst_element_factory_make("capsfilter", nullptr);
        GstElement* convertOut = gst_element_factory_make("audioconvert", nullptr);
        GstElement* stereoOut = gst_element_factory_make("capsfilter", nullptr);
        GstElement* resample = gst_element_factory_make("audioresample", nullptr);
        outputVolumeElement = gst_element_factory_make("volume", nullptr);
        outputPan = gst_element_factory_make("audiopanorama", nullptr);
        GstElement* level = gst_element_factory_make("level", nullptr);
        GstElement* sink = gst_element_factory_make("pulsesink", nullptr);
        GstElement* all[] = {source, decouple, convertIn, stereoIn, inputVolume, inputPan, mixDown, channels,
                             convertOut, stereoOut, resample, outputVolumeElement, outputPan, level, sink};
        for (GstElement* e : all) {
            if (!e) {
                for (GstElement* other : all)
                    if (other) gst_object_unref(other);
                gst_object_unref(pipeline);
                pipeline = inputVolume = inputPan = channels = outputVolumeElement = outputPan = nullptr;
                writeProgramLog("StartAudioRendering Missing GStreamer Element");
                return false;
            }
        }
        for (GstElement* e : all) gst_bin_add(GST_BIN(pipeline), e);

        g_object_set(source, "device", device.serverName.c_str(), nullptr);
        if (rendererIndex >= 0) g_object_set(sink, "device", renderer.serverName.c_str(), nullptr);
        // Balance must attenuate the far channel only; the default method
        // moves one channel's sound into the other.
        gst_util_set_object_arg(G_OBJECT(inputPan), "method", "simple");
        gst_util_set_object_arg(G_OBJECT(outputPan), "method", "simple");
        GstCaps* stereo = gst_caps_from_string("audio/x-raw,channels=2");
        g_object_set(stereoIn, "caps", stereo, nullptr);
        g_object_set(stereoOut, "caps", stereo, nullptr);
        gst_caps_unref(stereo);
        // Capture and output share one thread without a queue between them,
        // and the output's waits then starve the capture: sound comes through
        // in bursts seconds apart. A leaky queue is no cure: it drops what
        // the output holds back while it starts, with the same bursts.
        g_object_set(level, "interval", kLevelIntervalNs, "post-messages", TRUE, nullptr);

        if (!gst_element_link_many(source, decouple, convertIn, stereoIn, inputVolume, inputPan, mixDown, channels,
                                   convertOut, stereoOut, resample, outputVolumeElement, outputPan, level,
                                   sink, nullptr)) {
            writeProgramLog("StartAudioRendering Pipeline Link Failed");
            gst_object_unref(pipeline);
            pipeline = nullptr;
            return false;
        }
        buffersAtOutput = 0;
        GstCaps* twoChannels = gst_caps_from_string("audio/x-raw,channels=2");
        g_object_set(channels, "caps", twoChannels, nullptr);
        gst_caps_unref(twoChannels);
        appliedMono = false;
        GstPad* sinkPad = gst_element_get_static_pad(sink, "sink");
        gst_pad_add_probe(sinkPad, GST_PAD_PROBE_TYPE_BUFFER, countBuffer, this, nullptr);
        gst_object_unref(sinkPad);
        GstBus* bus = gst_element_get_bus(pipeline);
        gst_bus_set_sync_handler(bus, onBusMessage, this, nullptr);
        gst_object_unref(bus);
        applyInput();
        applyOutput();
        return true;
    }

    // Waits until sound has reached the output element of a playing
    // pipeline; false on an error or when the limit passes.
    bool waitForSound(std::string* why) {
        unsigned gen = generation.load();
        auto deadline = std::chrono::steady_clock::now() + kStartLimit;
        while (std::chrono::steady_clock::now() < deadline) {
            GstState state = GST_STATE_NULL;
            GstStateChangeReturn ret = gst_element_get_state(pipeline, &state, nullptr, 10 * GST_MSECOND);
            if (ret == GST_STATE_CHANGE_FAILURE) {
                *why = "State Change Failed";
                return false;
            }
            if (failedGeneration.load() == gen) {
                std::lock_guard lock(levelLock);
                *why = lastError;
                return false;
            }
            if (state == GST_STATE_PLAYING) {
                if (buffersAtOutput.load() > 0) return true;
                // get_state no longer waits once the pipeline plays.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        *why = "No Sound Within " + std::to_string(kStartLimit.count()) + " ms";
        return false;
    }

    void restartIfRunning() {
        if (!pipeline) return;
        destroyPipeline();
        owner->StartAudioRendering();
    }

    void refreshMeters() {
        AudioLevels now = owner->GetAudioLevels();
        if (meters[0]) meters[0]->setLevelDb(now.leftDb);
        if (meters[1]) meters[1]->setLevelDb(now.rightDb);
        if (!meters[0] && !meters[1]) meterTimer->stop();
    }
};

AudioPassThrough::AudioPassThrough() : impl_(std::make_unique<Impl>()) {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    impl_->owner = this;
    impl_->context = std::make_unique<QObject>();
    impl_->meterTimer = new QTimer(impl_->context.get());
    QObject::connect(impl_->meterTimer, &QTimer::timeout, impl_->context.get(), [this] { impl_->refreshMeters(); });
    impl_->monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(impl_->monitor, "Audio/Source", nullptr);
    gst_device_monitor_add_filter(impl_->monitor, "Audio/Sink", nullptr);
    GstBus* monitorBus = gst_device_monitor_get_bus(impl_->monitor);
    gst_bus_set_sync_handler(monitorBus, Impl::onMonitorMessage, impl_.get(), nullptr);
    gst_object_unref(monitorBus);
    impl_->captureDevices = impl_->currentDevices("Audio/Source");
    impl_->renderers = impl_->currentDevices("Audio/Sink");
}

AudioPassThrough::~AudioPassThrough() {
    impl_->destroyPipeline();
    for (auto& meter : impl_->meters) delete meter.data();
    // The monitor's thread may still post; it must be silenced before the
    // context that its messages are queued to goes away.
    if (impl_->monitorStarted) gst_device_monitor_stop(impl_->monitor);
    GstBus* monitorBus = gst_device_monitor_get_bus(impl_->monitor);
    gst_bus_set_sync_handler(monitorBus, nullptr, nullptr, nullptr);
    gst_object_unref(monitorBus);
    gst_object_unref(impl_->monitor);
    impl_->context.reset();
}

std::string AudioPassThrough::GetAudioDevices() {
    impl_->captureDevices = impl_->currentDevices("Audio/Source");
    return joinLines(impl_->captureDevices);
}

int AudioPassThrough::GetAudioDevicesCount() {
    impl_->captureDevices = impl_->currentDevices("Audio/Source");
    return static_cast<int>(impl_->captureDevices.size());
}

std::string AudioPassThrough::GetAudioInputs() { return impl_->deviceIndex >= 0 ? impl_->device.name : ""; }

int AudioPassThrough::GetAudioInputsCount() { return impl_->deviceIndex >= 0 ? 1 : 0; }

std::string AudioPassThrough::GetAudioRenderers() {
    impl_->renderers = impl_->currentDevices("Audio/Sink");
    return joinLines(impl_->renderers);
}

int AudioPassThrough::GetAudioRenderersCount() {
    impl_->renderers = impl_->currentDevices("Audio/Sink");
    return static_cast<int>(impl_->renderers.size());
}

void AudioPassThrough::SetAudioDevice(int index) {
    Impl& d = *impl_;
    if (index >= static_cast<int>(d.captureDevices.size())) {
        writeProgramLog("SetAudioDevice Index " + std::to_string(index) + " Out Of Range");
        index = -1;
    }
    d.deviceIndex = index < 0 ? -1 : index;
    d.device = d.deviceIndex >= 0 ? d.captureDevices[d.deviceIndex] : Device{};
    d.inputIndex = -1;
    if (d.pipeline) {
        if (d.deviceIndex < 0) {
            d.destroyPipeline();
            writeProgramLog("AudioPassThrough Stopped: No Audio Capture Device Selected");
        } else {
            d.restartIfRunning();
        }
    }
    if (QThread::currentThread() == d.context->thread()) {
        if (OnAudioDeviceSelected) OnAudioDeviceSelected();
    } else {
        QMetaObject::invokeMethod(
            d.context.get(), [this] { if (OnAudioDeviceSelected) OnAudioDeviceSelected(); }, Qt::QueuedConnection);
    }
}

int AudioPassThrough::GetAudioDevice() const { return impl_->deviceIndex; }

void AudioPassThrough::SetAudioInput(int index) {
    // The only input of a device is the device itself: there is nothing to
    // switch, only the selection to keep.
    impl_->inputIndex = (index >= 0 && index < GetAudioInputsCount()) ? index : -1;
}

int AudioPassThrough::GetAudioInput() const { return impl_->inputIndex; }

void AudioPassThrough::SetAudioRenderer(int index) {
    Impl& d = *impl_;
    if (index >= static_cast<int>(d.renderers.size())) {
        writeProgramLog("SetAudioRenderer Index " + std::to_string(index) + " Out Of Range");
        index = -1;
    }
    d.rendererIndex = index < 0 ? -1 : index;
    d.renderer = d.rendererIndex >= 0 ? d.renderers[d.rendererIndex] : Device{};
    d.restartIfRunning();
}

int AudioPassThrough::GetAudioRenderer() const { return impl_->rendererIndex; }

void AudioPassThrough::SetAudioInputLevel(int level) {
    impl_->inputLevel = std::clamp(level, 0, 65535);
    impl_->applyInput();
}

void AudioPassThrough::SetAudioInputBalance(int balance) {
    impl_->inputBalance = std::clamp(balance, -32768, 32767);
    impl_->applyInput();
}

void AudioPassThrough::SetAudioInputMono(bool mono) {
    impl_->mono = mono;
    impl_->applyInput();
}

void AudioPassThrough::SetAudioVolume(int volume) {
    impl_->outputVolume = std::clamp(volume, 0, 65535);
    impl_->applyOutput();
}

void AudioPassThrough::SetSpeakerVolume(int volume) { SetAudioVolume(volume); }

void AudioPassThrough::SetAudioBalance(int balance) {
    impl_->outputBalance = std::clamp(balance, -32768, 32767);
    impl_->applyOutput();
}

void AudioPassThrough::SetSpeakerBalance(int balance) { SetAudioBalance(balance); }

int AudioPassThrough::GetAudioInputLevel() const { return impl_->inputLevel; }
int AudioPassThrough::GetAudioInputBalance() const { return impl_->inputBalance; }
bool AudioPassThrough::GetAudioInputMono() const { return impl_->mono; }
int AudioPassThrough::GetAudioVolume() const { return impl_->outputVolume; }
int AudioPassThrough::GetAudioBalance() const { return impl_->outputBalance; }

void AudioPassThrough::SetAudioDeviceRendering(bool on) {
    impl_->deviceRendering = on;
    if (!on) impl_->destroyPipeline();
}

void AudioPassThrough::SetMuteAudioRendering(bool mute) {
    impl_->muted = mute;
    impl_->applyOutput();
}

int AudioPassThrough::StartAudioRendering() {
    Impl& d = *impl_;
    d.destroyPipeline();
    if (!d.deviceRendering) {
        writeProgramLog("StartAudioRendering Audio Device Rendering Is Off");
        return 0;
    }
    if (d.deviceIndex < 0) {
        writeProgramLog("StartAudioRendering No Audio Capture Device Selected");
        return 0;
    }
    if (!d.present(d.device, "Audio/Source")) {
        writeProgramLog("StartAudioRendering Audio Capture Device Gone: " + d.device.name);
        return 0;
    }
    if (d.rendererIndex >= 0 && !d.present(d.renderer, "Audio/Sink")) {
        writeProgramLog("StartAudioRendering Audio Renderer Gone: " + d.renderer.name);
        return 0;
    }
    if (!d.buildPipeline()) return 0;
    gst_element_set_state(d.pipeline, GST_STATE_PLAYING);
    std::string why;
    if (!d.waitForSound(&why)) {
        d.destroyPipeline();
        writeProgramLog("StartAudioRendering Failed: " + why);
        return 0;
    }
    return 1;
}

bool AudioPassThrough::IsAudioRendering() const { return impl_->pipeline != nullptr; }

void AudioPassThrough::Stop() { impl_->destroyPipeline(); }

AudioLevels AudioPassThrough::GetAudioLevels() const {
    std::lock_guard lock(impl_->levelLock);
    return impl_->levels;
}

void AudioPassThrough::SetVUMeterSetting(int meter, QWidget* panel) {
    if (meter != 0 && meter != 1) return;
    Impl& d = *impl_;
    delete d.meters[meter].data();
    d.meters[meter] = nullptr;
    if (panel) {
        auto* vu = new VuMeter(meter == 0 ? QStringLiteral("L") : QStringLiteral("R"), panel);
        vu->setGeometry(panel->rect());
        // A panel laid out later still gets a meter that fills it.
        if (!panel->layout()) {
            auto* layout = new QHBoxLayout(panel);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        panel->layout()->addWidget(vu);
        vu->show();
        d.meters[meter] = vu;
        if (!d.meterTimer->isActive()) d.meterTimer->start(kMeterRefreshMs);
    }
}
