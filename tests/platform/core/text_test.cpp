/*
 * Tests the text conversion helpers: UTF-8 to and from UTF-16, invalid-input detection and
 * replacement, Windows-1252 decoding, and StrToIntDef's fallback to its default.
 */
#include "platform/core/text.h"

#include <gtest/gtest.h>

namespace korvex {
namespace {

TEST(Text, Utf16RoundTripKeepsSurrogatePairs) {
    const std::string text = "Grüße \xF0\x9F\x98\x80 \xE4\xB8\xAD";
    const std::u16string wide = Utf8ToUtf16(text);
    EXPECT_EQ(wide.size(), Utf16Length(text));
    EXPECT_EQ(wide.size(), 10u); // 5 + blank + pair + blank + one
    EXPECT_EQ(Utf16ToUtf8(wide), text);
}

TEST(Text, InvalidUtf8BecomesReplacementCharacter) {
    EXPECT_FALSE(IsValidUtf8("a\xC3"));
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80")); // encoded surrogate
    EXPECT_TRUE(IsValidUtf8("\xEF\xBF\xBD"));  // U+FFFD itself
    // The invalid byte becomes one U+FFFD between "a" and "b" instead of ending the conversion.
    EXPECT_EQ(Utf8ToUtf16("a\xFF"
                          "b"),
              u"a\uFFFDb");
}

TEST(Text, Cp1252HighHalf) {
    EXPECT_EQ(Cp1252ToUtf8("\x80 \xE4\xFC"), "€ äü");
    EXPECT_EQ(Cp1252ToUtf8("\x93x\x94"), "\u201Cx\u201D");
}

TEST(Text, StrToIntDefFollowsTheDelphiRules) {
    struct Case {
        const char* text;
        int64_t expected;
    } cases[] = {{"3", 3}, {" 99 ", 99}, {"-2", -2}, {"+7", 7},
                 {"", -1}, {"x", -1},    {"3x", -1}, {"2147483648", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(StrToIntDef(c.text, -1), c.expected) << c.text;
}

} // namespace
} // namespace korvex
