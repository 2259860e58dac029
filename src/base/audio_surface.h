// What the console's audio controls need of the media surface: the device
// lists of the moment, the values each control sends, and the two VU meters.
// The live sound of the display's surface provides it; tests put a recording
// one in its place to see what was sent, and when.
#pragma once

#include <functional>
#include <string>

class QWidget;

class AudioSurface {
public:
    virtual ~AudioSurface() = default;

    // Names joined by '\n', "" when empty. The inputs are those of the
    // capture device selected now.
    virtual std::string GetAudioDevices() = 0;
    virtual int GetAudioDevicesCount() = 0;
    virtual std::string GetAudioInputs() = 0;
    virtual int GetAudioInputsCount() = 0;
    virtual std::string GetAudioRenderers() = 0;
    virtual int GetAudioRenderersCount() = 0;

    // Each takes effect at once, also while the sound passes through.
    // Choosing a capture device raises OnAudioDeviceSelected.
    virtual void SetAudioDevice(int index) = 0;
    virtual void SetAudioInput(int index) = 0;
    virtual void SetAudioRenderer(int index) = 0;
    virtual void SetAudioInputMono(bool mono) = 0;
    virtual void SetAudioInputLevel(int level) = 0;
    virtual void SetAudioInputBalance(int balance) = 0;
    virtual void SetAudioVolume(int volume) = 0;
    virtual void SetSpeakerVolume(int volume) = 0;
    virtual void SetAudioBalance(int balance) = 0;
    virtual void SetSpeakerBalance(int balance) = 0;

    // Meter 0 (left) or 1 (right) drawn into `panel`; nullptr detaches it.
    virtual void SetVUMeterSetting(int meter, QWidget* panel) = 0;

    std::function<void()> OnAudioDeviceSelected;
};
