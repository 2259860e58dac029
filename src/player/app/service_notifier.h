// The service manager's side of the seams: systemd's notification protocol
// (sd_notify over the datagram socket named by NOTIFY_SOCKET).
#pragma once

#include <chrono>
#include <functional>
#include <mutex>

#include "player/base/seams.h"

// Decides what of the player's reports reaches the manager: READY once,
// WATCHDOG only after it and before STOPPING, and no more often than a
// quarter of the watchdog interval, so that a pass that comes late still
// keeps the gap under half the interval, as the manager wants it.
class ServiceNotifier {
public:
    using Send = std::function<void(const char* message)>;
    using Now = std::function<std::chrono::steady_clock::time_point()>;

    // `watchdogInterval` 0: the manager watches nothing, WATCHDOG is never sent.
    ServiceNotifier(std::chrono::microseconds watchdogInterval, Send send, Now now);
    void notify(ServiceState state);

private:
    std::mutex mutex_;
    std::chrono::microseconds watchdogInterval_;
    Send send_;
    Now now_;
    bool ready_ = false;
    bool stopping_ = false;
    bool alivePending_ = true;  // nothing sent yet since READY
    std::chrono::steady_clock::time_point lastAlive_{};
};

// Puts the notification into `seams` when a service manager started the
// player and listens (NOTIFY_SOCKET is set); otherwise leaves it empty.
void useServiceManager(Seams& seams);
