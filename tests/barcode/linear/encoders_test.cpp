// The encoders against the standards' tables and published examples.
#include "barcode/linear/encoders.h"

#include "barcode/linear/one_code.h"
#include "barcode/linear/validation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>

namespace korvex {
namespace {

using T = TppBarCodeType;

// Each bar string has one letter per bar, 65 in all, for the four bar states of the symbology.
TEST(IntelligentMail, PublishedExamples) {
    // Tracking code 01 234 567094 987654321 with the four routing code lengths.
    const struct {
        const char* Data;
        const char* Bars;
    } cases[] = {
        {"01234567094987654321",
         "ATTFATTDTTADTAATTDTDTATTDAFDDFADFDFTFFFFFTATFAAAATDFFTDAADFTFDTDT"},
        {"01234567094987654321-01234",
         "DTTAFADDTTFTDTFTFDTDDADADAFADFATDDFTAAAFDTTADFAAATDFDTDFADDDTDFFT"},
        {"01234567094987654321 012345678",
         "ADFTTAFDTTTTFATTADTAAATFTFTATDAAAFDDADATATDTDTTDFDTDATADADTDFFTFA"},
        {"01234567094987654321.01234567891",
         "AADTFFDFTDADTAADAATFDTDDAAADDTDTTDAFADADDDTFFFDDTTTADFAAADFTDAADA"},
    };
    // Routing codes of 5, 9 and 11 digits follow the 20-digit tracking code, separated by '-', ' '
    // or '.'.
    for (const auto& c : cases)
        EXPECT_EQ(TppOneCode::Bars(c.Data), c.Bars) << c.Data;
}

// Rejected data yields an empty bar string, not an error. The cases cover lengths of 0, 4 and 19,
// a second digit of 5, routing codes of 3 and 14 digits, and a letter.
TEST(IntelligentMail, RejectsWhatTheEncodationCannotHold) {
    for (const char* data : {"", "1234", "0123456709498765432", // tracking too short
                             "05234567094987654321",            // second digit above 4
                             "01234567094987654321123",         // routing of 3 digits
                             "0123456709498765432101234567891234", "0123456709498765432A"})
        EXPECT_EQ(TppOneCode::Bars(data), "") << data;
}

TEST(CheckDigits, PublishedValues) {
    EXPECT_EQ(Gs1CheckDigit("590123412345"), 7);
    EXPECT_EQ(Gs1CheckDigit("03600029145"), 2);
    EXPECT_EQ(Gs1CheckDigit("9638507"), 4);
    // Int2of5 weights digits 3 and 1 from the left; a sum of 60 is already a multiple of 10, so
    // the check digit is 0.
    EXPECT_EQ(Int2of5CheckDigit("1234567"), 0); // 3+2+9+4+15+6+21 = 60
    EXPECT_EQ(Int2of5CheckDigit("12345"), 7);   // 3+2+9+4+15 = 33
    EXPECT_EQ(MsiCheckDigit("1234567"), 4);
    EXPECT_EQ(MsiCheckDigit("80523"), 4); // 6+2+1+0+7 = 16
    // Postnet's check digit brings the digit sum to a multiple of ten: 1 + 2 + 3 + 4 + 5 = 15
    // needs 5, and "19" (sum 10) needs 0.
    EXPECT_EQ(PostnetCheckDigit("12345"), 5);
    EXPECT_EQ(PostnetCheckDigit("55555"), 5);
    EXPECT_EQ(PostnetCheckDigit("19"), 0);
}

// The last UPC-E digit selects the expansion into a leading 0 plus 10 digits. 0 to 2 insert zeros
// after two digits, 3 after three, 4 after four, and 5 to 9 keep five digits followed by "0000"
// and that digit. Wrong length or a non-digit gives "".
TEST(CheckDigits, UpcEExpandsByItsLastDigit) {
    const struct {
        const char* E;
        const char* A;
    } cases[] = {{"123450", "01200000345"},
                 {"123451", "01210000345"},
                 {"123452", "01220000345"},
                 {"123453", "01230000045"},
                 {"123454", "01234000005"},
                 {"123455", "01234500005"},
                 {"123459", "01234500009"},
                 {"12345", ""},
                 {"12a456", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(UpcEToUpcA(c.E), c.A) << c.E;
}

// Code 128 values 0 to 105 have 6 element widths totalling 11 modules; the stop (106) has 7
// totalling 13. Bar widths sum to an even number, and all patterns differ; 107 lies outside the
// table and yields an empty pattern.
TEST(PatternTables, FollowTheStructureOfEachSymbology) {
    std::set<std::string_view> seen;
    for (int32_t v = 0; v <= 106; ++v) {
        const std::string_view p = Code128Pattern(v);
        ASSERT_EQ(p.size(), v == 106 ? 7u : 6u) << v;
        int32_t modules = 0, barModules = 0;
        for (size_t k = 0; k < p.size(); ++k) {
            ASSERT_TRUE(p[k] >= '1' && p[k] <= '4') << v;
            modules += p[k] - '0';
            barModules += k % 2 == 0 ? p[k] - '0' : 0;
        }
        EXPECT_EQ(modules, v == 106 ? 13 : 11) << v;
        EXPECT_EQ(barModules % 2, 0) << v; // even parity of the bars
        EXPECT_TRUE(seen.insert(p).second) << v;
    }
    EXPECT_TRUE(Code128Pattern(107).empty());

    seen.clear();
    for (char c : std::string_view("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*")) {
        // Code 39 patterns have nine elements, three of them wide; lower case maps to upper case,
        // and '#' has no pattern.
        const std::string_view p = Code39Pattern(char16_t(c));
        ASSERT_EQ(p.size(), 9u) << c;
        EXPECT_EQ(std::count(p.begin(), p.end(), 'w'), 3) << c;
        EXPECT_TRUE(seen.insert(p).second) << c;
    }
    EXPECT_EQ(Code39Pattern(u'q'), Code39Pattern(u'Q'));
    EXPECT_TRUE(Code39Pattern(u'#').empty());

    seen.clear();
    for (char c : std::string_view("0123456789-$:/.+ABCD")) {
        // Codabar patterns have seven elements with two or three wide ones.
        const std::string_view p = CodabarPattern(char16_t(c));
        ASSERT_EQ(p.size(), 7u) << c;
        const auto wide = std::count(p.begin(), p.end(), 'w');
        EXPECT_TRUE(wide == 2 || wide == 3) << c;
        EXPECT_TRUE(seen.insert(p).second) << c;
    }
}

// Code points from 200 up are the encoder's Code 128 control characters. 208, 209 and 210 start
// sets A, B and C; 203 shifts; 204, 205 and 206 switch to C, B and A; 207 is FNC1. 211 to 242
// stand for set A's control characters (tab, 9, is 220).
std::u16string U(std::initializer_list<int> codes) {
    std::u16string s;
    for (int c : codes)
        s.push_back(char16_t(c));
    return s;
}

TEST(Code128, AutoEncodeChoosesStartAndSwitches) {
    const struct {
        std::u16string Text;
        std::u16string Encoded;
    } cases[] = {
        {u"ABC", U({208}) + u"ABC"},
        {u"abc", U({209}) + u"abc"},
        {u"1234", U({210}) + u"1234"},
        {u"12AB", U({210}) + u"12" + U({206}) + u"AB"},
        {u"A12B", U({208}) + u"A12B"}, // one pair before a letter stays in A
        {u"A1234", U({208}) + u"A" + U({204}) + u"1234"},
        {u"\tA", U({208, 220}) + u"A"},                    // control characters are set A
        {u"a\tb", U({209}) + u"a" + U({203, 220}) + u"b"}, // one character shifted
        {u"a\t\n", U({209}) + u"a" + U({206, 220, 221})},  // switched for the rest
        {U({208}) + u"ab", U({209}) + u"ab"},              // start and switch characters dropped
    };
    for (const auto& c : cases) {
        // The encoded form must encode without error and be a fixed point: encoding it again
        // returns it unchanged.
        EXPECT_EQ(AutoEncodeCode128(c.Text), c.Encoded);
        // The encoded form encodes without an error, and encoding it again changes nothing.
        std::vector<int32_t> values;
        EXPECT_TRUE(Code128Values(c.Encoded, values).Ok);
        EXPECT_EQ(AutoEncodeCode128(c.Encoded), c.Encoded);
    }
}

TEST(Code128, AutoEncodeOfLongMixedTextStaysFast) {
    // Every letter after the digits re-selects the code set; the look-ahead is bounded, so
    // 300,000 characters take well under a second instead of minutes.
    std::u16string text;
    for (int i = 0; i < 60000; ++i)
        text += u"1234A";
    const auto start = std::chrono::steady_clock::now();
    const std::u16string encoded = AutoEncodeCode128(text);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // The text opens in set C for "1234", switches to A for one letter and back to C for the next
    // "1234".
    EXPECT_EQ(encoded.substr(0, 12), U({210}) + u"1234" + U({206}) + u"A" + U({204}) + u"1234");
    std::vector<int32_t> values;
    EXPECT_TRUE(Code128Values(encoded, values).Ok);
}

TEST(Code128, ManualDataRulesAndMessages) {
    const struct {
        std::u16string Data;
        const char* Message;
    } cases[] = {
        {u"ABC", "Code-128 muss mit einem Startcode (#208, #209 or #210) beginnen."},
        {U({209}) + u"a" + U({208}), "Ein Startcode kann nur zu Anfang eines Symbols platziert "
                                     "werden."},
        {U({208}) + u"a", "Nur Code-B kann das Zeichen a enthalten."},
        {U({209, 211}), "Nur Code-A kann die Zeichen von #211 bis #242 enthalten."},
        {U({210}) + u"123", "Der Code-C-Teil muss eine gerade Anzahl von Ziffern haben."},
        {U({210}) + u"1A", "Der Code-C-Teil muss numerisch sein."},
        {U({210, 203}) + u"12", "CODE-C verwendet die Zeichen von #201 bis #204 nicht."},
        {U({209, 203, 203}) + u"A", "Es können nicht zwei Shift-Codes in einer Reihe verwendet "
                                    "werden."},
    };
    for (const auto& c : cases) {
        std::vector<int32_t> values;
        const TEncodeResult r = Code128Values(c.Data, values);
        EXPECT_FALSE(r.Ok);
        EXPECT_EQ(r.Message, c.Message);
    }
    // Start B, "A", shift, a control character of set A; check value (104 + 33 + 2*98 + 3*73)
    // mod 103; characters outside the sets are skipped.
    std::vector<int32_t> values;
    // The euro sign is skipped, and the tab written as 220 becomes value 73, 64 + 9, in set A.
    ASSERT_TRUE(Code128Values(U({209}) + u"A" + U({203, 220, 0x20AC}), values).Ok);
    EXPECT_EQ(values, (std::vector<int32_t>{104, 33, 98, 73, (104 + 33 + 2 * 98 + 3 * 73) % 103}));
    // Set C takes pairs, FNC1 and the switch to B singly.
    ASSERT_TRUE(Code128Values(U({210, 207}) + u"0112" + U({205}) + u"x", values).Ok);
    // Weighted sum 105 + 1×102 + 2×1 + 3×12 + 4×100 + 5×88 = 1085, so the check value is 1085 mod
    // 103 = 55.
    EXPECT_EQ(values, (std::vector<int32_t>{105, 102, 1, 12, 100, 88,
                                            (105 + 102 + 2 + 36 + 400 + 5 * 88) % 103}));
}

TEST(Encoders, RowsHoldTheModulesOfTheStandards) {
    // Module counts: EAN-13 95, EAN-8 67, UPC-A 95, UPC-E 51, add-ons 20 and 47, MSI 3 + 12d + 6.
    const struct {
        T Type;
        const char* Data;
        size_t Modules;
        const char* Written;
    } cases[] = {
        {T::bcEAN_13, "590123412345", 95, "5901234123457"},
        {T::bcEAN_13, "5901234123450", 95, "5901234123457"}, // wrong check digit replaced
        {T::bcEAN_8, "9638507", 67, "96385074"},
        {T::bcUPC_A, "03600029145", 95, "036000291452"},
        {T::bcUPC_E, "0421005", 51, "0421001"},
        {T::bcMSI, "80523", 3 + 6 * 12 + 6, "80523"}, // the check digit is not written back
        // Each digit pair: two wide bars and two wide spaces, six narrow elements.
        {T::bcInt2of5, "12345", 4 + 3 * (4 * 3 + 6) + 5, "123457"},
        {T::bcCode39, "AB", 4 * (3 * 3 + 6 + 2), "AB"},
        {T::bcCode39, "*AB*", 4 * (3 * 3 + 6 + 2), "*AB*"},
        // A and B have three wide elements, 1 two; a narrow space after each character.
        {T::bcCodabar, "A1B", (4 + 9) + (5 + 6) + (4 + 9) + 3, "A1B"},
        {T::bcFIM, "a", 18, "a"},
    };
    for (const auto& c : cases) {
        std::string row;
        // Narrow elements one character wide and wide ones three make the row length equal the
        // module count.
        TRowWriter out(row, 1, 3);
        std::u16string data(c.Data, c.Data + std::char_traits<char>::length(c.Data));
        EXPECT_TRUE(EncodeLinear(c.Type, data, true, false, out).Ok);
        EXPECT_EQ(row.size(), c.Modules) << c.Data;
        // EncodeLinear writes back into data, so the check digit it computes appears here.
        EXPECT_EQ(std::string(data.begin(), data.end()), c.Written) << c.Data;
    }
    for (const auto& [addOn, modules] :
         {std::pair{"12", 20u}, {"52495", 47u}, {"123", 0u}, {"1a", 0u}}) {
        std::string row;
        TRowWriter out(row, 1, 3);
        EncodeAddOn(addOn, out);
        EXPECT_EQ(row.size(), modules) << addOn;
    }
}

TEST(Encoders, PostnetDrawsThirtyTwoBarsForFiveDigits) {
    for (const char16_t* data : {u"12345", u"1234-5"}) {
        std::string row;
        // Bars are 2 characters wide; '0' marks space and '2' a tall bar.
        TRowWriter out(row, 2, 0);
        std::u16string d(data);
        EncodeLinear(T::bcPostnet, d, true, false, out);
        int bars = 0, tall = 0;
        // Each 2-wide bar covers exactly one even index (bars start at 0, 5, 10, …), so stepping
        // by 2 counts every bar once. Six digits × 5 bars + 2 frame bars = 32; the '-' in "1234-5"
        // is ignored.
        for (size_t i = 0; i < row.size(); i += 2)
            if (row[i] != '0') {
                ++bars;
                tall += row[i] == '2';
            }
        EXPECT_EQ(bars, 32);
        EXPECT_EQ(tall, 2 + 2 * 6); // frame bars and two per digit, the check digit included
        EXPECT_EQ(row.size(), 32 * 2 + 31 * 3u); // bar 2, space round(2 x 1.375) = 3
    }
}

// The messages are the German ones of the program's own message table.
TEST(Validation, RulesAndGermanMessages) {
    const struct {
        T Type;
        const char* Data;
        bool Calc;
        bool Ok;
        const char* Message;
    } cases[] = {
        {T::bcUPC_A, "", true, false, ""},
        {T::bcUPC_A, "03600029145", true, true, ""},
        {T::bcUPC_A, "0360002914", true, false,
         "UPC-A-Strichcodes müssen eine Länge von 11 Ziffern haben (12 mit Prüfziffer)."},
        {T::bcUPC_A, "03600029145", false, false,
         "UPC-A-Strichcodes müssen einschließlich der Prüfziffer 12 Ziffern lang sein."},
        {T::bcUPC_A, "0360002914a", true, false, "UPC-A-Strichcodes müssen numerisch sein."},
        {T::bcUPC_E, "04210", true, false,
         "UPC-E-Strichcodes müssen aus 6 Ziffern bestehen (7 mit Prüfziffer)"},
        {T::bcEAN_13, "590123412345", false, false,
         "EAN-13-Strichcodes müssen eine Länge von 13 Ziffern einschließlich der Prüfziffer "
         "haben."},
        {T::bcEAN_8, "963850x", true, false, "EAN-8-Strichcodes müssen aus Zahlen bestehen"},
        {T::bcInt2of5, "12345", true, true, ""},
        {T::bcInt2of5, "12345", false, false,
         "Interleaved-2-of-5-Strichcode müssen eine gerade Anzahl von Ziffern haben."},
        {T::bcInt2of5, "12a4", true, false,
         "Interleaved-2-of-5-Strichcodes müssen numerisch sein."},
        {T::bcCode39, "*Code 39-$%+./*", true, true, ""},
        {T::bcCode39, "AB*C", true, false,
         "Code-39-Strichcodes können nur A-Z, 0-9, $, %, +, -, ., /, und Leerzeichen enthalten."},
        {T::bcPostnet, "1234-5", true, true, ""},
        {T::bcIntelligentMail, "1234 5", true, false, "PostNet-Strichcodes müssen numerisch sein."},
        {T::bcFIM, "c", true, true, ""},
        {T::bcFIM, "AB", true, false,
         "Die einzig gültigen Buchstaben für FIM-Codes sind A, B oder C"},
        {T::bcCodabar, "a40156D", true, true, ""},
        {T::bcCodabar, "A40#56B", true, false,
         "Codabar-Strichcodes können nur mit 0-9, A, B, C, D, -, $, :, /, ., und + codiert "
         "werden"},
        {T::bcCodabar, "40156B", true, false,
         "Ein Codabar-Symbol muss mit A, B, C, oder D anfangen und enden."},
        {T::bcCodabar, "A4C56B", true, false,
         "A, B, C, und D werden nur für Start- und Stop-Codes für Codabar benutzt. Sie dürfen "
         "nicht innerhalb der Daten erscheinen."},
        {T::bcMSI, "12x", true, false, "MSI Barcodes must be numeric"},
        {T::bcCode128, "anything", true, true, ""},
    };
    for (const auto& c : cases) {
        // Starting from "stale" shows that validation overwrites the message, clearing it to "" on
        // success.
        std::string message = "stale";
        EXPECT_EQ(ValidateBarCodeData(c.Type, c.Data, c.Calc, message), c.Ok) << c.Data;
        EXPECT_EQ(message, c.Message) << c.Data;
    }
}

} // namespace
} // namespace korvex
