#include "emf_builder.h"

#include "../writer/pdf_test_support.h"

#include "pdf/pdf_metafile.h"

#include "platform/core/errors.h"

#include "barcode/draw_barcode.h"
#include "model/draw_command.h"
#include "platform/canvas/raster_canvas.h"
#include "platform/emf/emf_player.h"
#include "platform/emf/emf_reader.h"

#include <gmock/gmock.h>

#include <sys/resource.h>

#include <array>
#include <functional>
#include <iostream>
#include <regex>
#include <sstream>

namespace korvex {
namespace {

using namespace pdftest;
using test::TEmfBuilder;
namespace rec = test::rec;

// A command that draws itself as the given metafile bytes.
class TRawMetafile final : public TppDrawCommand {
    KORVEX_DRAW_COMMAND(TRawMetafile)
public:
    std::vector<uint8_t> FBytes;
    std::vector<uint8_t> AsMetaFile() const override { return FBytes; }
};

const TClassInfo& TRawMetafile::StaticClassInfo() {
    static const TClassInfo info("TRawMetafile", &TppDrawCommand::StaticClassInfo(), {});
    return info;
}

// The page is 20 inches (1440 points) square; the picture's box is 10 inches (720 points)
// square, one inch from the top-left corner. A fixture's 1000 device pixels span the box, so one
// pixel is 0.72 points and a point (x, y) lands at PDF (72 + 0.72 x, 1368 - 0.72 y).
constexpr int32_t kPageMicrons = 508000, kBoxLeft = 25400, kBoxSize = 254000;

struct TExported {
    fs::path File;
    std::string Body; // between "%Start Metafile" and "%End Metafile"
};

std::unique_ptr<TppPage> SquarePage() {
    auto page = NewPage(1);
    page->PrinterSetup().SetmmPaperWidth(kPageMicrons);
    page->PrinterSetup().SetmmPaperHeight(kPageMicrons);
    return page;
}

std::string PageContent(const std::string& pdf) {
    for (const auto& object : ObjectsInFileOrder(pdf))
        if (object.Text.find("/Filter /FlateDecode") != std::string::npos &&
            object.Text.find("/Type") == std::string::npos)
            return StreamData(pdf, object.Number);
    return {};
}

TExported ExportWith(const std::string& folder, std::unique_ptr<TppDrawCommand> command) {
    const fs::path file = FreshFolder(folder) / "page.pdf";
    auto device = NewDevice(file);
    std::vector<std::unique_ptr<TppPage>> pages;
    pages.push_back(SquarePage());
    command->SetBounds(kBoxLeft, kBoxLeft, kBoxSize, kBoxSize);
    pages.back()->AddDrawCommand(std::move(command));
    WritePages(*device, pages);
    ExpectQpdfClean(file);
    const std::string content = PageContent(ReadFile(file));
    const size_t start = content.find("%Start Metafile");
    const size_t end = content.find("%End Metafile");
    if (start == std::string::npos || end == std::string::npos || end < start)
        return {file, {}};
    return {file, content.substr(start, end - start)};
}

TExported Export(const std::string& folder, const std::vector<uint8_t>& emf) {
    auto command = std::make_unique<TRawMetafile>();
    command->FBytes = emf;
    return ExportWith(folder, std::move(command));
}

std::vector<std::string> Lines(const std::string& body) {
    std::vector<std::string> lines;
    std::istringstream in(body);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

size_t CountLines(const std::string& body, const std::string& line) {
    const auto lines = Lines(body);
    return size_t(std::count(lines.begin(), lines.end(), line));
}

// The replay on a bare canvas (no document: no text, no images), for what it logs.
struct TBareReplay {
    TppMetafileReplayResult Result;
    std::string Content;
};
TBareReplay ReplayBare(const std::vector<uint8_t>& emf) {
    TMemoryStream stream;
    TppPDFCanvas canvas;
    canvas.SetContentStream(&stream);
    canvas.SetPageHeight(1440);
    canvas.Clear();
    TppPDFRenderContext context;
    TBareReplay replay;
    replay.Result = ReplayMetafileToPDF(canvas, context, emf, 72, 72, 720, 720);
    replay.Content.assign(stream.Bytes().begin(), stream.Bytes().end());
    return replay;
}

// ---- operator lines worked out by hand -------------------------------------------------------

// On a bare canvas with the box at (72, 72), 720 points square, one device pixel is 0.72 points
// and a point (x, y) lands at PDF (72 + 0.72 x, 1368 - 0.72 y) on the 1440-point page.
// A red pen 10 units wide (7.2 points), a blue brush, and RECTANGLE (100, 200)-(300, 500):
// x 72 + 72 = 144, width 200 x 0.72 = 144, bottom 1368 - 360 = 1008, height 300 x 0.72 = 216.
TEST(PdfMetafile, RectanglePaintsByPenAndBrushClearness) {
    struct TCase {
        const char* Name;
        uint32_t Pen, Brush; // slot 1 = the red pen, 2 = the blue brush, or stock objects
        uint32_t FillMode;   // 0: the default (alternate)
        const char* Paint;   // the painting line after "re"; empty: no rectangle at all
    };
    const TCase cases[] = {
        {"pen-and-brush", 1, 2, 0, "B*"},
        {"pen-and-brush-winding", 1, 2, 2, "B"},
        {"clear-pen", rec::NULL_PEN, 2, 0, "f*"},
        {"clear-pen-winding", rec::NULL_PEN, 2, 2, "f"},
        {"clear-brush", 1, rec::NULL_BRUSH, 0, "S"},
        {"both-clear", rec::NULL_PEN, rec::NULL_BRUSH, 0, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TEmfBuilder emf;
        emf.Pen(1, 0, 10, 0x0000FF).Brush(2, 0xFF0000).Select(c.Pen).Select(c.Brush);
        if (c.FillMode)
            emf.Value(rec::SETPOLYFILLMODE, c.FillMode);
        emf.Rect(rec::RECTANGLE, 100, 200, 300, 500);
        const TBareReplay out = ReplayBare(emf.Build());
        const auto lines = Lines(out.Content);
        const auto re = std::find(lines.begin(), lines.end(), "144.0 1008.0 144.0 216.0 re");
        if (*c.Paint == 0) {
            EXPECT_EQ(re, lines.end()) << out.Content;
            continue;
        }
        ASSERT_NE(re, lines.end()) << out.Content;
        ASSERT_NE(re + 1, lines.end());
        EXPECT_EQ(*(re + 1), c.Paint) << out.Content;
        if (c.Brush == 2) {
            EXPECT_EQ(CountLines(out.Content, "0.0 0.0 1.0 rg"), 1u) << out.Content;
        }
        if (c.Pen == 1) {
            EXPECT_EQ(CountLines(out.Content, "1.0 0.0 0.0 RG"), 1u) << out.Content;
            EXPECT_EQ(CountLines(out.Content, "7.2 w"), 1u) << out.Content;
        } else if (c.Brush == 2) {
            // No pen: the outline takes the brush colour.
            EXPECT_EQ(CountLines(out.Content, "0.0 0.0 1.0 RG"), 1u) << out.Content;
        }
    }
}

// Each map mode with its window and viewport; the rectangle must land on the box's top-left
// corner with the size worked out in the comment.
TEST(PdfMetafile, MapModesScaleAndFlipLikeTheReferenceDevice) {
    struct TCase {
        const char* Name;
        std::function<void(TEmfBuilder&)> Setup;
        int32_t Rect[4];
        const char* Re;
    };
    const TCase cases[] = {
        // Window 100 x 100 onto viewport 1000 x 500 pixels: 10 x 5 pixels per unit; the window
        // origin (10, 10) is the box corner. 10 x 20 units = 100 x 100 px = 72 x 72 pt.
        {"anisotropic",
         [](TEmfBuilder& e) {
             e.Value(rec::SETMAPMODE, 8);
             e.Pair(rec::SETWINDOWEXTEX, 100, 100).Pair(rec::SETVIEWPORTEXTEX, 1000, 500);
             e.Pair(rec::SETWINDOWORGEX, 10, 10);
         },
         {10, 10, 20, 30},
         "72.0 1296.0 72.0 72.0 re"},
        // The same extents isotropic: the smaller scale (5 px per unit) on both axes.
        {"isotropic",
         [](TEmfBuilder& e) {
             e.Value(rec::SETMAPMODE, 7);
             e.Pair(rec::SETWINDOWEXTEX, 100, 100).Pair(rec::SETVIEWPORTEXTEX, 1000, 500);
         },
         {0, 0, 20, 20},
         "72.0 1296.0 72.0 72.0 re"},
        // Tenths of a millimetre at 10 px/mm: one pixel per unit, y upwards. 1000 x 500 units.
        {"lometric",
         [](TEmfBuilder& e) { e.Value(rec::SETMAPMODE, 2); },
         {0, 0, 1000, -500},
         "72.0 1008.0 720.0 360.0 re"},
        // Hundredths of an inch: 2.54 px per unit; 100 x 100 units = 254 px = 182.88 pt.
        {"loenglish",
         [](TEmfBuilder& e) { e.Value(rec::SETMAPMODE, 4); },
         {0, 0, 100, -100},
         "72.0 1185.12 182.88 182.88 re"},
        // Text mode ignores extents: one pixel per unit. 100 x 100 units = 72 pt.
        {"text-ignores-extents",
         [](TEmfBuilder& e) {
             e.Pair(rec::SETWINDOWEXTEX, 1, 1).Pair(rec::SETVIEWPORTEXTEX, 10, 10);
         },
         {0, 0, 100, 100},
         "72.0 1296.0 72.0 72.0 re"},
        // Back to text mode from anisotropic: the extents are forgotten.
        {"back-to-text",
         [](TEmfBuilder& e) {
             e.Value(rec::SETMAPMODE, 8);
             e.Pair(rec::SETWINDOWEXTEX, 1, 1).Pair(rec::SETVIEWPORTEXTEX, 10, 10);
             e.Value(rec::SETMAPMODE, 1);
         },
         {0, 0, 100, 100},
         "72.0 1296.0 72.0 72.0 re"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TEmfBuilder emf;
        emf.Brush(1, 0xFF0000).Select(1).Select(rec::NULL_PEN);
        c.Setup(emf);
        emf.Rect(rec::RECTANGLE, c.Rect[0], c.Rect[1], c.Rect[2], c.Rect[3]);
        const TBareReplay replay = ReplayBare(emf.Build());
        EXPECT_EQ(CountLines(replay.Content, c.Re), 1u) << replay.Content;
        EXPECT_TRUE(replay.Result.Unhandled.empty());
    }
}

// Every "q" the replay writes is closed once, however many restores the metafile asks for.
TEST(PdfMetafile, ExtraRestoresWriteNoExtraQ) {
    TEmfBuilder emf;
    emf.Add(rec::SAVEDC, {}).Add(rec::SAVEDC, {});
    emf.Value(rec::RESTOREDC, uint32_t(-1)).Value(rec::RESTOREDC, uint32_t(-1));
    emf.Value(rec::RESTOREDC, uint32_t(-1)).Value(rec::RESTOREDC, uint32_t(-3));
    const TBareReplay replay = ReplayBare(emf.Build());
    // The bracket's own pair and the two saved states.
    EXPECT_EQ(CountLines(replay.Content, "q"), 3u) << replay.Content;
    EXPECT_EQ(CountLines(replay.Content, "Q"), 3u) << replay.Content;
}

// The grey level of one pixel of a pdftoppm page (PGM), or -1 outside.
struct TGrey {
    int Width = 0, Height = 0;
    std::string Pixels;
    int At(int x, int y) const {
        if (x < 0 || y < 0 || x >= Width || y >= Height)
            return -1;
        return uint8_t(Pixels[size_t(y) * size_t(Width) + size_t(x)]);
    }
};
struct TRgb {
    int Width = 0, Height = 0;
    std::string Pixels;
    uint32_t At(int x, int y) const {
        const size_t i = (size_t(y) * size_t(Width) + size_t(x)) * 3;
        return uint32_t(uint8_t(Pixels[i])) << 16 | uint32_t(uint8_t(Pixels[i + 1])) << 8 |
               uint8_t(Pixels[i + 2]);
    }
};

// The box of the page at 150 dpi (1500 x 1500 pixels from (150, 150)); fails when pdftoppm is
// missing or says no.
std::string RenderBox(const fs::path& file, bool gray, int& width, int& height) {
    const fs::path base = file.parent_path() / "box";
    std::vector<std::string> argv{"pdftoppm", "-r", "150"};
    if (gray)
        argv.push_back("-gray");
    argv.insert(argv.end(), {"-x", "150", "-y", "150", "-W", "1500", "-H", "1500", "-singlefile",
                             file.string(), base.string()});
    const TToolResult run = RunTool(argv);
    EXPECT_EQ(run.Status, 0) << run.Output;
    const std::string data = ReadFile(base.string() + (gray ? ".pgm" : ".ppm"));
    std::istringstream header(data);
    std::string magic;
    int maxValue = 0;
    header >> magic >> width >> height >> maxValue;
    const size_t channels = gray ? 1 : 3;
    const size_t start = size_t(header.tellg()) + 1;
    if (magic != (gray ? "P5" : "P6") || maxValue != 255 || width <= 0 || height <= 0 ||
        data.size() < start + size_t(width) * size_t(height) * channels) {
        ADD_FAILURE() << "pdftoppm wrote no usable page";
        width = height = 0;
        return {};
    }
    return data.substr(start, size_t(width) * size_t(height) * channels);
}

// A horizontal gradient from red to blue over the left half of the picture, and nothing for the
// shapes that are not played (a triangle, three vertices).
TEST(PdfMetafile, GradientFillRectangleBecomesOneImageRunningFromStartToEndColour) {
    TEmfBuilder emf;
    emf.Gradient(0, {{0, 0, 0x0000FF}, {500, 1000, 0xFF0000}}, {{0, 1}});
    const TExported out = Export("mf-gradient", emf.Build());
    const std::string pdf = ReadFile(out.File);
    EXPECT_EQ(std::regex_search(out.Body, std::regex("/MetaImage\\d+ Do")), true) << out.Body;
    size_t images = 0;
    for (const auto& line : Lines(out.Body))
        images += line.size() > 3 && line.ends_with(" Do");
    EXPECT_EQ(images, 1u) << out.Body;
    size_t xobjects = 0;
    for (size_t at = pdf.find("/Subtype /Image"); at != std::string::npos;
         at = pdf.find("/Subtype /Image", at + 1))
        ++xobjects;
    EXPECT_EQ(xobjects, 1u);

    TRgb page;
    page.Pixels = RenderBox(out.File, false, page.Width, page.Height);
    ASSERT_EQ(page.Width, 1500);
    const auto near = [](uint32_t pixel, int r, int g, int b) {
        const int pr = int(pixel >> 16), pg = int((pixel >> 8) & 0xFF), pb = int(pixel & 0xFF);
        return std::abs(pr - r) < 40 && std::abs(pg - g) < 40 && std::abs(pb - b) < 40;
    };
    // The gradient spans x 0..750 of the rendered box; JPEG blurs a little, hence the margin.
    EXPECT_PRED4(near, page.At(5, 700), 255, 0, 0);
    EXPECT_PRED4(near, page.At(375, 700), 128, 0, 128);
    EXPECT_PRED4(near, page.At(744, 700), 255 * 3 / 750, 0, 255 - 255 * 3 / 750);
    EXPECT_PRED4(near, page.At(1000, 700), 255, 255, 255);

    // Shapes beyond two rectangles are logged and draw nothing.
    for (const auto& [mode, vertices, shapes] :
         std::vector<std::tuple<uint32_t, std::vector<TEmfBuilder::TVertex>,
                                std::vector<std::vector<uint32_t>>>>{
             {2, {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}}, {{0, 1, 2}}},
             {0, {{0, 0, 0}, {100, 100, 0}, {200, 200, 0}}, {{0, 1}}},
             {0, {{0, 0, 0}, {100, 100, 0}}, {{0, 5}}},
         }) {
        TEmfBuilder bad;
        bad.Gradient(mode, vertices, shapes);
        const TBareReplay replay = ReplayBare(bad.Build());
        EXPECT_THAT(replay.Result.Unhandled, ::testing::Contains(rec::GRADIENTFILL));
        EXPECT_EQ(replay.Content.find(" Do"), std::string::npos);
    }
}

// ---- the PDF page against the platform's raster playback ---------------------------------------

// The share of box pixels whose grey levels differ by more than 64 between the PDF page drawn
// by pdftoppm and the same metafile played on a RasterCanvas, both at 150 dpi.
struct TComparison {
    size_t Ink = 0;       // box pixels the reference inks (grey below 192)
    size_t Differing = 0; // box pixels whose grey levels differ by more than 64
    size_t Inside = 0;    // those of them away from any edge of the reference
    std::string Where;    // the first of those, for the failure message
};
TComparison CompareWithRaster(const std::string& folder, const std::vector<uint8_t>& emf) {
    TComparison result;
    const TExported out = Export(folder, emf);
    TGrey page;
    page.Pixels = RenderBox(out.File, true, page.Width, page.Height);
    if (page.Width != 1500 || page.Height != 1500)
        return result;
    RasterCanvas raster(1500, 1500, 150, 150);
    const EmfReader reader(emf);
    EmfPlayer player(reader);
    player.Play(raster, TRect{0, 0, 1500, 1500});
    TGrey reference{1500, 1500, std::string(1500 * 1500, '\0')};
    for (int y = 0; y < 1500; ++y)
        for (int x = 0; x < 1500; ++x) {
            const TColorRef c = raster.PixelColor(x, y); // 0x00BBGGRR
            reference.Pixels[size_t(y) * 1500 + size_t(x)] =
                char((int(c & 0xFF) * 299 + int((c >> 8) & 0xFF) * 587 +
                      int((c >> 16) & 0xFF) * 114 + 500) /
                     1000);
        }
    // An edge pixel has a neighbour within two pixels on the other side of mid-grey.
    const auto nearEdge = [&](int x, int y) {
        const bool dark = reference.At(x, y) < 128;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const int g = reference.At(x + dx, y + dy);
                if (g >= 0 && (g < 128) != dark)
                    return true;
            }
        return false;
    };
    for (int y = 0; y < 1500; ++y)
        for (int x = 0; x < 1500; ++x) {
            result.Ink += reference.At(x, y) < 192;
            if (std::abs(reference.At(x, y) - page.At(x, y)) <= 64)
                continue;
            ++result.Differing;
            if (!nearEdge(x, y) && ++result.Inside <= 5)
                result.Where += " (" + std::to_string(x) + "," + std::to_string(y) + ": pdf " +
                                std::to_string(page.At(x, y)) + ", raster " +
                                std::to_string(reference.At(x, y)) + ")";
        }
    return result;
}

std::vector<uint8_t> BarcodeMetafile() {
    TppDrawBarCode bc;
    bc.FBarCodeType = TppBarCodeType::bcCode128;
    bc.FData = "KORVEX-128";
    bc.FAutoEncode = true;
    bc.FBarWidth = 254;
    bc.FWideBarRatio = 3;
    bc.FColor = clWhite;
    bc.FBarColor = clBlack;
    bc.FFont.FSize = 10;
    bc.SetBounds(0, 0, 90000, 25000);
    return bc.AsMetaFile();
}

// Filled shapes: a rectangle, an ellipse, a polygon, and pies whose arcs run counter-clockwise
// from the right to the top of their circle: one plain, one under a mirroring world transform
// (x negated), where the arc visibly turns the other way round.
std::vector<uint8_t> ShapesMetafile() {
    TEmfBuilder emf;
    emf.Pen(1, 0, 8, 0x000000).Brush(2, 0x808080).Brush(3, 0x000000);
    emf.Select(1).Select(2);
    emf.Rect(rec::RECTANGLE, 50, 50, 300, 250);
    emf.Rect(rec::ELLIPSE, 350, 50, 650, 250);
    test::Bytes polygon;
    polygon.i32(700).i32(50).i32(950).i32(250).u32(3);
    polygon.i32(700).i32(250).i32(825).i32(50).i32(950).i32(250);
    emf.Add(rec::POLYGON, polygon);
    emf.Select(3);
    const auto pie = [&](int32_t left) {
        test::Bytes b;
        b.i32(left).i32(350).i32(left + 300).i32(650); // box
        b.i32(left + 300).i32(500).i32(left + 150).i32(350);
        emf.Add(rec::PIE, b);
    };
    pie(50);
    // Mirrored about x = 800: the box 500..800 lands on 800..1100... so place it at -150.
    emf.XForm(-1, 0, 0, 1, 800, 0);
    pie(-150);
    emf.XForm(1, 0, 0, 1, 0, 0);
    // In tenths of a millimetre (one pixel a unit here) the y axis points upwards: the same
    // counter-clockwise arc, given in logical units, is drawn below y = 700 ... 1000 px.
    emf.Value(rec::SETMAPMODE, 2);
    test::Bytes lometric;
    lometric.i32(50).i32(-700).i32(350).i32(-1000);
    lometric.i32(350).i32(-850).i32(200).i32(-700);
    emf.Add(rec::PIE, lometric);
    emf.Value(rec::SETMAPMODE, 1);
    return emf.Build();
}

// Text in Liberation Sans 60 pixels high: two plain lines, turned by the font's escapement, and
// turned by a world transform. (Underline and strike-out are placed by their own rule in PDF,
// not by the font's underline metrics as on screen; their lines are checked separately.)
std::vector<uint8_t> TextMetafile() {
    TEmfBuilder emf;
    emf.Value(rec::SETBKMODE, 1); // transparent
    emf.Font(1, -60, 0, false, false, u"Liberation Sans");
    emf.Font(2, -60, 0, false, false, u"Liberation Sans");
    emf.Font(3, -60, 900, false, false, u"Liberation Sans");
    emf.Select(1).Text(50, 50, u"Korvex metafile");
    emf.Select(2).Text(50, 200, u"Second line");
    emf.Select(3).Text(700, 900, u"Escapement");
    emf.Select(1);
    // A quarter turn clockwise on the page about (850, 100).
    emf.XForm(0, 1, -1, 0, 850, 100);
    emf.Text(0, 0, u"World turned");
    return emf.Build();
}

// pdftoppm antialiases the page while RasterCanvas draws lines and shapes without antialiasing
// (GDI's pixel rules), the two place an edge up to half a pixel apart, and glyphs come from two
// rasterisers with different hinting; so pixels along edges may differ by more than 64 grey
// levels. Two limits follow:
// - Away from the reference's edges (more than two pixels from a change between dark and
//   light) the pictures must agree: at most 0.5% of the inked pixels may differ there. A shape
//   misplaced by three pixels, turned the wrong way round, sized wrongly or missing fails this.
// - Overall, differing pixels stay under 20% of the inked pixels. Turned text is the worst
//   honest case: about a fifth of the ink of a turned word lies on glyph edges that the two
//   rasterisers place differently (the whole text fixture measures about 12%, the barcode's
//   thin bars about 6%, the shapes about 1%).
TEST(PdfMetafile, PageMatchesTheRasterPlaybackWithinEdgeTolerance) {
    const struct {
        const char* Name;
        std::vector<uint8_t> Emf;
    } cases[] = {
        {"barcode", BarcodeMetafile()},
        {"shapes", ShapesMetafile()},
        {"text", TextMetafile()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_FALSE(c.Emf.empty());
        const TComparison r = CompareWithRaster(std::string("mf-pixels-") + c.Name, c.Emf);
        ASSERT_GT(r.Ink, 1500u * 1500u / 200); // the reference is not blank
        const double ink = double(r.Ink);
        EXPECT_LT(double(r.Differing), 0.20 * ink) << r.Where;
        EXPECT_LT(double(r.Inside), 0.005 * ink) << r.Where;
        std::cout << c.Name << ": ink " << r.Ink << ", differing " << r.Differing
                  << ", away from edges " << r.Inside << "\n";
    }
}

// Text at (100, 200) in a font 100 units high (72 points), aligned at its top-left corner.
// Underline and strike-out are horizontal lines Ceil(72 / 10) = 8 points wide over the text's
// width: the underline a cell height plus the external leading below the top, that is below the
// descent; the strike-out half of cell height and leadings below the top, above the baseline
// for Liberation Sans (ascent 0.905 em, half of cell and leadings 0.633 em); a font escapement of
// 90 degrees turns the text matrix a quarter counter-clockwise, a world transform of a quarter turn
// clockwise on the page turns it the other way.
TEST(PdfMetafile, TextCarriesItsDecorationsAndTurnsWithEscapementAndWorld) {
    const std::regex tm(R"((-?[\d.]+) (-?[\d.]+) (-?[\d.]+) (-?[\d.]+) (-?[\d.]+) (-?[\d.]+) Tm)");
    {
        TEmfBuilder emf;
        emf.Value(rec::SETBKMODE, 1).Font(1, -100, 0, true, true, u"Liberation Sans").Select(1);
        emf.Text(100, 200, u"Korvex");
        const TExported out = Export("mf-text-decorated", emf.Build());
        std::smatch m;
        ASSERT_TRUE(std::regex_search(out.Body, m, tm)) << out.Body;
        const double x = std::stod(m[5]), baseline = std::stod(m[6]);
        EXPECT_NEAR(std::stod(m[1]), 1, 0.01);
        EXPECT_NEAR(x, 144, 0.01);
        // The top of the text at y 200 (1224 on the page), the baseline one ascent lower.
        EXPECT_LT(baseline, 1224 - 50);
        EXPECT_GT(baseline, 1224 - 72);
        const std::string decorations = out.Body.substr(out.Body.find("ET\r\n"));
        std::smatch w;
        ASSERT_TRUE(std::regex_search(decorations, w, std::regex(R"(([\d.]+) w\r\n)")))
            << decorations;
        EXPECT_NEAR(std::stod(w[1]), 8, 0.01);
        const std::regex bar(R"(([\d.]+) ([\d.]+) m\r\n([\d.]+) ([\d.]+) l\r\nS\r\n)");
        std::vector<std::array<double, 4>> bars;
        for (auto it = std::sregex_iterator(decorations.begin(), decorations.end(), bar);
             it != std::sregex_iterator(); ++it)
            bars.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]),
                            std::stod((*it)[4])});
        ASSERT_EQ(bars.size(), 2u) << decorations;
        for (const auto& b : bars) {
            EXPECT_NEAR(b[0], x, 0.01);
            EXPECT_GT(b[2] - b[0], 150); // "Korvex" at 72 points is over 200 points wide
            EXPECT_NEAR(b[1], b[3], 0.001);
        }
        // 72 points: descent 0.212 em = 15.3, external leading 0.033 em = 2.4; the strike-out
        // 0.905 - 0.633 = 0.272 em = 19.6 above the baseline.
        EXPECT_NEAR(bars[0][1], baseline - 15.3 - 2.4, 1.0); // underline
        EXPECT_NEAR(bars[1][1], baseline + 19.6, 1.0);       // strike-out
    }
    const struct {
        const char* Name;
        std::function<void(TEmfBuilder&)> Setup;
        double Sin; // of the text's angle on the page, counter-clockwise
    } turns[] = {
        {"escapement",
         [](TEmfBuilder& e) { e.Font(1, -100, 900, false, false, u"Liberation Sans").Select(1); },
         1},
        {"world",
         [](TEmfBuilder& e) {
             e.Font(1, -100, 0, false, false, u"Liberation Sans").Select(1);
             e.XForm(0, 1, -1, 0, 500, 500);
         },
         -1},
    };
    for (const auto& t : turns) {
        SCOPED_TRACE(t.Name);
        TEmfBuilder emf;
        t.Setup(emf);
        emf.Value(rec::SETTEXTALIGN, 24).Text(0, 0, u"Turned"); // baseline at the point
        const TExported out = Export(std::string("mf-text-") + t.Name, emf.Build());
        std::smatch m;
        ASSERT_TRUE(std::regex_search(out.Body, m, tm)) << out.Body;
        EXPECT_NEAR(std::stod(m[1]), 0, 0.001);
        EXPECT_NEAR(std::stod(m[2]), t.Sin, 0.01);
        EXPECT_NEAR(std::stod(m[3]), -t.Sin, 0.01);
        EXPECT_NEAR(std::stod(m[4]), 0, 0.001);
        if (t.Sin < 0) { // the world transform's origin (500, 500)
            EXPECT_NEAR(std::stod(m[5]), 72 + 360, 0.01);
            EXPECT_NEAR(std::stod(m[6]), 1368 - 360, 0.01);
        }
    }
}

// ---- hostile metafiles
// ---------------------------------------------------------------------------

size_t MaxResidentKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return size_t(usage.ru_maxrss);
}

// Broken records: the page is still written and passes qpdf, the bad record is logged, the
// rest is drawn, and nothing allocates from the bad numbers.
TEST(PdfMetafile, BrokenRecordsAreLoggedAndThePageIsStillWritten) {
    const auto withRectangle = [](TEmfBuilder& emf) {
        emf.Brush(1, 0xFF0000).Select(1).Rect(rec::RECTANGLE, 100, 200, 300, 500);
    };
    struct TCase {
        const char* Name;
        std::function<std::vector<uint8_t>()> Build;
        uint32_t Logged; // the record type that must be in the log
    };
    const TCase cases[] = {
        {"size-past-end",
         [&] {
             TEmfBuilder emf;
             withRectangle(emf);
             emf.Body.u32(rec::RECTANGLE).u32(1000).i32(0).i32(0).i32(10).i32(10);
             ++emf.Count;
             return emf.Build(false);
         },
         rec::RECTANGLE},
        {"huge-point-count",
         [&] {
             TEmfBuilder emf;
             withRectangle(emf);
             emf.Add(rec::POLYGON, test::Bytes()
                                       .i32(0)
                                       .i32(0)
                                       .i32(9)
                                       .i32(9)
                                       .u32(0x40000000)
                                       .i32(1)
                                       .i32(2)
                                       .i32(3)
                                       .i32(4));
             return emf.Build();
         },
         rec::POLYGON},
        {"huge-gradient-counts",
         [&] {
             TEmfBuilder emf;
             withRectangle(emf);
             emf.Add(
                 rec::GRADIENTFILL,
                 test::Bytes().i32(0).i32(0).i32(9).i32(9).u32(0xFFFFFFFF).u32(0xFFFFFFFF).u32(0));
             return emf.Build();
         },
         rec::GRADIENTFILL},
        {"zero-extent",
         [&] {
             TEmfBuilder emf;
             emf.Value(rec::SETMAPMODE, 8).Pair(rec::SETWINDOWEXTEX, 0, -5);
             withRectangle(emf);
             return emf.Build();
         },
         rec::SETWINDOWEXTEX},
        // Valid but absurd: negative extents of the largest size put the rectangle far off the
        // page; nothing is logged, the numbers stay finite.
        {"huge-negative-extents",
         [&] {
             TEmfBuilder emf;
             emf.Value(rec::SETMAPMODE, 8).Pair(rec::SETWINDOWEXTEX, -1, -1);
             emf.Pair(rec::SETVIEWPORTEXTEX, INT32_MAX, INT32_MIN);
             emf.Brush(1, 0xFF0000)
                 .Select(1)
                 .Rect(rec::RECTANGLE, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
             emf.Value(rec::SETMAPMODE, 1).Rect(rec::RECTANGLE, 100, 200, 300, 500);
             return emf.Build();
         },
         0},
        {"bitmap-100000-square",
         [&] {
             TEmfBuilder emf;
             withRectangle(emf);
             test::Bytes b;
             b.i32(0).i32(0).i32(99).i32(99);    // bounds
             b.i32(10).i32(10).i32(0).i32(0);    // destination, source origin
             b.i32(100000).i32(100000);          // source size
             b.u32(80).u32(40).u32(120).u32(12); // header at 80 (40 bytes), 12 bytes of bits
             b.u32(0).u32(0x00CC0020).i32(100).i32(100); // usage, SRCCOPY, destination size
             b.u32(40).i32(100000).i32(100000).raw({1, 0, 24, 0}).u32(0).u32(0);
             b.i32(0).i32(0).u32(0).u32(0);
             b.u32(0).u32(0).u32(0); // 12 bytes of bits
             emf.Add(rec::STRETCHDIBITS, b);
             return emf.Build();
         },
         rec::STRETCHDIBITS},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::vector<uint8_t> emf = c.Build();
        const size_t before = MaxResidentKilobytes();
        const TBareReplay replay = ReplayBare(emf);
        EXPECT_TRUE(replay.Result.Read);
        if (c.Logged != 0) {
            EXPECT_THAT(replay.Result.Unhandled, ::testing::Contains(c.Logged));
        }
        EXPECT_EQ(replay.Content.find("nan"), std::string::npos) << replay.Content;
        EXPECT_EQ(replay.Content.find("inf"), std::string::npos) << replay.Content;
        // What is valid is still drawn.
        EXPECT_EQ(CountLines(replay.Content, "144.0 1008.0 144.0 216.0 re"), 1u) << replay.Content;
        const TExported out = Export(std::string("mf-broken-") + c.Name, emf);
        EXPECT_FALSE(out.Body.empty());
        EXPECT_LT(MaxResidentKilobytes() - before, 256u * 1024u);
    }
}

// Every file of the metafile fuzz corpus through a PDF page: the page is written and passes
// qpdf, or the job fails with the one error the replay raises on purpose (an offset clip
// region); never another exception or a crash.
TEST(PdfMetafile, FuzzCorpusGoesThroughAPdfPage) {
    const fs::path corpus = fs::path(KORVEX_SOURCE_DIR) / "fuzz/emf/corpus";
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        SCOPED_TRACE(entry.path().filename().string());
        const std::string text = ReadFile(entry.path());
        const std::vector<uint8_t> bytes(text.begin(), text.end());
        ++files;
        try {
            const TExported out = Export("mf-corpus", bytes);
            (void)out;
        } catch (const EPrintError& e) {
            EXPECT_STREQ(e.what(), "TppMetaGraphicsPDF.OffsetClipRegion not implemented");
        }
    }
    EXPECT_GE(files, 10u);
}

} // namespace
} // namespace korvex
