// Pages encoded one after another with one encoder, read back by libpng.

#include "platform/image/png_page_encoder.h"

#include "platform/image/bitmap.h"
#include "platform/image/png_codec.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvex {
namespace {

struct TPicture {
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Stride = 0;
    std::vector<uint32_t> Pixels; // premultiplied ARGB, Stride per row
};

// A white picture with the given pixels set; the padding beyond the width is a colour that
// must never show.
TPicture White(int32_t width, int32_t height, int32_t stride) {
    TPicture picture{width, height, stride, std::vector<uint32_t>(size_t(stride) * height)};
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < stride; ++x)
            picture.Pixels[size_t(y) * stride + x] = x < width ? 0xFFFFFFFF : 0xFF00FF00;
    return picture;
}

struct TPixel {
    int32_t X, Y;
    uint32_t Stored;   // premultiplied ARGB on the canvas
    uint32_t Expected; // 0xRRGGBB in the file
};

struct TEncodeCase {
    const char* Name;
    int32_t Width, Height, Stride;
    int32_t PixelsPerMetre;
    std::vector<TPixel> Pixels;
    uint8_t ColourType; // IHDR: 0 greyscale, 2 RGB
};
void PrintTo(const TEncodeCase& c, std::ostream* os) {
    *os << c.Name;
}

class PngPageEncoderTest : public ::testing::TestWithParam<TEncodeCase> {};

void ExpectPicture(const TEncodeCase& c, std::span<const uint8_t> png) {
    ASSERT_GT(png.size(), 26u);
    EXPECT_EQ(png[25], c.ColourType) << "colour type in IHDR";
    const Bitmap decoded = DecodePNG(png);
    ASSERT_EQ(decoded.Width(), c.Width);
    ASSERT_EQ(decoded.Height(), c.Height);
    EXPECT_FALSE(decoded.HasAlpha());
    EXPECT_EQ(decoded.PixelsPerMeterX(), c.PixelsPerMetre);
    EXPECT_EQ(decoded.PixelsPerMeterY(), c.PixelsPerMetre);
    for (int32_t y = 0; y < c.Height; ++y)
        for (int32_t x = 0; x < c.Width; ++x) {
            uint32_t expected = 0xFFFFFF;
            for (const TPixel& p : c.Pixels)
                if (p.X == x && p.Y == y)
                    expected = p.Expected;
            ASSERT_EQ(decoded.ScanLine(y)[x] & 0xFFFFFF, expected) << x << "," << y;
        }
}

TEST_P(PngPageEncoderTest, LibpngReadsBackEveryPixelAfterBiggerAndSmallerPages) {
    const TEncodeCase& c = GetParam();
    TPicture picture = White(c.Width, c.Height, c.Stride);
    for (const TPixel& p : c.Pixels)
        picture.Pixels[size_t(p.Y) * c.Stride + p.X] = p.Stored;

    TPngPageEncoder encoder;
    // A page before it that is larger and one that is smaller, so that buffers are reused in
    // both directions; each time the whole file must be this picture.
    TPicture big = White(300, 200, 300);
    big.Pixels[0] = 0xFF000000;
    encoder.Encode(big.Pixels.data(), 300, 200, 300, 1);
    ExpectPicture(
        c, encoder.Encode(picture.Pixels.data(), c.Width, c.Height, c.Stride, c.PixelsPerMetre));
    encoder.Encode(big.Pixels.data(), 1, 1, 300, 1);
    ExpectPicture(
        c, encoder.Encode(picture.Pixels.data(), c.Width, c.Height, c.Stride, c.PixelsPerMetre));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PngPageEncoderTest,
    ::testing::Values(
        TEncodeCase{"OnePixel", 1, 1, 1, 3780, {{0, 0, 0xFF123456, 0x123456}}, 2},
        TEncodeCase{"GreysOnly",
                    6,
                    4,
                    6,
                    3780,
                    {{0, 0, 0xFF000000, 0x000000},
                     {5, 3, 0xFF7F7F7F, 0x7F7F7F},
                     {2, 1, 0xFFC0C0C0, 0xC0C0C0}},
                    0},
        // One pixel whose blue differs by one is enough for RGB.
        TEncodeCase{"AlmostGrey",
                    6,
                    4,
                    6,
                    3780,
                    {{0, 0, 0xFF000000, 0x000000}, {5, 3, 0xFF7F7F80, 0x7F7F80}},
                    2},
        TEncodeCase{"CornersOfAnOddPage",
                    7,
                    5,
                    7,
                    3780,
                    {{0, 0, 0xFF000000, 0x000000},
                     {6, 0, 0xFFFF0000, 0xFF0000},
                     {0, 4, 0xFF00FF00, 0x00FF00},
                     {6, 4, 0xFF0000FF, 0x0000FF}},
                    2},
        // Rows wider in memory than the picture: the padding stays out of the file.
        TEncodeCase{"StrideBeyondWidth",
                    5,
                    3,
                    8,
                    11811,
                    {{4, 0, 0xFF808080, 0x808080}, {4, 2, 0xFF010203, 0x010203}},
                    2},
        // Half-covered pixels are stored premultiplied; the file holds their colour.
        TEncodeCase{"HalfTransparentShowsItsColour",
                    3,
                    2,
                    3,
                    3780,
                    {{1, 0, 0x80800000, 0xFF0000}, {2, 1, 0x80004080, 0x0080FF}},
                    2},
        TEncodeCase{"NoResolution", 4, 4, 4, 0, {{3, 3, 0xFF00FF00, 0x00FF00}}, 2},
        // Padding beyond the width is green; it must not make a grey page colourful.
        TEncodeCase{"GreyWithColouredPadding", 5, 3, 8, 3780, {{4, 2, 0xFF404040, 0x404040}}, 0},
        // An A4 page at 96 dpi, deflated into a single IDAT chunk.
        TEncodeCase{"A4At96Dpi",
                    794,
                    1123,
                    794,
                    3780,
                    {{0, 0, 0xFF000000, 0x000000}, {793, 1122, 0xFFC0C0C0, 0xC0C0C0}},
                    0}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(PngPageEncoderErrors, EmptyPictureIsRefused) {
    TPngPageEncoder encoder;
    const uint32_t pixel = 0xFFFFFFFF;
    EXPECT_THROW(encoder.Encode(&pixel, 0, 1, 1, 0), EInvalidGraphic);
    EXPECT_THROW(encoder.Encode(&pixel, 1, 0, 1, 0), EInvalidGraphic);
    EXPECT_THROW(encoder.Encode(nullptr, 1, 1, 1, 0), EInvalidGraphic);
    EXPECT_THROW(encoder.Encode(&pixel, 2, 1, 1, 0), EInvalidGraphic) << "stride below width";
}

} // namespace
} // namespace korvex
