// Rendering speed: one typical text page into the page image at 96 ppi (no PNG), and a whole
// archive to PNG files at 96 ppi on one core.

#include "render/page_model.h"

#include "cli/render_command.h"
#include "render/graphics_device.h"
#include "render/registration.h"

#include "app/startup.h"
#include "archive/archive_reader.h"
#include "platform/core/streams.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace korvex;

// An A4 page with 60 single-line texts, 20 lines and 5 shapes.
std::unique_ptr<TppPage> TypicalPage() {
    auto page = std::make_unique<TppPage>();
    TppPageDef& def = page->PrinterSetup().PageDefRef();
    def.FmmWidth = 210000;
    def.FmmHeight = 297000;
    page->FFinal = true;
    for (int i = 0; i < 60; ++i) {
        auto text = std::make_unique<TppDrawText>();
        text->SetBounds(20000 + (i % 2) * 90000, 20000 + (i / 2) * 8000, 80000, 5000);
        text->SetText("Zeile " + std::to_string(i + 1) + ": Rechnungsposten mit Betrag 1.234,56");
        page->AddDrawCommand(std::move(text));
    }
    for (int i = 0; i < 20; ++i) {
        auto line = std::make_unique<TppDrawLine>();
        line->SetBounds(20000, 25000 + i * 12000, 170000, 1000);
        line->FWeight = 0.75f;
        page->AddDrawCommand(std::move(line));
    }
    for (int i = 0; i < 5; ++i) {
        auto shape = std::make_unique<TppDrawShape>();
        shape->SetBounds(20000 + i * 35000, 270000, 30000, 15000);
        shape->FBrush.FColor = clSilver;
        shape->FShapeType = i % 2 ? TShapeType::stRoundRect : TShapeType::stRectangle;
        shape->FXCornerRound = shape->FYCornerRound = 3000;
        page->AddDrawCommand(std::move(shape));
    }
    return page;
}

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
