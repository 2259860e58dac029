// The inner state of the live sound's pass-through, shared by the public
// face (audio_pass_through.cpp: devices, levels, settings) and the running
// pipeline's life (audio_pass_through_pipeline.cpp: start, errors, retries).
// Everything here belongs to the main thread unless marked otherwise.
#pragma once

#include <QObject>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <gst/gst.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "player/live_sound/audio_devices.h"
#include "player/live_sound/audio_pass_through.h"
#include "player/live_sound/audio_pipeline.h"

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
    // The generation whose pipeline posted an error; startLiveSound
    // blocks the main thread and so looks here instead of waiting for it.
    std::atomic<unsigned> failedGeneration{~0u};
    std::string lastError;  // under levelLock

    mutable std::mutex levelLock;
    AudioLevels levels;

    // Owns queued work on the main thread; deleting it drops work still
    // queued for a dead pass-through.
    std::unique_ptr<QObject> context;

    // The show wants live sound: set by a start, cleared by stop, by
    // rendering switched off and by no capture device selected.
    bool wanted = false;
    // Its loss was logged and its return is still to be logged.
    bool lost = false;
    int retryDelayMs = kFirstRetryMs;
    std::chrono::steady_clock::time_point startedAt;
    QTimer* retryTimer = nullptr;  // owned by context

    // Settings into a running pipeline; nothing while none runs.
    void applyInput();
    void applyOutput();
    void destroyPipeline();

    // Bus messages come on streaming threads; errors and lost devices are
    // handed to the main thread.
    static GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer data);
    void takeLevels(GstMessage* message);
    void takeError(GstMessage* message);
    void onPipelineError(unsigned gen, const std::string& text);
    void onDeviceRemoved(const std::string& serverName, const std::string& name);

    // The loss was logged where it happened; the tries after it are silent
    // until one succeeds, so a device that stays away costs no log lines.
    void soundLost();
    void stopRetrying();
    bool devicesPresent();
    void retry();

    static GstPadProbeReturn countBuffer(GstPad*, GstPadProbeInfo*, gpointer data);
    bool buildPipeline();
    // Waits until sound has reached the output element of a playing
    // pipeline; false on an error or when the limit passes.
    bool waitForSound(std::string* why);
    // Starts the pipeline on the selected devices. On failure `why` holds
    // the line for the program log, empty when the failure logged itself;
    // a failure that no later try can mend also ends the wish for sound.
    // Called with no pipeline: both callers have none by then.
    bool startPipeline(std::string* why);
    void restartIfRunning();
};
