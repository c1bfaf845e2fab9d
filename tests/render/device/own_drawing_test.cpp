#include "render_fixture.h"

#include <algorithm>
#include <cstdint>

namespace korvex::test {
namespace {

TEST(SimpleGrid, LinesDivideTheBoxEquallyToTheNearestPixelAndReachItsRightEdge) {
    // 100 mm at 600 ppi: from 118 to 2480 (2362 pixels); 7 columns of 337.43 pixels, so the
    // lines lie at 118 + Round(i x 2362 / 7) and the last one on the box's right edge.
    auto page = MakePage(110000, 30000);
    auto& grid = Add<TDrawSimpleGrid>(*page, 5000, 5000, 100000, 15000);
    grid.FColCount = 7;
    grid.FPen.FWidth = 2;
    grid.FBrush.FColor = clYellow;
    TppGraphicsDevice device;
    Render(device, *page, 600);
    const int32_t left = 118; // Round(5 x 0.03937 x 600)
    const auto& drawn = Drawn<TDrawSimpleGrid>(device, 0);
    EXPECT_EQ(drawn.FDrawRect.Left, left);
    EXPECT_EQ(drawn.FDrawRect.Right, left + 2362);
    RasterCanvas& image = *device.PageImage();
    const int32_t y = left + 177; // middle of the row
    const int32_t lines[] = {0, 337, 675, 1012, 1350, 1687, 2025, 2362};
    for (const int32_t x : lines)
        EXPECT_FALSE(IsWhite(image, left + x, y)) << "line at " << x;
    // Filled inside the pen. The pen of 2 points is Round(2 x 600 / 72) = 17 pixels wide at
    // 600 ppi, centred on the line: as thick as on the screen.
    EXPECT_EQ(image.PixelColor(left + 337 / 2, y), RGB(255, 255, 0));
    EXPECT_FALSE(IsWhite(image, left + 2362 + 7, y));
    EXPECT_TRUE(IsWhite(image, left + 2362 + 10, y));
    EXPECT_EQ(image.PixelColor(left + 337 + 10, y), RGB(255, 255, 0));
}

TEST(SimpleGrid, DamagedCountsDrawABoundedGridInItsBox) {
    // Counts from a damaged archive: far more columns and rows than pixels, with diagonals.
    auto page = MakePage(60000, 40000);
    auto& grid = Add<TDrawSimpleGrid>(*page, 10000, 10000, 40000, 20000);
    grid.FColCount = INT32_MAX;
    grid.FRowCount = 1000000;
    grid.FDiagonalkreuz = true;
    grid.FNumerierung = true;
    TppGraphicsDevice device;
    Render(device, *page, 96);
    RasterCanvas& image = *device.PageImage();
    const auto& r = Drawn<TDrawSimpleGrid>(device, 0).FDrawRect;
    EXPECT_FALSE(IsWhite(image, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
    // Nothing outside the box and its pen.
    EXPECT_TRUE(IsWhite(image, r.Right + 4, (r.Top + r.Bottom) / 2));
    EXPECT_TRUE(IsWhite(image, (r.Left + r.Right) / 2, r.Bottom + 4));
}

// The ink columns of the rows strictly between top and bottom, within [from, to).
std::pair<int32_t, int32_t> InkSpan(RasterCanvas& image, int32_t from, int32_t to, int32_t top,
                                    int32_t bottom) {
    int32_t first = -1, last = -1;
    for (int32_t x = from; x < to; ++x)
        for (int32_t y = top; y < bottom; ++y)
            if (!IsWhite(image, x, y)) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

TEST(SimpleGrid, NumbersTheColumnsOfTheFirstRowCentredInEach) {
    // 3 columns of 126 pixels at 96 ppi, numbered 5, 10, 15; lines off so that only the
    // numbers leave ink.
    auto page = MakePage(110000, 40000);
    auto& grid = Add<TDrawSimpleGrid>(*page, 0, 0, 100000, 20000);
    grid.FColCount = 3;
    grid.FRowCount = 2;
    grid.FNumerierung = true;
    grid.FNumStart = 5;
    grid.FNumStep = 5;
    grid.FVertikalLinien = false;
    grid.FHorizontalLinien = false;
    TppGraphicsDevice device;
    Render(device, *page);
    RasterCanvas& image = *device.PageImage();
    const int32_t cw = 126, rh = 37; // 378 / 3, 75 / 2
    int32_t widths[3];
    for (int32_t i = 0; i < 3; ++i) {
        const auto [first, last] = InkSpan(image, i * cw, (i + 1) * cw, 0, rh);
        ASSERT_GE(first, 0) << "no number in column " << i + 1;
        widths[i] = last - first + 1;
        const int32_t centre = i * cw + cw / 2;
        EXPECT_NEAR((first + last) / 2.0, centre, 3.0) << "column " << i + 1;
    }
    // One digit, then two digits each.
    EXPECT_GT(widths[1], widths[0] * 3 / 2);
    EXPECT_GT(widths[2], widths[0] * 3 / 2);
    // The second row carries no numbers.
    EXPECT_EQ(InkSpan(image, 0, 3 * cw, rh + 1, 2 * rh).first, -1);
}

TEST(RotatedText, ReadFromAnArchiveItPrintsHorizontallyAtItsPosition) {
    auto page = MakePage(60000, 30000);
    auto& text = Add<TDrawRotatedText>(*page, 2646, 2646, 30000, 8000); // at (10, 10)
    text.SetText("Hallo");
    text.FFont.FSize = 14;
    text.FColor = clYellow;
    TppGraphicsDevice device;
    Render(device, *page);
    RasterCanvas& image = *device.PageImage();
    EXPECT_EQ(image.PixelColor(10, 10), RGB(255, 255, 0)); // its opaque box starts there
    EXPECT_TRUE(IsWhite(image, 9, 10));
    // Ink on the line of the text, nowhere below it.
    const auto [first, last] = InkSpan(image, 10, 200, 12, 30);
    EXPECT_GE(first, 10);
    EXPECT_GT(last - first, 30);
    EXPECT_EQ(InkSpan(image, 0, 200, 40, 100).first, -1);
}

} // namespace
} // namespace korvex::test
