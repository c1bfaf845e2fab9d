/*
 * Renders every page of each .raf archive in the samples directory through the graphics device and
 * checks what each page leaves on the image. The reader's OnReceivePage callback passes each page
 * to the device and then searches the box of every visible text command for a non-white pixel. The
 * callback has to be set before RequestPage, because the count compared with ArchivePageCount is
 * raised only inside it.
 */
#include "render_fixture.h"

#include "app/startup.h"
#include "archive/archive_reader.h"
#include "model/draw_text.h"
#include "platform/core/units.h"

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
            // Every text with something to show leaves ink in its own box (with a pixel of
            // slack for rounding): a renderer that drops or misplaces texts fails here.
            const TPixelView pixels = image.Pixels();
            // Microns divided by 1000 give millimetres, and multiplying by kInchesPerMillimetre
            // and 96 gives pixels at 96 per inch, rounded.
            const auto px = [](int32_t microns) {
                return int32_t(Round(microns / 1000.0 * kInchesPerMillimetre * 96));
            };
            int32_t checked = 0;
            for (int32_t i = 0; i < page.GetDrawCommandCount(); ++i) {
                const auto* text = dynamic_cast<const TppDrawText*>(page.GetDrawCommandForIndex(i));
                // Non-text commands, whitespace-only texts, white texts (which leave nothing
                // visible on white paper) and empty boxes are skipped.
                if (!text || text->FText.find_first_not_of(" \r\n\t") == std::string::npos ||
                    text->FFont.FColor == clWhite || text->Width() <= 0 || text->Height() <= 0)
                    continue;
                // The box is widened by one pixel on each side and clamped to the image, so
                // rounding in px cannot miss edge ink or index outside the pixel buffer.
                const int32_t left = std::max(0, px(text->Left()) - 1);
                const int32_t top = std::max(0, px(text->Top()) - 1);
                const int32_t right = std::min(pixels.Width, px(text->Left() + text->Width()) + 1);
                const int32_t bottom =
                    std::min(pixels.Height, px(text->Top() + text->Height()) + 1);
                bool ink = false;
                for (int32_t y = top; y < bottom && !ink; ++y)
                    for (int32_t x = left; x < right && !ink; ++x)
                        ink = (pixels.Pixels[size_t(y) * pixels.Stride + x] & 0xFFFFFF) != 0xFFFFFF;
                EXPECT_TRUE(ink) << "page " << page.FAbsolutePageNo << ": \"" << text->FText
                                 << "\" left no ink in its box";
                ++checked;
            }
            EXPECT_GT(checked, 0) << "page " << page.FAbsolutePageNo << " shows no text";
            ++rendered;
        };
        TppPageRequest request;
        request.FPageSetting = TppPageSettingType::psAll;
        reader.RequestPage(request);
        // Every page the archive reports must have reached the callback.
        EXPECT_EQ(rendered, pageCount);
    }
    // A wrong or empty samples path fails here instead of passing without any checks.
    EXPECT_GE(archives, 4);
}

} // namespace
} // namespace korvex::test
