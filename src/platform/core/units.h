#pragma once

#include <cstdint>

namespace korvex {

// Page lengths are integer microns. Every conversion to and from device units goes through
// here and uses the single-precision inches-per-millimetre factor 0.03937 exactly as written
// (not 1/25.4). Round means round half to even; Trunc cuts toward zero.

enum class TppUnitType {
    utScreenPixels,
    utInches,
    utMillimeters,
    utPrinterPixels,
    utMMThousandths
};

inline constexpr double kInchesPerMillimetre = double(0.03937f);

double Round(double value); // half to even
double Trunc(double value);

// Round(value / 1000 x 0.03937 x ppi)
double MicronsToPixels(double microns, double ppi);
// Round(value / ppi / 0.03937 x 1000)
double PixelsToMicrons(double pixels, double ppi);

// From microns into a unit; printer pixels use printerPpi (the screen's when 0).
double MicronsToUnit(int32_t microns, TppUnitType unit, double printerPpi = 0);
// From a unit into microns.
int32_t UnitToMicrons(double value, TppUnitType unit, double printerPpi = 0);

// A value at 96 ppi scaled to another resolution and back.
int32_t ScreenToPpi(int32_t value, int32_t ppi);
int32_t PpiToScreen(int32_t value, int32_t ppi);

// Values computed from outside data (weights, sizes and positions read from an archive) become
// integers only through here: NaN gives lo (or 0 when 0 lies in the range), everything else is
// clamped to [lo, hi] first, since converting a double beyond int32_t's range is undefined.
int32_t ClampToInt32(double value, int32_t lo = INT32_MIN, int32_t hi = INT32_MAX);

// Lines and borders from an archive are never drawn thicker than this many device pixels: more
// covers any page there is at any resolution a device has.
inline constexpr int32_t kMaxStrokePixels = 1 << 15;

// Windows' MulDiv: value x numerator / denominator rounded half away from zero; -1 when the
// denominator is 0.
int32_t MulDiv(int32_t value, int32_t numerator, int32_t denominator);

} // namespace korvex
