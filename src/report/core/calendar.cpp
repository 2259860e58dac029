/*
 * Converts between civil days, day numbers and their texts, and reads UTC offsets. Day arithmetic
 * goes through the day number of common/civil_date.h, and the parsers check the shape of a text
 * before its numbers and write their result just on success.
 */
#include "report/core/calendar.h"

#include <cstdio>
#include <ctime>

#include "common/civil_date.h"

long daysSinceEpoch(const Day& d) { return daysFromCivil(d.year, d.month, d.day); }

Day dayFromEpoch(long z) {
    Day d;
    civilFromDays(z, d.year, d.month, d.day);
    return d;
}

bool validDay(const Day& d) {
    if (d.year < 1970 || d.year > 9999 || d.month < 1 || d.month > 12 || d.day < 1) return false;
    // A day past the month's end comes back as another date: 2026-02-30 returns as 2026-03-02 and
    // so is not valid.
    return dayFromEpoch(daysSinceEpoch(d)) == d;
}

std::string isoDay(const Day& d) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
    return text;
}

bool parseIsoDay(const std::string& text, Day& d) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    // The digit check above is what keeps stoi from throwing or accepting a sign or a space.
    Day parsed{std::stoi(text.substr(0, 4)), std::stoi(text.substr(5, 2)), std::stoi(text.substr(8, 2))};
    if (!validDay(parsed)) return false;
    d = parsed;
    return true;
}

std::string clockTime(int secondOfDay) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60);
    return text;
}

bool parseUtcOffset(const std::string& text, long& seconds) {
    if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':') return false;
    for (int i : {1, 2, 4, 5}) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    const int hours = (text[1] - '0') * 10 + (text[2] - '0');
    const int minutes = (text[4] - '0') * 10 + (text[5] - '0');
    // The limit is on the hours alone, so "+14:59" still passes. "-03:30" gives -12600: the sign
    // covers the minutes too.
    if (hours > 14 || minutes > 59) return false;
    seconds = (hours * 3600L + minutes * 60L) * (text[0] == '-' ? -1 : 1);
    return true;
}

std::string utcTimeText(long long utc, const char* format) {
    const std::time_t t = static_cast<std::time_t>(utc);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    // The formatted text must fit in 63 characters; strftime leaves the buffer's content
    // unspecified when it does not.
    char text[64];
    std::strftime(text, sizeof text, format, &tm);
    return text;
}
