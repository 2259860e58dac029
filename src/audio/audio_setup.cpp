#include "audio/audio_setup.h"

#include "app/forms.h"
#include "app/platform.h"
#include "app/player_state.h"
#include "console/splash_screen.h"
#include "display/display_window.h"
#include "platform/video_grabber.h"

void setupAudioDevices() {
    if (ps.splashOpen && SplashScreen) SplashScreen->setProgressCaption("Setting Audio Information");
    if (!Form2) return;
    AudioPassThrough& audio = Form2->VideoGrabber1->Audio();
    if (audio.GetAudioDevicesCount() > 0) audio.SetAudioDevice(0);
    // The inputs of the device just chosen are listed meanwhile.
    sleepMs(100);
    if (audio.GetAudioInputsCount() > 0) audio.SetAudioInput(0);
}
