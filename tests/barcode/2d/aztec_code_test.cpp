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
