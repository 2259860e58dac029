#include "audio/audio_setup.h"

#include "app/forms.h"
#include "base/seams.h"
#include "base/player_state.h"
#include "audio/audio_controls.h"
#include "base/audio_surface.h"
#include "console/console_window.h"
#include "console/splash_screen.h"

void setupAudioDevices() {
    if (ps.splashOpen && SplashScreen) SplashScreen->setProgressCaption("Setting Audio Information");
    if (!Form1) return;
    AudioSurface* audio = Form1->audioSurface();
    if (!audio) return;

    replaceComboItems(Form1->AudioDeviceComboBox, audio->GetAudioDevices());
    // The list just shown is the one the index refers to; asking the sound
    // server again could count a device that arrived meanwhile.
    if (Form1->AudioDeviceComboBox->count() > 0) {
        Form1->AudioDeviceComboBox->setCurrentIndex(0);
        audio->SetAudioDevice(0);
    }
    // The inputs of the device just chosen are listed meanwhile.
    sleepMs(100);
    // The output device stays the surface's own until the file or the operator picks one.
    replaceComboItems(Form1->OutDeviceComboBox, audio->GetAudioRenderers());
    replaceComboItems(Form1->AudioInputComboBox, audio->GetAudioInputs());
    if (Form1->AudioInputComboBox->count() > 0) {
        Form1->AudioInputComboBox->setCurrentIndex(0);
        audio->SetAudioInput(0);
    }
    Form1->setVuMeters(false);
    readAudioSelectionFromDisk();
    // Restoring moved track bars and switches, whose handlers set the marker:
    // what was just read is what is saved.
    Form1->markAvSettingsSaved();
}
