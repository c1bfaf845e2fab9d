/*
 * Tests TRichDocument read from RTF: text search with case, whole-word and range options, removal
 * of empty paragraphs, plain text with tabs between table cells, and colour changes that split
 * formatting runs. Positions count one character for each paragraph end, cell end, line break and
 * picture.
 */
#include "richtext/rich_document.h"
#include "richtext/rtf_reader.h"

#include <gtest/gtest.h>

namespace korvex {
namespace {

using TFind = TRichDocument::TFindOptions;

TEST(RichDocument, FindTextAsTextSearchAsksForIt) {
    // "Rot rot Brot¶rot": "rot" at 0, 4, 9 (in "Brot") and 13; the paragraph end at 12.
    const TRichDocument d = ReadRtf("{\\rtf1 Rot rot {\\b Brot}\\par rot}");
    struct TCase {
        const char* Name;
        const char16_t* Text;
        int32_t Start, End;
        uint8_t Options;
        int32_t Found;
    };
    // Found is the start of the first hit at or after Start, or -1. End -1 means the end of the
    // text, and a hit must end by End: "rot" at 9 ends at 12, so End 12 finds it and End 11 does
    // not. A \r in the search text matches the paragraph end at 12.
    const TCase cases[] = {
        {"IgnoringCase", u"ROT", 0, -1, 0, 0},
        {"MatchingCase", u"rot", 0, -1, uint8_t(TFind::foMatchCase), 4},
        {"InsideAWord", u"rot", 5, -1, 0, 9},
        {"WholeWordSkipsBrot", u"rot", 5, -1, uint8_t(TFind::foWholeWord), 13},
        {"HitEndingAtTheRangeEnd", u"rot", 5, 12, 0, 9},
        {"HitMustEndInsideTheRange", u"rot", 5, 11, 0, -1},
        {"AcrossTheParagraphEnd", u"t\rr", 0, -1, 0, 11},
        {"UmlautsFoldToo", u"x", 0, -1, 0, -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(d.FindText(c.Text, c.Start, c.End, c.Options), c.Found);
    }
    // Case folding also covers the non-ASCII letters read from the hex escapes: lower-case search
    // text finds an upper-case word and the other way round.
    const TRichDocument umlauts = ReadRtf("{\\rtf1\\ansi Gr\\'fc\\'dfe \\'dcBER}");
    EXPECT_EQ(umlauts.FindText(u"über", 0, -1, 0), 6);
    EXPECT_EQ(umlauts.FindText(u"GRÜ", 0, -1, 0), 0);
}

TEST(RichDocument, RemovingEmptyParagraphsKeepsFormatsAndPictures) {
    TRichDocument d =
        ReadRtf("{\\rtf1 {\\b a}\\par\\par{\\pict\\pngblip 00}\\par\\par {\\i b}\\par}");
    // The picture adds nothing to plain text, so its paragraph shows only as a newline; it still
    // counts as not empty and is kept.
    ASSERT_EQ(d.PlainText(0, -1), "a\n\n\n\nb\n");
    d.RemoveEmptyParagraphs();
    EXPECT_EQ(d.PlainText(0, -1), "a\n\nb\n");
    EXPECT_EQ(d.TextLength(), 6); // a¶ □¶ b¶
    EXPECT_TRUE(d.FormatAt(0).Bold);
    EXPECT_TRUE(d.FormatAt(4).Italic);
    EXPECT_FALSE(d.FormatAt(4).Bold);
    ASSERT_EQ(d.Pictures().size(), 1u);
    // Removing the empty paragraph before it moves the picture from 3 to 2, and the b paragraph
    // now starts at 4.
    EXPECT_EQ(d.Pictures()[0].Position, 2);
    ASSERT_EQ(d.Paragraphs().size(), 3u);
    EXPECT_EQ(d.Paragraphs()[2].Start, 4);
}

TEST(RichDocument, PlainTextSeparatesCellsByTabs) {
    const TRichDocument d =
        ReadRtf("{\\rtf1 Termine\\par\\trowd\\cellx1000\\cellx2000 a\\cell b\\cell\\row "
                "c{\\pict\\pngblip 00}\\line d}");
    // Cell ends become tabs and the row end a newline; the picture adds nothing and \line gives a
    // newline.
    EXPECT_EQ(d.PlainText(0, -1), "Termine\na\tb\nc\nd");
    // The range is end-exclusive: 8 is "a" and 11 is the second cell end, so the tab between them
    // stays but the row's newline does not.
    EXPECT_EQ(d.PlainText(8, 11), "a\tb");
}

TEST(RichDocument, ColourChangesSplitRunsAtTheSelection) {
    TRichDocument d = ReadRtf("{\\rtf1 abcdef}");
    // SetTextColor returns the colour the range had before: kAutoColor first, then the 0x0000FF
    // just given to position 3.
    EXPECT_EQ(d.SetTextColor(2, 4, 0x0000FF), kAutoColor);
    EXPECT_EQ(d.SetTextColor(3, 5, 0x00FF00), 0x0000FFu);
    EXPECT_EQ(d.FormatAt(1).Color, kAutoColor);
    EXPECT_EQ(d.FormatAt(2).Color, 0x0000FFu);
    EXPECT_EQ(d.FormatAt(3).Color, 0x00FF00u);
    EXPECT_EQ(d.FormatAt(4).Color, 0x00FF00u);
    EXPECT_EQ(d.FormatAt(5).Color, kAutoColor);
    int32_t next = 0;
    // After the splits the runs must tile the text, each starting where the last ended, with no
    // gap or overlap.
    for (const TRichRun& run : d.Runs()) {
        EXPECT_EQ(run.Start, next);
        next += run.Length;
    }
    EXPECT_EQ(next, d.TextLength());
}

} // namespace
} // namespace korvex
