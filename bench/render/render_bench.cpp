// Rendering speed: one typical text page into the page image at 96 ppi (no PNG), and a whole
// archive to PNG files at 96 ppi on one core.

#include "render/page_model.h"

#include "cli/render_command.h"
#include "render/graphics_device.h"
#include "render/registration.h"

#include "app/startup.h"
#include "archive/archive_reader.h"
#include "platform/core/streams.h"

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
