/*
 * Builds antilog and log tables for GF(2^bits) from a primitive polynomial, multiplies elements by
 * adding logarithms, and computes Reed-Solomon check words by expanding the generator polynomial
 * and then dividing the shifted data by it.
 */
#include "barcode/2d/reed_solomon.h"

namespace korvex {

TGaloisField::TGaloisField(int32_t bits, uint32_t primitive)
    : FSize(1 << bits), FExp(size_t(FSize), 0), FLog(size_t(FSize), 0) {
    // x runs through alpha^i, one power per step; FLog[0] is never set, hence the zero test in
    // Multiply.
    uint32_t x = 1;
    for (int32_t i = 0; i < FSize - 1; ++i) {
        FExp[size_t(i)] = x;
        FLog[x] = i;
        x <<= 1;
        // The XOR with the primitive, which carries this overflow bit, clears it and reduces x
        // back into the field.
        if (x & uint32_t(FSize))
            x ^= primitive;
    }
}

uint32_t TGaloisField::Multiply(uint32_t a, uint32_t b) const {
    if (a == 0 || b == 0)
        return 0;
    return FExp[size_t((FLog[a] + FLog[b]) % (FSize - 1))];
}

std::vector<uint32_t> TGaloisField::CheckWords(std::span<const uint32_t> data, int32_t count,
                                               int32_t first) const {
    // Generator g(x) = prod (x - alpha^(first+i)), coefficients highest power first.
    std::vector<uint32_t> generator{1};
    for (int32_t i = 0; i < count; ++i) {
        std::vector<uint32_t> next(generator.size() + 1, 0);
        const uint32_t root = Exp(first + i);
        for (size_t j = 0; j < generator.size(); ++j) {
            next[j] ^= generator[j];
            next[j + 1] ^= Multiply(generator[j], root);
        }
        generator = std::move(next);
    }
    // Remainder of data(x) * x^count divided by g(x).
    std::vector<uint32_t> remainder(size_t(count), 0);
    for (uint32_t word : data) {
        // One long-division step: with count 1 and first 0, g = x+1, and data {5} leaves the check
        // word 5.
        const uint32_t factor = word ^ remainder[0];
        remainder.erase(remainder.begin());
        remainder.push_back(0);
        for (size_t j = 0; j < remainder.size(); ++j)
            remainder[j] ^= Multiply(generator[j + 1], factor);
    }
    return remainder;
}

} // namespace korvex
