// The two-dimensional symbols on a PDF page are drawn as vectors that an independent reader decodes
// from the rendered page.
#include "../writer/pdf_test_support.h"

#include "barcode/draw_2d_barcode.h"
#include "output/notices.h"

#include <gmock/gmock.h>

namespace korvex {
namespace {

using namespace pdftest;

struct TSymbol {
    Tpp2DBarCodeType Type;
    std::string Data;
    int32_t Left = 0, Top = 0, Width = 0, Height = 0; // where it was placed, in microns
};

TEST(PdfBarcodes, EveryTwoDimensionalSymbologyScansFromTheRenderedPage) {
    TSymbol symbols[] = {
        {Tpp2DBarCodeType::bcPDF417, "Zeugnis 2026/27, Klasse 7b"},
        {Tpp2DBarCodeType::bcQRCode, "https://example.org/korvex"},
        {Tpp2DBarCodeType::bcDataMatrix, "DM-0042-2026"},
        {Tpp2DBarCodeType::bcAztecCode, "Aztec on paper"},
        {Tpp2DBarCodeType::bcMaxicode, "MAXICODE 1Z 2026"},
    };
    const fs::path folder = FreshFolder("pdf-barcodes");
    const fs::path file = folder / "barcodes.pdf";
    auto device = NewDevice(file);
    std::vector<std::unique_ptr<TppPage>> pages;
    pages.push_back(NewPage(1));
    int32_t top = 15000;
    for (TSymbol& s : symbols) {
        auto command = std::make_unique<TppDraw2DBarCode>();
        command->FBarCodeType = s.Type;
        command->FData = s.Data;
        command->FPDF417Settings.FmmBarWidth = 340;
        command->FPDF417Settings.FmmBarHeight = 1020;
        command->FQRCodeSettings.FmmModuleSize = 600;
        command->FDataMatrixSettings.FmmModuleSize = 600;
        command->FAztecCodeSettings.FmmModuleSize = 600;
        command->FAutoSize = true;
        command->CalcBarCodeSize();
        command->SetBounds(20000, top, command->Width(), command->Height());
        s.Left = 20000;
        s.Top = top;
        s.Width = command->Width();
        s.Height = command->Height();
        top += command->Height() + 15000;
        pages.back()->AddDrawCommand(std::move(command));
    }
    WritePages(*device, pages);
    ExpectQpdfClean(file);
    // Vectors, not pictures.
    EXPECT_EQ(ReadFile(file).find("/Subtype /Image"), std::string::npos);

    // Each symbol is cut out of the page at 300 dpi with a margin of 5 mm and read on its own.
    for (const TSymbol& s : symbols) {
        auto px = [](int32_t microns) { return std::to_string(microns * 300 / 25400); };
        const std::string png = (folder / std::to_string(int(s.Type))).string();
        const TToolResult render =
            RunTool({"pdftoppm", "-r", "300", "-png", "-singlefile", "-x", px(s.Left - 5000), "-y",
                     px(s.Top - 5000), "-W", px(s.Width + 10000), "-H", px(s.Height + 10000),
                     file.string(), png});
        ASSERT_EQ(render.Status, 0) << render.Output;
        const TToolResult scan = RunTool({"ZXingReader", "-bytes", png + ".png"});
        EXPECT_EQ(scan.Output, s.Data) << int(s.Type);
    }
}

} // namespace
} // namespace korvex

namespace korvex {
namespace {

// A symbol whose data its encoder refuses: the page is still written with everything else on it.
TEST(PdfBarcodes, RefusedSymbolLeavesTheRestOfThePage) {
    const fs::path folder = FreshFolder("pdf-barcode-refused");
    const fs::path file = folder / "refused.pdf";
    auto device = NewDevice(file);
    std::vector<std::unique_ptr<TppPage>> pages;
    pages.push_back(NewPage(1));
    AddText(*pages.back(), "Vor dem Code", 20000, 10000, 80000, 6000);
    for (Tpp2DBarCodeType type :
         {Tpp2DBarCodeType::bcPDF417, Tpp2DBarCodeType::bcMaxicode, Tpp2DBarCodeType::bcQRCode}) {
        auto command = std::make_unique<TppDraw2DBarCode>();
        command->FBarCodeType = type;
        command->FData = std::string(5000, 'x'); // beyond every symbol
        command->SetBounds(20000, 20000, 40000, 40000);
        pages.back()->AddDrawCommand(std::move(command));
    }
    AddText(*pages.back(), "Nach dem Code", 20000, 70000, 80000, 6000);
    std::vector<std::string> notices;
    const TOutputNoticeHandler previous =
        SetOutputNoticeHandler([&](const std::string& message) { notices.push_back(message); });
    WritePages(*device, pages);
    SetOutputNoticeHandler(previous);
    ExpectQpdfClean(file);
    const std::string text = PdfToText(file);
    EXPECT_NE(text.find("Vor dem Code"), std::string::npos) << text;
    EXPECT_NE(text.find("Nach dem Code"), std::string::npos) << text;
    // Each refused symbol is reported with its page, command and the encoder's message.
    ASSERT_EQ(notices.size(), 3u);
    EXPECT_EQ(notices[0], "Seite 1: TppDraw2DBarCode: Code too large for barcode");
    EXPECT_EQ(notices[1], "Seite 1: TppDraw2DBarCode: Code too large for barcode");
    EXPECT_THAT(notices[2], ::testing::StartsWith("Seite 1: TppDraw2DBarCode: QRCode: "));
}

} // namespace
} // namespace korvex
