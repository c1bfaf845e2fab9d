#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace korvex {

// Arithmetic in GF(2^m) for the Reed-Solomon check words of the matrix symbologies. The field is
// given by its primitive polynomial (0x11D for QR Code, 0x12D for Data Matrix, ...).
class TGaloisField {
public:
    TGaloisField(int32_t bits, uint32_t primitive);

    int32_t Size() const { return FSize; }
    uint32_t Exp(int32_t power) const { return FExp[size_t(power % (FSize - 1))]; }
    uint32_t Multiply(uint32_t a, uint32_t b) const;

    // Check words of `data` for the generator with roots alpha^first .. alpha^(first+count-1),
    // highest-order check word first.
    std::vector<uint32_t> CheckWords(std::span<const uint32_t> data, int32_t count,
                                     int32_t first) const;

private:
    int32_t FSize;
    std::vector<uint32_t> FExp;
    std::vector<int32_t> FLog;
};

} // namespace korvex
