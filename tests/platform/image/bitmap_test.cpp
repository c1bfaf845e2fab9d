/*
 * Checks Bitmap's automatic and fixed transparent colour, the pixel budget that CheckBitmapSize
 * and the Bitmap constructor enforce, and the premultiplied 0xAARRGGBB pixel layout with its
 * conversions.
 */
#include "platform/image/bitmap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace korvex {
namespace {

TEST(Bitmap, TransparentColourIsBottomLeftUnlessFixed) {
    Bitmap bitmap(2, 2);
    // Pixels are stored row by row from the top, so p[2] is the bottom-left pixel.
    uint32_t* p = bitmap.MutablePixels();
    p[0] = 0xFF111111, p[1] = 0xFF222222; // top row
    p[2] = 0xFF333333, p[3] = 0xFF444444; // bottom row
    EXPECT_EQ(bitmap.TransparentMode(), TTransparentMode::tmAuto);
    // The automatic colour is the bottom-left pixel without its alpha byte.
    EXPECT_EQ(bitmap.TransparentColor(), 0x333333u);
    bitmap.SetTransparentColor(0xFFFFFE);
    EXPECT_EQ(bitmap.TransparentMode(), TTransparentMode::tmFixed);
    EXPECT_EQ(bitmap.TransparentColor(), 0xFFFFFEu);
}

TEST(Bitmap, PixelBudgetIsCheckedBeforeAllocating) {
    // 16384 × 16384 is exactly the budget; one row more is refused, and so are sizes whose
    // product overflows 32 bits.
    EXPECT_NO_THROW(CheckBitmapSize("Ungültiges Bitmap-Format", 16384, 16384));
    const struct {
        int64_t Width, Height;
        const char* Reason;
    } refused[] = {
        {16384, 16385, "Bild zu groß (16384 × 16385 Pixel, höchstens 268435456)"},
        {65536, 65536, "Bild zu groß"},
        {INT32_MAX, INT32_MAX, "Bild zu groß"},
        {0, 5, "ungültige Bildgröße 0 × 5"},
        {5, -1, "ungültige Bildgröße"},
    };
    for (const auto& c : refused) {
        try {
            CheckBitmapSize("Ungültiges Bitmap-Format", c.Width, c.Height);
            ADD_FAILURE() << c.Width << " × " << c.Height << " accepted";
        } catch (const EInvalidGraphic& error) {
            // The context string passed in starts the message, followed by a colon and the reason.
            EXPECT_THAT(error.Message(), testing::StartsWith("Ungültiges Bitmap-Format: "));
            EXPECT_THAT(error.Message(), testing::HasSubstr(c.Reason));
        }
    }
    EXPECT_THROW(Bitmap(100000, 100000), EInvalidGraphic);

    // The budget is global state used by every later check; it is set back to kMaxBitmapPixels at
    // the end so other tests see the default.
    SetBitmapPixelBudget(100);
    // With a budget of 100, 10 × 10 is exactly allowed and 10 × 11 is one row over.
    EXPECT_NO_THROW(CheckBitmapSize("Ungültiges Bitmap-Format", 10, 10));
    EXPECT_THROW(CheckBitmapSize("Ungültiges Bitmap-Format", 10, 11), EInvalidGraphic);
    SetBitmapPixelBudget(kMaxBitmapPixels);
}

TEST(Bitmap, PremultipliedLayoutMatchesCairo) {
    // cairo's ARGB32: 0xAARRGGBB words, colour premultiplied; half-transparent white is
    // 0x80808080, and reading its colour back gives white.
    EXPECT_EQ(PremultipliedPixel(255, 255, 255, 128), 0x80808080u);
    EXPECT_EQ(UnpremultipliedColor(0x80808080), 0xFFFFFFu);
    // Alpha 0 makes every channel 0, whatever the colour.
    EXPECT_EQ(PremultipliedPixel(10, 20, 30, 0), 0u);
}

} // namespace
} // namespace korvex
