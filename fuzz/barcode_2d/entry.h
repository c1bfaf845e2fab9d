#pragma once

#include <cstddef>
#include <cstdint>

namespace korvex {

// Encodes the input with one of the two-dimensional encoders: the first bytes choose the
// symbology and its options, the rest is the data. The encoders' own errors are expected;
// anything else (a crash, another exception) is a fault.
void FuzzBarcode2D(const uint8_t* data, size_t size);

} // namespace korvex
