// The running pipeline's life: its start and the wait for sound, its
// errors and lost devices, and the tries to bring it back.
#include "player/live_sound/audio_pass_through_impl.h"

#include <algorithm>
#include <thread>

#include "player/log/program_log.h"

namespace {

// Balance as a pan position: -1 full left, 0 centre, 1 full right.
double panOf(int balance) { return balance < 0 ? balance / 32768.0 : balance / 32767.0; }

}  // namespace

void AudioPassThrough::Impl::applyInput() {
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

void AudioPassThrough::Impl::applyOutput() {
    if (!parts.pipeline) return;
    g_object_set(parts.outputVolume, "volume", outputVolume / 65535.0, "mute", muted ? TRUE : FALSE, nullptr);
    g_object_set(parts.outputPan, "panorama", static_cast<gfloat>(panOf(outputBalance)), nullptr);
}

void AudioPassThrough::Impl::destroyPipeline() {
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

GstBusSyncReply AudioPassThrough::Impl::onBusMessage(GstBus*, GstMessage* message, gpointer data) {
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

void AudioPassThrough::Impl::takeLevels(GstMessage* message) {
    AudioLevels measured;
    if (!readLevels(message, &measured)) return;
    std::lock_guard lock(levelLock);
    levels.leftDb = measured.leftDb;
    levels.rightDb = measured.rightDb;
    ++levels.serial;
}

void AudioPassThrough::Impl::takeError(GstMessage* message) {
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

void AudioPassThrough::Impl::onPipelineError(unsigned gen, const std::string& text) {
    if (gen != generation.load() || !parts.pipeline) return;
    destroyPipeline();
    writeProgramLog("AudioPassThrough Stopped: " + text);
    soundLost();
}

void AudioPassThrough::Impl::onDeviceRemoved(const std::string& serverName, const std::string& name) {
    if (!parts.pipeline) return;
    bool ours = serverName == device.serverName || (rendererIndex >= 0 && serverName == renderer.serverName);
    if (!ours) return;
    destroyPipeline();
    writeProgramLog("AudioPassThrough Stopped: Device Gone: " + name);
    soundLost();
}

// The loss was logged where it happened; the tries after it are silent
// until one succeeds, so a device that stays away costs no log lines.
void AudioPassThrough::Impl::soundLost() {
    if (!wanted) return;
    if (std::chrono::steady_clock::now() - startedAt >= kSteadyRun) retryDelayMs = kFirstRetryMs;
    lost = true;
    retryTimer->start(retryDelayMs);
}

void AudioPassThrough::Impl::stopRetrying() {
    wanted = false;
    lost = false;
    retryDelayMs = kFirstRetryMs;
    if (retryTimer) retryTimer->stop();
}

bool AudioPassThrough::Impl::devicesPresent() {
    return monitor->present(device, AudioDeviceKind::Capture) &&
           (rendererIndex < 0 || monitor->present(renderer, AudioDeviceKind::Output));
}

void AudioPassThrough::Impl::retry() {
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

GstPadProbeReturn AudioPassThrough::Impl::countBuffer(GstPad*, GstPadProbeInfo*, gpointer data) {
    ++static_cast<Impl*>(data)->buffersAtOutput;
    return GST_PAD_PROBE_OK;
}

bool AudioPassThrough::Impl::buildPipeline() {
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
bool AudioPassThrough::Impl::waitForSound(std::string* why) {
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
bool AudioPassThrough::Impl::startPipeline(std::string* why) {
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

void AudioPassThrough::Impl::restartIfRunning() {
    if (!parts.pipeline) return;
    destroyPipeline();
    owner->startLiveSound();
}
