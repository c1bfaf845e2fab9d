#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

struct libdeflate_compressor;

namespace korvex {

// Encodes many opaque pictures of a size, one after the other, as PNG files (8 bits per
// channel, greyscale when every pixel is grey and RGB otherwise, no interlace, rows unfiltered,
// pHYs from the given resolution), as rendering a
// report writes its pages. The row buffer, the compressor and the output stay with the
// encoder, so a page allocates nothing that the previous page could lend. Pixels are 32-bit
// premultiplied ARGB as a raster canvas holds them; what shines through a transparent pixel is
// its colour, as EncodePNG writes it. Not for sharing between threads.
class TPngPageEncoder {
public:
    TPngPageEncoder();
    ~TPngPageEncoder();
    TPngPageEncoder(const TPngPageEncoder&) = delete;
    TPngPageEncoder& operator=(const TPngPageEncoder&) = delete;

    // The PNG file of the picture; valid until the next call. `stride` counts pixels.
    // Raises EInvalidGraphic for an empty picture.
    std::span<const uint8_t> Encode(const uint32_t* pixels, int32_t width, int32_t height,
                                    int32_t stride, int32_t pixelsPerMetre);

private:
    // The rows of filter byte and pixels into FRaw; false when a pixel is not grey.
    bool ConvertToGrey(const uint32_t* pixels, int32_t width, int32_t height, int32_t stride);
    void ConvertToRgb(const uint32_t* pixels, int32_t width, int32_t height, int32_t stride);
    void Grow(std::unique_ptr<uint8_t[]>& buffer, size_t& size, size_t wanted);

    libdeflate_compressor* FCompressor = nullptr;
    std::unique_ptr<uint8_t[]> FRaw; // filter byte and pixels of every row
    size_t FRawSize = 0;
    std::unique_ptr<uint8_t[]> FOutput; // the whole file
    size_t FOutputSize = 0;
};

} // namespace korvex
