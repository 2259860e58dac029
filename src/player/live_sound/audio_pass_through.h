// The live sound of the media surface: device lists of the sound server, the
// pass-through from an audio capture device to an audio output device with
// input and output levels, balances and mono, and the levels for the VU meters.
// All calls come from the main thread, as every call into the media surface.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "player/base/audio_surface.h"

class AudioPassThrough : public AudioSurface {
public:
    AudioPassThrough();
    ~AudioPassThrough() override;
    AudioPassThrough(const AudioPassThrough&) = delete;
    AudioPassThrough& operator=(const AudioPassThrough&) = delete;

    // Lists are names joined by '\n' (no newline after the last one, "" when
    // empty), in the sound server's order. Reading a list or its count takes
    // the server's current devices; indices given to the setters refer to the
    // list read last.
    std::string captureDeviceNames() override;
    int captureDeviceCount() override;
    // The inputs of the selected capture device; one entry named after the
    // device, none while no capture device is selected.
    std::string inputNames() override;
    int inputCount() override;
    std::string outputDeviceNames() override;
    int outputDeviceCount() override;

    // Selects the capture device (-1: none) and then calls
    // onCaptureDeviceChanged: at once when called on the main thread, else
    // queued to it. A running pass-through moves to the new device.
    void selectCaptureDevice(int index) override;
    int selectedCaptureDevice() const;
    // The selected capture device's name as the operator sees it; empty for none.
    std::string captureDeviceName() const;
    void selectInput(int index) override;
    int selectedInput() const;
    // A running pass-through moves to the new output device.
    void selectOutputDevice(int index) override;
    int selectedOutputDevice() const;

    // Values outside their range are clamped to it. Each takes effect at
    // once, also while the sound passes through.
    void setInputVolume(int level) override;        // 0 silent .. 65535 full
    void setInputBalance(int balance) override;    // -32768 left .. 0 centre .. 32767 right
    void setInputMono(bool mono) override;         // both capture channels mixed into both outputs
    void setOutputVolume(int volume) override;           // 0 .. 65535
    void setOutputBalance(int balance) override;         // -32768 .. 32767
    int inputVolume() const;
    int inputBalance() const;
    bool inputMono() const;
    int outputVolume() const;
    int outputBalance() const;

    // Off stops a running pass-through and makes startLiveSound fail.
    void allowLiveSound(bool on);
    void muteLiveSound(bool mute);

    // Starts the pass-through from the selected capture device to the
    // selected output device (the server's default output while none is
    // selected). True only when sound buffers from the capture device have
    // reached the output; waits for that at most a few seconds. A failure is
    // written to the program log. Until stop, rendering switched off or no
    // capture device selected, sound that fails to start or stops by itself
    // is tried again, silently, with growing waits, and at once after its
    // device comes back; its return is logged once.
    bool startLiveSound();
    bool isPassingSoundThrough() const;
    // Ends the pass-through and its tries to come back; nothing happens when none runs.
    void stop();

    // Measured while the sound passes through, whether or not a meter shows them.
    AudioLevels soundLevels() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
