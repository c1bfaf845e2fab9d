/*
 * Tests the DIB and BMP codec with parameterised tables. One table holds hand-built headers,
 * colour tables and bit data, each with the pixels its format should give; the other holds broken
 * inputs, each with the reason the refusal must contain. Decoding takes either a whole BMP file or
 * a packed DIB, and encoding is checked byte for byte against the same builders. The palette,
 * mask, V4 and core header builders here add to the shared ones from image_fixtures.
 */
#include "platform/image/dib.h"

#include "platform/image/png_codec.h"

#include "image_fixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace korvex {
namespace {

using test::Add;
using test::BmpFile;
using test::Bytes;
using test::Concat;
using test::InfoHeader;
using test::Le16;
using test::Le32;

struct TExpectedPixel {
    int32_t X, Y;
    uint32_t Pixel; // premultiplied 0xAARRGGBB
};

struct TDecodeCase {
    const char* Name;
    Bytes Data;
    bool File; // a BMP file, else a packed DIB
    int32_t Width, Height;
    int BitsPerPixel;
    std::vector<TExpectedPixel> Pixels;
};

// Writes each 0xRRGGBB colour as a 4-byte entry in blue, green, red, zero order.
Bytes Palette(std::initializer_list<uint32_t> colors) {
    Bytes out;
    for (uint32_t c : colors)
        Add(out, {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0});
    return out;
}

// Sixteen greys from 0x00 to 0xFF in steps of 0x11, so index n shows as 0xnnnnnn.
Bytes GrayPalette16() {
    Bytes out;
    for (uint32_t i = 0; i < 16; ++i)
        Add(out, {uint8_t(0x11 * i), uint8_t(0x11 * i), uint8_t(0x11 * i), 0});
    return out;
}

// Little-endian 32-bit masks, as they follow an info header with BI_BITFIELDS.
Bytes Masks(std::initializer_list<uint32_t> masks) {
    Bytes out;
    for (uint32_t m : masks)
        Le32(out, m);
    return out;
}

Bytes V4Header(int32_t width, int32_t height, uint16_t bits, uint32_t compression,
               std::initializer_list<uint32_t> masks) {
    Bytes out;
    Le32(out, 108);
    Le32(out, uint32_t(width));
    Le32(out, uint32_t(height));
    Le16(out, 1);
    Le16(out, bits);
    Le32(out, compression);
    for (int i = 0; i < 5; ++i)
        Le32(out, 0); // size, resolution, colours used, colours important
    for (uint32_t m : masks)
        Le32(out, m);
    Le32(out, 0x73524742); // sRGB
    // With four masks 60 bytes have been written; the remaining 48 (endpoints and gamma) stay
    // zero.
    out.resize(108, 0);
    return out;
}

// A 12-byte OS/2 BITMAPCOREHEADER with 16-bit width and height; its colour table holds 3-byte
// entries.
Bytes CoreHeader(uint16_t width, uint16_t height, uint16_t bits) {
    Bytes out;
    Le32(out, 12);
    Le16(out, width);
    Le16(out, height);
    Le16(out, 1);
    Le16(out, bits);
    return out;
}

std::vector<TDecodeCase> DecodeCases() {
    std::vector<TDecodeCase> cases;
    {
        // 3 × 2, rows bottom-up, each 1 byte of bits padded to 4.
        Bytes dib = Concat({InfoHeader(3, 2, 1), Palette({0x112233, 0xAABBCC}),
                            Bytes{0xA0, 0, 0, 0, 0x60, 0, 0, 0}});
        // 48 is the 40-byte header plus two 4-byte palette entries, where the bits begin. The
        // bottom row comes first: 0xA0 gives 1 0 1 at y 1, and 0x60 gives 0 1 1 at y 0.
        cases.push_back({"OneBitWithPalette",
                         BmpFile(dib, 48),
                         true,
                         3,
                         2,
                         1,
                         {{0, 0, 0xFF112233},
                          {1, 0, 0xFFAABBCC},
                          {2, 0, 0xFFAABBCC},
                          {0, 1, 0xFFAABBCC},
                          {1, 1, 0xFF112233},
                          {2, 1, 0xFFAABBCC}}});
    }
    {
        // Encoded run 3 × "1 2", absolute run 3,4,5, end of line; run 6 × "8 9", end.
        Bytes bits{0x03, 0x12, 0x00, 0x03, 0x34, 0x50, 0x00, 0x00, 0x06, 0x89, 0x00, 0x01};
        // Compression 2 is BI_RLE4; the size field carries the length of the RLE data.
        Bytes dib =
            Concat({InfoHeader(6, 2, 4, 2, 0, uint32_t(bits.size())), GrayPalette16(), bits});
        // The first line decoded is the bottom row y 1: 1 2 1 from the run, then 3 4 5 from the
        // absolute run. After end of line, the top row y 0 alternates 8 and 9. 40 + 64 is the
        // header plus 16 palette entries.
        cases.push_back({"Rle4",
                         BmpFile(dib, 40 + 64),
                         true,
                         6,
                         2,
                         4,
                         {{0, 1, 0xFF111111},
                          {1, 1, 0xFF222222},
                          {2, 1, 0xFF111111},
                          {3, 1, 0xFF333333},
                          {4, 1, 0xFF444444},
                          {5, 1, 0xFF555555},
                          {0, 0, 0xFF888888},
                          {1, 0, 0xFF999999},
                          {5, 0, 0xFF999999}}});
    }
    {
        // Absolute run 1,2,3 (padded), run 1 × 2, end of line; delta (1, 1) skips the middle
        // row; run 2 × 3; end of bitmap. Skipped pixels keep index 0.
        Bytes bits{0x00, 0x03, 0x01, 0x02, 0x03, 0x00, 0x01, 0x02, 0x00,
                   0x00, 0x00, 0x02, 0x01, 0x01, 0x02, 0x03, 0x00, 0x01};
        // Compression 1 is BI_RLE8, with four colours used.
        Bytes dib = Concat({InfoHeader(4, 3, 8, 1, 4, uint32_t(bits.size())),
                            Palette({0x101010, 0xFF0000, 0x00FF00, 0x0000FF}), bits});
        // The bottom row y 2 reads 1 2 3 then 2. The delta leaves row y 1 at index 0 and moves to
        // x 1 of row y 0, where the run writes two blues.
        cases.push_back({"Rle8DeltaAndEndOfLine",
                         dib,
                         false,
                         4,
                         3,
                         8,
                         {{0, 2, 0xFFFF0000},
                          {1, 2, 0xFF00FF00},
                          {2, 2, 0xFF0000FF},
                          {3, 2, 0xFF00FF00},
                          {0, 1, 0xFF101010},
                          {3, 1, 0xFF101010},
                          {0, 0, 0xFF101010},
                          {1, 0, 0xFF0000FF},
                          {2, 0, 0xFF0000FF},
                          {3, 0, 0xFF101010}}});
    }
    {
        // x1-5-5-5: full red, full green, blue 16 of 31 (= 132 of 255); 6 bytes + 2 padding.
        Bytes dib = Concat({InfoHeader(3, 1, 16), Bytes{0x00, 0x7C, 0xE0, 0x03, 0x10, 0x00, 0, 0}});
        // Each pixel is a little-endian word in a row of 6 bytes padded to 8, so 0x7C00 carries
        // red 31, which becomes 0xFF.
        cases.push_back({"Rgb555",
                         dib,
                         false,
                         3,
                         1,
                         16,
                         {{0, 0, 0xFFFF0000}, {1, 0, 0xFF00FF00}, {2, 0, 0xFF000084}}});
    }
    {
        // 5-6-5 masks after the header: magenta; half grey 16/31, 32/63, 16/31.
        Bytes dib = Concat({InfoHeader(2, 1, 16, 3), Masks({0xF800, 0x07E0, 0x001F}),
                            Bytes{0x1F, 0xF8, 0x10, 0x84}});
        // 52 is the 40-byte header plus three 4-byte masks. 0x8410 splits into 16, 32 and 16, and
        // 16/31 and 32/63 of 255 round to 0x84 and 0x82.
        cases.push_back({"BitFields565",
                         BmpFile(dib, 52),
                         true,
                         2,
                         1,
                         16,
                         {{0, 0, 0xFFFF00FF}, {1, 0, 0xFF848284}}});
    }
    {
        Bytes dib = Concat(
            {InfoHeader(2, 2, 24), Bytes{1, 2, 3, 4, 5, 6, 0, 0, 10, 11, 12, 13, 14, 15, 0, 0}});
        // Rows of 6 bytes are padded to 8, bottom row first, with bytes in blue, green, red order,
        // so 1 2 3 becomes 0xFF030201 at y 1.
        cases.push_back(
            {"Rgb24BottomUpPadded",
             BmpFile(dib, 40),
             true,
             2,
             2,
             24,
             {{0, 1, 0xFF030201}, {1, 1, 0xFF060504}, {0, 0, 0xFF0C0B0A}, {1, 0, 0xFF0F0E0D}}});
    }
    {
        // The fourth byte of a BI_RGB pixel is not alpha.
        Bytes dib = Concat(
            {InfoHeader(2, -2, 32), Bytes{1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0}});
        // A negative height means rows run top-down, so the first bytes are row y 0.
        cases.push_back(
            {"Rgb32TopDown",
             dib,
             false,
             2,
             2,
             32,
             {{0, 0, 0xFF030201}, {1, 0, 0xFF060504}, {0, 1, 0xFF090807}, {1, 1, 0xFF0C0B0A}}});
    }
    {
        // B 0x40, G 0x80, R 0xC0 at alpha 0x80 premultiply to 0x20, 0x40, 0x60.
        Bytes dib = Concat({V4Header(1, 1, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}),
                            Bytes{0x40, 0x80, 0xC0, 0x80}});
        // Compression 3 with the alpha mask 0xFF000000 makes the fourth byte alpha: 0xC0 × 0x80 /
        // 255 rounds to 0x60, giving 0x80604020.
        cases.push_back({"V4BitFieldsWithAlpha", dib, false, 1, 1, 32, {{0, 0, 0x80604020}}});
    }
    {
        // OS/2 core header; the colour table is cut short by the bits offset (2 of 256).
        Bytes dib = Concat({CoreHeader(2, 1, 8), Bytes{0, 0, 0xFF, 0, 0xFF, 0}, Bytes{1, 0, 0, 0}});
        // 18 is the 12-byte core header plus two 3-byte entries. Stored blue first, entry 0 is red
        // and entry 1 green, and the pixels are indexes 1 then 0.
        cases.push_back({"CoreHeaderShortPalette",
                         BmpFile(dib, 18),
                         true,
                         2,
                         1,
                         8,
                         {{0, 0, 0xFF00FF00}, {1, 0, 0xFFFF0000}}});
    }
    return cases;
}

class DIBDecode : public testing::TestWithParam<TDecodeCase> {};

TEST_P(DIBDecode, GivesThePixelsTheFormatDescribes) {
    const TDecodeCase& c = GetParam();
    // File cases go through DecodeBMP with its 14-byte file header; the others are packed DIBs.
    const Bitmap bitmap = c.File ? DecodeBMP(c.Data) : DecodeDIB(c.Data);
    ASSERT_EQ(bitmap.Width(), c.Width);
    ASSERT_EQ(bitmap.Height(), c.Height);
    EXPECT_EQ(bitmap.BitsPerPixel(), c.BitsPerPixel);
    for (const TExpectedPixel& p : c.Pixels)
        EXPECT_EQ(bitmap.Pixel(p.X, p.Y), p.Pixel) << "at " << p.X << "," << p.Y;
}

// Each case's Name becomes its test name, so names must be unique and valid identifiers.
INSTANTIATE_TEST_SUITE_P(Fixtures, DIBDecode, testing::ValuesIn(DecodeCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(DIBDecode, PaletteImagesKeepPaletteAndIndexes) {
    // Reuses the 1-bit case.
    const TDecodeCase c = DecodeCases()[0];
    const Bitmap bitmap = DecodeBMP(c.Data);
    // Two colours at 1 bit per pixel count as monochrome even though neither is black or white.
    EXPECT_TRUE(bitmap.Monochrome());
    EXPECT_THAT(bitmap.Palette(), testing::ElementsAre(0x112233u, 0xAABBCCu));
    // Indexes run top-down, row y 0 first: 0 1 1, then 1 0 1.
    EXPECT_THAT(bitmap.Indexes(), testing::ElementsAre(0, 1, 1, 1, 0, 1));
    EXPECT_FALSE(bitmap.HasAlpha());
    EXPECT_EQ(bitmap.PixelsPerMeterX(), 3780);
}

TEST(DIBDecode, InfoAndBitsApart) {
    // As metafile records hand them over: header with colour table, bits elsewhere.
    const Bytes info = Concat({InfoHeader(2, 1, 8, 0, 2), Palette({0x0000FF, 0xFFFFFF})});
    // One row of index 1 (white) then index 0 (blue), padded to 4 bytes.
    const Bitmap bitmap = DecodeDIB(info, Bytes{1, 0, 0, 0});
    EXPECT_EQ(bitmap.Pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(bitmap.Pixel(1, 0), 0xFF0000FFu);
}

TEST(DIBDecode, PngInsideADib) {
    // BI_PNG: the bits are a whole PNG file; the header's size fields are informational.
    const Bytes png = EncodePNG(Bitmap(2, 1, 0xFF445566));
    // Bit count 0 and compression 5 (BI_PNG); the size field is the PNG's length, and the PNG
    // follows the header directly.
    const Bitmap bitmap = DecodeDIB(Concat({InfoHeader(2, 1, 0, 5, 0, uint32_t(png.size())), png}));
    EXPECT_EQ(bitmap.Width(), 2);
    EXPECT_EQ(bitmap.Pixel(1, 0), 0xFF445566u);
}

struct TBadCase {
    const char* Name;
    Bytes Data;
    bool File;
    const char* Reason;
};

std::vector<TBadCase> BadCases() {
    // 1 × 1 at 24 bits is 3 pixel bytes padded to 4.
    const Bytes oneByOne24 = Concat({InfoHeader(1, 1, 24), Bytes{1, 2, 3, 0}});
    Bytes offsetPastEnd = BmpFile(oneByOne24, 40);
    // Bytes 10 and 11 are the low half of the file header's little-endian bits offset.
    offsetPastEnd[10] = 0x88, offsetPastEnd[11] = 0x13; // 5000
    const Bytes header = InfoHeader(1, 1, 24);
    // A 2 × 2 image at 24 bits needs two 8-byte rows, 16 bytes, so 10 are too few, and 200 colours
    // used need an 800-byte table. At width 2, RLE8 refuses a run of 3 and a delta of 5. In
    // Rle8PastLastRow the end of line after the first pixel leaves no row for the next run, and
    // Rle8AbsoluteRunCut announces 4 bytes but holds 2.
    return {
        {"TruncatedFileHeader", Bytes{'B', 'M', 0, 0, 0, 0, 0, 0}, true,
         "Dateikopf ist abgeschnitten"},
        {"TruncatedInfoHeader", Bytes(header.begin(), header.begin() + 20), false,
         "Bitmap-Kopf ist abgeschnitten"},
        {"OffsetPastEnd", offsetPastEnd, true, "liegt hinter dem Dateiende"},
        {"WidthTimesHeightOverflows32Bits", Concat({InfoHeader(65536, 65536, 24), Bytes(16, 0)}),
         false, "Bild zu groß"},
        {"HugeDimensions", Concat({InfoHeader(0x7FFFFFFF, -0x7FFFFFFF, 1), Bytes(16, 0)}), false,
         "Bild zu groß"},
        {"ZeroWidth", Concat({InfoHeader(0, 1, 24), Bytes(4, 0)}), false, "ungültige Bildgröße"},
        {"BitsTooShort", Concat({InfoHeader(2, 2, 24), Bytes(10, 0)}), false, "Bilddaten zu kurz"},
        {"ColourTableTooShort", Concat({InfoHeader(1, 1, 8, 0, 200), Bytes(12, 0)}), false,
         "Farbtabelle ist abgeschnitten"},
        {"MasksMissing", Concat({InfoHeader(1, 1, 16, 3), Bytes(4, 0)}), false,
         "Farbmasken fehlen"},
        {"Rle8RunPastLine", Concat({InfoHeader(2, 1, 8, 1, 1), Bytes(4, 0), Bytes{3, 0, 0, 1}}),
         false, "RLE-Lauf reicht über das Zeilenende hinaus"},
        {"Rle4AbsoluteRunPastLine",
         Concat({InfoHeader(2, 1, 4, 2, 1), Bytes(4, 0), Bytes{0, 3, 0x11, 0x10, 0, 1}}), false,
         "RLE-Lauf reicht über das Zeilenende hinaus"},
        {"Rle8PastLastRow",
         Concat({InfoHeader(1, 1, 8, 1, 1), Bytes(4, 0), Bytes{1, 0, 0, 0, 1, 0}}), false,
         "RLE-Daten reichen über das Bildende hinaus"},
        {"Rle8DeltaOutside", Concat({InfoHeader(2, 1, 8, 1, 1), Bytes(4, 0), Bytes{0, 2, 5, 0}}),
         false, "RLE-Versatz führt aus dem Bild hinaus"},
        {"Rle8AbsoluteRunCut", Concat({InfoHeader(4, 1, 8, 1, 1), Bytes(4, 0), Bytes{0, 4, 0, 0}}),
         false, "RLE-Daten sind abgeschnitten"},
        {"RleWithWrongDepth", Concat({InfoHeader(2, 1, 4, 1), Bytes(64, 0), Bytes{0, 1}}), false,
         "BI_RLE8 mit 4 Bit pro Pixel"},
        {"UnknownHeaderSize", Concat({Bytes{20, 0, 0, 0}, Bytes(40, 0)}), false,
         "unbekannte Kopfgröße 20"},
    };
}

class DIBBadInput : public testing::TestWithParam<TBadCase> {};

// Any exception other than EInvalidGraphic escapes and fails the test.
TEST_P(DIBBadInput, IsRefusedWithTheReason) {
    const TBadCase& c = GetParam();
    try {
        if (c.File)
            DecodeBMP(c.Data);
        else
            DecodeDIB(c.Data);
        FAIL() << "accepted";
    } catch (const EInvalidGraphic& error) {
        EXPECT_THAT(error.Message(), testing::StartsWith("Ungültiges Bitmap-Format: "));
        EXPECT_THAT(error.Message(), testing::HasSubstr(c.Reason));
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DIBBadInput, testing::ValuesIn(BadCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(DIBEncode, Writes24BitBottomUpWithPaddedRows) {
    Bitmap bitmap(2, 2);
    uint32_t* p = bitmap.MutablePixels();
    // The top row comes first in memory. The file must hold the bottom row first, with colours in
    // blue, green, red order and 2 bytes of padding per row.
    p[0] = 0xFF010203, p[1] = 0xFF040506, p[2] = 0xFF0A0B0C, p[3] = 0xFF0D0E0F;
    // Matches the resolution carried in the expected header, so the bytes compare equal.
    bitmap.SetPixelsPerMeter(3780, 3780);
    const Bytes expected = BmpFile(
        Concat({InfoHeader(2, 2, 24, 0, 0, 16), Bytes{0x0C, 0x0B, 0x0A, 0x0F, 0x0E, 0x0D, 0, 0,
                                                      0x03, 0x02, 0x01, 0x06, 0x05, 0x04, 0, 0}}),
        40);
    EXPECT_EQ(EncodeBMP(bitmap, TDIBFormat::df24Bit), expected);
}

TEST(DIBEncode, AlphaSurvives32BitAndIsDrawnOverWhiteIn24Bit) {
    Bitmap bitmap(2, 1);
    uint32_t* p = bitmap.MutablePixels();
    p[0] = 0x80604020; // half transparent
    p[1] = 0x00000000; // fully transparent
    bitmap.SetHasAlpha(true);

    const Bytes file32 = EncodeBMP(bitmap, TDIBFormat::df32Bit);
    // Byte 14 is the first byte of the DIB header's size field, right after the 14-byte file
    // header.
    EXPECT_EQ(file32[14], 108); // BITMAPV4HEADER carries the alpha mask
    const Bitmap back = DecodeBMP(file32);
    EXPECT_TRUE(back.HasAlpha());
    EXPECT_EQ(back.Pixel(0, 0), 0x80604020u);
    EXPECT_EQ(back.Pixel(1, 0), 0u);

    // With no alpha in the file, the pixel is drawn over white: each premultiplied channel gains
    // 255 − alpha = 0x7F.
    const Bitmap flat = DecodeBMP(EncodeBMP(bitmap, TDIBFormat::df24Bit));
    EXPECT_FALSE(flat.HasAlpha());
    EXPECT_EQ(flat.Pixel(0, 0), 0xFFDFBF9Fu); // 0x60 + 0x7F, 0x40 + 0x7F, 0x20 + 0x7F
    // Fully transparent becomes plain white.
    EXPECT_EQ(flat.Pixel(1, 0), 0xFFFFFFFFu);
}

TEST(DIBEncode, IndexedKeepsDepthAndFullColourTable) {
    const std::vector<TDecodeCase> cases = DecodeCases();
    // The 1-bit fixture: rows bottom-up, one byte padded to four.
    const Bitmap oneBit = DecodeBMP(cases[0].Data);
    EXPECT_EQ(EncodeBMP(oneBit, TDIBFormat::dfIndexed),
              BmpFile(Concat({InfoHeader(3, 2, 1, 0, 0, 8), Palette({0x112233, 0xAABBCC}),
                              Bytes{0xA0, 0, 0, 0, 0x60, 0, 0, 0}}),
                      48));
    // The RLE4 fixture written uncompressed: two pixels a byte, 16 colours in the table.
    const Bitmap fourBit = DecodeBMP(cases[1].Data);
    // The bottom row 1 2 1 3 4 5 packs to 0x12 0x13 0x45 plus one pad byte, and the top row 8 9 8
    // 9 8 9 packs to 0x89 three times.
    EXPECT_EQ(EncodeBMP(fourBit, TDIBFormat::dfIndexed),
              BmpFile(Concat({InfoHeader(6, 2, 4, 0, 0, 8), GrayPalette16(),
                              Bytes{0x12, 0x13, 0x45, 0, 0x89, 0x89, 0x89, 0}}),
                      40 + 64));
    // A bitmap built from its size alone is refused as indexed.
    EXPECT_THROW(EncodeDIB(Bitmap(1, 1), TDIBFormat::dfIndexed), EInvalidGraphic);
}

} // namespace
} // namespace korvex
