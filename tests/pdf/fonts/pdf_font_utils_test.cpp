/*
 * Tests the font utility functions against independent references. Base names are checked over a
 * parameter table, and Differences arrays against code-page tables built with the C library's
 * iconv. Further tests cover descriptor flags from text metrics, CIDSet bit packing, ToUnicode
 * CMap text and subset tag letters. The rest check the maxp glyph count on real and broken data,
 * and UTF-8 and UTF-32 conversion with literal escaping.
 */
#include "pdf/fonts/pdf_font_utils.h"

#include "platform/font/font_face.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <map>
#include <set>
#include <sstream>

namespace korvex {
namespace {

// TrueType picks comma-suffixed TrueType names when true and standard hyphenated Type1 names when
// false; Label becomes the test's name.
struct TNameCase {
    const char* Label;
    const char* Face;
    bool Bold;
    bool Italic;
    bool TrueType;
    const char* Expected;
};

class ProcessFontNameTest : public ::testing::TestWithParam<TNameCase> {};

TEST_P(ProcessFontNameTest, GivesThePDFBaseName) {
    const TNameCase& c = GetParam();
    EXPECT_EQ(TppPDFFontUtils::ProcessFontName(c.Face, c.Bold, c.Italic, c.TrueType), c.Expected);
}

// Blanks are removed, and the first letter plus each letter after a blank is capitalised.
// Parentheses become #28 and #29, and square brackets are dropped. Without TrueType, faces map to
// standard families, with Times as the fallback.
INSTANTIATE_TEST_SUITE_P(
    Names, ProcessFontNameTest,
    ::testing::Values(
        TNameCase{"ArialBold", "Arial", true, false, true, "Arial,Bold"},
        TNameCase{"BlanksRemoved", "Times New Roman", false, false, true, "TimesNewRoman"},
        TNameCase{"LowerCaseCapitalised", "times new_roman x", false, true, true,
                  "TimesNew_RomanX,Italic"},
        TNameCase{"UpperArial", "ARIAL", true, true, true, "Arial,BoldItalic"},
        TNameCase{"UpperTimesNewRoman", "TIMES NEW ROMAN", false, false, true, "TimesNewRoman"},
        TNameCase{"Brackets", "Foo (X) [Y]", false, false, true, "Foo#28X#29Y"},
        TNameCase{"CourierItalic", "Courier", false, true, false, "Courier-Oblique"},
        TNameCase{"CourierNewBoldItalic", "courier new", true, true, false, "Courier-BoldOblique"},
        TNameCase{"Wingdings", "Wingdings 2", true, false, false, "ZapfDingbats"},
        TNameCase{"SansSerifBold", "MS Sans Serif", true, false, false, "Helvetica-Bold"},
        TNameCase{"ArialNotTrueType", "Arial Narrow", false, true, false, "Helvetica-Oblique"},
        TNameCase{"AnyOtherFace", "Small Fonts", true, true, false, "Times-BoldItalic"}),
    [](const auto& info) { return std::string(info.param.Label); });

// The characters of a Windows code page's bytes 128-255, by the C library's converter.
std::map<int, std::u32string> CodePageTable(const char* codePage) {
    std::map<int, std::u32string> table;
    // Each byte from 128 to 255 is converted on its own. Bytes the converter rejects are left out,
    // so a missing key means the code page leaves that byte undefined.
    iconv_t cd = iconv_open("UTF-32LE", codePage);
    EXPECT_NE(cd, iconv_t(-1)) << codePage;
    if (cd == iconv_t(-1))
        return table;
    for (int code = 128; code < 256; ++code) {
        char in = char(code);
        char32_t out[2] = {};
        char* inPtr = &in;
        char* outPtr = reinterpret_cast<char*>(out);
        size_t inLeft = 1, outLeft = sizeof out;
        // The state is reset before each byte so that a failed conversion cannot affect the next
        // one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1))
            table[code] = std::u32string(out, (sizeof out - outLeft) / 4);
    }
    iconv_close(cd);
    return table;
}

// The codes named by a Differences array: each line "start /a /b" gives start, start+1, ...
std::map<int, std::string> CodesOf(const std::vector<std::string>& lines) {
    std::map<int, std::string> codes;
    // The first and last lines, "/Differences [" and "]", are skipped. Each number restarts the
    // code and later names take consecutive codes, so "221 /Idotaccent /Scedilla" gives 221 and
    // 222.
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        std::istringstream in(lines[i]);
        int code = 0;
        in >> code;
        std::string name;
        while (in >> name) {
            EXPECT_EQ(name[0], '/') << lines[i];
            codes[code++] = name.substr(1);
        }
    }
    return codes;
}

TEST(DifferencesTest, NameExactlyTheCodesWhereTheCodePageDiffersFromWindows1252) {
    const auto base = CodePageTable("CP1252");
    // Windows charset numbers paired with their code pages.
    const std::pair<uint8_t, const char*> sets[] = {
        {161, "CP1253"}, {162, "CP1254"}, {177, "CP1255"}, {178, "CP1256"},
        {186, "CP1257"}, {204, "CP1251"}, {238, "CP1250"}};
    for (const auto& [charset, codePage] : sets) {
        const auto table = CodePageTable(codePage);
        std::set<int> expected;
        // Expected are the codes where the code page defines a character that CP1252 lacks or maps
        // differently; codes undefined in the code page are never expected.
        for (const auto& [code, chars] : table)
            if (!base.contains(code) || base.at(code) != chars)
                expected.insert(code);
        const std::vector<std::string> lines = TppPDFFontUtils::DifferencesLines(charset);
        ASSERT_GE(lines.size(), 3u) << codePage;
        EXPECT_EQ(lines.front(), "/Differences [");
        EXPECT_EQ(lines.back(), "]");
        std::set<int> named;
        for (const auto& [code, name] : CodesOf(lines))
            named.insert(code);
        EXPECT_EQ(named, expected) << codePage;
    }
    // Cyrillic and Hebrew letters carry their afii names; Turkish in consecutive runs.
    EXPECT_EQ(CodesOf(TppPDFFontUtils::DifferencesLines(204)).at(0xC0), "afii10017");
    EXPECT_EQ(CodesOf(TppPDFFontUtils::DifferencesLines(177)).at(0xE0), "afii57664");
    EXPECT_EQ(
        TppPDFFontUtils::DifferencesLines(162),
        (std::vector<std::string>{"/Differences [", "208 /Gbreve", "221 /Idotaccent /Scedilla",
                                  "240 /gbreve", "253 /dotlessi /scedilla", "]"}));
    // Charsets 0 and 2 yield no Differences array at all.
    EXPECT_TRUE(TppPDFFontUtils::DifferencesLines(0).empty());
    EXPECT_TRUE(TppPDFFontUtils::DifferencesLines(2).empty());
    // Charset 1 derives the charset from the code page, so 1251 gives 204 and 1252 gives 0, while
    // an explicit charset such as 161 is kept whatever the code page.
    EXPECT_EQ(TppPDFFontUtils::EncodingCharset(1, 1251), 204);
    EXPECT_EQ(TppPDFFontUtils::EncodingCharset(1, 1252), 0);
    EXPECT_EQ(TppPDFFontUtils::EncodingCharset(161, 1252), 161);
}

TEST(DescriptorFlagsTest, FollowPitchFamilyCharsetAndItalic) {
    struct TCase {
        uint8_t PitchAndFamily;
        uint8_t CharSet;
        uint8_t Italic;
        int32_t Flags;
    };
    // The sums use the PDF flag bits: 1 fixed pitch, 2 serif, 4 symbolic, 8 script, 32
    // nonsymbolic, 64 italic. kTmpfFixedPitch set means variable pitch, so modern without it gives
    // 32 + 2 + 1 = 35, and roman italic gives 64 + 32 + 2 = 98.
    const TCase cases[] = {
        {0x20 | kTmpfTrueType | kTmpfFixedPitch, 0, 0, 32}, // Arial: swiss, variable pitch
        {0x10 | kTmpfTrueType | kTmpfFixedPitch, 0, 1, 98}, // roman italic: serif + italic
        {0x30 | kTmpfTrueType, 0, 0, 35},                   // modern, fixed pitch
        {0x50 | kTmpfTrueType | kTmpfFixedPitch, 2, 0, 14}, // decorative symbol: odd /16 and /64
        {0x40 | kTmpfTrueType | kTmpfFixedPitch, 0, 0, 40}, // script
    };
    for (const TCase& c : cases) {
        TTextMetric metric;
        metric.tmPitchAndFamily = c.PitchAndFamily;
        metric.tmCharSet = c.CharSet;
        metric.tmItalic = c.Italic;
        EXPECT_EQ(TppPDFFontUtils::DescriptorFlags(metric), c.Flags)
            << int(c.PitchAndFamily) << " " << int(c.CharSet);
    }
}

TEST(CIDSetTest, OneBitPerGlyphMostSignificantFirst) {
    const uint16_t glyphs[] = {0, 9, 3};
    // Ten glyphs need two bytes. Ids 0 and 3 set 0x80 and 0x10, giving 0x90, and id 9 sets 0x40 in
    // the second byte. With every glyph marked used, the first ten bits are set: 0xFF, 0xC0.
    EXPECT_EQ(TppPDFFontUtils::CIDSetBytes(10, glyphs, false), (std::vector<uint8_t>{0x90, 0x40}));
    EXPECT_EQ(TppPDFFontUtils::CIDSetBytes(10, {}, true), (std::vector<uint8_t>{0xFF, 0xC0}));
    // A used id beyond the program's count still gets its bit.
    const uint16_t high[] = {17};
    // Id 17 extends the set to three bytes, and bit 17 falls in byte 2 as 0x40.
    EXPECT_EQ(TppPDFFontUtils::CIDSetBytes(8, high, false),
              (std::vector<uint8_t>{0x00, 0x00, 0x40}));
}

TEST(ToUnicodeTest, PairsGlyphsWithUtf16CodeUnits) {
    const uint16_t glyphs[] = {0x24, 0x1A2B, 0x77};
    const std::string cmap =
        TppPDFFontUtils::ToUnicodeCMap(12, glyphs, std::u32string(U"A\u03A9\U0001F600"));
    EXPECT_NE(cmap.find("/CMapName/R12 def\r\n"), std::string::npos);
    EXPECT_NE(cmap.find("\r\n3 beginbfrange\r\n<0024><0024><0041>\r\n<1A2B><1A2B><03A9>\r\n"
                        "<0077><0077><D83DDE00>\r\nendbfrange\r\n"),
              std::string::npos)
        << cmap;
    // More glyphs than characters: only the pairs.
    const std::string shorter = TppPDFFontUtils::ToUnicodeCMap(1, glyphs, U"A");
    EXPECT_NE(shorter.find("\r\n1 beginbfrange\r\n<0024><0024><0041>\r\nendbfrange"),
              std::string::npos);
}

TEST(SubsetTagTest, SixLettersFromAToY) {
    std::mt19937 random(7);
    std::set<char> seen;
    // 400 tags give 2400 letters, enough that every one of the 25 letters from A to Y should
    // appear.
    for (int i = 0; i < 400; ++i) {
        const std::string tag = TppPDFFontUtils::SubsetTag(random);
        ASSERT_EQ(tag.size(), 6u);
        for (char ch : tag) {
            ASSERT_GE(ch, 'A');
            ASSERT_LE(ch, 'Y');
            seen.insert(ch);
        }
    }
    EXPECT_EQ(seen.size(), 25u);
}

TEST(MaxpTest, GlyphCountOfAFontFileAndBrokenData) {
    TLogFont font;
    font.Height = -1000;
    font.FaceName = "Arial";
    const auto face = FontFace::Get(font);
    // Truncated or empty data yields a count of 0 instead of failing.
    EXPECT_EQ(TppPDFFontUtils::MaxpGlyphCount(face->FontData()), face->GlyphCount());
    std::vector<uint8_t> truncated(face->FontData().begin(), face->FontData().begin() + 40);
    EXPECT_EQ(TppPDFFontUtils::MaxpGlyphCount(truncated), 0u);
    EXPECT_EQ(TppPDFFontUtils::MaxpGlyphCount({}), 0u);
}

TEST(TextTest, Utf8DecodingTakesStrayBytesAsWindows1252AndLiteralsAreEscaped) {
    // Bytes that do not form valid UTF-8 are read as Windows-1252, so 0x80 gives the euro sign and
    // 0xE9 gives U+00E9.
    EXPECT_EQ(TppPDFFontUtils::Utf8ToUtf32("a\xCE\xA9\x80\xE9"),
              std::u32string(U"a\u03A9\u20AC\u00E9"));
    EXPECT_EQ(TppPDFFontUtils::Utf32ToUtf8(U"a\u03A9\U0001F600"), "a\xCE\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(TppPDFFontUtils::EscapeLiteral("a(b)\\c"), "(a\\(b\\)\\\\c)");
}

} // namespace
} // namespace korvex
