/*
 * Checks that ReadRtf turns RTF data into a TRichDocument: UTF-16 text with the control's special
 * characters, runs and paragraphs laid over that text, character and paragraph formats, bullet
 * labels, table cells, pictures, and the clamping or refusal of oversized input. The parameterised
 * text cases compare the visible form of the document's characters, and each of them also checks
 * that runs and paragraphs tile the text without gaps. The limit cases pass a TRtfLimits altered
 * through With and expect an ERichTextError carrying the exact message.
 */
#include "richtext/rtf_reader.h"

#include "platform/core/text.h"

#include <gtest/gtest.h>

#include <string>

namespace korvex {
namespace {

// The document's characters with the control's special characters made visible: paragraph
// end "¶", line break "↵", tab "→", cell end "¤", object "□".
std::string Visible(const TRichDocument& document) {
    std::u16string out;
    for (char16_t c : document.Text()) {
        switch (c) {
        case kParagraphEnd:
            out += u"¶";
            break;
        case kLineBreak:
            out += u"↵";
            break;
        case kTab:
            out += u"→";
            break;
        // The cell end is the '\a' character, which has no named constant here.
        case u'\a':
            out += u"¤";
            break;
        case kObjectChar:
            out += u"□";
            break;
        default:
            out.push_back(c);
        }
    }
    // Converted to UTF-8 so it can be compared with the UTF-8 literals in the cases.
    return Utf16ToUtf8(out);
}

struct TTextCase {
    const char* Name;
    const char* Rtf;
    const char* Text;
};

class RtfText : public ::testing::TestWithParam<TTextCase> {};

TEST_P(RtfText, CharactersAsTheControlCountsThem) {
    const TRichDocument document = ReadRtf(GetParam().Rtf);
    EXPECT_EQ(Visible(document), GetParam().Text);
    // Runs and paragraphs cover the text without gaps.
    int32_t next = 0;
    for (const TRichRun& run : document.Runs()) {
        EXPECT_EQ(run.Start, next);
        next += run.Length;
    }
    EXPECT_EQ(next, document.TextLength());
    next = 0;
    for (const TRichParagraph& paragraph : document.Paragraphs()) {
        EXPECT_EQ(paragraph.Start, next);
        // A paragraph's Length leaves out its end mark, so HasEnd adds one. A last paragraph
        // without a mark, as in "a¶b", adds nothing.
        next += paragraph.Length + (paragraph.HasEnd ? 1 : 0);
    }
    EXPECT_EQ(next, document.TextLength());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RtfText,
    ::testing::Values(
        TTextCase{"TwoParagraphs", R"({\rtf1 a\par b})", "a¶b"},
        TTextCase{"EndingParagraphMarkAddsNoEmptyParagraph", R"({\rtf1 a\par})", "a¶"},
        TTextCase{"EmptyParagraphs", R"({\rtf1 a\par\par\par b})", "a¶¶¶b"},
        TTextCase{"LineBreakAndTab", R"({\rtf1 a\line b\tab c})", "a↵b→c"},
        TTextCase{"LineEndsInTheDataAreNoText", "{\\rtf1 a\r\nb\nc}", "abc"},
        TTextCase{"BackslashNewLineIsAParagraph", "{\\rtf1 a\\\nb}", "a¶b"},
        TTextCase{"Code1252", R"({\rtf1\ansi\ansicpg1252 Gr\'fc\'dfe \'80})", "Grüße €"},
        TTextCase{"Code1250FromTheDocument", R"({\rtf1\ansi\ansicpg1250 \'9a\'e8})", "šč"},
        TTextCase{"Code1251FromTheFontCharset",
                  R"({\rtf1{\fonttbl{\f0\fcharset204 Arial;}{\f1\fcharset0 Arial;}})"
                  R"(\f0 \'cf\'f0\'e8\f1 \'e8})",
                  "Приè"},
        TTextCase{"SymbolFontBytesArePrivateUse",
                  R"({\rtf1{\fonttbl{\f2\fcharset2 Symbol;}}\f2 \'b7})", "\xEF\x82\xB7"},
        TTextCase{"UnicodeWithOneFallbackCharacter", R"({\rtf1 \u8364?x})", "€x"},
        TTextCase{"UnicodeWithTwoFallbackBytes", R"({\rtf1\uc2 \u8364\'80\'80x})", "€x"},
        TTextCase{"UnicodeWithoutFallback", R"({\rtf1\uc0 \u8364 x})", "€x"},
        TTextCase{"NegativeUnicode", R"({\rtf1 \u-4064?})", "\xEF\x80\xA0"},
        TTextCase{"FallbackCountEndsWithTheGroup", R"({\rtf1 {\uc3\u8364 a}bc})", "€bc"},
        TTextCase{"SurrogatePairIsTwoPositions", R"({\rtf1 \u-10179?\u-8704?})",
                  "\xF0\x9F\x98\x80"},
        TTextCase{"EscapedSymbols", R"({\rtf1 \{\}\\\~x})", "{}\\\xC2\xA0x"},
        TTextCase{"QuotesAndDashes", R"({\rtf1 \ldblquote a\rdblquote\endash b})", "“a”–b"},
        TTextCase{"DestinationsAreSkipped",
                  R"({\rtf1{\fonttbl{\f0 Arial;}}{\colortbl;\red1\green2\blue3;})"
                  R"({\stylesheet{\s0 Normal;}}{\info{\title T}}{\*\generator G;}a)"
                  R"({\*\unknowndest b{\c}}c{\header h}})",
                  "ac"},
        TTextCase{"UnknownControlWordsAreSkipped", R"({\rtf1 a\foo123 b\bar-5 c\x})", "abc"},
        TTextCase{"FieldShowsItsResult",
                  R"({\rtf1 {\field{\*\fldinst HYPERLINK "x"}{\fldrslt Link}}})", "Link"},
        TTextCase{"BulletLabelIsNoText",
                  R"({\rtf1{\pntext\'b7\tab}{\*\pn\pnlvlblt{\pntxtb\'b7}}a\par})", "a¶"},
        TTextCase{"TableCells", R"({\rtf1\trowd\cellx1000\cellx2000 a\cell b\cell\row c})",
                  "a¤b¤¶c"},
        TTextCase{"PictureIsOneCharacter",
                  R"({\rtf1 a{\pict\pngblip\picwgoal100\pichgoal100 89504e47}b})", "a□b"},
        TTextCase{"BinaryDataIsTakenRaw", "{\\rtf1 a{\\pict\\pngblip\\bin3 }}}}b}", "a□b"},
        TTextCase{"UnterminatedGroupsCloseAtTheEnd", R"({\rtf1 a{\b b{\i c)", "abc"},
        TTextCase{"TextAfterTheDocumentIsIgnored", R"({\rtf1 a}b)", "a"},
        TTextCase{"PageBreakEndsAParagraph", R"({\rtf1 a\page b})", "a¶b"},
        TTextCase{"Empty", R"({\rtf1})", ""}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(RtfReader, CharacterFormatting) {
    const TRichDocument d =
        ReadRtf(R"({\rtf1\ansi\deff1{\fonttbl{\f0\froman Times New Roman;}{\f1\fswiss Arial;}})"
                R"({\colortbl;\red255\green0\blue0;\red0\green0\blue255;})"
                R"(a{\b b}{\i\fs30 c}{\ul d\ulnone e}{\uldb f}{\strike g}{\cf1 h}{\highlight2 i})"
                R"({\super j}{\sub k}{\up6 l}{\v m}{\f0 n}\b o\b0 p\plain q})");
    // Looks up the format at the position of a letter in the plain text; each of the letters a to
    // q appears exactly once.
    auto at = [&](char c) { return d.FormatAt(int32_t(Utf8ToUtf16(d.PlainText(0, -1)).find(c))); };
    // \deff1 makes font 1 the default, and the default size is 24 half-points.
    EXPECT_EQ(at('a').FontName, "Arial");
    EXPECT_EQ(at('a').HalfPoints, 24);
    EXPECT_FALSE(at('a').Bold);
    EXPECT_TRUE(at('b').Bold);
    EXPECT_FALSE(at('c').Bold);
    EXPECT_TRUE(at('c').Italic);
    EXPECT_EQ(at('c').HalfPoints, 30);
    EXPECT_EQ(at('d').Underline, TUnderlineKind::ulSingle);
    EXPECT_EQ(at('e').Underline, TUnderlineKind::ulNone);
    EXPECT_EQ(at('f').Underline, TUnderlineKind::ulDouble);
    EXPECT_TRUE(at('g').StrikeOut);
    // Colour table entry 1 is red 255, yet the stored value is 0x0000FF: red sits in the low byte
    // and blue in the high byte, as the highlight entry 2 with blue 255 shows.
    EXPECT_EQ(at('h').Color, 0x0000FFu);
    EXPECT_EQ(at('a').Color, kAutoColor);
    EXPECT_EQ(at('i').BackColor, 0xFF0000u);
    EXPECT_EQ(at('j').Script, 1);
    EXPECT_EQ(at('k').Script, -1);
    EXPECT_EQ(at('l').Offset, 6);
    EXPECT_TRUE(at('m').Hidden);
    EXPECT_EQ(at('n').FontName, "Times New Roman");
    // \b outside a group lasts until \b0, and \plain resets to the defaults, which include the
    // \deff font.
    EXPECT_TRUE(at('o').Bold);
    EXPECT_FALSE(at('p').Bold);
    EXPECT_EQ(at('q').FontName, "Arial");
}

// Paragraph formats carry over \par into the next paragraph until \pard; the negative \sl is kept
// as it is.
TEST(RtfReader, ParagraphFormattingLastsUntilPard) {
    const TRichDocument d = ReadRtf(R"({\rtf1\qc\li720\ri360\fi-240\sb120\sa240\sl-300 a\par)"
                                    R"(\tqr\tx2000\tx1000\tqdec\tx3000\qj b\par\pard c\par)"
                                    R"(\sl360\slmult1 d\pagebb\par})");
    const auto& p = d.Paragraphs();
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0].Format.Alignment, TRichAlignment::raCenter);
    EXPECT_EQ(p[0].Format.LeftIndent, 720);
    EXPECT_EQ(p[0].Format.RightIndent, 360);
    EXPECT_EQ(p[0].Format.FirstIndent, -240);
    EXPECT_EQ(p[0].Format.SpaceBefore, 120);
    EXPECT_EQ(p[0].Format.SpaceAfter, 240);
    EXPECT_EQ(p[0].Format.LineSpacing, -300);
    EXPECT_EQ(p[1].Format.Alignment, TRichAlignment::raJustify);
    EXPECT_EQ(p[1].Format.LeftIndent, 720);
    const std::vector<TTabStop> tabs = {
        {1000, TTabKind::tkLeft}, {2000, TTabKind::tkRight}, {3000, TTabKind::tkDecimal}};
    // \tqr and \tqdec apply only to the next \tx. The stops come out sorted by position: 1000
    // left, 2000 right, 3000 decimal.
    EXPECT_EQ(p[1].Format.Tabs, tabs);
    // After \pard every paragraph field is back to its default.
    EXPECT_EQ(p[2].Format, TRichParaFormat{});
    EXPECT_EQ(p[3].Format.LineSpacing, 360);
    EXPECT_TRUE(p[3].Format.LineMultiple);
    // \pagebb, given just before \par, applies to the paragraph that \par closes.
    EXPECT_TRUE(p[3].Format.PageBreakBefore);
}

TEST(RtfReader, BulletsAndNumbersBecomeParagraphLabels) {
    // As a word processor writes a bullet list: the label text, and the numbering settings.
    const TRichDocument d = ReadRtf(
        R"({\rtf1{\fonttbl{\f0 Arial;}{\f2\fcharset2 Symbol;}})"
        R"(\pard{\pntext\f2\'b7\tab}{\*\pn\pnlvlblt\pnf2\pnindent0{\pntxtb\'b7}}\fi-200\li200 eins\par)"
        R"({\pntext\f2\'b7\tab}zwei\par\pard drei\par)"
        R"({\*\pn\pnlvlbody\pndec\pnstart4{\pntxta .}}vier\par})");
    const auto& p = d.Paragraphs();
    ASSERT_EQ(p.size(), 4u);
    // The \pntext group gives the label text, its tab included, in the Symbol font.
    EXPECT_EQ(p[0].Format.Label, u"\uF0B7\t");
    EXPECT_EQ(p[0].Format.LabelFormat.FontName, "Symbol");
    // The second paragraph has \pntext but no \pn, and without \pard it keeps the indent of the
    // first.
    EXPECT_EQ(p[1].Format.Label, u"\uF0B7\t");
    EXPECT_EQ(p[1].Format.LeftIndent, 200);
    // \pard drops the label; \pndec with \pnstart4 and \pntxta "." then makes "4." plus a tab.
    EXPECT_EQ(p[2].Format.Label, u"");
    EXPECT_EQ(p[3].Format.Label, u"4.\t");
}

TEST(RtfReader, TablesPicturesAndTheirSizes) {
    const TRichDocument d =
        ReadRtf(R"({\rtf1\trowd\trleft100\clbrdrt\brdrs\cellx1500\cellx3000 a\cell b\cell\row)"
                R"({\pict\jpegblip\picw10\pich20\picwgoal600\pichgoal300\picscalex50 ffd8ffe0}})");
    ASSERT_EQ(d.Paragraphs().size(), 2u);
    const TRichParaFormat& row = d.Paragraphs()[0].Format;
    // Each \cellx gives a cell's right edge, \trleft gives the row's left edge, and \clbrdrt\brdrs
    // turns on the cell borders.
    EXPECT_EQ(row.CellEdges, (std::vector<int32_t>{1500, 3000}));
    EXPECT_EQ(row.RowLeft, 100);
    EXPECT_TRUE(row.CellBorders);
    ASSERT_EQ(d.Pictures().size(), 1u);
    const TRichPicture& picture = d.Pictures()[0];
    EXPECT_EQ(picture.Kind, "jpeg");
    // "a¤b¤¶" takes positions 0 to 4, so the picture character is at 5.
    EXPECT_EQ(picture.Position, 5);
    // The width goal of 600 at \picscalex50 gives 300; the height keeps its goal of 300 unscaled.
    EXPECT_EQ(picture.Width, 300);
    EXPECT_EQ(picture.Height, 300);
    // The hex digits become the picture's bytes.
    EXPECT_EQ(picture.Data, (std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xE0}));
}

TEST(RtfReader, AbsurdParametersAreKeptWithinBounds) {
    const TRichDocument d = ReadRtf(R"({\rtf1\fs99999999999999999999\li-2147483648)"
                                    R"(\sb2147483647\u99999999?a\cf-5 b\f-7 c})");
    // An overflowing \fs clamps to 3276 half-points.
    EXPECT_EQ(d.Formats().back().HalfPoints, 3276);
    // Indents and spacing are clamped to plus or minus 31680 twips, which is 22 inches.
    EXPECT_EQ(d.Paragraphs().back().Format.LeftIndent, -31680);
    EXPECT_EQ(d.Paragraphs().back().Format.SpaceBefore, 31680);
    EXPECT_EQ(d.PlainText(0, -1), "\xEF\xBF\xBF"
                                  "abc");
    // Position 2 is 'b', after \cf-5: a negative colour index leaves the automatic colour, and the
    // bad \f-7 does not stop the text.
    EXPECT_EQ(d.FormatAt(2).Color, kAutoColor);
}

struct TLimitCase {
    const char* Name;
    std::string Rtf;
    TRtfLimits Limits;
    const char* Message;
};

// Starts from the default limits and changes them with a captureless lambda, which converts to the
// function pointer.
TRtfLimits With(void (*change)(TRtfLimits&)) {
    TRtfLimits limits;
    change(limits);
    return limits;
}

class RtfLimits : public ::testing::TestWithParam<TLimitCase> {};

// A read that succeeds is a failure; an exception of any other type escapes and fails the test as
// well.
TEST_P(RtfLimits, RefusedWithItsReason) {
    try {
        ReadRtf(GetParam().Rtf, GetParam().Limits);
        ADD_FAILURE() << "read";
    } catch (const ERichTextError& error) {
        EXPECT_STREQ(error.what(), GetParam().Message);
    }
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// With default limits more than 200 levels of nesting are refused, even when the braces are never
// closed. "{\colortbl;;;}" has three entries against a limit of 2. 40 hex digits or \bin20 make 20
// bytes against 16. \bin500 is refused because its count runs past the end of the data. "abcdef"
// is 6 characters against 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, RtfLimits,
    ::testing::Values(
        TLimitCase{"NoRtf",
                   "Hallo",
                   {},
                   "Die Daten sind kein RTF-Text: sie beginnen nicht mit \"{\\rtf\"."},
        TLimitCase{"DeepNesting",
                   "{\\rtf1" + Repeat("{", 201) + "a" + Repeat("}", 201) + "}",
                   {},
                   "Die RTF-Gruppen sind tiefer als 200 Ebenen verschachtelt."},
        TLimitCase{"DeepNestingUnterminated",
                   "{\\rtf1" + Repeat("{", 100000),
                   {},
                   "Die RTF-Gruppen sind tiefer als 200 Ebenen verschachtelt."},
        TLimitCase{"FontTable", "{\\rtf1{\\fonttbl{\\f0 A;}{\\f1 B;}{\\f2 C;}}x}",
                   With([](TRtfLimits& l) { l.MaxTableEntries = 2; }),
                   "Die RTF-Schrifttabelle hat mehr als 2 Einträge."},
        TLimitCase{"ColourTable", "{\\rtf1{\\colortbl;;;}x}",
                   With([](TRtfLimits& l) { l.MaxTableEntries = 2; }),
                   "Die RTF-Farbtabelle hat mehr als 2 Einträge."},
        TLimitCase{"BinaryBeyondTheEnd",
                   "{\\rtf1{\\pict\\bin500 ab}}",
                   {},
                   "Binärdaten (\\bin500) reichen über das Ende der RTF-Daten hinaus."},
        TLimitCase{"HexPicture", "{\\rtf1{\\pict\\pngblip " + Repeat("00", 20) + "}}",
                   With([](TRtfLimits& l) { l.MaxPictureBytes = 16; }),
                   "Ein Bild in den RTF-Daten ist größer als 16 Bytes."},
        TLimitCase{"BinaryPicture", "{\\rtf1{\\pict\\pngblip\\bin20 " + Repeat("x", 20) + "}}",
                   With([](TRtfLimits& l) { l.MaxPictureBytes = 16; }),
                   "Ein Bild in den RTF-Daten ist größer als 16 Bytes."},
        TLimitCase{"TextLength", "{\\rtf1 abcdef}",
                   With([](TRtfLimits& l) { l.MaxTextLength = 5; }),
                   "Der RTF-Text ist länger als 5 Zeichen."}),
    [](const auto& info) { return std::string(info.param.Name); });

// Unlike the refused limits, surplus tab stops and cells are dropped: the first two are kept and
// the text is still read.
TEST(RtfReader, TabStopsAndCellsBeyondTheirLimitsAreDropped) {
    TRtfLimits limits;
    limits.MaxTabStops = 2;
    limits.MaxCells = 2;
    const TRichDocument d =
        ReadRtf(R"({\rtf1\tx100\tx200\tx300 a\par\trowd\cellx1\cellx2\cellx3 b\cell\row})", limits);
    EXPECT_EQ(d.Paragraphs()[0].Format.Tabs.size(), 2u);
    EXPECT_EQ(d.Paragraphs()[1].Format.CellEdges.size(), 2u);
}

} // namespace
} // namespace korvex
