// Spooling: a 1,000-page text archive printed into a CUPS queue, end to end in this process
// (archive reader, publisher, printer device, drawing on the vector canvas, PDF generation,
// streaming to the server). The printer is excluded: the queue is the raw capture queue of a
// private server that the benchmark starts and stops itself (tests/printer/private_cups.sh),
// and the time ends when the server has taken the whole document. Goal: 300 pages/s.
//
//   bench_printer

#include "printer/printer_list.h"

#include "app/startup.h"
#include "archive/archive_reader.h"
#include "model/draw_text.h"
#include "model/page.h"
#include "support/archive_builder.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;
using namespace korvex;

namespace {

// 60 single-line Arial texts on an A4 page.
std::unique_ptr<TppPage> TextPage(int32_t number, int32_t count) {
    // Builds page `number` of `count` for the spooling archive, with each page marked final and
    // only the page where number equals count marked as the last one. The 60 texts sit in two
    // columns: even i at x 10000, odd i at x 105000, with row i/2 stepping 9000 down from 15000.
    // For example, i = 59 lands at x 105000, y 276000, and its bottom edge is 280500, still inside
    // the 297000 page height.
    auto page = std::make_unique<TppPage>();
    page->FAbsolutePageNo = number;
    page->FAbsolutePageCount = count;
    page->FPageNo = number;
    page->FFinal = true;
    page->FLastPage = number == count;
    page->PrinterSetup().SetmmPaperWidth(210000);
    page->PrinterSetup().SetmmPaperHeight(297000);
    page->PrinterSetup().FPaperName = "A4";
    for (int32_t i = 0; i < 60; ++i) {
        auto text = std::make_unique<TppDrawText>();
        // The article suffix varies as i*37 % 1000, so texts differ from line to line; for
        // example, i = 30 gives 1110 % 1000 = 110.
        text->FText = "Position " + std::to_string(i + 1) + "  Artikel " + std::to_string(number) +
                      "-" + std::to_string(i * 37 % 1000) + "  Menge 12,50 EUR";
        text->FTransparent = true;
        text->SetBounds(10000 + (i % 2) * 95000, 15000 + (i / 2) * 9000, 90000, 4500);
        page->AddDrawCommand(std::move(text));
    }
    return page;
}

// The folder name carries the process id, so two benchmark runs at once do not share files. It is
// recomputed on every call, and create_directories does nothing when the folder already exists.
fs::path Folder() {
    const fs::path dir =
        fs::temp_directory_path() / ("korvex-bench-printer-" + std::to_string(getpid()));
    fs::create_directories(dir);
    return dir;
}

// Writes the archive once, before any timing. The lambda captures `pages` so every generated page
// knows the total and the last one can be marked.
fs::path ArchiveOf(int32_t pages) {
    const fs::path file = Folder() / ("text-" + std::to_string(pages) + ".raf");
    test::TArchiveBuilder::WriteMadePages(file, pages,
                                          [&](int32_t n) { return TextPage(n, pages); });
    return file;
}

const std::string kScript = KORVEX_SOURCE_DIR "/tests/printer/private_cups.sh";

// Runs the script's start action for the folder's cups subfolder and takes the first line it
// prints as the server address. It fails when the pipe cannot open, nothing is printed or the
// script exits non-zero. Setting CUPS_SERVER points every CUPS client call in this process at the
// private server, so this must run before the printer list is refreshed.
bool StartServer() {
    const std::string command =
        "bash '" + kScript + "' start '" + (Folder() / "cups").string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return false;
    char socket[4096] = {};
    // fgets reads at most 4095 characters of the first line, and pclose waits for the script to
    // finish before its exit status is checked.
    const bool read = std::fgets(socket, sizeof socket, pipe) != nullptr;
    const int status = pclose(pipe);
    if (!read || status != 0)
        return false;
    std::string path = socket;
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r'))
        path.pop_back();
    setenv("CUPS_SERVER", path.c_str(), 1);
    return true;
}

// A failed stop is only reported on stderr and does not change the exit code.
void StopServer() {
    const std::string command =
        "bash '" + kScript + "' stop '" + (Folder() / "cups").string() + "'";
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "cupsd did not stop cleanly\n");
}

void BM_SpoolTextArchive(benchmark::State& state) {
    const auto pages = int32_t(state.range(0));
    const fs::path archive = ArchiveOf(pages);
    // Each iteration builds a fresh reader and prints the whole archive, so setup and teardown of
    // the print job are part of the timing.
    for (auto _ : state) {
        TppArchiveReader reader;
        reader.SetArchiveFileName(archive.string());
        reader.SetDeviceType("Printer");
        reader.ShowPrintDialog = false;
        reader.ShowCancelDialog = false;
        // Points the job at the "kxtest" queue on the private server instead of whatever printer
        // the setup would otherwise select.
        reader.OnInitializePrinterSetup = [](TppArchiveReader& r) {
            r.PrinterSetup().FPrinterName = "kxtest";
        };
        reader.Print();
    }
    // kIsRate divides by the measured time. For example, 1000 pages times 3 iterations in 10 s
    // reports 300 pages/s.
    state.counters["pages/s"] =
        benchmark::Counter(double(pages) * double(state.iterations()), benchmark::Counter::kIsRate);
}
// Real time is used because the server runs as a separate process, so its work does not appear in
// this process's CPU time. Three fixed iterations keep each run of 1000 pages bounded.
BENCHMARK(BM_SpoolTextArchive)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

} // namespace

// The server must be up and the printer list refreshed before any benchmark runs, so the "kxtest"
// queue is known. If the server does not start, the program exits with 1 and no benchmark runs.
int main(int argc, char** argv) {
    InitializeKorvex();
    if (!StartServer()) {
        std::fprintf(stderr,
                     "the private CUPS server did not start (cups, cups-client installed?)\n");
        return 1;
    }
    TppPrinterList::Instance().Refresh();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    StopServer();
    std::error_code ignored;
    // The error_code overload keeps a failed cleanup from throwing at exit.
    fs::remove_all(Folder(), ignored);
    return 0;
}
