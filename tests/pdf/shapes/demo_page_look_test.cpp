// The demo page of every shape, brush, pen, line, picture placement, table cell, check box,
// turned text and grid (samples/formen.raf) looks the same drawn by our raster device and by
// poppler from our PDF: per object, the ink's box within a pixel, its dominant colour and how
// much of the box is ink, at 96 and at 300 dpi.

#include "look_support.h"

#include "archive/archive_reader.h"
#include "model/draw_text.h"
#include "model/page.h"

#include <ostream>

#include <unistd.h>

namespace korvex::looktest {
namespace {

// What the test needs of one draw command of the page.
struct TObject {
    std::string Name; // class and index, for the message
    int32_t Left = 0, Top = 0, Width = 0, Height = 0;
    bool Text = false;
};

struct TDrawn {
    fs::path Pdf;
    std::map<int32_t, TRgbImage> Ours; // by dpi
    std::vector<TObject> Objects;
};

// The page turned into a PDF and drawn by our raster device at both resolutions; once for all
// the test's cases.
const TDrawn& Drawn() {
    static const TDrawn drawn = [] {
        PinFonts();
        InitializeKorvex();
        TDrawn result;
        // A folder per process: the resolutions may run side by side.
        const fs::path folder =
            pdftest::FreshFolder("look-demo-page-" + std::to_string(::getpid()));
        result.Pdf = folder / "formen.pdf";
        auto device = pdftest::NewDevice(result.Pdf);
        TppArchiveReader reader;
        reader.SetArchiveFileName(std::string(KORVEX_SOURCE_DIR) + "/samples/formen.raf");
        reader.InitializePrinterSetup();
        device->StartJob();
        reader.OnReceivePage = [&](TppPage& page) {
            device->ReceivePage(page);
            for (const int32_t dpi : {96, 300}) {
                result.Ours[dpi] = Ours(page, dpi);
                SavePpm(result.Ours[dpi], folder / ("ours-" + std::to_string(dpi) + ".ppm"));
            }
            for (int i = 0; i < page.GetDrawCommandCount(); ++i) {
                const TppDrawCommand& c = *page.GetDrawCommandForIndex(i);
                const auto* text = dynamic_cast<const TppDrawText*>(&c);
                // Captions and the title are plain texts; their lines are compared elsewhere.
                if (text && std::string(c.ClassName()) == "TppDrawText" && text->FAngle == 0)
                    continue;
                result.Objects.push_back({std::string(c.ClassName()) + " #" + std::to_string(i),
                                          c.Left(), c.Top(), c.Width(), c.Height(),
                                          text != nullptr});
            }
        };
        TppPageRequest request;
        request.FPageSetting = TppPageSettingType::psAll;
        reader.RequestPage(request);
        device->EndJob();
        pdftest::ExpectQpdfClean(result.Pdf);
        return result;
    }();
    return drawn;
}

const TRgbImage& PopplerAt(int32_t dpi) {
    static std::map<int32_t, TRgbImage> pictures;
    auto it = pictures.find(dpi);
    if (it == pictures.end())
        it = pictures.emplace(dpi, Poppler(Drawn().Pdf, 1, dpi)).first;
    return it->second;
}

struct TDpiCase {
    int32_t Dpi;
};
void PrintTo(const TDpiCase& c, std::ostream* os) {
    *os << c.Dpi << " dpi";
}

class DemoPageLook : public ::testing::TestWithParam<TDpiCase> {};

TEST_P(DemoPageLook, EveryObjectLooksAlikeOnRasterAndInPdf) {
    const int32_t dpi = GetParam().Dpi;
    const TDrawn& drawn = Drawn();
    ASSERT_GE(drawn.Objects.size(), 50u) << "the page holds the whole set";
    const TRgbImage& ours = drawn.Ours.at(dpi);
    const TRgbImage& poppler = PopplerAt(dpi);
    ASSERT_GT(poppler.Width, 0);
    constexpr int32_t kMargin = 2000; // the objects lie at least 4 mm apart
    for (const TObject& object : drawn.Objects) {
        SCOPED_TRACE(object.Name);
        // Glyphs are shaded differently by the two rasterisers; of texts the box and colour
        // count.
        const TTolerance tolerance = object.Text ? TTolerance{1, 64, -1} : TTolerance{1, 48, 0.15};
        ExpectSameLook(LookAt(ours, Region(ours, object.Left, object.Top, object.Width,
                                           object.Height, kMargin, dpi)),
                       LookAt(poppler, Region(poppler, object.Left, object.Top, object.Width,
                                              object.Height, kMargin, dpi)),
                       tolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(Resolutions, DemoPageLook, ::testing::Values(TDpiCase{96}, TDpiCase{300}),
                         [](const auto& info) { return std::to_string(info.param.Dpi) + "dpi"; });

} // namespace
} // namespace korvex::looktest
