// Demo pages rendered through the graphics device, compared with pictures kept in data/.
// They guard the whole page against unnoticed changes (placement, fonts, colours); the rules
// behind single pixels are tested elsewhere. Run with KORVEX_UPDATE_GOLDEN=1 to write new
// pictures after a deliberate change, and look at them before committing.

#include "cli/render_command.h"

#include "app/startup.h"

#include "platform/image/png_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace korvex {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct GoldenPage {
    const char* Archive;
    int32_t Page;
};

// Pages are rendered at 96 dpi, where a line of 8-point text is legible. Text is
// antialiased, so a newer FreeType or cairo may move a few edge pixels: a pixel counts as
// different when a channel differs by more than 64. The differences are measured against the
// page's ink, not its paper: at most 0.5 % of the golden page's ink pixels may differ, and no
// differing area (pixels joined at their sides) may be larger than a letter's stroke, so that
// a vanished word or a moved line fails even on a page with little ink.
constexpr int kChannelTolerance = 64;
constexpr double kDifferentShareOfInk = 0.005;
constexpr int64_t kLargestDifferingArea = 16;

bool IsInk(uint32_t pixel) {
    for (int shift = 0; shift < 24; shift += 8)
        if (((pixel >> shift) & 0xFF) < 0xE0)
            return true;
    return false;
}

bool Differs(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > kChannelTolerance)
            return true;
    return false;
}

// The size of the largest set of differing pixels joined at their sides.
int64_t LargestArea(std::vector<uint8_t> marks, int32_t width, int32_t height) {
    int64_t largest = 0;
    std::vector<int64_t> stack;
    for (int64_t start = 0; start < int64_t(marks.size()); ++start) {
        if (!marks[start])
            continue;
        int64_t area = 0;
        marks[start] = 0;
        stack.push_back(start);
        while (!stack.empty()) {
            const int64_t i = stack.back();
            stack.pop_back();
            ++area;
            const int32_t x = int32_t(i % width), y = int32_t(i / width);
            const auto visit = [&](int32_t nx, int32_t ny) {
                if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                    return;
                const int64_t n = int64_t(ny) * width + nx;
                if (marks[n]) {
                    marks[n] = 0;
                    stack.push_back(n);
                }
            };
            visit(x - 1, y);
            visit(x + 1, y);
            visit(x, y - 1);
            visit(x, y + 1);
        }
        largest = std::max(largest, area);
    }
    return largest;
}

TEST(GoldenPages, DemoPagesLookAsBefore) {
    InitializeKorvex();
    const GoldenPage pages[] = {{"schulzeugnis", 1},  {"schulzeugnis", 2}, {"querformat", 1},
                                {"a4-und-letter", 2}, {"brief", 1},        {"formen", 1},
                                {"international", 2}};
    const bool update = std::getenv("KORVEX_UPDATE_GOLDEN") != nullptr;
    const fs::path out =
        fs::temp_directory_path() / ("korvex-golden-" + std::to_string(::getpid()));
    fs::create_directories(out);
    for (const GoldenPage& g : pages) {
        SCOPED_TRACE(std::string(g.Archive) + " page " + std::to_string(g.Page));
        TRenderOptions options;
        options.Dpi = 96;
        options.Pages = ParsePageList(std::to_string(g.Page));
        options.OutDir = out.string();
        const std::string archive =
            std::string(KORVEX_SOURCE_DIR) + "/samples/" + g.Archive + ".raf";
        ASSERT_EQ(RenderArchiveToPng(archive, options), 1);
        const fs::path rendered = RenderedPageFileName(out.string(), archive, g.Page);
        const fs::path golden = fs::path(KORVEX_TEST_DATA) /
                                (std::string(g.Archive) + "-" + std::to_string(g.Page) + ".png");
        if (update) {
            fs::copy_file(rendered, golden, fs::copy_options::overwrite_existing);
            continue;
        }
        ASSERT_TRUE(fs::exists(golden)) << "no picture kept for this page; see the comment above";
        const Bitmap now = DecodePNG(ReadFile(rendered));
        const Bitmap before = DecodePNG(ReadFile(golden));
        ASSERT_EQ(now.Width(), before.Width());
        ASSERT_EQ(now.Height(), before.Height());
        int64_t different = 0, ink = 0;
        std::vector<uint8_t> marks(size_t(now.Width()) * size_t(now.Height()));
        for (int32_t y = 0; y < now.Height(); ++y) {
            for (int32_t x = 0; x < now.Width(); ++x) {
                const uint32_t a = now.Pixel(x, y), b = before.Pixel(x, y);
                ink += IsInk(b) ? 1 : 0;
                if (Differs(a, b)) {
                    ++different;
                    marks[size_t(y) * size_t(now.Width()) + size_t(x)] = 1;
                }
            }
        }
        ASSERT_GT(ink, 0) << "the kept picture is blank";
        EXPECT_LE(double(different) / double(ink), kDifferentShareOfInk)
            << different << " of " << ink << " ink pixels differ; the new picture is " << rendered;
        EXPECT_LE(LargestArea(std::move(marks), now.Width(), now.Height()), kLargestDifferingArea)
            << "the new picture is " << rendered;
    }
    if (update)
        GTEST_FAIL() << "pictures written to " << KORVEX_TEST_DATA
                     << "; look at them, then run again";
}

} // namespace
} // namespace korvex
