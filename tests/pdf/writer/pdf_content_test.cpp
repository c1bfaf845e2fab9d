/*
 * Each test hands one draw command to the PDF renderer manager and compares the content-stream
 * operators it writes against exact strings or patterns. The fixture wires settings, a
 * cross-reference table and a font manager into one render context over in-memory streams, and
 * Render picks the renderer by the command's class and returns only that command's output.
 * Pictures and link annotations go into the cross-reference table and are checked by writing them
 * to the file stream afterwards. The link scheme rule and the bare canvas's state and transform
 * output are tested on their own.
 */
#include "pdf_test_support.h"

#include "pdf/fonts/pdf_font_manager.h"
#include "pdf/pdf_images.h"
#include "pdf/pdf_renderers.h"

#include "model/draw_shapes.h"
#include "platform/core/errors.h"

#include <gmock/gmock.h>

#include <regex>

namespace korvex {
namespace {

using namespace pdftest;

// Page height in points; every y is flipped against it. A box 20 mm from the top and 5 mm high
// gives 841.8902184 - 56.692944 - 14.173236 = 771.024038, the clip box's y in the first test.
constexpr double kA4Height = 841.8902184;

// One renderer of each kind over a document kept in memory; Render gives the operators that a
// command adds to the page.
class PdfContentTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both registrations must come first, since GetRendererForDrawCommand looks renderers up
        // by the command's class.
        RegisterModelClasses();
        RegisterPDFDevices();
        // Objects kept by the cross-reference table are written to FFile, which the picture and
        // link tests read back after SaveXObject and SaveAction.
        FXRef.SetOutputStream(&FFile);
        FXRef.SetFontManager(&FFonts);
        // Opens page 1, so pictures and actions created by later renders carry PageIndex 1, as the
        // tests check.
        FXRef.IncPageNumber();
        FContext.Stream = &FContent;
        FContext.Settings = &FSettings;
        FContext.XRef = &FXRef;
        FContext.Fonts = &FFonts;
        FContext.PageHeight = kA4Height;
    }
    void TearDown() override { FFonts.Clear(); }

    // Only the content stream is cleared here; the cross-reference table, fonts and owned commands
    // keep growing across calls, so later renders in one test see the pictures and actions made by
    // earlier ones.
    std::string Render(TppDrawCommand& command) {
        FContent.Clear();
        TppPDFRenderer* renderer = FManager.GetRendererForDrawCommand(command);
        EXPECT_NE(renderer, nullptr);
        renderer->SetContext(FContext);
        renderer->RenderToPDF(command);
        return std::string(FContent.Bytes().begin(), FContent.Bytes().end());
    }

    // A transparent text of 50 x 5 mm at (10 mm, 20 mm), owned by the fixture.
    TppDrawText& Text(const std::string& value) {
        // Held by unique_ptr, each text keeps its address when the vector grows, so references
        // returned earlier stay valid for the whole test.
        FOwned.push_back(std::make_unique<TppDrawText>());
        auto& text = static_cast<TppDrawText&>(*FOwned.back());
        text.FText = value;
        text.FTransparent = true;
        // Units are thousandths of a millimetre: 10000 is 10 mm, or 28.346472 points, the x the
        // patterns expect.
        text.SetBounds(10000, 20000, 50000, 5000);
        return text;
    }

    TMemoryStream FFile;
    TMemoryStream FContent;
    TppPDFSettings FSettings;
    TppPDFXref FXRef;
    TppPDFFontManager FFonts;
    TppPDFRendererManager FManager;
    TppPDFRenderContext FContext;
    std::vector<std::unique_ptr<TppDrawCommand>> FOwned;
};

TEST_F(PdfContentTest, SingleLineTextOperatorsInOrder) {
    TppDrawText& text = Text("Hallo");
    const std::string ops = Render(text);
    // 10 mm, 20 mm, 50 x 5 mm: the clip box in points with the y axis flipped.
    std::smatch m;
    // The pattern fixes the order: save the state, clip to the box, set the fill colour, then the
    // text object, then restore; only the baseline is left free.
    ASSERT_TRUE(std::regex_match(
        ops, m,
        std::regex("q\r\n28\\.346472 771\\.024038 141\\.73236 14\\.173236 re\r\nW\r\nn\r\n"
                   "0\\.0 0\\.0 0\\.0 rg\r\nBT\r\n/Arial 10 Tf\r\n"
                   "1 0 0\\.0 1 28\\.346472 ([0-9]+\\.[0-9]{1,2}) Tm\r\n\\(Hallo\\) Tj\r\n"
                   "ET\r\nQ\r\n")))
        << ops;
    // The baseline lies one ascent (less than the 10-point size) below the box's top.
    const double baseline = std::stod(m[1]);
    // 56.692944 points is the box's 20 mm top.
    EXPECT_LT(baseline, kA4Height - 56.692944 - 5);
    EXPECT_GT(baseline, kA4Height - 56.692944 - 10);
}

TEST_F(PdfContentTest, TextAlignmentMovesTheTextMatrix) {
    const auto left = [&](TAlignment alignment, TppAlignVerticalType vertical) {
        TppDrawText& text = Text("Mitte");
        // Twenty millimetres of height give the vertical alignments room to differ.
        text.SetBounds(10000, 20000, 50000, 20000);
        text.FAlignment = alignment;
        text.FVerticalAlignment = vertical;
        std::smatch m;
        const std::string ops = Render(text);
        EXPECT_TRUE(std::regex_search(ops, m, std::regex("1 0 0\\.0 1 (\\S+) (\\S+) Tm")));
        return std::pair(std::stod(m[1]), std::stod(m[2]));
    };
    const auto [l, top] = left(TAlignment::taLeftJustify, TppAlignVerticalType::avTop);
    const auto [c, middle] = left(TAlignment::taCenter, TppAlignVerticalType::avCenter);
    const auto [r, bottom] = left(TAlignment::taRightJustify, TppAlignVerticalType::avBottom);
    EXPECT_DOUBLE_EQ(l, 28.346472);
    EXPECT_NEAR(c - l, r - c, 0.001) << "centred text lies halfway";
    EXPECT_GT(r, l);
    // The box ends at 28.346472 + 141.73236 = 170.078832 points.
    EXPECT_LT(r, 28.346472 + 141.73236 - 20) << "right-aligned text ends at the box's right";
    EXPECT_GT(top, middle);
    EXPECT_GT(middle, bottom);
    // 113.385888 points is 40 mm, the bottom of a box at 20 mm with 20 mm height.
    EXPECT_GT(bottom, kA4Height - 113.385888) << "bottom text stays inside the box";
}

TEST_F(PdfContentTest, SpecialCharactersAreEscapedAndLineBreaksDropped) {
    TppDrawText& text = Text("a(b)c\\d\r\ne");
    // Parentheses and the backslash get a backslash before them, and the CR LF vanishes, so "d"
    // and "e" join.
    EXPECT_THAT(Render(text), ::testing::HasSubstr("\r\n(a\\(b\\)c\\\\de) Tj\r\n"));
}

TEST_F(PdfContentTest, EmptyTextPaintsItsBackgroundAndBorderOnly) {
    TppDrawText& text = Text("");
    text.FTransparent = false;
    text.FColor = clWhite;
    text.FBorder.SetBorderPositions(bpTop);
    text.FBorder.SetVisible(true);
    text.FBorder.FWeight = 2;
    text.FBorder.FColor = clRed;
    // The background is written in whole points (28.346472 to 28.0), while the top border is not
    // rounded and sits half its weight below the top: 785.197274 - 1 = 784.197274.
    EXPECT_EQ(Render(text), "q\r\n1.0 1.0 1.0 rg\r\n28.0 770.890218 142.0 14.0 re\r\nf\r\nQ\r\n"
                            "q\r\n/GS1 gs\r\n0 J\r\n1.0 0.0 0.0 RG\r\n2.0 w\r\n[] 0 d\r\n"
                            "28.346472 784.197274 m\r\n170.078832 784.197274 l\r\nS\r\nQ\r\n");
}

struct TShapeCase {
    const char* Name;
    TPenStyle Pen;
    TBrushStyle Brush;
    TShapeType Type;
    const char* Expected;
    friend void PrintTo(const TShapeCase& c, std::ostream* os) { *os << c.Name; }
};

class PdfShapeTest : public PdfContentTest, public ::testing::WithParamInterface<TShapeCase> {};

TEST_P(PdfShapeTest, PaintsByPenAndBrush) {
    const TShapeCase& c = GetParam();
    TppDrawShape shape;
    // 25400 is 25.4 mm, one inch, so the box lies at y = 841.890218 - 36.000019 = 805.890199.
    shape.SetBounds(0, 0, 25400, 12700); // 72 x 36 points
    shape.FPen.FStyle = c.Pen;
    shape.FBrush.FStyle = c.Brush;
    shape.FBrush.FColor = clYellow;
    shape.FShapeType = c.Type;
    EXPECT_EQ(Render(shape), c.Expected);
}

// A clear pen with a solid brush strokes in the brush colour at width 0 and only fills (f); a
// dashed pen gives [ 13.5 4.5 ] at 0.75 points; the ellipse is four Bézier curves from its right
// middle.
INSTANTIATE_TEST_SUITE_P(
    Shapes, PdfShapeTest,
    ::testing::Values(
        TShapeCase{"BothClearDrawNothing", TPenStyle::psClear, TBrushStyle::bsClear,
                   TShapeType::stRectangle, ""},
        TShapeCase{"PenAndBrush", TPenStyle::psSolid, TBrushStyle::bsSolid, TShapeType::stRectangle,
                   "1.0 1.0 0.0 rg\r\n0.0 0.0 0.0 RG\r\n0.75 w\r\n[] 0 d\r\n"
                   "0.0 805.890199 72.000039 36.000019 re\r\nB\r\n"},
        TShapeCase{"ClearPenFillsInBrushColour", TPenStyle::psClear, TBrushStyle::bsSolid,
                   TShapeType::stSquare,
                   "1.0 1.0 0.0 rg\r\n1.0 1.0 0.0 RG\r\n0.0 w\r\n[] 0 d\r\n"
                   "0.0 805.890199 72.000039 36.000019 re\r\nf\r\n"},
        TShapeCase{"ClearBrushStrokes", TPenStyle::psDash, TBrushStyle::bsClear,
                   TShapeType::stEllipse,
                   "0.0 0.0 0.0 RG\r\n0.75 w\r\n[ 13.5 4.5 ] 0 d\r\n"
                   "72.000039 823.890209 m\r\n"
                   "72.000039 833.830209 55.880019 841.890218 36.000019 841.890218 c\r\n"
                   "16.120019 841.890218 0.0 833.830209 0.0 823.890209 c\r\n"
                   "0.0 813.950209 16.120019 805.890199 36.000019 805.890199 c\r\n"
                   "55.880019 805.890199 72.000039 813.950209 72.000039 823.890209 c\r\nS\r\n"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(PdfContentTest, LinesSitInsideTheirBoxByHalfTheirWeight) {
    TppDrawLine line;
    line.SetBounds(0, 0, 25400, 25400); // 72 points square
    line.FWeight = 2;
    line.FPen.FStyle = TPenStyle::psDot;
    line.FLinePosition = TppLinePositionType::lpTop;
    // Weight 2 moves the top line down by 1 point: 841.890218 - 1 = 840.890218.
    EXPECT_EQ(Render(line), "0.0 0.0 0.0 RG\r\n2.0 w\r\n[ 2.25 2.25 ] 0 d\r\n0.0 840.890218 m\r\n"
                            "72.000039 840.890218 l\r\nS\r\n");
    line.FLinePosition = TppLinePositionType::lpRight;
    line.FLineStyle = TppLineStyleType::lsDouble;
    // A right line sits 1 point in from x 72; the double style adds a second stroke 4 points
    // further in, at 67.
    EXPECT_EQ(Render(line), "0.0 0.0 0.0 RG\r\n2.0 w\r\n[ 2.25 2.25 ] 0 d\r\n"
                            "71.000039 769.89018 m\r\n71.000039 841.890218 l\r\n"
                            "67.000039 769.89018 m\r\n67.000039 841.890218 l\r\nS\r\n");
}

TEST_F(PdfContentTest, RendererIsChosenByTheNearestRegisteredClass) {
    TppDrawTableGridCell cell;
    cell.FBrush.FStyle = TBrushStyle::bsClear;
    cell.FPen.FStyle = TPenStyle::psClear;
    // The grid cell has its own renderer, so this clear case writes nothing where the shape
    // renderer would still set up a pen.
    EXPECT_EQ(Render(cell), "") << "a clear cell draws nothing, unlike a clear-brush shape";
    cell.FBrush.FStyle = TBrushStyle::bsSolid;
    cell.FBrush.FColor = clBlue;
    cell.SetBounds(0, 0, 25400, 25400);
    EXPECT_EQ(Render(cell), "0.0 0.0 1.0 rg\r\n0.0 769.89018 72.000039 72.000039 re\r\nf\r\n");
    // It has no renderer of its own, so the text renderer is found through its base class.
    TppDrawVariable variable; // a subclass of the text
    variable.FText = "7";
    variable.FTransparent = true;
    variable.SetBounds(0, 0, 20000, 5000);
    EXPECT_THAT(Render(variable), ::testing::HasSubstr(" Tf\r\n"));
    // No closer renderer here than the generic one: the command becomes a picture of itself
    // at 300 dpi, placed over its box and listed with its page.
    TppDrawBorder image;
    image.SetBounds(0, 0, 20000, 20000);
    FSettings.SetUseJPEGCompression(false); // raw pixels, to look at them below
    // 20 mm is 56.692944 points, so the unit image is scaled to that and placed at 841.890218 -
    // 56.692944 = 785.197274.
    EXPECT_EQ(Render(image),
              "q\r\n56.692944 0 0 56.692944 0.0 785.197274 cm\r\n/ppGeneric1 Do\r\nQ\r\n");
    ASSERT_EQ(FXRef.PDFXObjectCount(), 1);
    auto& picture = dynamic_cast<TppPDFXObjectImage&>(FXRef.GetPDFXObjectForIndex(0));
    EXPECT_EQ(picture.PageIndex, 1);
    // At 300 dpi, 20 mm gives 20 / 25.4 * 300 = 236.2 pixels a side.
    EXPECT_NEAR(picture.PixelWidth(), 236, 1);
    EXPECT_NEAR(picture.PixelHeight(), 236, 1);
    // The image's stream, written out, holds white RGB pixels only.
    const int64_t start = FFile.Size();
    picture.SaveXObject();
    const auto& bytes = FFile.Bytes();
    const std::string text(bytes.begin() + start, bytes.end());
    EXPECT_THAT(text, ::testing::HasSubstr("/ColorSpace /DeviceRGB"));
    // Adding 8 skips the "stream" keyword and its CR LF; the data ends before the last
    // "endstream".
    const size_t data = text.find("stream\r\n") + 8, end = text.rfind("\r\nendstream");
    ASSERT_LT(data, end) << text;
    const std::string pixels = Inflate(text.substr(data, end - data));
    // DeviceRGB holds three bytes a pixel: 236 * 236 * 3 bytes if the size is 236.
    EXPECT_EQ(pixels.size(), size_t(picture.PixelWidth()) * size_t(picture.PixelHeight()) * 3);
    EXPECT_EQ(pixels.find_first_not_of('\xFF'), std::string::npos)
        << "an empty picture leaves the white background";
}

TEST_F(PdfContentTest, RotatedTextTurnsTheCoordinateSystemAndDrawsAtItsOrigin) {
    TppDrawText& text = Text("gedreht");
    text.FAngle = 90;
    // 12700 is 36 points and 50800 is 144, so the box spans x 72 to 108 and y 625.9 to 769.9 in
    // flipped points.
    text.SetBounds(25400, 25400, 12700, 50800); // 72, 72, 36 x 144 points
    const std::string ops = Render(text);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        ops, m,
        std::regex("\r\n1 0 0 1 (\\S+) (\\S+) cm\r\n0\\.0 1\\.0 -1\\.0 0\\.0 0 0 cm\r\n"
                   "0\\.0 0\\.0 0\\.0 rg\r\nBT\r\n/Arial 10 Tf\r\n1 0 0\\.0 1 0\\.0 0\\.0 Tm\r\n"
                   "\\(gedreht\\) Tj\r\nET\r\nQ\r\n$")))
        << ops;
    // Turned a quarter to the left, the text runs upwards from a baseline inside the box.
    const double x = std::stod(m[1]), y = std::stod(m[2]);
    EXPECT_GT(x, 72.0);
    EXPECT_LE(x, 72.0 + 36.0);
    // 0.01 leaves room for the rounding of the written numbers.
    EXPECT_GE(y, kA4Height - 72.0 - 144.0 - 0.01) << "at most the box bottom, rounded";
    EXPECT_LT(y, kA4Height - 72.0);
}

TEST_F(PdfContentTest, SymbolTextInPdfABecomesAPicture) {
    TppDrawText& text = Text("\xC3\xBE"); // the check mark of a symbol font
    text.FFont.FName = "Wingdings";
    text.FFont.FCharset = SYMBOL_CHARSET;
    // Outside PDF/A the symbol text is still set with a font.
    EXPECT_THAT(Render(text), ::testing::HasSubstr(" Tf\r\n"));
    FSettings.SetPDFAFormat(TppPDFAFormatType::pafPDFA2);
    const std::string ops = Render(text);
    // Under PDF/A the same text comes out as a placed XObject and selects no font.
    EXPECT_THAT(ops, ::testing::HasSubstr(" Do\r\n"));
    EXPECT_EQ(ops.find(" Tf"), std::string::npos);
}

TEST_F(PdfContentTest, ShapeTypeOutsideTheKnownOnesFails) {
    TppDrawShape shape;
    // 17 names no known shape, so the shape renderer reports it as an invalid property.
    shape.FShapeType = static_cast<TShapeType>(17);
    EXPECT_THROW(Render(shape), EInvalidPropertyError);
}

struct TLinkCase {
    const char* Name;
    const char* Link;
    const char* Expected;
    friend void PrintTo(const TLinkCase& c, std::ostream* os) { *os << c.Name; }
};

class PdfLinkTest : public ::testing::TestWithParam<TLinkCase> {};

TEST_P(PdfLinkTest, SchemeIsAddedOnlyToHyphenatedLinksWithoutOne) {
    EXPECT_EQ(TppPDFActionUtils::URLForLink(GetParam().Link), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Links, PdfLinkTest,
    ::testing::Values(TLinkCase{"HyphenNoScheme", "www.muster-firma.de",
                                "http://www.muster-firma.de"},
                      TLinkCase{"NoHyphen", "www.example.com", "www.example.com"},
                      TLinkCase{"HyphenHttps", "https://a-b.de", "https://a-b.de"},
                      TLinkCase{"HyphenMailto", "mailto:x-y@z.de", "mailto:x-y@z.de"},
                      TLinkCase{"SchemeAnyCase", "HTTP://a-b.de", "HTTP://a-b.de"},
                      TLinkCase{"HyphenFtp", "ftp://a-b.de", "ftp://a-b.de"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(PdfContentTest, LinkAnnotationsByKind) {
    // Renders a linked text, takes the newest action and writes just that one into the cleared
    // file stream, returning the bytes.
    const auto annotation = [&](const std::string& link) {
        TppDrawText& text = Text("Link");
        text.FHyperlink = link;
        text.SetBounds(25400, 25400, 25400, 12700);
        Render(text);
        auto& action =
            static_cast<TppPDFAction&>(FXRef.GetPDFActionForIndex(FXRef.PDFActionCount() - 1));
        EXPECT_EQ(action.PageIndex, 1);
        FFile.Clear();
        action.SaveAction(FXRef);
        return std::string(FFile.Bytes().begin(), FFile.Bytes().end());
    };
    // 25400, 25400 at 25.4 x 12.7 mm gives 72 to 144 in x and 841.89 - 72 - 36 = 733.89 to 769.89
    // in y, written here with five decimals.
    const std::string rect = "/Rect[72.00004 733.89016 144.00008 769.89018]\r\n";
    const std::string url = annotation("www.muster-firma.de");
    EXPECT_THAT(url, ::testing::MatchesRegex("[0-9]+ 0 obj\r\n.*"));
    EXPECT_EQ(url.substr(url.find("<<")),
              "<< /Type /Annot\r\n" + rect +
                  "/Subtype /Link\r\n/Border [0 0 0]\r\n/A << /Type /Action\r\n/S /URI\r\n/URI <" +
                  TppPDFUtils::BytesToHex("http://www.muster-firma.de") +
                  ">\r\n>>\r\n>>\r\nendobj\r\n");
    // Maps page 4 to object 77, so a link "4" jumps to 77 0 R; page 12 has no mapping and gets
    // object 0.
    FXRef.SetPageRef(4, 77);
    const std::string page = annotation("4");
    EXPECT_EQ(page.substr(page.find("<<")), "<< /Type /Annot\r\n" + rect +
                                                "/Subtype /Link\r\n/Border [0 0 0]\r\n"
                                                "/Dest [77 0 R /Fit]\r\n>>\r\nendobj\r\n");
    const std::string missing = annotation("12");
    EXPECT_THAT(missing, ::testing::HasSubstr("/Dest [0 0 R /Fit]"));
    const std::string file = annotation("file://C:/Daten/a.pdf");
    EXPECT_EQ(file.substr(file.find("<<")),
              "<< /Type /Annot\r\n" + rect +
                  "/Subtype /Link\r\n/Border [0 0 0]\r\n/A << /Type /Action\r\n/S /Launch\r\n/F <" +
                  TppPDFUtils::BytesToHex("C:/Daten/a.pdf") +
                  ">\r\n/NewWindow true\r\n>>\r\n>>\r\n"
                  "endobj\r\n");
    // Counted before, to show that the PDF/A render adds no action.
    const int32_t before = FXRef.PDFActionCount();
    FSettings.SetPDFAFormat(TppPDFAFormatType::pafPDFA2);
    TppDrawText& text = Text("Link");
    text.FHyperlink = "www.a-b.de";
    Render(text);
    EXPECT_EQ(FXRef.PDFActionCount(), before) << "PDF/A documents carry no link annotations";
}

TEST(PdfCanvasTest, GraphicsStateAndTransforms) {
    TMemoryStream stream;
    TppPDFCanvas canvas;
    canvas.SetContentStream(&stream);
    canvas.SetPageHeight(100);
    canvas.Clear();
    canvas.SaveGraphicsState();
    canvas.SelectScaling(2, 4);
    // Scaled by 4 in y, the page height of 100 becomes 25, so y 5 is written as 25 - 5 = 20.
    canvas.MoveTo(1, 5); // page height 25 in the scaled space
    canvas.RestoreGraphicsState();
    // After the restore the scaling is gone: y 5 is written as 100 - 5 = 95.
    canvas.MoveTo(1, 5);
    // The turn is about (10, 20): a move to 10, 100 - 20 = 80, then the rotation matrix.
    canvas.SelectRotation(90, 10, 20);
    canvas.SelectCoordinateSpace(3, 10, 20);
    // Written with corners of radius 1 as v curves, from y 100 down to 92 for the height of 8.
    canvas.RoundRectangle(0, 0, 16, 8);
    canvas.RestoreGraphicsState(); // nothing open: nothing written
    EXPECT_EQ(std::string(stream.Bytes().begin(), stream.Bytes().end()),
              "q\r\n2.0 0 0 4.0 0 0 cm\r\n1.0 20.0 m\r\nQ\r\n1.0 95.0 m\r\n"
              "1 0 0 1 10.0 80.0 cm\r\n0.0 1.0 -1.0 0.0 0 0 cm\r\n"
              "1 0 0 1 3.0 70.0 cm\r\n"
              "1.0 100.0 m\r\n15.0 100.0 l\r\n16.0 100.0 16.0 99.0 v\r\n16.0 93.0 l\r\n"
              "16.0 92.0 15.0 92.0 v\r\n1.0 92.0 l\r\n0.0 92.0 0.0 93.0 v\r\n0.0 99.0 l\r\n"
              "0.0 100.0 1.0 100.0 v\r\n");
}

} // namespace
} // namespace korvex
