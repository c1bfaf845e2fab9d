// Symbols at their stored default sizes stay readable on a 96 ppi screen, in every orientation.
#include "barcode/2d/decode_support.h"
#include "barcode/draw_2d_barcode.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace korvex {
namespace {

using test2d::RenderToPng;
using test2d::ZXing;

struct TScreenCase {
    const char* Name;
    Tpp2DBarCodeType Type;
    std::string Data;
};

class ScreenResolutionTest : public testing::TestWithParam<TScreenCase> {};

TEST_P(ScreenResolutionTest, DefaultSizedSymbolDecodesAt96Ppi) {
    const TScreenCase& c = GetParam();
    for (TppBarCodeOrientation orientation :
         {TppBarCodeOrientation::orLeftToRight, TppBarCodeOrientation::orRightToLeft,
          TppBarCodeOrientation::orTopToBottom, TppBarCodeOrientation::orBottomToTop}) {
        // MaxiCode is read upright only by the reader at hand.
        if (c.Type == Tpp2DBarCodeType::bcMaxicode &&
            orientation != TppBarCodeOrientation::orLeftToRight)
            continue;
        TppDraw2DBarCode command;
        command.FBarCodeType = c.Type;
        command.FData = c.Data;
        command.FOrientation = orientation;
        command.FAutoSize = true;
        command.CalcBarCodeSize();
        // A square box holds the symbol in every orientation.
        const int32_t side = std::max(command.Width(), command.Height());
        command.SetBounds(0, 0, side, side);
        const std::string name = std::string(c.Name) + std::to_string(int(orientation));
        const std::string png = RenderToPng(command, 96, name);
        // The reader of choice for Data Matrix is dmtxread.
        const bool dataMatrix = c.Type == Tpp2DBarCodeType::bcDataMatrix;
        EXPECT_EQ(dataMatrix ? test2d::Decoded({"dmtxread", "-N1", png}) : ZXing(png), c.Data)
            << c.Name << " orientation " << int(orientation);
        if (!HasFailure())
            std::filesystem::remove(png);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Symbols, ScreenResolutionTest,
    testing::Values(TScreenCase{"QRCode", Tpp2DBarCodeType::bcQRCode, "Klasse 9b, Zeugnis 2026"},
                    TScreenCase{"DataMatrix", Tpp2DBarCodeType::bcDataMatrix, "AZ-9b-2026-117"},
                    TScreenCase{"Aztec", Tpp2DBarCodeType::bcAztecCode, "Aztec 2026"},
                    TScreenCase{"PDF417", Tpp2DBarCodeType::bcPDF417, "AZ 9b/2026/117"},
                    TScreenCase{"MaxiCode", Tpp2DBarCodeType::bcMaxicode, "SCREEN 96"}),
    [](const testing::TestParamInfo<TScreenCase>& info) { return std::string(info.param.Name); });

} // namespace
} // namespace korvex
