// Every symbol an independent reader can read must decode to its data (with the check digits
// the symbology shows), in all four orientations, at 300 and 600 pixels per inch.
#include "barcode/draw_barcode.h"

#include "barcode_fixture.h"
#include "support/tool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <vector>

namespace korvex {
namespace {

using test::MakeBarCode;
using test::Render;
using O = TppBarCodeOrientation;
using T = TppBarCodeType;

// Strips trailing line breaks so a tool's raw output can be compared with, or printed next to, an
// expected value; ZXing falls back to it when no "Text:" line appears.
std::string Trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

// zbarimg's symbols as "TYPE:data" lines, sorted.
std::string Zbar(const std::string& png) {
    // The two -S options turn on zbar's EAN-2 and EAN-5 decoders, which the add-on cases need for
    // their second line.
    const std::string out =
        test::RunTool({"zbarimg", "-q", "-Sean2.enable", "-Sean5.enable", png}).Out;
    std::istringstream stream(out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(stream, line);)
        if (!line.empty())
            lines.push_back(line);
    // Sorting makes the result independent of the order zbar reports symbols in; "EAN-13:..."
    // sorts before "EAN-2:12" because '1' < '2', matching the expected strings.
    std::sort(lines.begin(), lines.end());
    // Lines are joined with single newlines and no trailing one, the form of the expected values
    // in kCases.
    std::string joined;
    for (const auto& line : lines)
        joined += (joined.empty() ? "" : "\n") + line;
    return joined;
}

// ZXingReader's decoded texts, one per line.
std::string ZXing(const std::string& png) {
    const std::string out = test::RunTool({"ZXingReader", "-noscale", png}).Output();
    std::istringstream lines(out);
    std::string line, texts;
    while (std::getline(lines, line))
        if (line.rfind("Text:", 0) == 0) {
            // Drops the label, leading spaces and one pair of surrounding quotes, so `Text:
            // "96385074"` yields 96385074.
            std::string text = line.substr(5);
            while (!text.empty() && text.front() == ' ')
                text.erase(0, 1);
            if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
                text = text.substr(1, text.size() - 2);
            texts += (texts.empty() ? "" : "\n") + text;
        }
    // With no text line the trimmed raw output is returned, so a failed expectation shows what the
    // reader printed instead of an empty string.
    return texts.empty() ? Trimmed(out) : texts;
}

struct DecodeCase {
    const char* Name;
    T Type;
    std::string Data;
    std::string AddOn;
    bool AutoEncode;
    // Each reader is checked only where its field is non-empty; the add-on cases leave ZXing
    // empty, so only zbar reads them.
    std::string Zbar;  // expected zbarimg line; empty: zbar does not read the symbology
    std::string ZXing; // expected ZXingReader text; empty: ZXing does not read it
};

// Lets gtest print a failing parameter by its case name instead of dumping the struct's bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.Name;
}

// Builds UTF-8 from code points: one byte below 0x80, two bytes otherwise. For 209 that gives 0xC3
// 0x91. The two-byte form covers only codes below 0x800, which holds for every call here.
std::string Latin(std::initializer_list<int> codes) {
    std::u16string s;
    for (int c : codes)
        s.push_back(char16_t(c));
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80) {
            out.push_back(char(c));
        } else {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Expected texts include the check digit the command appends. zbar reports UPC-A and UPC-E as
// EAN-13 with extra leading zeros; ZXing keeps their own lengths and drops Codabar's A and B.
// Code128B starts with the start-B character (209), which neither reader returns.
const DecodeCase kCases[] = {
    {"EAN13", T::bcEAN_13, "590123412345", "", false, "EAN-13:5901234123457", "5901234123457"},
    {"EAN13AddOn2", T::bcEAN_13, "400638133393", "12", false, "EAN-13:4006381333931\nEAN-2:12", ""},
    {"EAN13AddOn5", T::bcEAN_13, "978020137962", "52495", false,
     "EAN-13:9780201379624\nEAN-5:52495", ""},
    {"EAN8", T::bcEAN_8, "9638507", "", false, "EAN-8:96385074", "96385074"},
    {"UPCA", T::bcUPC_A, "03600029145", "", false, "EAN-13:0036000291452", "036000291452"},
    {"UPCE", T::bcUPC_E, "042100", "", false, "EAN-13:0004000002101", "00421001"},
    {"Int2of5", T::bcInt2of5, "1234567", "", false, "I2/5:12345670", "12345670"},
    {"Code39", T::bcCode39, "CODE-39 TEST", "", false, "CODE-39:CODE-39 TEST", "CODE-39 TEST"},
    {"Code128B", T::bcCode128, Latin({209}) + "Hello-128", "", false, "CODE-128:Hello-128",
     "Hello-128"},
    {"Code128Auto", T::bcCode128, "AB12345678cd", "", true, "CODE-128:AB12345678cd",
     "AB12345678cd"},
    {"Codabar", T::bcCodabar, "A40156B", "", false, "Codabar:A40156B", "40156"},
};

// The parameters are case, orientation and resolution; the combination below gives 11 × 4 × 2 = 88
// tests.
class Decode : public testing::TestWithParam<std::tuple<DecodeCase, O, int>> {};

TEST_P(Decode, ReadersReturnTheData) {
    const auto& [c, orientation, ppi] = GetParam();
    auto bc = MakeBarCode(c.Type, c.Data, orientation);
    bc->FAddOnCode = c.AddOn;
    bc->FAutoEncode = c.AutoEncode;
    // At 600 ppi the symbol goes through its metafile, at 300 it is drawn directly, so both
    // drawing paths are read back.
    auto canvas = Render(*bc, ppi);
    // The file name carries case, orientation and resolution so that no two parameter sets write
    // the same file.
    const std::string png =
        (std::filesystem::temp_directory_path() /
         ("korvex_bc_" + std::string(c.Name) + "_" + std::to_string(int(orientation)) + "_" +
          std::to_string(ppi) + ".png"))
            .string();
    canvas->SaveToPng(png);
    if (!c.Zbar.empty()) {
        EXPECT_EQ(Zbar(png), c.Zbar) << png;
    }
    if (!c.ZXing.empty()) {
        EXPECT_EQ(ZXing(png), c.ZXing) << png;
    }
    // A failing case keeps its PNG; its path was streamed with the failure so it can be inspected.
    if (!HasFailure())
        std::filesystem::remove(png);
}

INSTANTIATE_TEST_SUITE_P(Symbologies, Decode,
                         testing::Combine(testing::ValuesIn(kCases),
                                          testing::Values(O::orLeftToRight, O::orRightToLeft,
                                                          O::orTopToBottom, O::orBottomToTop),
                                          testing::Values(300, 600)),
                         [](const testing::TestParamInfo<Decode::ParamType>& info) {
                             // Test names join case name, the orientation's integer value and the
                             // resolution.
                             return std::string(std::get<0>(info.param).Name) + "_o" +
                                    std::to_string(int(std::get<1>(info.param))) + "_" +
                                    std::to_string(std::get<2>(info.param));
                         });

} // namespace
} // namespace korvex
