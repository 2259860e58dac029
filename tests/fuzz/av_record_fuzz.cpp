// The A-V settings file on any bytes, against audio devices in counts the
// first three bytes choose. A record that restores whole has put only values
// the controls accept, and saved again it gives back the same 32 bytes; a
// short file restores nothing and says so once.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "player/base/player_state.h"
#include "player/settings/av_settings_file.h"

namespace {

// Created once in LLVMFuzzerInitialize and kept for the whole process; each input calls reset() on
// it instead of building a new one.
FuzzFolder* folder = nullptr;

// Controls that keep what they were given, as the console's do.
class Controls : public AudioControls {
public:
    // The counts stay fixed for one input. The number of inputs does not depend on which device is
    // selected, unlike in a real console.
    Controls(int devices, int inputs, int renderers) : devices_(devices), inputs_(inputs), renderers_(renderers) {}
    bool windowsExist() override { return true; }
    int audioDevicesCount() override { return devices_; }
    int audioInputsCount() override { return inputs_; }
    int audioRenderersCount() override { return renderers_; }
    void selectCaptureDevice(int index) override { shown.audioCaptureDevice = index; }
    void selectInput(int index) override { shown.audioInput = index; }
    void setMono(bool on) override { shown.mono = on ? 1 : 0; }
    void setInputVolume(int32_t level) override { shown.inputVolume = level; }
    void setInputBalance(int32_t balance) override { shown.inputBalance = balance; }
    void selectRenderer(int index) override { shown.audioRenderer = index; }
    void setOutputVolume(int32_t volume) override { shown.outputVolume = volume; }
    void setOutputBalance(int32_t balance) override { shown.outputBalance = balance; }
    // The save reads its values from here, so a restore followed by a save carries the record
    // through the same struct.
    AvSelection onScreen() override { return shown; }

    // Start values that a refused record may leave in place; they are compared with the file just
    // when the restore returns 0.
    AvSelection shown{0, 0, 0, 32768, 0, 0, 16384, 0};

private:
    int devices_, inputs_, renderers_;
};

// Reads a field without the code under test, so a mistake shared by its decoder and encoder still
// shows. Each byte is widened to unsigned before the shift, as shifting a high byte into the sign
// bit of an int is best avoided. The bytes 9C FF FF FF give 0xFFFFFF9C, which is -100.
int32_t littleEndian(const uint8_t* at) {
    return static_cast<int32_t>(static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
                                static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24);
}

// Both ends are included.
bool between(int32_t v, int32_t low, int32_t high) { return v >= low && v <= high; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    folder = new FuzzFolder;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    // Each count is 0 to 3. A first byte of 6 gives 2 devices, so the valid device indexes are -1,
    // 0 and 1; with a count of 0, just -1 is left.
    const int devices = data[0] % 4, inputs = data[1] % 4, renderers = data[2] % 4;
    const uint8_t* file = data + 3;
    const size_t fileSize = size - 3;
    folder->reset();
    writeFile(ps.avFilePath, file, fileSize);

    Controls controls(devices, inputs, renderers);
    const int restored = readAudioSelectionFromDisk(controls);
    const std::vector<std::string> lines = folder->logTexts();
    require(folder->boxes().empty(), "a box from the restore");
    require(lines.size() <= 1, "the restore wrote " + std::to_string(lines.size()) + " lines");

    if (fileSize < kAvRecordSize) {
        require(restored == 1 && lines == std::vector<std::string>{"readAudioSelectionFromDisk did not fully read"},
                "a short file was not refused as such");
        return 0;
    }

    // This check comes before the return for refused records, so the conversion must be lossless
    // even for values that the controls would not accept. Bytes after the record are left out.
    unsigned char record[kAvRecordSize];
    std::memcpy(record, file, kAvRecordSize);
    unsigned char again[kAvRecordSize];
    encodeAvSelection(decodeAvSelection(record), again);
    require(std::memcmp(record, again, kAvRecordSize) == 0, "decoding and encoding changed the record");
    // A full-length record may still be refused, for example for an index past the device count.
    // What the controls hold then is not checked.
    if (restored != 0) return 0;

    const AvSelection& s = controls.shown;
    // The order here must follow the record's layout, because field i is compared with the four
    // bytes at offset 4 * i: the input volume, field 3, sits at bytes 12 to 15.
    const int32_t fields[8] = {s.audioCaptureDevice, s.audioInput,    s.mono,         s.inputVolume,
                               s.inputBalance,       s.audioRenderer, s.outputVolume, s.outputBalance};
    for (int i = 0; i < 8; ++i) {
        require(fields[i] == littleEndian(file + 4 * i), "field " + std::to_string(i) + " restored another value");
    }
    require(between(s.audioCaptureDevice, -1, devices - 1) && between(s.audioInput, -1, inputs - 1) &&
                between(s.mono, 0, 1) && between(s.inputVolume, 0, 65535) && between(s.inputBalance, -32768, 32767) &&
                between(s.audioRenderer, -1, renderers - 1) && between(s.outputVolume, 0, 65535) &&
                between(s.outputBalance, -32768, 32767),
            "a value out of its control's range was restored");
    require(lines.empty(), "a whole restore wrote a line");

    // The save must replace the file, not write over its start: after a 40-byte input the file has
    // to be exactly one record long.
    require(writeAudioSelectionToDisk(controls) == 0, "the save failed");
    const std::string saved = readFile(ps.avFilePath);
    require(saved.size() == kAvRecordSize && std::memcmp(saved.data(), file, kAvRecordSize) == 0,
            "the saved record differs from the one restored");
    return 0;
}
