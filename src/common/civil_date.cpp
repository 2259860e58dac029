/*
 * Converts between dates and day numbers by arithmetic alone, in years that begin in March, so
 * that a leap day falls at the year's end. Neither direction checks its input.
 */
#include "common/civil_date.h"

long daysFromCivil(int year, int month, int day) {
    const long y = year - (month <= 2);
    // Division rounds toward zero, so negative years are shifted first to land in the era below.
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned mp = static_cast<unsigned>(month + (month > 2 ? -3 : 9));
    const unsigned doy = (153 * mp + 2) / 5 + static_cast<unsigned>(day) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 1970-01-01 is day 135080 of era 4: 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<long>(doe) - 719468;
}

void civilFromDays(long days, int& year, int& month, int& day) {
    const long z = days + 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Day 59 gives doy 0, so mp is 0 and the date 1970-03-01.
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(static_cast<long>(yoe) + era * 400) + (month <= 2);
}
