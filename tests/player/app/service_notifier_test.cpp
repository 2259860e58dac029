// What of the player's reports reaches the service manager, on a manual clock.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "player/app/service_notifier.h"

namespace {

using namespace std::chrono_literals;

struct Sent {
    std::vector<std::string> messages;
    std::chrono::steady_clock::time_point now{};
};

ServiceNotifier notifierFor(Sent& sent, std::chrono::microseconds watchdog) {
    return ServiceNotifier(
        watchdog, [&sent](const char* message) { sent.messages.push_back(message); }, [&sent] { return sent.now; });
}

// Passes every 250 ms for `duration`, each reporting Alive.
void runPasses(ServiceNotifier& notifier, Sent& sent, std::chrono::milliseconds duration) {
    for (auto end = sent.now + duration; sent.now < end; sent.now += 250ms) notifier.notify(ServiceState::Alive);
}

TEST(ServiceNotifierTest, WatchdogOnlyBetweenReadyAndStoppingAtAQuarterOfTheInterval) {
    Sent sent;
    ServiceNotifier notifier = notifierFor(sent, 2s);
    runPasses(notifier, sent, 1s);
    EXPECT_TRUE(sent.messages.empty()) << "start-up is watched by the start time-out";

    notifier.notify(ServiceState::Ready);
    notifier.notify(ServiceState::Ready);
    runPasses(notifier, sent, 2s);  // passes at 0, 250, ... 1750 ms
    notifier.notify(ServiceState::Stopping);
    runPasses(notifier, sent, 1s);
    notifier.notify(ServiceState::Stopping);
    notifier.notify(ServiceState::Ready);

    EXPECT_EQ(sent.messages, (std::vector<std::string>{"READY=1", "WATCHDOG=1", "WATCHDOG=1", "WATCHDOG=1",
                                                       "WATCHDOG=1", "STOPPING=1"}));
}

TEST(ServiceNotifierTest, WithoutAWatchdogOnlyReadyAndStopping) {
    Sent sent;
    ServiceNotifier notifier = notifierFor(sent, 0us);
    notifier.notify(ServiceState::Ready);
    runPasses(notifier, sent, 2s);
    notifier.notify(ServiceState::Stopping);
    EXPECT_EQ(sent.messages, (std::vector<std::string>{"READY=1", "STOPPING=1"}));
}

}  // namespace
