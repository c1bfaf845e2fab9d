// Drawing the command: what it writes back, what it paints, and data that breaks the rules.
#include "barcode/draw_barcode.h"

#include "barcode/linear/portrait_map.h"
#include "barcode/linear/validation.h"
#include "barcode_fixture.h"
#include "platform/emf/emf_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korvex {
namespace {

using test::MakeBarCode;
using test::Render;
using O = TppBarCodeOrientation;
using T = TppBarCodeType;

constexpr TColorRef kBlack = 0x000000, kWhite = 0xFFFFFF;

// Collects the messages of the process-wide handler while it lives.
class MessageLog {
public:
    // Installs a handler that appends to Messages and keeps the one it replaced, which the
    // destructor restores. The lambda captures this, so the log must outlive every drawing that
    // may report a message.
    MessageLog() {
        FPrevious =
            SetBarCodeMessageHandler([this](const std::string& m) { Messages.push_back(m); });
    }
    ~MessageLog() { SetBarCodeMessageHandler(FPrevious); }
    std::vector<std::string> Messages;

private:
    TBarCodeMessageHandler FPrevious;
};

// Plays the command's metafile onto a canvas of its rectangle at 600 pixels per inch.
std::unique_ptr<RasterCanvas> PlayMetafile(TppDrawBarCode& bc) {
    // The canvas is exactly the command's rectangle with no margin, so pixel positions are
    // relative to that rectangle. Every metafile record must be one the player handles.
    const std::vector<uint8_t> emf = bc.AsMetaFile();
    const EmfReader reader(emf);
    const int32_t width = int32_t(MicronsToPixels(bc.Width(), 600));
    const int32_t height = int32_t(MicronsToPixels(bc.Height(), 600));
    auto canvas = std::make_unique<RasterCanvas>(width, height, 600, 600);
    EmfPlayer player(reader);
    player.Play(*canvas, TRect{0, 0, width, height});
    EXPECT_TRUE(player.Unhandled().empty());
    return canvas;
}

// Counts only exact colour matches; anti-aliased or blended pixels are not counted.
int32_t CountColor(RasterCanvas& canvas, TColorRef color) {
    int32_t count = 0;
    for (int32_t y = 0; y < canvas.Height(); ++y)
        for (int32_t x = 0; x < canvas.Width(); ++x)
            count += canvas.PixelColor(x, y) == color;
    return count;
}

// Each command is drawn three times to show that a check digit is appended once and then kept:
// "9638507" becomes "96385074", never "963850744". An odd-length Int2of5 gains a digit ("12345" to
// "123457"), an even-length one is left as is, and MSI's check digit is drawn but not written
// back.
TEST(DrawBarCode, CheckDigitsAreWrittenBackOnce) {
    const struct {
        T Type;
        const char* Data;
        const char* Written;
    } cases[] = {
        {T::bcUPC_A, "03600029145", "036000291452"},
        {T::bcUPC_E, "042100", "0421001"},
        {T::bcEAN_13, "590123412345", "5901234123457"},
        {T::bcEAN_8, "9638507", "96385074"},
        {T::bcInt2of5, "12345", "123457"},
        {T::bcInt2of5, "123456", "123456"},
        {T::bcMSI, "80523", "80523"},
        // AutoEncode: Start A in front, Code C for the closing pair
        {T::bcCode128, "ABC12",
         "\xC3\x90"
         "ABC\xC3\x8C"
         "12"},
    };
    for (const auto& c : cases) {
        auto bc = MakeBarCode(c.Type, c.Data);
        bc->FAutoEncode = true;
        // Gives the command a rectangle so that AsMetaFile has an area to draw into.
        bc->SetBounds(0, 0, 50000, 20000);
        for (int round = 0; round < 3; ++round) {
            EXPECT_FALSE(bc->AsMetaFile().empty());
            EXPECT_EQ(bc->FData, c.Written) << c.Data << " drawing " << round;
        }
        EXPECT_TRUE(bc->FCodeOK) << c.Data;
    }
}

// Three drawings but one expected message: the invalid data is reported once, and each drawing
// paints only the FColor background with no black pixel.
TEST(DrawBarCode, Code128ErrorIsReportedOnceAndOnlyTheBackgroundIsPainted) {
    MessageLog log;
    auto bc = MakeBarCode(T::bcCode128, "ABC"); // no start character
    bc->FColor = clYellow;
    bc->SetBounds(0, 0, 20000, 10000);
    for (int round = 0; round < 3; ++round) {
        auto canvas = PlayMetafile(*bc);
        EXPECT_EQ(CountColor(*canvas, kBlack), 0) << round;
        EXPECT_GT(CountColor(*canvas, RGB(255, 255, 0)), 0) << round;
    }
    EXPECT_FALSE(bc->FCodeOK);
    ASSERT_EQ(log.Messages.size(), 1u);
    EXPECT_EQ(log.Messages[0], "Code-128 muss mit einem Startcode (#208, #209 or #210) beginnen.");
}

TEST(DrawBarCode, GeometryFollowsTheSymbology) {
    // 10 mil modules at 600 ppi: n = 6.
    const struct {
        T Type;
        const char* Data;
        const char* AddOn;
        int32_t HOffset;
        int32_t Width;
        int32_t BarHeight;
    } cases[] = {
        {T::bcEAN_13, "590123412345", "", 54, 95 * 6 + 108, 484 /* 484.5 to even */},
        {T::bcEAN_13, "590123412345", "12", 54, 95 * 6 + 108 + 20 * 6 + 54,
         484 /* 484.5 to even */},
        {T::bcUPC_A, "03600029145", "", 54, 95 * 6 + 108, 443}, // 18758 microns = 0.7385 inch
        {T::bcPostnet, "12345", "", 0, 32 * 6 + 31 * 8, 75},
        {T::bcIntelligentMail, "01234567094987654321", "", 0, 65 * 6 + 65 * 8, 90},
        {T::bcFIM, "A", "", 0, 18 * 6, 120},
    };
    for (const auto& c : cases) {
        auto bc = MakeBarCode(c.Type, c.Data);
        bc->FAddOnCode = c.AddOn;
        bc->FPrintHumanReadable = false;
        // As in Render, a 1×1 canvas at 600 ppi sizes the symbol before anything is drawn.
        RasterCanvas canvas(1, 1, 600, 600);
        bc->CalcBarCodeSize(canvas);
        // At 6 pixels per module, HOffset 54 is 9 modules before the first bar, and the 108 added
        // to the widths is twice that. The add-on adds its 20 modules plus a 54-pixel gap.
        // Postnet's bars are 6 wide with 8-pixel gaps (6 × 1.375 = 8.25, rounded).
        EXPECT_EQ(bc->HOffset(), c.HOffset) << c.Data;
        EXPECT_EQ(bc->PortraitWidth(), c.Width) << c.Data;
        EXPECT_EQ(bc->PortraitHeight(), c.BarHeight) << c.Data;
    }
}

// With FTransparent the canvas white shows in the quiet zone, but the band under the left digits
// is filled with FColor. That band runs from the end of the 3-module guard to module 45; at least
// half of its 42 × 6 = 252 pixels must be yellow.
TEST(DrawBarCode, BlankedEanTextKeepsTheBackgroundColourWhenTransparent) {
    auto bc = MakeBarCode(T::bcEAN_13, "590123412345");
    bc->FTransparent = true;
    bc->FColor = clYellow;
    const int32_t margin = 10;
    auto canvas = Render(*bc, 600, margin);
    // The quiet zone stays unpainted; the span under the left digits is blanked in Color.
    EXPECT_EQ(canvas->PixelColor(margin + bc->HOffset() / 2, margin + 5), kWhite);
    const int32_t n = 6;
    const int32_t y = margin + bc->BarsBottom() + 1;
    int32_t yellow = 0;
    for (int32_t x = margin + bc->HOffset() + 3 * n; x < margin + bc->HOffset() + 45 * n; ++x)
        yellow += canvas->PixelColor(x, y) == RGB(255, 255, 0);
    EXPECT_GT(yellow, 42 * n / 2);
    // The guard bars reach into the text band, the blanked bars do not.
    EXPECT_EQ(canvas->PixelColor(margin + bc->HOffset() + 1, y), kBlack);
}

// The map's arguments are orientation, origin X and Y, then the rotated width and height.
// Bottom-to-top turns portrait x 40 to 46 into rows 273 to 279. Right-to-left mirrors both axes (x
// 40 to 46 becomes 254 to 260, y 0 to 30 becomes 20 to 50). Top-to-bottom maps x to rows and
// mirrors y into columns 20 to 50.
TEST(DrawBarCode, OrientationsMapBarsAndText) {
    // Bottom to top: a bar from portrait x to x + k ends (exclusive) on row Y + H' - x - 1,
    // a text anchor at portrait x lies on row Y + H' - x.
    const TPortraitMap map{O::orBottomToTop, 10, 20, 50, 300};
    EXPECT_EQ(map.Rect(40, 0, 46, 30), (TRect{10, 20 + 300 - 46 - 1, 40, 20 + 300 - 40 - 1}));
    EXPECT_EQ(map.Text(40, 7), (TPoint{17, 20 + 300 - 40}));
    const TPortraitMap rtl{O::orRightToLeft, 0, 0, 300, 50};
    EXPECT_EQ(rtl.Rect(40, 0, 46, 30), (TRect{254, 20, 260, 50}));
    EXPECT_EQ(rtl.Line(40, 0), (TPoint{259, 50}));
    const TPortraitMap ttb{O::orTopToBottom, 0, 0, 50, 300};
    EXPECT_EQ(ttb.Rect(40, 0, 46, 30), (TRect{20, 40, 50, 46}));

    // Drawn: every bar pixel of the horizontal symbol appears at its mapped place.
    auto ltr = MakeBarCode(T::bcCode39, "K39");
    auto btt = MakeBarCode(T::bcCode39, "K39", O::orBottomToTop);
    // Margin 0 makes canvas coordinates equal the symbol's own, so pixels can be compared
    // directly.
    auto a = Render(*ltr, 300, 0);
    auto b = Render(*btt, 300, 0);
    const int32_t w = ltr->PortraitWidth();
    ASSERT_EQ(b->Height(), w);
    // Samples the middle of the bar height, clear of any text band.
    const int32_t y = ltr->BarsBottom() / 2;
    int32_t bars = 0;
    // Pixel column x is a bar from x to x + 1, which the map puts on row w - (x + 1) - 1. The loop
    // stops before x = w - 1, whose row would be -1.
    for (int32_t x = 0; x + 1 < w; ++x) {
        const bool black = a->PixelColor(x, y) == kBlack;
        bars += black;
        EXPECT_EQ(black, b->PixelColor(y, w - x - 2) == kBlack) << x;
    }
    EXPECT_GT(bars, 0);
}

// For each case the command still produces a valid metafile, keeps FCodeOK true and sends no
// message; only the Bars flag says whether a row was encoded. The add-on "123" has neither add-on
// length, so no add-on row is built. A NaN ratio still draws, while a ratio of 1e30 or a bar width
// of 2,000,000,000 yields no row.
TEST(DrawBarCode, BadInputDrawsNoBarsAndNeverFails) {
    MessageLog log;
    const std::string longText(5000, 'x');
    const struct {
        T Type;
        std::string Data;
        int32_t BarWidth;
        float Ratio;
        bool Bars;
    } cases[] = {
        {T::bcEAN_13, "12AB", 254, 3, false},
        {T::bcUPC_A, "123", 254, 3, false},
        {T::bcUPC_E, "9999999999", 254, 3, false},
        {T::bcCode39, "abc#", 254, 3, false},
        {T::bcCodabar, "A1#B", 254, 3, false},
        {T::bcMSI, "12a", 254, 3, false},
        {T::bcFIM, "Z", 254, 3, false},
        {T::bcIntelligentMail, "123", 254, 3, false},
        {T::bcPostnet, "12a", 254, 3, false},
        {T::bcInt2of5, "1a", 254, 3, false},
        {T::bcEAN_13, "590123412345", 254, 3, true},
        {T::bcCode39, "ABC", 254, std::numeric_limits<float>::quiet_NaN(), true},
        {T::bcCode39, "ABC", 254, 1e30f, false},             // wide modules beyond any row
        {T::bcEAN_13, "590123412345", 2000000000, 3, false}, // narrow modules beyond any row
        {T::bcCode39, "   ", 254, 3, false},
        {T::bcCode128, longText, 254, 3, true}, // far beyond 8,000 columns
    };
    for (const auto& c : cases) {
        auto bc = MakeBarCode(c.Type, c.Data);
        bc->FAutoEncode = true;
        bc->FBarWidth = c.BarWidth;
        bc->FWideBarRatio = c.Ratio;
        bc->FAddOnCode = "123"; // not an add-on length
        bc->SetBounds(0, 0, 60000, 30000);
        const std::vector<uint8_t> emf = bc->AsMetaFile();
        EXPECT_TRUE(EmfReader::IsEnhancedMetafile(emf)) << c.Data.substr(0, 20);
        EXPECT_EQ(!bc->DataBits().empty(), c.Bars) << c.Data.substr(0, 20);
        EXPECT_TRUE(bc->AddOnDataBits().empty());
        EXPECT_TRUE(bc->FCodeOK) << c.Data.substr(0, 20);
    }
    EXPECT_TRUE(log.Messages.empty());
    auto longBar = MakeBarCode(T::bcCode128, longText);
    longBar->FAutoEncode = true;
    RasterCanvas canvas(1, 1, 600, 600);
    longBar->CalcBarCodeSize(canvas);
    // At 6 pixels per module the long text is start B, 5000 data characters and the check
    // character, 11 modules each, plus the 13-module stop: 5002 × 66 + 78 = 330,210.
    EXPECT_EQ(longBar->DataBits().size(), (1 + 5000 + 1) * 11 * 6 + 13 * 6);
}

// With FCodeOK already false nothing is encoded, so even the bearer bars stay unpainted and FData
// keeps its missing check digit.
TEST(DrawBarCode, StoredCodeOkFalsePaintsTheBackgroundOnly) {
    auto bc = MakeBarCode(T::bcEAN_13, "590123412345");
    bc->FCodeOK = false;
    bc->FColor = clYellow;
    bc->FBearerBars = true;
    bc->SetBounds(0, 0, 20000, 10000);
    auto canvas = PlayMetafile(*bc);
    EXPECT_EQ(CountColor(*canvas, kBlack), 0);
    EXPECT_GT(CountColor(*canvas, RGB(255, 255, 0)), 0);
    EXPECT_EQ(bc->FData, "590123412345"); // not encoded, nothing written back
}

// Right alignment puts the symbol against the rectangle's right edge. The column just left of the
// symbol's first column is white, and the first column is black, the start character's opening
// bar.
TEST(DrawBarCode, MetafileIsTheCommandsRectangleAtPrinterResolution) {
    auto bc = MakeBarCode(T::bcCode128, "\xC3\x91"
                                        "Korvex");
    bc->SetBounds(0, 0, 80000, 20000);
    bc->FAlignBarCode = TppAlignHorizontalType::ahRight;
    auto played = PlayMetafile(*bc);
    RasterCanvas& canvas = *played;
    const int32_t width = canvas.Width();
    // Right aligned: the last bar column (the stop's final bar) is the rectangle's last.
    const int32_t y = bc->BarsBottom() / 2;
    EXPECT_EQ(canvas.PixelColor(width - 1, y), kBlack);
    EXPECT_EQ(canvas.PixelColor(width - bc->PortraitWidth() - 1, y), kWhite);
    EXPECT_EQ(canvas.PixelColor(width - bc->PortraitWidth(), y), kBlack);
}

} // namespace
} // namespace korvex
