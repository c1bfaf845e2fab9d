// The MaxiCode draw command: settings reach the encoder, the symbol is sized and fitted as
// configured, and the recorded picture decodes.
#include "barcode/2d/barcode_2d_encoder.h"
#include "barcode/2d/decode_support.h"
#include "barcode/draw_2d_barcode.h"
#include "platform/image/bitmap.h"
#include "platform/image/png_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>

namespace korvex {
namespace {

using test2d::RenderToPng;
using test2d::ZXing;

std::unique_ptr<TppDraw2DBarCode> MaxiCommand(const std::string& data) {
    auto command = std::make_unique<TppDraw2DBarCode>();
    command->FBarCodeType = Tpp2DBarCodeType::bcMaxicode;
    command->FData = data;
    return command;
}

TEST(MaxiCodeCommandTest, AutoScaleFitsTheSymbolIntoALargerBox) {
    auto owned = MaxiCommand("FITTED INTO THE BOX");
    TppDraw2DBarCode& command = *owned;
    command.FMaxiCodeSettings.FmmBarWidth = 500; // a small module: fitting makes it larger
    command.FMaxiCodeSettings.FmmBarHeight = 500;
    command.SetBounds(0, 0, 50000, 40000);
    const std::string png = RenderToPng(command, 300, "Fitted");
    EXPECT_EQ(ZXing(png, "MaxiCode"), "FITTED INTO THE BOX");
    // The symbol and its quiet zones (2.118 mm each) fill the box's height instead of the
    // 15 mm that thirty modules of 0.5 mm would take: 40 mm less 4.236 mm is 422 pixels at
    // 300 ppi.
    std::ifstream in(png, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    const Bitmap picture = DecodePNG(bytes);
    int32_t top = picture.Height(), bottom = -1;
    for (int32_t y = 0; y < picture.Height(); ++y)
        for (int32_t x = 0; x < picture.Width(); ++x)
            if ((picture.Color(x, y) & 0xFFFFFF) != 0xFFFFFF) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    EXPECT_NEAR(bottom - top + 1, 422, 2);
    if (!HasFailure())
        std::filesystem::remove(png);
}

// The reader at hand finds MaxiCode only upright; so a turned symbol is turned back by the
// orientation's angle (in whole pixels, nothing resampled) before it is read. A symbol turned
// the wrong way, or mirrored, does not read.
TEST(MaxiCodeCommandTest, TurnedSymbolReadsWhenTurnedBackUpright) {
    struct TCase {
        TppBarCodeOrientation Orientation;
        int Clockwise; // quarter turns that bring the picture upright again
    };
    for (const TCase& c : {TCase{TppBarCodeOrientation::orRightToLeft, 2},
                           TCase{TppBarCodeOrientation::orTopToBottom, 3},
                           TCase{TppBarCodeOrientation::orBottomToTop, 1}}) {
        auto owned = MaxiCommand("TURNED 2026");
        TppDraw2DBarCode& command = *owned;
        command.FOrientation = c.Orientation;
        command.FAutoSize = true;
        command.CalcBarCodeSize();
        const int32_t side = std::max(command.Width(), command.Height());
        command.SetBounds(0, 0, side, side);
        const int32_t ppi = 300, pixels = int32_t(std::lround(side * ppi / 25400.0));
        RasterCanvas canvas(pixels, pixels, ppi, ppi);
        const std::vector<uint8_t> emf = command.AsMetaFile();
        EmfReader reader(emf);
        EmfPlayer(reader).Play(canvas, TRect{0, 0, pixels, pixels});
        Bitmap picture = canvas.ToBitmap();
        for (int turn = 0; turn < c.Clockwise; ++turn) {
            // A quarter turn clockwise: the left column becomes the top row.
            const int32_t w = picture.Width(), h = picture.Height();
            Bitmap turned(h, w);
            for (int32_t y = 0; y < w; ++y)
                for (int32_t x = 0; x < h; ++x)
                    turned.MutablePixels()[size_t(y) * size_t(h) + size_t(x)] =
                        picture.Pixels()[size_t(h - 1 - x) * size_t(w) + size_t(y)];
            picture = std::move(turned);
        }
        // A white margin around it, as on paper.
        const int32_t margin = ppi / 4;
        Bitmap page(picture.Width() + 2 * margin, picture.Height() + 2 * margin, 0xFFFFFFFF);
        for (int32_t y = 0; y < picture.Height(); ++y)
            for (int32_t x = 0; x < picture.Width(); ++x)
                page.MutablePixels()[size_t(y + margin) * size_t(page.Width()) +
                                     size_t(x + margin)] =
                    picture.Pixels()[size_t(y) * size_t(picture.Width()) + size_t(x)];
        const std::string png =
            (std::filesystem::temp_directory_path() /
             ("korvex_maxi_turned_" + std::to_string(int(c.Orientation)) + ".png"))
                .string();
        const std::vector<uint8_t> bytes = EncodePNG(page);
        std::ofstream(png, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        EXPECT_EQ(ZXing(png, "MaxiCode"), "TURNED 2026")
            << "orientation " << int(c.Orientation) << ", image " << png;
        if (!HasFailure())
            std::filesystem::remove(png);
    }
}

TEST(MaxiCodeCommandTest, SizeErrorsWithoutAutomaticScaling) {
    struct TCase {
        int32_t BarWidth, BarHeight;
        double HorPixelsPerMM, VerPixelsPerMM;
        const char* Message; // nullptr: no error
    };
    const TCase cases[] = {
        {0, 1059, 0, 0, "Horizontal size needs to be specified"},
        {1059, 0, 0, 0, "Vertical size needs to be specified"},
        // Pixels per millimetre stand in for the module size: the nominal 28.14 mm symbol.
        {0, 0, 11.81, 11.81, nullptr},
        {1059, 1059, 0, 0, nullptr},
    };
    for (const TCase& c : cases) {
        auto owned = MaxiCommand("SIZE");
        TppDraw2DBarCode& command = *owned;
        command.FMaxiCodeSettings.FAutoScale = false;
        command.FMaxiCodeSettings.FmmBarWidth = c.BarWidth;
        command.FMaxiCodeSettings.FmmBarHeight = c.BarHeight;
        command.FMaxiCodeSettings.FHorPixelsPerMM = c.HorPixelsPerMM;
        command.FMaxiCodeSettings.FVerPixelsPerMM = c.VerPixelsPerMM;
        try {
            command.CalcBarCodeSize();
            EXPECT_EQ(c.Message, nullptr) << "no error";
            if (c.BarWidth == 0) {
                EXPECT_EQ(command.Width(), 28140 + 2 * command.FMaxiCodeSettings.FmmQuietZone);
            }
            // And it is drawn at that size, readable.
            command.FAutoSize = true;
            const std::string png = RenderToPng(command, 300, "Size" + std::to_string(c.BarWidth));
            EXPECT_EQ(ZXing(png, "MaxiCode"), "SIZE");
            if (!HasFailure())
                std::filesystem::remove(png);
        } catch (const E2DBarcodeError& e) {
            ASSERT_NE(c.Message, nullptr) << e.what();
            EXPECT_STREQ(e.what(), c.Message);
        }
    }
    // Data beyond the symbol.
    EXPECT_THROW(MaxiCommand(std::string(200, 'x'))->CalcBarCodeSize(), E2DBarcodeError);
}

} // namespace
} // namespace korvex
