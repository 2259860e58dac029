// What the console's audio controls need of the media surface: the device
// lists of the moment, the values each control sends, and the levels that
// its VU meters show.
// The live sound of the display's surface provides it; tests put a recording
// one in its place to see what was sent, and when.
#pragma once

#include <functional>
#include <string>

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

    // Meter 0 (left) or 1 (right) is shown or no longer shown; the console
    // draws the meters from GetAudioLevels.
    virtual void SetVUMeterSetting(int meter, bool on) = 0;
    virtual AudioLevels GetAudioLevels() const = 0;

    std::function<void()> OnAudioDeviceSelected;
};
