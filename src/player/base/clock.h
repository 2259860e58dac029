// Local calendar time and the date-time values the schedule stores.
#pragma once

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

// The local time's offset from UTC in this machine's time zone, "+01:00".
std::string utcOffsetText(const LocalTime& t);
// "2026-12-14 21:05:00 +01:00" for a date-time value; empty for 0 (none):
// the status file's and the commands' times, which the head office reads.
std::string statusTimeText(double dateTime);
// Seconds since 1970-01-01 UTC of the local time in this machine's zone;
// -1 when the zone cannot tell.
long long utcSecondsOf(const LocalTime& t);

// The machine's local time.
const Clock& localClock();
