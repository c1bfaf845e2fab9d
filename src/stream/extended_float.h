#pragma once

#include <array>
#include <cstdint>

namespace korvex {

// The x87 80-bit extended float as stored in object streams: 64-bit significand with an
// explicit integer bit, then 15-bit exponent (bias 16383) and sign, little-endian.
using TExtended80 = std::array<uint8_t, 10>;

// Exact: every double is representable as an extended value.
TExtended80 DoubleToExtended(double value);
// Rounds to nearest, ties to even; overflow gives infinity, underflow zero or a subnormal.
double ExtendedToDouble(const TExtended80& bytes);

} // namespace korvex
