/*
 * Keeps the process-wide screen resolution and decimal separator in atomics, detecting the
 * separator from the environment on first use, and converts date-times counted in days to calendar
 * fields and fixed day.month.year and hour:minute:second strings. Setting a value overrides
 * detection from then on.
 */
#include "platform/core/system.h"

#include <atomic>
#include <clocale>
#include <langinfo.h>
#include <locale.h>

namespace korvex {

namespace {
std::atomic<int> gScreenPpi{96};
// The value '\0' means the separator has not been detected yet.
std::atomic<char> gDecimalSeparator{'\0'};

char DetectDecimalSeparator() {
    char result = '.';
    // The name "" takes LC_NUMERIC from the environment. The locale is built separately and freed,
    // so the process's global locale is unchanged.
    if (locale_t loc = newlocale(LC_NUMERIC_MASK, "", locale_t(nullptr))) {
        const char* radix = nl_langinfo_l(RADIXCHAR, loc);
        // Only a one-byte radix character is used; a multibyte one falls back to '.'.
        if (radix && radix[0] && !radix[1])
            result = radix[0];
        freelocale(loc);
    }
    return result;
}
} // namespace

int ScreenPixelsPerInch() {
    return gScreenPpi.load();
}
void SetScreenPixelsPerInch(int ppi) {
    // Zero or negative values restore the 96 default.
    gScreenPpi.store(ppi > 0 ? ppi : 96);
}

char SystemDecimalSeparator() {
    char c = gDecimalSeparator.load();
    if (c == '\0') {
        c = DetectDecimalSeparator();
        gDecimalSeparator.store(c);
    }
    return c;
}

void SetSystemDecimalSeparator(char separator) {
    // Setting '\0' makes the next SystemDecimalSeparator call detect the separator again.
    gDecimalSeparator.store(separator);
}

} // namespace korvex

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace korvex {

namespace {
// Days between 30 December 1899 and 1 January 1970.
constexpr double kUnixEpochDays = 25569.0;

} // namespace

TCivilDateTime DecodeDateTime(double dateTime) {
    double days = std::floor(dateTime);
    double fraction = std::fabs(dateTime - days);
    if (dateTime < 0) { // negative values count the time backwards from the date
        days = std::ceil(dateTime);
        // Example: -1.25 gives days -1 and fraction 0.25, which is 06:00 on 29 December 1899.
        fraction = std::fabs(dateTime - days);
    }
    // Civil date from days since 1970-01-01 (proleptic Gregorian).
    int64_t z = int64_t(days - kUnixEpochDays) + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int d = int(doy - (153 * mp + 2) / 5 + 1);
    const int m = int(mp < 10 ? mp + 3 : mp - 9);
    const int y = int(yoe + era * 400 + (m <= 2));
    int64_t secs = int64_t(std::llround(fraction * 86400.0));
    // A fraction that rounds up to a full day stays at 23:59:59 instead of moving to the next
    // date.
    if (secs >= 86400)
        secs = 86399;
    return {y, m, d, int(secs / 3600), int((secs / 60) % 60), int(secs % 60)};
}

double NowAsDateTime() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    // Adding the local offset to UTC makes the result local wall-clock time.
    const double seconds = double(t) + double(local.tm_gmtoff);
    return seconds / 86400.0 + kUnixEpochDays;
}

std::string FormatShortDate(double dateTime) {
    const TCivilDateTime c = DecodeDateTime(dateTime);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", c.Day, c.Month, c.Year);
    return buf;
}

std::string FormatShortTime(double dateTime) {
    const TCivilDateTime c = DecodeDateTime(dateTime);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", c.Hour, c.Minute, c.Second);
    return buf;
}

std::string FormatShortDateTime(double dateTime) {
    return FormatShortDate(dateTime) + " " + FormatShortTime(dateTime);
}

} // namespace korvex
