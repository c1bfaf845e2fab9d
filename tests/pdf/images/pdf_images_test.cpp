/*
 * Checks how the PDF writer stores pictures and turns metafile drawing into vector paths. Pictures
 * may be one image object reused by name or one object per placement, and a transparent bitmap
 * gets a stencil mask. Compression levels map to JPEG quality, and barcodes, rounded rectangles,
 * arcs, chords and pies become path operators. Helpers build a two-page document with a small
 * logo, count substrings in the raw file, list images with pdfimages and cut the first page's
 * metafile section out of its content stream. The render checks run pdftoppm and zbarimg and then
 * inspect the pixels or decoded text.
 */
#include "../writer/pdf_test_support.h"

#include "pdf/pdf_images.h"

#include "barcode/draw_barcode.h"
#include "model/draw_shapes.h"
#include "platform/emf/metafile_canvas.h"
#include "platform/image/picture.h"

#include <gmock/gmock.h>

#include <functional>
#include <regex>
#include <sstream>

namespace korvex {
namespace {

using namespace pdftest;

// A 24 x 16 picture: white with a red square in the middle.
void SetLogoPicture(TPictureData& data) {
    // The red square covers columns 8 to 15 and rows 4 to 11, the exact pixels the stencil-mask
    // test probes.
    Bitmap bitmap(24, 16, 0xFFFFFFFF);
    uint32_t* pixels = bitmap.MutablePixels();
    for (int y = 4; y < 12; ++y)
        for (int x = 8; x < 16; ++x)
            pixels[y * 24 + x] = 0xFFFF0000;
    bitmap.SetBitsPerPixel(24);
    const std::vector<uint8_t> payload = Picture::FromBitmap(bitmap).PictureData();
    // The payload's first byte is the length of the graphic's class name, the name follows, and
    // the graphic's own bytes follow that. It is split here so that SetGraphic receives the name
    // and the data apart; with a first byte of 7, bytes 1 to 7 are the name.
    data.SetGraphic(std::string(payload.begin() + 1, payload.begin() + 1 + payload[0]),
                    std::vector<uint8_t>(payload.begin() + 1 + payload[0], payload.end()));
}

// Returns a reference to the command after the page takes ownership; it stays usable only while
// the page keeps the command.
TppDrawImage& AddImage(TppPage& page, const std::string& name, bool transparent = false) {
    auto image = std::make_unique<TppDrawImage>();
    SetLogoPicture(image->FPicture);
    image->FImageName = name;
    image->FTransparent = transparent;
    image->SetBounds(20000, 30000, 40000, 30000);
    auto& ref = *image;
    page.AddDrawCommand(std::move(image));
    return ref;
}

// The path is needed to run tools on the file and the bytes to search its text.
struct TWritten {
    fs::path File;
    std::string Pdf;
};

// Copies the device's current settings and changes only image optimisation, so every other default
// stays. Both pages get an identical picture named "Logo", and `optimize` decides whether it is
// shared.
TWritten WriteTwoPages(const std::string& folder, bool optimize, bool transparent = false) {
    const fs::path file = FreshFolder(folder) / "images.pdf";
    auto device = NewDevice(file);
    TppPDFSettings settings;
    settings.Assign(device->PDFSettings());
    settings.SetOptimizeImageExport(optimize);
    device->SetPDFSettings(settings);
    std::vector<std::unique_ptr<TppPage>> pages;
    for (int i = 1; i <= 2; ++i) {
        pages.push_back(NewPage(i));
        AddImage(*pages.back(), "Logo", transparent);
    }
    WritePages(*device, pages);
    return {file, ReadFile(file)};
}

// Counts overlapping matches because the search resumes one character past each hit: "aa" occurs
// three times in "aaaa".
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// "page num type width height ..." lines of pdfimages -list after its two header lines.
std::vector<std::string> ImageList(const fs::path& file) {
    // A failing run is reported but does not stop the caller, which then sees too few lines.
    const TToolResult list = RunTool({"pdfimages", "-list", file.string()});
    EXPECT_EQ(list.Status, 0) << list.Output;
    std::vector<std::string> lines;
    std::istringstream in(list.Output);
    std::string line;
    for (int i = 0; std::getline(in, line); ++i)
        if (i >= 2 && !line.empty())
            lines.push_back(line);
    return lines;
}

// With optimisation on, one image XObject serves both pages. Its data is JPEG further compressed
// with Flate, and pdfimages still lists one placement per page.
TEST(PdfImages, NamedImageOnTwoPagesIsWrittenOnceAndListedOnBoth) {
    const TWritten out = WriteTwoPages("img-reuse", true);
    ExpectQpdfClean(out.File);
    EXPECT_EQ(Count(out.Pdf, "/Subtype /Image"), 1u);
    EXPECT_THAT(out.Pdf, ::testing::HasSubstr("/Filter [/FlateDecode /DCTDecode]"));
    std::smatch m;
    // Captures the object number of the first reference; finding that exact reference twice proves
    // both pages point to the same object.
    ASSERT_TRUE(std::regex_search(out.Pdf, m, std::regex("/Logo (\\d+) 0 R")));
    EXPECT_EQ(Count(out.Pdf, "/Logo " + m[1].str() + " 0 R"), 2u);
    const auto images = ImageList(out.File);
    ASSERT_EQ(images.size(), 2u);
    for (const auto& line : images)
        EXPECT_THAT(line, ::testing::ContainsRegex("image +24 +16 +rgb +3 +8 +jpeg"));
}

TEST(PdfImages, WithoutReuseEveryPlacementIsItsOwnObjectNamedByItsNumber) {
    const TWritten out = WriteTwoPages("img-noreuse", false);
    ExpectQpdfClean(out.File);
    EXPECT_EQ(Count(out.Pdf, "/Subtype /Image"), 2u);
    // Without reuse the resource name is "Logo" plus the object's own number, for example "/Logo12
    // 12 0 R", so both captures must be equal.
    std::regex entry("/Logo(\\d+) (\\d+) 0 R");
    int found = 0;
    for (auto it = std::sregex_iterator(out.Pdf.begin(), out.Pdf.end(), entry);
         it != std::sregex_iterator(); ++it, ++found)
        EXPECT_EQ((*it)[1].str(), (*it)[2].str());
    EXPECT_EQ(found, 2);
    EXPECT_EQ(ImageList(out.File).size(), 2u);
}

TEST(PdfImages, TransparentBitmapPointsToItsStencilMaskRightAfterIt) {
    const TWritten out = WriteTwoPages("img-mask", true, true);
    ExpectQpdfClean(out.File);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out.Pdf, m, std::regex("/Logo (\\d+) 0 R")));
    // The mask must be the very next object, named both by the image's /Mask and by a "Logo_Mask"
    // resource.
    const int image = std::stoi(m[1].str());
    EXPECT_THAT(out.Pdf, ::testing::HasSubstr("/Mask " + std::to_string(image + 1) + " 0 R"));
    EXPECT_THAT(out.Pdf, ::testing::HasSubstr("/Logo_Mask " + std::to_string(image + 1) + " 0 R"));
    bool maskSeen = false;
    for (const auto& object : ObjectsInFileOrder(out.Pdf))
        if (object.Number == image + 1) {
            maskSeen = true;
            EXPECT_THAT(object.Text, ::testing::HasSubstr("/ImageMask true"));
            // White is the transparent colour: the square's 8 x 8 pixels stay, the rest is
            // masked (bit set).
            const std::string bits = StreamData(out.Pdf, image + 1);
            // Each mask row is 24 one-bit pixels in 3 bytes, and there are 16 rows. Byte 0 is the
            // all-white start of row 0, so it is fully masked. Bytes 12 and 13 are row 4's pixels
            // 0 to 7, which are white, and 8 to 15, which are the red square and therefore clear.
            ASSERT_EQ(bits.size(), 3u * 16u);
            EXPECT_EQ(uint8_t(bits[0]), 0xFF);
            EXPECT_EQ(uint8_t(bits[3 * 4 + 1]), 0x00);
            EXPECT_EQ(uint8_t(bits[3 * 4 + 0]), 0xFF);
        }
    EXPECT_TRUE(maskSeen);
    const auto images = ImageList(out.File);
    // Two lines per page: the image and its mask.
    ASSERT_EQ(images.size(), 4u);
    EXPECT_THAT(images[0], ::testing::ContainsRegex("image +24 +16"));
    EXPECT_THAT(images[1], ::testing::ContainsRegex("smask|stencil|mask"));
}

TEST(PdfImages, JpegQualityFollowsTheCompressionLevelWithinItsRange) {
    // The cases expect a quality of 101 minus the level, clamped to 1..100: level 25 gives 76, and
    // level 0 or below gives 100.
    const std::pair<int, int> cases[] = {{25, 76}, {1, 100}, {0, 100}, {-7, 100},
                                         {100, 1}, {101, 1}, {50, 51}};
    for (const auto& [level, quality] : cases)
        EXPECT_EQ(JPEGQualityForLevel(level), quality) << level;
}

TEST(PdfImages, BarcodeBecomesVectorsThatScanFromTheRenderedPage) {
    const fs::path folder = FreshFolder("img-barcode");
    const fs::path file = folder / "barcode.pdf";
    auto device = NewDevice(file);
    std::vector<std::unique_ptr<TppPage>> pages;
    pages.push_back(NewPage(1));
    auto bc = std::make_unique<TppDrawBarCode>();
    bc->FBarCodeType = TppBarCodeType::bcCode128;
    bc->FData = "KORVEX-128";
    bc->FAutoEncode = true;
    bc->FBarWidth = 254;
    bc->FWideBarRatio = 3;
    bc->FColor = clWhite;
    bc->FBarColor = clBlack;
    bc->FFont.FSize = 10;
    bc->SetBounds(20000, 20000, 90000, 25000);
    pages.back()->AddDrawCommand(std::move(bc));
    WritePages(*device, pages);
    ExpectQpdfClean(file);
    const std::string pdf = ReadFile(file);
    // No image objects: the barcode must be drawn as vector rectangles, not as a bitmap.
    EXPECT_EQ(Count(pdf, "/Subtype /Image"), 0u);
    std::string content;
    // The page content is taken as the first Flate stream without a /Type entry.
    for (const auto& object : ObjectsInFileOrder(pdf))
        if (object.Text.find("/Filter /FlateDecode") != std::string::npos &&
            object.Text.find("/Type") == std::string::npos) {
            content = StreamData(pdf, object.Number);
            break;
        }
    const size_t start = content.find("%Start Metafile");
    const size_t end = content.find("%End Metafile");
    ASSERT_NE(start, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    const std::string body = content.substr(start, end - start);
    // Every bar is a filled rectangle.
    EXPECT_GT(Count(body, " re\r\nf\r\n"), 20u) << body.substr(0, 2000);

    // Renders at 300 dpi so the bars are wide enough to decode. zbarimg exits with 0 only when it
    // finds a symbol and prints it as "type:data".
    const TToolResult render = RunTool({"pdftoppm", "-r", "300", "-png", "-singlefile",
                                        file.string(), (folder / "page").string()});
    ASSERT_EQ(render.Status, 0) << render.Output;
    const TToolResult scan = RunTool({"zbarimg", "-q", (folder / "page.png").string()});
    EXPECT_EQ(scan.Status, 0) << scan.Output;
    EXPECT_THAT(scan.Output, ::testing::HasSubstr("CODE-128:KORVEX-128"));
}

// The first page's content between "%Start Metafile" and "%End Metafile" (empty when the
// bracket is missing).
std::string MetafileBody(const std::string& pdf) {
    std::string content;
    for (const auto& object : ObjectsInFileOrder(pdf))
        if (object.Text.find("/Filter /FlateDecode") != std::string::npos &&
            object.Text.find("/Type") == std::string::npos) {
            content = StreamData(pdf, object.Number);
            break;
        }
    const size_t start = content.find("%Start Metafile");
    const size_t end = content.find("%End Metafile");
    // A missing or reversed marker gives an empty body, so the count checks fail with the body
    // shown instead of throwing.
    if (start == std::string::npos || end == std::string::npos || end < start)
        return {};
    return content.substr(start, end - start);
}

// A command that draws itself as one rounded rectangle.
class TRoundedBox final : public TppDrawCommand {
    // The macro's StaticClassInfo is defined after the class; every command class needs one to
    // register its name and parent.
    KORVEX_DRAW_COMMAND(TRoundedBox)
public:
    std::vector<uint8_t> AsMetaFile() const override {
        // A 600 x 300 picture at 600 dpi. The corner ellipses are 200 by 100 pixels, leaving
        // straight stretches on all four sides.
        MetafileCanvas canvas(600, 300, 600, 600);
        TLogBrush brush;
        brush.Color = RGB(0, 0, 255);
        canvas.SetBrush(brush);
        canvas.RoundRect(0, 0, 600, 300, 200, 100);
        return canvas.Finish();
    }
};

const TClassInfo& TRoundedBox::StaticClassInfo() {
    static const TClassInfo info("TRoundedBox", &TppDrawCommand::StaticClassInfo(), {});
    return info;
}

TEST(PdfImages, RoundedRectangleRecordKeepsItsStraightSides) {
    const fs::path file = FreshFolder("img-roundrect") / "round.pdf";
    auto device = NewDevice(file);
    std::vector<std::unique_ptr<TppPage>> pages;
    pages.push_back(NewPage(1));
    auto box = std::make_unique<TRoundedBox>();
    // 2 x 1 inches in the page's units, where 25400 is one inch.
    box->SetBounds(20000, 20000, 50800, 25400);
    pages.back()->AddDrawCommand(std::move(box));
    WritePages(*device, pages);
    ExpectQpdfClean(file);
    const std::string body = MetafileBody(ReadFile(file));
    // Four corner curves joined by four straight sides (an ellipse would have no " l").
    EXPECT_EQ(Count(body, " c\r\n"), 4u) << body;
    EXPECT_EQ(Count(body, " l\r\n"), 4u) << body;
}

// A command whose metafile is 600 x 600 pixels at 600 dpi, drawn by FDraw with a blue brush and
// the default black pen.
class TArcShape final : public TppDrawCommand {
    KORVEX_DRAW_COMMAND(TArcShape)
public:
    // When empty, the metafile holds only the brush selection and draws nothing.
    std::function<void(MetafileCanvas&)> FDraw;
    std::vector<uint8_t> AsMetaFile() const override {
        MetafileCanvas canvas(600, 600, 600, 600);
        TLogBrush brush;
        brush.Color = RGB(0, 0, 255);
        canvas.SetBrush(brush);
        if (FDraw)
            FDraw(canvas);
        return canvas.Finish();
    }
};

const TClassInfo& TArcShape::StaticClassInfo() {
    static const TClassInfo info("TArcShape", &TppDrawCommand::StaticClassInfo(), {});
    return info;
}

// One page with the shape one inch square, one inch from the page's top and left edges.
fs::path WriteArcShape(const std::string& folder, std::function<void(MetafileCanvas&)> draw) {
    const fs::path file = FreshFolder(folder) / "arc.pdf";
    auto device = NewDevice(file);
    std::vector<std::unique_ptr<TppPage>> pages;
    pages.push_back(NewPage(1));
    auto shape = std::make_unique<TArcShape>();
    shape->FDraw = std::move(draw);
    shape->SetBounds(25400, 25400, 25400, 25400);
    pages.back()->AddDrawCommand(std::move(shape));
    WritePages(*device, pages);
    return file;
}

// All shapes are on the circle filling the picture, from its rightmost point (600, 300)
// counter-clockwise to its top (300, 0): one quarter, so one curve.
TEST(PdfImages, ArcRecordsBecomeCurvesClosedAndFilledForChordAndPie) {
    struct TCase {
        const char* Name;
        std::function<void(MetafileCanvas&)> Draw;
        // What the metafile's content must hold.
        const char* Pattern;
    };
    // An arc is only stroked. A chord adds a closepath "h" before fill-and-stroke "B" or "B*". A
    // pie also draws a line back to the centre before closing.
    const TCase cases[] = {
        {"arc", [](MetafileCanvas& c) { c.Arc(0, 0, 600, 600, 600, 300, 300, 0); },
         R"( m\r\n[^\r\n]* c\r\nS\r\n)"},
        // The chord closes back to the start; the pie goes to the centre first.
        {"chord", [](MetafileCanvas& c) { c.Chord(0, 0, 600, 600, 600, 300, 300, 0); },
         R"( m\r\n[^\r\n]* c\r\nh\r\nB\*?\r\n)"},
        {"pie", [](MetafileCanvas& c) { c.Pie(0, 0, 600, 600, 600, 300, 300, 0); },
         R"( m\r\n[^\r\n]* c\r\n[^\r\n]* l\r\nh\r\nB\*?\r\n)"},
        // Arc-to and angle-arc draw a line from the current position to the arc's start, and
        // the next line starts where the arc ended.
        {"arcto",
         [](MetafileCanvas& c) {
             c.MoveTo(0, 600);
             c.ArcTo(0, 0, 600, 600, 600, 300, 300, 0);
             c.LineTo(0, 0);
         },
         R"( m\r\n[^\r\n]* l\r\n[^\r\n]* ([-\d.]+ [-\d.]+) c\r\nS\r\n[\s\S]*?\1 m\r\n[^\r\n]* l\r\nS)"},
        {"anglearc",
         [](MetafileCanvas& c) {
             c.MoveTo(0, 600);
             c.AngleArc(300, 300, 300, 0, 90);
             c.LineTo(0, 0);
         },
         R"( m\r\n[^\r\n]* l\r\n[^\r\n]* ([-\d.]+ [-\d.]+) c\r\nS\r\n[\s\S]*?\1 m\r\n[^\r\n]* l\r\nS)"},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        const fs::path file = WriteArcShape(std::string("img-arc-") + test.Name, test.Draw);
        ExpectQpdfClean(file);
        const std::string body = MetafileBody(ReadFile(file));
        // Every case is a single quarter circle, which must become exactly one Bézier curve.
        EXPECT_EQ(Count(body, " c\r\n"), 1u) << body;
        EXPECT_TRUE(std::regex_search(body, std::regex(test.Pattern))) << body;
    }
}

// The page drawn by pdftoppm in grey; fails the test when the tool is missing.
struct TGreyPage {
    int Width = 0, Height = 0;
    std::string Pixels;
    // Anything darker than mid-grey counts as ink.
    bool Ink(int x, int y) const { return uint8_t(Pixels[size_t(y) * size_t(Width) + x]) < 128; }
};
TGreyPage RenderGrey(const fs::path& file, int dpi) {
    const fs::path base = file.parent_path() / "page";
    const TToolResult run = RunTool({"pdftoppm", "-r", std::to_string(dpi), "-gray", "-singlefile",
                                     file.string(), base.string()});
    EXPECT_EQ(run.Status, 0) << run.Output;
    const std::string data = ReadFile(base.string() + ".pgm");
    std::istringstream header(data);
    std::string magic;
    int maxValue = 0;
    TGreyPage page;
    header >> magic >> page.Width >> page.Height >> maxValue;
    // An unexpected header returns an empty page, so the caller's width check fails instead of
    // reading stray bytes.
    if (magic != "P5" || maxValue != 255 || page.Width <= 0 || page.Height <= 0)
        return {};
    // Skips the single whitespace byte that ends the PGM header after the maximum value.
    const size_t start = size_t(header.tellg()) + 1;
    if (data.size() < start + size_t(page.Width) * size_t(page.Height))
        return {};
    page.Pixels = data.substr(start, size_t(page.Width) * size_t(page.Height));
    return page;
}

TEST(PdfImages, PieIsFilledOnlyInItsWedgeFollowingTheArcDirection) {
    // At 150 dpi the one-inch picture covers pixels 150 to 300 both ways: the circle's centre
    // is at (225, 225), its radius 75 pixels. The probes lie halfway out on the diagonals, one
    // per quarter, clear of the pen on the wedge's straight sides. The pie from the rightmost
    // point to the top is the upper right quarter counter-clockwise and the other three
    // quarters clockwise.
    struct TProbe {
        int X, Y;
        bool InkCounterClockwise;
    };
    // The centre is (225, 225), and half the radius of 75 along a diagonal is about 26.5 pixels on
    // each axis. That gives 251 and 198; (251, 198) is the upper right quarter.
    const TProbe probes[] = {
        {251, 198, true}, {198, 198, false}, {198, 251, false}, {251, 251, false}};
    for (const int direction : {AD_COUNTERCLOCKWISE, AD_CLOCKWISE}) {
        SCOPED_TRACE(direction);
        const fs::path file =
            WriteArcShape("img-pie-" + std::to_string(direction), [direction](MetafileCanvas& c) {
                c.SetArcDirection(direction);
                c.Pie(0, 0, 600, 600, 600, 300, 300, 0);
            });
        ExpectQpdfClean(file);
        const TGreyPage page = RenderGrey(file, 150);
        ASSERT_GT(page.Width, 300);
        ASSERT_GT(page.Height, 300);
        for (const TProbe& probe : probes)
            EXPECT_EQ(page.Ink(probe.X, probe.Y),
                      probe.InkCounterClockwise == (direction == AD_COUNTERCLOCKWISE))
                << probe.X << "," << probe.Y;
    }
}

} // namespace
} // namespace korvex
