// Rendering speed: one typical text page into the page image at 96 ppi (no PNG), and a whole
// archive to PNG files at 96 ppi on one core.

#include "render/page_model.h"

#include "cli/render_command.h"
#include "render/graphics_device.h"
#include "render/registration.h"

#include "app/startup.h"
#include "archive/archive_reader.h"
#include "platform/core/streams.h"
#include "platform/image/png_page_encoder.h"

#include "typical_page.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace korvex;
using korvex::bench::TypicalPage;

void BM_TypicalTextPage(benchmark::State& state) {
    InitializeKorvex();
    RegisterRenderers();
    const std::unique_ptr<TppPage> page = TypicalPage();
    TppGraphicsDevice device;
    device.ReceivePage(*page); // sizes the page image and warms the font cache
    for (auto _ : state) {
        device.RenderPage();
        benchmark::DoNotOptimize(device.PageImage());
    }
}
BENCHMARK(BM_TypicalTextPage)->Unit(benchmark::kMillisecond);

// The page of BM_TypicalTextPage drawn and encoded as a PNG file in memory, with the page image
// and the encoder kept from page to page as `korvex-cli render` keeps them.
void BM_TypicalPageToPng(benchmark::State& state) {
    InitializeKorvex();
    RegisterRenderers();
    const std::unique_ptr<TppPage> page = TypicalPage();
    TppGraphicsDevice device;
    device.ReceivePage(*page);
    TPngPageEncoder encoder;
    size_t bytes = 0;
    for (auto _ : state) {
        device.RenderPage();
        const TPixelView pixels = device.PageImage()->Pixels();
        bytes =
            encoder.Encode(pixels.Pixels, pixels.Width, pixels.Height, pixels.Stride, 3780).size();
    }
    state.counters["PNG bytes"] = double(bytes);
}
BENCHMARK(BM_TypicalPageToPng)->Unit(benchmark::kMillisecond);

void BM_ArchiveToPng(benchmark::State& state) {
    InitializeKorvex();
    const std::string archive = std::string(KORVEX_SOURCE_DIR) + "/samples/klassenliste.raf";
    const std::string outDir = std::filesystem::temp_directory_path() / "korvex-bench-render";
    std::filesystem::create_directories(outDir);
    TRenderOptions options;
    options.OutDir = outDir;
    int64_t pages = 0;
    for (auto _ : state)
        pages += RenderArchiveToPng(archive, options);
    state.counters["pages/s"] = benchmark::Counter(double(pages), benchmark::Counter::kIsRate);
    std::filesystem::remove_all(outDir);
}
BENCHMARK(BM_ArchiveToPng)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
