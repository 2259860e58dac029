#include "base/audio_surface.h"
#include "base/seams.h"
#include "console/console_audio.h"
#include "console/console_window.h"
#include "platform/range_track_bar.h"

void ConsoleWindow::setupAudioDevices() {
    splashCaption("Setting Audio Information");
    AudioSurface* audio = audioSurface_;
    if (!audio) return;

    replaceComboItems(AudioDeviceComboBox, audio->GetAudioDevices());
    // The list just shown is the one the index refers to; asking the sound
    // server again could count a device that arrived meanwhile.
    if (AudioDeviceComboBox->count() > 0) {
        AudioDeviceComboBox->setCurrentIndex(0);
        audio->SetAudioDevice(0);
    }
    // The inputs of the device just chosen are listed meanwhile.
    sleepMs(100);
    // The output device stays the surface's own until the file or the operator picks one.
    replaceComboItems(OutDeviceComboBox, audio->GetAudioRenderers());
    replaceComboItems(AudioInputComboBox, audio->GetAudioInputs());
    if (AudioInputComboBox->count() > 0) {
        AudioInputComboBox->setCurrentIndex(0);
        audio->SetAudioInput(0);
    }
    setVuMeters(false);
    // The output bar starts below the surface's own level; without a whole
    // A-V file the surface must play at what the bar shows.
    audio->SetAudioVolume(OutVolTrackBar->value());
    audio->SetSpeakerVolume(OutVolTrackBar->value());
    readAudioSelectionFromDisk();
    // Restoring moved track bars and switches, whose handlers set the marker:
    // what was just read is what is saved.
    markAvSettingsSaved();
}
