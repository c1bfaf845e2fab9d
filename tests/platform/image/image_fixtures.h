#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// Little helpers to write image fixtures byte by byte, as the formats lay them out.
namespace korvex::test {

using Bytes = std::vector<uint8_t>;

inline void Add(Bytes& out, std::initializer_list<uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}
inline void Le16(Bytes& out, uint32_t v) {
    Add(out, {uint8_t(v), uint8_t(v >> 8)});
}
inline void Le32(Bytes& out, uint32_t v) {
    Add(out, {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}
inline void Text(Bytes& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}

// BITMAPINFOHEADER (40 bytes).
inline Bytes InfoHeader(int32_t width, int32_t height, uint16_t bits, uint32_t compression = 0,
                        uint32_t colorsUsed = 0, uint32_t sizeImage = 0) {
    Bytes out;
    Le32(out, 40);
    Le32(out, uint32_t(width));
    Le32(out, uint32_t(height));
    Le16(out, 1);
    Le16(out, bits);
    Le32(out, compression);
    Le32(out, sizeImage);
    Le32(out, 3780); // 96 dpi
    Le32(out, 3780);
    Le32(out, colorsUsed);
    Le32(out, 0);
    return out;
}

// BITMAPFILEHEADER in front of a DIB whose bits start at `bitsOffset` bytes into the DIB.
inline Bytes BmpFile(const Bytes& dib, size_t bitsOffset) {
    Bytes out;
    Text(out, "BM");
    Le32(out, uint32_t(14 + dib.size()));
    Le32(out, 0);
    Le32(out, uint32_t(14 + bitsOffset));
    out.insert(out.end(), dib.begin(), dib.end());
    return out;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace korvex::test
