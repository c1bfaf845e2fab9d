/*
 * Checks that a draw command class with no renderer of its own is drawn by the generic renderer
 * from the metafile the command returns. TTestMetafileCommand derives directly from TppDrawCommand
 * and, depending on its two flags, returns a red 100 x 100 block, returns an empty metafile, or
 * throws. The first test checks the renderer lookup and that the picture is stretched to the
 * command's box. The second checks that a throwing command becomes a page notice while later
 * commands are still drawn.
 */
#include "render_fixture.h"

#include "render/renderers.h"

#include "output/notices.h"
#include "platform/emf/metafile_canvas.h"

namespace korvex::test {
namespace {

// A command class of its own, directly below TppDrawCommand, that hands over a metafile of a
// red block filling its frame.
class TTestMetafileCommand final : public TppDrawCommand {
public:
    static const TClassInfo& StaticClassInfo() {
        // The class info names TppDrawCommand as the parent, so the lookup walks from this class
        // to the base and ends at the generic renderer.
        static const TClassInfo info("TTestMetafileCommand", &TppDrawCommand::StaticClassInfo(),
                                     {});
        return info;
    }
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    std::unique_ptr<TppDrawCommand> NewInstance() const override {
        return std::make_unique<TTestMetafileCommand>();
    }
    std::vector<uint8_t> AsMetaFile() const override {
        // The notice repeats this message after the page number and the class name.
        if (FRefuse)
            throw EKorvexError("Code too large for barcode");
        if (!FWithMetafile)
            return {};
        // The metafile is 100 x 100 units but the command's box is 100 x 50 pixels, so ink beyond
        // x = 100 shows that it was stretched.
        MetafileCanvas canvas(100, 100);
        TLogBrush red;
        red.Color = RGB(255, 0, 0);
        canvas.FillRect(TRect{0, 0, 100, 100}, red);
        return canvas.Finish();
    }
    void Assign(const TppDrawCommand& source) override {
        // Both flags are copied after the base fields so that an instance made through NewInstance
        // behaves like this one; a copy without them would fall back to drawing the red block.
        TppDrawCommand::Assign(source);
        if (auto* s = dynamic_cast<const TTestMetafileCommand*>(&source)) {
            FWithMetafile = s->FWithMetafile;
            FRefuse = s->FRefuse;
        }
    }
    bool FWithMetafile = true;
    bool FRefuse = false;
};

TEST(GenericRenderer, NewCommandClassIsDrawnFromItsMetafileStretchedToItsBox) {
    RegisterRenderers();
    EXPECT_EQ(&TppGraphicsRendererPlugins::Instance().GetClassForDrawCommand(
                  TTestMetafileCommand::StaticClassInfo()),
              &TppGraphicsRendererGeneric::StaticRendererClass());
    for (const bool withMetafile : {true, false}) {
        SCOPED_TRACE(withMetafile);
        auto page = MakePage(60000, 60000);
        // At 96 ppi, 2646 microns are 10 pixels, 26458 are 100 and 13229 are 50, so the box spans
        // x 10..110 and y 10..60.
        auto& command = Add<TTestMetafileCommand>(*page, 2646, 2646, 26458, 13229); // 100 x 50
        command.FWithMetafile = withMetafile;
        TppGraphicsDevice device;
        Render(device, *page);
        RasterCanvas& image = *device.PageImage();
        // An empty metafile leaves the box in the white of the page.
        const TColorRef inside = withMetafile ? RGB(255, 0, 0) : RGB(255, 255, 255);
        EXPECT_EQ(image.PixelColor(11, 11), inside);
        EXPECT_EQ(image.PixelColor(105, 55), inside); // stretched, not at its own 100 x 100
        // Just left of the box and just below it.
        EXPECT_TRUE(IsWhite(image, 9, 30));
        EXPECT_TRUE(IsWhite(image, 60, 65));
    }
}

// A command whose picture cannot be made is left out with a notice; what follows it on the
// page is still drawn.
TEST(GenericRenderer, RefusedPictureLeavesTheRestOfThePage) {
    auto page = MakePage(60000, 60000);
    // The refused command comes first, so the block after it shows whether drawing went on.
    Add<TTestMetafileCommand>(*page, 2646, 2646, 26458, 13229).FRefuse = true;
    AddBlock(*page, 2646, 26458, 13229, 13229); // 10..60, 100..150 at 96 ppi
    std::vector<std::string> notices;
    // The previous handler is put back after rendering so that later tests report through it
    // again.
    const TOutputNoticeHandler previous =
        SetOutputNoticeHandler([&](const std::string& message) { notices.push_back(message); });
    TppGraphicsDevice device;
    Render(device, *page);
    SetOutputNoticeHandler(previous);
    RasterCanvas& image = *device.PageImage();
    // The refused command's box stays white, while the block below it is drawn in black.
    EXPECT_TRUE(IsWhite(image, 30, 30));
    EXPECT_EQ(image.PixelColor(30, 120), RGB(0, 0, 0));
    EXPECT_EQ(notices, std::vector<std::string>{
                           "Seite 1: TTestMetafileCommand: Code too large for barcode"});
}

} // namespace
} // namespace korvex::test
