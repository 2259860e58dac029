#include "platform/audio_pass_through.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <gst/gst.h>
#include <mutex>
#include <thread>
#include <vector>

#include "log/program_log.h"
#include "platform/audio_devices.h"
#include "platform/audio_pipeline.h"

namespace {

// A null sink that was idle delays its monitor by up to 2 s; a real card
// answers in milliseconds. Longer than this, the console would freeze.
constexpr auto kStartLimit = std::chrono::milliseconds(4000);

// Live sound that stopped by itself (a pipeline error, a device unplugged, a
// start that failed) is tried again while the show wants it: first after
// this long, then after twice as long each time, up to the longest wait.
constexpr int kFirstRetryMs = 2000;
constexpr int kLongestRetryMs = 60000;
// A device that is gone is looked for this often, so one plugged back in is
// heard again within seconds whatever the wait has grown to.
constexpr int kDeviceLookMs = 2000;
// Sound that ran this long before it stopped starts the waits afresh; one
// that fails again at once keeps doubling them.
constexpr auto kSteadyRun = std::chrono::seconds(60);

// Balance as a pan position: -1 full left, 0 centre, 1 full right.
double panOf(int balance) { return balance < 0 ? balance / 32768.0 : balance / 32767.0; }

}  // namespace

struct AudioPassThrough::Impl {
    AudioPassThrough* owner = nullptr;
    std::unique_ptr<AudioDeviceMonitor> monitor;

    std::vector<AudioDevice> captureDevices;   // as last read by the caller
    std::vector<AudioDevice> renderers;
    int deviceIndex = -1;
    AudioDevice device;
    int inputIndex = -1;
    int rendererIndex = -1;
    AudioDevice renderer;

    int inputLevel = 32768;
    int inputBalance = 0;
    bool mono = false;
    int outputVolume = 65535;
    int outputBalance = 0;
    bool deviceRendering = true;
    bool muted = false;

    AudioPipeline parts;  // parts.pipeline is null while no sound passes
    bool appliedMono = false;  // as the channels filter of the pipeline has it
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

    // Owns queued work on the main thread; deleting it drops work still
    // queued for a dead pass-through.
    std::unique_ptr<QObject> context;

    // The show wants live sound: set by a start, cleared by Stop, by
    // rendering switched off and by no capture device selected.
    bool wanted = false;
    // Its loss was logged and its return is still to be logged.
    bool lost = false;
    int retryDelayMs = kFirstRetryMs;
    std::chrono::steady_clock::time_point startedAt;
    QTimer* retryTimer = nullptr;  // owned by context

    void applyInput() {
        if (!parts.pipeline) return;
        g_object_set(parts.inputVolume, "volume", inputLevel / 65535.0, nullptr);
        g_object_set(parts.inputPan, "panorama", static_cast<gfloat>(panOf(inputBalance)), nullptr);
        // New caps renegotiate the stream; only a real change may pay for it.
        if (mono != appliedMono) {
            GstCaps* caps = gst_caps_new_simple("audio/x-raw", "channels", G_TYPE_INT, mono ? 1 : 2, nullptr);
            g_object_set(parts.channels, "caps", caps, nullptr);
            gst_caps_unref(caps);
            appliedMono = mono;
        }
    }

    void applyOutput() {
        if (!parts.pipeline) return;
        g_object_set(parts.outputVolume, "volume", outputVolume / 65535.0, "mute", muted ? TRUE : FALSE, nullptr);
        g_object_set(parts.outputPan, "panorama", static_cast<gfloat>(panOf(outputBalance)), nullptr);
    }

    void destroyPipeline() {
        if (!parts.pipeline) return;
        ++generation;
        gst_element_set_state(parts.pipeline, GST_STATE_NULL);
        GstBus* bus = gst_element_get_bus(parts.pipeline);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_object_unref(parts.pipeline);
        parts = AudioPipeline{};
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
        case GST_MESSAGE_LATENCY: recalculateLatency(message); break;
        default: break;
        }
        // A handler that drops a message owns it: each one left behind keeps
        // its source, and so the whole pipeline, alive after it is stopped.
        gst_message_unref(message);
        return GST_BUS_DROP;
    }

    void takeLevels(GstMessage* message) {
        AudioLevels measured;
        if (!readLevels(message, &measured)) return;
        std::lock_guard lock(levelLock);
        levels.leftDb = measured.leftDb;
        levels.rightDb = measured.rightDb;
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
        if (gen != generation.load() || !parts.pipeline) return;
        destroyPipeline();
        writeProgramLog("AudioPassThrough Stopped: " + text);
        soundLost();
    }

    void onDeviceRemoved(const std::string& serverName, const std::string& name) {
        if (!parts.pipeline) return;
        bool ours = serverName == device.serverName || (rendererIndex >= 0 && serverName == renderer.serverName);
        if (!ours) return;
        destroyPipeline();
        writeProgramLog("AudioPassThrough Stopped: Device Gone: " + name);
        soundLost();
    }

    // The loss was logged where it happened; the tries after it are silent
    // until one succeeds, so a device that stays away costs no log lines.
    void soundLost() {
        if (!wanted) return;
        if (std::chrono::steady_clock::now() - startedAt >= kSteadyRun) retryDelayMs = kFirstRetryMs;
        lost = true;
        retryTimer->start(retryDelayMs);
    }

    void stopRetrying() {
        wanted = false;
        lost = false;
        retryDelayMs = kFirstRetryMs;
        if (retryTimer) retryTimer->stop();
    }

    bool devicesPresent() {
        return monitor->present(device, AudioDeviceKind::Capture) &&
               (rendererIndex < 0 || monitor->present(renderer, AudioDeviceKind::Output));
    }

    void retry() {
        if (!wanted || parts.pipeline) return;
        // Waiting for a device to come back costs no try: the wait stays as it was.
        if (!devicesPresent()) {
            retryTimer->start(kDeviceLookMs);
            return;
        }
        std::string why;
        if (startPipeline(&why)) {
            lost = false;
            writeProgramLog("AudioPassThrough Restarted: " + device.name);
            // Should it fail again before it has run steadily, the next
            // wait is longer: a device that keeps dropping out must not
            // fill the log with stops and returns.
            retryDelayMs = std::min(retryDelayMs * 2, kLongestRetryMs);
            return;
        }
        retryDelayMs = std::min(retryDelayMs * 2, kLongestRetryMs);
        retryTimer->start(retryDelayMs);
    }

    static GstPadProbeReturn countBuffer(GstPad*, GstPadProbeInfo*, gpointer data) {
        ++static_cast<Impl*>(data)->buffersAtOutput;
        return GST_PAD_PROBE_OK;
    }

    bool buildPipeline() {
        std::optional<std::string> output;
        if (rendererIndex >= 0) output = renderer.serverName;
        if (!buildAudioPipeline(device.serverName, output, &parts)) return false;
        buffersAtOutput = 0;
        appliedMono = false;
        GstPad* sinkPad = gst_element_get_static_pad(parts.sink, "sink");
        gst_pad_add_probe(sinkPad, GST_PAD_PROBE_TYPE_BUFFER, countBuffer, this, nullptr);
        gst_object_unref(sinkPad);
        GstBus* bus = gst_element_get_bus(parts.pipeline);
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
            GstStateChangeReturn ret = gst_element_get_state(parts.pipeline, &state, nullptr, 10 * GST_MSECOND);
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

    // Starts the pipeline on the selected devices. On failure `why` holds
    // the line for the program log, empty when the failure logged itself;
    // a failure that no later try can mend also ends the wish for sound.
    // Called with no pipeline: both callers have none by then.
    bool startPipeline(std::string* why) {
        if (!monitor->present(device, AudioDeviceKind::Capture)) {
            *why = "StartAudioRendering Audio Capture Device Gone: " + device.name;
            return false;
        }
        if (rendererIndex >= 0 && !monitor->present(renderer, AudioDeviceKind::Output)) {
            *why = "StartAudioRendering Audio Renderer Gone: " + renderer.name;
            return false;
        }
        if (!buildPipeline()) {
            // A GStreamer element missing stays missing.
            wanted = false;
            why->clear();
            return false;
        }
        gst_element_set_state(parts.pipeline, GST_STATE_PLAYING);
        std::string failure;
        if (!waitForSound(&failure)) {
            destroyPipeline();
            *why = "StartAudioRendering Failed: " + failure;
            return false;
        }
        startedAt = std::chrono::steady_clock::now();
        return true;
    }

    void restartIfRunning() {
        if (!parts.pipeline) return;
        destroyPipeline();
        owner->StartAudioRendering();
    }
};

AudioPassThrough::AudioPassThrough() : impl_(std::make_unique<Impl>()) {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    impl_->owner = this;
    impl_->context = std::make_unique<QObject>();
    impl_->retryTimer = new QTimer(impl_->context.get());
    // Single shot, because each try decides for itself whether another follows and after how long.
    impl_->retryTimer->setSingleShot(true);
    QObject::connect(impl_->retryTimer, &QTimer::timeout, impl_->context.get(), [d = impl_.get()] { d->retry(); });
    // Word of a removed device comes on the monitor's thread; the
    // pass-through is the main thread's.
    impl_->monitor = std::make_unique<AudioDeviceMonitor>([d = impl_.get()](const std::string& serverName,
                                                                            const std::string& name) {
        // The names are captured by value, since the references end with the handler's call while
        // the queued work runs later.
        QMetaObject::invokeMethod(
            d->context.get(), [d, serverName, name] { d->onDeviceRemoved(serverName, name); }, Qt::QueuedConnection);
    });
    impl_->captureDevices = impl_->monitor->devices(AudioDeviceKind::Capture);
    impl_->renderers = impl_->monitor->devices(AudioDeviceKind::Output);
}

AudioPassThrough::~AudioPassThrough() {
    impl_->stopRetrying();
    // Stops the streaming threads while the context still exists, because a pipeline error is
    // queued to it.
    impl_->destroyPipeline();
    // The monitor's word is queued to the context, which must outlive it.
    impl_->monitor.reset();
    // Deletes the retry timer too, its child, so stopRetrying has to come before this.
    impl_->context.reset();
}

std::string AudioPassThrough::GetAudioDevices() {
    // The selected device is held as a copy, so a new list changes neither it nor deviceIndex.
    impl_->captureDevices = impl_->monitor->devices(AudioDeviceKind::Capture);
    return joinNames(impl_->captureDevices);
}

int AudioPassThrough::GetAudioDevicesCount() {
    impl_->captureDevices = impl_->monitor->devices(AudioDeviceKind::Capture);
    return static_cast<int>(impl_->captureDevices.size());
}

std::string AudioPassThrough::GetAudioInputs() { return impl_->deviceIndex >= 0 ? impl_->device.name : ""; }

int AudioPassThrough::GetAudioInputsCount() { return impl_->deviceIndex >= 0 ? 1 : 0; }

std::string AudioPassThrough::GetAudioRenderers() {
    impl_->renderers = impl_->monitor->devices(AudioDeviceKind::Output);
    return joinNames(impl_->renderers);
}

int AudioPassThrough::GetAudioRenderersCount() {
    impl_->renderers = impl_->monitor->devices(AudioDeviceKind::Output);
    return static_cast<int>(impl_->renderers.size());
}

void AudioPassThrough::SetAudioDevice(int index) {
    Impl& d = *impl_;
    // With two devices listed, index 2 is logged and becomes -1; a negative index means none and
    // is not logged.
    if (index >= static_cast<int>(d.captureDevices.size())) {
        writeProgramLog("SetAudioDevice Index " + std::to_string(index) + " Out Of Range");
        index = -1;
    }
    d.deviceIndex = index < 0 ? -1 : index;
    d.device = d.deviceIndex >= 0 ? d.captureDevices[d.deviceIndex] : AudioDevice{};
    d.inputIndex = -1;
    // Needed without a pipeline too: lost sound may be waiting for its next try.
    if (d.deviceIndex < 0) d.stopRetrying();
    if (d.parts.pipeline) {
        if (d.deviceIndex < 0) {
            d.destroyPipeline();
            writeProgramLog("AudioPassThrough Stopped: No Audio Capture Device Selected");
        } else {
            // Can block for the whole wait for sound, so the selection callback below runs only
            // after the new start has succeeded or failed.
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

// Only 0 can be kept, and only while a capture device is selected; anything else becomes -1.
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
    // -1 stands for the server's default output, so an index out of range moves running sound
    // there instead of ending it.
    d.rendererIndex = index < 0 ? -1 : index;
    d.renderer = d.rendererIndex >= 0 ? d.renderers[d.rendererIndex] : AudioDevice{};
    d.restartIfRunning();
}

int AudioPassThrough::GetAudioRenderer() const { return impl_->rendererIndex; }

void AudioPassThrough::SetAudioInputLevel(int level) {
    // Applied as a fraction of 65535: 70000 is clamped to 65535 and gives 1.0, 32768 gives about
    // 0.5.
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

// Switching on only permits a later start; it starts nothing itself.
void AudioPassThrough::SetAudioDeviceRendering(bool on) {
    impl_->deviceRendering = on;
    if (!on) {
        impl_->stopRetrying();
        impl_->destroyPipeline();
    }
}

void AudioPassThrough::SetMuteAudioRendering(bool mute) {
    impl_->muted = mute;
    impl_->applyOutput();
}

int AudioPassThrough::StartAudioRendering() {
    Impl& d = *impl_;
    // startPipeline must be called with no pipeline, so a running one ends even if this start is
    // then refused.
    d.destroyPipeline();
    d.stopRetrying();
    if (!d.deviceRendering) {
        writeProgramLog("StartAudioRendering Audio Device Rendering Is Off");
        return 0;
    }
    if (d.deviceIndex < 0) {
        writeProgramLog("StartAudioRendering No Audio Capture Device Selected");
        return 0;
    }
    // Set before the try: soundLost arms no timer without it, and startPipeline clears it when the
    // pipeline cannot be built.
    d.wanted = true;
    std::string why;
    if (d.startPipeline(&why)) return 1;
    if (!why.empty()) writeProgramLog(why);
    // The caller gets 0, yet tries may follow: after 2 s, then 4, 8, 16, 32 and at most 60 s while
    // the devices are present.
    d.soundLost();
    return 0;
}

std::string AudioPassThrough::GetAudioDeviceName() const { return impl_->deviceIndex < 0 ? std::string() : impl_->device.name; }

// Also false between tries, while lost sound is still wanted.
bool AudioPassThrough::IsAudioRendering() const { return impl_->parts.pipeline != nullptr; }

void AudioPassThrough::Stop() {
    impl_->stopRetrying();
    impl_->destroyPipeline();
}

AudioLevels AudioPassThrough::GetAudioLevels() const {
    // Streaming threads write the levels; the copy is made before the lock is released.
    std::lock_guard lock(impl_->levelLock);
    return impl_->levels;
}

void AudioPassThrough::SetVUMeterSetting(int, bool) {}
