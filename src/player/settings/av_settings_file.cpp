/*
 * Moves the operator's audio choices between the controls and a fixed binary record on disk.
 * Reading decodes the record, then checks and applies it in stages, since the valid inputs depend
 * on the capture device already selected. Writing takes the values on screen, encodes them and
 * swaps the finished file into place. Both directions share one field layout, and each returns 0
 * for success or 1 for failure.
 */
#include "player/settings/av_settings_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "common/durable_file.h"
#include "player/base/player_state.h"
#include "player/base/seams.h"
#include "player/base/text_format.h"
#include "player/log/program_log.h"

namespace {

// The shifts work on an unsigned copy, so negative values are well defined and the byte order
// doesn't depend on the machine. For example, 65535 becomes FF FF 00 00 and -1 becomes FF FF FF
// FF.
void put(unsigned char* at, int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Reverses put: the bytes are joined as unsigned, so a set top bit can't overflow a signed shift,
// and FF FF FF FF comes back as -1.
int32_t get(const unsigned char* at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(at[i]) << (8 * i);
    return static_cast<int32_t>(v);
}

int fail(const char* line) {
    writeProgramLog(line);
    return 1;
}

bool inRange(int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; }

}  // namespace

// The array order is the file format: field i lies at byte 4 * i, so outputVolume, at index 6,
// starts at byte 24. Any change here must be matched by the offsets in decodeAvSelection, or saved
// files restore into the wrong controls.
void encodeAvSelection(const AvSelection& s, unsigned char (&record)[kAvRecordSize]) {
    const int32_t fields[8] = {s.audioCaptureDevice, s.audioInput,    s.mono,         s.inputVolume,
                               s.inputBalance,       s.audioRenderer, s.outputVolume, s.outputBalance};
    for (int i = 0; i < 8; ++i) put(record + 4 * i, fields[i]);
}

AvSelection decodeAvSelection(const unsigned char (&record)[kAvRecordSize]) {
    AvSelection s;
    s.audioCaptureDevice = get(record + 0);
    s.audioInput = get(record + 4);
    s.mono = get(record + 8);
    s.inputVolume = get(record + 12);
    s.inputBalance = get(record + 16);
    s.audioRenderer = get(record + 20);
    s.outputVolume = get(record + 24);
    s.outputBalance = get(record + 28);
    return s;
}

int readAudioSelectionFromDisk(AudioControls& controls) {
    if (!controls.windowsExist()) return 1;
    unsigned char record[kAvRecordSize] = {};
    FILE* file = std::fopen(ps.avFilePath, "rb");
    if (file == nullptr) {
        if (ps.DEBUG_LOGGING != 0) {
            writeProgramLog(formatText("Error, readAudioSelectionFromDisk File Not Found %s", ps.avFilePath));
        }
        return 1;
    }
    size_t got = std::fread(record, 1, sizeof record, file);
    std::fclose(file);
    // A short file is refused here, before any control has moved.
    if (got != sizeof record) return fail("readAudioSelectionFromDisk did not fully read");
    const AvSelection s = decodeAvSelection(record);

    if (s.audioCaptureDevice < -1) return fail("readAudioSelectionFromDisk Audio Cap < -1");
    // With three devices, -1 to 2 pass; -1 is also the default in AvSelection.
    if (s.audioCaptureDevice >= controls.audioDevicesCount()) return fail("readAudioSelectionFromDisk Audio Cap Range Error");
    controls.selectCaptureDevice(s.audioCaptureDevice);
    // The surface refills the input list of the new device meanwhile.
    sleepMs(100);

    if (s.audioInput < -1) return fail("readAudioSelectionFromDisk Audio Input < -1");
    // The count belongs to the device selected above, so this check can't move ahead of that
    // selection and the wait. Failure here returns without a log line and leaves the new device
    // selected.
    if (s.audioInput >= controls.audioInputsCount()) return 1;
    controls.selectInput(s.audioInput);

    // The remaining six fields are all checked before the first of them is applied, so one bad
    // value leaves all six controls as they were.
    if (s.mono != 0 && s.mono != 1) return fail("readAudioSelectionFromDisk Mono Out Of Range");
    if (!inRange(s.inputVolume, 0, 65535)) return fail("readAudioSelectionFromDisk Input Volume Out Of Range");
    if (!inRange(s.inputBalance, -32768, 32767)) return fail("readAudioSelectionFromDisk Input Balance Out Of Range");
    if (s.audioRenderer < -1) return fail("readAudioSelectionFromDisk Audio Rend < -1");
    if (s.audioRenderer >= controls.audioRenderersCount()) return fail("readAudioSelectionFromDisk Audio Rend Range Error");
    if (!inRange(s.outputVolume, 0, 65535)) return fail("readAudioSelectionFromDisk Output Volume Out Of Range");
    if (!inRange(s.outputBalance, -32768, 32767)) return fail("readAudioSelectionFromDisk Output Balance Out Of Range");

    controls.setMono(s.mono != 0);
    controls.setInputVolume(s.inputVolume);
    controls.setInputBalance(s.inputBalance);
    controls.selectRenderer(s.audioRenderer);
    controls.setOutputVolume(s.outputVolume);
    controls.setOutputBalance(s.outputBalance);
    return 0;
}

int writeAudioSelectionToDisk(AudioControls& controls) {
    if (!controls.windowsExist()) return 1;
    unsigned char record[kAvRecordSize] = {};
    // A crash or power cut during the save must never leave a short or mixed
    // file: the record goes to a temporary file in the same folder, reaches
    // the device, and only then replaces the old file in one step.
    const std::string temporary = std::string(ps.avFilePath) + ".tmp";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail(formatText("Error, writeAudioSelectionToDisk File Create %s Failed", ps.avFilePath).c_str());
    encodeAvSelection(controls.onScreen(), record);
    // fsync runs only after a complete write; a failure of either keeps the rename below from
    // happening.
    bool written = writeAll(fd, reinterpret_cast<const char*>(record), sizeof record) && ::fsync(fd) == 0;
    // close stands first in the condition so that the descriptor is released even when the write
    // failed.
    written = ::close(fd) == 0 && written;
    if (!written || ::rename(temporary.c_str(), ps.avFilePath) != 0) {
        ::unlink(temporary.c_str());
        return fail(formatText("Error, writeAudioSelectionToDisk Write to %s Failed", ps.avFilePath).c_str());
    }
    // The rename is only a change of the folder: until the folder reaches
    // the device, a power cut after the console said "saved" brings back the
    // old record, or none.
    if (!syncFolder(parentFolder(ps.avFilePath))) {
        // The new record already carries the real name here; the 1 reports that it may not survive
        // a power cut.
        return fail(formatText("Error, writeAudioSelectionToDisk Write to %s Failed", ps.avFilePath).c_str());
    }
    return 0;
}
