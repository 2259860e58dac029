// Entry point: splash, begin of job, windows, start stage, message loop, shutdown.
#include <exception>
#include <new>

#include "player/app/heap_settings.h"
#include "player/app/qt_platform.h"
#include "player/app/screen_picture.h"
#include "player/app/service_notifier.h"
#include "player/app/start_stage.h"
#include "player/app/termination_signals.h"
#include "player/base/player_state.h"
#include "player/base/seams.h"
#include "player/console/about_box.h"
#include "player/console/console_window.h"
#include "player/console/save_query_window.h"
#include "player/console/splash_screen.h"
#include "player/content_sync/content_look.h"
#include "player/display/display_window.h"
#include "player/display/monitor_info_window.h"
#include "player/ftp_client/curl_transfer_client.h"
#include "player/life_cycle/life_cycle.h"
#include "player/media/media_surface_widget.h"
#include "player/upload/ftp_steps.h"
#include "player/upload/status_upload.h"

namespace {

// The splash closes itself (it deletes on close); the hooks must not reach it after.
SplashScreen* splash = nullptr;

// What the core needs before any window but the splash exists; the windows'
// parts join once they are created.
Seams startUpSeams() {
    Seams seams;
    useQtPlatform(seams);
    useServiceManager(seams);
    seams.splashCaption = [](const char* caption) {
        if (ps.splashOpen && splash) splash->setProgressCaption(caption);
    };
    seams.closeSplash = [] {
        if (splash) splash->close();
        splash = nullptr;
    };
    return seams;
}

}  // namespace

int main(int argc, char** argv) {
    blockTerminationSignals();
    keepLargeBlocksOutOfTheHeap();
    PlayerApplication app(argc, argv);
    PlayerApplication::setApplicationName("Video Player");
    PlayerApplication::setQuitOnLastWindowClosed(false);
    installSeams(startUpSeams());
    handleTerminationSignals();

    try {
        splash = new SplashScreen;
    } catch (const std::bad_alloc&) {
        showMessageBox(kBoxError, "PROGRAM FAILED TO CREATE SPLASH SCREEN");
        return 1;
    }
    splash->show();
    splash->repaint();
    PlayerApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    const int begun = startUp();
    // A service manager that stops the player during start-up gets the
    // orderly end and success, whatever start-up had come to.
    if (begun != 0 || ps.terminationRequested) {
        // A signal that came while start-up kept the event loop away still
        // gets its log line.
        PlayerApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        shutDown();
        return ps.terminationRequested ? 0 : 1;
    }

    try {
        // The display window comes first: the console drives its surface's live sound.
        auto* display = new DisplayWindow;
        auto* console = new ConsoleWindow(&display->surfaceWidget->liveSound());
        closeOnTerminationSignals([console] { console->close(); });
        console->setDisplay(display);
        changeSeams([&](Seams& seams) {
            // Never freed: a transfer thread that shutdown gave up on may still hold it.
            seams.ftpClient = new CurlTransferClient(CurlTransferClient::Limits{}, transferSecurityFromSettings);
            seams.ftpDisconnect = [] {
                ftpDisconnect();
                statusDisconnectForShutdown();
                contentDisconnectForShutdown();
            };
            seams.screenPicture = [display](int maxWidth) { return windowPictureJpeg(*display, maxWidth); };
            seams.liveSound = [display](std::string& device) {
                return liveSoundState(display->surfaceWidget->liveSound(), device);
            };
            seams.stopSurface = [display] { display->surfaceWidget->stop(); };
            seams.closePlayer = [console] { console->close(); };
            seams.mediaSurface = display->surfaceWidget;
            seams.consoleStatus = console;
        });
        // Created visible: its first showing arms the placement timer.
        display->show();
        auto* about = new AboutBox(console, [display] { return display->surfaceWidget->surfaceVersionText(); });
        auto* monitors = new MonitorInfoWindow(console, display->surfaceWidget);
        auto* saveQuery = new SaveQueryWindow(console);
        console->setDialogs(about, monitors, saveQuery);
        bool started = runStartStage(*console, *display) == 0;
        if (splash) splash->hide();
        if (started && !ps.terminationRequested) {
            console->show();
            notifyServiceManager(ServiceState::Ready);
            PlayerApplication::exec();
        }
        shutDown();
    } catch (const std::exception& e) {
        PlayerApplication::failed = 1;
        showExceptionBox(e.what());
        shutDown();
    } catch (...) {
        PlayerApplication::failed = 1;
        showExceptionBox("");
        shutDown();
    }
    // A player ended by an exception reports it, so that its service
    // manager, which restarts it only on failure, brings the show back; one
    // closed by a restart command asks for the start it was promised.
    if (PlayerApplication::failed != 0) return 1;
    return ps.restartRequested != 0 ? kRestartExitCode : 0;
}
