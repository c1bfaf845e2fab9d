/*
 * Converts page lengths in integer microns to and from screen pixels, printer pixels, inches and
 * millimetres. The results pass through the rounding helpers and the int32 clamp, so values
 * computed from outside data never overflow on the way back to integers. It also rescales values
 * between 96 ppi and other resolutions, and reproduces MulDiv's rounding in 64-bit arithmetic.
 */
#include "platform/core/units.h"

#include "platform/core/system.h"

#include <cmath>

namespace korvex {

double Round(double value) {
    // std::nearbyint follows the current floating-point rounding mode, which is half to even under
    // the default mode; 2.5 gives 2 and 3.5 gives 4.
    return std::nearbyint(value);
}
double Trunc(double value) {
    return std::trunc(value);
}
int32_t RoundToInt32(double value) {
    // Rounding first means the clamp's final cast only drops a zero fraction.
    return ClampToInt32(Round(value));
}

double MicronsToBarcodePixels(double microns, double ppi) {
    return microns * ppi * kBarcodeInchesPerMillimetre / 1000.0;
}

double MicronsToPixels(double microns, double ppi) {
    return Round(microns / 1000.0 * kInchesPerMillimetre * ppi);
}

double PixelsToMicrons(double pixels, double ppi) {
    return Round(pixels / ppi / kInchesPerMillimetre * 1000.0);
}

double MicronsToUnit(int32_t microns, TppUnitType unit, double printerPpi) {
    const double v = microns;
    switch (unit) {
    case TppUnitType::utScreenPixels:
        return MicronsToPixels(v, ScreenPixelsPerInch());
    case TppUnitType::utInches:
        // Rounded to four decimals: 25400 microns gives about 9999.98 ten-thousandths, which
        // rounds to 10000, so the result is 1.0.
        return Round(v / 1000.0 * kInchesPerMillimetre * 10000.0) / 10000.0;
    case TppUnitType::utMillimeters:
        return v / 1000.0;
    case TppUnitType::utPrinterPixels:
        // A zero or negative printer resolution falls back to the screen's.
        return MicronsToPixels(v, printerPpi > 0 ? printerPpi : ScreenPixelsPerInch());
    case TppUnitType::utMMThousandths:
        return v;
    }
    return v;
}

int32_t ClampToInt32(double value, int32_t lo, int32_t hi) {
    // NaN becomes 0 when 0 lies in [lo, hi]; for a range such as [5, 10], it becomes lo, that is
    // 5.
    if (std::isnan(value))
        return lo <= 0 && 0 <= hi ? 0 : lo;
    if (value >= double(hi))
        return hi;
    if (value <= double(lo))
        return lo;
    // Only values strictly inside the range reach this cast, which truncates toward zero.
    return int32_t(value);
}

int32_t UnitToMicrons(double value, TppUnitType unit, double printerPpi) {
    // Every case is converted in double and clamped only once, here; 1.5 mm gives 1500 and 0.0004
    // inches gives about 10.
    return ClampToInt32([&]() -> double {
        switch (unit) {
        case TppUnitType::utScreenPixels:
            return PixelsToMicrons(value, ScreenPixelsPerInch());
        case TppUnitType::utInches:
            return Round(value / kInchesPerMillimetre * 1000.0);
        case TppUnitType::utMillimeters:
            return Round(value * 1000.0);
        case TppUnitType::utPrinterPixels:
            return PixelsToMicrons(value, printerPpi > 0 ? printerPpi : ScreenPixelsPerInch());
        case TppUnitType::utMMThousandths:
            return Trunc(value);
        }
        return Trunc(value);
    }());
}

int32_t ScreenToPpi(int32_t value, int32_t ppi) {
    // At 96 the value is returned unrounded; 10 at 144 ppi gives 15, and 10 at 120 ppi gives 12.5,
    // which rounds to 12.
    return ppi == 96 ? value : int32_t(Round(double(value) * ppi / 96.0));
}

int32_t PpiToScreen(int32_t value, int32_t ppi) {
    return ppi == 96 ? value : int32_t(Round(double(value) * 96.0 / ppi));
}

int32_t MulDiv(int32_t value, int32_t numerator, int32_t denominator) {
    if (denominator == 0)
        return -1;
    const int64_t product = int64_t(value) * numerator;
    int64_t q = product / denominator;
    const int64_t r = product % denominator;
    // Rounds half away from zero: 5 x 3 / 2 has quotient 7 and remainder 1, so it gives 8; -15 / 2
    // gives -8.
    if (2 * std::llabs(r) >= std::llabs(int64_t(denominator)))
        q += ((product < 0) != (denominator < 0)) ? -1 : 1;
    return int32_t(q);
}

} // namespace korvex
