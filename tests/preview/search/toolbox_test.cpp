/*
 * Tests the search toolbox's static helpers on fixed inputs: SearchLine's first hit under the
 * whole-word and case options, the list of grammatical marks that bound whole words,
 * StringReplace, the line height chosen for a wrapped text box, and SearchRichText over a range of
 * a rich text document. Table-driven cases run as parameterized suites named after each row.
 * SearchLine positions are 1-based with 0 for no hit, while SearchRichText returns a 0-based
 * character index or -1.
 */
#include "preview/search/text_search_toolbox.h"

#include "search_fixture.h"

#include "platform/canvas/raster_canvas.h"
#include "platform/core/units.h"
#include "render/text/device_font.h"
#include "render/text/text_source.h"

#include <gtest/gtest.h>

#include <cmath>

namespace korvex::test {
namespace {

using enum TppWholeWord;
using enum TppCaseSensitive;

struct TSearchLineCase {
    const char* Name;
    const char* Text;
    const char* Search;
    TppWholeWord WholeWord;
    TppCaseSensitive CaseSensitive;
    int32_t Expected;
};

class SearchLine : public ::testing::TestWithParam<TSearchLineCase> {};

TEST_P(SearchLine, FindsTheFirstHitThatKeepsTheRules) {
    const TSearchLineCase& c = GetParam();
    EXPECT_EQ(TppTextSearchToolbox::SearchLine(c.Text, c.Search, c.WholeWord, c.CaseSensitive),
              c.Expected);
}

// Expected is SearchLine's 1-based position or 0. For example, in "cd ab" the word begins at the
// fourth character, so 4; in "abc ab" the first "ab" fails the whole-word rule and the search goes
// on to position 5.
const TSearchLineCase kSearchLineCases[] = {
    // Whole words: "ab" between grammatical marks or the line's ends only.
    {"WordBeforeComma", "ab, cd", "ab", wwOn, csOff, 1},
    {"WordInParentheses", "x (ab)", "ab", wwOn, csOff, 4},
    {"WordFollowedByLetter", "abc", "ab", wwOn, csOff, 0},
    {"WordAfterLetter", "xab", "ab", wwOn, csOff, 0},
    {"WordRepeatedWithoutMark", "abab", "ab", wwOn, csOff, 0},
    {"WordAtLineEnd", "cd ab", "ab", wwOn, csOff, 4},
    {"SecondOccurrenceIsTheWholeWord", "abc ab", "ab", wwOn, csOff, 5},
    {"PartOfWordWithoutWholeWord", "xab", "ab", wwOff, csOff, 2},
    // A grammatical mark as search text is searched plainly.
    {"HyphenWithWholeWord", "Müller-Lüdenscheidt", "-", wwOn, csOff, 7},
    {"SlashWithWholeWord", "9b/10a", "/", wwOn, csOff, 3},
    // Case: umlauts and ß follow the locale's upper-casing.
    {"UmlautUpperFindsMixedCase", "Herr Müller kommt", "MÜLLER", wwOff, csOff, 6},
    {"UmlautUpperMissesWithCase", "Herr Müller kommt", "MÜLLER", wwOff, csOn, 0},
    {"UmlautLowerFindsUpper", "ÄRGER IM BÜRO", "ärger", wwOff, csOff, 1},
    {"SharpSStaysSharpS", "Lindenhofstraße 12", "STRAßE", wwOff, csOff, 10},
    {"SharpSIsNotDoubleS", "Lindenhofstraße 12", "STRASSE", wwOff, csOff, 0},
    {"CyrillicFolds", "Ученик Иванов", "ИВАНОВ", wwOn, csOff, 8},
    {"AccentedCapitalFolds", "ÉCOLE", "école", wwOff, csOff, 1},
    // Positions count UTF-16 units.
    {"PositionAfterUmlauts", "ÄÖÜ ab", "ab", wwOn, csOff, 5},
    {"SearchLongerThanText", "ab", "abc", wwOff, csOff, 0},
    {"EmptySearchText", "ab", "", wwOff, csOff, 0},
};

// Test names come from each row's Name, so names must be unique and valid gtest identifiers.
INSTANTIATE_TEST_SUITE_P(TextSearch, SearchLine, ::testing::ValuesIn(kSearchLineCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(TextSearchToolbox, GrammaticalMarksAreTheThirtyInTheirOrder) {
    std::vector<char16_t> marks;
    TppTextSearchToolbox::PopulateGrammaticalMarksList(marks);
    // Compared as one string, so a change in order fails as surely as a missing mark; the list
    // opens with the blank and the double quote.
    EXPECT_EQ(std::u16string(marks.begin(), marks.end()), u" \".',?;:()!@#$%^&*-+={}[]/~`|\\");
    // Underscore and tab fall outside the list.
    EXPECT_FALSE(TppTextSearchToolbox::IsGrammaticalMark(u'_'));
    EXPECT_FALSE(TppTextSearchToolbox::IsGrammaticalMark(u'\t'));
}

struct TReplaceCase {
    const char* Name;
    const char* Text;
    const char* Search;
    const char* Replacement;
    TppCaseSensitive CaseSensitive;
    TppReplaceAll All;
    const char* Expected;
};

class StringReplace : public ::testing::TestWithParam<TReplaceCase> {};

TEST_P(StringReplace, ReplacesAsAsked) {
    const TReplaceCase& c = GetParam();
    EXPECT_EQ(TppTextSearchToolbox::StringReplace(c.Text, c.Search, c.Replacement, c.CaseSensitive,
                                                  c.All),
              c.Expected);
}

// "ReplacementContainingSearch" shows that inserted text is not searched again: each of the two
// original "a"s becomes "aa" once, giving "aaaa".
const TReplaceCase kReplaceCases[] = {
    {"FirstOnly", "a-b-c", "-", "+", csOn, TppReplaceAll::raFirst, "a+b-c"},
    {"All", "a-b-c", "-", "+", csOn, TppReplaceAll::raAll, "a+b+c"},
    {"CaseInsensitiveKeepsTheRest", "Öl und öl", "ÖL", "Wasser", csOff, TppReplaceAll::raAll,
     "Wasser und Wasser"},
    {"CaseSensitiveLeavesOtherCase", "Öl und öl", "öl", "Wasser", csOn, TppReplaceAll::raAll,
     "Öl und Wasser"},
    {"EmptySearchChangesNothing", "abc", "", "x", csOn, TppReplaceAll::raAll, "abc"},
    {"ReplacementContainingSearch", "aa", "a", "aa", csOn, TppReplaceAll::raAll, "aaaa"},
};

INSTANTIATE_TEST_SUITE_P(TextSearch, StringReplace, ::testing::ValuesIn(kReplaceCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The line height: the box's own pitch when it is within 10 % of the font's line height,
// the font's line height otherwise.
TEST(TextSearchToolbox, LineHeightTakesTheBoxPitchOnlyWithinTenPercent) {
    InitializeKorvex();
    RasterCanvas canvas(1, 1, 96, 96);
    auto page = SearchPage(1);
    TppDrawText& memo = AddText(*page, "");
    memo.FWordWrap = true;
    memo.FWrappedText.Add("eins");
    memo.FWrappedText.Add("zwei");
    memo.FWrappedText.Add("drei");
    // The font's own line height in pixels, from the platform's metrics.
    canvas.SetFont(MakeDeviceFont(TextSourceOf(memo).Font, 96, 1.0).LogFont);
    // The font's tmHeight at 96 pixels per inch and scale 1; the assertion keeps the cases apart,
    // since with a tiny font, half the height and one pixel less could coincide.
    const int32_t fontLine = canvas.GetTextMetrics().tmHeight;
    ASSERT_GT(fontLine, 10);
    // Boxes of three lines at a whole number of pixels per line.
    struct TCase {
        const char* Name;
        int32_t PixelsPerLine;
        int32_t ExpectedPixels;
    };
    // With a font line of 18 pixels, pitches of 19 and 17 are within 10 % and kept, while 36 and 9
    // are not and give 18.
    const TCase cases[] = {
        {"PitchOnePixelAbove", fontLine + 1, fontLine + 1},
        {"PitchOnePixelBelow", fontLine - 1, fontLine - 1},
        {"PitchTwiceTheFont", fontLine * 2, fontLine},
        {"PitchHalfTheFont", fontLine / 2, fontLine},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Only the box height changes per case: three lines at the given pitch, converted from
        // pixels at 96 per inch into microns.
        memo.SetBounds(20000, 20000, 120000, int32_t(PixelsToMicrons(3 * c.PixelsPerLine, 96)));
        // The result is in microns, so it is compared with the expected pixels after the same
        // conversion.
        const int32_t microns = TppTextSearchToolbox::CalculateLineHeight(memo, canvas, 1.0);
        EXPECT_EQ(microns, int32_t(PixelsToMicrons(c.ExpectedPixels, 96)));
    }
}

TEST(TextSearchToolbox, RichTextFindUsesTheRangeAndOptions) {
    InitializeKorvex();
    auto page = SearchPage(1);
    // "Anna anna Annabell": characters 0..17.
    TppDrawRichText& rich = AddRichText(*page, R"({\rtf1 Anna {\b anna} Annabell})", 0, 18);
    const TRichDocument document = rich.LoadDocument();
    const std::u16string anna = u"ANNA";
    // Value-initialized options; the first check shows they find "Anna" for "ANNA", so they ignore
    // case and word bounds.
    const TppRichTextFindOptions plain{};
    const TppRichTextFindOptions matchCase{TppWholeWord::wwOff, TppCaseSensitive::csOn};
    const TppRichTextFindOptions wholeWord{TppWholeWord::wwOn, TppCaseSensitive::csOff};
    // Arguments after the options are the length and start of the range: 18 from 0 covers
    // everything and finds "Anna" at 0; 17 from 1 skips it and finds "anna" at 5.
    EXPECT_EQ(TppTextSearchToolbox::SearchRichText(document, anna, plain, 18, 0), 0);
    EXPECT_EQ(TppTextSearchToolbox::SearchRichText(document, anna, plain, 17, 1), 5);
    // With case on, "ANNA" matches none of "Anna", "anna" or "Annabell".
    EXPECT_EQ(TppTextSearchToolbox::SearchRichText(document, anna, matchCase, 18, 0), -1);
    EXPECT_EQ(TppTextSearchToolbox::SearchRichText(document, anna, wholeWord, 13, 5), 5);
    // The range 10..17 holds only "Annabell", where "Anna" is followed by a letter, so whole word
    // finds nothing while the plain search finds it at 10.
    EXPECT_EQ(TppTextSearchToolbox::SearchRichText(document, anna, wholeWord, 8, 10), -1);
    EXPECT_EQ(TppTextSearchToolbox::SearchRichText(document, anna, plain, 8, 10), 10);
    // A range of 3 characters cannot hold the 4-character search text.
    EXPECT_EQ(TppTextSearchToolbox::SearchRichText(document, anna, plain, 3, 10), -1);
}

} // namespace
} // namespace korvex::test
