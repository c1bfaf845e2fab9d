#include "script/rtf_to_plaintext.h"

#include "script_test_support.h"

#include <gtest/gtest.h>

namespace korvex {
namespace {

// One conversion case; Name becomes the gtest case name through the lambda that closes the
// instantiation, and PrintTo shows it in failure output.
struct TRtfCase {
    const char* Name;
    std::string Rtf;
    std::string Expected;
};
void PrintTo(const TRtfCase& c, std::ostream* os) {
    *os << c.Name;
}

class RtfToPlaintextCase : public ::testing::TestWithParam<TRtfCase> {};

TEST_P(RtfToPlaintextCase, Converts) {
    const TRtfCase& c = GetParam();
    EXPECT_EQ(RtfToPlaintext(c.Rtf), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RtfToPlaintextCase,
    ::testing::Values(
        TRtfCase{"NotRtf", "abc {\\rtf", "abc {\\rtf"}, TRtfCase{"Empty", "", ""},
        TRtfCase{"Paragraph", "{\\rtf1 abc\\par def}", "abc\r\ndef"},
        TRtfCase{"LineAndTab", "{\\rtf1 a\\line b\\tab c}", "a\r\nb\tc"},
        TRtfCase{"FontTableLeftOut",
                 "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}{\\f1 Times;}}\\f0 Text}", "Text"},
        TRtfCase{"FontNamesLeftOut", "{\\rtf1 {\\fonttbl\\f0\\fswiss Arial;}x}", "x"},
        TRtfCase{"ColourTableLeftOut", "{\\rtf1 {\\colortbl ;\\red255\\green0\\blue0;}x}", "x"},
        TRtfCase{"RunEndingInSemicolonAtGroupEndLeftOut", "{\\rtf1 a; b\\par c;}", "a; b\r\n"},
        TRtfCase{"HexCharacter", "{\\rtf1 Gr\\'fc\\'dfe}", "Grüße"},
        TRtfCase{"EscapedSpecials", "{\\rtf1 a\\{b\\}c\\\\d\\~e}", "a{b}c\\d e"},
        TRtfCase{"StarDestinationSkipped", "{\\rtf1 a{\\*\\generator Foo {x};}b}", "ab"},
        TRtfCase{"UnicodeCyrillicRange", "{\\rtf1 \\u1040?\\u1103?}", "\xC3\x80\xC3\xBF"},
        TRtfCase{"UnicodeOther", "{\\rtf1 \\u8364?x}", "?x"},
        TRtfCase{"UnicodeHugeParameter", "{\\rtf1 \\u99999999999999999999999?}", "?"},
        TRtfCase{"UnicodeNegative", "{\\rtf1 \\u-1040?}", "?"},
        TRtfCase{"CrLfInsideBecomesBlank", "{\\rtf1 ab\r\ncd\nef}", "ab cdef"},
        TRtfCase{"GroupAfterControlWordDropped", "{\\rtf1\\foo{hidden} shown}", "shown"},
        TRtfCase{"NestedGroupsKept", "{\\rtf1 a{b{c}d}e}", "abcde"},
        TRtfCase{"UnbalancedOpen", "{\\rtf1 {abc}", "{\\rtf1 {abc}"},
        TRtfCase{"UnbalancedClose", "{\\rtf1 abc}}{", "{\\rtf1 abc}}{"},
        TRtfCase{"IncompleteHex", "{\\rtf1 x\\'4}", "x'4"},
        TRtfCase{"EscapedBackslashBeforeBrace", "{\\rtf1 a\\\\{b}", "a\\b"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Nesting beyond the converter's depth limit returns the input unchanged, as unbalanced input
// does, instead of running out of stack; the 100-level case shows the limit lies above 100.
TEST(RtfToPlaintext, DeepNestingComesBackUnchangedWithoutExhaustingTheStack) {
    const int depth = 200000;
    const std::string rtf =
        "{\\rtf1 " + std::string(depth, '{') + "x" + std::string(depth, '}') + "}";
    EXPECT_EQ(RtfToPlaintext(rtf), rtf);
    // Nesting within the limit still converts.
    const std::string shallow =
        "{\\rtf1 " + std::string(100, '{') + "x" + std::string(100, '}') + "}";
    EXPECT_EQ(RtfToPlaintext(shallow), "x");
}

// The registered script function gives the same text as the direct call, and an empty argument
// yields an empty result rather than an error.
TEST(RtfToPlaintext, ThroughTheScriptFunctionEmptyStaysEmpty) {
    EXPECT_EQ(testing::CallText("RtfToPlaintext", {std::string("{\\rtf1 abc\\par def}")}),
              "abc\r\ndef");
    EXPECT_EQ(testing::CallText("RtfToPlaintext", {std::string()}), "");
}

} // namespace
} // namespace korvex
