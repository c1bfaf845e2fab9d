#pragma once

#include "platform/image/bitmap.h"

#include <cstdint>
#include <span>
#include <vector>

namespace korvex {

// JPEG through libjpeg(-turbo). Decoding gives an opaque 24-bit bitmap (gray, RGB/YCbCr and
// CMYK/YCCK files); failures are EInvalidGraphic "Ungültiges JPEG-Format: ...".
// scaleDenominator 2, 4 or 8 decodes at that fraction of the size (rounded up), which costs
// correspondingly less memory and time.
Bitmap DecodeJPEG(std::span<const uint8_t> data, int scaleDenominator = 1);

// Width and height from the frame header, without decoding the pixels.
void ReadJPEGSize(std::span<const uint8_t> data, int32_t& width, int32_t& height);

// A baseline JFIF file at quality 1..100 (values outside are clamped). smoothing is libjpeg's
// smoothing factor 0..100. Transparent pixels are drawn over white first.
std::vector<uint8_t> EncodeJPEG(const Bitmap& bitmap, int quality, int smoothing = 0);

} // namespace korvex
