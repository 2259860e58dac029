#include "player/app/start_stage.h"

#include "player/base/player_state.h"
#include "player/base/seams.h"
#include "player/console/console_window.h"
#include "player/display/display_window.h"
#include "player/media/media_surface_widget.h"
#include "player/schedule/slide_presentation.h"
#include "player/schedule/time_thread.h"
#include "player/schedule/video_presentation.h"
#include "player/widgets/caption_panel.h"

int runStartStage(ConsoleWindow& console, DisplayWindow& display) {
    ps.windowsCreated = 1;
    console.transferStatusLine->setCaption("");
    console.showStatusLine->setCaption("");
    if (ps.AUTO_TRANSFER_MODE > 0) console.transferStatusLine->setCaption("Nightly Auto FTP Transfer Enabled");

    display.applyDisplayBorders();

    console.setWindowTitle(QString("%1, Site %2, %3")
                               .arg("Video Player", QString::fromUtf8(ps.SITE_ID_STRING),
                                    QString::fromUtf8(ps.versionText)));
    display.setWindowTitle("Video Player");

    splashCaption("Setting Display Monitor Information");
    if (display.setDisplayMonitor() != 0) return 1;
    // The surface has its final size now; the rest of start-up and the time
    // thread's first wait cover the first video's preroll.
    prepareFirstVideo();

    console.setupAudioDevices();
    prepareSlideSurface();

    // A show that is off stays off for the run: nothing to reload.
    if (ps.SLIDE_SHOW == 0) console.reloadSlidesButton->setEnabled(false);
    if (ps.VIDEO_SHOW == 0) console.reloadVideosButton->setEnabled(false);

    splashCaption("Starting The Program");
    return startTimeThread() == 0 ? 0 : 1;
}
