/*
 * Tests the two-dimensional encoders and the barcode drawing command. A known QR example checks
 * the check words and the symbol size, and a parameterised table checks each encoder's error
 * message word for word. Direct painting onto a raster canvas checks which symbology follows the
 * command's colour. AutoScale is checked for writing the module size back into the settings. The
 * upside-down orientation is rendered through the metafile player and compared pixel by pixel with
 * the upright picture.
 */
#include "barcode/2d/barcode_2d_encoder.h"
#include "barcode/2d/data_matrix.h"
#include "barcode/2d/decode_support.h"
#include "barcode/2d/qr_code.h"
#include "barcode/2d/reed_solomon.h"
#include "barcode/draw_2d_barcode.h"
#include "platform/canvas/raster_canvas.h"
#include "platform/emf/emf_player.h"
#include "platform/emf/emf_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

namespace korvex {
namespace {

// Gives fixed digits: digit i is (7i + 3) mod 10, so the string starts 3, 0, 7, 4, 1, 8 and
// repeats every ten.
std::string Digits(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s.push_back(char('0' + (i * 7 + 3) % 10));
    return s;
}

using enum Tpp2DBarCodeType;
using enum TppBarCodeOrientation;

// The worked example of the QR standard: "01234567", version 1-M.
TEST(QRCodeTest, CheckWordsOfThePublishedExample) {
    const std::vector<uint32_t> data = {16,  32, 12,  86, 97,  128, 236, 17,
                                        236, 17, 236, 17, 236, 17,  236, 17};
    const TGaloisField field(8, 0x11D);
    // The expected ten check words must follow exactly from these sixteen data words; then the
    // encoder's own numeric symbol for the same text must have the 21-module side.
    EXPECT_EQ(field.CheckWords(data, 10, 0),
              (std::vector<uint32_t>{165, 36, 212, 193, 237, 54, 199, 135, 44, 85}));
    TQROptions options;
    options.Mode = TQRMode::Numeric;
    const TModuleMatrix m = EncodeQRCode("01234567", options);
    EXPECT_EQ(m.Width(), 21);
}

// Name becomes the test's name through the generator lambda at the end of the instantiation, so
// each name must be unique and a valid identifier.
struct TErrorCase {
    const char* Name;
    std::function<void()> Encode;
    std::string Message;
};

class EncoderErrorTest : public testing::TestWithParam<TErrorCase> {};

// Passes only when Encode throws EKorvexError with exactly the expected text; googletest reports
// any other exception as a failure.
TEST_P(EncoderErrorTest, RaisesTheEncodersMessage) {
    try {
        GetParam().Encode();
        FAIL() << "no error raised";
    } catch (const EKorvexError& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().Message);
    }
}

// Version 0 is the automatic case in the first error entry; 1 and 11 are fixed versions.
TQROptions QR(int32_t version, TQRMode mode = TQRMode::Byte) {
    TQROptions o;
    o.Version = version;
    o.Mode = mode;
    return o;
}

// Columns and rows of 0 leave the size to the encoder; the table fixes them to 10x10 and 11x10 for
// the size errors.
TDataMatrixOptions DM(TDataMatrixEncodation e, int32_t columns = 0, int32_t rows = 0) {
    TDataMatrixOptions o;
    o.Encodation = e;
    o.Columns = columns;
    o.Rows = rows;
    return o;
}

INSTANTIATE_TEST_SUITE_P(
    Errors, EncoderErrorTest,
    testing::Values(
        TErrorCase{"QRAutomaticBeyondVersion10", [] { EncodeQRCode(std::string(214, 'a'), QR(0)); },
                   "QRCode: Code Version not supported."},
        TErrorCase{"QRGivenVersion11", [] { EncodeQRCode("a", QR(11)); },
                   "QRCode: Code Version not supported."},
        TErrorCase{"QRDataBeyondGivenVersion",
                   [] { EncodeQRCode(Digits(35), QR(1, TQRMode::Numeric)); },
                   "QRCode: Insufficient Code Version/ECC Level"},
        TErrorCase{"DMX12LowerCase",
                   [] { EncodeDataMatrix("AB7a", DM(TDataMatrixEncodation::X12)); },
                   "Barcode Creation Error: Cannot encode char a in X12"},
        TErrorCase{"DMTooLongForSize",
                   [] { EncodeDataMatrix("ABCDEFG", DM(TDataMatrixEncodation::ASCII, 10, 10)); },
                   "Barcode Creation Error: Barcode too long for 10x10"},
        TErrorCase{"DMInvalidSize",
                   [] { EncodeDataMatrix("A", DM(TDataMatrixEncodation::ASCII, 11, 10)); },
                   "Barcode Creation Error: Invalid Size 11x10"},
        TErrorCase{
            "DMBeyondLargest",
            [] { EncodeDataMatrix(std::string(1559, 'a'), DM(TDataMatrixEncodation::ASCII)); },
            "Barcode Creation Error: EncMake: Invalid Length (too long)"}),
    [](const testing::TestParamInfo<TErrorCase>& info) { return std::string(info.param.Name); });

// Direct painting: Data Matrix modules are black whatever Color says, QR Code's follow it.
TEST(Draw2DBarCodeTest, ModuleColour) {
    // Each symbology is drawn in red on a 400 by 400 canvas at 300 ppi, and exact red and black
    // pixels are counted.
    for (auto type : {bcQRCode, bcDataMatrix}) {
        TppDraw2DBarCode command;
        command.FBarCodeType = type;
        command.FData = "colour";
        command.FColor = clRed;
        command.FAutoSize = true;
        command.CalcBarCodeSize();
        RasterCanvas canvas(400, 400, 300, 300);
        command.DrawBarCode(canvas, 0, 0);
        int red = 0, black = 0;
        for (int32_t y = 0; y < 400; ++y)
            for (int32_t x = 0; x < 400; ++x) {
                const TColorRef c = canvas.PixelColor(x, y);
                red += c == RGB(255, 0, 0);
                black += c == RGB(0, 0, 0);
            }
        if (type == bcQRCode) {
            // A threshold of 100 pixels makes sure a real symbol was painted, not a few stray
            // pixels.
            EXPECT_GT(red, 100);
            EXPECT_EQ(black, 0);
        } else {
            EXPECT_EQ(red, 0);
            EXPECT_GT(black, 100);
        }
    }
}

// AutoScale fits the module size to the command's box and writes it back; with AutoSize the
// stored module size stays.
TEST(Draw2DBarCodeTest, AutoScaleWritesTheModuleSizeBack) {
    for (bool autoSize : {false, true}) {
        TppDraw2DBarCode command;
        command.FBarCodeType = bcQRCode;
        command.FData = "scale"; // version 1: 21 modules
        command.FAutoScale = true;
        command.FAutoSize = autoSize;
        command.SetBounds(0, 0, 30000, 40000);
        ASSERT_FALSE(command.AsMetaFile().empty());
        // Without AutoSize: (30000 - 1059) / 21 = 28941 / 21 = 1378 by integer division.
        EXPECT_EQ(command.FQRCodeSettings.FmmModuleSize, autoSize ? 1059 : (30000 - 1059) / 21);
    }
    TppDraw2DBarCode dm;
    dm.FBarCodeType = bcDataMatrix;
    dm.FData = "sc"; // 12x12 in Base256
    dm.FAutoScale = true;
    // The smaller side decides: 12000 / 12 = 1000 microns per module.
    dm.SetBounds(0, 0, 24000, 12000); // square symbol in a wide box: the height decides
    dm.AsMetaFile();
    EXPECT_EQ(dm.FDataMatrixSettings.FmmModuleSize, 12000 / 12);
}

// Upside down, the picture point (x, y) lands on (W - x, H - y).
TEST(Draw2DBarCodeTest, RightToLeftTurnsThePictureOver) {
    TppDraw2DBarCode command;
    command.FBarCodeType = bcQRCode;
    command.FData = "180";
    command.FAutoSize = true;
    command.CalcBarCodeSize();
    auto render = [&](TppBarCodeOrientation orientation) {
        command.FOrientation = orientation;
        const auto emf = command.AsMetaFile();
        // Converts microns to pixels at 600 ppi, with 25400 microns to the inch: 12700 microns
        // give 300 pixels.
        const int32_t w = int32_t(std::lround(command.Width() * 600 / 25400.0));
        const int32_t h = int32_t(std::lround(command.Height() * 600 / 25400.0));
        // Each call returns its own canvas, so the upright and turned pictures can be compared
        // after both renders.
        auto canvas = std::make_unique<RasterCanvas>(w, h, 600, 600);
        EmfReader reader(emf);
        EmfPlayer(reader).Play(*canvas, TRect{0, 0, w, h});
        return canvas;
    };
    auto upright = render(orLeftToRight);
    auto turned = render(orRightToLeft);
    const int32_t w = upright->Width(), h = upright->Height();
    int mismatches = 0, dark = 0;
    // The two-pixel border keeps w - x and h - y inside the canvas; at x = 0, w - x would be w,
    // one past the last column.
    for (int32_t y = 2; y < h - 2; ++y)
        for (int32_t x = 2; x < w - 2; ++x) {
            // A colour of 0 is RGB(0, 0, 0), black.
            const bool a = upright->PixelColor(x, y) == 0;
            dark += a;
            // One pixel of slack for the exclusive right and bottom edges of the filled rects.
            if (a && turned->PixelColor(w - x, h - y) != 0 &&
                turned->PixelColor(w - 1 - x, h - 1 - y) != 0)
                ++mismatches;
        }
    // Over 1000 dark pixels proves the upright picture holds a symbol, so zero mismatches is not
    // empty.
    EXPECT_GT(dark, 1000);
    EXPECT_EQ(mismatches, 0);
}

} // namespace
} // namespace korvex
