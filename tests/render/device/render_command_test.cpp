#include "render_fixture.h"

#include "cli/render_command.h"

#include "app/startup.h"
#include "platform/core/errors.h"
#include "platform/core/streams.h"
#include "platform/image/png_codec.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <unistd.h>

namespace korvex::test {
namespace {

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class RenderCommand : public ::testing::Test {
protected:
    void SetUp() override {
        InitializeKorvex();
        FOutDir = std::filesystem::temp_directory_path() /
                  ("korvex-render-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(FOutDir);
    }
    void TearDown() override { std::filesystem::remove_all(FOutDir); }
    std::filesystem::path FOutDir;
    const std::string FArchive = std::string(KORVEX_SOURCE_DIR) + "/samples/a4-und-letter.raf";
};

TEST_F(RenderCommand, WritesTheSelectedPagesNamedAfterArchiveAndPageAtTheResolution) {
    TRenderOptions options;
    options.OutDir = FOutDir.string();
    options.Dpi = 48;
    options.Zoom = 50;
    options.Pages = {TPageRange{2, 5}}; // the archive has two pages
    EXPECT_EQ(RenderArchiveToPng(FArchive, options), 1);
    EXPECT_FALSE(std::filesystem::exists(FOutDir / "a4-und-letter-1.png"));
    const std::vector<uint8_t> png = ReadFile(FOutDir / "a4-und-letter-2.png");
    int32_t width = 0, height = 0;
    ReadPNGSize(png, width, height);
    // A letter page (215.9 x 279.4 mm) as the preview sizes it, at 96 ppi (816 x 1056 pixels:
    // 215.9 x 0.03937 x 96 = 815.998), shown at a quarter: half the resolution and half size.
    EXPECT_EQ(width, 204);
    EXPECT_EQ(height, 264);
    // Only the finished files are left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(FOutDir), {}), 1);
}

Bitmap RenderedPage(const std::filesystem::path& folder, const std::string& archive,
                    TRenderOptions options) {
    options.OutDir = folder.string();
    options.Pages = {TPageRange{1, 1}};
    std::filesystem::create_directories(folder);
    EXPECT_EQ(RenderArchiveToPng(archive, options), 1);
    return DecodePNG(ReadFile(RenderedPageFileName(folder.string(), archive, 1)));
}

// A page asked for at 192 dpi is the preview's page at 200 %, pixel for pixel (the timetable's
// grid, whose lines follow the zoom, showed the difference), unless the resolution is asked
// for as the device's own.
TEST_F(RenderCommand, DpiEnlargesThePreviewsPageUnlessAskedForAsDeviceResolution) {
    const std::string archive = std::string(KORVEX_SOURCE_DIR) + "/samples/querformat.raf";
    TRenderOptions preview;
    preview.Dpi = 96;
    preview.Zoom = 200;
    TRenderOptions dpi;
    dpi.Dpi = 192;
    TRenderOptions device = dpi;
    device.DeviceResolution = true;
    const Bitmap a = RenderedPage(FOutDir / "preview", archive, preview);
    const Bitmap b = RenderedPage(FOutDir / "dpi", archive, dpi);
    const Bitmap c = RenderedPage(FOutDir / "device", archive, device);
    ASSERT_EQ(a.Width(), b.Width());
    ASSERT_EQ(a.Height(), b.Height());
    int64_t differing = 0;
    for (int32_t y = 0; y < a.Height(); ++y)
        for (int32_t x = 0; x < a.Width(); ++x)
            differing += a.Color(x, y) != b.Color(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0);
    // The preview's page is sized at 96 ppi and enlarged; the device resolution gives the page
    // its own size at 192 ppi (one pixel narrower for this paper): 297 mm are 1122.517 pixels
    // at 96 ppi, 1123 doubled, and 2245.035 at 192 ppi.
    EXPECT_EQ(b.Width(), 2246);
    EXPECT_EQ(c.Width(), 2245);
}

TEST_F(RenderCommand, FailedFileIsReportedAndTheOthersStillRendered) {
    TRenderOptions options;
    options.OutDir = FOutDir.string();
    std::ostringstream errors;
    const std::string missing = (FOutDir / "fehlt.raf").string();
    EXPECT_EQ(RunRender({missing, FArchive}, options, errors), 1);
    EXPECT_NE(errors.str().find(missing + ": "), std::string::npos) << errors.str();
    EXPECT_TRUE(std::filesystem::exists(FOutDir / "a4-und-letter-1.png"));
    EXPECT_TRUE(std::filesystem::exists(FOutDir / "a4-und-letter-2.png"));
}

} // namespace
} // namespace korvex::test
