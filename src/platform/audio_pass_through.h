// The live sound of the media surface: device lists of the sound server, the
// pass-through from an audio capture device to an audio output device with
// input and output levels, balances and mono, and the two VU meters.
// All calls come from the main thread, as every call into the media surface.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/audio_surface.h"

class QWidget;

// Peak levels of the sound on its way to the output, in dB below full scale
// (0 is full scale, kSilenceDb when nothing was measured).
struct AudioLevels {
    static constexpr double kSilenceDb = -120.0;
    double leftDb = kSilenceDb;
    double rightDb = kSilenceDb;
    // Counts level measurements since construction, so that a reader can wait
    // for one taken after a change of setting.
    unsigned long serial = 0;
};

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
    // written to the program log.
    int StartAudioRendering();
    bool IsAudioRendering() const;
    // Ends the pass-through; nothing happens when none runs.
    void Stop();

    AudioLevels GetAudioLevels() const;

    // Meter 0 shows the left channel, meter 1 the right one, as an analog
    // needle meter filling `panel`; nullptr removes the meter.
    void SetVUMeterSetting(int meter, QWidget* panel) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
