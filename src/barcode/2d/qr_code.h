#pragma once

#include "barcode/2d/module_matrix.h"

#include <cstdint>
#include <string_view>

namespace korvex {

enum class TQRMode { Numeric, Alphanumeric, Byte };
enum class TQRLevel { L, M, Q, H };

struct TQROptions {
    TQRMode Mode = TQRMode::Byte;
    TQRLevel Level = TQRLevel::M;
    int32_t Version = 0; // 0 = the smallest that holds the data
    int32_t ECI = -1;    // byte mode: an ECI header with this designator when 0 or more
    // A fixed mask pattern 0..7; -1 picks the one with the lowest penalty.
    int32_t Mask = -1;
};

// Encodes `data` (bytes, or digits / alphanumeric characters for those modes) as a QR Code symbol
// of versions 1 to 10 (ISO/IEC 18004). One mode covers the whole data. Throws EKorvexError
// with "QRCode: Code Version not supported." for a version above 10, given or needed, and
// "QRCode: Insufficient Code Version/ECC Level" when the data does not fit the given version.
TModuleMatrix EncodeQRCode(std::string_view data, const TQROptions& options);

} // namespace korvex
