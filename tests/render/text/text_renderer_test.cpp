#include "render/text/text_renderer.h"

#include "platform/canvas/raster_canvas.h"

#include <gtest/gtest.h>

#include <cmath>

namespace korvex {
namespace {

int32_t InkPixels(RasterCanvas& canvas, const TRect& area) {
    int32_t ink = 0;
    for (int32_t y = area.Top; y < area.Bottom; ++y)
        for (int32_t x = area.Left; x < area.Right; ++x)
            if (canvas.PixelColor(x, y) != 0xFFFFFF)
                ++ink;
    return ink;
}

void Draw(TppDrawText& text, RasterCanvas& canvas, double scale) {
    TppGraphicsContextScreen context(canvas, scale);
    TppGraphicsRendererText renderer;
    renderer.Draw(text, context);
}

TEST(TextRenderer, CheckBoxCharactersShowTheirSigns) {
    // Wingdings codes as the check box stores them (code page 1252 characters): 254 checked
    // box, 253 crossed box, 168 empty box, 252 check, 251 cross, 32 nothing.
    struct Case {
        const char* Text;
        bool Ink;
    } cases[] = {{"\xC3\xBE", true}, {"\xC3\xBD", true}, {"\xC2\xA8", true},
                 {"\xC3\xBC", true}, {"\xC3\xBB", true}, {" ", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        TmyDrawCheckBox box;
        box.SetBounds(0, 0, 6350, 6350); // a quarter inch: 24 px at 96 ppi
        box.FText = c.Text;
        box.FFont.FName = "Wingdings";
        box.FFont.FCharset = SYMBOL_CHARSET;
        box.FFont.FSize = 14;
        box.FTransparent = true;
        RasterCanvas canvas(40, 40);
        Draw(box, canvas, 1.0);
        const int32_t ink = InkPixels(canvas, TRect{0, 0, 40, 40});
        if (c.Ink) {
            EXPECT_GT(ink, 20);
            EXPECT_EQ(InkPixels(canvas, TRect{30, 0, 40, 40}), 0); // stays in its box
        } else {
            EXPECT_EQ(ink, 0);
        }
    }
}

TEST(TextRenderer, SingleLineIsClippedFromFifteenPercentZoomOn) {
    // A long text in a box 20 mm wide: at 20 % the box is 15 px wide and the text is cut at
    // its edge; at 10 % it is drawn in full past the box.
    for (double scale : {0.1, 0.2}) {
        SCOPED_TRACE(scale);
        TppDrawText text;
        text.SetBounds(0, 0, 20000, 10000);
        text.FText = "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";
        text.FFont.FSize = 40;
        text.FTransparent = true;
        RasterCanvas canvas(300, 60);
        Draw(text, canvas, scale);
        const int32_t boxRight = int32_t(std::nearbyint(20 * 0.03937 * 96 * scale));
        EXPECT_GT(InkPixels(canvas, TRect{0, 0, boxRight, 60}), 0);
        EXPECT_EQ(InkPixels(canvas, TRect{boxRight + 1, 0, 300, 60}) > 0, scale < 0.15);
    }
}

TEST(TextRenderer, ScreenDrawLeavesDeviceMetricsAndRestoresAlignment) {
    TppDrawText text;
    text.SetBounds(0, 0, 50000, 20000);
    text.FWrappedText.Add("Eins");
    text.FWrappedText.Add("Zwei");
    text.SetTextAlignment(TppTextAlignment::taRightJustified);
    RasterCanvas canvas(300, 120);
    canvas.SetTextAlign(TA_BASELINE);
    Draw(text, canvas, 1.0);
    EXPECT_EQ(canvas.TextAlign(), uint32_t(TA_BASELINE));
    EXPECT_EQ(text.FDeviceFontHeight, -13);
    // Line height = tmHeight + tmExternalLeading of Liberation Sans at 13 px, in microns at 96
    // ppi; the width is the box's 189 px (Round(50 x 0.03937 x 96)).
    EXPECT_EQ(text.FDeviceLineWidth, int32_t(std::nearbyint(189 / 96.0 / 0.03937 * 1000)));
    EXPECT_GT(text.FDeviceLineHeight, 0);
    // Right alignment puts ink near the right edge of the box, none at its left.
    EXPECT_GT(InkPixels(canvas, TRect{150, 0, 189, 40}), 0);
    EXPECT_EQ(InkPixels(canvas, TRect{0, 0, 100, 40}), 0);
}

TEST(TextRenderer, RotatedTextDrawsAlongItsAngle) {
    // 90 degrees in a tall box: the text runs upward, so its ink is taller than wide.
    TppDrawText text;
    text.SetBounds(0, 0, 10000, 50000);
    text.FText = "Gedreht";
    text.FAngle = 90;
    text.FFont.FSize = 14;
    text.FTransparent = true;
    RasterCanvas canvas(60, 200);
    Draw(text, canvas, 1.0);
    int32_t minX = 1000, maxX = -1, minY = 1000, maxY = -1;
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 60; ++x)
            if (canvas.PixelColor(x, y) != 0xFFFFFF) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    ASSERT_GE(maxX, 0);
    EXPECT_GT(maxY - minY, 2 * (maxX - minX));
    EXPECT_GT(maxY, 150); // starts at the bottom of the box (origin (0, H))
}

} // namespace
} // namespace korvex
