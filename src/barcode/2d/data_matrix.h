#pragma once

#include "barcode/2d/module_matrix.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvex {

enum class TDataMatrixEncodation { ASCII, C40, Text, X12, EDIFACT, Base256, ASCIIManual, Auto };

struct TDataMatrixOptions {
    TDataMatrixEncodation Encodation = TDataMatrixEncodation::Base256;
    int32_t Columns = 0; // 0 with Rows 0: the smallest symbol that holds the data
    int32_t Rows = 0;
    bool Square = false;
};

// Encodes bytes as a Data Matrix ECC 200 symbol (ISO/IEC 16022). The returned matrix includes
// the finder and timing patterns; its row 0 is the top row. The failures found are collected
// and raised together as EKorvexError "Barcode Creation Error: " + the texts joined by ", ".
TModuleMatrix EncodeDataMatrix(std::string_view data, const TDataMatrixOptions& options);

// The codewords of `data` in one encodation (ASCII, C40, ...), without padding. Exposed for the
// tests of the encodations.
std::vector<uint8_t> DataMatrixCodewords(std::string_view data, TDataMatrixEncodation encodation,
                                         std::vector<std::string>& errors);

} // namespace korvex
