// Days and times as the report counts them: a day is the civil date of the
// site's own clock, a time is seconds since that day's midnight.
#pragma once

#include <string>

struct Day {
    int year = 0, month = 0, day = 0;
    auto operator<=>(const Day&) const = default;
};

// Days since 1970-01-01, and back; proleptic Gregorian, so any difference of
// two days is exact across months, leap years and centuries.
long daysSinceEpoch(const Day& d);
Day dayFromEpoch(long days);
inline Day addDays(const Day& d, long n) { return dayFromEpoch(daysSinceEpoch(d) + n); }

bool validDay(const Day& d);
std::string isoDay(const Day& d);                 // "2026-12-14"
bool parseIsoDay(const std::string& text, Day& d);  // "2026-12-14" only
std::string clockTime(int secondOfDay);            // "09:05:07"
// `utc` (seconds since 1970) as strftime writes it in UTC by `format`.
std::string utcTimeText(long long utc, const char* format);

// "+01:00" -> 3600 seconds; false for anything else.
bool parseUtcOffset(const std::string& text, long& seconds);
