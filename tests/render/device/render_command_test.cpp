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
    // A letter page (215.9 x 279.4 mm) at 48 ppi and half size.
    EXPECT_EQ(width, int32_t(Round(Trunc(MicronsToPixels(215900, 48)) * 0.5)));
    EXPECT_EQ(height, int32_t(Round(Trunc(MicronsToPixels(279400, 48)) * 0.5)));
    // Only the finished files are left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(FOutDir), {}), 1);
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
