#pragma once

#include <string>

namespace korvex {

// What the original platform asks the operating system for: the screen's resolution and the
// user's number format. Both can be set, so that tests and the command line are reproducible.

// Logical pixels per inch of the screen; 96 unless set.
int ScreenPixelsPerInch();
void SetScreenPixelsPerInch(int ppi);

// The decimal separator of the user's number format (LC_NUMERIC of the environment, read once),
// unless set.
char SystemDecimalSeparator();
void SetSystemDecimalSeparator(char separator);

} // namespace korvex

namespace korvex {

// Date-times are days since 30 December 1899 with the time of day as the fraction.
double NowAsDateTime();
// The calendar date (proleptic Gregorian) and time of day of a date-time, to the second.
struct TCivilDateTime {
    int Year, Month, Day, Hour, Minute, Second;
};
TCivilDateTime DecodeDateTime(double dateTime);
// The user's short date ("dd.MM.yyyy") and time ("hh:mm:ss") forms.
std::string FormatShortDate(double dateTime);
std::string FormatShortTime(double dateTime);
std::string FormatShortDateTime(double dateTime);

} // namespace korvex
