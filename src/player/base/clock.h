// Local calendar time and the date-time values the schedule stores.
#pragma once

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
// time of day.
double encodeDateTime(const LocalTime& t);
LocalTime decodeDateTime(double days);

class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalTime now() const = 0;
    // Milliseconds from an arbitrary start on a clock that only goes forward
    // at the real pace: for how long something lasted, which the time of day
    // misjudges when it is set, stepped or sped up.
    virtual double steadyMs() const = 0;
};

// The machine's local time.
const Clock& localClock();
