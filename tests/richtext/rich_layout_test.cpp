// Line breaks, positions and character ranges worked out by hand for one fixed font:
// "Courier New", which the font catalogue resolves to Liberation Mono (advance 1229/2048 em
// for every character). On a format device of 1440 pixels per inch a pixel is a twip, and a
// 10-point font (\fs20) has an em of 200 pixels, so every character is
// round(1229 x 200 / 2048) = 120 twips wide: twelve characters to the inch.
#include "richtext/rich_layout.h"
#include "richtext/rtf_engine.h"
#include "richtext/rtf_reader.h"

#include "platform/emf/emf_reader.h"
#include "platform/emf/metafile_canvas.h"
#include "platform/font/font_face.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace korvex {
namespace {

// Format device of 1440 pixels per inch on both axes, so every rectangle passed to Lay is in
// twips.
constexpr TFormatDevice kTwipDevice{1440, 1440};
constexpr int32_t kChar = 120;

// Every character of the body gets the kChar width unless the body changes the font or size
// itself.
TRichDocument Mono(const std::string& body) {
    return ReadRtf("{\\rtf1{\\fonttbl{\\f0\\fmodern Courier New;}}\\f0\\fs20 " + body + "}");
}

TFormatResult Lay(const TRichDocument& document, int32_t width, int32_t height = 100000,
                  TCharRange range = {0, -1}) {
    // The rectangle starts at the origin; the large default height keeps page breaks out of tests
    // that only look at lines.
    return LayoutRange(document, range, TRect{0, 0, width, height}, kTwipDevice);
}

// The natural line height of the fixed font, as the platform measures the face.
int32_t MonoLineHeight() {
    TLogFont font;
    font.FaceName = "Courier New";
    font.Height = -200;
    font.Weight = kFwNormal;
    const TTextMetric& m = FontFace::Get(font, 1440)->TextMetric();
    // Ascent plus descent, without external leading, is the height that single spacing is expected
    // to give; Height -200 asks for an em of 200 pixels.
    return m.tmAscent + m.tmDescent;
}

// Where the character at a position starts, or -1.
int32_t XOf(const TFormatResult& layout, int32_t position) {
    for (const TLaidLine& line : layout.Lines)
        for (const TLaidPiece& piece : line.Pieces) {
            // Label pieces such as a list bullet are skipped, so a position is found in body text
            // only.
            if (piece.Kind == TLaidPiece::TKind::pkLabel || position < piece.Start ||
                position >= piece.Start + piece.Length)
                continue;
            int32_t x = piece.X;
            // Adds up the advances of the characters before the position inside its piece.
            for (int32_t i = piece.Start; i < position; ++i)
                x += piece.Advances[size_t(i - piece.Start)];
            return x;
        }
    return -1;
}

TEST(RichLayout, TheFixedFontHasTheWidthTheseTestsAssume) {
    // Fails first if the font resolves to other metrics, since that would make every worked number
    // below wrong.
    const TFormatResult layout = Lay(Mono("ab"), 10000);
    ASSERT_EQ(layout.Lines.size(), 1u);
    EXPECT_EQ(XOf(layout, 1), kChar);
}

struct TBreakCase {
    const char* Name;
    const char* Body;
    int32_t Width;
    std::vector<TCharRange> Lines; // Start, End of each line
};

class RichLineBreaks : public ::testing::TestWithParam<TBreakCase> {};

// Line ranges are end-exclusive and include the paragraph end, so each line starts where the one
// before ended.
TEST_P(RichLineBreaks, LinesEndWhereWorkedOut) {
    const TFormatResult layout = Lay(Mono(GetParam().Body), GetParam().Width);
    std::vector<TCharRange> lines;
    for (const TLaidLine& line : layout.Lines)
        lines.push_back({line.Start, line.End});
    EXPECT_EQ(lines, GetParam().Lines);
}

// Twelve characters fit into 1440, so an over-long word breaks after the twelfth, and "aaaaaaaa-"
// (nine characters) breaks after the hyphen. The two spaces after eleven a's reach 1560 but hang
// past the edge. \line is a character that ends its line. In the table the first cell is 1200 wide
// less 72 padding on each side, 1056, so "aaaa bbbb" (1080) does not fit and breaks after the
// space.
INSTANTIATE_TEST_SUITE_P(
    Cases, RichLineBreaks,
    ::testing::Values(
        // "aaaa bbbb " is 1200 wide; "cccc" would end at 1680.
        TBreakCase{"AtWordBoundaries", "aaaa bbbb cccc dddd\\par", 1440, {{0, 10}, {10, 20}}},
        TBreakCase{
            "LongWordAtTheLastCharacterThatFits", "aaaaaaaaaaaaaaaa", 1440, {{0, 12}, {12, 16}}},
        TBreakCase{"ForcedLineBreak", "ab\\line cd", 1440, {{0, 3}, {3, 5}}},
        TBreakCase{"AfterAHyphen", "aaaaaaaa-bbbbbbb", 1440, {{0, 9}, {9, 16}}},
        TBreakCase{"SpacesHangAtTheLineEnd", "aaaaaaaaaaa  b", 1440, {{0, 13}, {13, 14}}},
        TBreakCase{"EmptyParagraphsAreLines", "a\\par\\par b", 1440, {{0, 2}, {2, 3}, {3, 4}}},
        // Text between 240 and 1200: "aaaa " ends at 840, "bbbb" would end at 1320.
        TBreakCase{"IndentsNarrowTheLine",
                   "\\li240\\ri240 aaaa bbbb cccc",
                   1440,
                   {{0, 5}, {5, 10}, {10, 14}}},
        // The first line starts at 480: "aaaa " ends at 1080, "bbbb" would end at 1560.
        TBreakCase{"FirstLineIndent", "\\fi480 aaaa bbbb cccc", 1440, {{0, 5}, {5, 14}}},
        TBreakCase{"TableCellsBreakInTheirColumns",
                   "\\trowd\\cellx1200\\cellx2400 aaaa bbbb\\cell c\\cell\\row",
                   3000,
                   {{0, 5}, {5, 10}, {10, 13}}}),
    [](const auto& info) { return std::string(info.param.Name); });

struct TPositionCase {
    const char* Name;
    const char* Body;
    int32_t Width;
    int32_t Position;
    int32_t X;
};

class RichPositions : public ::testing::TestWithParam<TPositionCase> {};

// X is measured from the left of the layout rectangle, after alignment, indents and tabs.
TEST_P(RichPositions, CharacterStartsWhereWorkedOut) {
    const TFormatResult layout = Lay(Mono(GetParam().Body), GetParam().Width);
    EXPECT_EQ(XOf(layout, GetParam().Position), GetParam().X);
}

// "abcd" is 480 wide: centring in 1440 puts it at 480 and right alignment at 960, or at 720 when
// \ri240 moves the right edge to 1200. Trailing spaces are left out before centring. Default stops
// lie every 720: after "a" (ends at 120) the tab goes to 720, and after seven a's (840) to 1440. A
// right tab at 1440 ends "bb" there (1200), a centre tab at 1000 centres it (880), and a decimal
// tab at 1200 ends "12" at the comma (960).
INSTANTIATE_TEST_SUITE_P(
    Cases, RichPositions,
    ::testing::Values(
        TPositionCase{"Left", "abcd", 1440, 0, 0},
        TPositionCase{"Centred", "\\qc abcd", 1440, 0, 480},
        TPositionCase{"Right", "\\qr abcd", 1440, 0, 960},
        TPositionCase{"CentredWithoutTrailingSpaces", "\\qc abcd  ", 1440, 0, 480},
        TPositionCase{"RightWithRightIndent", "\\qr\\ri240 abcd", 1440, 0, 720},
        // Line 1 "aaaa bbbb " is 1080 wide without its last space: the one inner space
        // takes the 360 left over.
        TPositionCase{"JustifiedLine", "\\qj aaaa bbbb cccc", 1440, 5, 960},
        TPositionCase{"LastLineOfAJustifiedParagraphIsNot", "\\qj aaaa bbbb cccc", 1440, 10, 0},
        TPositionCase{"LineBeforeAForcedBreakIsNotJustified", "\\qj aa bb\\line cc", 1440, 3, 360},
        TPositionCase{"DefaultTab", "a\\tab b", 2880, 2, 720},
        TPositionCase{"NextDefaultTab", "aaaaaaa\\tab b", 2880, 8, 1440},
        TPositionCase{"LeftTab", "\\tx300 a\\tab b", 2880, 2, 300},
        TPositionCase{"TabStopBehindTheTextIsPassed", "\\tx100\\tx500 aa\\tab b", 2880, 3, 500},
        TPositionCase{"RightTab", "\\tqr\\tx1440 a\\tab bb", 2880, 2, 1200},
        TPositionCase{"CentredTab", "\\tqc\\tx1000 a\\tab bb", 2880, 2, 880},
        TPositionCase{"DecimalTab", "\\tqdec\\tx1200 a\\tab 12,50", 2880, 2, 960},
        TPositionCase{"HangingIndentTabGoesToTheIndent", "\\fi-360\\li360 a\\tab b", 2880, 2, 360},
        TPositionCase{"SecondLineOfAHangingParagraph", "\\fi-360\\li360 aaaa bbbb", 1000, 5, 360},
        TPositionCase{"BulletLabelThenTextAtTheIndent", "{\\pntext\\f0 o\\tab}\\fi-360\\li360 text",
                      2880, 0, 360},
        TPositionCase{"CellTextInsideItsPadding",
                      "\\trowd\\cellx1440\\cellx2880 a\\cell b\\cell\\row", 3000, 2, 1440 + 72}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(RichLayout, DocumentDefaultTabWidth) {
    // \deftab1000 replaces the default stop interval, so the tab after "a" goes to 1000.
    const TRichDocument d =
        ReadRtf("{\\rtf1\\deftab1000{\\fonttbl{\\f0 Courier New;}}\\f0\\fs20 a\\tab b}");
    EXPECT_EQ(XOf(Lay(d, 2880), 2), 1000);
}

TEST(RichLayout, LineHeightsAndParagraphSpacing) {
    // The cases are laid out 600 wide, five characters, so "aaaa bbbb" takes two lines.
    const int32_t h = MonoLineHeight();
    struct TCase {
        const char* Name;
        const char* Body;
        std::vector<int32_t> Tops;
        std::vector<int32_t> Heights;
    };
    // A negative \sl gives an exact height, even below the font's; a positive one is a minimum.
    // With \slmult1 the value counts 240ths of single spacing, so 360 is one and a half lines.
    // Space before goes only above a paragraph's first line and space after below its last, so the
    // second paragraph's top is 240 + h + 120 + 240.
    const TCase cases[] = {
        {"Single", "a\\par b", {0, h}, {h, h}},
        {"Exactly", "\\sl-480 a\\par b", {0, 480}, {480, 480}},
        {"ExactlyLessThanTheFont", "\\sl-100 a\\par b", {0, 100}, {100, 100}},
        {"AtLeastMore", "\\sl600 a\\par b", {0, 600}, {600, 600}},
        {"AtLeastLessKeepsTheFont", "\\sl10 a\\par b", {0, h}, {h, h}},
        {"OneAndAHalfLines", "\\sl360\\slmult1 a\\par b", {0, h * 3 / 2}, {h * 3 / 2, h * 3 / 2}},
        {"SpaceBeforeAndAfter", "\\sb240\\sa120 a\\par b", {240, 240 + h + 120 + 240}, {h, h}},
        {"SpaceBeforeOnlyAboveTheFirstLine", "\\sb240 aaaa bbbb", {240, 240 + h}, {h, h}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TFormatResult layout = Lay(Mono(c.Body), 600);
        std::vector<int32_t> tops, heights;
        for (const TLaidLine& line : layout.Lines) {
            tops.push_back(line.Top);
            heights.push_back(line.Height);
        }
        EXPECT_EQ(tops, c.Tops);
        EXPECT_EQ(heights, c.Heights);
    }
}

TEST(RichLayout, LargerTextMakesATallerLine) {
    // The 40 half-point "b" raises only the first line, and the second line starts directly below
    // it.
    const TFormatResult layout = Lay(Mono("a{\\fs40 b}\\par c"), 2880);
    ASSERT_EQ(layout.Lines.size(), 2u);
    EXPECT_GT(layout.Lines[0].Height, layout.Lines[1].Height);
    EXPECT_EQ(layout.Lines[1].Top, layout.Lines[0].Height);
}

TEST(RichFormatRange, ReturnsTheFirstCharacterOfTheFirstLineThatDoesNotFit) {
    // One word per line (five characters at 600 wide): lines start at 0, 5, 10, 15, 20.
    const TRichDocument d = Mono("aaaa bbbb cccc dddd eeee");
    const int32_t h = MonoLineHeight();
    struct TCase {
        const char* Name;
        int32_t Height;
        TCharRange Range;
        int32_t Next;
    };
    // NextChar is where the next page starts. With room for two and a half lines the third line,
    // at 10, does not fit; one twip less than a line places nothing and gives 0. A range end of 7
    // inside the second line is returned as it is, and a start past the text gives the text length
    // 24.
    const TCase cases[] = {
        {"TwoAndAHalfLines", h * 5 / 2, {0, -1}, 10},
        {"ExactlyTwoLines", h * 2, {0, -1}, 10},
        {"NotOneLine", h - 1, {0, -1}, 0},
        {"All", h * 10, {0, -1}, 24},
        {"FromTheSecondWord", h * 2, {5, -1}, 15},
        {"EndOfRangeInsideALine", h * 10, {0, 7}, 7},
        {"StartBeyondTheText", h * 10, {99, -1}, 24},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Lay(d, 600, c.Height, c.Range).NextChar, c.Next);
    }
}

TEST(RichFormatRange, APageBreakEndsTheRange) {
    const TRichDocument d = Mono("a\\page b\\par c");
    // \page is the character at 1 and ends the first range, so the next one starts at 2.
    EXPECT_EQ(Lay(d, 2880).NextChar, 2);
    EXPECT_EQ(Lay(d, 2880, 100000, {2, -1}).NextChar, d.TextLength());
}

TEST(RichFormatRange, ATableRowIsPlacedWhole) {
    const TRichDocument d =
        Mono("x\\par\\trowd\\cellx1200\\cellx2400 aaaa bbbb\\cell c\\cell\\row");
    const int32_t h = MonoLineHeight();
    // Cell padding in twips, above and below the row's lines.
    const int32_t padding = 72;
    // The row needs two lines and its padding; with one line less than that it waits.
    EXPECT_EQ(Lay(d, 2880, h + 2 * h + 2 * padding - 1).NextChar, 2);
    EXPECT_EQ(Lay(d, 2880, h + 2 * h + 2 * padding).NextChar, d.TextLength());
}

TEST(RichFormatRange, SuccessivePagesCoverEveryCharacterOnceAndInOrder) {
    // A letter of 40 paragraphs with mixed formatting, split into pages of about six lines.
    std::string body;
    for (int i = 0; i < 40; ++i) {
        body += i % 3 == 0 ? "\\pard\\qj " : i % 3 == 1 ? "\\pard\\qc\\sb120 " : "\\pard\\li360 ";
        body += "Absatz " + std::to_string(i) + " {\\b fett} und {\\i\\fs28 gro\\'df} " +
                std::string(size_t(i % 7) * 9, 'x') + " Ende\\tab " +
                (i % 5 == 0 ? "\\line " : "") + "\\par ";
    }
    const TRichDocument d = Mono(body);
    // Six lines plus 100 twips, so with mixed sizes and spacing each page ends at a different
    // point.
    const int32_t pageHeight = MonoLineHeight() * 6 + 100;
    int32_t start = 0;
    int32_t expected = 0;
    int pages = 0;
    while (start < d.TextLength()) {
        // Stops a layout that returns the same start again and again before it loops forever.
        ASSERT_LT(++pages, 200) << "no progress at " << start;
        const TFormatResult page = Lay(d, 3000, pageHeight, {start, -1});
        ASSERT_GT(page.NextChar, start);
        for (const TLaidLine& line : page.Lines) {
            // Each line must start where the last one ended, across page boundaries too, so no
            // character is skipped or laid out twice.
            EXPECT_EQ(line.Start, expected);
            EXPECT_LE(line.Top + line.Height, pageHeight);
            expected = line.End;
        }
        EXPECT_EQ(page.NextChar, expected);
        start = page.NextChar;
    }
    EXPECT_EQ(expected, d.TextLength());
    EXPECT_GT(pages, 5);
}

TEST(RichEngine, CheckRangeFitAndCalcRangeHeight) {
    const int32_t h = MonoLineHeight();
    int32_t height = -1, last = -1;
    // Rect in pixels of a 1440 device: twips.
    const TRichDocument two = Mono("a\\par b");
    // Only one line of height h fits: the result is false, last becomes 1, the paragraph end that
    // closes the fitted line, and height becomes h.
    EXPECT_FALSE(
        TppRTFEngine::CheckRangeFit(two, kTwipDevice, height, last, TRect{0, 0, 600, h}, {0, -1}));
    EXPECT_EQ(last, 1);
    EXPECT_EQ(height, h);
    EXPECT_TRUE(TppRTFEngine::CheckRangeFit(two, kTwipDevice, height, last, TRect{0, 0, 600, 2 * h},
                                            {0, -1}));
    EXPECT_EQ(height, 2 * h);
    // What is left after the first line is a paragraph end only: it counts as fitting.
    const TRichDocument trailing = Mono("a\\par\\par");
    EXPECT_TRUE(TppRTFEngine::CheckRangeFit(trailing, kTwipDevice, height, last,
                                            TRect{0, 0, 600, h}, {0, -1}));
    // Five characters per line put each of the three words on its own line, 3 h in all.
    EXPECT_EQ(TppRTFEngine::CalcRangeHeight(Mono("aaaa bbbb cccc"), kTwipDevice, {0, -1}, 600),
              3 * h);
}

TEST(RichEngine, FormatRangeConvertsTheRectangleToTwipsOfTheTarget) {
    // Target 300 pixels per inch, format 1440: a 300-pixel rectangle is 1440 twips, twelve
    // characters; the second line's word starts on the target at the left edge.
    const TRichDocument d = Mono("aaaa bbbb cccc");
    // 1000 by 1000 pixels at 300 per inch.
    MetafileCanvas canvas(1000, 1000, 300, 300);
    TFormatResult layout;
    // The rectangle is in target pixels: 300 wide is 1440 twips, so the lines break as in a
    // 1440-twip layout.
    const int32_t next = TppRTFEngine::FormatRange(d, canvas, TRenderMode::rmRender, {0, -1},
                                                   TRect{50, 10, 350, 1000}, kTwipDevice, &layout);
    EXPECT_EQ(next, d.TextLength());
    ASSERT_EQ(layout.Lines.size(), 2u);
    EXPECT_EQ(layout.Lines[1].Start, 10);
    // Each laid line should become one text record in the metafile, with an advance for each
    // character.
    const std::vector<uint8_t> bytes = canvas.Finish();
    EmfReader reader(bytes);
    std::vector<EmfTextRecord> texts;
    for (const EmfRecord& record : reader.Records())
        if (const auto* text = std::get_if<EmfTextRecord>(&record.Data))
            texts.push_back(*text);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].Text, u"aaaa bbbb ");
    EXPECT_EQ(texts[1].Text, u"cccc");
    // 50 pixels = 240 twips; characters of 120 twips are 25 pixels.
    EXPECT_EQ(texts[0].Reference.X, 50);
    EXPECT_EQ(texts[1].Reference.X, 50);
    EXPECT_EQ(texts[0].Dx, std::vector<int32_t>(10, 25));
    EXPECT_GT(texts[1].Reference.Y, texts[0].Reference.Y);
}

TEST(RichEngine, ChangeBackgroundColorReturnsThePreviousOrAContrastingOne) {
    struct TCase {
        const char* Name;
        const char* Body;
        uint32_t Returned;
        bool UseResult;
    };
    const TCase cases[] = {
        {"BackgroundOfItsOwn", "{\\colortbl;\\red1\\green2\\blue3;}{\\highlight1 abc}", 0x030201,
         true},
        {"NoneWithBlackText", "abc", 0xFFFFFF, true},
        {"NoneWithWhiteText", "{\\colortbl;\\red255\\green255\\blue255;}{\\cf1 abc}", 0x000000,
         true},
        {"NoneWithColouredText", "{\\colortbl;\\red255\\green0\\blue0;}{\\cf1 abc}", 0xFFFFFF,
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRichDocument d = Mono(c.Body);
        bool use = true;
        // The range {1, 2} covers position 1 only, so positions 0 and 2 keep their background.
        EXPECT_EQ(TppRTFEngine::ChangeBackgroundColor(d, {1, 2}, 0x6A240A, use), c.Returned);
        EXPECT_EQ(use, c.UseResult);
        EXPECT_EQ(d.FormatAt(1).BackColor, 0x6A240Au);
        EXPECT_NE(d.FormatAt(0).BackColor, 0x6A240Au);
        EXPECT_NE(d.FormatAt(2).BackColor, 0x6A240Au);
    }
}

} // namespace
} // namespace korvex
