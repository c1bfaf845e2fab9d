// A page written to PDF and drawn by poppler looks like the same page drawn by our own raster
// device: the ink of every text line sits on the same rows.

#include "../writer/pdf_test_support.h"

#include "app/startup.h"
#include "archive/archive_reader.h"
#include "render/graphics_device.h"
#include "render/registration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace korvex {
namespace {

namespace fs = std::filesystem;
using pdftest::RunTool;

constexpr int32_t kDpi = 150;
// A pixel counts as ink when it is clearly dark: antialiased edges, which the two rasterisers
// shade differently, and light coloured strokes (the green frame), whose grey lies near the
// middle, stay out of the comparison.
constexpr int kInkLevel = 96;

// A grey image, one byte per pixel.
struct TGreyImage {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint8_t> Pixels;
    bool Ink(int32_t x, int32_t y) const { return Pixels[size_t(y) * size_t(Width) + size_t(x)] < kInkLevel; }
};

TGreyImage FromRaster(RasterCanvas& canvas) {
    const TPixelView view = canvas.Pixels();
    TGreyImage image{view.Width, view.Height, {}};
    image.Pixels.resize(size_t(view.Width) * size_t(view.Height));
    for (int32_t y = 0; y < view.Height; ++y)
        for (int32_t x = 0; x < view.Width; ++x) {
            const uint32_t p = view.Pixels[size_t(y) * size_t(view.Stride) + size_t(x)];
            const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            image.Pixels[size_t(y) * size_t(view.Width) + size_t(x)] =
                uint8_t((r * 299 + g * 587 + b * 114) / 1000);
        }
    return image;
}

// Page `page` of a PDF file drawn by pdftoppm in grey at kDpi. Fails the test when the tool is
// missing or its output is not a binary PGM.
TGreyImage RenderWithPoppler(const fs::path& pdf, int page) {
    const fs::path base = pdf.parent_path() / (pdf.stem().string() + "-poppler");
    const std::string p = std::to_string(page);
    const pdftest::TToolResult run =
        RunTool("pdftoppm -gray -r " + std::to_string(kDpi) + " -f " + p + " -l " + p +
                " -singlefile '" + pdf.string() + "' '" + base.string() + "'");
    EXPECT_EQ(run.Status, 0) << run.Output;
    const std::string data = pdftest::ReadFile(base.string() + ".pgm");
    TGreyImage image;
    std::istringstream header(data);
    std::string magic;
    int maxValue = 0;
    header >> magic >> image.Width >> image.Height >> maxValue;
    if (magic != "P5" || maxValue != 255 || image.Width <= 0 || image.Height <= 0) {
        ADD_FAILURE() << "pdftoppm gave no grey image";
        return {};
    }
    const size_t start = size_t(header.tellg()) + 1;
    const size_t size = size_t(image.Width) * size_t(image.Height);
    if (data.size() < start + size) {
        ADD_FAILURE() << "pdftoppm's image is short";
        return {};
    }
    image.Pixels.assign(data.begin() + std::ptrdiff_t(start),
                        data.begin() + std::ptrdiff_t(start + size));
    return image;
}

// Ink pixels per row.
std::vector<int32_t> RowInk(const TGreyImage& image) {
    std::vector<int32_t> rows(size_t(image.Height), 0);
    for (int32_t y = 0; y < image.Height; ++y)
        for (int32_t x = 0; x < image.Width; ++x)
            rows[size_t(y)] += image.Ink(x, y) ? 1 : 0;
    return rows;
}

// Bands of consecutive rows with ink: first row, last row, ink count.
struct TBand {
    int32_t First = 0;
    int32_t Last = 0;
    int64_t Ink = 0;
};
std::vector<TBand> Bands(const std::vector<int32_t>& rows) {
    std::vector<TBand> bands;
    for (int32_t y = 0; y < int32_t(rows.size()); ++y) {
        if (rows[size_t(y)] == 0)
            continue;
        if (bands.empty() || bands.back().Last != y - 1)
            bands.push_back({y, y, 0});
        bands.back().Last = y;
        bands.back().Ink += rows[size_t(y)];
    }
    return bands;
}

std::string Describe(const std::vector<TBand>& bands) {
    std::string text;
    for (const TBand& band : bands)
        text += std::to_string(band.First) + "-" + std::to_string(band.Last) + ":" +
                std::to_string(band.Ink) + " ";
    return text;
}

// The two pictures of one page agree: the same bands of inked rows, each edge within two rows
// (a baseline placed at a fraction of a pixel may land on either neighbour, and the outermost
// antialiased row of an ascender or descender may fall on either side of the ink level: one
// row each), and each band with about the same ink: hinting differs between the two, so
// strokes may be a pixel wider or narrower, and thin ruled lines, which our raster draws
// without antialiasing, are spread over two lighter rows by poppler and partly drop below the
// ink level (the framed band with the check box loses about 30 %): 40 % of the band's ink at
// most.
void ExpectSameRows(const TGreyImage& ours, const TGreyImage& poppler) {
    ASSERT_EQ(ours.Width, poppler.Width);
    ASSERT_EQ(ours.Height, poppler.Height);
    const std::vector<TBand> a = Bands(RowInk(ours));
    const std::vector<TBand> b = Bands(RowInk(poppler));
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(a.size(), b.size()) << "ours:    " << Describe(a) << "\npoppler: " << Describe(b);
    for (size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE("band " + std::to_string(i) + " ours " + std::to_string(a[i].First) + "-" +
                     std::to_string(a[i].Last) + " poppler " + std::to_string(b[i].First) + "-" +
                     std::to_string(b[i].Last));
        EXPECT_LE(std::abs(a[i].First - b[i].First), 2);
        EXPECT_LE(std::abs(a[i].Last - b[i].Last), 2);
        EXPECT_LE(std::abs(a[i].Ink - b[i].Ink), std::max<int64_t>(a[i].Ink, b[i].Ink) * 2 / 5)
            << a[i].Ink << " vs " << b[i].Ink;
    }
}

// Reads every page of an archive into a PDF file, and draws page 1 with our raster device.
struct TConverted {
    fs::path Pdf;
    TGreyImage Page1;
};
TConverted Convert(const fs::path& archive, const fs::path& folder) {
    InitializeKorvex();
    RegisterRenderers();
    TConverted result;
    result.Pdf = folder / (archive.stem().string() + ".pdf");
    auto device = pdftest::NewDevice(result.Pdf);
    TppGraphicsDevice raster;
    raster.SetPixelsPerInch(TPoint{kDpi, kDpi});
    TppArchiveReader reader;
    reader.SetArchiveFileName(archive.string());
    reader.InitializePrinterSetup();
    device->StartJob();
    reader.OnReceivePage = [&](TppPage& page) {
        device->ReceivePage(page);
        if (page.FAbsolutePageNo == 1) {
            raster.ReceivePage(page);
            if (raster.PageImage())
                result.Page1 = FromRaster(*raster.PageImage());
        }
    };
    TppPageRequest request;
    request.FPageSetting = TppPageSettingType::psAll;
    reader.RequestPage(request);
    device->EndJob();
    return result;
}

TEST(PdfRenderMatch, SchoolReportListsItsFontsAndPageOneMatchesOurRaster) {
    const fs::path folder = pdftest::FreshFolder("render-match-report");
    const TConverted converted =
        Convert(fs::path(KORVEX_SOURCE_DIR) / "samples" / "schulzeugnis.raf", folder);
    pdftest::ExpectQpdfClean(converted.Pdf);

    const pdftest::TToolResult fonts = RunTool("pdffonts '" + converted.Pdf.string() + "'");
    ASSERT_EQ(fonts.Status, 0) << fonts.Output;
    std::vector<std::string> listed;
    std::istringstream lines(fonts.Output);
    std::string line;
    for (int i = 0; std::getline(lines, line); ++i)
        if (i >= 2 && !line.empty())
            listed.push_back(std::regex_replace(line.substr(0, line.find(' ')),
                                                std::regex("^[A-Y]{6}\\+"), "TAG+"));
    std::sort(listed.begin(), listed.end());
    // The archive's texts use Arial, Times New Roman and Courier New, simple and not embedded
    // under the stored settings; the check box's Wingdings comes as an embedded subset.
    const std::vector<std::string> expected{
        "Arial",        "Arial,Bold",         "Arial,Italic",
        "CourierNew",   "TAG+Wingdings-WinCharSetFFFF", "TimesNewRoman",
        "TimesNewRoman,Bold", "TimesNewRoman,Italic"};
    EXPECT_EQ(listed, expected) << fonts.Output;
    EXPECT_TRUE(std::regex_search(fonts.Output,
                                  std::regex("\\+Wingdings-WinCharSetFFFF +CID TrueType +"
                                             "Identity-H +yes +yes +yes")))
        << fonts.Output;
    EXPECT_TRUE(std::regex_search(fonts.Output, std::regex("\\nArial +TrueType +WinAnsi +no ")))
        << fonts.Output;

    ASSERT_GT(converted.Page1.Width, 0);
    ExpectSameRows(converted.Page1, RenderWithPoppler(converted.Pdf, 1));
}

} // namespace
} // namespace korvex
