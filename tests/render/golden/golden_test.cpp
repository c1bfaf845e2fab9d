// Demo pages rendered through the graphics device, compared with pictures kept in data/.
// They guard the whole page against unnoticed changes (placement, fonts, colours); the rules
// behind single pixels are tested elsewhere. Run with KORVEX_UPDATE_GOLDEN=1 to write new
// pictures after a deliberate change, and look at them before committing.

#include "cli/render_command.h"

#include "app/startup.h"

#include "platform/image/png_codec.h"

#include <gtest/gtest.h>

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

// Text is antialiased, so a newer FreeType or cairo may move a few edge pixels: a pixel counts
// as different when a channel differs by more than 64, and at most 0.5 % of the pixels may.
constexpr int kChannelTolerance = 64;
constexpr double kDifferentShare = 0.005;

TEST(GoldenPages, DemoPagesLookAsBefore) {
    InitializeKorvex();
    const GoldenPage pages[] = {{"schulzeugnis", 1}, {"schulzeugnis", 2}, {"querformat", 1},
                                {"a4-und-letter", 2}, {"brief", 1}, {"formen", 1},
                                {"international", 2}};
    const bool update = std::getenv("KORVEX_UPDATE_GOLDEN") != nullptr;
    const fs::path out = fs::temp_directory_path() / ("korvex-golden-" + std::to_string(::getpid()));
    fs::create_directories(out);
    for (const GoldenPage& g : pages) {
        SCOPED_TRACE(std::string(g.Archive) + " page " + std::to_string(g.Page));
        TRenderOptions options;
        options.Dpi = 48;
        options.Pages = ParsePageList(std::to_string(g.Page));
        options.OutDir = out.string();
        const std::string archive = std::string(KORVEX_SOURCE_DIR) + "/samples/" + g.Archive + ".raf";
        ASSERT_EQ(RenderArchiveToPng(archive, options), 1);
        const fs::path rendered = RenderedPageFileName(out.string(), archive, g.Page);
        const fs::path golden =
            fs::path(KORVEX_TEST_DATA) / (std::string(g.Archive) + "-" + std::to_string(g.Page) + ".png");
        if (update) {
            fs::copy_file(rendered, golden, fs::copy_options::overwrite_existing);
            continue;
        }
        ASSERT_TRUE(fs::exists(golden)) << "no picture kept for this page; see the comment above";
        const Bitmap now = DecodePNG(ReadFile(rendered));
        const Bitmap before = DecodePNG(ReadFile(golden));
        ASSERT_EQ(now.Width(), before.Width());
        ASSERT_EQ(now.Height(), before.Height());
        int64_t different = 0;
        for (int32_t y = 0; y < now.Height(); ++y) {
            for (int32_t x = 0; x < now.Width(); ++x) {
                const uint32_t a = now.Pixel(x, y), b = before.Pixel(x, y);
                for (int shift = 0; shift < 24; shift += 8) {
                    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > kChannelTolerance) {
                        ++different;
                        break;
                    }
                }
            }
        }
        const double share = double(different) / (double(now.Width()) * now.Height());
        EXPECT_LE(share, kDifferentShare) << different << " pixels differ; the new picture is "
                                          << rendered;
    }
    if (update) GTEST_FAIL() << "pictures written to " << KORVEX_TEST_DATA << "; look at them, then run again";
}

} // namespace
} // namespace korvex
