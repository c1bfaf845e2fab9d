#include "platform/canvas/vector_canvas.h"

#include "support/tool_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace korvex {
namespace {

// Both streams of a checking tool; status gets its exit status.
std::string RunTool(const std::vector<std::string>& argv, int& status) {
    const test::TToolRun run = test::RunTool(argv);
    status = run.ExitCode;
    return run.Output();
}

// Pages drawn at a printer resolution come out as a valid PDF with the page sizes asked for,
// checked by qpdf and poppler (both must be installed).
TEST(VectorCanvas, WritesPagesAtTheDeviceResolution) {
    const auto path = std::filesystem::temp_directory_path() / "korvex_vector_canvas.pdf";
    {
        // A4 at 600 dpi: 4961 x 7016 pixels.
        VectorCanvas canvas(path.string(), TVectorFormat::vfPDF, 600, 600, 4961, 7016);
        EXPECT_EQ(canvas.DeviceCaps().PixelsPerInchX, 600);
        for (int page = 0; page < 2; ++page) {
            canvas.StartPage(4961, 7016);
            canvas.SetPen(TLogPen{PS_SOLID, 0, 0, {}});
            canvas.SetBrush(TLogBrush{BS_SOLID, RGB(200, 0, 0), 0});
            canvas.Rectangle(600, 600, 3000, 1200);
            TLogFont font;
            font.Height = -100;
            font.FaceName = "Arial";
            canvas.SetFont(font);
            canvas.SetBkMode(TRANSPARENT);
            canvas.TextOut(600, 1500, page == 0 ? "Erste Seite" : "Zweite Seite");
            canvas.EndPage();
        }
        canvas.EndDoc();
        EXPECT_EQ(canvas.PageCount(), 2);
    }
    int status = 0;
    const std::string check = RunTool({"qpdf", "--check", path}, status);
    EXPECT_EQ(status, 0) << check;
    const std::string info = RunTool({"pdfinfo", path}, status);
    ASSERT_EQ(status, 0) << info;
    EXPECT_NE(info.find("Pages:           2\n"), std::string::npos) << info;
    EXPECT_NE(info.find("595.32 x 841.92"), std::string::npos) << info;
    const std::string text = RunTool({"pdftotext", path, "-"}, status);
    EXPECT_NE(text.find("Zweite Seite"), std::string::npos) << text;
    std::filesystem::remove(path);
}

TEST(VectorCanvas, WritesPostScriptPages) {
    const auto path = std::filesystem::temp_directory_path() / "korvex_vector_canvas.ps";
    {
        VectorCanvas canvas(path.string(), TVectorFormat::vfPostScript, 300, 300, 2480, 3508);
        canvas.StartPage(2480, 3508);
        canvas.SetPen(TLogPen{PS_SOLID, 0, 0});
        canvas.MoveTo(300, 300);
        canvas.LineTo(2000, 300);
        canvas.EndDoc();
        EXPECT_EQ(canvas.PageCount(), 1);
    }
    std::ifstream file(path);
    const std::string content((std::istreambuf_iterator<char>(file)),
                              std::istreambuf_iterator<char>());
    EXPECT_EQ(content.rfind("%!PS", 0), 0u);
    EXPECT_NE(content.find("%%Pages: 1"), std::string::npos);
    EXPECT_NE(content.find("%%DocumentMedia: A4 595 842"), std::string::npos);
    // The line from (300,300) to (2000,300) pixels at 300 dpi: x 72..480 pt, 72 pt from the
    // top of the page (PostScript counts from the bottom).
    EXPECT_NE(content.find("%%BoundingBox: 72 769 480 770"), std::string::npos) << content;
    std::filesystem::remove(path);
}

} // namespace
} // namespace korvex
