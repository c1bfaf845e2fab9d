// Pages whose values no report would produce but a damaged or hostile archive can hold: each
// must draw on the raster page and into PDF in bounded time, without overflow, and give a PDF
// that a reader accepts.

#include "../writer/pdf_test_support.h"

#include "app/startup.h"
#include "barcode/draw_barcode.h"
#include "model/draw_shapes.h"
#include "model/own_commands.h"
#include "render/graphics_device.h"
#include "render/registration.h"
#include "richtext/draw_rich_text.h"

#include "archive/archive_device.h"
#include "drawing_fuzz_entry.h"
#include "support/corpus_replay.h"
#include "support/page_stream.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>

namespace korvex {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// kBig and kSmall are the ends of the int32_t range. The cases use them as bounds, counts, pen
// widths and font sizes, so any sum or product of them made in 32 bits leaves the range.
constexpr int32_t kBig = std::numeric_limits<int32_t>::max();
constexpr int32_t kSmall = std::numeric_limits<int32_t>::min();

// A page at 300 dpi draws in a few hundredths of a second; an unbounded command takes minutes.
// The bound leaves room for a loaded machine and the sanitizers.
constexpr double kBoundSeconds = 4.0;

// One parameter of the suite. Name becomes the test's name suffix and part of its output folders;
// Fill adds draw commands to a fresh page.
struct TExtremeCase {
    const char* Name;
    std::function<void(TppPage&)> Fill;
};

// The page takes ownership of the new command. The reference returned lets a case set fields after
// the command is on the page.
template <typename T>
T& Add(TppPage& page, int32_t left, int32_t top, int32_t width, int32_t height) {
    auto command = std::make_unique<T>();
    command->SetBounds(left, top, width, height);
    // The reference must be taken before the move, because command is empty once the page owns it.
    T& ref = *command;
    page.AddDrawCommand(std::move(command));
    return ref;
}

// Every line gets the same bounds, so the line cases differ only in weight, position and what the
// caller sets afterwards.
TppDrawLine& AddLine(TppPage& page, float weight, TppLinePositionType position) {
    auto& line = Add<TppDrawLine>(page, 10000, 10000, 150000, 100000);
    line.FWeight = weight;
    line.FLinePosition = position;
    return line;
}

const TExtremeCase kCases[] = {
    {"LineOfWeightOneBillion", [](TppPage& p) { AddLine(p, 1e9f, TppLinePositionType::lpTop); }},
    {"LeftLineOfWeightThreeMillion",
     [](TppPage& p) { AddLine(p, 3e6f, TppLinePositionType::lpLeft); }},
    {"DoubleDiagonalOfWeightOneMillion",
     [](TppPage& p) {
         auto& line = AddLine(p, 1e6f, TppLinePositionType::lpDiagLeft);
         line.FLineStyle = TppLineStyleType::lsDouble;
     }},
    {"ClearLineOfWeightOneBillion",
     [](TppPage& p) {
         // The pen is clear, but the weight of one billion is still on the command, so the bound
         // must hold even when nothing visible is drawn.
         AddLine(p, 1e9f, TppLinePositionType::lpBottom).FPen.FStyle = TPenStyle::psClear;
     }},
    {"LineOfWeightInfinityAndNaN",
     [](TppPage& p) {
         // Infinity, NaN and a negative weight go on one page, so a single pass meets all three
         // non-finite or signed weights.
         AddLine(p, std::numeric_limits<float>::infinity(), TppLinePositionType::lpRight);
         AddLine(p, std::numeric_limits<float>::quiet_NaN(), TppLinePositionType::lpTop);
         AddLine(p, -1e9f, TppLinePositionType::lpTop);
     }},
    {"GridOfAMillionByAMillionCellsWithAThickPen",
     [](TppPage& p) {
         auto& grid = Add<TDrawSimpleGrid>(p, 10000, 10000, 190000, 270000);
         // A million by a million makes 10^12 cells, so drawing cell by cell could not finish
         // within kBoundSeconds.
         grid.FColCount = 1000000;
         grid.FRowCount = 1000000;
         grid.FPen.FWidth = 240; // a thousand pixels at 300 dpi
         grid.FDiagonalkreuz = true;
         grid.FNumerierung = true;
     }},
    {"GridOfAMillionByAMillionCellsWithDiagonals",
     [](TppPage& p) {
         auto& grid = Add<TDrawSimpleGrid>(p, 10000, 10000, 190000, 270000);
         grid.FColCount = 1000000;
         grid.FRowCount = 1000000;
         grid.FDiagonalkreuz = true;
         grid.FNumerierung = true;
     }},
    {"GridOfHugeExtentAndPen",
     [](TppPage& p) {
         // The left edge is kSmall and the width is kBig, so -2147483648 + 2147483647 gives -1
         // when added in 32 bits. Any scaling of these values overflows.
         auto& grid = Add<TDrawSimpleGrid>(p, kSmall, kSmall, kBig, kBig);
         grid.FColCount = kBig;
         grid.FRowCount = kBig;
         grid.FPen.FWidth = kBig;
         // Numbering starts at kBig and steps by kBig, so the second cell's number, kBig + kBig,
         // is already past int32_t.
         grid.FNumStart = kBig;
         grid.FNumStep = kBig;
         grid.FNumerierung = true;
     }},
    {"ShapesWithHugePenAndCorners",
     [](TppPage& p) {
         auto& shape = Add<TppDrawShape>(p, 10000, 10000, 100000, 100000);
         shape.FPen.FWidth = kBig;
         shape.FShapeType = TShapeType::stRoundRect;
         // The corner radii are far larger than the 100000-wide bounds.
         shape.FXCornerRound = kBig;
         shape.FYCornerRound = kBig;
         auto& ellipse = Add<TppDrawShape>(p, kSmall, kSmall, kBig, kBig);
         ellipse.FShapeType = TShapeType::stEllipse;
         ellipse.FPen.FWidth = kBig;
         ellipse.FBrush.FStyle = TBrushStyle::bsDiagCross;
     }},
    {"BordersOfWeightOneBillion",
     [](TppPage& p) {
         auto& text = Add<TppDrawText>(p, 10000, 10000, 100000, 10000);
         text.FText = "Rahmen";
         text.FBorder.FWeight = 1e9f;
         text.FBorder.SetBorderPositions(bpLeft | bpTop | bpRight | bpBottom);
     }},
    {"TextsAtTheEndsOfTheNumberRange",
     [](TppPage& p) {
         // kBig - 1000 is a position just inside the top of the range, so adding the kBig width
         // leaves the range even after a small offset.
         for (const int32_t at : {kBig, kSmall, kBig - 1000}) {
             auto& text = Add<TppDrawText>(p, at, at, kBig, kBig);
             text.FText = "Rand";
             text.FWordWrap = true;
             text.FIsMemo = true;
             text.FTextAlignment = TppTextAlignment::taFullJustified;
         }
     }},
    {"TurnedTextsAtTheEndsOfTheNumberRange",
     [](TppPage& p) {
         for (const int32_t at : {kBig, kSmall}) {
             auto& text = Add<TppDrawText>(p, at, at, 100000, 10000);
             text.FText = "gedreht";
             text.FAngle = 45;
             // The top is -at / 2 rather than -at, because -kSmall is not representable. For
             // kSmall this gives 1073741824; for kBig it gives -1073741823.
             auto& rotated = Add<TDrawRotatedText>(p, at, -at / 2, kBig, 10000);
             rotated.FText = "gedreht";
             rotated.FAngle = 90;
         }
     }},
    {"TextInAHugeFont",
     [](TppPage& p) {
         auto& text = Add<TppDrawText>(p, 10000, 10000, 100000, 20000);
         text.FText = "Riesig";
         text.FFont.FSize = kBig;
         auto& small = Add<TppDrawText>(p, 10000, 40000, 100000, 20000);
         small.FText = "Winzig";
         // A font size of kSmall has no positive counterpart, so negating it to get a height
         // overflows.
         small.FFont.FSize = kSmall;
     }},
    {"BarcodeWithHugeModules",
     [](TppPage& p) {
         auto& code = Add<TppDrawBarCode>(p, 10000, 10000, 100000, 30000);
         code.FBarCodeType = TppBarCodeType::bcCode128;
         code.FData = "KORVEX";
         code.FBarWidth = kBig;
         // A ratio of 1e30 times any bar width is far beyond both the int and float pixel ranges.
         code.FWideBarRatio = 1e30f;
         code.FFont.FSize = kBig;
     }},
};

class ExtremePage : public ::testing::TestWithParam<TExtremeCase> {
protected:
    // Runs once before the suite's tests, so initialisation and renderer registration come before
    // any page is built or drawn.
    static void SetUpTestSuite() {
        InitializeKorvex();
        RegisterRenderers();
    }
};

// The page as a reader gets it: written to a stream and read back.
std::unique_ptr<TppPage> BuildPage(const TExtremeCase& c) {
    // The page is written to a stream and read back, so the tests draw what survives serialisation
    // rather than the values set in memory.
    auto page = pdftest::NewPage(1);
    c.Fill(*page);
    return test::ReadPage(test::WritePage(*page));
}

double SecondsSince(Clock::time_point start) {
    // Uses steady_clock, so changes to the system time cannot shorten or lengthen the measured
    // span.
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// At the screen's and at a printer's resolution: a value that overflows at one may not at the
// other.
TEST_P(ExtremePage, DrawsOnTheRasterPageInBoundedTime) {
    for (const int32_t ppi : {96, 300}) {
        SCOPED_TRACE(std::to_string(ppi) + " ppi");
        // Each resolution gets a fresh page and device, so a pass at 96 ppi leaves no state behind
        // for the 300 ppi pass.
        auto page = BuildPage(GetParam());
        TppGraphicsDevice device;
        device.SetFinalPagesOnly(false);
        device.SetPixelsPerInch(TPoint{ppi, ppi});
        const auto start = Clock::now();
        device.ReceivePage(*page);
        // EXPECT rather than ASSERT: a slow draw is reported, but the image check below still
        // runs.
        EXPECT_LT(SecondsSince(start), kBoundSeconds);
        // A failing ASSERT returns from the whole test, which skips the 300 ppi pass.
        ASSERT_NE(device.PageImage(), nullptr);
    }
}

TEST_P(ExtremePage, WritesAReadablePdfInBoundedTime) {
    auto page = BuildPage(GetParam());
    // Each case gets its own folder, named after it, so parameter runs do not overwrite each
    // other's PDF.
    const fs::path dir = pdftest::FreshFolder(std::string("limits-") + GetParam().Name);
    const fs::path file = dir / "seite.pdf";
    auto device = pdftest::NewDevice(file);
    std::vector<std::unique_ptr<TppPage>> pages;
    pages.push_back(std::move(page));
    const auto start = Clock::now();
    pdftest::WritePages(*device, pages);
    EXPECT_LT(SecondsSince(start), kBoundSeconds);
    ASSERT_TRUE(fs::exists(file));
    // The file must exist and pass qpdf; staying within the time bound alone is not enough.
    pdftest::ExpectQpdfClean(file);
}

// The fuzz target's way in: the page as a one-page archive. The archives written here are the
// kind of input the drawing corpus holds.
TEST_P(ExtremePage, DrawsThroughTheFuzzEntryInBoundedTime) {
    auto page = BuildPage(GetParam());
    const fs::path dir = pdftest::FreshFolder(std::string("limits-raf-") + GetParam().Name);
    const fs::path file = dir / (std::string(GetParam().Name) + ".raf");
    {
        // The device lives only inside this block, so StartJob, SavePageToFile and EndJob complete
        // before the file is read back.
        TppArchiveDevice device;
        device.SetFileName(file.string());
        device.StartJob();
        device.SavePageToFile(*page);
        device.EndJob();
    }
    const std::string bytes = pdftest::ReadFile(file);
    // The ASSERT stops the test when the archive came out this short, so the fuzz entry never
    // receives it.
    ASSERT_GT(bytes.size(), 9u);
    const auto start = Clock::now();
    // The bytes go in as a raw pointer and a length, just as the fuzzer passes its inputs.
    FuzzDrawing(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_LT(SecondsSince(start), kBoundSeconds);
}

// Tests are named after each case's Name, so every Name must be unique within kCases and valid as
// a test name.
INSTANTIATE_TEST_SUITE_P(Limits, ExtremePage, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Every input in the drawing fuzzer's corpus (seeds and whatever it once found) draws in bounded
// time.
TEST(DrawingCorpus, EveryInputDrawsInBoundedTime) {
    // Each stored input of the "drawing" corpus goes through FuzzDrawing under the same
    // kBoundSeconds limit as the parameterised cases.
    test::ReplayCorpus("drawing", FuzzDrawing, 1, test::TRefusal::rfNothing, kBoundSeconds);
}

} // namespace
} // namespace korvex
