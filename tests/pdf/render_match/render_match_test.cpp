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
#include <iterator>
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
    bool Ink(int32_t x, int32_t y) const {
        return Pixels[size_t(y) * size_t(Width) + size_t(x)] < kInkLevel;
    }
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
        RunTool({"pdftoppm", "-gray", "-r", std::to_string(kDpi), "-f", p, "-l", p, "-singlefile",
                 pdf.string(), base.string()});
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
void ExpectSameRows(const TGreyImage& ours, const TGreyImage& poppler, int32_t edgeRows = 2) {
    // Page sizes that are no whole number of pixels are rounded up by poppler and to the
    // nearest pixel by us: one pixel either way, at the right and bottom edge.
    ASSERT_LE(std::abs(ours.Width - poppler.Width), 1);
    ASSERT_LE(std::abs(ours.Height - poppler.Height), 1);
    std::vector<int32_t> ourRows = RowInk(ours), popplerRows = RowInk(poppler);
    const size_t height = std::min(ourRows.size(), popplerRows.size());
    ourRows.resize(height);
    popplerRows.resize(height);
    // Specks of a few pixels (the antialiased end of a ruled line, which one rasteriser keeps
    // above the ink level and the other not) are no bands of text.
    auto withoutSpecks = [](std::vector<TBand> bands) {
        std::erase_if(bands, [](const TBand& band) { return band.Ink < 16; });
        return bands;
    };
    const std::vector<TBand> a = withoutSpecks(Bands(ourRows));
    const std::vector<TBand> b = withoutSpecks(Bands(popplerRows));
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(a.size(), b.size()) << "ours:    " << Describe(a) << "\npoppler: " << Describe(b);
    for (size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE("band " + std::to_string(i) + " ours " + std::to_string(a[i].First) + "-" +
                     std::to_string(a[i].Last) + " poppler " + std::to_string(b[i].First) + "-" +
                     std::to_string(b[i].Last));
        EXPECT_LE(std::abs(a[i].First - b[i].First), edgeRows);
        EXPECT_LE(std::abs(a[i].Last - b[i].Last), edgeRows);
        EXPECT_LE(std::abs(a[i].Ink - b[i].Ink), std::max<int64_t>(a[i].Ink, b[i].Ink) * 2 / 5)
            << a[i].Ink << " vs " << b[i].Ink;
    }
}

// Reads every page of an archive into a PDF file, and draws the first `rasterPages` pages with
// our raster device.
struct TConverted {
    fs::path Pdf;
    std::vector<TGreyImage> Pages;
};
TConverted Convert(const fs::path& archive, const fs::path& folder, int32_t rasterPages = 1) {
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
        if (page.FAbsolutePageNo <= rasterPages) {
            raster.ReceivePage(page);
            result.Pages.push_back(raster.PageImage() ? FromRaster(*raster.PageImage())
                                                      : TGreyImage{});
        }
    };
    TppPageRequest request;
    request.FPageSetting = TppPageSettingType::psAll;
    reader.RequestPage(request);
    device->EndJob();
    return result;
}

// The words of a text, blanks and line breaks ignored, sorted: poppler reads a page row by row
// across columns, our text command command by command, so only the words themselves compare.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        // poppler marks right-to-left runs with embedding controls (U+202A to U+202E).
        for (const char* control : {"\u202A", "\u202B", "\u202C", "\u202D", "\u202E"})
            for (size_t at; (at = word.find(control)) != std::string::npos;)
                word.erase(at, std::string_view(control).size());
        if (!word.empty())
            words.push_back(word);
    }
    std::sort(words.begin(), words.end());
    return words;
}

TEST(PdfRenderMatch, SchoolReportListsItsFontsAndPageOneMatchesOurRaster) {
    const fs::path folder = pdftest::FreshFolder("render-match-report");
    const TConverted converted =
        Convert(fs::path(KORVEX_SOURCE_DIR) / "samples" / "schulzeugnis.raf", folder);
    pdftest::ExpectQpdfClean(converted.Pdf);

    const pdftest::TToolResult fonts = RunTool({"pdffonts", converted.Pdf.string()});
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
    const std::vector<std::string> expected{"Arial",
                                            "Arial,Bold",
                                            "Arial,Italic",
                                            "CourierNew",
                                            "TAG+Wingdings-WinCharSetFFFF",
                                            "TimesNewRoman",
                                            "TimesNewRoman,Bold",
                                            "TimesNewRoman,Italic"};
    EXPECT_EQ(listed, expected) << fonts.Output;
    EXPECT_TRUE(
        std::regex_search(fonts.Output, std::regex("\\+Wingdings-WinCharSetFFFF +CID TrueType +"
                                                   "Identity-H +yes +yes +yes")))
        << fonts.Output;
    EXPECT_TRUE(std::regex_search(fonts.Output, std::regex("\\nArial +TrueType +WinAnsi +no ")))
        << fonts.Output;

    ASSERT_GT(converted.Pages.at(0).Width, 0);
    ExpectSameRows(converted.Pages.at(0), RenderWithPoppler(converted.Pdf, 1));
}

// Every demo archive, as the README's first command exports it: each page's text as poppler
// extracts it from the PDF holds the words of our own reading of the page, no more and no
// fewer, and poppler's picture of the page has the text bands of our own raster picture.
struct TDemoCase {
    const char* Archive;
    int32_t Pages; // the first pages checked
    // What the PDF shows beyond the texts of our text command, and what that command reads
    // where the page draws something else: a barcode's human-readable line, the sign of a
    // check box (whose stored text names its state), the bullets of a rich text list, the
    // headings a grid draws itself.
    std::vector<std::string> DrawnNotRead = {};
    std::vector<std::string> ReadNotDrawn = {};
};

class DemoArchives : public ::testing::TestWithParam<TDemoCase> {};

TEST_P(DemoArchives, PdfTextAndBandsAreThoseOfOurRendering) {
    const TDemoCase& c = GetParam();
    const fs::path folder = pdftest::FreshFolder(std::string("demo-") + c.Archive);
    const fs::path archive =
        fs::path(KORVEX_SOURCE_DIR) / "samples" / (std::string(c.Archive) + ".raf");
    const TConverted converted = Convert(archive, folder, c.Pages);
    pdftest::ExpectQpdfClean(converted.Pdf);
    ASSERT_EQ(int32_t(converted.Pages.size()), c.Pages);
    for (int32_t n = 1; n <= c.Pages; ++n) {
        SCOPED_TRACE("page " + std::to_string(n));
        const std::string page = std::to_string(n);
        const pdftest::TToolResult ours =
            RunTool({KORVEX_CLI_PROGRAM, "text", "--pages", page, archive.string()});
        ASSERT_EQ(ours.Status, 0) << ours.Output;
        const pdftest::TToolResult theirs =
            RunTool({"pdftotext", "-layout", "-f", page, "-l", page, converted.Pdf.string(), "-"});
        ASSERT_EQ(theirs.Status, 0) << theirs.Output;
        const std::vector<std::string> pdfWords = Words(theirs.Output),
                                       ourWords = Words(ours.Output);
        std::vector<std::string> onlyPdf, onlyOurs;
        std::set_difference(pdfWords.begin(), pdfWords.end(), ourWords.begin(), ourWords.end(),
                            std::back_inserter(onlyPdf));
        std::set_difference(ourWords.begin(), ourWords.end(), pdfWords.begin(), pdfWords.end(),
                            std::back_inserter(onlyOurs));
        {
            std::erase_if(onlyPdf, [&](const std::string& w) {
                return std::find(c.DrawnNotRead.begin(), c.DrawnNotRead.end(), w) !=
                       c.DrawnNotRead.end();
            });
            std::erase_if(onlyOurs, [&](const std::string& w) {
                return std::find(c.ReadNotDrawn.begin(), c.ReadNotDrawn.end(), w) !=
                       c.ReadNotDrawn.end();
            });
        }
        EXPECT_TRUE(onlyPdf.empty() && onlyOurs.empty())
            << "only in the PDF: " << ::testing::PrintToString(onlyPdf)
            << "\nonly in ours: " << ::testing::PrintToString(onlyOurs);
        // Bands that join texts of different faces (a Courier column beside an Arial one) add
        // the rounding of both faces' baselines, a ruled border its caps: 4 rows (0.7 mm).
        ExpectSameRows(converted.Pages[size_t(n - 1)], RenderWithPoppler(converted.Pdf, n), 4);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Samples, DemoArchives,
    ::testing::Values(TDemoCase{"schulzeugnis",
                                2,
                                {"ZG-2026-0914-117", "\u2611", "8", "9", "10", "11", "12", "13"},
                                {"Ja"}},
                      TDemoCase{"klassenliste", 1}, TDemoCase{"querformat", 1},
                      TDemoCase{"a4-und-letter", 2}, TDemoCase{"international", 2},
                      TDemoCase{"brief", 1, {"\u2022"}}),
    [](const auto& info) {
        std::string name = info.param.Archive;
        std::erase(name, '-');
        return name;
    });

} // namespace
} // namespace korvex
