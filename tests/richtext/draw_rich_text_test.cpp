/*
 * Tests TppDrawRichText, a draw command that carries an RTF document. A fully set command is
 * streamed onto a page and read back, and is also cloned; both results must compare equal and keep
 * the fields that EqualTo ignores. Byte-exact checks fix what a fresh command writes and how a
 * hand-built stream is read, including the length-prefixed RTFStream property and its refusal of
 * inconsistent counts. SetUp registers the model and rich text classes before any stream is read.
 */
#include "richtext/draw_rich_text.h"

#include "model/registration.h"
#include "richtext/registration.h"

#include "support/page_stream.h"

#include "platform/core/errors.h"

#include <gtest/gtest.h>

#include <functional>

namespace korvex {
namespace {

using namespace korvex::test;
using enum TValueType;

// A small RTF with CR LF line ends, used both as stored text and as a binary payload whose length
// the stream headers are computed from.
constexpr std::string_view kRTF = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\r\n\\f0 Hallo\\par\r\n}";

class DrawRichTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterModelClasses();
        RegisterRichTextClasses();
    }
};

std::unique_ptr<TppDrawRichText> FullRichText() {
    // Every property differs from its start value, so a field dropped by the stream or by Clone
    // shows up as a mismatch; FReportSaveNo is larger than 32 bits to check that it is kept at
    // full width.
    auto c = std::make_unique<TppDrawRichText>();
    c->SetBounds(2000, 3000, 100000, 50000);
    c->FColor = clSilver;
    c->FDataType = TppDataType::dtMemo;
    c->FEndCharPos = 412;
    c->FLeftMargin = 1000;
    c->FStartCharPos = 17;
    c->FTransparent = true;
    c->FRemoveEmptyLines = true;
    c->FExportRTFAsBitmap = true;
    c->FBandSave = true;
    c->FBandSaveNo = 3;
    c->FBandType = TppBandType::btDetail;
    c->FReportSaveNo = 5000000000;
    c->FRowSaveNo = 4;
    c->FColumnSaveNo = 5;
    c->FComponentSave = true;
    c->FComponentSaveNo = 6;
    c->FSaveLength = 7;
    c->FFont.FName = "Times New Roman";
    c->FFont.FSize = 12;
    c->FFont.FColor = clBlue;
    c->SetRTFText(kRTF);
    return c;
}

// What the comparison leaves out must still be stored and copied.
void ExpectUncomparedFieldsSame(const TppDrawRichText& x, const TppDrawRichText& y) {
    EXPECT_EQ(x.FLeftMargin, y.FLeftMargin);
    EXPECT_EQ(x.FRemoveEmptyLines, y.FRemoveEmptyLines);
    EXPECT_EQ(x.FExportRTFAsBitmap, y.FExportRTFAsBitmap);
    EXPECT_EQ(x.FFont.FName, y.FFont.FName);
    EXPECT_EQ(x.FFont.FSize, y.FFont.FSize);
    EXPECT_EQ(x.FFont.FColor, y.FFont.FColor);
    EXPECT_EQ(x.FBandSave, y.FBandSave);
    EXPECT_EQ(x.FBandSaveNo, y.FBandSaveNo);
    EXPECT_EQ(x.FReportSaveNo, y.FReportSaveNo);
    EXPECT_EQ(x.FRowSaveNo, y.FRowSaveNo);
    EXPECT_EQ(x.FColumnSaveNo, y.FColumnSaveNo);
    EXPECT_EQ(x.FComponentSave, y.FComponentSave);
    EXPECT_EQ(x.FComponentSaveNo, y.FComponentSaveNo);
    EXPECT_EQ(x.RTFText(), y.RTFText());
}

TEST_F(DrawRichTextTest, EveryPropertyAndTheRTFSurviveStreamAndCopy) {
    const auto original = FullRichText();
    TppDrawRichText* read = nullptr;
    // read is set to the command found on the page that was read back.
    auto page = RoundTrip(*original, read);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->EqualTo(*original));
    ExpectUncomparedFieldsSame(*read, *original);

    const auto copy = original->Clone();
    EXPECT_TRUE(copy->EqualTo(*original));
    ExpectUncomparedFieldsSame(static_cast<TppDrawRichText&>(*copy), *original);
}

TEST_F(DrawRichTextTest, FreshCommandWritesItsAlwaysWrittenPropertiesAndAnEmptyRTF) {
    Bytes b;
    // Expected bytes: the class name and an empty string, then each property as a name and a typed
    // value. Integers take the smallest type that holds them (0 and -1 as int8, 794 as int16).
    // RTFStream is binary, and its outer length of 4 covers only the inner count 0 of an empty
    // RTF. Two null tags close the stream.
    b.str("TppDrawRichText").str("");
    b.int8("Left", 0).int8("Height", 0).int8("Top", 0).int8("Width", 0);
    b.ident("Color", "clWhite").int8("EndCharPos", 0).int16("LeftMargin", 794);
    b.int8("StartCharPos", -1);
    b.ident("Font.Charset", "DEFAULT_CHARSET").ident("Font.Color", "clBlack");
    b.str("Font.Name").tag(vaString).str("Arial").int8("Font.Size", 10);
    b.str("Font.Style").tag(vaSet).str("");
    b.str("RTFStream").tag(vaBinary).u32(4).u32(0);
    b.tag(vaNull).tag(vaNull);
    ExpectSameBytes(CommandBytes(std::make_unique<TppDrawRichText>()), b.v);
}

TEST_F(DrawRichTextTest, ReadsHandWrittenStream) {
    Bytes b = Bytes::PageWithChild("TppDrawRichText");
    b.int16("Left", 1000).int8("Height", 100).int8("Top", 0).int16("Width", 9000);
    // An int32 colour value that is expected to read back as clNone.
    b.str("Color").tag(vaInt32).u32(0x1FFFFFFF);
    b.int8("StartCharPos", 0).int16("EndCharPos", 300);
    b.str("Transparent").tag(vaTrue);
    b.ident("BandType", "btSummary");
    // The outer binary length is 4 for the count plus the RTF bytes; the inner count is the RTF
    // length alone.
    b.str("RTFStream").tag(vaBinary).u32(uint32_t(4 + kRTF.size())).u32(uint32_t(kRTF.size()));
    b.text(kRTF);
    b.EndChildAndPage();

    auto page = ReadPage(b.v);
    ASSERT_EQ(page->GetDrawCommandCount(), 1);
    auto* c = dynamic_cast<TppDrawRichText*>(page->GetDrawCommandForIndex(0));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->FColor, clNone);
    EXPECT_EQ(c->FStartCharPos, 0);
    EXPECT_EQ(c->FEndCharPos, 300);
    EXPECT_TRUE(c->FTransparent);
    EXPECT_EQ(c->FBandType, TppBandType::btSummary);
    EXPECT_EQ(c->RTFText(), kRTF);
    // Not in the stream: start values
    EXPECT_EQ(c->FDataType, TppDataType::dtBLOB);
    EXPECT_EQ(c->FLeftMargin, 794);
}

TEST_F(DrawRichTextTest, RTFCountOutsideItsPropertyIsRefused) {
    struct Case {
        const char* Name;
        std::vector<uint8_t> Payload;
    };
    // Each payload breaks the inner count in a different way: 10 promised but only 7 bytes follow,
    // a count near 4 GB, and two bytes where the count needs four. Each must throw EReadError
    // instead of reading past the property.
    const Case cases[] = {
        {"count beyond the bytes", Bytes().u32(10).text("{\\rtf1}").v},
        {"count larger than the stream", Bytes().u32(0xFFFFFFF0u).v},
        {"no room for the count", Bytes().raw({3, 0}).v},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        Bytes b = Bytes::PageWithChild("TppDrawRichText");
        // The outer length always matches the payload, so only the inner count is wrong.
        b.str("RTFStream").tag(vaBinary).u32(uint32_t(k.Payload.size()));
        b.v.insert(b.v.end(), k.Payload.begin(), k.Payload.end());
        b.EndChildAndPage();
        try {
            ReadPage(b.v);
            ADD_FAILURE() << "no error";
        } catch (const EReadError& e) {
            // The message text is compared exactly.
            EXPECT_STREQ(e.what(), "Stream-Lesefehler");
        }
    }
}

TEST_F(DrawRichTextTest, EqualToComparesRangeColourAndRTFLineByLine) {
    struct Case {
        const char* Name;
        std::function<void(TppDrawRichText&)> Change;
        bool StaysEqual;
    };
    // Builds a change that replaces the RTF text.
    auto rtf = [](std::string_view a) { return [a](TppDrawRichText& c) { c.SetRTFText(a); }; };
    // The original's RTF is "a\rb\n".
    const Case cases[] = {
        {"same lines, other line breaks", rtf("a\nb\r"), true},
        {"same size, an extra empty line", rtf("a\n\nb"), false},
        {"same size, other case", rtf("A\rb\n"), false},
        {"same lines, one byte longer", rtf("a\r\nb\n"), false},
        {"Left", [](TppDrawRichText& c) { c.FLeft += 1; }, false},
        {"Color", [](TppDrawRichText& c) { c.FColor = clWhite; }, false},
        {"StartCharPos", [](TppDrawRichText& c) { c.FStartCharPos = 0; }, false},
        {"EndCharPos", [](TppDrawRichText& c) { c.FEndCharPos = 0; }, false},
        {"Transparent", [](TppDrawRichText& c) { c.FTransparent = false; }, false},
        {"LeftMargin is not compared", [](TppDrawRichText& c) { c.FLeftMargin = 0; }, true},
        {"font is not compared", [](TppDrawRichText& c) { c.FFont.FName = "Arial"; }, true},
    };
    auto original = FullRichText();
    original->SetRTFText("a\rb\n");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        auto changed = original->Clone();
        k.Change(static_cast<TppDrawRichText&>(*changed));
        EXPECT_EQ(changed->EqualTo(*original), k.StaysEqual);
        // Checked both ways, so the comparison must be symmetric.
        EXPECT_EQ(original->EqualTo(*changed), k.StaysEqual);
    }
}

TEST(SplitTextLines, BreaksAtCarriageReturnLineFeedOrBoth) {
    using V = std::vector<std::string_view>;
    // CR LF counts as one break and a lone CR or LF as one each; a final break adds no empty last
    // line, so "\n" gives one empty line and "" gives none.
    EXPECT_EQ(SplitTextLines(""), V{});
    EXPECT_EQ(SplitTextLines("a"), V{"a"});
    EXPECT_EQ(SplitTextLines("a\r\nb\rc\nd"), (V{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitTextLines("a\n\r\nb\r\n"), (V{"a", "", "b"}));
    EXPECT_EQ(SplitTextLines("\n"), V{""});
}

} // namespace
} // namespace korvex
