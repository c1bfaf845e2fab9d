#pragma once

#include "barcode/2d/module_matrix.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace korvex {

struct TPdf417Options {
    // Data columns 1 to 30 and rows 3 to 90; 0 chooses them (see AspectRatio).
    int32_t Columns = 0;
    int32_t Rows = 0;
    // Error-correction level 0 to 8; -1 chooses the level recommended for the data length.
    int32_t ECCLevel = -1;
    // Compact symbol: no right row indicator, the stop pattern reduced to one bar.
    bool Truncated = false;
    // Backslash sequences in the data: "\\" a backslash, "\Cnnn" the codeword nnn (three
    // digits), "\Gnnnnnn" a GLI (ECI) number of six digits. Other backslashes are plain text.
    bool ExtendedSyntax = true;
    // With neither columns nor rows given: the symbol's width over its height that the choice
    // aims at, with a row as high as RowHeightInModules modules.
    double AspectRatio = 2.0;
    double RowHeightInModules = 3.0;
};

struct TPdf417Symbol {
    int32_t Columns = 0;
    int32_t Rows = 0;
    int32_t ECCLevel = 0;
    // Length descriptor, data, padding and error-correction codewords in symbol order.
    std::vector<uint16_t> Codewords;
    // One matrix row per symbol row, 17 x columns + 69 modules wide (17 x columns + 35 when
    // truncated), row 0 at the top; no quiet zone.
    TModuleMatrix Modules;
};

// Encodes bytes as a PDF417 symbol (ISO/IEC 15438): text, byte and numeric compaction chosen
// by run lengths, Reed-Solomon error correction over GF(929). Empty data gives an empty symbol.
// Throws E2DBarcodeError with "Invalid Number of columns", "Invalid number of rows",
// "Code too large for barcode", "Invalid Codeword" or "GLI value out of range".
TPdf417Symbol EncodePdf417(std::string_view data, const TPdf417Options& options);

// The data codewords of bytes without length descriptor, padding or error correction.
std::vector<uint16_t> Pdf417DataCodewords(std::string_view data, bool extendedSyntax);

// The error-correction codewords of a level (2^(level + 1) of them) for the codewords given.
std::vector<uint16_t> Pdf417ErrorCorrection(const std::vector<uint16_t>& codewords, int32_t level);

} // namespace korvex
