/*
 * Tests the PNG, JPEG and GIF codecs on bytes made here. PNGs are written with libpng or chunk by
 * chunk, JPEGs come from the encoder under test or from libjpeg in CMYK, and GIFs are assembled
 * byte by byte with hand-packed LZW codes. Decoded bitmaps are checked pixel by pixel. Bad input
 * must raise EInvalidGraphic, whose message begins with the format's prefix and contains the given
 * reason; ExpectRefused makes that check for all three formats.
 */
#include "platform/image/gif_codec.h"
#include "platform/image/jpeg_codec.h"
#include "platform/image/png_codec.h"

#include "image_fixtures.h"

#include <cstdio>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdlib>
#include <functional>

namespace korvex {
namespace {

using test::Add;
using test::Bytes;
using test::Le16;
using test::Text;

// Any other exception type escapes and fails the test; an empty reason accepts any message with
// the right prefix.
void ExpectRefused(const std::function<void()>& decode, const std::string& prefix,
                   const std::string& reason) {
    try {
        decode();
        FAIL() << "accepted";
    } catch (const EInvalidGraphic& error) {
        EXPECT_THAT(error.Message(), testing::StartsWith(prefix));
        EXPECT_THAT(error.Message(), testing::HasSubstr(reason));
    }
}

// --- PNG -------------------------------------------------------------------------------

void AppendToVector(png_structp png, png_bytep data, png_size_t length) {
    // The io pointer is the Bytes vector that WritePng hands to png_set_write_fn.
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Writes a PNG with libpng directly, so the decoder meets the colour types we never write.
Bytes WritePng(uint32_t width, uint32_t height, int bitDepth, int colorType,
               const std::vector<Bytes>& rows, const std::vector<png_color>& palette = {},
               const Bytes& transparency = {}) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here; the inputs are meant to be valid, so an error
    // ends the run.
    if (setjmp(png_jmpbuf(png)))
        std::abort();
    // No flush callback is needed when writing to memory.
    png_set_write_fn(png, &out, AppendToVector, nullptr);
    png_set_IHDR(png, info, width, height, bitDepth, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
    // With a palette, tRNS gives alpha only to the first entries listed; later entries stay
    // opaque.
    if (!transparency.empty())
        png_set_tRNS(png, info, transparency.data(), int(transparency.size()), nullptr);
    png_write_info(png, info);
    // Each row must already be packed for bitDepth and colorType, e.g. one byte for four 2-bit
    // pixels.
    for (const Bytes& row : rows)
        png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

void Chunk(Bytes& out, const char* type, const Bytes& data) {
    // A PNG chunk is the 4-byte big-endian length of the data alone, the 4-byte type, the data,
    // then a CRC-32 over type and data.
    const uint32_t length = uint32_t(data.size());
    Add(out, {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length)});
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    // zlib's crc32 started from 0 is the CRC that PNG uses.
    const uint32_t crc = uint32_t(crc32(0, typed.data(), uInt(typed.size())));
    Add(out, {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
}

TEST(PNGCodec, RoundTripKeepsColoursAlphaAndResolution) {
    Bitmap bitmap(3, 2);
    uint32_t* p = bitmap.MutablePixels();
    // The values are premultiplied: every channel is at most its alpha, as in 0x80604020 and
    // 0x40404040.
    const uint32_t pixels[6] = {0xFFFF0000, 0x80604020, 0x00000000,
                                0xFF00FF00, 0xFF0000FF, 0x40404040};
    std::copy(std::begin(pixels), std::end(pixels), p);
    bitmap.SetHasAlpha(true);
    bitmap.SetPixelsPerMeter(11811, 11811); // 300 dpi

    const Bytes png = EncodePNG(bitmap);
    ASSERT_GE(png.size(), 8u);
    EXPECT_TRUE(std::equal(png.begin(), png.begin() + 8, std::begin(kPNGSignature)));
    const Bitmap back = DecodePNG(png);
    ASSERT_EQ(back.Width(), 3);
    ASSERT_EQ(back.Height(), 2);
    EXPECT_TRUE(back.HasAlpha());
    // Exact equality holds because PNG is lossless and the premultiplied values come back
    // unchanged.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(back.Pixels()[i], pixels[i]) << i;
    EXPECT_EQ(back.PixelsPerMeterX(), 11811);
    EXPECT_EQ(back.BitsPerPixel(), 32);
}

TEST(PNGCodec, PaletteWithTransparentEntry) {
    // 2 bits per pixel, indexes 0 1 2 3 packed into one byte; index 0 fully transparent.
    const std::vector<png_color> palette = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    // 0x1B is 00 01 10 11, so indexes 0 to 3 are read from the most significant bits; the tRNS
    // list {0} makes index 0 fully transparent.
    const Bytes png = WritePng(4, 1, 2, PNG_COLOR_TYPE_PALETTE, {Bytes{0x1B}}, palette, Bytes{0});
    const Bitmap bitmap = DecodePNG(png);
    EXPECT_EQ(bitmap.BitsPerPixel(), 2);
    // Palette entries are 0xRRGGBB without alpha; the transparency shows only in the pixels.
    EXPECT_THAT(bitmap.Palette(), testing::ElementsAre(0u, 0xFF0000u, 0x00FF00u, 0x0000FFu));
    EXPECT_TRUE(bitmap.HasAlpha());
    // Index 0 has alpha 0, so its premultiplied pixel is 0.
    EXPECT_EQ(bitmap.Pixel(0, 0), 0u);
    EXPECT_EQ(bitmap.Pixel(1, 0), 0xFFFF0000u);
    EXPECT_EQ(bitmap.Pixel(3, 0), 0xFF0000FFu);
}

TEST(PNGCodec, SixteenBitGrayBecomesOpaqueGray) {
    // Two big-endian 16-bit samples, 0x8000 and 0xFFFF; their high bytes give greys of 0x80 and
    // 0xFF.
    const Bytes png = WritePng(2, 1, 16, PNG_COLOR_TYPE_GRAY, {Bytes{0x80, 0x00, 0xFF, 0xFF}});
    const Bitmap bitmap = DecodePNG(png);
    EXPECT_FALSE(bitmap.HasAlpha());
    EXPECT_EQ(bitmap.Pixel(0, 0), 0xFF808080u);
    EXPECT_EQ(bitmap.Pixel(1, 0), 0xFFFFFFFFu);
}

TEST(PNGCodec, BadInputIsRefused) {
    const Bytes good = WritePng(2, 1, 8, PNG_COLOR_TYPE_GRAY, {Bytes{1, 2}});
    // 40 bytes are the 8-byte signature and the 25-byte IHDR chunk, then 7 bytes of the next
    // chunk.
    const Bytes truncated(good.begin(), good.begin() + 40);

    // A valid header announcing 20000 × 20000 pixels and no image data.
    Bytes huge(std::begin(kPNGSignature), std::end(kPNGSignature));
    // Width and height 0x4E20 = 20000, bit depth 8, grey, no interlace; 20000 × 20000 = 400000000
    // pixels is over the 268435456 budget.
    Chunk(huge, "IHDR", Bytes{0, 0, 0x4E, 0x20, 0, 0, 0x4E, 0x20, 8, 0, 0, 0, 0});
    // The size check comes first, so an empty IDAT still gives "Bild zu groß".
    Chunk(huge, "IDAT", Bytes{});
    Chunk(huge, "IEND", Bytes{});

    // With an empty reason only the prefix is checked.
    ExpectRefused([&] { DecodePNG(truncated); }, "Ungültiges PNG-Format: ", "");
    ExpectRefused(
        [&] {
            DecodePNG(Bytes{'n', 'o', 't', 'p', 'n', 'g', 0, 0, 0});
        },
        "Ungültiges PNG-Format: ", "Signatur fehlt");
    ExpectRefused([&] { DecodePNG(huge); }, "Ungültiges PNG-Format: ", "Bild zu groß");
}

// --- JPEG ------------------------------------------------------------------------------

Bitmap Quadrants() {
    // Red top left, green top right, blue bottom left, white bottom right, each an 8 × 8 block.
    Bitmap bitmap(16, 16);
    uint32_t* p = bitmap.MutablePixels();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            p[y * 16 + x] =
                y < 8 ? (x < 8 ? 0xFFFF0000 : 0xFF00FF00) : (x < 8 ? 0xFF0000FF : 0xFFFFFFFF);
    return bitmap;
}

bool HasMarker(const Bytes& jpeg, uint8_t marker) {
    // Scans for 0xFF followed by marker anywhere in the data; entropy-coded JPEG data puts 0x00
    // after every 0xFF, so 0xFF 0xC0 can only be a real marker.
    for (size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == marker)
            return true;
    return false;
}

TEST(JPEGCodec, RoundTripStaysWithinTolerance) {
    const Bytes jpeg = EncodeJPEG(Quadrants(), 90);
    ASSERT_GE(jpeg.size(), 4u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    EXPECT_TRUE(HasMarker(jpeg, 0xC0)) << "baseline frame (SOF0) expected";
    const Bitmap back = DecodeJPEG(jpeg);
    ASSERT_EQ(back.Width(), 16);
    ASSERT_EQ(back.Height(), 16);
    // JPEG carries no alpha, so the decoded bitmap has 24 bits per pixel.
    EXPECT_EQ(back.BitsPerPixel(), 24);
    // Lossy: compare the middle of each quadrant, away from the colour edges, per channel.
    const struct {
        int X, Y;
        uint32_t Color;
    } probes[] = {{3, 3, 0xFF0000}, {12, 3, 0x00FF00}, {3, 12, 0x0000FF}, {12, 12, 0xFFFFFF}};
    for (const auto& probe : probes) {
        const uint32_t got = back.Color(probe.X, probe.Y);
        for (int shift : {16, 8, 0})
            EXPECT_NEAR(int(got >> shift & 0xFF), int(probe.Color >> shift & 0xFF), 24)
                << probe.X << "," << probe.Y;
    }
}

TEST(JPEGCodec, QualityChangesTheEncodingAndIsClamped) {
    Bitmap noise(32, 32);
    uint32_t* p = noise.MutablePixels();
    uint32_t seed = 1;
    // Deterministic noise from a linear congruential step, with bits 8 to 31 of each seed giving
    // the 24-bit colour; noise has detail everywhere, so lower quality visibly shrinks the output.
    for (int i = 0; i < 32 * 32; ++i) {
        seed = seed * 1103515245 + 12345;
        p[i] = 0xFF000000 | (seed >> 8 & 0xFFFFFF);
    }
    EXPECT_LT(EncodeJPEG(noise, 5).size(), EncodeJPEG(noise, 95).size());
    // Quality outside 1 to 100 is clamped: 0 encodes exactly like 1, and 250 like 100.
    EXPECT_EQ(EncodeJPEG(noise, 0), EncodeJPEG(noise, 1));
    EXPECT_EQ(EncodeJPEG(noise, 250), EncodeJPEG(noise, 100));
}

// A CMYK JPEG as Adobe applications write it: the stored values are 255 minus the ink.
Bytes WriteCmykJpeg(const Bytes& cmykPixels, uint32_t width) {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // The standard error manager's error_exit ends the process, so a libjpeg failure here stops
    // the run instead of throwing.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates the output buffer; it is copied out and freed with std::free once
    // compression has finished.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = 1;
    // Four samples per pixel in a single row of width pixels, so cmykPixels must hold 4 × width
    // bytes.
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    // libjpeg takes a non-const row pointer but only reads the samples.
    JSAMPROW row = const_cast<JSAMPROW>(cmykPixels.data());
    jpeg_write_scanlines(&info, &row, 1);
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

TEST(JPEGCodec, AdobeCmykBecomesRgb) {
    // 8 pixels of no ink (white) then 8 of full cyan, stored inverted.
    Bytes pixels;
    for (int i = 0; i < 8; ++i)
        Add(pixels, {255, 255, 255, 255});
    for (int i = 0; i < 8; ++i)
        Add(pixels, {0, 255, 255, 255});
    const Bitmap bitmap = DecodeJPEG(WriteCmykJpeg(pixels, 16));
    // The probes at x 2 and x 13 stay clear of the change at x 8.
    const uint32_t white = bitmap.Color(2, 0);
    const uint32_t cyan = bitmap.Color(13, 0);
    EXPECT_GE(int(white >> 16 & 0xFF), 245);
    EXPECT_GE(int(white & 0xFF), 245);
    EXPECT_LE(int(cyan >> 16 & 0xFF), 10);
    EXPECT_GE(int(cyan >> 8 & 0xFF), 245);
    EXPECT_GE(int(cyan & 0xFF), 245);
}

TEST(JPEGCodec, BadInputIsRefused) {
    const Bytes jpeg = EncodeJPEG(Quadrants(), 75);
    // 20 bytes keep the start of the stream but no image data; only the prefix is checked.
    const Bytes headerOnly(jpeg.begin(), jpeg.begin() + 20);
    ExpectRefused([&] { DecodeJPEG(headerOnly); }, "Ungültiges JPEG-Format: ", "");
    ExpectRefused(
        [&] {
            // A BMP signature instead of 0xFF 0xD8.
            DecodeJPEG(Bytes{'B', 'M', 0, 0});
        },
        "Ungültiges JPEG-Format: ", "Signatur fehlt");
}

// --- GIF -------------------------------------------------------------------------------

// LZW codes packed least significant bit first, as GIF stores them.
Bytes PackCodes(const std::vector<int>& codes, int bits) {
    Bytes out;
    uint32_t buffer = 0;
    int filled = 0;
    for (int code : codes) {
        // Each code goes above the bits already waiting, and full bytes leave from the low end;
        // with 3-bit codes 4 then 1, the buffer holds 4 | 1 << 3 = 0x0C in 6 bits, still no byte.
        buffer |= uint32_t(code) << filled;
        filled += bits;
        while (filled >= 8) {
            out.push_back(uint8_t(buffer));
            buffer >>= 8;
            filled -= 8;
        }
    }
    // The last partial byte goes out with its high bits zero.
    if (filled > 0)
        out.push_back(uint8_t(buffer));
    return out;
}

void ImageBlock(Bytes& gif, const std::vector<int>& codes) {
    // Image descriptor: separator 0x2C, then left, top, width and height as little-endian 16-bit
    // values, then the flags byte.
    Add(gif, {0x2C, 0, 0, 0, 0, 3, 0, 2, 0, 0x00}); // at (0, 0), 3 × 2, no local colour table
    // A minimum code size of 2 makes clear 4 and end 5, with codes 3 bits wide to start.
    gif.push_back(2);                               // LZW minimum code size
    const Bytes data = PackCodes(codes, 3);
    // All codes go into one sub-block, so the packed data must stay under 256 bytes; the 0 after
    // it ends the sub-blocks.
    gif.push_back(uint8_t(data.size()));
    gif.insert(gif.end(), data.begin(), data.end());
    gif.push_back(0);
}

// 3 × 2, four global colours, a graphic control extension making index 0 transparent, and
// two frames. A clear code after every two pixels keeps the code size at 3 bits.
Bytes TinyGif() {
    Bytes gif;
    Text(gif, "GIF89a");
    Le16(gif, 3);
    Le16(gif, 2);
    // 0x91 marks a global table present with size field 1, giving 2^(1+1) = 4 entries.
    Add(gif, {0x91, 0, 0}); // global table of 4 entries, background index 0
    // Black, red, green and blue as RGB triples.
    Add(gif, {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255});
    // Graphic control extension with 4 data bytes: flag 0x01 makes the transparent index valid,
    // delay 0, transparent index 0, then the terminator.
    Add(gif, {0x21, 0xF9, 4, 0x01, 0, 0, 0, 0});
    const int clear = 4, end = 5;
    // Pixels 1 0, 2 3, 1 0 give red, transparent, green, blue, red, transparent.
    ImageBlock(gif, {clear, 1, 0, clear, 2, 3, clear, 1, 0, end});
    // A second frame of all blue; the expected pixels show none of it, so only the first frame is
    // decoded.
    ImageBlock(gif, {clear, 3, 3, clear, 3, 3, clear, 3, 3, end});
    gif.push_back(0x3B);
    return gif;
}

TEST(GIFCodec, FirstFrameWithTransparentIndex) {
    const Bitmap bitmap = DecodeGIF(TinyGif());
    ASSERT_EQ(bitmap.Width(), 3);
    ASSERT_EQ(bitmap.Height(), 2);
    // Alpha comes from the transparent index in the control extension.
    EXPECT_TRUE(bitmap.HasAlpha());
    EXPECT_EQ(bitmap.TransparentIndex(), 0);
    EXPECT_EQ(bitmap.Palette().size(), 4u);
    const uint32_t expected[6] = {0xFFFF0000, 0, 0xFF00FF00, 0xFF0000FF, 0xFFFF0000, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(bitmap.Pixels()[i], expected[i]) << i;
    // Indexes stay available alongside the premultiplied pixels.
    EXPECT_THAT(bitmap.Indexes(), testing::ElementsAre(1, 0, 2, 3, 1, 0));
}

TEST(GIFCodec, InterlacedRowsLandInTheirPasses) {
    // 1 × 8, eight colours, rows stored in the order 0, 4, 2, 6, 1, 3, 5, 7; the k-th stored
    // row has index k. Codes are 4 bits wide (minimum code size 3: clear 8, end 9).
    Bytes gif;
    Text(gif, "GIF87a");
    Le16(gif, 1);
    Le16(gif, 8);
    // 0x92 marks a global table with size field 2, giving 2^3 = 8 entries.
    Add(gif, {0x92, 0, 0}); // global table of 8 entries
    for (uint8_t i = 0; i < 8; ++i)
        Add(gif, {uint8_t(i * 16), 0, 0});
    // Flag 0x40 marks the image as interlaced.
    Add(gif, {0x2C, 0, 0, 0, 0, 1, 0, 8, 0, 0x40}); // interlaced
    gif.push_back(3);
    // After each clear code 8, a pair of codes adds only one table entry, far below 16, so 4 bits
    // stay enough; 9 ends the data.
    const Bytes data = PackCodes({8, 0, 1, 8, 2, 3, 8, 4, 5, 8, 6, 7, 9}, 4);
    gif.push_back(uint8_t(data.size()));
    gif.insert(gif.end(), data.begin(), data.end());
    Add(gif, {0, 0x3B});

    const Bitmap bitmap = DecodeGIF(gif);
    EXPECT_FALSE(bitmap.HasAlpha());
    // Stored row k lands on the k-th row of the pass order: row 1 gets stored row 4, row 3 stored
    // row 5, row 5 stored row 6.
    EXPECT_THAT(bitmap.Indexes(), testing::ElementsAre(0, 4, 2, 5, 1, 6, 3, 7));
    // Row 1 holds index 4, whose red is 4 × 16 = 0x40.
    EXPECT_EQ(bitmap.Pixel(0, 1), 0xFF400000u);
}

TEST(GIFCodec, BadInputIsRefused) {
    const Bytes gif = TinyGif();
    // 30 bytes are the header and screen descriptor (13) and the global table (12), then 5 bytes
    // into the control extension.
    const Bytes cut(gif.begin(), gif.begin() + 30);
    ExpectRefused([&] { DecodeGIF(cut); }, "Ungültiges GIF-Format: ", "");
    // Header and table, then the trailer 0x3B, with no image block between them.
    Bytes noImage(gif.begin(), gif.begin() + 13 + 12);
    noImage.push_back(0x3B);
    ExpectRefused([&] { DecodeGIF(noImage); }, "Ungültiges GIF-Format: ", "kein Bild");
    // A frame of 65535 × 65535 pixels is refused before anything is allocated for it.
    Bytes huge(gif.begin(), gif.begin() + 13 + 12);
    // A descriptor for 65535 × 65535 = 4294836225 pixels, over the budget, then minimum code size
    // 2, one sub-block holding the clear code 4, the terminator and the trailer.
    Add(huge, {0x2C, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 2, 1, 0x04, 0, 0x3B});
    ExpectRefused([&] { DecodeGIF(huge); }, "Ungültiges GIF-Format: ", "Bild zu groß");
}

} // namespace
} // namespace korvex
