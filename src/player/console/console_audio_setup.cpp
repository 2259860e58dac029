#include "player/base/audio_surface.h"
#include "player/base/seams.h"
#include "player/console/console_audio.h"
#include "player/console/console_window.h"
#include "player/widgets/range_track_bar.h"

void ConsoleWindow::setupAudioDevices() {
    splashCaption("Setting Audio Information");
    AudioSurface* audio = audioSurface_;
    if (!audio) return;

    replaceComboItems(captureDeviceList, audio->captureDeviceNames());
    // The list just shown is the one the index refers to; asking the sound
    // server again could count a device that arrived meanwhile.
    if (captureDeviceList->count() > 0) {
        captureDeviceList->setCurrentIndex(0);
        audio->selectCaptureDevice(0);
    }
    // The inputs of the device just chosen are listed meanwhile.
    sleepMs(100);
    // The output device stays the surface's own until the file or the operator picks one.
    replaceComboItems(outputDeviceList, audio->outputDeviceNames());
    replaceComboItems(inputList, audio->inputNames());
    if (inputList->count() > 0) {
        inputList->setCurrentIndex(0);
        audio->selectInput(0);
    }
    setVuMeters(false);
    // The output bar starts below the surface's own level; without a whole
    // A-V file the surface must play at what the bar shows.
    audio->setOutputVolume(outputVolumeBar->value());
    readAudioSelectionFromDisk();
    // Restoring moved track bars and switches, whose handlers set the marker:
    // what was just read is what is saved.
    markAvSettingsSaved();
}
