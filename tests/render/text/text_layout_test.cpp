#include "render/text/text_layout.h"

#include "platform/canvas/raster_canvas.h"
#include "platform/font/font_face.h"

#include <gtest/gtest.h>

#include <cmath>

namespace korvex {
namespace {

// A memo in Arial (Liberation Sans) 10 pt at 96 ppi: the device font is -MulDiv(10, 96, 72)
// = -13 px high.
TTextSource Memo(std::vector<std::string> lines, int32_t heightMicrons) {
    TTextSource text;
    text.Width = 100000; // wide enough that no line shrinks the font
    text.Height = heightMicrons;
    text.IsMemo = true;
    text.WrappedText = std::move(lines);
    return text;
}

const TTextMetric& Arial13() {
    TLogFont font;
    font.Height = -13;
    font.FaceName = "Arial";
    return FontFace::Get(font, 96)->TextMetric();
}

struct Layout {
    RasterCanvas Canvas{800, 600};
    TTextContext Context;
    std::unique_ptr<TppDrawInfoText> Info;

    explicit Layout(const TTextSource& text, double scale = 1.0) {
        Context.TargetCanvas = &Canvas;
        Context.Scale = scale;
        Info = std::make_unique<TppDrawInfoText>(text, Context, ComputeTextFrame(text, Context));
    }
};

TEST(TextDeviceFont, ScreenNamesAreReplacedOnlyAtTheScreenResolution) {
    TTextFontSource courier;
    courier.Name = "Courier";
    courier.Size = 10;
    const TDeviceFont screen = MakeDeviceFont(courier, 96, 1.0);
    EXPECT_EQ(screen.LogFont.FaceName, "Courier New");
    EXPECT_EQ(screen.LogFont.Height, -13); // -MulDiv(10, 96, 72)
    const TDeviceFont printer = MakeDeviceFont(courier, 600, 1.0);
    EXPECT_EQ(printer.LogFont.FaceName, "Courier");
    EXPECT_EQ(printer.LogFont.Height, -83); // -MulDiv(10, 600, 72) = -83.33
    // Zoom truncates the height; nothing rounds to 0.
    EXPECT_EQ(MakeDeviceFont(courier, 96, 0.5).LogFont.Height, -6); // Trunc(-6.5)
    EXPECT_EQ(MakeDeviceFont(courier, 96, 0.01).LogFont.Height, -1);
}

TEST(TextLines, NearlyFullBoxIsSpreadAndAShorterOneIsNot) {
    const TTextMetric& m = Arial13();
    const int32_t lineHeight = m.tmHeight + 0; // memo with Leading 0
    const int32_t n = 4;
    // A box of H pixels from microns at 96 ppi: pixels = Round(microns / 1000 x 0.03937 x 96).
    auto micronsFor = [](int32_t pixels) { return int32_t(pixels / (0.03937 * 96) * 1000); };
    // Lines of 15 px: four of them leave 4 px of a 64 px box free (about 6 %): pitch 16 is
    // within a tenth of 15 and (64 + 0) div 4 = 16 still fits, so the lines fill the box. In
    // a 71 px box (15 % free) the pitch would be Round(17.75) = 18, a fifth too much.
    struct Case {
        const char* Name;
        int32_t BoxPixels;
        bool Spread;
    } cases[] = {{"SixPercent", n * (lineHeight + 1), true},
                 {"FifteenPercent", int32_t(n * lineHeight / 0.85 + 0.5), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Layout l(Memo({"Eins", "Zwei", "Drei", "Vier"}, micronsFor(c.BoxPixels)));
        ASSERT_EQ(l.Info->DrawHeight(), c.BoxPixels);
        const int32_t h = l.Info->DrawHeight();
        // pitch = Round((H + 0) / 4); spreading makes the leading pitch - tmHeight.
        const int32_t pitch = int32_t(std::nearbyint(double(h) / n));
        const int32_t expectedPitch = c.Spread ? pitch : lineHeight;
        for (int32_t i = 0; i < n; ++i)
            EXPECT_EQ(l.Info->TextRects(i).Top, l.Info->Frame().DrawRect.Top + i * expectedPitch);
        EXPECT_EQ(l.Info->Font().LogFont.Height, -13);
        if (c.Spread) {
            EXPECT_EQ(l.Info->TextRects(n - 1).Bottom, l.Info->Frame().DrawRect.Bottom);
        }
    }
}

TEST(TextLines, TooLowABoxShrinksLeadingThenFont) {
    const TTextMetric& m = Arial13();
    // Four lines in a box of 3 line heights: leading drops to -2, then the font shrinks until
    // (H + 0) div 4 >= tmHeight + leading.
    const int32_t boxPixels = 3 * m.tmHeight;
    Layout l(Memo({"Eins", "Zwei", "Drei", "Vier"}, int32_t(boxPixels / (0.03937 * 96) * 1000)));
    EXPECT_EQ(l.Info->Leading(), -2);
    EXPECT_GT(l.Info->Font().LogFont.Height, -13);
    EXPECT_LE(l.Info->LineHeight(), l.Info->DrawHeight() / 4);
}

TEST(TextLines, AlignmentMovesTheLineRectangle) {
    Layout probe(Memo({"Wort"}, 20000));
    const int32_t w = probe.Info->LineWidth("Wort");
    ASSERT_GT(w, 0);
    struct Case {
        TTextHorizontal Align;
        TTextVertical Vertical;
    } cases[] = {{TTextHorizontal::thRight, TTextVertical::tvBottom},
                 {TTextHorizontal::thCenter, TTextVertical::tvCenter},
                 {TTextHorizontal::thLeft, TTextVertical::tvTop}};
    for (const Case& c : cases) {
        TTextSource text = Memo({"Wort", "Wort"}, 20000);
        text.Width = 30000;
        text.TextAlignment = c.Align;
        text.VerticalAlignment = c.Vertical;
        Layout l(text);
        const TRect d = l.Info->Frame().DrawRect;
        const int32_t lh = l.Info->LineHeight();
        const TRect r = l.Info->TextRects(1);
        const int32_t dw = d.Width(), dh = d.Height();
        switch (c.Align) {
        case TTextHorizontal::thRight:
            EXPECT_EQ(r.Left, d.Left + dw - w);
            EXPECT_EQ(r.Top, d.Bottom + lh - 2 * lh);
            break;
        case TTextHorizontal::thCenter:
            // Round((dw - w) / 2 - 0.5): half a pixel toward the left for odd space.
            EXPECT_EQ(r.Left, d.Left + int32_t(std::nearbyint((dw - w) / 2.0 - 0.5)));
            EXPECT_EQ(r.Top, d.Top + (dh - 2 * lh) / 2 + lh);
            break;
        default:
            EXPECT_EQ(r.Left, d.Left);
            EXPECT_EQ(r.Top, d.Top + lh);
            break;
        }
        EXPECT_EQ(r.Right, d.Right);
        EXPECT_EQ(r.Bottom, r.Top + lh);
    }
}

TEST(TextJustify, LinesEndAtTheRightEdgeExceptTheParagraphEnd) {
    const std::string eop(TppTextMarkups::EOP);
    for (bool force : {false, true}) {
        SCOPED_TRACE(force);
        TTextSource text =
            Memo({"aaaaaa bbbbbb cccccc", "Ende" + eop, "einzig", "aa bb cc", "Schluss ohne Marke"},
                 25000);
        text.Width = 40000; // 151 px
        text.TextAlignment = TTextHorizontal::thFull;
        text.ForceJustifyLastLine = force;
        Layout l(text);
        EXPECT_EQ(l.Info->TextLines(0), "aaaaaa bbbbbb cccccc");
        const TppTextAlignInfo* first = l.Info->TextAlignObjects(0);
        ASSERT_NE(first, nullptr);
        ASSERT_EQ(first->FWordList, (std::vector<std::string>{"aaaaaa", "bbbbbb", "cccccc"}));
        const TRect line = l.Info->TextRects(0);
        EXPECT_EQ(first->FRectArray.front().Left, line.Left);
        EXPECT_EQ(first->FRectArray.back().Right, line.Right);
        // Gap = Round((line width - width of the words) / 2); "bbbbbb" starts after "aaaaaa"
        // and one gap.
        l.Canvas.SetFont(l.Info->Font().LogFont);
        const int32_t gap = int32_t(
            std::nearbyint((line.Width() - l.Canvas.GetTextExtent("aaaaaabbbbbbcccccc").cx) / 2.0));
        EXPECT_EQ(first->FRectArray[1].Left, line.Left + l.Canvas.GetTextExtent("aaaaaa").cx + gap);

        EXPECT_EQ(l.Info->TextLines(1), "Ende"); // the mark is never drawn
        EXPECT_EQ(l.Info->TextAlignObjects(1) != nullptr, force);

        // A single word goes flush right.
        l.Info->TextLines(2);
        const TppTextAlignInfo* single = l.Info->TextAlignObjects(2);
        ASSERT_NE(single, nullptr);
        EXPECT_EQ(single->FRectArray[0].Right, l.Info->TextRects(2).Right);
        EXPECT_EQ(single->FRectArray[0].Width(), l.Canvas.GetTextExtent("einzig").cx);

        // Words far shorter than the line keep gaps of one "#" instead of being spread.
        l.Info->TextLines(3);
        const TppTextAlignInfo* shortLine = l.Info->TextAlignObjects(3);
        ASSERT_NE(shortLine, nullptr);
        const int32_t hash = l.Canvas.GetTextExtent("#").cx;
        EXPECT_EQ(shortLine->FRectArray[1].Left, shortLine->FRectArray[0].Right + hash);
        EXPECT_LT(shortLine->FRectArray[2].Right, l.Info->TextRects(3).Right);

        // The memo's last line closes its paragraph even without the mark.
        EXPECT_EQ(l.Info->TextLines(4), "Schluss ohne Marke");
        EXPECT_EQ(l.Info->TextAlignObjects(4) != nullptr, force);
    }
}

TEST(TextTabs, StopsAreMicronsAtTheScaledResolution) {
    TTextSource text = Memo({"a\tb"}, 10000);
    text.TabStopPositions = {"25400", "kein", "50800"};
    Layout l(text, 2.0);
    // 25400 um = 1 inch at 192 scaled ppi: Trunc(192 x 25.4 x 0.03937) = 191; the entry that
    // is no number is left out.
    EXPECT_EQ(std::vector<int32_t>(l.Info->TabStops().begin(), l.Info->TabStops().end()),
              (std::vector<int32_t>{191, 383}));
    // The tab reaches the first stop: the line is the stop plus the width of "b".
    l.Canvas.SetFont(l.Info->Font().LogFont);
    EXPECT_EQ(l.Info->LineWidth("a\tb"), 191 + l.Canvas.GetTextExtent("b").cx);
    EXPECT_EQ(l.Info->LineWidth(" \t "), 0);
}

TEST(TextPlain, StringStripRemovesEveryOccurrence) {
    EXPECT_EQ(TppPlainText::StringStrip("a$\xC2\xB6 b$\xC2\xB6", TppTextMarkups::EOP), "a b");
    EXPECT_EQ(TppPlainText::StringStrip("abc", ""), "abc");
}

} // namespace
} // namespace korvex
