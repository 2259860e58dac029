#include "player/app/termination_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

#include "player/base/player_state.h"
#include "player/base/text_format.h"
#include "player/log/program_log.h"

namespace {

int signalPipe[2] = {-1, -1};
std::function<void()> closeConsole;

// Only async-signal-safe work here: hand the number to the event loop.
void onSignal(int number) {
    unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] ssize_t written = ::write(signalPipe[1], &byte, 1);
    // A lock-free atomic store is safe here, and lets start-up's waits that
    // keep the event loop from running see the request at once.
    ps.terminationRequested = 1;
}

sigset_t terminationSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

}  // namespace

void blockTerminationSignals() {
    const sigset_t set = terminationSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void handleTerminationSignals() {
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        unsigned char byte = 0;
        while (::read(signalPipe[0], &byte, 1) == 1) {
            writeProgramLog(formatText("Close Requested By Signal %d", byte));
            ps.terminationRequested = 1;
            if (closeConsole) {
                closeConsole();
            } else {
                // A start-up box waiting in its own loop returns at once.
                QCoreApplication::exit(0);
            }
        }
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // The handler stays for a thread that unblocked them on its own.
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::thread([] {
        const sigset_t set = terminationSignals();
        int number = 0;
        while (true) {
            if (sigwait(&set, &number) == 0) onSignal(number);
        }
    }).detach();
}

void closeOnTerminationSignals(std::function<void()> close) { closeConsole = std::move(close); }
