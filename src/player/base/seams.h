// Everything the core needs from the outside, in one record. The program's
// entry point installs the real parts once the windows exist; the test
// fixtures install recorders and fakes. A member left empty falls back to the
// default written beside it, so the core runs without a window system.
#pragma once

#include <functional>
#include <string>

#include "player/base/clock.h"

class ConsoleStatus;
class FtpClient;
class MediaSurface;

using MessageBoxHandler = std::function<int(int kind, const std::string& text)>;
using MainThreadRunner = std::function<int(const std::function<void()>& step)>;
// Runs `body` on a new thread that nobody joins.
using ThreadStarter = std::function<void(std::function<void()> body)>;

// What a service manager that started the player is told of its life.
enum class ServiceState {
    Ready,     // start-up is over and the show runs
    Alive,     // a pass of the show has begun; its absence means a hung show
    Stopping,  // shutdown has begun
};

struct Seams {
    const Clock* clock = nullptr;                       // the machine's local clock
    MessageBoxHandler messageBox;                       // the text on stderr
    MainThreadRunner mainThread;                        // the step runs at once, on the caller's thread
    std::function<void(int milliseconds)> sleep;        // a real sleep
    ThreadStarter startTimeThread;                      // a detached std::thread
    ThreadStarter startUploadThread;                      // a detached std::thread
    MediaSurface* mediaSurface = nullptr;               // none: nothing is shown
    ConsoleStatus* consoleStatus = nullptr;             // none: status texts go nowhere
    // The console's FTP client. It must outlive every transfer thread,
    // including one that shutdown gave up waiting for.
    FtpClient* ftpClient = nullptr;                     // none: a transfer run fails at its connect

    // Steps of start-up and shutdown that reach windows or other subsystems.
    std::function<void(const char* caption)> splashCaption;  // set and repaint
    std::function<void()> stopSurface;                        // a video or live sound ends
    std::function<void()> closeSplash;
    std::function<void()> ftpDisconnect;

    // The service manager's notification; it may be called from any thread.
    std::function<void(ServiceState state)> serviceNotify;  // nobody is told
    // Closes the player as a termination signal does; main thread only.
    std::function<void()> closePlayer;                     // nothing closes

    // For the status report; both are called from the status run's thread
    // and hand their window work to the main thread themselves.
    // What the display window shows, video frames included, as JPEG bytes at
    // most `maxWidth` pixels wide; empty when it could not be taken.
    std::function<std::string(int maxWidth)> screenPicture;  // empty
    // Whether the live sound passes through now; `device` gets the name of
    // the chosen capture device, empty for none.
    std::function<bool(std::string& device)> liveSound;  // off, no device
};

// Replaces the whole record.
void installSeams(Seams seams);
// Changes members of the installed record, e.g. a test that swaps one fake
// midway. `change` runs under the record's lock: it must not call a seam.
void changeSeams(const std::function<void(Seams&)>& change);

// The operations that go through the record; each is callable from any thread.

const Clock& currentClock();

// Message box kinds.
constexpr int kBoxError = 0;
constexpr int kBoxInformation = 1;

// Shows the modal "Video Player" box and blocks the caller until it is
// dismissed.
int showMessageBox(int kind, const std::string& text);

// Runs `step` on the main thread and waits for it: at once when already
// there, otherwise queued. Returns 0 when the step ran, 1 when it was dropped
// because shutdown had begun.
int runOnMainThread(const std::function<void()>& step);

// Sleeps the calling thread. Tests replace it to keep start-up and shutdown quick.
void sleepMs(int milliseconds);
// The time thread's wait between passes: as sleepMs, but wakeTimeThread ends
// it early, so an item that ended is followed at once rather than at the
// next pass.
void sleepUntilWoken(int milliseconds);
void wakeTimeThread();

// Runs a worker thread's body through the installed starter.
void startTimeThreadBody(std::function<void()> body);
void startUploadThreadBody(std::function<void()> body);

// The start-up progress in the splash window's caption, while it is open.
void splashCaption(const char* caption);
// The shutdown steps of the other subsystems; each does nothing when not installed.
void stopSurfaceForShutdown();
void closeSplashForShutdown();
void ftpDisconnectForShutdown();

// The two status report members; their defaults when not installed.
std::string screenPicture(int maxWidth);
bool liveSoundNow(std::string& device);

// Tells the service manager, when there is one, how the player is doing.
// The time thread reports every pass; the receiver decides how often the
// manager needs to hear it.
void notifyServiceManager(ServiceState state);
// Whether a service manager started the player and hears from it: only such
// a player is started again after it closed for a restart command.
bool serviceManagerListens();
// Closes the player as a termination signal does; main thread only.
void closePlayer();
