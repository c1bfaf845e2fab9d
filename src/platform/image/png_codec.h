#pragma once

#include "platform/image/bitmap.h"

#include <cstdint>
#include <span>
#include <vector>

namespace korvex {

// PNG through libpng. Decoding gives 32-bit pixels with alpha when the file has alpha or a
// tRNS chunk; palette images keep their palette and
// report their bits per pixel. Failures are EInvalidGraphic "Ungültiges PNG-Format: ...".
Bitmap DecodePNG(std::span<const uint8_t> data);

// An RGBA PNG when the bitmap has alpha, else RGB; 8 bits per channel, pHYs from the
// bitmap's resolution when it has one. pcFast trades a somewhat larger file for a several
// times quicker encoding (zlib level 1 with run-length matching, rows unfiltered), for
// pictures written in bulk.
enum class TPngCompression { pcDefault, pcFast };
std::vector<uint8_t> EncodePNG(const Bitmap& bitmap,
                               TPngCompression compression = TPngCompression::pcDefault);

// Width and height from the IHDR chunk, without decoding.
void ReadPNGSize(std::span<const uint8_t> data, int32_t& width, int32_t& height);

inline constexpr uint8_t kPNGSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

} // namespace korvex
