#pragma once

#include <cstddef>
#include <cstdint>

namespace korvex {

// Feeds one input to every image decoder: BMP file, packed DIB, DIB header and bits apart,
// PNG, JPEG, GIF and a "Picture.Data" payload. The decoders may refuse the input with the
// project's exceptions; any other exception escapes, and a payload that reads but does not
// write back byte for byte throws std::logic_error. Runs with a pixel budget of 4 Mi pixels
// (restored afterwards). Returns 0.
int KorvexImageFuzzEntry(const uint8_t* data, size_t size);

} // namespace korvex
