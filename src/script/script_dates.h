#pragma once

// Date-times of scripts: days since 30 December 1899, the time of day as the fraction.

#include <optional>
#include <string>
#include <string_view>

namespace korvex {

// Whether the value is a date-time from 1 January 1 to 31 December 9999.
bool IsValidDateTime(double dateTime);

double EncodeDate(int year, int month, int day);
double EncodeTime(int hour, int minute, int second);

// The ISO 8601 week of the date (1 to 53). The value must be a valid date-time.
int IsoWeekOfDate(double dateTime);

// "2026-12-31" for a date without time of day, else "2026-12-31T08:00:00".
std::string FormatIsoDateTime(double dateTime);
// Reads "2026-12-31", "2026-12-31T08:00", "2026-12-31T08:00:30" or a time alone ("08:00",
// "08:00:30", as a date-time of day 0); nothing for anything else or an impossible date.
std::optional<double> ParseIsoDateTime(std::string_view text);

// The date in the user's locale (LC_TIME of the environment): the short form (the locale's
// date format) or the long form (weekday, day, month name and year).
std::string FormatLocaleDate(double dateTime, bool longFormat);

// The locale's long or short name of day 1 (Sunday) to 7 (Saturday).
std::string LocaleDayName(int day, bool longName);

} // namespace korvex
