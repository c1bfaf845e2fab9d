/*
 * Checks how TppGraphicsDevice turns a page measured in microns into pixels at the resolution
 * times the scale. The tests cover where ink begins, the rounded size of the page image, pages
 * with no width or height, commands at or past the page edge, placement when zoomed, paint order
 * over the page colour, and counting pages. Each test builds a page with the fixture helpers and
 * renders it through Render. It then samples the page image or reads the device's copies of the
 * commands, whose FDrawRect holds the pixels they were placed at.
 */
#include "render_fixture.h"

#include "render/renderer.h"

namespace korvex::test {
namespace {

TEST(GraphicsDevice, OneInchFromTheLeftStartsAtPixel96TimesTheScale) {
    struct Case {
        double scale;
        int32_t firstInk;
    };
    // 25400 microns are one inch, so ink starts at 96 pixels times the scale: 192 at 200 % and 48
    // at 50 %.
    for (const Case c : {Case{1.0, 96}, Case{2.0, 192}, Case{0.5, 48}}) {
        SCOPED_TRACE(c.scale);
        auto page = MakePage(100000, 50000);
        AddBlock(*page, 25400, 10000, 10000, 10000);
        TppGraphicsDevice device;
        Render(device, *page, 96, c.scale);
        RasterCanvas& image = *device.PageImage();
        // This is the middle row of the block: 15000 microns is its top plus half its height. At
        // scale 1 that is 15000 x 0.03937 x 96 / 1000 = 56.7, truncated to 56.
        const int32_t y = int32_t(15000 * 0.03937 * 96 * c.scale / 1000);
        EXPECT_FALSE(IsWhite(image, c.firstInk, y));
        // The pixel just left of the first ink must be white, so the edge is exact and not merely
        // covered.
        EXPECT_TRUE(IsWhite(image, c.firstInk - 1, y));
    }
}

TEST(GraphicsDevice, PageImageIsTheScaledPageRoundedHalfToEven) {
    // 210 x 297 mm at 96 ppi: 794 x 1123 pixels; at half size 397 x 561.5 -> 562.
    auto page = MakePage(210000, 297000);
    TppGraphicsDevice device;
    Render(device, *page, 96, 0.5);
    ASSERT_NE(device.PageImage(), nullptr);
    EXPECT_EQ(device.PageImage()->Width(), 397);
    EXPECT_EQ(device.PageImage()->Height(), 562);
    EXPECT_EQ(device.ScaledPageWidth(), 397);
    EXPECT_EQ(device.ScaledPageHeight(), 562);
}

TEST(GraphicsDevice, PageWithoutWidthOrHeightLeavesTheCanvasUntouched) {
    // One side is zero in each case. The 40 mm block would cover the whole 60 x 60 canvas, so any
    // pixel that is not red would show drawing or clearing.
    for (const auto& [width, height] : {std::pair{0, 50000}, std::pair{50000, 0}}) {
        auto page = MakePage(width, height);
        AddBlock(*page, 0, 0, 40000, 40000);
        RasterCanvas canvas(60, 60);
        canvas.Clear(RGB(255, 0, 0));
        TppGraphicsDevice device;
        device.SetCanvas(&canvas);
        Render(device, *page);
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{30, 30}, std::pair{59, 59}})
            EXPECT_EQ(canvas.PixelColor(x, y), RGB(255, 0, 0)) << width << " " << height;
    }
}

TEST(GraphicsDevice, CommandsBeyondThePageEdgeAreSkippedAndAtTheEdgeDrawn) {
    auto page = MakePage(50000, 50000);
    // A sentinel rectangle: a command that keeps it was never placed by the device.
    const TRect untouched{-7, -7, -7, -7};
    // A left of 50000 lies exactly on the right edge of the 50 mm page and is drawn. A left or top
    // of 50001 lies beyond the page and is skipped.
    for (const auto& [left, top] :
         {std::pair{50000, 1000}, std::pair{50001, 1000}, std::pair{1000, 50001}})
        AddBlock(*page, left, top, 1000, 1000).FDrawRect = untouched;
    TppGraphicsDevice device;
    Render(device, *page);
    const auto& atEdge = Drawn<TppDrawShape>(device, 0);
    const auto& beyond = Drawn<TppDrawShape>(device, 1);
    const auto& below = Drawn<TppDrawShape>(device, 2);
    EXPECT_EQ(atEdge.FDrawRect.Left, 189); // Trunc(Round(50 x 0.03937 x 96))
    EXPECT_EQ(beyond.FDrawRect, untouched);
    EXPECT_EQ(below.FDrawRect, untouched);
}

TEST(GraphicsDevice, ZoomedCommandsArePlacedAtTheScaledResolution) {
    // 96 ppi at 312.5 %: the commands sit where 300 ppi puts them, Round(300 x v x 0.03937),
    // not at 100 %'s whole pixels enlarged (Round(37 x 3.125) = 116 for the left edge).
    auto page = MakePage(50000, 50000);
    // At 300 effective ppi: Round(10 x 0.03937 x 300) = Round(118.11) = 118, and the right edge at
    // 30000 microns gives Round(354.33) = 354.
    AddBlock(*page, 10000, 10000, 20000, 20000);
    TppGraphicsDevice device;
    Render(device, *page, 96, 3.125);
    EXPECT_EQ(Drawn<TppDrawShape>(device, 0).FDrawRect, (TRect{118, 118, 354, 354}));
}

TEST(GraphicsDevice, LaterCommandsPaintOverEarlierOnesOnThePageColour) {
    auto page = MakePage(30000, 30000);
    AddBlock(*page, 0, 0, 20000, 20000, clRed);
    AddBlock(*page, 10000, 10000, 20000, 20000, clBlue);
    TppGraphicsDevice device;
    // Green shows wherever no command paints, which sets the page background apart from a white
    // canvas.
    device.SetPageColor(RGB(0, 255, 0));
    Render(device, *page);
    RasterCanvas& image = *device.PageImage();
    EXPECT_EQ(image.PixelColor(5, 5), RGB(255, 0, 0));
    EXPECT_EQ(image.PixelColor(50, 50), RGB(0, 0, 255)); // overlap: the later one
    EXPECT_EQ(image.PixelColor(100, 5), RGB(0, 255, 0)); // background in the page colour
}

TEST(GraphicsDevice, CountingPageOnlyReportsItsProgressAndLeavesTheImage) {
    auto first = MakePage(30000, 30000);
    TppGraphicsDevice device;
    Render(device, *first);
    auto counting = MakePage(30000, 30000);
    AddBlock(*counting, 0, 0, 30000, 30000);
    // FCalculation marks a counting page. The device only sets Status from FAbsolutePageNo and
    // FDocumentName, and the first page's white image stays as it was.
    counting->FCalculation = true;
    counting->FAbsolutePageNo = 3;
    counting->FDocumentName = "Rechnung";
    device.ReceivePage(*counting);
    EXPECT_EQ(device.Status(), "Berechne Seite 3 für Bericht Rechnung");
    EXPECT_TRUE(IsWhite(*device.PageImage(), 50, 50));
}

} // namespace
} // namespace korvex::test
