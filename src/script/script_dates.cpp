/*
 * Converts between calendar dates and the scripts' day-number date-times, and formats them as ISO
 * 8601 text or in the environment's LC_TIME locale. EncodeDate and EncodeTime build the whole-day
 * part and the fraction; the parser, the ISO week and the formatters take values apart again
 * through DecodeDateTime. Locale output goes through a TTimeLocale created for each call, whose
 * texts are turned into UTF-8 before they are returned.
 */
#include "script/script_dates.h"

#include "platform/core/system.h"
#include "platform/core/text.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <langinfo.h>
#include <locale.h>

namespace korvex {

namespace {

constexpr double kFirstDay = -693593;     // 0001-01-01
constexpr double kAfterLastDay = 2958466; // 10000-01-01

// Days from 1970-01-01, counted in 400-year eras of 146097 days. EncodeDate subtracts the value
// for 1899-12-30, so EncodeDate(1899, 12, 30) is 0 and EncodeDate(1900, 1, 1) is 2.
int64_t DaysFromCivil(int64_t y, int m, int d) {
    // January and February count with the previous year, so a leap day is the last day of that
    // year's count and needs no special case.
    y -= m <= 2;
    // Rounds down for negative years, so years before 0 land in the earlier era.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Day of the March-based year: 1 March gives 0, and 29 February gives (153 * 11 + 2) / 5 + 28
    // = 365.
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468; // days since 1970-01-01
}

bool IsLeapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// Locale texts come in the locale's code set; anything not UTF-8 is taken as Latin-1/1252.
std::string LocaleText(const char* text) {
    // A null pointer from the C library reads as an empty text.
    const std::string_view bytes = text ? text : "";
    return IsValidUtf8(bytes) ? std::string(bytes) : Cp1252ToUtf8(bytes);
}

class TTimeLocale {
public:
    // Only the time category is taken from the environment (""), with the C locale when that
    // cannot be created.
    TTimeLocale() : FLocale(newlocale(LC_TIME_MASK, "", locale_t(nullptr))) {
        if (!FLocale)
            FLocale = newlocale(LC_TIME_MASK, "C", locale_t(nullptr));
    }
    ~TTimeLocale() {
        if (FLocale)
            freelocale(FLocale);
    }
    // Copying is deleted because the destructor frees the locale_t, and a copy would free it a
    // second time.
    TTimeLocale(const TTimeLocale&) = delete;
    TTimeLocale& operator=(const TTimeLocale&) = delete;

    std::string Info(nl_item item) const { return LocaleText(nl_langinfo_l(item, FLocale)); }
    std::string Format(const char* format, const std::tm& time) const {
        char buffer[256];
        // strftime_l returns 0 when the text does not fit the 256 bytes, which gives an empty
        // text.
        const size_t length = strftime_l(buffer, sizeof buffer, format, &time, FLocale);
        return LocaleText(std::string(buffer, length).c_str());
    }

private:
    locale_t FLocale;
};

std::tm ToTm(double dateTime) {
    const TCivilDateTime c = DecodeDateTime(dateTime);
    std::tm tm{};
    tm.tm_year = c.Year - 1900;
    tm.tm_mon = c.Month - 1;
    tm.tm_mday = c.Day;
    tm.tm_hour = c.Hour;
    tm.tm_min = c.Minute;
    tm.tm_sec = c.Second;
    // 1899-12-30 was a Saturday.
    const int64_t days = int64_t(std::floor(dateTime));
    // floor keeps a time of day before 1899-12-30 on its own day, and the double modulo keeps
    // negative days in 0 to 6, counted with Sunday as 0 the way tm_wday counts; day 0 gives 6.
    tm.tm_wday = int(((days + 6) % 7 + 7) % 7);
    return tm;
}

} // namespace

bool IsValidDateTime(double dateTime) {
    // The upper bound is exclusive, so every time of day on 9999-12-31 still passes.
    return std::isfinite(dateTime) && dateTime > kFirstDay - 1 && dateTime < kAfterLastDay;
}

double EncodeDate(int year, int month, int day) {
    return double(DaysFromCivil(year, month, day) - DaysFromCivil(1899, 12, 30));
}

double EncodeTime(int hour, int minute, int second) {
    return (hour * 3600 + minute * 60 + second) / 86400.0;
}

int IsoWeekOfDate(double dateTime) {
    const TCivilDateTime c = DecodeDateTime(dateTime);
    // Re-encoding from the decoded fields drops the time of day, so the weekday arithmetic works
    // on a whole day.
    const double date = EncodeDate(c.Year, c.Month, c.Day);
    // ISO weekday, Monday 1 to Sunday 7; 1899-12-30 was a Saturday (6).
    const int64_t days = int64_t(date);
    const int weekday = int(((days + 5) % 7 + 7) % 7) + 1;
    // The week belongs to the year of its Thursday.
    const double thursday = date + (4 - weekday);
    const int year = DecodeDateTime(thursday).Year;
    // For 2026-12-31, a Thursday, thursday is the date itself and lies 364 days after 2026-01-01,
    // so the week is 364 / 7 + 1 = 53.
    return int((thursday - EncodeDate(year, 1, 1)) / 7) + 1;
}

std::string FormatIsoDateTime(double dateTime) {
    const TCivilDateTime c = DecodeDateTime(dateTime);
    char buffer[48];
    // Any field that is not zero, even the seconds alone, gives the full form with seconds.
    if (c.Hour == 0 && c.Minute == 0 && c.Second == 0)
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", c.Year, c.Month, c.Day);
    else
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", c.Year, c.Month,
                      c.Day, c.Hour, c.Minute, c.Second);
    return buffer;
}

std::optional<double> ParseIsoDateTime(std::string_view text) {
    // Reads exactly `digits` decimal digits at pos. It returns false when the text is too short or
    // a character is not a digit, so no index past the end is read.
    auto number = [&](size_t pos, size_t digits, int& value) {
        if (pos + digits > text.size())
            return false;
        value = 0;
        for (size_t i = pos; i < pos + digits; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return false;
            value = value * 10 + (text[i] - '0');
        }
        return true;
    };
    auto readTime = [&](size_t pos, double& time) {
        int hour, minute, second = 0;
        // Needs "HH:MM" at pos. The seconds stay 0 unless ":SS" follows, and the text must then
        // end right after them.
        if (!number(pos, 2, hour) || pos + 2 >= text.size() || text[pos + 2] != ':' ||
            !number(pos + 3, 2, minute))
            return false;
        size_t end = pos + 5;
        if (end < text.size()) {
            if (text[end] != ':' || !number(end + 1, 2, second) || end + 3 != text.size())
                return false;
        }
        if (hour > 23 || minute > 59 || second > 59)
            return false;
        time = EncodeTime(hour, minute, second);
        return true;
    };
    double time = 0;
    // A colon at index 2 marks a time alone, returned as a fraction of day 0; "08:00" gives 28800
    // / 86400 = 0.3333.
    if (text.size() >= 5 && text[2] == ':')
        return readTime(0, time) ? std::optional<double>(time) : std::nullopt;
    int year, month, day;
    // number(0, 4, ...) and the size check run before text[4], so every index stays inside the
    // text. The year takes exactly four digits.
    if (!number(0, 4, year) || text.size() < 10 || text[4] != '-' || !number(5, 2, month) ||
        text[7] != '-' || !number(8, 2, day))
        return std::nullopt;
    // Rejects impossible dates such as 2025-02-29, because DaysInMonth gives 28 for a year that is
    // not a leap year.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return std::nullopt;
    // Anything after the date must be "T" and a time that runs to the end; "2026-12-31T" fails
    // because readTime finds no digits.
    if (text.size() > 10 && (text[10] != 'T' || !readTime(11, time)))
        return std::nullopt;
    return EncodeDate(year, month, day) + time;
}

std::string FormatLocaleDate(double dateTime, bool longFormat) {
    // A new locale object on each call, so the environment's LC_TIME settings are read afresh
    // every time.
    const TTimeLocale locale;
    const std::tm tm = ToTm(dateTime);
    if (!longFormat)
        return locale.Format(locale.Info(D_FMT).c_str(), tm);
    // The program's long form, "Sonntag, 13. Dezember 2026", with the locale's names.
    return locale.Format("%A, %-d. %B %Y", tm);
}

std::string LocaleDayName(int day, bool longName) {
    const TTimeLocale locale;
    // The arithmetic takes DAY_1 to DAY_7 and ABDAY_1 to ABDAY_7 as consecutive item codes, so day
    // 1 gives DAY_1 and day 7 gives DAY_7.
    return locale.Info((longName ? DAY_1 : ABDAY_1) + (day - 1));
}

} // namespace korvex
