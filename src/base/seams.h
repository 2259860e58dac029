// The few places where the core meets the platform. Each seam has a real
// implementation installed by the program and a replacement that tests install.
#pragma once

#include <functional>
#include <string>

// A local calendar time, as the clock seam reads it.
struct LocalTime {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// Date-time values count days since 30 December 1899; the fraction is the
// time of day. They are what the schedule stores (movieDeadline).
double encodeDateTime(const LocalTime& t);
LocalTime decodeDateTime(double days);

class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalTime now() const = 0;
};

// The clock the core reads. Passing nullptr restores the real local clock.
const Clock& currentClock();
void setClock(const Clock* clock);

// Message box kinds.
constexpr int kBoxError = 0;
constexpr int kBoxInformation = 1;

// Shows the modal "Video Player" box and blocks the caller until it is
// dismissed. Callable from any thread.
int showMessageBox(int kind, const std::string& text);
using MessageBoxHandler = std::function<int(int kind, const std::string& text)>;
void setMessageBoxHandler(MessageBoxHandler handler);

// Runs `step` on the main thread and waits for it: at once when already
// there, otherwise queued. Returns 0 when the step ran, 1 when it was dropped
// because shutdown had begun.
int runOnMainThread(const std::function<void()>& step);
using MainThreadRunner = std::function<int(const std::function<void()>& step)>;
void setMainThreadRunner(MainThreadRunner runner);

// Sleeps the calling thread. Tests replace it to keep start-up and shutdown quick.
void sleepMs(int milliseconds);
void setSleeper(std::function<void(int milliseconds)> sleeper);
