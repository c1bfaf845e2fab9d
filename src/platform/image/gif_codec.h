#pragma once

#include "platform/image/bitmap.h"

#include <cstdint>
#include <span>

namespace korvex {

// The first frame of a GIF through giflib, read from memory. The bitmap has the logical
// screen's size; the frame lands at its offset, and the rest shows the background colour, or
// nothing when the frame has a transparent index. Pixels of the transparent index are fully
// transparent and Bitmap::TransparentIndex() names it. Failures are EInvalidGraphic
// "Ungültiges GIF-Format: ...".
Bitmap DecodeGIF(std::span<const uint8_t> data);

// The logical screen size, without decoding.
void ReadGIFSize(std::span<const uint8_t> data, int32_t& width, int32_t& height);

} // namespace korvex
