#include "player/base/seams.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>

#include "player/base/console_status.h"
#include "player/base/ftp_client.h"
#include "player/base/media_surface.h"

namespace {

std::mutex seamMutex;
Seams installed;

// A copy of one member, so that the call itself runs without the lock: a
// message box or a main-thread step may take as long as it likes.
template <typename T>
T member(T Seams::*field) {
    std::lock_guard<std::mutex> guard(seamMutex);
    return installed.*field;
}

// The time thread waits on this counter, so a wake ends the wait at once and
// the wait itself costs no wake-ups. A poll's timeout, unlike a timed wait on
// a condition, follows a clock sped up for an accelerated run (libfaketime
// scales it), so the passes keep their pace there too.
int wakeCounter() {
    static const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return fd;
}
// Without a counter (none left to make): short sleeps, watching this flag.
constexpr int kWakeSliceMs = 5;
std::atomic<bool> wakeRequested{false};

void startDetached(std::function<void()> body) { std::thread(std::move(body)).detach(); }

void runHook(std::function<void()> Seams::*hook) {
    if (auto step = member(hook)) step();
}

}  // namespace

void installSeams(Seams seams) {
    std::lock_guard<std::mutex> guard(seamMutex);
    installed = std::move(seams);
}

void changeSeams(const std::function<void(Seams&)>& change) {
    std::lock_guard<std::mutex> guard(seamMutex);
    change(installed);
}

const Clock& currentClock() {
    const Clock* clock = member(&Seams::clock);
    return clock ? *clock : localClock();
}

int showMessageBox(int kind, const std::string& text) {
    if (auto handler = member(&Seams::messageBox)) return handler(kind, text);
    // Without a window system the operator still needs to see the message.
    std::fprintf(stderr, "Video Player: %s\n", text.c_str());
    return 1;
}

int runOnMainThread(const std::function<void()>& step) {
    if (auto runner = member(&Seams::mainThread)) return runner(step);
    step();
    return 0;
}

void sleepMs(int milliseconds) {
    if (auto sleep = member(&Seams::sleep)) {
        sleep(milliseconds);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void sleepUntilWoken(int milliseconds) {
    if (auto sleep = member(&Seams::sleep)) {
        sleep(milliseconds);
    } else if (const int fd = wakeCounter(); fd >= 0) {
        // A signal that cuts the wait short only brings the next pass early,
        // which changes nothing: countdowns step on second changes.
        pollfd wait{fd, POLLIN, 0};
        ::poll(&wait, 1, milliseconds);
    } else {
        for (int slept = 0; slept < milliseconds && !wakeRequested.load(); slept += kWakeSliceMs) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(kWakeSliceMs, milliseconds - slept)));
        }
    }
    // Used up, however many came: wakes given during a pass end only the
    // wait after it.
    wakeRequested = false;
    if (const int fd = wakeCounter(); fd >= 0) {
        eventfd_t count = 0;
        ::eventfd_read(fd, &count);
    }
}

void wakeTimeThread() {
    wakeRequested = true;
    if (const int fd = wakeCounter(); fd >= 0) ::eventfd_write(fd, 1);
}

void startTimeThreadBody(std::function<void()> body) {
    ThreadStarter start = member(&Seams::startTimeThread);
    start ? start(std::move(body)) : startDetached(std::move(body));
}

void startUploadThreadBody(std::function<void()> body) {
    ThreadStarter start = member(&Seams::startUploadThread);
    start ? start(std::move(body)) : startDetached(std::move(body));
}

MediaSurface* mediaSurface() { return member(&Seams::mediaSurface); }
ConsoleStatus* consoleStatus() { return member(&Seams::consoleStatus); }
FtpClient* ftpClient() { return member(&Seams::ftpClient); }

void splashCaption(const char* caption) {
    if (auto show = member(&Seams::splashCaption)) show(caption);
}

void stopSurfaceForShutdown() { runHook(&Seams::stopSurface); }
void closeSplashForShutdown() { runHook(&Seams::closeSplash); }
void ftpDisconnectForShutdown() { runHook(&Seams::ftpDisconnect); }

void notifyServiceManager(ServiceState state) {
    if (auto notify = member(&Seams::serviceNotify)) notify(state);
}

bool serviceManagerListens() { return static_cast<bool>(member(&Seams::serviceNotify)); }

void closePlayer() { runHook(&Seams::closePlayer); }

std::string screenPicture(int maxWidth) {
    auto take = member(&Seams::screenPicture);
    return take ? take(maxWidth) : std::string();
}

bool liveSoundNow(std::string& device) {
    device.clear();
    auto ask = member(&Seams::liveSound);
    return ask ? ask(device) : false;
}
