// Days of the proleptic Gregorian calendar counted from 1970-01-01 (Howard
// Hinnant's days_from_civil and civil_from_days), for any year a clock or a
// log can name.
#pragma once

long daysFromCivil(int year, int month, int day);
void civilFromDays(long days, int& year, int& month, int& day);
