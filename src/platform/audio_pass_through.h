// The live sound of the media surface: device lists of the sound server, the
// pass-through from an audio capture device to an audio output device with
// input and output levels, balances and mono, and the levels for the VU meters.
// All calls come from the main thread, as every call into the media surface.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/audio_surface.h"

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
    std::string GetAudioDevices() override;
    int GetAudioDevicesCount() override;
    // The inputs of the selected capture device; one entry named after the
    // device, none while no capture device is selected.
    std::string GetAudioInputs() override;
    int GetAudioInputsCount() override;
    std::string GetAudioRenderers() override;
    int GetAudioRenderersCount() override;

    // Selects the capture device (-1: none) and then calls
    // OnAudioDeviceSelected: at once when called on the main thread, else
    // queued to it. A running pass-through moves to the new device.
    void SetAudioDevice(int index) override;
    int GetAudioDevice() const;
    // The selected capture device's name as the operator sees it; empty for none.
    std::string GetAudioDeviceName() const;
    void SetAudioInput(int index) override;
    int GetAudioInput() const;
    // A running pass-through moves to the new output device.
    void SetAudioRenderer(int index) override;
    int GetAudioRenderer() const;

    // Values outside their range are clamped to it. Each takes effect at
    // once, also while the sound passes through.
    void SetAudioInputLevel(int level) override;        // 0 silent .. 65535 full
    void SetAudioInputBalance(int balance) override;    // -32768 left .. 0 centre .. 32767 right
    void SetAudioInputMono(bool mono) override;         // both capture channels mixed into both outputs
    void SetAudioVolume(int volume) override;           // 0 .. 65535
    void SetSpeakerVolume(int volume) override;         // the same value as SetAudioVolume here
    void SetAudioBalance(int balance) override;         // -32768 .. 32767
    void SetSpeakerBalance(int balance) override;       // the same value as SetAudioBalance here
    int GetAudioInputLevel() const;
    int GetAudioInputBalance() const;
    bool GetAudioInputMono() const;
    int GetAudioVolume() const;
    int GetAudioBalance() const;

    // Off stops a running pass-through and makes StartAudioRendering fail.
    void SetAudioDeviceRendering(bool on);
    void SetMuteAudioRendering(bool mute);

    // Starts the pass-through from the selected capture device to the
    // selected output device (the server's default output while none is
    // selected). Non-zero only when sound buffers from the capture device have
    // reached the output; waits for that at most a few seconds. A failure is
    // written to the program log. Until Stop, rendering switched off or no
    // capture device selected, sound that fails to start or stops by itself
    // is tried again, silently, with growing waits, and at once after its
    // device comes back; its return is logged once.
    int StartAudioRendering();
    bool IsAudioRendering() const;
    // Ends the pass-through and its tries to come back; nothing happens when none runs.
    void Stop();

    // Measured while the sound passes through, whether or not a meter shows them.
    AudioLevels GetAudioLevels() const override;
    // The console draws the meters; the levels need no switching on.
    void SetVUMeterSetting(int meter, bool on) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
