#pragma once

#include "platform/image/bitmap.h"

#include <cstdint>
#include <span>
#include <vector>

namespace korvex {

// Windows device-independent bitmaps (DIB) and BMP files.
//
// Reading accepts BITMAPCOREHEADER (12 bytes), BITMAPINFOHEADER (40) and its longer forms
// (52, 56, 64, BITMAPV4HEADER 108, BITMAPV5HEADER 124); 1, 4, 8, 16, 24 and 32 bits per pixel;
// BI_RGB, BI_RLE8, BI_RLE4, BI_BITFIELDS, BI_ALPHABITFIELDS, and BI_JPEG/BI_PNG (bits that are
// a JPEG or PNG file); bottom-up and top-down rows. Every size, offset and count is checked
// against the bytes given; anything that does not fit fails with EInvalidGraphic
// "Ungültiges Bitmap-Format: <reason>".
//
// The decoded Bitmap keeps the source's bit depth, its colour table and, for depths up to 8,
// the palette index of every pixel. Alpha is taken only from a 32-bit or 16-bit image with an
// alpha mask (V4/V5 header or BI_ALPHABITFIELDS) and only when some pixel has non-zero alpha;
// the fourth byte of a BI_RGB 32-bit pixel is ignored, as GDI ignores it.

// A packed DIB: header, optional colour masks, colour table, then the bits.
Bitmap DecodeDIB(std::span<const uint8_t> packed);
// Header with colour masks and colour table in info, bits apart (as metafile records keep them).
Bitmap DecodeDIB(std::span<const uint8_t> info, std::span<const uint8_t> bits);
// A BMP file: the 14-byte BITMAPFILEHEADER ("BM", size, reserved, offset of the bits), then a
// packed DIB whose bits start at that offset.
Bitmap DecodeBMP(std::span<const uint8_t> file);

struct TDIBInfo {
    int32_t Width = 0;
    int32_t Height = 0; // always positive
    int BitsPerPixel = 0;
    bool TopDown = false;
};
// Reads only the header of a BMP file (to know a picture's size without decoding it).
TDIBInfo ReadBMPInfo(std::span<const uint8_t> file);

enum class TDIBFormat {
    df24Bit,   // BITMAPINFOHEADER, BI_RGB, 24 bits, alpha dropped (drawn over white)
    df32Bit,   // 32 bits; BITMAPINFOHEADER BI_RGB when the bitmap is opaque, else BITMAPV4HEADER
               // with BI_BITFIELDS and an alpha mask (straight, not premultiplied, alpha)
    dfIndexed, // the source's own 1, 2, 4 or 8 bits with a colour table of 2^bits entries;
               // needs the palette indexes (EInvalidGraphic otherwise)
};

// A packed DIB, bottom-up, rows padded to 4 bytes, resolution from the bitmap.
std::vector<uint8_t> EncodeDIB(const Bitmap& bitmap, TDIBFormat format);
// The same with the 14-byte file header in front.
std::vector<uint8_t> EncodeBMP(const Bitmap& bitmap, TDIBFormat format);

} // namespace korvex
