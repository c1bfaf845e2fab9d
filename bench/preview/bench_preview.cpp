// Speed of the preview on a long archive: how soon page 1 is on screen after a 10,000-page
// archive is opened, how long paging forward through generated pages takes at 100 %, and how
// much memory the process gains while every page goes into the page cache.
//
//   bench_preview [pages]        (default 10000)
//
// Prints each figure with its limit and exits with 1 when one is over it.

#include "preview/screen_device.h"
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
#include <fstream>
#include <string>

namespace korvex {
namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Resident memory now, in KiB.
long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

// A list page: 40 lines of text and a frame, A4 portrait.
void WriteArchive(const std::filesystem::path& file, int pages) {
    test::TArchiveBuilder::WritePages(
        file, pages,
        [](TppPage& page, int32_t n) {
            page.FFinal = true;
            for (int i = 0; i < 40; ++i)
                test::TArchiveBuilder::AddText(page,
                                               "Zeile " + std::to_string(i + 1) + " der Seite " +
                                                   std::to_string(n) +
                                                   " – Schülerin, Klasse 9b, Note gut (2)",
                                               15000, 20000 + i * 6000, 180000, 5000);
            test::TArchiveBuilder::AddShape(page, TShapeType::stRectangle, 10000, 10000, 190000,
                                            277000);
        },
        "Klassenliste");
}

int Run(int pages) {
    InitializeKorvex();
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "korvex-bench-preview";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "lang.raf";
    WriteArchive(file, pages);

    TQueueDispatcher dispatcher;
    // The first page drawn in a process also loads the font system (fontconfig, FreeType),
    // which the desktop program has done before its first preview opens. That cold figure is
    // shown for itself; the limit applies to an archive opened afterwards.
    double coldMs = 0;
    {
        TppArchiveReader warmReader;
        warmReader.SetArchiveFileName(file.string());
        TppScrollableScreenDevice warm(dispatcher, folder.string());
        warm.SetViewerSize(1000, 800);
        warm.SetZoomSetting(TppZoomSettingType::zs100Percent);
        warm.SetReport(&warmReader);
        const auto coldStart = Clock::now();
        warmReader.PrintToDevices();
        dispatcher.RunUntil([&] { return warm.RenderCount() > 0; });
        coldMs = Milliseconds(Clock::now() - coldStart);
    }
    dispatcher.RunPending(std::chrono::milliseconds(20));
    TppArchiveReader reader;
    reader.SetArchiveFileName(file.string());
    const long memoryBefore = ResidentKiB();
    auto device = std::make_unique<TppScrollableScreenDevice>(dispatcher, folder.string());
    device->SetViewerSize(1000, 800);
    device->SetZoomSetting(TppZoomSettingType::zs100Percent);
    device->SetReport(&reader);

    const auto start = Clock::now();
    Clock::time_point shown{}, received{};
    device->PageCache().OnPageReceive = [&,
                                         inner = device->PageCache().OnPageReceive](TppPage& page) {
        if (page.FAbsolutePageNo == 1)
            received = Clock::now();
        inner(page);
    };
    device->OnPageReceive = [&](TppPage& page) {
        if (page.FAbsolutePageNo == 1 && device->RenderCount() == 1)
            shown = Clock::now();
    };
    reader.PrintToDevices(); // the reader opens the archive here
    const double startedMs = Milliseconds(Clock::now() - start);
    dispatcher.RunUntil([&] { return shown != Clock::time_point{}; });
    const double openMs = Milliseconds(shown - start);

    dispatcher.RunUntil([&] { return !device->PageCache().Busy(); });
    const int generated = device->PagesGenerated();
    const int steps = std::min(100, generated - 1);
    const auto pagingStart = Clock::now();
    for (int i = 0; i < steps; ++i)
        device->NextPage();
    const double pageMs = Milliseconds(Clock::now() - pagingStart) / steps;

    const long memoryBeforeFill = ResidentKiB();
    device->LastPage();
    dispatcher.RunUntil([&] { return device->LastPageGenerated() && !device->PageCache().Busy(); },
                        std::chrono::minutes(10));
    const long memoryAfter = ResidentKiB();
    const int cached = device->PagesGenerated();
    device.reset();

    std::printf("Seiten im Archiv:                 %d\n", pages);
    std::printf("Erste Vorschau im Prozess:        %.1f ms (lädt die Schriften)\n", coldMs);
    std::printf("Seite 1 sichtbar nach:            %.1f ms (Grenze 150 ms)\n", openMs);
    std::printf("  davon Archiv geöffnet nach:     %.1f ms, Seite 1 gelesen nach %.1f ms\n",
                startedMs, Milliseconds(received - start));
    std::printf("Blättern bei 100 %%, je Seite:     %.2f ms über %d Seiten (Grenze 30 ms)\n",
                pageMs, steps);
    std::printf("Seiten im Zwischenspeicher:       %d\n", cached);
    std::printf("Speicherzuwachs bis Seite %d:     %ld KiB (Anzeige und Schriften)\n", generated,
                memoryBeforeFill - memoryBefore);
    std::printf("Speicherzuwachs beim Füllen:      %ld KiB für die übrigen %d Seiten\n",
                memoryAfter - memoryBeforeFill, cached - generated);
    std::filesystem::remove_all(folder);
    return openMs <= 150 && pageMs <= 30 && cached == pages ? 0 : 1;
}

} // namespace
} // namespace korvex

int main(int argc, char* argv[]) {
    return korvex::Run(argc > 1 ? std::atoi(argv[1]) : 10000);
}
