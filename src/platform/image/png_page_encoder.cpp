#include "platform/image/png_page_encoder.h"

#include "platform/core/errors.h"
#include "platform/image/bitmap.h"
#include "platform/image/png_codec.h"

#include <libdeflate.h>

#include <cstring>

namespace korvex {

namespace {

// Level 1 keeps a page at a few milliseconds; white space compresses well at any level.
constexpr int kCompressionLevel = 1;
// Chunk layout (ISO/IEC 15948, 5.3): length, type, data, CRC over type and data.
constexpr size_t kChunkOverhead = 12;
constexpr size_t kHeaderData = 13;
constexpr size_t kPhysData = 9;

uint8_t* PutUInt32(uint8_t* p, uint32_t value) {
    p[0] = uint8_t(value >> 24);
    p[1] = uint8_t(value >> 16);
    p[2] = uint8_t(value >> 8);
    p[3] = uint8_t(value);
    return p + 4;
}

// Writes the chunk whose data already stands after its 8-byte head at `chunk`.
uint8_t* FinishChunk(uint8_t* chunk, const char type[4], size_t dataSize) {
    PutUInt32(chunk, uint32_t(dataSize));
    std::memcpy(chunk + 4, type, 4);
    const uint32_t crc = libdeflate_crc32(0, chunk + 4, 4 + dataSize);
    return PutUInt32(chunk + 8 + dataSize, crc);
}

// The colour a pixel shows: premultiplied pixels that are not opaque are divided back.
inline uint32_t Shown(uint32_t pixel) {
    return (pixel >> 24) == 0xFF ? pixel : UnpremultipliedColor(pixel);
}

} // namespace

bool TPngPageEncoder::ConvertToGrey(const uint32_t* pixels, int32_t width, int32_t height,
                                    int32_t stride) {
    const size_t rowSize = 1 + size_t(width);
    Grow(FRaw, FRawSize, rowSize * size_t(height));
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* out = FRaw.get() + size_t(y) * rowSize;
        *out++ = 0; // filter type None
        const uint32_t* row = pixels + size_t(y) * size_t(stride);
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t c = Shown(row[x]);
            const uint8_t level = uint8_t(c);
            if ((c & 0xFFFFFF) != level * 0x010101u)
                return false;
            out[x] = level;
        }
    }
    return true;
}

void TPngPageEncoder::ConvertToRgb(const uint32_t* pixels, int32_t width, int32_t height,
                                   int32_t stride) {
    const size_t rowSize = 1 + size_t(width) * 3;
    Grow(FRaw, FRawSize, rowSize * size_t(height));
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* out = FRaw.get() + size_t(y) * rowSize;
        *out++ = 0;
        const uint32_t* row = pixels + size_t(y) * size_t(stride);
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t c = Shown(row[x]);
            out[0] = uint8_t(c >> 16);
            out[1] = uint8_t(c >> 8);
            out[2] = uint8_t(c);
            out += 3;
        }
    }
}

TPngPageEncoder::TPngPageEncoder() : FCompressor(libdeflate_alloc_compressor(kCompressionLevel)) {}

TPngPageEncoder::~TPngPageEncoder() {
    if (FCompressor)
        libdeflate_free_compressor(FCompressor);
}

void TPngPageEncoder::Grow(std::unique_ptr<uint8_t[]>& buffer, size_t& size, size_t wanted) {
    if (wanted <= size)
        return;
    buffer.reset(new uint8_t[wanted]); // not cleared: every byte read is written first
    size = wanted;
}

std::span<const uint8_t> TPngPageEncoder::Encode(const uint32_t* pixels, int32_t width,
                                                 int32_t height, int32_t stride,
                                                 int32_t pixelsPerMetre) {
    if (!pixels || width <= 0 || height <= 0 || stride < width)
        throw EInvalidGraphic("Ungültiges PNG-Format: leeres Bild");
    if (!FCompressor)
        throw EInvalidGraphic("Ungültiges PNG-Format: kein Kompressor");
    // A page in black, white and greys (most reports) is written as a greyscale PNG: the same
    // pixels in a third of the data. The first pixel that is not grey ends that attempt.
    const bool grey = ConvertToGrey(pixels, width, height, stride);
    const size_t rowSize = grey ? 1 + size_t(width) : 1 + size_t(width) * 3;
    if (!grey)
        ConvertToRgb(pixels, width, height, stride);
    const size_t rawSize = rowSize * size_t(height);

    const size_t bound = libdeflate_zlib_compress_bound(FCompressor, rawSize);
    const size_t headSize = sizeof kPNGSignature + kChunkOverhead + kHeaderData +
                            (pixelsPerMetre > 0 ? kChunkOverhead + kPhysData : 0);
    Grow(FOutput, FOutputSize, headSize + kChunkOverhead + bound + kChunkOverhead);
    uint8_t* p = FOutput.get();
    std::memcpy(p, kPNGSignature, sizeof kPNGSignature);
    p += sizeof kPNGSignature;

    uint8_t* data = PutUInt32(p + 8, uint32_t(width));
    data = PutUInt32(data, uint32_t(height));
    data[0] = 8;                     // bits per channel
    data[1] = grey ? 0 : 2;          // colour type greyscale or RGB
    data[2] = data[3] = data[4] = 0; // deflate, adaptive filtering, no interlace
    p = FinishChunk(p, "IHDR", kHeaderData);

    if (pixelsPerMetre > 0) {
        data = PutUInt32(p + 8, uint32_t(pixelsPerMetre));
        data = PutUInt32(data, uint32_t(pixelsPerMetre));
        data[0] = 1; // unit: metre
        p = FinishChunk(p, "pHYs", kPhysData);
    }

    const size_t compressed =
        libdeflate_zlib_compress(FCompressor, FRaw.get(), rawSize, p + 8, bound);
    if (compressed == 0)
        throw EInvalidGraphic("Ungültiges PNG-Format: Kompression fehlgeschlagen");
    p = FinishChunk(p, "IDAT", compressed);
    p = FinishChunk(p, "IEND", 0);
    return {FOutput.get(), size_t(p - FOutput.get())};
}

} // namespace korvex
