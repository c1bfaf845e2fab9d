/*
 * Tests RasterCanvas by reading pixels back after drawing. Each test makes a fresh canvas, and any
 * pixel nothing touched reads as white. A test sets pen, brush, background, clip or mapping state,
 * makes one drawing call, then checks chosen pixels with PixelColor. Setters only affect later
 * drawing calls, so the order of calls matters: map mode before extents, graphics mode before the
 * world transform, and BeginPath/EndPath before SelectClipPath. The parameterised suites run one
 * check over a table of cases, each named by its Name field.
 */
#include "platform/canvas/raster_canvas.h"

#include "platform/core/errors.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace korvex {
namespace {

// A fresh canvas reads back as this colour wherever nothing was drawn, so the tests use it to mean
// "untouched".
constexpr TColorRef kWhite = 0xFFFFFF;
constexpr TColorRef kBlack = 0x000000;
// Red and blue go through RGB so they match PixelColor in whatever byte order it reports. White
// and black read the same in any order.
constexpr TColorRef kRed = RGB(255, 0, 0);
constexpr TColorRef kBlue = RGB(0, 0, 255);

// Width defaults to 0, the thin pen that the line and outline tests expect. The last member is
// value-initialised.
TLogPen SolidPen(TColorRef color, int32_t width = 0) {
    return TLogPen{PS_SOLID, width, color, {}};
}

// --- lines ---------------------------------------------------------------------------------

struct LineCase {
    // Used as the test-name suffix by the lambda passed to INSTANTIATE_TEST_SUITE_P.
    const char* Name;
    TPoint From, To;
    TPoint LastSet; // last pixel that must be set
};

class LineEndPixel : public ::testing::TestWithParam<LineCase> {};

// LineTo must paint the start pixel and the pixel before the end, leave the end pixel itself
// white, and still move the current position to the end point.
TEST_P(LineEndPixel, IsExcludedInEveryDirection) {
    const LineCase& c = GetParam();
    RasterCanvas canvas(40, 40);
    canvas.SetPen(SolidPen(kBlack));
    canvas.MoveTo(c.From.X, c.From.Y);
    canvas.LineTo(c.To.X, c.To.Y);
    EXPECT_EQ(canvas.PixelColor(c.From.X, c.From.Y), kBlack);
    EXPECT_EQ(canvas.PixelColor(c.LastSet.X, c.LastSet.Y), kBlack);
    // The end point is excluded, so a following LineTo from here does not paint this pixel twice.
    EXPECT_EQ(canvas.PixelColor(c.To.X, c.To.Y), kWhite);
    EXPECT_EQ(canvas.CurrentPosition(), c.To);
}

// For "Right" from (5,5) to (20,5), x runs 5 to 19, so LastSet is (19,5) and (20,5) stays white.
// "Diagonal" stops at (14,14), leaving (15,15) clear.
INSTANTIATE_TEST_SUITE_P(Directions, LineEndPixel,
                         ::testing::Values(LineCase{"Right", {5, 5}, {20, 5}, {19, 5}},
                                           LineCase{"Left", {20, 5}, {5, 5}, {6, 5}},
                                           LineCase{"Down", {5, 5}, {5, 20}, {5, 19}},
                                           LineCase{"Up", {5, 20}, {5, 5}, {5, 6}},
                                           LineCase{"Diagonal", {5, 5}, {15, 15}, {14, 14}},
                                           LineCase{"DiagonalBack", {15, 15}, {5, 5}, {6, 6}}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Polygon joins the last point back to the first. Each corner is therefore the start of some edge
// and gets painted, even though every edge leaves its own end pixel out.
TEST(RasterCanvas, ClosedPolygonOutlineHasAllCorners) {
    RasterCanvas canvas(20, 20);
    canvas.SetPen(SolidPen(kBlack));
    // A null brush leaves the interior unfilled, so (5,5) must stay white.
    canvas.SetBrush(TLogBrush{BS_NULL, 0, 0});
    const TPoint points[] = {{2, 2}, {10, 2}, {10, 8}, {2, 8}};
    canvas.Polygon(points);
    for (const TPoint& p : points)
        EXPECT_EQ(canvas.PixelColor(p.X, p.Y), kBlack) << p.X << "," << p.Y;
    EXPECT_EQ(canvas.PixelColor(5, 5), kWhite);
}

// Styled one-pixel pens: dash lengths in pixels, gaps painted in the background colour only
// in opaque mode.
struct StyleCase {
    const char* Name;
    uint32_t Style;
    // Run lengths are checked in order, starting with a dash at x = 0.
    std::vector<int32_t> OnRuns; // alternating on/off run lengths from the start
};

class CosmeticStyle : public ::testing::TestWithParam<StyleCase> {};

// Each style is drawn twice, so the dashes must match in both modes and only the gap colour
// differs.
TEST_P(CosmeticStyle, DashesAndGaps) {
    const StyleCase& c = GetParam();
    for (int32_t mode : {TRANSPARENT, OPAQUE}) {
        RasterCanvas canvas(100, 4);
        canvas.SetPen(TLogPen{c.Style, 1, kBlack, {}});
        canvas.SetBkMode(mode);
        // The red background tells opaque gaps apart from untouched white pixels.
        canvas.SetBkColor(kRed);
        canvas.MoveTo(0, 1);
        // Ninety pixels cover every table. The longest, Dash, needs 18+6+18+6 = 48.
        canvas.LineTo(90, 1);
        int32_t x = 0;
        bool on = true;
        for (int32_t run : c.OnRuns) {
            const TColorRef expected = on ? kBlack : (mode == OPAQUE ? kRed : kWhite);
            EXPECT_EQ(canvas.PixelColor(x, 1), expected) << "start of run at " << x;
            // Both ends of each run are checked, so a run that is one pixel too short or long
            // fails. For Dash these are x = 0 and 17 on, 18 and 23 off, 24 and 41 on.
            EXPECT_EQ(canvas.PixelColor(x + run - 1, 1), expected) << "end of run at " << x;
            x += run;
            on = !on;
        }
    }
}

// Each table repeats its cycle. DashDot goes 9 on, 6 off, 3 on, 6 off, a 24-pixel period, and then
// the next 9-pixel dash starts at x = 24.
INSTANTIATE_TEST_SUITE_P(Styles, CosmeticStyle,
                         ::testing::Values(StyleCase{"Dash", PS_DASH, {18, 6, 18, 6}},
                                           StyleCase{"Dot", PS_DOT, {3, 3, 3, 3}},
                                           StyleCase{"DashDot", PS_DASHDOT, {9, 6, 3, 6, 9}},
                                           StyleCase{
                                               "DashDotDot", PS_DASHDOTDOT, {9, 3, 3, 3, 3, 3, 9}},
                                           StyleCase{"Alternate", PS_ALTERNATE, {1, 1, 1, 1}}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A geometric pen 8 pixels wide from (10,10) to (30,10): the cap decides what lies before the
// start point. (8,10) is 2 pixels before it on the axis; (7,7) is in the square's corner but
// outside the round cap.
struct CapCase {
    const char* Name;
    uint32_t Cap;
    // Whether (8,10), two pixels before the start on the line's axis, is painted.
    bool OnAxis;
    // Whether (7,7), three pixels off the axis in both x and y, is painted.
    bool InCorner;
};

class GeometricCap : public ::testing::TestWithParam<CapCase> {};

TEST_P(GeometricCap, ShapesTheLineEnd) {
    const CapCase& c = GetParam();
    RasterCanvas canvas(40, 24);
    // A width of 8 gives a half-width of 4. A square cap reaches x = 6, so it covers (8,10) and
    // (7,7). (7,7) lies sqrt(9+9) ≈ 4.24 from the start point, so it falls outside a round cap of
    // radius 4.
    canvas.SetPen(TLogPen{PS_GEOMETRIC | PS_SOLID | c.Cap, 8, kBlack, {}});
    canvas.MoveTo(10, 10);
    canvas.LineTo(30, 10);
    // (12,10) lies inside the stroke for every cap.
    EXPECT_EQ(canvas.PixelColor(12, 10), kBlack);
    EXPECT_EQ(canvas.PixelColor(8, 10) == kBlack, c.OnAxis);
    EXPECT_EQ(canvas.PixelColor(7, 7) == kBlack, c.InCorner);
}

INSTANTIATE_TEST_SUITE_P(Caps, GeometricCap,
                         ::testing::Values(CapCase{"Flat", PS_ENDCAP_FLAT, false, false},
                                           CapCase{"Square", PS_ENDCAP_SQUARE, true, true},
                                           CapCase{"Round", PS_ENDCAP_ROUND, true, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(RasterCanvas, XorPenTwiceRestoresTheBackground) {
    RasterCanvas canvas(20, 20);
    canvas.SetPen(SolidPen(kRed));
    // With R2_XORPEN the pen colour is XORed into what is already there. Drawing the same line
    // twice cancels out.
    canvas.SetROP2(R2_XORPEN);
    for (int i = 0; i < 2; ++i) {
        canvas.MoveTo(0, 5);
        canvas.LineTo(20, 5);
        // white XOR red = cyan after the first pass
        EXPECT_EQ(canvas.PixelColor(3, 5), i == 0 ? RGB(0, 255, 255) : kWhite);
    }
}

// --- rectangles and fills ------------------------------------------------------------------

TEST(RasterCanvas, RectangleAndFillRectEdges) {
    RasterCanvas canvas(20, 20);
    canvas.SetPen(SolidPen(kBlack));
    canvas.SetBrush(TLogBrush{BS_SOLID, kRed, 0});
    // The outline takes x = 2 and 7 and y = 2 and 5. The brush fills x 3..6, y 3..4.
    canvas.Rectangle(2, 2, 8, 6);
    // The outline lies on left/top and on right-1/bottom-1; right and bottom stay clear.
    EXPECT_EQ(canvas.PixelColor(2, 2), kBlack);
    EXPECT_EQ(canvas.PixelColor(7, 5), kBlack);
    EXPECT_EQ(canvas.PixelColor(7, 3), kBlack);
    EXPECT_EQ(canvas.PixelColor(3, 3), kRed);
    EXPECT_EQ(canvas.PixelColor(6, 4), kRed);
    EXPECT_EQ(canvas.PixelColor(8, 3), kWhite);
    EXPECT_EQ(canvas.PixelColor(4, 6), kWhite);

    // FillRect draws no outline and leaves out the right and bottom edges. It covers x 10..13 and
    // y 10..12.
    canvas.FillRect(TRect{10, 10, 14, 13}, TLogBrush{BS_SOLID, kBlue, 0});
    EXPECT_EQ(canvas.PixelColor(10, 10), kBlue);
    EXPECT_EQ(canvas.PixelColor(13, 12), kBlue);
    EXPECT_EQ(canvas.PixelColor(14, 12), kWhite);
    EXPECT_EQ(canvas.PixelColor(13, 13), kWhite);
    EXPECT_EQ(canvas.PixelColor(9, 10), kWhite);

    // Without a pen the filled area is one pixel smaller on the right and at the bottom.
    canvas.SetPen(TLogPen{PS_NULL, 0, 0, {}});
    // The box (2,10)-(6,14) fills only x 2..4 and y 10..12, a 3x3 area rather than 4x4.
    canvas.Rectangle(2, 10, 6, 14);
    EXPECT_EQ(canvas.PixelColor(2, 10), kRed);
    EXPECT_EQ(canvas.PixelColor(4, 12), kRed);
    EXPECT_EQ(canvas.PixelColor(5, 12), kWhite);
    EXPECT_EQ(canvas.PixelColor(4, 13), kWhite);
}

TEST(RasterCanvas, EllipseStaysInsideItsBox) {
    RasterCanvas canvas(30, 30);
    canvas.SetPen(SolidPen(kBlack));
    canvas.SetBrush(TLogBrush{BS_SOLID, kRed, 0});
    // The box is x 5..25, y 5..15, centred on (15,10).
    canvas.Ellipse(5, 5, 25, 15);
    EXPECT_EQ(canvas.PixelColor(15, 10), kRed);
    EXPECT_EQ(canvas.PixelColor(5, 10), kBlack);  // leftmost point
    EXPECT_EQ(canvas.PixelColor(25, 10), kWhite); // right edge excluded
    // The curve pulls away from the corner, so the box corner stays clear.
    EXPECT_EQ(canvas.PixelColor(5, 5), kWhite);   // corner of the box
}

// Hatch patterns on an 8x8 grid aligned to the brush origin (0,0): which pixels carry the
// hatch colour.
struct HatchCase {
    const char* Name;
    uint32_t Hatch;
    std::vector<TPoint> Set;
    // Pixels that must show the background colour (white in opaque mode) rather than the hatch.
    std::vector<TPoint> Clear;
};

class HatchBrush : public ::testing::TestWithParam<HatchCase> {};

TEST_P(HatchBrush, SetsThePatternPixelsOnWhite) {
    const HatchCase& c = GetParam();
    RasterCanvas canvas(16, 16);
    // Starting from red shows that opaque mode paints the gaps white, not just leaves them.
    canvas.Clear(kRed);
    canvas.SetBkMode(OPAQUE);
    canvas.SetBkColor(kWhite);
    canvas.FillRect(TRect{0, 0, 16, 16}, TLogBrush{BS_HATCHED, kBlack, c.Hatch});
    for (const TPoint& p : c.Set) {
        EXPECT_EQ(canvas.PixelColor(p.X, p.Y), kBlack) << p.X << "," << p.Y;
        EXPECT_EQ(canvas.PixelColor(p.X + 8, p.Y + 8), kBlack) << "repeat " << p.X << "," << p.Y;
    }
    for (const TPoint& p : c.Clear)
        EXPECT_EQ(canvas.PixelColor(p.X, p.Y), kWhite) << p.X << "," << p.Y;

    // In transparent mode the gaps keep what was there.
    canvas.Clear(kRed);
    canvas.SetBkMode(TRANSPARENT);
    canvas.FillRect(TRect{0, 0, 16, 16}, TLogBrush{BS_HATCHED, kBlack, c.Hatch});
    for (const TPoint& p : c.Clear)
        EXPECT_EQ(canvas.PixelColor(p.X, p.Y), kRed) << p.X << "," << p.Y;
}

// Only the listed points are checked. For example, FDiagonal expects (0,0) and (5,5) set and (1,0)
// and (7,0) clear, while BDiagonal expects (7,0) and (0,7) set.
INSTANTIATE_TEST_SUITE_P(
    Styles, HatchBrush,
    ::testing::Values(HatchCase{"Horizontal", HS_HORIZONTAL, {{0, 3}, {7, 3}}, {{0, 2}, {4, 4}}},
                      HatchCase{"Vertical", HS_VERTICAL, {{4, 0}, {4, 7}}, {{3, 0}, {5, 3}}},
                      HatchCase{"FDiagonal", HS_FDIAGONAL, {{0, 0}, {5, 5}}, {{7, 0}, {1, 0}}},
                      HatchCase{"BDiagonal", HS_BDIAGONAL, {{7, 0}, {0, 7}}, {{0, 0}, {5, 5}}},
                      HatchCase{"Cross", HS_CROSS, {{4, 0}, {0, 3}}, {{0, 0}, {2, 6}}},
                      HatchCase{"DiagCross", HS_DIAGCROSS, {{0, 0}, {7, 0}}, {{3, 0}, {0, 3}}}),
    [](const auto& info) { return std::string(info.param.Name); });

// --- blits ---------------------------------------------------------------------------------

struct RopCase {
    const char* Name;
    uint32_t Rop;
    uint32_t Source; // 0xRRGGBB
    TColorRef Destination;
    TColorRef Expected;
};

class BlitRop : public ::testing::TestWithParam<RopCase> {};

TEST_P(BlitRop, CombinesSourceAndDestinationBitwise) {
    const RopCase& c = GetParam();
    RasterCanvas canvas(8, 8);
    canvas.Clear(c.Destination);
    // Every source pixel has its top byte set to 0xFF above the 0xRRGGBB value, the same form used
    // for the other source pixels in this file.
    const uint32_t pixels[4] = {0xFF000000 | c.Source, 0xFF000000 | c.Source, 0xFF000000 | c.Source,
                                0xFF000000 | c.Source};
    const TPixelView source{pixels, 2, 2, 2};
    // The 2x2 source is stretched to cover the 4x4 area x 2..5, y 2..5.
    canvas.StretchBlt(TRect{2, 2, 6, 6}, source, TRect{0, 0, 2, 2}, c.Rop);
    EXPECT_EQ(canvas.PixelColor(2, 2), c.Expected);
    EXPECT_EQ(canvas.PixelColor(5, 5), c.Expected);
    // (6,6) is just outside the right and bottom edges, so it must keep the destination colour.
    EXPECT_EQ(canvas.PixelColor(6, 6), c.Destination);
}

// The expected values are bytewise operations. AND: F0&0F=00, 3C&33=30, AA&CC=88. XOR: F0^0F=FF,
// 3C^33=0F, AA^CC=66. OR: F0|0F=FF, 3C|33=3F, AA|CC=EE.
INSTANTIATE_TEST_SUITE_P(
    Rops, BlitRop,
    ::testing::Values(
        // source 0x0F33CC: R=0x0F G=0x33 B=0xCC; destination R=0xF0 G=0x3C B=0xAA
        RopCase{"Copy", SRCCOPY, 0x0F33CC, RGB(0xF0, 0x3C, 0xAA), RGB(0x0F, 0x33, 0xCC)},
        RopCase{"And", SRCAND, 0x0F33CC, RGB(0xF0, 0x3C, 0xAA), RGB(0x00, 0x30, 0x88)},
        RopCase{"Invert", SRCINVERT, 0x0F33CC, RGB(0xF0, 0x3C, 0xAA), RGB(0xFF, 0x0F, 0x66)},
        RopCase{"Paint", SRCPAINT, 0x0F33CC, RGB(0xF0, 0x3C, 0xAA), RGB(0xFF, 0x3F, 0xEE)},
        RopCase{"NoOp", ROP_NOP, 0x0F33CC, RGB(0xF0, 0x3C, 0xAA), RGB(0xF0, 0x3C, 0xAA)}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(RasterCanvas, PatCopyFillsWithTheBrush) {
    RasterCanvas canvas(8, 8);
    canvas.SetBrush(TLogBrush{BS_SOLID, kBlue, 0});
    // PATCOPY paints with the selected brush. The area covers x 1..3, y 1..3.
    canvas.PatBlt(TRect{1, 1, 4, 4}, PATCOPY);
    EXPECT_EQ(canvas.PixelColor(1, 1), kBlue);
    EXPECT_EQ(canvas.PixelColor(3, 3), kBlue);
    EXPECT_EQ(canvas.PixelColor(4, 4), kWhite);
}

TEST(RasterCanvas, StretchBltScalesTheSource) {
    RasterCanvas canvas(10, 10);
    const uint32_t pixels[2] = {0xFFFF0000, 0xFF0000FF}; // red, blue
    // Set before the blit, so each destination pixel is expected to be exactly one of the source
    // colours.
    canvas.SetStretchBltMode(COLORONCOLOR);
    // Two source pixels widen to 8, so each covers 4 columns: red on x 0..3, blue on x 4..7, on
    // rows 0 and 1.
    canvas.StretchBlt(TRect{0, 0, 8, 2}, TPixelView{pixels, 2, 1, 2}, TRect{0, 0, 2, 1}, SRCCOPY);
    EXPECT_EQ(canvas.PixelColor(0, 0), kRed);
    EXPECT_EQ(canvas.PixelColor(3, 1), kRed);
    EXPECT_EQ(canvas.PixelColor(4, 0), kBlue);
    EXPECT_EQ(canvas.PixelColor(7, 1), kBlue);
    EXPECT_EQ(canvas.PixelColor(8, 0), kWhite);
}

TEST(RasterCanvas, TransparentBltLeavesDestinationWhereTheColourIsTransparent) {
    RasterCanvas canvas(8, 8);
    canvas.Clear(kRed);
    // white, black / black, white
    const uint32_t pixels[4] = {0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFFFFFFFF};
    // Each source pixel becomes a 2x2 block. The white blocks at (0..1,0..1) and (2..3,2..3) are
    // skipped and stay red.
    canvas.TransparentBlt(TRect{0, 0, 4, 4}, TPixelView{pixels, 2, 2, 2}, TRect{0, 0, 2, 2},
                          kWhite);
    EXPECT_EQ(canvas.PixelColor(0, 0), kRed);
    EXPECT_EQ(canvas.PixelColor(3, 3), kRed);
    EXPECT_EQ(canvas.PixelColor(2, 0), kBlack);
    EXPECT_EQ(canvas.PixelColor(1, 3), kBlack);
}

TEST(RasterCanvas, GradientRunsInItsDirection) {
    RasterCanvas canvas(40, 40);
    canvas.GradientFill(TRect{0, 0, 20, 10}, kRed, kBlue, GRADIENT_FILL_RECT_H);
    EXPECT_EQ(canvas.PixelColor(0, 5), kRed);
    // The end colour is reached at the last column, right-1, not at the right edge.
    EXPECT_EQ(canvas.PixelColor(19, 5), kBlue);
    EXPECT_EQ(canvas.PixelColor(0, 0), canvas.PixelColor(0, 9)); // columns are uniform
    EXPECT_EQ(canvas.PixelColor(20, 5), kWhite);

    canvas.GradientFill(TRect{0, 20, 10, 40}, kRed, kBlue, GRADIENT_FILL_RECT_V);
    EXPECT_EQ(canvas.PixelColor(5, 20), kRed);
    EXPECT_EQ(canvas.PixelColor(5, 39), kBlue);
    EXPECT_EQ(canvas.PixelColor(0, 30), canvas.PixelColor(9, 30)); // rows are uniform
}

// --- clipping, transforms, state -----------------------------------------------------------

TEST(RasterCanvas, ClipRectsLimitDrawing) {
    RasterCanvas canvas(20, 20);
    canvas.IntersectClipRect(5, 5, 15, 15);
    // The exclusion removes x 8..9, y 8..9 from the 5..14 window. (10,10) lies past its exclusive
    // edges and is still drawn.
    canvas.ExcludeClipRect(8, 8, 10, 10);
    canvas.FillRect(TRect{0, 0, 20, 20}, TLogBrush{BS_SOLID, kBlack, 0});
    EXPECT_EQ(canvas.PixelColor(5, 5), kBlack);
    EXPECT_EQ(canvas.PixelColor(14, 14), kBlack);
    EXPECT_EQ(canvas.PixelColor(4, 5), kWhite);
    EXPECT_EQ(canvas.PixelColor(15, 14), kWhite);
    EXPECT_EQ(canvas.PixelColor(8, 8), kWhite);
    EXPECT_EQ(canvas.PixelColor(10, 10), kBlack);
}

TEST(RasterCanvas, ClipPathClipsToTheFilledShape) {
    RasterCanvas canvas(20, 20);
    // Between BeginPath and EndPath the polygon is recorded as a path, and SelectClipPath then
    // turns it into the clip.
    canvas.BeginPath();
    const TPoint triangle[] = {{0, 0}, {16, 0}, {0, 16}};
    canvas.Polygon(triangle);
    canvas.EndPath();
    canvas.SelectClipPath(RGN_COPY);
    canvas.FillRect(TRect{0, 0, 20, 20}, TLogBrush{BS_SOLID, kBlack, 0});
    EXPECT_EQ(canvas.PixelColor(2, 2), kBlack);
    // 12 + 12 = 24 is beyond the hypotenuse x + y = 16, so the point is outside the triangle.
    EXPECT_EQ(canvas.PixelColor(12, 12), kWhite);
    // A null region with RGN_COPY removes the clip, so the same pixel can now be drawn.
    canvas.SelectClipRegion(nullptr, RGN_COPY);
    canvas.FillRect(TRect{12, 12, 13, 13}, TLogBrush{BS_SOLID, kBlack, 0});
    EXPECT_EQ(canvas.PixelColor(12, 12), kBlack);
}

TEST(RasterCanvas, WorldTransformScalesAndTranslates) {
    RasterCanvas canvas(40, 40);
    // Advanced graphics mode is set before the transform.
    canvas.SetGraphicsMode(GM_ADVANCED);
    // This maps x to 2x+10 and y to 3y+5. The rectangle 0..5 becomes x 10..20, y 5..20, so (19,19)
    // is the last pixel filled.
    canvas.SetWorldTransform(TXForm{2, 0, 0, 3, 10, 5});
    canvas.FillRect(TRect{0, 0, 5, 5}, TLogBrush{BS_SOLID, kBlack, 0});
    EXPECT_EQ(canvas.PixelColor(10, 5), kBlack);
    EXPECT_EQ(canvas.PixelColor(19, 19), kBlack);
    EXPECT_EQ(canvas.PixelColor(20, 19), kWhite);
    EXPECT_EQ(canvas.PixelColor(19, 20), kWhite);
    EXPECT_EQ(canvas.PixelColor(9, 5), kWhite);
    EXPECT_EQ(canvas.LogicalToDevice(TPoint{5, 5}), (TPoint{20, 20}));

    // Modifying with a left multiply applies the new transform first.
    canvas.ModifyWorldTransform(TXForm{1, 0, 0, 1, 1, 1}, MWT_LEFTMULTIPLY);
    // The new step runs first: (0,0) goes to (1,1), then to (2·1+10, 3·1+5) = (12,8).
    EXPECT_EQ(canvas.LogicalToDevice(TPoint{0, 0}), (TPoint{12, 8}));
    canvas.ModifyWorldTransform(TXForm{}, MWT_IDENTITY);
    EXPECT_EQ(canvas.LogicalToDevice(TPoint{3, 4}), (TPoint{3, 4}));
}

TEST(RasterCanvas, AnisotropicWindowAndViewport) {
    RasterCanvas canvas(60, 60);
    canvas.SetMapMode(MM_ANISOTROPIC);
    canvas.SetWindowOrg(0, 0);
    // Window 100 to viewport 50 halves both axes. The negative y extent with origin 50 gives y' =
    // 50 − y/2.
    canvas.SetWindowExt(100, 100);
    canvas.SetViewportOrg(0, 50);
    canvas.SetViewportExt(50, -50); // y up, half size
    EXPECT_EQ(canvas.LogicalToDevice(TPoint{100, 100}), (TPoint{50, 0}));
    // Device (25,25) goes back to x = 25·2 = 50 and y = (50−25)·2 = 50.
    EXPECT_EQ(canvas.DeviceToLogical(TPoint{25, 25}), (TPoint{50, 50}));
    // Logical 0..20 becomes x 0..10 and y 50 down to 40, so the filled pixels are x 0..9, y
    // 40..49.
    canvas.FillRect(TRect{0, 0, 20, 20}, TLogBrush{BS_SOLID, kBlack, 0});
    EXPECT_EQ(canvas.PixelColor(0, 40), kBlack);
    EXPECT_EQ(canvas.PixelColor(9, 49), kBlack);
    EXPECT_EQ(canvas.PixelColor(10, 45), kWhite);
    EXPECT_EQ(canvas.PixelColor(5, 50), kWhite);
    EXPECT_EQ(canvas.PixelColor(5, 39), kWhite);

    // Isotropic keeps units square: the smaller scale wins on both axes.
    canvas.SetMapMode(MM_ISOTROPIC);
    canvas.SetWindowExt(100, 100);
    canvas.SetViewportExt(50, 20);
    canvas.SetViewportOrg(0, 0);
    // The x scale would be 50/100 = 0.5 and the y scale 20/100 = 0.2. Both axes use 0.2, so
    // (100,100) goes to (20,20).
    EXPECT_EQ(canvas.LogicalToDevice(TPoint{100, 100}), (TPoint{20, 20}));
}

TEST(RasterCanvas, MetricMappingModesAtTheDeviceResolution) {
    RasterCanvas canvas(10, 10, 254, 254); // 1 pixel = 0.1 mm
    canvas.SetMapMode(MM_LOMETRIC);
    // A LOMETRIC unit is 0.1 mm, one pixel at this resolution. Its y axis points up, so −70
    // becomes 70.
    EXPECT_EQ(canvas.LogicalToDevice(TPoint{50, -70}), (TPoint{50, 70}));
    canvas.SetMapMode(MM_HIMETRIC);
    // HIMETRIC units are 0.01 mm, so 500 and −700 scale down by 10.
    EXPECT_EQ(canvas.LogicalToDevice(TPoint{500, -700}), (TPoint{50, 70}));
    canvas.SetMapMode(MM_TWIPS);
    // 1440 twips make one inch, which is 254 pixels at this resolution.
    EXPECT_EQ(canvas.LogicalToDevice(TPoint{1440, 0}), (TPoint{254, 0}));
}

TEST(RasterCanvas, SaveAndRestoreTheWholeState) {
    RasterCanvas canvas(20, 20);
    canvas.SetPen(SolidPen(kRed));
    // SaveDC returns the new stack depth, counting from 1.
    EXPECT_EQ(canvas.SaveDC(), 1);
    canvas.SetPen(SolidPen(kBlue));
    canvas.SetMapMode(MM_ANISOTROPIC);
    canvas.SetViewportExt(2, 2);
    canvas.IntersectClipRect(0, 0, 2, 2);
    EXPECT_EQ(canvas.SaveDC(), 2);
    canvas.SetBkColor(kBlack);
    EXPECT_EQ(canvas.SaveDC(), 3);

    // −1 restores the most recent save, level 3, which already holds the black background.
    EXPECT_TRUE(canvas.RestoreDC(-1)); // back to level 2's state
    EXPECT_EQ(canvas.BkColor(), kBlack);
    // A positive level restores that save and drops every save above it. Pen, map mode, background
    // and clip all come back.
    EXPECT_TRUE(canvas.RestoreDC(1)); // absolute: the first save, dropping level 2
    EXPECT_EQ(canvas.Pen().Color, kRed);
    EXPECT_EQ(canvas.MapMode(), MM_TEXT);
    EXPECT_EQ(canvas.BkColor(), kWhite);
    TRegion clip;
    // False here means no clip region is set.
    EXPECT_FALSE(canvas.ClipRegion(clip));
    // Restoring level 1 used up the last save.
    EXPECT_FALSE(canvas.RestoreDC(1)); // nothing left to restore
    canvas.FillRect(TRect{0, 0, 20, 20}, TLogBrush{BS_SOLID, kBlack, 0});
    // The fill reaches (10,10), so the 2x viewport extent and the 2x2 clip are both gone.
    EXPECT_EQ(canvas.PixelColor(10, 10), kBlack);
}

} // namespace
} // namespace korvex

namespace korvex {
namespace {

TEST(RasterCanvas, PatternBrushRepeatsFromTheBrushOrigin) {
    auto pattern = std::make_shared<Bitmap>(2, 1);
    pattern->MutablePixels()[0] = 0xFF000000; // black
    pattern->MutablePixels()[1] = 0xFFFFFFFF; // white
    RasterCanvas canvas(10, 4);
    canvas.Clear(RGB(255, 0, 0));
    // The pattern is anchored at x = 1, so black falls on odd columns and white on even ones, on
    // every row because the bitmap is one pixel tall.
    canvas.SetBrushOrg(1, 0);
    canvas.FillRect(TRect{0, 0, 10, 4}, TLogBrush{BS_DIBPATTERNPT, 0, 0, pattern});
    EXPECT_EQ(canvas.PixelColor(1, 0), 0x000000u);
    EXPECT_EQ(canvas.PixelColor(2, 2), 0xFFFFFFu);
    EXPECT_EQ(canvas.PixelColor(0, 3), 0xFFFFFFu);
    EXPECT_EQ(canvas.PixelColor(9, 1), 0x000000u);
}

TEST(RasterCanvas, RegionFillAndBitmapCopy) {
    RasterCanvas canvas(20, 10);
    canvas.SetMapMode(MM_ANISOTROPIC);
    // The region 0..4 minus 1..3 becomes a ring on device pixels 0..7 with a hole at 2..5.
    canvas.SetViewportExt(2, 2); // logical units are 2 pixels
    const TRegion region =
        TRegion::Combine(TRegion(TRect{0, 0, 4, 4}), TRegion(TRect{1, 1, 3, 3}), RGN_DIFF);
    canvas.FillRegion(region, TLogBrush{BS_SOLID, RGB(0, 0, 255), 0});
    const Bitmap copy = canvas.ToBitmap();
    ASSERT_EQ(copy.Width(), 20);
    // Even so, (0,0) and (7,7) are on the ring.
    EXPECT_EQ(copy.Color(0, 0), 0x0000FFu); // 0x00RRGGBB
    EXPECT_EQ(copy.Color(7, 7), 0x0000FFu);
    EXPECT_EQ(copy.Color(3, 3), 0xFFFFFFu); // the hole
    EXPECT_EQ(copy.Color(8, 8), 0xFFFFFFu);
}

TEST(RasterCanvas, BitmapDrawsStretchedAndTransparent) {
    Bitmap image(2, 2, 0xFF00FF00); // green, bottom-left made white below
    // Pixel index 2 is the one the test treats as bottom-left.
    image.MutablePixels()[2] = 0xFFFFFFFF;
    RasterCanvas canvas(10, 10);
    canvas.Clear(RGB(255, 0, 0));
    // Scaled twice, the bottom-left source pixel covers x 0..1, y 2..3, so (0,3) keeps the red
    // behind it.
    canvas.TransparentDraw(TRect{0, 0, 4, 4}, image); // bottom-left pixel's colour is transparent
    EXPECT_EQ(canvas.PixelColor(0, 3), RGB(255, 0, 0));
    EXPECT_EQ(canvas.PixelColor(3, 3), RGB(0, 255, 0));
    canvas.StretchDraw(TRect{4, 4, 8, 8}, image, SRCCOPY);
    // SRCCOPY has no transparent colour, so the white pixel is copied into x 4..5, y 6..7.
    EXPECT_EQ(canvas.PixelColor(4, 7), RGB(255, 255, 255));
}

} // namespace
} // namespace korvex

namespace korvex {
namespace {

// Two nested squares drawn the same way round: the alternate rule leaves the inner one empty,
// winding fills it.
TEST(RasterCanvas, PolyFillModeDecidesNestedFigures) {
    const TPoint points[] = {{0, 0}, {20, 0}, {20, 20}, {0, 20},
                             {5, 5}, {15, 5}, {15, 15}, {5, 15}};
    // Each count is the number of points in one figure, and the counts must add up to the size of
    // the point array.
    const uint32_t counts[] = {4, 4};
    for (int32_t mode : {ALTERNATE, WINDING}) {
        RasterCanvas canvas(24, 24);
        canvas.SetPen(TLogPen{PS_NULL, 0, 0});
        canvas.SetBrush(TLogBrush{BS_SOLID, 0, 0});
        canvas.SetPolyFillMode(mode);
        canvas.PolyPolygon(points, counts);
        EXPECT_EQ(canvas.PixelColor(2, 2), 0u);
        // (10,10) lies inside both squares. The alternate rule leaves an area crossed twice empty,
        // while winding counts both same-direction loops and fills it.
        EXPECT_EQ(canvas.PixelColor(10, 10), mode == WINDING ? 0u : 0xFFFFFFu);
    }
    RasterCanvas canvas(24, 24);
    // 4 + 5 = 9 asks for more points than the eight given, and this must throw rather than read
    // past the array.
    const uint32_t wrong[] = {4, 5};
    EXPECT_THROW(canvas.PolyPolygon(points, wrong), EKorvexError);
}

// A pie from the rightmost point to the topmost: counter-clockwise it is the top-right
// quarter, clockwise the other three.
TEST(RasterCanvas, ArcDirectionChoosesTheSweep) {
    for (int32_t direction : {AD_COUNTERCLOCKWISE, AD_CLOCKWISE}) {
        RasterCanvas canvas(50, 50);
        canvas.SetPen(TLogPen{PS_NULL, 0, 0});
        canvas.SetBrush(TLogBrush{BS_SOLID, 0, 0});
        canvas.SetArcDirection(direction);
        // The pie's box is centred on (25,25) with radius 20. (45,25) is its rightmost point and
        // (25,5) its topmost.
        canvas.Pie(5, 5, 45, 45, 45, 25, 25, 5);
        const bool ccw = direction == AD_COUNTERCLOCKWISE;
        // Each sample lies 7 pixels from the centre on both axes, well inside one quarter.
        EXPECT_EQ(canvas.PixelColor(32, 18) == 0, ccw);  // top right
        EXPECT_EQ(canvas.PixelColor(18, 18) == 0, !ccw); // top left
        EXPECT_EQ(canvas.PixelColor(18, 32) == 0, !ccw); // bottom left
        EXPECT_EQ(canvas.PixelColor(32, 32) == 0, !ccw); // bottom right
    }
}

TEST(RasterCanvas, InsideFramePenStaysInsideTheBox) {
    RasterCanvas canvas(30, 30);
    canvas.SetBrush(TLogBrush{BS_NULL, 0, 0});
    // An inside-frame pen 5 wide keeps the stroke within the box, covering x 5..9 on the left
    // side.
    canvas.SetPen(TLogPen{PS_INSIDEFRAME, 5, 0});
    canvas.Rectangle(5, 5, 25, 25);
    EXPECT_EQ(canvas.PixelColor(5, 15), 0u);
    EXPECT_EQ(canvas.PixelColor(9, 15), 0u);
    EXPECT_EQ(canvas.PixelColor(4, 15), 0xFFFFFFu);
    // 25 is the box's exclusive right edge, so the stroke must not reach it.
    EXPECT_EQ(canvas.PixelColor(25, 15), 0xFFFFFFu);
    EXPECT_EQ(canvas.PixelColor(15, 15), 0xFFFFFFu);
}

} // namespace
} // namespace korvex

namespace korvex {
namespace {

// Coordinates from metafiles are outside data: far-away points, huge sweeps and unusable
// transforms must neither hang nor leave the canvas in a broken state.
TEST(RasterCanvas, HostileCoordinatesAreCutToTheDevice) {
    RasterCanvas canvas(50, 20);
    canvas.SetPen(TLogPen{PS_SOLID, 0, 0});
    canvas.MoveTo(INT32_MIN, 3);
    // A line from INT32_MIN to INT32_MAX must be cut to columns 0..49 without overflowing or
    // looping over billions of pixels.
    canvas.LineTo(INT32_MAX, 3);
    EXPECT_EQ(canvas.PixelColor(0, 3), 0u);
    EXPECT_EQ(canvas.PixelColor(49, 3), 0u);
    // Far ends keep the slope: y = x / 2 through the origin.
    canvas.MoveTo(-2000000000, -1000000000);
    canvas.LineTo(2000000000, 1000000000);
    // At x = 20, y = 20/2 = 10, so the cut line must keep the slope of the original end points.
    EXPECT_EQ(canvas.PixelColor(20, 10), 0u);
    EXPECT_EQ(canvas.PixelColor(20, 19), 0xFFFFFFu);

    canvas.MoveTo(10, 10);
    // A sweep of 1e30 degrees and a NaN start angle only have to return. Neither call has a pixel
    // check.
    canvas.AngleArc(10, 10, 5, 0, 1e30f);
    canvas.AngleArc(10, 10, 5, std::numeric_limits<float>::quiet_NaN(), 90);

    canvas.SetWorldTransform(TXForm{0, 0, 0, 0, 0, 0}); // singular: refused
    canvas.SetWorldTransform(TXForm{std::numeric_limits<float>::infinity(), 0, 0, 1, 0, 0});
    // Both transforms are refused, so the world transform still equals TXForm{}.
    EXPECT_EQ(canvas.WorldTransform(), TXForm{});
    canvas.FillRect(TRect{40, 15, 45, 18}, TLogBrush{BS_SOLID, 0, 0});
    // The fill lands at its device position, so the refused transforms left the mapping unchanged.
    EXPECT_EQ(canvas.PixelColor(42, 16), 0u);
}

} // namespace
} // namespace korvex
