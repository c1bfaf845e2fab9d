/*
 * Checks single renderers and the draw-info classes they use. A draw-info object is built from a
 * command and a graphics context; it works out the pixel rectangle, border width and padding, line
 * rows or image rectangle, and the renderer draws from those values. Some tests render a page
 * through the fixture and sample pixels. Others build draw info directly against
 * device.GraphicsContext() or a TppGraphicsContextScreen over a small canvas. The renderer
 * registry is a singleton whose lookup walks a command's class chain up to the generic renderer.
 */
#include "render_fixture.h"

#include "render/renderers.h"

#include "platform/core/errors.h"

#include <chrono>
#include <future>

namespace korvex::test {
namespace {

TEST(LineRenderer, ThreePointLineAt600PpiIs25OnePixelRows) {
    auto page = MakePage(20000, 20000);
    // 2540 microns are a tenth of an inch, which is pixel 60 at 600 ppi.
    TppDrawLine& line = Add<TppDrawLine>(*page, 0, 2540, 10000, 5000); // top at pixel 60
    line.FWeight = 3;
    TppGraphicsDevice device;
    Render(device, *page, 600);

    TppDrawInfoLine info(line, device.GraphicsContext());
    // 3 points at 600 ppi are 3 x 600 / 72 = 25 pixels, drawn as one coordinate set per one-pixel
    // row.
    EXPECT_EQ(info.LineWidth(), 25);
    EXPECT_EQ(info.LineCoordinates().size(), 25u);
    RasterCanvas& image = *device.PageImage();
    EXPECT_TRUE(IsWhite(image, 100, 59));
    EXPECT_FALSE(IsWhite(image, 100, 60));
    // The 25 rows run from 60 through 84, with white on both sides.
    EXPECT_FALSE(IsWhite(image, 100, 84));
    EXPECT_TRUE(IsWhite(image, 100, 85));
}

TEST(LineRenderer, DoubleBottomLineDrawsTwoSetsTwoWidthsApart) {
    // 2.25 points at 96 ppi: w = 3; the first set ends one pixel above the bottom edge, the
    // second starts 2w = 6 pixels above the first.
    auto page = MakePage(30000, 30000);
    // 5292 microns at 96 ppi are 20.0 pixels, so the bottom edge is at row 20.
    TppDrawLine& line = Add<TppDrawLine>(*page, 0, 0, 20000, 5292); // bottom at pixel 20
    line.FWeight = 2.25f;
    line.FLinePosition = TppLinePositionType::lpBottom;
    line.FLineStyle = TppLineStyleType::lsDouble;
    TppGraphicsDevice device;
    Render(device, *page);
    TppDrawInfoLine info(line, device.GraphicsContext());
    ASSERT_EQ(info.DrawRect().Bottom, 20);
    // Two sets of three one-pixel rows make six coordinates.
    EXPECT_EQ(info.LineCoordinates().size(), 6u);
    RasterCanvas& image = *device.PageImage();
    const int32_t x = 10;
    std::string column;
    for (int32_t y = 9; y <= 20; ++y)
        column += IsWhite(image, x, y) ? '.' : '#';
    // rows 9 ... 20: 11-13 second set, 17-19 first set
    EXPECT_EQ(column, "..###...###.");
}

TEST(RendererBase, WrongCommandClassRaisesAndLeavesTheCanvasUnlocked) {
    RasterCanvas canvas(20, 20);
    TppGraphicsContextScreen context(canvas, 1.0);
    TppDrawShape shape;
    TppGraphicsRendererLine renderer;
    try {
        // The line renderer is handed a shape, which is the wrong command class and must raise
        // EReportError.
        renderer.Draw(shape, context);
        FAIL() << "no error";
    } catch (const EReportError& e) {
        EXPECT_STREQ(e.what(),
                     "TppGraphicsRendererLine.Draw: aDrawCommand is not of type TppDrawLine");
    }
    // A second thread takes the canvas lock after the error. If Draw had left the canvas locked,
    // this thread would block and wait_for would time out after 5 seconds.
    auto other = std::async(std::launch::async, [&] {
        TCanvasLock lock(canvas);
        return true;
    });
    ASSERT_EQ(other.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(other.get());
}

TEST(RendererRegistry, LookupWalksTheClassChainAndEndsAtTheGenericRenderer) {
    RegisterRenderers();
    auto& plugins = TppGraphicsRendererPlugins::Instance();
    struct Case {
        const TClassInfo* commandClass;
        const TppGraphicsRendererClass* expected;
    };
    const Case cases[] = {
        {&TppDrawLine::StaticClassInfo(), &TppGraphicsRendererLine::StaticRendererClass()},
        {&TppDrawShape::StaticClassInfo(), &TppGraphicsRendererShape::StaticRendererClass()},
        // registered after the shape renderer, but its own class is found first
        {&TppDrawTableGridCell::StaticClassInfo(),
         &TppGraphcsRendererTableGridCell::StaticRendererClass()},
        {&TppDrawImage::StaticClassInfo(), &TppGraphicsRendererImage::StaticRendererClass()},
        {&TppDrawBorder::StaticClassInfo(), &TppGraphicsRendererGeneric::StaticRendererClass()},
        {&TDrawSimpleGrid::StaticClassInfo(), &TppGraphicsRendererGeneric::StaticRendererClass()},
    };
    // Each command class must resolve to exactly the registered renderer class object, compared by
    // address.
    for (const Case& c : cases)
        EXPECT_EQ(&plugins.GetClassForDrawCommand(*c.commandClass), c.expected)
            << c.commandClass->ClassName();

    // Without a renderer of its own, a cell is drawn by its parent's.
    TppGraphicsRendererManager::UnRegisterRenderer(
        TppGraphcsRendererTableGridCell::StaticRendererClass());
    // The cell's class chain reaches TppDrawShape, so the shape renderer is found next.
    EXPECT_EQ(&plugins.GetClassForDrawCommand(TppDrawTableGridCell::StaticClassInfo()),
              &TppGraphicsRendererShape::StaticRendererClass());
    // The registry outlives this test, so the cell renderer is registered again for the tests that
    // follow.
    TppGraphicsRendererManager::RegisterRenderer(
        TppGraphcsRendererTableGridCell::StaticRendererClass());
}

TEST(DrawInfo, RightComesFromTheSummedMicronsAndBottomFromTheHeight) {
    // At 96 ppi: Left 1000 -> 3.78 -> 4, Left + Width 2000 -> 7.56 -> 8 (not 4 + 4);
    // Top 1000 -> 4, Height 1000 -> 4, so Bottom 8.
    RasterCanvas canvas(20, 20);
    TppGraphicsContextScreen context(canvas, 1.0);
    // The offset is added to every edge after conversion: 10 to left and right, 20 to top and
    // bottom.
    context.SetOffset(TPoint{10, 20});
    TppDrawShape shape;
    shape.SetBounds(1000, 1000, 1000, 1000);
    TppDrawInfoShape info(shape, context);
    EXPECT_EQ(info.BorderRect(), (TRect{14, 24, 18, 28}));
    // Left 1200 -> 4.54 -> 5, Left + Width 2400 -> 9.07 -> 9 (not 5 + 5); Height 1200 -> 5.
    shape.SetBounds(1200, 1200, 1200, 1200);
    // Bottom is top 5 + height 5 + 20 = 30. Converting the summed 2400 microns would give 9 + 20 =
    // 29.
    TppDrawInfoShape other(shape, context);
    EXPECT_EQ(other.BorderRect(), (TRect{15, 25, 19, 30}));
}

TEST(DrawInfo, BorderWidthAtLeastOnePixelAndPaddingOnlyBelowHalfTheSmallerSide) {
    struct Case {
        const char* name;
        float weight;
        int32_t padding; // microns
        int32_t expectedWidth;
        int32_t expectedPadding;
    };
    // The box is 40 x 20 pixels at 96 ppi (10583 x 5292 microns).
    const Case cases[] = {
        {"weight 0 still one pixel", 0, 0, 1, 0},
        {"three points", 3, 0, 4, 0},
        // Exactly whole from points, a hair below from microns (529 microns, 1.9999 pixels):
        // the points are taken.
        {"one and a half points, exactly two pixels", 1.5f, 0, 2, 0},
        {"two and a quarter points, exactly three pixels", 2.25f, 0, 3, 0},
        {"padding kept", 1, 2117, 1, 8},
        {"padding of half the height ignored", 1, 2646, 1, 0},
    };
    // The padding cases: 2117 microns are 8.0 pixels, below half the smaller side (10), so they
    // are kept. 2646 microns are exactly 10 pixels, so they are dropped.
    RasterCanvas canvas(60, 60);
    TppGraphicsContextScreen context(canvas, 1.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TppDrawShape shape;
        shape.SetBounds(0, 0, 10583, 5292);
        shape.FBorder.FWeight = c.weight;
        shape.FBorder.FmmPadding = c.padding;
        shape.FBorder.SetBorderPositions(bpLeft | bpTop | bpRight | bpBottom);
        TppDrawInfoShape info(shape, context);
        ASSERT_EQ(info.BorderRect(), (TRect{0, 0, 40, 20}));
        EXPECT_EQ(info.BorderWidth().X, c.expectedWidth);
        EXPECT_EQ(info.BorderPadding(), c.expectedPadding);
        // The draw rectangle shrinks on every side by the border width plus the padding; with
        // padding 8 and width 1 it becomes (9, 9, 31, 11).
        const int32_t inset = c.expectedWidth + c.expectedPadding;
        EXPECT_EQ(info.DrawRect(), (TRect{inset, inset, 40 - inset, 20 - inset}));
    }
}

TEST(TableGridCell, BorderLinesLieInsideTheRectangleAndOnlyOnTheNamedSides) {
    auto page = MakePage(30000, 30000);
    // The box is (10,10)-(50,30) at 96 ppi, and the clear brush leaves only the border lines as
    // ink.
    auto& cell = Add<TppDrawTableGridCell>(*page, 2646, 2646, 10583, 5292); // (10,10)-(50,30)
    cell.FBrush.FStyle = TBrushStyle::bsClear;
    cell.FBorder.FWeight = 1.5f; // 2 pixels
    cell.FBorder.SetBorderPositions(bpRight | bpBottom);
    TppGraphicsDevice device;
    Render(device, *page);
    RasterCanvas& image = *device.PageImage();
    // The 2-pixel right line takes columns 48 and 49, inside the rectangle; column 50 outside it
    // stays white.
    EXPECT_FALSE(IsWhite(image, 49, 20)); // right - 1
    EXPECT_FALSE(IsWhite(image, 48, 20)); // right - 2
    EXPECT_TRUE(IsWhite(image, 47, 20));
    EXPECT_TRUE(IsWhite(image, 50, 20));
    // The bottom line ends at row 29, and row 30 below the box is white.
    EXPECT_FALSE(IsWhite(image, 30, 29));
    EXPECT_TRUE(IsWhite(image, 30, 30));
    EXPECT_TRUE(IsWhite(image, 10, 20)); // no left side
    EXPECT_TRUE(IsWhite(image, 30, 10)); // no top side
}

TEST(TableGridCell, SelectedCellKeepsItsOwnBrush) {
    auto page = MakePage(30000, 30000);
    auto& cell = Add<TppDrawTableGridCell>(*page, 2646, 2646, 10583, 5292);
    cell.FBrush.FColor = clYellow;
    cell.FSelected = true;
    auto& hidden = Add<TppDrawTableGridCell>(*page, 2646, 10000, 10583, 5292);
    hidden.FBrush.FColor = clBlack;
    // This cell's top at 10000 microns is pixel 38, so (20,45) lies inside its box yet must stay
    // white.
    hidden.FColSpan = 0;
    TppGraphicsDevice device;
    Render(device, *page);
    RasterCanvas& image = *device.PageImage();
    EXPECT_EQ(image.PixelColor(20, 20), RGB(255, 255, 0));
    EXPECT_TRUE(IsWhite(image, 20, 45)); // a cell spanning no column draws nothing
}

TEST(ShapeRenderer, ClearRectangleIsOutlinedInsideItsBox) {
    auto page = MakePage(30000, 30000);
    // With a clear brush, only the outline inside (10,10)-(50,30) carries ink.
    TppDrawShape& shape = Add<TppDrawShape>(*page, 2646, 2646, 10583, 5292); // (10,10)-(50,30)
    shape.FBrush.FStyle = TBrushStyle::bsClear;
    TppGraphicsDevice device;
    Render(device, *page);
    RasterCanvas& image = *device.PageImage();
    EXPECT_FALSE(IsWhite(image, 10, 10));
    // The outline's far corner is at (49,29), one pixel inside the right and bottom edges.
    EXPECT_FALSE(IsWhite(image, 49, 29));
    EXPECT_TRUE(IsWhite(image, 50, 20));
    EXPECT_TRUE(IsWhite(image, 30, 30));
    EXPECT_TRUE(IsWhite(image, 30, 20)); // hollow
}

void SetPicture(TPictureData& data, const Bitmap& bitmap) {
    // The payload's first byte gives the length of the name that follows it; the remaining bytes
    // are the graphic data, and SetGraphic receives the two separately.
    const std::vector<uint8_t> payload = Picture::FromBitmap(bitmap).PictureData();
    const size_t nameLength = payload.at(0);
    data.SetGraphic(std::string(payload.begin() + 1, payload.begin() + 1 + long(nameLength)),
                    std::vector<uint8_t>(payload.begin() + 1 + long(nameLength), payload.end()));
}

// The factor is the smaller of 200 / 10 and 100 / 20, so 5, which gives 50 x 100. Centred, the
// image starts at (200 - 50) / 2 = 75; aligned right it starts at 150.
TEST(ImageRenderer, StretchedWithAspectRatioIsCentredOnlyWithCentreAlignment) {
    // A 10 x 20 bitmap in a 200 x 100 pixel box: factor 5, 50 x 100.
    Bitmap bitmap(10, 20, 0xFF000000);
    struct Case {
        TppAlignHorizontalType align;
        int32_t left;
    };
    for (const Case c :
         {Case{TppAlignHorizontalType::ahCenter, 75}, Case{TppAlignHorizontalType::ahLeft, 0},
          Case{TppAlignHorizontalType::ahRight, 150}}) {
        auto page = MakePage(60000, 60000);
        TppDrawImage& image = Add<TppDrawImage>(*page, 0, 0, 52917, 26458); // 200 x 100
        SetPicture(image.FPicture, bitmap);
        image.FStretch = true;
        image.FMaintainAspectRatio = true;
        image.FAlignHorizontal = c.align;
        TppGraphicsDevice device;
        Render(device, *page);
        TppDrawInfoImage info(image, device.GraphicsContext());
        EXPECT_EQ(info.ImageRect(), (TRect{c.left, 0, c.left + 50, 100}));
        RasterCanvas& canvas = *device.PageImage();
        // When the image starts at column 0, no column lies to its left to check.
        if (c.left > 0) {
            EXPECT_TRUE(IsWhite(canvas, c.left - 1, 50));
        }
        EXPECT_FALSE(IsWhite(canvas, c.left, 50));
        EXPECT_FALSE(IsWhite(canvas, c.left + 49, 50));
        EXPECT_TRUE(IsWhite(canvas, c.left + 50, 50));
    }
}

TEST(ImageRenderer, TransparentBitmapShowsThePageThroughItsBottomLeftColour) {
    // Each source pixel covers 10 x 10 screen pixels in the 40 x 40 box at (10,10). (12,12) lies
    // in the red top-left pixel, and (40,40) lies in a white one that lets the blue block show
    // through.
    Bitmap bitmap(4, 4, 0xFFFFFFFF);        // white, bottom-left white
    bitmap.MutablePixels()[0] = 0xFFFF0000; // top-left red
    auto page = MakePage(30000, 30000);
    AddBlock(*page, 0, 0, 30000, 30000, clBlue);
    TppDrawImage& image = Add<TppDrawImage>(*page, 2646, 2646, 10583, 10583); // 40 x 40
    SetPicture(image.FPicture, bitmap);
    image.FStretch = true;
    image.FTransparent = true;
    TppGraphicsDevice device;
    Render(device, *page);
    RasterCanvas& canvas = *device.PageImage();
    EXPECT_EQ(canvas.PixelColor(12, 12), RGB(255, 0, 0));
    EXPECT_EQ(canvas.PixelColor(40, 40), RGB(0, 0, 255));
}

TEST(GenericRenderer, CommandWithoutMetafileDrawsNothing) {
    auto page = MakePage(30000, 30000);
    // TppDrawBorder resolves to the generic renderer. Because it supplies no metafile, its left
    // and top sides leave no ink at (0,0) or (0,30).
    TppDrawBorder& border = Add<TppDrawBorder>(*page, 0, 0, 20000, 20000);
    border.FBorder.SetBorderPositions(bpLeft | bpTop);
    TppGraphicsDevice device;
    Render(device, *page);
    RasterCanvas& canvas = *device.PageImage();
    EXPECT_TRUE(IsWhite(canvas, 0, 0));
    EXPECT_TRUE(IsWhite(canvas, 0, 30));
}

} // namespace
} // namespace korvex::test
