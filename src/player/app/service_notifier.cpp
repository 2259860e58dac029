#include "player/app/service_notifier.h"

#include <cstdint>
#include <cstdlib>
#include <systemd/sd-daemon.h>
#include <utility>

ServiceNotifier::ServiceNotifier(std::chrono::microseconds watchdogInterval, Send send, Now now)
    : watchdogInterval_(watchdogInterval), send_(std::move(send)), now_(std::move(now)) {}

void ServiceNotifier::notify(ServiceState state) {
    std::lock_guard<std::mutex> guard(mutex_);
    switch (state) {
        case ServiceState::Ready:
            if (ready_ || stopping_) return;
            ready_ = true;
            send_("READY=1");
            return;
        case ServiceState::Alive: {
            // Before READY the manager's start time-out watches the start-up;
            // after STOPPING its stop time-out watches the shutdown.
            if (!ready_ || stopping_ || watchdogInterval_.count() <= 0) return;
            const auto now = now_();
            if (!alivePending_ && now - lastAlive_ < watchdogInterval_ / 4) return;
            alivePending_ = false;
            lastAlive_ = now;
            send_("WATCHDOG=1");
            return;
        }
        case ServiceState::Stopping:
            if (stopping_) return;
            stopping_ = true;
            send_("STOPPING=1");
            return;
    }
}

void useServiceManager(Seams& seams) {
    if (std::getenv("NOTIFY_SOCKET") == nullptr) return;
    uint64_t usec = 0;
    // 0 also when WATCHDOG_PID names another process: the watchdog is not ours.
    if (sd_watchdog_enabled(0, &usec) <= 0) usec = 0;
    // Never freed: the time thread may report while shutdown gives up on it.
    auto* notifier = new ServiceNotifier(
        std::chrono::microseconds(usec), [](const char* message) { sd_notify(0, message); },
        [] { return std::chrono::steady_clock::now(); });
    seams.serviceNotify = [notifier](ServiceState state) { notifier->notify(state); };
}
