/*
 * Checks Shaper::Shape on real fonts looked up by family name. Runs come back in visual order with
 * their direction, start and length, and their glyph ids are compared with the face's plain
 * character map. GlyphIds and CmapGlyphs turn a run and a string into lists of ids so the two can
 * be compared directly.
 */
#include "platform/font/shaper.h"

#include "font_test_util.h"

#include <gtest/gtest.h>

namespace korvex {
namespace {

std::vector<uint32_t> GlyphIds(const TShapedRun& run) {
    std::vector<uint32_t> ids;
    for (const TShapedGlyph& glyph : run.Glyphs)
        ids.push_back(glyph.GlyphId);
    return ids;
}

std::vector<uint32_t> CmapGlyphs(const FontFace& face, std::u32string_view text) {
    std::vector<uint32_t> ids;
    for (char32_t ch : text)
        ids.push_back(face.GlyphIndex(ch));
    return ids;
}

// Four letters at indexes 0 to 3.
const std::u32string kShalom = U"\u05E9\u05DC\u05D5\u05DD"; // Hebrew, logical order

TEST(Shaper, HebrewComesOutInVisualOrder) {
    auto face = FontFace::Get(LogFont(-20, "DejaVu Sans"));
    auto runs = Shaper::Shape(*face, kShalom);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].RightToLeft);
    std::u32string reversed(kShalom.rbegin(), kShalom.rend());
    // Hebrew letters do not join, so the glyphs are exactly the mapped letters in reverse order.
    EXPECT_EQ(GlyphIds(runs[0]), CmapGlyphs(*face, reversed));
    // The leftmost glyph comes from the last logical character, index 3.
    EXPECT_EQ(runs[0].Glyphs.front().Cluster, 3u);
    EXPECT_TRUE(Shaper::HasRightToLeft(kShalom));
    // Latin letters with diacritics, a space and digits contain no right-to-left character.
    EXPECT_FALSE(Shaper::HasRightToLeft(U"Gr\u00FC\u00DFe 123"));
}

TEST(Shaper, MixedTextIsOrderedByParagraphDirection) {
    auto face = FontFace::Get(LogFont(-20, "DejaVu Sans"));
    // Left-to-right paragraph: the Hebrew word stays between the Latin ones, reversed inside.
    auto ltr = Shaper::Shape(*face, U"ab " + kShalom + U" cd", TReadingOrder::roLeftToRight);
    ASSERT_EQ(ltr.size(), 3u);
    EXPECT_FALSE(ltr[0].RightToLeft);
    EXPECT_TRUE(ltr[1].RightToLeft);
    // The Hebrew word starts after "ab " at index 3 and covers its four letters; the spaces on
    // either side stay in the Latin runs.
    EXPECT_EQ(ltr[1].Start, 3u);
    EXPECT_EQ(ltr[1].Length, 4u);
    EXPECT_EQ(GlyphIds(ltr[2]), CmapGlyphs(*face, U" cd"));

    // Right-to-left paragraph: the Latin word that follows in logical order comes first (left).
    auto rtl = Shaper::Shape(*face, kShalom + U" abc", TReadingOrder::roRightToLeft);
    ASSERT_EQ(rtl.size(), 2u);
    EXPECT_FALSE(rtl[0].RightToLeft);
    EXPECT_EQ(GlyphIds(rtl[0]), CmapGlyphs(*face, U"abc"));
    EXPECT_TRUE(rtl[1].RightToLeft);
    // The space between the words falls into the right-to-left run and shows at its left end.
    EXPECT_EQ(GlyphIds(rtl[1]), CmapGlyphs(*face, U" \u05DD\u05D5\u05DC\u05E9"));

    // Automatic direction follows the first strong character.
    EXPECT_TRUE(Shaper::Shape(*face, kShalom + U" abc").back().RightToLeft);
}

TEST(Shaper, ArabicIsJoinedAndReversed) {
    auto face = FontFace::Get(LogFont(-20, "DejaVu Sans"));
    const std::u32string salam = U"\u0633\u0644\u0627\u0645"; // سلام
    auto runs = Shaper::Shape(*face, salam);
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_FALSE(runs[0].Glyphs.empty());
    // Visual order: clusters never increase from left to right.
    for (size_t i = 1; i < runs[0].Glyphs.size(); ++i)
        EXPECT_LE(runs[0].Glyphs[i].Cluster, runs[0].Glyphs[i - 1].Cluster);
    // Joining forms replace the isolated letters of the character map.
    std::u32string reversed(salam.rbegin(), salam.rend());
    // Equal ids would mean the letters were only mapped and reversed, not joined.
    EXPECT_NE(GlyphIds(runs[0]), CmapGlyphs(*face, reversed));
    for (const TShapedGlyph& glyph : runs[0].Glyphs)
        EXPECT_NE(glyph.GlyphId, 0u);
}

TEST(Shaper, AdvancesMatchTheUnkernedWidths) {
    auto face = FontFace::Get(LogFont(-1000, "Arial"));
    const std::u32string text = U"AVATAR Wolke";
    auto runs = Shaper::Shape(*face, text);
    ASSERT_EQ(runs.size(), 1u);
    int32_t sum = 0;
    for (const TShapedGlyph& glyph : runs[0].Glyphs)
        sum += glyph.Advance;
    // Pairs such as AV, VA and TA get no adjustment: the advances summed over the run must equal
    // the face's own text width.
    EXPECT_EQ(sum, face->TextWidth(text));
    EXPECT_EQ(GlyphIds(runs[0]), CmapGlyphs(*face, text));
}

TEST(Shaper, SymbolFontTextIsMappedBeforeShaping) {
    TLogFont font = LogFont(-20, "Wingdings");
    font.CharSet = kSymbolCharset;
    auto face = FontFace::Get(font);
    auto runs = Shaper::Shape(*face, std::u32string(1, char32_t(254)));
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs[0].Glyphs.size(), 1u);
    // Character 254 in a symbol-charset font must give the glyph the face maps it to, and not
    // glyph 0.
    EXPECT_EQ(runs[0].Glyphs[0].GlyphId, face->GlyphIndex(254));
    EXPECT_NE(runs[0].Glyphs[0].GlyphId, 0u);
}

} // namespace
} // namespace korvex
