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
    virtual std::string captureDeviceNames() = 0;
    virtual int captureDeviceCount() = 0;
    virtual std::string inputNames() = 0;
    virtual int inputCount() = 0;
    virtual std::string outputDeviceNames() = 0;
    virtual int outputDeviceCount() = 0;

    // Each takes effect at once, also while the sound passes through.
    // Choosing a capture device raises onCaptureDeviceChanged.
    virtual void selectCaptureDevice(int index) = 0;
    virtual void selectInput(int index) = 0;
    virtual void selectOutputDevice(int index) = 0;
    virtual void setInputMono(bool mono) = 0;
    virtual void setInputVolume(int level) = 0;
    virtual void setInputBalance(int balance) = 0;
    virtual void setOutputVolume(int volume) = 0;
    virtual void setOutputBalance(int balance) = 0;

    // Measured whether or not the console shows its meters.
    virtual AudioLevels soundLevels() const = 0;

    std::function<void()> onCaptureDeviceChanged;
};
