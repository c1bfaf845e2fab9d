#pragma once

#include <cstdint>

namespace korvex {

// The 17-module bar-space pattern of each codeword value (0 to 928) in each of the three row
// clusters; the leftmost module is bit 16, a set bit is dark.
extern const uint32_t kPdf417Patterns[3][929];

} // namespace korvex
