// Entry point: splash, begin of job, windows, start stage, message loop, shutdown.
#include <exception>
#include <new>

#include "app/forms.h"
#include "app/job.h"
#include "base/seams.h"
#include "base/player_state.h"
#include "app/qt_platform.h"
#include "app/start_stage.h"
#include "app/termination_signals.h"
#include "console/about_box.h"
#include "console/console_window.h"
#include "console/save_query_window.h"
#include "console/splash_screen.h"
#include "display/grabber_surface.h"
#include "display/display_window.h"
#include "display/monitor_info_window.h"
#include "platform/caption_panel.h"
#include "platform/video_grabber.h"
#include "transfer/ftp_steps.h"
#include "transfer/poco_ftp_client.h"
#include "transfer/xfer_thread.h"

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    TApplication::setApplicationName("Video Player");
    // Qt would otherwise end the message loop when the last visible window closes; here the loop
    // runs until something quits it explicitly.
    TApplication::setQuitOnLastWindowClosed(false);
    installQtPlatform();

    // The splash hooks go in before beginOfJob, which runs while the splash is the only window.
    jobHooks().splashCaption = [](const char* caption) {
        if (ps.splashOpen && SplashScreen) SplashScreen->setProgressCaption(caption);
    };
    jobHooks().closeSplash = [] {
        if (SplashScreen) SplashScreen->close();
        // Clearing the pointer makes later captions, and the hide after startTheProgram, skip a
        // splash that is already closed.
        SplashScreen = nullptr;
    };

    try {
        SplashScreen = new TSplashScreen;
    } catch (const std::bad_alloc&) {
        showMessageBox(kBoxError, "PROGRAM FAILED TO CREATE SPLASH SCREEN");
        return 1;
    }
    SplashScreen->show();
    SplashScreen->repaint();
    // Lets the splash appear before start-up work holds the main thread; user input stays queued
    // for a later event pass.
    TApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    if (beginOfJob() != 0) {
        endOfJob();
        return 1;
    }

    try {
        Form1 = new TForm1;
        // Form1 must exist by now, as the callback uses it without a check.
        closeOnTerminationSignals([] { Form1->close(); });
        // Never freed: a transfer thread that shutdown gave up on may still hold it.
        setFtpClient(new PocoFtpClient);
        setXferStatusSink([](const char* text, TColor color) {
            if (!Form1) return;
            Form1->iLabel1->setCaption(QString::fromUtf8(text));
            Form1->iLabel1->setBackgroundColor(color);
        });
        jobHooks().ftpDisconnect = ftpDisconnect;
        // Created visible: its first showing arms the placement timer.
        Form2 = new TForm2;
        Form2->show();
        jobHooks().stopSurface = [] {
            if (Form2) Form2->VideoGrabber1->Stop();
        };
        // Static, so the pointer handed to setMediaSurface outlives this try block: endOfJob in
        // the handlers below runs after the block's locals are gone.
        static GrabberSurface surface(Form2->VideoGrabber1);
        setMediaSurface(&surface);
        setConsoleStatus(Form1);
        AboutFrm = new TAboutFrm(Form1, [] { return Form2->VideoGrabber1->GetVersion(); });
        MonitorInfoForm = new TMonitorInfoForm(Form1);
        SaveQueryForm = new TSaveQueryForm(Form1);
        // Comes after the windows, the surface and the console status are set, because it uses
        // Form1 and Form2 unchecked and starts the time thread.
        bool started = startTheProgram() == 0;
        if (SplashScreen) SplashScreen->hide();
        // A failed start skips the loop and goes straight to shutdown; the exit code is still 0.
        if (started) {
            Form1->show();
            TApplication::exec();
        }
        endOfJob();
    } catch (const std::exception& e) {
        showExceptionBox(e.what());
        endOfJob();
    } catch (...) {
        showExceptionBox("");
        endOfJob();
    }
    return 0;
}
