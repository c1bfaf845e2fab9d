#pragma once

#include "barcode/2d/module_matrix.h"
#include "stream/idents.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvex {

class Canvas;

struct TMaxiCodeOptions {
    // 2 and 3: structured carrier message (numeric and alphanumeric postal code); 4: standard
    // symbol; 5: enhanced error correction; 6: reader programming.
    int32_t Mode = 4;
    // Modes 2 and 3 only: up to 9 digits (mode 2) or up to 6 characters of code set A (mode 3,
    // longer codes are cut to 6, lower case is taken as upper case).
    std::string CarrierPostalCode = "000000000";
    int32_t CarrierCountryCode = 0;  // 0..999
    int32_t CarrierServiceClass = 0; // 0..999
};

constexpr int32_t kMaxiCodeColumns = 30;
constexpr int32_t kMaxiCodeRows = 33;
constexpr int32_t kMaxiCodeCodewords = 144;
// The symbol's nominal size (without quiet zone); PaintMaxiCode keeps the grid's proportions
// when given a rectangle of this aspect.
constexpr double kMaxiCodeNominalWidthMm = 28.14;
constexpr double kMaxiCodeNominalHeightMm = 26.91;

// The symbol's 144 six-bit codewords in symbol order: primary message (10) and its check words
// (10), secondary message (84 or 68) and its interleaved check words (40 or 56). Throws
// E2DBarcodeError with "Invalid Mode <n>", "Invalid Postal Code", "Invalid Country Code",
// "Invalid Service Class" or "Code too large for barcode".
std::array<uint8_t, kMaxiCodeCodewords> MaxiCodeCodewords(std::string_view data,
                                                          const TMaxiCodeOptions& options);

// Encodes bytes (code sets A to E cover Latin-1) as a MaxiCode symbol (ISO/IEC 16023): the
// 30 x 33 grid of hexagonal modules, x the column, y the row (row 0 at the top, odd rows offset
// half a module to the right). The finder rings in the middle are not part of the grid; the
// orientation modules around them are. Throws as MaxiCodeCodewords.
TModuleMatrix EncodeMaxiCode(std::string_view data, const TMaxiCodeOptions& options);

// Paints a MaxiCode grid into the rectangle (logical units of the canvas): each dark module as a
// hexagon, odd rows shifted right by half a module, and the three dark finder rings centred in the
// symbol. The grid's proportions follow the nominal 28.14 mm x 26.91 mm symbol when the rectangle
// has them; otherwise the grid is stretched to the rectangle. Leaves the canvas' pen and brush as
// they were.
void PaintMaxiCode(Canvas& canvas, const TModuleMatrix& modules, double left, double top,
                   double width, double height, TColor color);

} // namespace korvex
