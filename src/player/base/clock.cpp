#include "player/base/clock.h"

#include <ctime>
#include <sys/time.h>

#include "common/civil_date.h"
#include "player/base/text_format.h"

namespace {

constexpr long kEpochOffset = 25569;  // days from 1899-12-30 to 1970-01-01
constexpr double kMsPerDay = 86400000.0;

class LocalClock : public Clock {
public:
    LocalTime now() const override {
        timeval tv{};
        gettimeofday(&tv, nullptr);
        tm parts{};
        time_t secs = tv.tv_sec;
        localtime_r(&secs, &parts);
        LocalTime t;
        t.year = parts.tm_year + 1900;
        t.month = parts.tm_mon + 1;
        t.day = parts.tm_mday;
        t.hour = parts.tm_hour;
        t.minute = parts.tm_min;
        t.second = parts.tm_sec;
        t.millisecond = static_cast<int>(tv.tv_usec / 1000);
        return t;
    }
    double steadyMs() const override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
    }
};

}  // namespace

double encodeDateTime(const LocalTime& t) {
    long days = daysFromCivil(t.year, t.month, t.day) +
                kEpochOffset;
    long ms = ((t.hour * 60L + t.minute) * 60L + t.second) * 1000L + t.millisecond;
    return static_cast<double>(days) + static_cast<double>(ms) / kMsPerDay;
}

LocalTime decodeDateTime(double value) {
    // Round to the millisecond first so that 0.5 ms of floating error never
    // turns 12:00:00.000 into 11:59:59.999.
    long long totalMs = static_cast<long long>(value * kMsPerDay + (value >= 0 ? 0.5 : -0.5));
    long long days = totalMs / 86400000LL;
    long long ms = totalMs % 86400000LL;
    if (ms < 0) {
        ms += 86400000LL;
        days -= 1;
    }
    LocalTime t;
    civilFromDays(static_cast<long>(days) - kEpochOffset, t.year, t.month, t.day);
    t.hour = static_cast<int>(ms / 3600000);
    t.minute = static_cast<int>(ms / 60000 % 60);
    t.second = static_cast<int>(ms / 1000 % 60);
    t.millisecond = static_cast<int>(ms % 1000);
    return t;
}

const Clock& localClock() {
    static const LocalClock clock;
    return clock;
}

namespace {

std::tm civilOf(const LocalTime& t) {
    std::tm local{};
    local.tm_year = t.year - 1900;
    local.tm_mon = t.month - 1;
    local.tm_mday = t.day;
    local.tm_hour = t.hour;
    local.tm_min = t.minute;
    local.tm_sec = t.second;
    local.tm_isdst = -1;  // the zone's rules decide, as for the clock's own reading
    return local;
}

}  // namespace

long long utcSecondsOf(const LocalTime& t) {
    std::tm local = civilOf(t);
    const std::time_t seconds = std::mktime(&local);
    return seconds == static_cast<std::time_t>(-1) ? -1 : static_cast<long long>(seconds);
}

std::string utcOffsetText(const LocalTime& t) {
    std::tm local = civilOf(t);
    if (std::mktime(&local) == static_cast<std::time_t>(-1)) return "";
    const long minutes = local.tm_gmtoff / 60;
    const long magnitude = minutes < 0 ? -minutes : minutes;
    return formatText("%c%02ld:%02ld", minutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
}

std::string statusTimeText(double dateTime) {
    if (dateTime == 0.0) return "";
    const LocalTime t = decodeDateTime(dateTime);
    return formatText("%04d-%02d-%02d %02d:%02d:%02d %s", t.year, t.month, t.day, t.hour, t.minute, t.second,
                      utcOffsetText(t).c_str());
}

