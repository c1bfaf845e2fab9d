#pragma once

#include <cstdint>
#include <vector>

namespace korvex::demos {

// 8-bit RGBA pixels, row by row from the top.
struct TRgbaImage {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Pixels; // Width * Height * 4
};

// A PNG file (ISO/IEC 15948) of the image: signature, IHDR, one zlib-compressed IDAT with
// filter type 0 on every row, IEND, each chunk with its CRC-32.
std::vector<uint8_t> EncodePng(const TRgbaImage& image);

// The school's emblem: a navy disc with a golden ring and an open white book, on a
// transparent background.
TRgbaImage SchoolEmblem(int size);

} // namespace korvex::demos
