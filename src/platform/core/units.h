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

// The barcode encoders convert microns to device pixels with the factor 0.03937 in double
// precision and without rounding (each encoder rounds or truncates as its symbology needs), so
// their module sizes differ from the page conversion above in the last bits.
inline constexpr double kBarcodeInchesPerMillimetre = 0.03937;
// PDF lengths use a finer factor, as written, so that an A4 page measures 595.275912 x
// 841.8902184 points; page and metafile coordinates keep the factor above.
inline constexpr double kPdfInchesPerMicron = 0.0000393701;
// True millimetres, for outside data that states them (metafile headers, physical symbol sizes).
inline constexpr double kMillimetresPerInch = 25.4;
inline constexpr double kMicronsPerInch = 25400.0;

double Round(double value); // half to even
double Trunc(double value);
// Round (half to even) into int32_t; NaN gives 0, values beyond the range its ends.
int32_t RoundToInt32(double value);

// Round(value / 1000 x 0.03937 x ppi)
double MicronsToPixels(double microns, double ppi);
// Round(value / ppi / 0.03937 x 1000)
double PixelsToMicrons(double pixels, double ppi);

// value / 1000 x 0.03937 (double) x ppi, not rounded: the barcode encoders' conversion.
double MicronsToBarcodePixels(double microns, double ppi);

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
