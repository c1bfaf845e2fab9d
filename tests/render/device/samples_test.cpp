#include "render_fixture.h"

#include "app/startup.h"
#include "archive/archive_reader.h"

#include <filesystem>

namespace korvex::test {
namespace {

TEST(Samples, EveryPageOfTheDemoArchivesRenders) {
    InitializeKorvex();
    RegisterRenderers();
    int archives = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(KORVEX_SOURCE_DIR) + "/samples")) {
        if (entry.path().extension() != ".raf")
            continue;
        ++archives;
        SCOPED_TRACE(entry.path().filename().string());
        TppArchiveReader reader;
        reader.SetArchiveFileName(entry.path().string());
        reader.InitializePrinterSetup();
        const int32_t pageCount = reader.ArchivePageCount();
        int32_t rendered = 0;
        TppGraphicsDevice device;
        reader.OnReceivePage = [&](TppPage& page) {
            device.ReceivePage(page);
            ASSERT_NE(device.PageImage(), nullptr);
            RasterCanvas& image = *device.PageImage();
            // Something besides the white paper.
            bool ink = false;
            const TPixelView pixels = image.Pixels();
            for (int32_t i = 0; i < pixels.Stride * pixels.Height && !ink; ++i)
                ink = (pixels.Pixels[i] & 0xFFFFFF) != 0xFFFFFF;
            EXPECT_TRUE(ink) << "page " << page.FAbsolutePageNo;
            ++rendered;
        };
        TppPageRequest request;
        request.FPageSetting = TppPageSettingType::psAll;
        reader.RequestPage(request);
        EXPECT_EQ(rendered, pageCount);
    }
    EXPECT_GE(archives, 4);
}

} // namespace
} // namespace korvex::test
