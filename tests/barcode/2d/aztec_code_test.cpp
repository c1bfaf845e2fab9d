#include "barcode/2d/aztec_code.h"
#include "barcode/2d/barcode_2d_encoder.h"
#include "decode_support.h"
#include "platform/core/text.h"

#include <gtest/gtest.h>

#include <functional>

namespace korvex {
namespace {

using namespace test2d;

std::string Letters(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s.push_back(char('A' + (i * 7) % 26));
    return s;
}

// Every byte of the ANSI code page that has a character.
std::string AllBytes() {
    std::string s;
    for (int c = 1; c < 256; ++c)
        if (c != 0x81 && c != 0x8D && c != 0x8F && c != 0x90 && c != 0x9D)
            s.push_back(char(c));
    return s;
}

const std::string kMixedText =
    "Invoice #4711, due 2026-12-13: 1.234,50 EUR (net) / a@b.example ~ {ok}\r\nThanks!";

struct TAztecDecodeCase {
    const char* Name;
    std::string Data;     // UTF-8, as stored in the command
    std::string Expected; // the decoded bytes (the system's ANSI code page)
    bool Compact = false;
    int32_t Layers = 0;
    int32_t ErrorCorrection = 0;
    TppBarCodeOrientation Orientation = TppBarCodeOrientation::orLeftToRight;
    int32_t Size = 0; // modules per side the symbol must have; 0 = any
};

class AztecDecodeTest : public testing::TestWithParam<TAztecDecodeCase> {};

TEST_P(AztecDecodeTest, ZXingReadsTheRenderedSymbol) {
    const TAztecDecodeCase& c = GetParam();
    ASSERT_TRUE(HaveTool("ZXingReader")) << "ZXingReader is needed";
    TppDraw2DBarCode command;
    command.FBarCodeType = Tpp2DBarCodeType::bcAztecCode;
    command.FData = c.Data;
    command.FOrientation = c.Orientation;
    command.FAztecCodeSettings.FCompact = c.Compact;
    command.FAztecCodeSettings.FLayers = c.Layers;
    command.FAztecCodeSettings.FErrorCorrection = c.ErrorCorrection;
    command.FAztecCodeSettings.FmmModuleSize = 600;
    command.FAutoSize = true;
    command.CalcBarCodeSize();
    if (c.Size > 0) { // no quiet zone: the width is the modules alone
        EXPECT_EQ(command.Width(), c.Size * 600);
    }

    for (int32_t ppi : {300, 600}) {
        const std::string png =
            RenderToPng(command, ppi, std::string("aztec_") + c.Name + std::to_string(ppi));
        EXPECT_EQ(RunTool("ZXingReader -bytes '" + png + "'"), c.Expected)
            << c.Name << " at " << ppi;
        if (!HasFailure())
            std::filesystem::remove(png);
    }
}

using enum TppBarCodeOrientation;
INSTANTIATE_TEST_SUITE_P(
    Symbols, AztecDecodeTest,
    testing::Values(
        TAztecDecodeCase{"Upper", "HELLO WORLD", "HELLO WORLD", false, 0, 0, orLeftToRight, 15},
        TAztecDecodeCase{"MixedSets", kMixedText, kMixedText},
        TAztecDecodeCase{"AnsiAndControl", "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC\x01\x1B|x",
                         "Gr\xFC\xDF \x80\x01\x1B|x"},
        TAztecDecodeCase{"EveryByte", Cp1252ToUtf8(AllBytes()), AllBytes()},
        // Long binary shifts need the 11-bit length; 12-bit words from 23 layers on.
        TAztecDecodeCase{"LongBinary", Cp1252ToUtf8(std::string(600, '\xE9')),
                         std::string(600, '\xE9')},
        TAztecDecodeCase{"TwelveBitWords", Letters(2400), Letters(2400)},
        TAztecDecodeCase{"CompactTwoLayers", "AB", "AB", true, 2, 0, orLeftToRight, 19},
        TAztecDecodeCase{"FullOneLayer", "AB", "AB", false, 1, 0, orLeftToRight, 19},
        TAztecDecodeCase{"FullSixLayers", "AB", "AB", false, 6, 0, orLeftToRight, 41},
        // A compact request beyond four layers is a full-range symbol of that many layers.
        TAztecDecodeCase{"CompactSixBecomesFull", "AB", "AB", true, 6, 0, orLeftToRight, 41},
        TAztecDecodeCase{"HighCorrection", kMixedText, kMixedText, false, 0, 90},
        TAztecDecodeCase{"Turned90", kMixedText, kMixedText, false, 0, 0, orTopToBottom},
        TAztecDecodeCase{"Turned180", kMixedText, kMixedText, false, 0, 0, orRightToLeft},
        TAztecDecodeCase{"Turned270", kMixedText, kMixedText, false, 0, 0, orBottomToTop}),
    [](const testing::TestParamInfo<TAztecDecodeCase>& info) {
        return std::string(info.param.Name);
    });

// The automatic size: compact symbols up to four layers, then full range from four layers; more
// check words make a larger symbol.
TEST(AztecCodeTest, AutomaticSizeFollowsDataAndCorrection) {
    struct TCase {
        size_t Length;
        int32_t Percent;
        int32_t Side;
    };
    // 5 bits a letter and 33% + 11 bits of checks: 13 letters fill one compact layer (102 bits
    // in 6-bit words), 90 letters overflow four compact layers (608 bits).
    for (const TCase& c : {TCase{13, 33, 15}, TCase{15, 33, 19}, TCase{70, 33, 27},
                           TCase{90, 33, 31}, TCase{8, 200, 19}}) {
        TAztecOptions options;
        options.ErrorCorrection = c.Percent;
        const TModuleMatrix m = EncodeAztecCode(Letters(c.Length), options);
        EXPECT_EQ(m.Width(), c.Side) << c.Length << " letters at " << c.Percent << "%";
        EXPECT_EQ(m.Height(), m.Width());
    }
    EXPECT_TRUE(EncodeAztecCode("", TAztecOptions{}).Empty());
}

struct TAztecErrorCase {
    const char* Name;
    std::string Data;
    int32_t Layers;
    std::string Message;
};

class AztecErrorTest : public testing::TestWithParam<TAztecErrorCase> {};

TEST_P(AztecErrorTest, RaisesTheEncodersMessage) {
    const TAztecErrorCase& c = GetParam();
    TAztecOptions options;
    options.Layers = c.Layers;
    try {
        EncodeAztecCode(c.Data, options);
        FAIL() << "no error raised";
    } catch (const EKorvexError& e) {
        EXPECT_EQ(std::string(e.what()), c.Message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Errors, AztecErrorTest,
    testing::Values(TAztecErrorCase{"CompactFiveLayers", "A", -5, "Illegal value -5 for layers"},
                    TAztecErrorCase{"ThirtyThreeLayers", "A", 33, "Illegal value 33 for layers"},
                    TAztecErrorCase{"BeyondCompactLayer", Letters(40), -1,
                                    "Data to large for user specified compact layer"},
                    TAztecErrorCase{"BeyondLayer", Letters(400), 3,
                                    "Data to large for user specified layer"},
                    TAztecErrorCase{"BeyondLargest", std::string(2000, '\xE9'), 0,
                                    "Data too large for an Aztec code"}),
    [](const testing::TestParamInfo<TAztecErrorCase>& info) {
        return std::string(info.param.Name);
    });

// AutoScale fits the module size to the smaller side of the box, without a quiet zone, and
// writes it back into the settings.
TEST(AztecCodeTest, AutoScaleWritesTheModuleSizeBack) {
    TppDraw2DBarCode command;
    command.FBarCodeType = Tpp2DBarCodeType::bcAztecCode;
    command.FData = "HELLO WORLD"; // compact, one layer: 15 modules
    command.FAutoScale = true;
    command.SetBounds(0, 0, 30000, 24000);
    ASSERT_FALSE(command.AsMetaFile().empty());
    EXPECT_EQ(command.FAztecCodeSettings.FmmModuleSize, 24000 / 15);
}

} // namespace
} // namespace korvex
