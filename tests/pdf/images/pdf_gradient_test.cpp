#include "../writer/pdf_test_support.h"

#include "model/draw_shapes.h"

#include <gmock/gmock.h>

#include <ostream>
#include <regex>
#include <sstream>

namespace korvex {
namespace {

using namespace pdftest;

// Page 1 of a PDF as pixels at 72 dpi (one pixel per point), read from pdftoppm's PPM output.
struct TPagePixels {
    int Width = 0, Height = 0;
    std::string Rgb;
    uint32_t At(int x, int y) const {
        const size_t i = (size_t(y) * size_t(Width) + size_t(x)) * 3;
        return uint32_t(uint8_t(Rgb[i])) << 16 | uint32_t(uint8_t(Rgb[i + 1])) << 8 |
               uint8_t(Rgb[i + 2]);
    }
};

TPagePixels RenderFirstPage(const fs::path& pdf) {
    const fs::path stem = pdf.parent_path() / "page";
    const TToolResult run = RunTool(
        {"pdftoppm", "-r", "72", "-f", "1", "-l", "1", "-singlefile", pdf.string(), stem.string()});
    EXPECT_EQ(run.Status, 0) << run.Output;
    std::istringstream in(ReadFile(stem.string() + ".ppm"));
    std::string magic;
    int maxValue = 0;
    TPagePixels page;
    in >> magic >> page.Width >> page.Height >> maxValue;
    in.get();
    EXPECT_EQ(magic, "P6");
    page.Rgb.assign(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(page.Rgb.size(), size_t(page.Width) * size_t(page.Height) * 3);
    return page;
}

// Within tol in each channel (the image is JPEG-encoded).
::testing::AssertionResult Near(uint32_t actual, uint32_t expected, int tol = 24) {
    for (int shift : {16, 8, 0}) {
        const int a = int((actual >> shift) & 0xFF), e = int((expected >> shift) & 0xFF);
        if (std::abs(a - e) > tol) {
            std::ostringstream text;
            text << std::hex << "pixel " << actual << " is not near " << expected;
            return ::testing::AssertionFailure() << text.str();
        }
    }
    return ::testing::AssertionSuccess();
}

struct TGradientCase {
    const char* Name;
    bool Cell;
    TShapeType Shape;
    TppGradientStyle Style;
    // Probes in points from the box's top-left corner; the box is 144 x 72 points at
    // (72, 72).
    int StartX, StartY, EndX, EndY;
    bool CornerClipped; // the box's top-left pixel stays white
};

// Box colours are given as RGB; TColor is BGR.
constexpr TColor kStart = 0x0000C0; // red 192
constexpr TColor kEnd = 0xC00000;   // blue 192
constexpr uint32_t kStartRgb = 0xC00000, kEndRgb = 0x0000C0;

// Test names instead of a byte dump of the case (which would read its padding).
void PrintTo(const TGradientCase& c, std::ostream* os) {
    *os << c.Name;
}

class PdfGradient : public ::testing::TestWithParam<TGradientCase> {};

TEST_P(PdfGradient, IsAnImageRunningFromStartToEndColourUnderThePen) {
    const TGradientCase& c = GetParam();
    const fs::path file = FreshFolder(std::string("gradient-") + c.Name) / "gradient.pdf";
    auto device = NewDevice(file);
    std::vector<std::unique_ptr<TppPage>> pages;
    pages.push_back(NewPage(1));
    std::unique_ptr<TppDrawShape> shape =
        c.Cell ? std::make_unique<TppDrawTableGridCell>() : std::make_unique<TppDrawShape>();
    shape->FShapeType = c.Shape;
    shape->FBrush.FStyle = TBrushStyle::bsSolid;
    shape->FBrush.FColor = clWhite;
    shape->FGradient.FStyle = c.Style;
    shape->FGradient.FStartColor = kStart;
    shape->FGradient.FEndColor = kEnd;
    shape->FPen.FStyle = c.Cell ? TPenStyle::psClear : TPenStyle::psSolid;
    shape->FPen.FColor = clBlack;
    shape->FPen.FWidth = 4;                       // 3 points: a whole pixel row at 72 dpi
    shape->SetBounds(25400, 25400, 50800, 25400); // 2 x 1 inch at one inch from the corner
    // Rounded shapes have corner ellipses of half an inch.
    shape->FXCornerRound = shape->FYCornerRound = 12700;
    pages.back()->AddDrawCommand(std::move(shape));
    WritePages(*device, pages);
    ExpectQpdfClean(file);

    // One image of the box's size in screen pixels (96 ppi): 192 x 96.
    const TToolResult list = RunTool({"pdfimages", "-list", file.string()});
    ASSERT_EQ(list.Status, 0) << list.Output;
    EXPECT_THAT(list.Output, ::testing::ContainsRegex("image +192 +96 +rgb"));
    EXPECT_EQ(std::count(list.Output.begin(), list.Output.end(), '\n'), 3) << list.Output;

    const TPagePixels page = RenderFirstPage(file);
    ASSERT_GT(page.Width, 72 + 144);
    EXPECT_TRUE(Near(page.At(72 + c.StartX, 72 + c.StartY), kStartRgb));
    EXPECT_TRUE(Near(page.At(72 + c.EndX, 72 + c.EndY), kEndRgb));
    // Inside the box's top-left corner: outside an ellipse's or rounded rectangle's outline.
    EXPECT_EQ(Near(page.At(72, 72), 0xFFFFFF, 8), c.CornerClipped);
    if (!c.Cell) { // the pen is drawn over the picture: the top edge is dark at its middle
        EXPECT_TRUE(Near(page.At(72 + 72, 72), 0x000000, 8));
    }
    // Outside the box the page stays white.
    EXPECT_TRUE(Near(page.At(72 + 150, 72 + 36), 0xFFFFFF, 0));
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, PdfGradient,
    ::testing::Values(TGradientCase{"RectangleHorizontal", false, TShapeType::stRectangle,
                                    TppGradientStyle::gsHorizontal, 3, 36, 140, 36, false},
                      TGradientCase{"EllipseVertical", false, TShapeType::stEllipse,
                                    TppGradientStyle::gsVertical, 72, 4, 72, 68, true},
                      TGradientCase{"RoundRectVertical", false, TShapeType::stRoundRect,
                                    TppGradientStyle::gsVertical, 72, 3, 72, 68, true},
                      TGradientCase{"CellVertical", true, TShapeType::stRectangle,
                                    TppGradientStyle::gsVertical, 72, 2, 72, 69, false},
                      TGradientCase{"CellHorizontal", true, TShapeType::stRectangle,
                                    TppGradientStyle::gsHorizontal, 2, 36, 141, 36, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// A box from damaged data, 100 m square, gets a gradient picture of bounded size.
TEST(PdfGradientLimits, HugeBoxGetsABoundedPicture) {
    const fs::path file = FreshFolder("gradient-huge") / "gradient.pdf";
    auto device = NewDevice(file);
    std::vector<std::unique_ptr<TppPage>> pages;
    pages.push_back(NewPage(1));
    auto shape = std::make_unique<TppDrawShape>();
    shape->FShapeType = TShapeType::stEllipse;
    shape->FPen.FStyle = TPenStyle::psClear;
    shape->FGradient.FStyle = TppGradientStyle::gsHorizontal;
    shape->FGradient.FStartColor = kStart;
    shape->FGradient.FEndColor = kEnd;
    shape->SetBounds(0, 0, 100000000, 100000000);
    pages.back()->AddDrawCommand(std::move(shape));
    WritePages(*device, pages);
    ExpectQpdfClean(file);
    const TToolResult list = RunTool({"pdfimages", "-list", file.string()});
    ASSERT_EQ(list.Status, 0) << list.Output;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(list.Output, m, std::regex("image +(\\d+) +(\\d+) +rgb")))
        << list.Output;
    EXPECT_EQ(m[1].str(), m[2].str());
    EXPECT_LE(std::stoll(m[1].str()) * std::stoll(m[2].str()), 4960LL * 3508LL);
    EXPECT_GE(std::stoll(m[1].str()), 4000);
}

} // namespace
} // namespace korvex
