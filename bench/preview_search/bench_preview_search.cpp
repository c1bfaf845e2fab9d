// Speed of the preview's text search: every page of a text archive already in the screen
// device's page cache is searched, as the search bar does it, with window events let through
// after each page.
//
//   bench_preview_search [pages]        (default 1000)
//
// Prints the figures with their limits and exits with 1 when one is over it.

#include "preview/screen_device.h"
#include "preview/search/screen_search_viewer.h"
#include "preview/search/text_search_engine.h"
#include "support/archive_builder.h"
#include "support/queue_dispatcher.h"

#include "app/startup.h"
#include "archive/archive_reader.h"
#include "model/draw_shapes.h"
#include "model/draw_text.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace korvex {
namespace {

using Clock = std::chrono::steady_clock;

// Converts a steady-clock duration to fractional milliseconds.
double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// A certificate list page: 40 lines of text and a frame; the searched name stands on every
// 50th page.
void WriteArchive(const std::filesystem::path& file, int pages) {
    test::TArchiveBuilder::WritePages(
        file, pages,
        [](TppPage& page, int32_t n) {
            page.FFinal = true;
            for (int i = 0; i < 40; ++i) {
                const std::string name = (i == 7 && n % 50 == 0) ? "Mustermann" : "Schmidt";
                test::TArchiveBuilder::AddText(page,
                                               "Zeile " + std::to_string(i + 1) + " der Seite " +
                                                   std::to_string(n) + " – Schülerin " + name +
                                                   ", Klasse 9b, Note gut (2)",
                                               15000, 20000 + i * 6000, 180000, 5000);
            }
            test::TArchiveBuilder::AddShape(page, TShapeType::stRectangle, 10000, 10000, 190000,
                                            277000);
        },
        "Zeugnisse");
}

// The order of steps matters. The whole archive is generated into the page cache first. Then cache
// reading alone, matching alone, the full search and the whole-word search are timed in turn.
int Run(int pages) {
    InitializeKorvex();
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "korvex-bench-preview-search";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "zeugnisse.raf";
    WriteArchive(file, pages);

    TQueueDispatcher dispatcher;
    TppArchiveReader reader;
    reader.SetArchiveFileName(file.string());
    TppScrollableScreenDevice device(dispatcher, folder.string());
    device.SetViewerSize(1000, 800);
    device.SetZoomSetting(TppZoomSettingType::zs100Percent);
    device.SetPageIncrement(0);
    device.SetReport(&reader);
    reader.PrintToDevices();
    // Waits up to ten minutes until the last page is generated and the cache is idle, so no search
    // below competes with page generation.
    dispatcher.RunUntil([&] { return device.LastPageGenerated() && !device.PageCache().Busy(); },
                        std::chrono::minutes(10));
    const int cached = device.PagesGenerated();

    TppScreenSearchViewer viewer(device);
    int eventRounds = 0;
    // Each call counts one event round and runs whatever the dispatcher has queued, without
    // waiting.
    viewer.OnProcessMessages = [&] {
        ++eventRounds;
        dispatcher.RunPending(std::chrono::milliseconds(0));
    };
    TppTextSearchSettings settings;
    TppTextSearchRichTextEngine engine;
    engine.SetViewer(&viewer);
    engine.SetTextSearchSettings(&settings);

    // Reading the pages back from the cache alone, for comparison.
    const auto readStart = Clock::now();
    // Each page is read and discarded at once, timing only the cache reads.
    for (int n = 1; n <= cached; ++n)
        device.PageFromCache(n);
    const double readMs = Milliseconds(Clock::now() - readStart);

    // Matching alone, on pages already read.
    std::vector<std::unique_ptr<TppPage>> held;
    // All pages are held in memory so the next loop times only SearchPage. They are released
    // afterwards.
    for (int n = 1; n <= cached; ++n)
        held.push_back(device.PageFromCache(n));
    TppTextSearchRichTextEngine alone;
    const auto matchStart = Clock::now();
    for (auto& page : held)
        alone.SearchPage(*page, "mustermann");
    const double matchMs = Milliseconds(Clock::now() - matchStart);
    held.clear();

    const auto start = Clock::now();
    // This search goes through the viewer, so it includes reading from the cache and the event
    // rounds after each page.
    engine.Search("mustermann");
    const double searchMs = Milliseconds(Clock::now() - start);
    const int found = engine.GetTotalFound();

    // The engine keeps a pointer to these settings, so this change takes effect in the next search
    // without setting them again.
    settings.WholeWord = true;
    const auto wordStart = Clock::now();
    engine.Search("Klasse");
    const double wordMs = Milliseconds(Clock::now() - wordStart);
    // "Klasse" stands once on each of the 40 lines, so the check expects pages * 40 hits.
    const int wordFound = engine.GetTotalFound();

    std::printf("Seiten im Zwischenspeicher:      %d\n", cached);
    std::printf(
        "Suche über alle Seiten:          %.1f ms, %.3f ms je Seite (Grenze 500 ms), %d Treffer\n",
        searchMs, searchMs / std::max(cached, 1), found);
    std::printf("  zum Vergleich: Seiten lesen allein %.1f ms, Vergleichen allein %.1f ms\n",
                readMs, matchMs);
    std::printf("Ganzes Wort, Treffer auf jeder Zeile: %.1f ms, %d Treffer\n", wordMs, wordFound);
    std::printf("Ereignisrunden während der Suchen: %d (je Seite eine)\n", eventRounds);
    std::filesystem::remove_all(folder);
    // The integer division means 120 pages expect 2 hits, and the counts must match exactly.
    const bool complete = cached == pages && found == pages / 50 && wordFound == pages * 40;
    return searchMs <= 500 && complete ? 0 : 1;
}

} // namespace
} // namespace korvex

int main(int argc, char* argv[]) {
    // std::atoi turns a non-numeric argument into 0 pages.
    return korvex::Run(argc > 1 ? std::atoi(argv[1]) : 1000);
}
