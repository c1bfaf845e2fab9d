#pragma once

#include "barcode/2d/module_matrix.h"

#include <cstdint>
#include <string_view>

namespace korvex {

struct TAztecOptions {
    // Check words as a percentage of the data bits, plus three words' worth (11 bits); 0 = 33.
    int32_t ErrorCorrection = 33;
    // 0: the smallest symbol (compact 1-4 layers, then full range 4-32 layers); 1 to 32 a
    // full-range symbol, -1 to -4 a compact symbol of that many layers.
    int32_t Layers = 0;
};

// Encodes bytes as an Aztec Code symbol (ISO/IEC 24778): text in the upper, lower, mixed,
// punctuation and digit sets, everything else in binary shifts. The matrix is square, row 0 at
// the top, without quiet zone (the symbol needs none); empty for empty data. Throws EKorvexError
// with "Illegal value <n> for layers", "Data to large for user specified layer", "Data to large for
// user specified compact layer" or "Data too large for an Aztec code".
TModuleMatrix EncodeAztecCode(std::string_view data, const TAztecOptions& options);

} // namespace korvex
