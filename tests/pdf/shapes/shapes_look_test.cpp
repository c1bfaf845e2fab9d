// Shapes, lines, pictures, grids and turned texts look the same on our raster (the preview,
// `render`) and in our PDF as poppler draws it: per object the ink's box within a pixel, the
// dominant colour and how much of the box is ink, at 96 and at 300 dpi.

#include "look_support.h"

#include "barcode/draw_barcode.h"
#include "model/draw_shapes.h"
#include "model/draw_text.h"
#include "model/own_commands.h"
#include "platform/image/bitmap.h"
#include "platform/image/picture.h"

#include <functional>
#include <ostream>

namespace korvex::looktest {
namespace {

constexpr int32_t kMm = 1000;
// Every case's object lies in this box of a 60 x 40 mm page; the region looked at is the box
// and 3 mm around it.
constexpr int32_t kLeft = 10 * kMm, kTop = 10 * kMm, kWidth = 40 * kMm, kHeight = 20 * kMm;
constexpr int32_t kMargin = 3 * kMm;

std::unique_ptr<TppPage> SmallPage() {
    auto page = std::make_unique<TppPage>();
    page->FAbsolutePageNo = page->FAbsolutePageCount = page->FPageNo = 1;
    page->FFinal = true;
    TppPrinterSetup& setup = page->PrinterSetup();
    setup.SetmmPaperWidth(60 * kMm);
    setup.SetmmPaperHeight(40 * kMm);
    setup.SetmmMargins(0, 0, 0, 0);
    return page;
}

template <typename T>
T& Add(TppPage& page, int32_t left = kLeft, int32_t top = kTop, int32_t width = kWidth,
       int32_t height = kHeight) {
    auto command = std::make_unique<T>();
    command->SetBounds(left, top, width, height);
    return static_cast<T&>(*page.AddDrawCommand(std::move(command)));
}

TppDrawShape& AddShape(TppPage& page, TShapeType type, TColor brush, TBrushStyle style,
                       TColor pen = clBlack, int32_t penWidth = 1) {
    auto& shape = Add<TppDrawShape>(page);
    shape.FShapeType = type;
    shape.FBrush.FColor = brush;
    shape.FBrush.FStyle = style;
    shape.FPen.FColor = pen;
    shape.FPen.FWidth = penWidth;
    return shape;
}

void SetPicture(TPictureData& data, const Bitmap& bitmap) {
    const std::vector<uint8_t> payload = Picture::FromBitmap(bitmap).PictureData();
    const size_t nameLength = payload.at(0);
    data.SetGraphic(std::string(payload.begin() + 1, payload.begin() + 1 + long(nameLength)),
                    std::vector<uint8_t>(payload.begin() + 1 + long(nameLength), payload.end()));
}

// A transparent 40 x 20 pixel picture over a yellow block: `outer` all round and a blue
// square in the middle; the page shows through the pixels of the transparent colour.
void AddPictureOverBlock(TppPage& page, uint32_t outerRgb, TColor transparentColor) {
    auto& block = Add<TppDrawShape>(page);
    block.FBrush.FColor = clYellow;
    block.FPen.FStyle = TPenStyle::psClear;
    Bitmap bitmap(40, 20, 0xFF000000 | outerRgb);
    for (int32_t y = 6; y < 14; ++y)
        for (int32_t x = 16; x < 24; ++x)
            bitmap.MutablePixels()[size_t(y) * 40 + size_t(x)] = 0xFF0000FF;
    auto& image = Add<TppDrawImage>(page);
    SetPicture(image.FPicture, bitmap);
    image.FStretch = true;
    image.FTransparent = true;
    image.FTransparentColor = transparentColor;
}

void AddTurnedText(TppDrawText& text, int32_t angle) {
    text.FText = "Gedreht";
    text.FFont.FName = "Arial";
    text.FFont.FSize = 14;
    text.FFont.FColor = clNavy;
    text.FTransparent = true;
    text.FAngle = angle;
    text.FBorder.SetVisible(true);
    text.FBorder.SetBorderPositions(bpLeft | bpTop | bpRight | bpBottom);
    text.FBorder.FWeight = 1.5f;
    text.FBorder.FmmPadding = 2 * kMm;
    text.FBorder.FColor = clMaroon;
}

struct TLookCase {
    const char* Name;
    std::function<void(TppPage&)> Build;
    // Looked at separately besides the whole region: a rectangle in microns, or none.
    int32_t InnerLeft = 0, InnerTop = 0, InnerWidth = 0, InnerHeight = 0;
    TTolerance Tolerance{};
};

void PrintTo(const TLookCase& c, std::ostream* os) {
    *os << c.Name;
}

const TLookCase kCases[] = {
    {"CircleFilledRed",
     [](TppPage& p) { AddShape(p, TShapeType::stCircle, clRed, TBrushStyle::bsSolid); }},
    // A 3-point outline is 12 whole pixels at 300 dpi, centred on the box's last pixel, while
    // PDF strokes 12.5 pixels centred on the box's edge: the outer edges may part by 1.5 pixels
    // there (a tenth of a millimetre).
    {"SquareOutlineBlueThickPen",
     [](TppPage& p) {
         AddShape(p, TShapeType::stSquare, clWhite, TBrushStyle::bsClear, clBlue, 4);
     },
     0, 0, 0, 0, TTolerance{2, 48, -1}},
    {"RoundSquareGreen",
     [](TppPage& p) {
         auto& s = AddShape(p, TShapeType::stRoundSquare, clGreen, TBrushStyle::bsSolid);
         s.FXCornerRound = s.FYCornerRound = 8 * kMm;
     },
     // The corner's curve alone: the box's top-left 4 mm.
     kLeft, kTop, 4 * kMm, 4 * kMm},
    {"RoundRectangleCornersAsStored",
     [](TppPage& p) {
         auto& s = AddShape(p, TShapeType::stRoundRect, clTeal, TBrushStyle::bsSolid);
         s.FXCornerRound = 16 * kMm;
         s.FYCornerRound = 10 * kMm;
     },
     kLeft, kTop, 8 * kMm, 5 * kMm},
    {"DashedLineKeepsItsDashLength",
     [](TppPage& p) {
         auto& line = Add<TppDrawLine>(p);
         line.FPen.FStyle = TPenStyle::psDash;
         line.FPen.FColor = clRed;
         line.FWeight = 1;
         line.FLinePosition = TppLinePositionType::lpTop;
     },
     // The first dash and the gap after it.
     kLeft, kTop, 6 * kMm, 2 * kMm},
    {"DottedBorderOfAHatchedCell",
     [](TppPage& p) {
         auto& cell = Add<TppDrawTableGridCell>(p);
         cell.FBrush.FStyle = TBrushStyle::bsClear;
         cell.FPen.FStyle = TPenStyle::psSolid;
         cell.FBorder.SetVisible(true);
         cell.FBorder.SetBorderPositions(bpLeft | bpTop | bpRight | bpBottom);
         cell.FBorder.FStyle = TPenStyle::psDot;
         cell.FBorder.FWeight = 1;
         cell.FBorder.FColor = clGreen;
     },
     kLeft, kTop, 3 * kMm, 1 * kMm},
    {"HatchCrossRed",
     [](TppPage& p) {
         AddShape(p, TShapeType::stRectangle, clRed, TBrushStyle::bsCross, clBlack, 1).FPen.FStyle =
             TPenStyle::psClear;
     }},
    {"HatchForwardDiagonalBlueInEllipse",
     [](TppPage& p) {
         AddShape(p, TShapeType::stEllipse, clBlue, TBrushStyle::bsFDiagonal, clBlue, 1);
     },
     kLeft + 12 * kMm, kTop + 5 * kMm, 16 * kMm, 10 * kMm},
    {"TableCellHatchedVertical",
     [](TppPage& p) {
         auto& cell = Add<TppDrawTableGridCell>(p);
         cell.FBrush.FStyle = TBrushStyle::bsVertical;
         cell.FBrush.FColor = clPurple;
         cell.FPen.FStyle = TPenStyle::psClear;
     }},
    {"CellCoveredByAMergedNeighbourDrawsNothing",
     [](TppPage& p) {
         auto& cell = Add<TppDrawTableGridCell>(p);
         cell.FBrush.FColor = clRed;
         cell.FRowSpan = 0;
     }},
    {"SelectedCellKeepsItsBrush",
     [](TppPage& p) {
         auto& cell = Add<TppDrawTableGridCell>(p);
         cell.FBrush.FColor = clOlive;
         cell.FSelected = true;
     }},
    {"CellBorderWithClearPenAndBrush",
     [](TppPage& p) {
         auto& cell = Add<TppDrawTableGridCell>(p);
         cell.FBrush.FStyle = TBrushStyle::bsClear;
         cell.FPen.FStyle = TPenStyle::psClear;
         cell.FBorder.SetVisible(true);
         cell.FBorder.SetBorderPositions(bpLeft | bpBottom);
         cell.FBorder.FWeight = 2;
         cell.FBorder.FColor = clBlue;
     },
     0, 0, 0, 0, TTolerance{1, 48, -1}},
    {"DoubleLineOfPenWidthZero",
     [](TppPage& p) {
         auto& line = Add<TppDrawLine>(p);
         line.FPen.FWidth = 0;
         line.FWeight = 1;
         line.FLineStyle = TppLineStyleType::lsDouble;
         line.FLinePosition = TppLinePositionType::lpBottom;
     },
     0, 0, 0, 0, TTolerance{1, 48, -1}},
    {"InsideFrameEllipse",
     [](TppPage& p) {
         auto& s = AddShape(p, TShapeType::stEllipse, clWhite, TBrushStyle::bsClear, clGreen, 8);
         s.FPen.FStyle = TPenStyle::psInsideFrame;
     },
     0, 0, 0, 0, TTolerance{1, 48, -1}},
    {"PictureInsideItsBorder",
     [](TppPage& p) {
         auto& image = Add<TppDrawImage>(p);
         SetPicture(image.FPicture, Bitmap(40, 20, 0xFFFF8000));
         image.FStretch = true;
         image.FBorder.SetVisible(true);
         image.FBorder.SetBorderPositions(bpLeft | bpTop | bpRight | bpBottom);
         image.FBorder.FWeight = 3;
         image.FBorder.FmmPadding = 1 * kMm;
         image.FBorder.FColor = clBlack;
     },
     // Border and padding at the left: black, then white, then mostly the picture.
     kLeft, kTop + 5 * kMm, 5 * kMm, 10 * kMm, TTolerance{1, 48, 0.15}},
    {"PictureNamedWithBlanksBracketsAndSlashes",
     [](TppPage& p) {
         auto& image = Add<TppDrawImage>(p);
         SetPicture(image.FPicture, Bitmap(40, 20, 0xFF2E7D32));
         image.FStretch = true;
         image.FImageName = "Logo (neu) 1/2 #3";
     }},
    {"LineWithClearPenLeavesNoMark",
     [](TppPage& p) {
         auto& line = Add<TppDrawLine>(p);
         line.FPen.FStyle = TPenStyle::psClear;
         line.FWeight = 3;
     }},
    {"PictureTransparentFixedRed", [](TppPage& p) { AddPictureOverBlock(p, 0xFF0000, clRed); },
     kLeft, kTop, 15 * kMm, kHeight},
    {"PictureTransparentNoneTakesTheBottomLeftPixel",
     [](TppPage& p) { AddPictureOverBlock(p, 0x00FF00, clNone); }, kLeft, kTop, 15 * kMm, kHeight},
    {"GridOverAYellowBlock",
     [](TppPage& p) {
         auto& block = Add<TppDrawShape>(p, kLeft - 2 * kMm, kTop - 2 * kMm, kWidth + 4 * kMm,
                                         kHeight + 4 * kMm);
         block.FBrush.FColor = clYellow;
         block.FPen.FStyle = TPenStyle::psClear;
         auto& grid = Add<TDrawSimpleGrid>(p);
         grid.FColCount = 4;
         grid.FRowCount = 2;
         grid.FTransparent = true;
         grid.FPen.FWidth = 3;
         grid.FPen.FColor = clNavy;
     },
     // The grid's top-left cell: its frame of 3 points and the yellow showing through.
     kLeft, kTop, 10 * kMm, 10 * kMm, TTolerance{1, 48, 0.15}},
    // A short turned text in a flat box: laid out inside border and padding, it is whole, not
    // cut by the frame's inner edge.
    {"TurnedTextLaidOutInsideItsFrame",
     [](TppPage& p) {
         auto& text = Add<TppDrawText>(p);
         AddTurnedText(text, 90);
         text.FText = "Dreh";
         text.FFont.FSize = 8;
         text.FBorder.FmmPadding = 1 * kMm;
     },
     kLeft + 2 * kMm, kTop + 2 * kMm, kWidth - 4 * kMm, kHeight - 4 * kMm,
     TTolerance{2, 64, -1, 4}},
    // Turned: the end of its line may part by two pixels, as for turned texts below.
    {"RotatedLabelTurnedByItsOwnAngle",
     [](TppPage& p) {
         auto& label = Add<TDrawRotatedText>(p);
         AddTurnedText(label, 0);
         label.FRotationAngle = 270;
     },
     kLeft + 3 * kMm, kTop + 3 * kMm, kWidth - 6 * kMm, kHeight - 6 * kMm,
     TTolerance{2, 64, -1, 4}},
    // The raster cuts border width and padding to whole pixels before it places the line
    // (6 + 23 pixels for 1.5 points and 2 mm at 300 dpi), PDF moves the baseline by their exact
    // sum: the glyphs' tops may part by two pixels there.
    {"RotatedLabelReadFromAnArchiveIsHorizontal",
     [](TppPage& p) { AddTurnedText(Add<TDrawRotatedText>(p), 0); }, kLeft + 3 * kMm,
     kTop + 3 * kMm, kWidth - 6 * kMm, kHeight - 6 * kMm, TTolerance{2, 64, -1, 4}},
    {"BarcodeKeepsItsBorder",
     [](TppPage& p) {
         auto& code = Add<TppDrawBarCode>(p);
         code.FBarCodeType = TppBarCodeType::bcCode39;
         code.FData = "KORVEX";
         code.FAutoSize = false;
         code.FBorder.SetVisible(true);
         code.FBorder.SetBorderPositions(bpLeft | bpTop | bpRight | bpBottom);
         code.FBorder.FWeight = 2;
         code.FBorder.FColor = clGreen;
     },
     // The border's left edge and the quiet zone beside it.
     kLeft, kTop + 5 * kMm, 2 * kMm, 10 * kMm, TTolerance{1, 48, -1}},
    // The end of a line of glyphs follows each rasteriser's own advances and hinting, which may
    // part by two pixels; the frame around it agrees within one.
    {"TurnedTextInsideItsBorderAndPadding",
     [](TppPage& p) { AddTurnedText(Add<TppDrawText>(p), 90); },
     // The text alone, inside border and padding.
     kLeft + 3 * kMm, kTop + 3 * kMm, kWidth - 6 * kMm, kHeight - 6 * kMm,
     TTolerance{2, 64, -1, 4}},
};

class ShapesLook : public ::testing::TestWithParam<TLookCase> {
protected:
    static void SetUpTestSuite() { PinFonts(); }
};

TEST_P(ShapesLook, RasterAndPdfAgreeAt96And300Dpi) {
    const TLookCase& c = GetParam();
    const fs::path folder = pdftest::FreshFolder(std::string("look-") + c.Name);
    std::vector<std::unique_ptr<TppPage>> pages;
    pages.push_back(SmallPage());
    c.Build(*pages.back());
    const fs::path pdf = folder / "page.pdf";
    WritePdf(pdf, pages);
    for (const int32_t dpi : {96, 300}) {
        SCOPED_TRACE(std::to_string(dpi) + " dpi");
        auto page = SmallPage();
        c.Build(*page);
        const TRgbImage ours = Ours(*page, dpi);
        SavePpm(ours, folder / ("ours-" + std::to_string(dpi) + ".ppm"));
        const TRgbImage poppler = Poppler(pdf, 1, dpi);
        ASSERT_GT(poppler.Width, 0);
        ExpectSameLook(LookAt(ours, Region(ours, kLeft, kTop, kWidth, kHeight, kMargin, dpi)),
                       LookAt(poppler, Region(poppler, kLeft, kTop, kWidth, kHeight, kMargin, dpi)),
                       c.Tolerance);
        if (c.InnerWidth > 0) {
            SCOPED_TRACE("inner region");
            ExpectSameLook(LookAt(ours, Region(ours, c.InnerLeft, c.InnerTop, c.InnerWidth,
                                               c.InnerHeight, 0, dpi)),
                           LookAt(poppler, Region(poppler, c.InnerLeft, c.InnerTop, c.InnerWidth,
                                                  c.InnerHeight, 0, dpi)),
                           c.Tolerance);
        }
    }
}

// One tiling pattern per hatch style and colour, shared by the pages of a height; every page
// lists the patterns among its resources.
TEST(HatchPatterns, AreWrittenOnceAndReusedAcrossPages) {
    const fs::path pdf = pdftest::FreshFolder("hatch-reuse") / "hatches.pdf";
    std::vector<std::unique_ptr<TppPage>> pages;
    for (int n = 0; n < 3; ++n) {
        pages.push_back(SmallPage());
        AddShape(*pages.back(), TShapeType::stRectangle, clRed, TBrushStyle::bsCross);
        AddShape(*pages.back(), TShapeType::stEllipse, clRed, TBrushStyle::bsCross);
        AddShape(*pages.back(), TShapeType::stEllipse, clBlue, TBrushStyle::bsCross);
    }
    WritePdf(pdf, pages);
    const std::string file = pdftest::ReadFile(pdf);
    size_t patterns = 0, listings = 0;
    for (size_t at = file.find("/Type /Pattern"); at != std::string::npos;
         at = file.find("/Type /Pattern", at + 1))
        ++patterns;
    for (size_t at = file.find("/Pattern <<"); at != std::string::npos;
         at = file.find("/Pattern <<", at + 1))
        ++listings;
    EXPECT_EQ(patterns, 2u) << "red and blue cross hatches";
    EXPECT_EQ(listings, 3u) << "one resource entry per page";
}

INSTANTIATE_TEST_SUITE_P(Objects, ShapesLook, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace korvex::looktest
