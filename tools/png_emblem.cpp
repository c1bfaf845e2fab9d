/*
 * Encodes an RGBA image as PNG bytes and draws a round emblem image to feed the encoder. EncodePng
 * writes the signature, then builds each chunk through PutChunk, which uses PutUInt32BE for the
 * big-endian length and CRC fields. All pixel rows, each prefixed with a filter byte, are
 * compressed together by zlib into a single IDAT chunk. SchoolEmblem colours a square buffer pixel
 * by pixel from each pixel's distance to the centre, leaving pixels outside the disc all zero, so
 * they are transparent.
 */
#include "png_emblem.h"

#include <zlib.h>

#include <cmath>
#include <stdexcept>
#include <string_view>

namespace korvex::demos {

namespace {

void PutUInt32BE(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

// Length, type, data, and the CRC over type and data (ISO/IEC 15948, 5.3).
void PutChunk(std::vector<uint8_t>& out, std::string_view type, const std::vector<uint8_t>& data) {
    PutUInt32BE(out, uint32_t(data.size()));
    const size_t typeAt = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    // The CRC covers only type and data, not the length, so it starts at typeAt; crc32(0, Z_NULL,
    // 0) yields zlib's initial CRC value.
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), out.data() + typeAt, uInt(out.size() - typeAt));
    PutUInt32BE(out, uint32_t(crc));
}

} // namespace

std::vector<uint8_t> EncodePng(const TRgbaImage& image) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

    std::vector<uint8_t> header;
    PutUInt32BE(header, uint32_t(image.Width));
    PutUInt32BE(header, uint32_t(image.Height));
    header.push_back(8); // bit depth
    header.push_back(6); // colour type: truecolour with alpha
    header.push_back(0); // compression method: deflate
    header.push_back(0); // filter method 0
    header.push_back(0); // no interlace
    PutChunk(out, "IHDR", header);

    // Pixels must hold Width*Height*4 bytes, or the row slices read past it; raw adds one filter
    // byte per row, e.g. 4×4 gives 4×17 = 68 bytes.
    const size_t rowBytes = size_t(image.Width) * 4;
    std::vector<uint8_t> raw;
    raw.reserve((rowBytes + 1) * size_t(image.Height));
    for (int y = 0; y < image.Height; ++y) {
        raw.push_back(0); // filter type None
        const auto row = image.Pixels.begin() + std::ptrdiff_t(rowBytes * size_t(y));
        raw.insert(raw.end(), row, row + std::ptrdiff_t(rowBytes));
    }
    // compressBound gives the worst-case size; compress2 overwrites compressedSize with the real
    // length, which the later resize uses to trim.
    uLongf compressedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> compressed(compressedSize);
    if (compress2(compressed.data(), &compressedSize, raw.data(), uLong(raw.size()), 9) != Z_OK)
        throw std::runtime_error("PNG: Komprimieren fehlgeschlagen");
    compressed.resize(compressedSize);
    PutChunk(out, "IDAT", compressed);
    PutChunk(out, "IEND", {});
    return out;
}

TRgbaImage SchoolEmblem(int size) {
    TRgbaImage image;
    image.Width = size;
    image.Height = size;
    image.Pixels.assign(size_t(size) * size_t(size) * 4, 0);
    // For size 64, c = 31.5 and r = 31, keeping the disc one pixel inside the border.
    const double c = (size - 1) / 2.0;
    const double r = size / 2.0 - 1;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            uint8_t* p = &image.Pixels[(size_t(y) * size_t(size) + size_t(x)) * 4];
            const double dx = x - c, dy = y - c;
            const double d = std::sqrt(dx * dx + dy * dy);
            auto set = [p](uint8_t red, uint8_t green, uint8_t blue) {
                p[0] = red;
                p[1] = green;
                p[2] = blue;
                p[3] = 255;
            };
            if (d > r)
                continue; // transparent
            // The outer 14% of the radius is the ring, e.g. d from 26.66 to 31 when r = 31.
            if (d > r * 0.86) {
                set(0xC8, 0x9B, 0x2C); // golden ring
            } else {
                set(0x1F, 0x3A, 0x6E); // navy
            }
            // An open book: two white pages with a navy fold in the middle.
            const double bx = dx / r, by = dy / r;
            // Scaling by r keeps the book's proportions at any size; both page edges shift down by
            // 0.12·|bx| away from the fold, and these pixels overwrite the navy already set.
            const bool onPages = std::abs(bx) < 0.52 && by > -0.28 + 0.12 * std::abs(bx) &&
                                 by < 0.30 + 0.12 * std::abs(bx);
            if (onPages) {
                // At r = 31 the fold strip is about one pixel either side of the centre column.
                if (std::abs(bx) < 0.035) {
                    set(0x1F, 0x3A, 0x6E);
                } else {
                    set(0xFF, 0xFF, 0xFF);
                }
            }
        }
    }
    return image;
}

} // namespace korvex::demos
