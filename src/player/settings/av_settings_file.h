// The A-V settings file Tovashel.Av: the operator's eight audio choices as one
// 32-byte record of signed 32-bit little-endian integers, written on request
// and restored once at start-up.
#pragma once

#include <cstdint>

struct AvSelection {
    int32_t audioCaptureDevice = -1;
    int32_t audioInput = -1;
    int32_t mono = 0;
    int32_t inputVolume = 0;
    int32_t inputBalance = 0;
    int32_t audioRenderer = -1;
    int32_t outputVolume = 0;
    int32_t outputBalance = 0;
};

constexpr int kAvRecordSize = 32;

void encodeAvSelection(const AvSelection& selection, unsigned char (&record)[kAvRecordSize]);
AvSelection decodeAvSelection(const unsigned char (&record)[kAvRecordSize]);

// The console's audio controls and the surface values behind them, as the
// restore and the save need them. Each setter moves the control and sends
// the value to the media surface, as an operator's change would.
class AudioControls {
public:
    virtual ~AudioControls() = default;
    virtual bool windowsExist() = 0;
    virtual int audioDevicesCount() = 0;
    virtual int audioInputsCount() = 0;  // of the capture device selected now
    virtual int audioRenderersCount() = 0;
    virtual void selectCaptureDevice(int index) = 0;
    virtual void selectInput(int index) = 0;
    virtual void setMono(bool on) = 0;
    virtual void setInputVolume(int32_t level) = 0;
    virtual void setInputBalance(int32_t balance) = 0;
    virtual void selectRenderer(int index) = 0;
    virtual void setOutputVolume(int32_t volume) = 0;
    virtual void setOutputBalance(int32_t balance) = 0;
    // The values on screen, not values read back from the surface.
    virtual AvSelection onScreen() = 0;
};

// 0 when the whole record was valid and applied; 1 otherwise, with what was
// applied before the first invalid field left in place.
int readAudioSelectionFromDisk(AudioControls& controls);
// 0 when the record was written whole.
int writeAudioSelectionToDisk(AudioControls& controls);
