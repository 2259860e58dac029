/*
 * Takes the created windows to a running show. It clears the console's captions, applies borders
 * and titles and places the display on its monitor, then sets up the audio and the slide logo. The
 * time thread starts last, so it finds these steps done. A failed placement or thread start
 * returns 1, and a failed placement skips everything after it.
 */
#include "app/start_stage.h"

#include "app/forms.h"
#include "base/player_state.h"
#include "audio/audio_setup.h"
#include "console/console_window.h"
#include "console/splash_screen.h"
#include "display/display_window.h"
#include "platform/caption_panel.h"
#include "platform/video_grabber.h"
#include "schedule/slide_presentation.h"
#include "schedule/time_thread.h"

namespace {

void splashCaption(const char* caption) {
    if (ps.splashOpen && SplashScreen) SplashScreen->setProgressCaption(caption);
}

}  // namespace

int startTheProgram() {
    ps.windowsCreated = 1;
    Form1->iLabel1->setCaption("");
    Form1->iLabel2->setCaption("");
    // Only a positive mode counts as on; the value before any setting is stored is -1.
    if (ps.AUTO_TRANSFER_MODE > 0) Form1->iLabel1->setCaption("Nightly Auto FTP Transfer Enabled");

    applyDisplayBorders();
    Form2->VideoGrabber1->SetVideoDevice(-1);

    Form1->setWindowTitle(QString("%1, Site %2, %3")
                              .arg("Video Player", QString::fromUtf8(ps.SITE_ID_STRING),
                                   QString::fromUtf8(ps.versionText)));
    Form2->setWindowTitle("Video Player");

    splashCaption("Setting Display Monitor Information");
    if (setDisplayMonitor() != 0) return 1;

    setupAudioDevices();
    prepareSlideLogo();

    // A show that is off stays off for the run: nothing to reload.
    if (ps.SLIDE_SHOW == 0) Form1->ReloadSlidesBtn->setEnabled(false);
    if (ps.VIDEO_SHOW == 0) Form1->ReloadVideosBtn->setEnabled(false);

    splashCaption("Starting The Program");
    return startTimeThread() == 0 ? 0 : 1;
}
