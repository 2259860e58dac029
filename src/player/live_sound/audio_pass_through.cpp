/*
 * Turns the operator's choices into state kept in Impl and hands the work on the running sound to
 * Impl's pipeline methods. A setter stores its value first and then applies it, so a value set
 * while nothing plays is picked up when the next pipeline is built. Device changes need a new
 * pipeline, whereas volume, balance, mono and mute go into the running one. Calls that end the
 * sound for good also clear the wish for it, or the retry timer would bring it back.
 */
#include "player/live_sound/audio_pass_through.h"

#include <QThread>
#include <algorithm>
#include <gst/gst.h>

#include "player/live_sound/audio_pass_through_impl.h"
#include "player/log/program_log.h"

AudioPassThrough::AudioPassThrough() : impl_(std::make_unique<Impl>()) {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    impl_->owner = this;
    impl_->context = std::make_unique<QObject>();
    impl_->retryTimer = new QTimer(impl_->context.get());
    impl_->retryTimer->setSingleShot(true);
    QObject::connect(impl_->retryTimer, &QTimer::timeout, impl_->context.get(), [d = impl_.get()] { d->retry(); });
    // Word of a removed device comes on the monitor's thread; the
    // pass-through is the main thread's.
    impl_->monitor = std::make_unique<AudioDeviceMonitor>([d = impl_.get()](const std::string& serverName,
                                                                            const std::string& name) {
        // The names are copied into the queued call, since the references need not outlive the
        // handler.
        QMetaObject::invokeMethod(
            d->context.get(), [d, serverName, name] { d->onDeviceRemoved(serverName, name); }, Qt::QueuedConnection);
    });
    // Filled here so that an index given before any list has been read already refers to
    // something.
    impl_->captureDevices = impl_->monitor->devices(AudioDeviceKind::Capture);
    impl_->renderers = impl_->monitor->devices(AudioDeviceKind::Output);
}

AudioPassThrough::~AudioPassThrough() {
    impl_->stopRetrying();
    impl_->destroyPipeline();
    // The monitor's word is queued to the context, which must outlive it.
    impl_->monitor.reset();
    // Takes the retry timer and calls still queued with it, while the Impl they point to is still
    // alive.
    impl_->context.reset();
}

std::string AudioPassThrough::captureDeviceNames() {
    impl_->captureDevices = impl_->monitor->devices(AudioDeviceKind::Capture);
    return joinNames(impl_->captureDevices);
}

int AudioPassThrough::captureDeviceCount() {
    impl_->captureDevices = impl_->monitor->devices(AudioDeviceKind::Capture);
    return static_cast<int>(impl_->captureDevices.size());
}

std::string AudioPassThrough::inputNames() { return impl_->deviceIndex >= 0 ? impl_->device.name : ""; }

int AudioPassThrough::inputCount() { return impl_->deviceIndex >= 0 ? 1 : 0; }

std::string AudioPassThrough::outputDeviceNames() {
    impl_->renderers = impl_->monitor->devices(AudioDeviceKind::Output);
    return joinNames(impl_->renderers);
}

int AudioPassThrough::outputDeviceCount() {
    impl_->renderers = impl_->monitor->devices(AudioDeviceKind::Output);
    return static_cast<int>(impl_->renderers.size());
}

void AudioPassThrough::selectCaptureDevice(int index) {
    Impl& d = *impl_;
    // With two devices, index 2 is logged and becomes -1; a negative index means none and is not
    // logged.
    if (index >= static_cast<int>(d.captureDevices.size())) {
        writeProgramLog("SetAudioDevice Index " + std::to_string(index) + " Out Of Range");
        index = -1;
    }
    d.deviceIndex = index < 0 ? -1 : index;
    // A copy, so rereading the list cannot change which device a later retry opens.
    d.device = d.deviceIndex >= 0 ? d.captureDevices[d.deviceIndex] : AudioDevice{};
    d.inputIndex = -1;
    // With a device still selected the retries go on, and the next one opens the new device.
    if (d.deviceIndex < 0) d.stopRetrying();
    if (d.parts.pipeline) {
        if (d.deviceIndex < 0) {
            d.destroyPipeline();
            writeProgramLog("AudioPassThrough Stopped: No Audio Capture Device Selected");
        } else {
            // Goes through startLiveSound, so this call can block until sound arrives or the start
            // limit passes.
            d.restartIfRunning();
        }
    }
    if (QThread::currentThread() == d.context->thread()) {
        if (onCaptureDeviceChanged) onCaptureDeviceChanged();
    } else {
        QMetaObject::invokeMethod(
            d.context.get(), [this] { if (onCaptureDeviceChanged) onCaptureDeviceChanged(); }, Qt::QueuedConnection);
    }
}

int AudioPassThrough::selectedCaptureDevice() const { return impl_->deviceIndex; }

void AudioPassThrough::selectInput(int index) {
    // The only input of a device is the device itself: there is nothing to
    // switch, only the selection to keep.
    impl_->inputIndex = (index >= 0 && index < inputCount()) ? index : -1;
}

int AudioPassThrough::selectedInput() const { return impl_->inputIndex; }

void AudioPassThrough::selectOutputDevice(int index) {
    Impl& d = *impl_;
    if (index >= static_cast<int>(d.renderers.size())) {
        writeProgramLog("SetAudioRenderer Index " + std::to_string(index) + " Out Of Range");
        index = -1;
    }
    d.rendererIndex = index < 0 ? -1 : index;
    d.renderer = d.rendererIndex >= 0 ? d.renderers[d.rendererIndex] : AudioDevice{};
    // While a retry is pending no pipeline runs, so nothing happens here; the retry uses the new
    // choice.
    d.restartIfRunning();
}

int AudioPassThrough::selectedOutputDevice() const { return impl_->rendererIndex; }

void AudioPassThrough::setInputVolume(int level) {
    // Applied as a fraction of 65535, so 32768 gives a factor of about 0.5.
    impl_->inputLevel = std::clamp(level, 0, 65535);
    impl_->applyInput();
}

void AudioPassThrough::setInputBalance(int balance) {
    // Each side is divided by its own limit, so -32768 gives exactly -1 and 32767 exactly 1.
    impl_->inputBalance = std::clamp(balance, -32768, 32767);
    impl_->applyInput();
}

void AudioPassThrough::setInputMono(bool mono) {
    impl_->mono = mono;
    impl_->applyInput();
}

void AudioPassThrough::setOutputVolume(int volume) {
    impl_->outputVolume = std::clamp(volume, 0, 65535);
    impl_->applyOutput();
}

void AudioPassThrough::setOutputBalance(int balance) {
    impl_->outputBalance = std::clamp(balance, -32768, 32767);
    impl_->applyOutput();
}

int AudioPassThrough::inputVolume() const { return impl_->inputLevel; }
int AudioPassThrough::inputBalance() const { return impl_->inputBalance; }
bool AudioPassThrough::inputMono() const { return impl_->mono; }
int AudioPassThrough::outputVolume() const { return impl_->outputVolume; }
int AudioPassThrough::outputBalance() const { return impl_->outputBalance; }

void AudioPassThrough::allowLiveSound(bool on) {
    // Switching on only lifts the bar; sound stopped by switching off needs a new startLiveSound.
    impl_->deviceRendering = on;
    if (!on) {
        impl_->stopRetrying();
        impl_->destroyPipeline();
    }
}

void AudioPassThrough::muteLiveSound(bool mute) {
    // Kept apart from the output volume, so unmuting returns to the level last set.
    impl_->muted = mute;
    impl_->applyOutput();
}

bool AudioPassThrough::startLiveSound() {
    Impl& d = *impl_;
    // startPipeline expects no pipeline, and the new generation makes late errors of the old one
    // count for nothing.
    d.destroyPipeline();
    d.stopRetrying();
    if (!d.deviceRendering) {
        writeProgramLog("StartAudioRendering Audio Device Rendering Is Off");
        return false;
    }
    if (d.deviceIndex < 0) {
        writeProgramLog("StartAudioRendering No Audio Capture Device Selected");
        return false;
    }
    // Set before the start, because startPipeline clears it when the pipeline cannot be built, and
    // soundLost then schedules no retry.
    d.wanted = true;
    std::string why;
    if (d.startPipeline(&why)) return true;
    if (!why.empty()) writeProgramLog(why);
    d.soundLost();
    return false;
}

std::string AudioPassThrough::captureDeviceName() const { return impl_->deviceIndex < 0 ? std::string() : impl_->device.name; }

// Also false between retries, while the sound is still wanted.
bool AudioPassThrough::isPassingSoundThrough() const { return impl_->parts.pipeline != nullptr; }

void AudioPassThrough::stop() {
    impl_->stopRetrying();
    impl_->destroyPipeline();
}

AudioLevels AudioPassThrough::soundLevels() const {
    // Streaming threads write the levels, so the copy is made under the lock to keep left, right
    // and serial from one measurement.
    std::lock_guard lock(impl_->levelLock);
    return impl_->levels;
}

