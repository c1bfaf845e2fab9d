#include "stream/extended_float.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace korvex {

TExtended80 DoubleToExtended(double value) {
    TExtended80 out{};
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    const uint16_t sign = uint16_t((bits >> 63) & 1);
    const int exp = int((bits >> 52) & 0x7FF);
    uint64_t frac = bits & ((uint64_t(1) << 52) - 1);
    uint64_t mantissa = 0;
    uint16_t e80 = 0;
    if (exp == 0x7FF) { // infinity or NaN
        e80 = 0x7FFF;
        mantissa = (uint64_t(1) << 63) | (frac << 11);
    } else if (exp == 0) {
        if (frac != 0) { // subnormal double: normalise, the extended range holds it
            int shift = 0;
            while ((frac & (uint64_t(1) << 52)) == 0) {
                frac <<= 1;
                ++shift;
            }
            e80 = uint16_t(1 - 1023 - shift + 16383);
            mantissa = frac << 11;
        }
    } else {
        e80 = uint16_t(exp - 1023 + 16383);
        mantissa = (uint64_t(1) << 63) | (frac << 11);
    }
    std::memcpy(out.data(), &mantissa, 8);
    const uint16_t se = uint16_t((sign << 15) | e80);
    out[8] = uint8_t(se & 0xFF);
    out[9] = uint8_t(se >> 8);
    return out;
}

double ExtendedToDouble(const TExtended80& bytes) {
    uint64_t mantissa;
    std::memcpy(&mantissa, bytes.data(), 8);
    const uint16_t se = uint16_t(bytes[8] | (bytes[9] << 8));
    const bool negative = (se & 0x8000) != 0;
    const int e80 = se & 0x7FFF;
    double result;
    if (e80 == 0x7FFF) {
        result = (mantissa << 1) == 0 ? std::numeric_limits<double>::infinity()
                                      : std::numeric_limits<double>::quiet_NaN();
    } else if (mantissa == 0) {
        result = 0.0;
    } else {
        // value = mantissa * 2^(e - 16383 - 63); ldexp rounds once, to nearest even, when the
        // 64-bit mantissa is first converted exactly into a long double on x86 or, elsewhere,
        // split into two exact halves.
        const int e = (e80 == 0 ? 1 : e80) - 16383 - 63;
        const uint64_t high = mantissa >> 11, low = mantissa & 0x7FF;
        const long double m =
            static_cast<long double>(high) * 2048.0L + static_cast<long double>(low);
        result = static_cast<double>(std::ldexp(m, e));
    }
    return negative ? -result : result;
}

} // namespace korvex
