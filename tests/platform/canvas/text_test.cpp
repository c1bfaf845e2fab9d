/*
 * Checks how RasterCanvas lays out and draws text by rendering into white canvases and finding
 * where non-white pixels end up. Each test sets a font, alignment and background mode first, draws
 * with TextOut, ExtTextOut, TabbedTextOut or DrawText, and then compares ink rows, single pixels
 * or returned extents against values derived from the metrics and extents the same canvas reports.
 * The InkRows helper does the row search for most tests. Tests that draw in transparent mode do so
 * because only glyph ink should count; the opaque tests rely on the background fill.
 */
#include "platform/canvas/raster_canvas.h"

#include <gtest/gtest.h>

namespace korvex {
namespace {

// Builds a normal-weight Arial font; the tests pass negative heights, which they treat as the em
// size in pixels.
TLogFont Arial(int32_t height) {
    TLogFont font;
    font.Height = height;
    font.Weight = kFwNormal;
    font.FaceName = "Arial";
    return font;
}

// Rows that hold ink (any non-white pixel) between x0 and x1.
std::pair<int32_t, int32_t> InkRows(RasterCanvas& canvas, int32_t x0, int32_t x1) {
    // Both rows stay -1 when the span holds no ink, which is how the tests detect "nothing drawn".
    // The inner loop stops at the first inked pixel of a row, because only whether a row has ink
    // matters.
    int32_t first = -1, last = -1;
    for (int32_t y = 0; y < canvas.Height(); ++y)
        for (int32_t x = x0; x < x1; ++x)
            if (canvas.PixelColor(x, y) != 0xFFFFFF) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
    return {first, last};
}

// The baseline is at y = 50, so the last inked row of "HEH" should be 46 to 49 and the first about
// 50 - 14 = 36.
TEST(CanvasText, BaselineAlignmentPutsCapitalsAboveTheBaseline) {
    RasterCanvas canvas(200, 80);
    canvas.SetFont(Arial(-20));
    canvas.SetBkMode(TRANSPARENT);
    canvas.SetTextAlign(TA_BASELINE | TA_LEFT);
    canvas.TextOut(10, 50, "HEH");
    const auto [first, last] = InkRows(canvas, 0, 200);
    ASSERT_GE(first, 0) << "no ink";
    EXPECT_LE(last, 49);            // nothing on or below the baseline row (antialiasing aside)
    EXPECT_GE(last, 46);            // but the letters stand on it
    EXPECT_NEAR(first, 50 - 14, 2); // cap height of Arial at a 20-pixel em is about 14

    // Top alignment: the cell starts at y, so ink starts below it.
    RasterCanvas top(200, 80);
    top.SetFont(Arial(-20));
    top.SetBkMode(TRANSPARENT);
    top.SetTextAlign(TA_TOP);
    top.TextOut(10, 10, "HEH");
    // Metrics are read from the same canvas and font, so the top cell plus tmAscent gives the
    // baseline row that ink must stay above.
    const TTextMetric metric = top.GetTextMetrics();
    const auto [topFirst, topLast] = InkRows(top, 0, 200);
    EXPECT_GT(topFirst, 10);
    EXPECT_LT(topLast, 10 + metric.tmAscent);
}

TEST(CanvasText, HorizontalAlignmentAndCurrentPosition) {
    RasterCanvas canvas(300, 40);
    canvas.SetFont(Arial(-16));
    canvas.SetBkMode(TRANSPARENT);
    // The extent is measured before drawing, so the pixel checks and the current-position check
    // below can both be derived from it.
    const TSize extent = canvas.GetTextExtent("Korvex");
    ASSERT_GT(extent.cx, 20);
    // With right alignment, x = 150 is where the string ends, so its ink should lie between 150 -
    // extent.cx and 150.
    canvas.SetTextAlign(TA_RIGHT | TA_TOP);
    canvas.TextOut(150, 5, "Korvex");
    // All ink left of the reference point, none further left than the extent.
    for (int32_t y = 0; y < 40; ++y) {
        for (int32_t x = 151; x < 300; ++x)
            ASSERT_EQ(canvas.PixelColor(x, y), 0xFFFFFFu) << x << "," << y;
        // The extra -1 allows one column of antialiasing to the left of the exact extent.
        for (int32_t x = 0; x < 150 - extent.cx - 1; ++x)
            ASSERT_EQ(canvas.PixelColor(x, y), 0xFFFFFFu) << x << "," << y;
    }

    // This call sets only TA_UPDATECP, so the right and top flags from before are gone. TextOut
    // then draws from the current position (10,20) and ignores its own (0,0) argument; afterwards
    // the position has moved right by the string's width.
    canvas.SetTextAlign(TA_UPDATECP);
    canvas.MoveTo(10, 20);
    canvas.TextOut(0, 0, "Korvex");
    EXPECT_EQ(canvas.CurrentPosition(), (TPoint{10 + extent.cx, 20}));
}

// The background mode is left at its default here, and the test expects ETO_OPAQUE to fill the box
// with the red background colour.
TEST(CanvasText, SpacingArrayAndOpaqueRectangle) {
    RasterCanvas canvas(200, 40);
    canvas.SetFont(Arial(-16));
    canvas.SetBkColor(RGB(255, 0, 0));
    const TRect box{0, 0, 200, 30};
    const int32_t dx[] = {60, 60};
    // dx gives each glyph's advance: the first 'I' starts at 10 and the second at 10 + 60 = 70.
    canvas.ExtTextOut(10, 5, ETO_OPAQUE, &box, "II", dx);
    EXPECT_EQ(canvas.PixelColor(199, 29), RGB(255, 0, 0)); // opaque box filled
    // Row 30 is already outside the box, because its bottom edge of 30 is exclusive.
    EXPECT_EQ(canvas.PixelColor(199, 30), 0xFFFFFFu);
    // The second 'I' starts 60 pixels after the first: a dark column near x = 70.
    bool second = false;
    for (int32_t x = 68; x < 76; ++x)
        second = second || GetRValue(canvas.PixelColor(x, 15)) < 128;
    EXPECT_TRUE(second);
    EXPECT_EQ(canvas.PixelColor(40, 15), RGB(255, 0, 0)); // nothing between the two

    // The same advances given as (x, y) pairs draw the same pixels.
    RasterCanvas pairs(200, 40);
    pairs.SetFont(Arial(-16));
    pairs.SetBkColor(RGB(255, 0, 0));
    // With ETO_PDY the array holds an (x, y) advance per glyph, so {60,0,60,0} describes the same
    // advances as {60,60}.
    const int32_t dxdy[] = {60, 0, 60, 0};
    pairs.ExtTextOut(10, 5, ETO_OPAQUE | ETO_PDY, &box, "II", dxdy);
    // Every pixel is compared, so any difference in how the two array forms are read would show
    // up.
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 200; ++x)
            ASSERT_EQ(pairs.PixelColor(x, y), canvas.PixelColor(x, y)) << x << "," << y;
}

TEST(CanvasText, JustificationSpreadsExtraOverTheBreaks) {
    RasterCanvas canvas(300, 40);
    canvas.SetFont(Arial(-16));
    // Both widths are measured before justification is set, for comparison afterwards.
    const int32_t plain = canvas.GetTextExtent("ab cd ef").cx;
    const int32_t noBreaks = canvas.GetTextExtent("abcdef").cx;
    // 21 extra pixels are spread over 2 break characters. "ab cd ef" has exactly two spaces, so it
    // grows by the full 21 even though 21 does not divide evenly; "abcdef" has no breaks and does
    // not grow.
    canvas.SetTextJustification(21, 2);
    EXPECT_EQ(canvas.GetTextExtent("ab cd ef").cx, plain + 21);
    EXPECT_EQ(canvas.GetTextExtent("abcdef").cx, noBreaks);
    // Calling it with (0, 0) clears the justification again.
    canvas.SetTextJustification(0, 0);
    EXPECT_EQ(canvas.GetTextExtent("ab cd ef").cx, plain);
}

TEST(CanvasText, ClippedTextStaysInItsRectangle) {
    RasterCanvas canvas(200, 40);
    canvas.SetFont(Arial(-20));
    canvas.SetBkMode(TRANSPARENT);
    // The box is only 15 pixels wide (x 10..25), much narrower than six W's at a 20-pixel em.
    const TRect box{10, 0, 25, 40};
    // The transparent background means only glyph ink is drawn, so any ink right of x = 25 would
    // be a glyph escaping the clip.
    canvas.ExtTextOut(10, 5, ETO_CLIPPED, &box, "WWWWWW", {});
    const auto [first, last] = InkRows(canvas, 25, 200);
    EXPECT_EQ(first, -1);
    EXPECT_GE(InkRows(canvas, 10, 25).first, 0);
}

TEST(CanvasText, TabStopsAndTabbedExtent) {
    RasterCanvas canvas(400, 40);
    canvas.SetFont(Arial(-16));
    const int32_t stops[] = {100, 250};
    // The width of "b" is measured on its own, because the text after the last tab starts exactly
    // at a stop.
    const int32_t width = canvas.GetTextExtent("b").cx;
    EXPECT_EQ(canvas.GetTabbedTextExtent("a\tb", stops).cx, 100 + width);
    // The second tab skips to the next stop, 250.
    EXPECT_EQ(canvas.GetTabbedTextExtent("a\tb\tb", stops).cx, 250 + width);
    // A tab origin shifts the stops: drawn from x = 20 with origin 20, "b" lands at 120.
    const TSize drawn = canvas.TabbedTextOut(20, 5, "a\tb", stops, 20);
    // The returned size is measured from the drawing x: "b" lands at 120 and is reported at 100 +
    // width.
    EXPECT_EQ(drawn.cx, 100 + width);
    const int32_t single[] = {40};
    // Past the last stop, tabs repeat at the interval of the single stop given: the first tab goes
    // to 40, the second to 80.
    EXPECT_EQ(canvas.GetTabbedTextExtent("\t\tb", single).cx, 80 + width);
}

TEST(CanvasText, DrawTextCalcRectWrapsAtTheWidth) {
    RasterCanvas canvas(400, 400);
    canvas.SetFont(Arial(-16));
    const TTextMetric metric = canvas.GetTextMetrics();
    const std::string text = "Zeichne Seite eins von zwanzig für Bericht Umsatz";
    const int32_t full = canvas.GetTextExtent(text).cx;
    // The text must be wider than the 150-pixel rectangle, otherwise it would not wrap.
    ASSERT_GT(full, 150);

    // The rectangle starts with zero height; DT_CALCRECT fills in Bottom and narrows Right.
    TRect rect{10, 20, 10 + 150, 20};
    const int32_t height = canvas.DrawText(text, rect, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    EXPECT_GT(height, metric.tmHeight); // more than one line
    // Wrapped output is a whole number of lines, so the height divides evenly by tmHeight.
    EXPECT_EQ(height % metric.tmHeight, 0);
    EXPECT_EQ(rect.Bottom, 20 + height);
    EXPECT_LE(rect.Right, 160);
    // Right may shrink to the widest line, but a wrapped line should still fill more than half of
    // the 150 pixels.
    EXPECT_GT(rect.Right, 10 + 150 / 2);

    TRect single{10, 20, 10 + 150, 20};
    // With DT_SINGLELINE nothing wraps, so the rectangle widens to the full text width beyond its
    // original 150.
    EXPECT_EQ(canvas.DrawText(text, single, DT_CALCRECT | DT_SINGLELINE), metric.tmHeight);
    EXPECT_EQ(single.Right, 10 + full);

    // Prefix processing drops a single ampersand unless DT_NOPREFIX.
    TRect prefixed{0, 0, 400, 0}, literal{0, 0, 400, 0};
    // In "A&B" the ampersand is a prefix marker and is dropped from the measured width.
    canvas.DrawText("A&B", prefixed, DT_CALCRECT | DT_SINGLELINE);
    canvas.DrawText("A&B", literal, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(prefixed.Right, canvas.GetTextExtent("AB").cx);
    EXPECT_EQ(literal.Right, canvas.GetTextExtent("A&B").cx);
}

TEST(CanvasText, DrawTextCentresVerticallyOnASingleLine) {
    RasterCanvas canvas(200, 100);
    canvas.SetFont(Arial(-16));
    canvas.SetBkMode(TRANSPARENT);
    TRect rect{0, 0, 200, 100};
    canvas.DrawText("HHH", rect, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    const auto [first, last] = InkRows(canvas, 0, 200);
    ASSERT_GE(first, 0);
    // The middle of the inked rows should be within 6 pixels of the rectangle's middle row, 50.
    EXPECT_NEAR((first + last) / 2.0, 50, 6);
}

TEST(CanvasText, EscapementRotatesTheBaseline) {
    RasterCanvas canvas(100, 200);
    TLogFont font = Arial(-20);
    // Escapement is in tenths of a degree, so 900 means 90 degrees.
    font.Escapement = 900; // upward
    canvas.SetFont(font);
    canvas.SetBkMode(TRANSPARENT);
    canvas.SetTextAlign(TA_BASELINE);
    canvas.TextOut(50, 150, "HHHH");
    // Text runs up from (50,150): ink left of x = 50 (above the rotated baseline) and above y.
    const auto [first, last] = InkRows(canvas, 0, 100);
    ASSERT_GE(first, 0);
    EXPECT_LT(last, 151);
    // Four H's at a 20-pixel em reach more than 40 pixels up from the baseline point.
    EXPECT_LT(first, 150 - 40);
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 51; x < 100; ++x)
            ASSERT_EQ(canvas.PixelColor(x, y), 0xFFFFFFu) << x << "," << y;
}

TEST(CanvasText, TextInAPathBecomesItsOutlines) {
    RasterCanvas canvas(200, 60);
    canvas.SetFont(Arial(-30));
    canvas.SetTextAlign(TA_TOP);
    canvas.BeginPath();
    canvas.TextOut(10, 10, "HH");
    canvas.EndPath();
    // Text drawn between BeginPath and EndPath only records outlines and leaves the canvas white.
    EXPECT_EQ(InkRows(canvas, 0, 200).first, -1); // nothing drawn yet
    // A null pen means FillPath paints only the interior with the brush and adds no stroke around
    // it.
    canvas.SetPen(TLogPen{PS_NULL, 0, 0});
    canvas.SetBrush(TLogBrush{BS_SOLID, RGB(0, 0, 255), 0});
    canvas.FillPath();
    // The outline fill matches the glyphs drawn directly, give or take antialiasing.
    RasterCanvas direct(200, 60);
    direct.SetFont(Arial(-30));
    direct.SetBkMode(TRANSPARENT);
    direct.SetTextAlign(TA_TOP);
    direct.TextOut(10, 10, "HH");
    const auto pathRows = InkRows(canvas, 0, 200);
    const auto directRows = InkRows(direct, 0, 200);
    ASSERT_GE(pathRows.first, 0);
    EXPECT_NEAR(pathRows.first, directRows.first, 1);
    EXPECT_NEAR(pathRows.second, directRows.second, 1);
    // The fill stays inside the glyph outlines, so the corner remains white.
    EXPECT_EQ(canvas.PixelColor(0, 0), 0xFFFFFFu);
}

} // namespace
} // namespace korvex
