// PDF output of typical text pages: end-to-end pages per second (archive reader, publisher,
// PDF device, file), the share of zlib in it, and peak memory for a long against a short
// document (the writer keeps one page in memory at a time, so both should be alike).
//
//   bench_pdf                 Google Benchmark runs, then the memory comparison
//   bench_pdf --job FILE.raf  converts one archive and prints its peak resident memory (KiB)

#include "pdf/fonts/pdf_font_manager.h"
#include "pdf/pdf_device.h"
#include "pdf/pdf_renderers.h"
#include "pdf/registration.h"

#include "archive/archive_reader.h"
#include "model/draw_shapes.h"
#include "model/draw_text.h"
#include "model/page.h"
#include "model/registration.h"
#include "support/archive_builder.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

namespace fs = std::filesystem;
using namespace korvex;

namespace {

// 60 single-line Arial texts, 20 lines and 5 filled rectangles on an A4 page.
std::unique_ptr<TppPage> TypicalPage(int32_t number, int32_t count) {
    auto page = std::make_unique<TppPage>();
    page->FAbsolutePageNo = number;
    page->FAbsolutePageCount = count;
    page->FPageNo = number;
    page->FFinal = true;
    // Only the final page is marked last, e.g. page 10000 of 10000.
    page->FLastPage = number == count;
    page->PrinterSetup().SetmmPaperWidth(210000);
    page->PrinterSetup().SetmmPaperHeight(297000);
    for (int32_t i = 0; i < 5; ++i) {
        auto shape = std::make_unique<TppDrawShape>();
        // Bands are 55000 apart: the fifth starts at y 15000 + 4 * 55000 = 235000.
        shape->SetBounds(10000, 15000 + i * 55000, 190000, 8000);
        shape->FBrush.FColor = 0xEEEEEE;
        // No outline, so only the light gray fill is drawn.
        shape->FPen.FStyle = TPenStyle::psClear;
        page->AddDrawCommand(std::move(shape));
    }
    for (int32_t i = 0; i < 20; ++i) {
        auto line = std::make_unique<TppDrawLine>();
        line->SetBounds(10000, 14000 + i * 13500, 190000, 1000);
        line->FWeight = 0.5f;
        page->AddDrawCommand(std::move(line));
    }
    for (int32_t i = 0; i < 60; ++i) {
        auto text = std::make_unique<TppDrawText>();
        // i * 37 % 1000 varies the article number: i = 30 gives 1110 % 1000 = 110.
        text->FText = "Position " + std::to_string(i + 1) + "  Artikel " + std::to_string(number) +
                      "-" + std::to_string(i * 37 % 1000) + "  Menge 12,50 EUR";
        text->FTransparent = true;
        // Two columns 95000 apart and thirty rows of 9000: text 59 sits at x 105000, y 15000 + 29
        // * 9000 = 276000.
        text->SetBounds(10000 + (i % 2) * 95000, 15000 + (i / 2) * 9000, 90000, 4500);
        // Every third text (i = 2, 5, 8, ...) is right aligned.
        if (i % 3 == 2)
            text->FAlignment = TAlignment::taRightJustify;
        page->AddDrawCommand(std::move(text));
    }
    return page;
}

fs::path BenchFolder() {
    const fs::path dir = fs::temp_directory_path() / "korvex-bench-pdf";
    fs::create_directories(dir);
    return dir;
}

// An archive already in the bench folder is reused as it is, whatever its content; a new one is
// written only when the file is missing.
fs::path ArchiveOf(int32_t pages) {
    const fs::path file = BenchFolder() / ("typical-" + std::to_string(pages) + ".raf");
    if (fs::exists(file))
        return file;
    test::TArchiveBuilder::WriteMadePages(file, pages,
                                          [&](int32_t n) { return TypicalPage(n, pages); });
    return file;
}

// Prints the archive through the PDF device into the given file, with both dialogs off so it runs
// without interaction.
void ConvertArchive(const fs::path& archive, const fs::path& pdf) {
    TppArchiveReader reader;
    reader.SetArchiveFileName(archive.string());
    reader.SetDeviceType("PDF");
    reader.SetTextFileName(pdf.string());
    reader.ShowPrintDialog = false;
    reader.ShowCancelDialog = false;
    reader.Print();
}

void Register() {
    RegisterModelClasses();
    RegisterPDFDevices();
}

void BM_ArchiveToPdf(benchmark::State& state) {
    Register();
    const auto pages = int32_t(state.range(0));
    const fs::path archive = ArchiveOf(pages);
    const fs::path pdf = BenchFolder() / "out.pdf";
    // Every iteration overwrites the same out.pdf; Iterations(2) fixes the run at two full
    // conversions.
    for (auto _ : state)
        ConvertArchive(archive, pdf);
    // kIsRate divides by the elapsed time, so this is pages per conversion times iterations, per
    // second.
    state.counters["pages/s"] =
        benchmark::Counter(double(pages) * double(state.iterations()), benchmark::Counter::kIsRate);
    // Size of the PDF left by the last conversion.
    state.counters["MiB"] = double(fs::file_size(pdf)) / 1048576.0;
}
BENCHMARK(BM_ArchiveToPdf)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(2);

// The uncompressed content streams of typical pages, as the renderers write them.
std::vector<std::string> ContentStreams(int32_t pages) {
    Register();
    TMemoryStream file;
    TppPDFXref xref;
    TppPDFFontManager fonts;
    TppPDFSettings settings;
    TppPDFRendererManager renderers;
    // The xref writes into the memory stream and knows the font manager; the renderers reach both
    // through the context.
    xref.SetOutputStream(&file);
    xref.SetFontManager(&fonts);
    std::vector<std::string> streams;
    for (int32_t n = 1; n <= pages; ++n) {
        auto page = TypicalPage(n, pages);
        TMemoryStream content;
        // 841.8902184 equals the A4 height of 297 mm in points.
        TppPDFRenderContext context{&content, &settings, &xref, &fonts, 841.8902184};
        for (int i = 0; i < page->GetDrawCommandCount(); ++i) {
            TppDrawCommand& command = *page->GetDrawCommandForIndex(i);
            // The manager picks the renderer for each command's type; it renders into this page's
            // own content stream.
            TppPDFRenderer* renderer = renderers.GetRendererForDrawCommand(command);
            renderer->SetContext(context);
            renderer->RenderToPDF(command);
        }
        // The bytes are copied before content goes out of scope with the next page.
        streams.emplace_back(content.Bytes().begin(), content.Bytes().end());
    }
    fonts.Clear();
    return streams;
}

// zlib alone, at the default level, over the content streams of 10,000 pages (a set of
// distinct pages deflated round-robin).
void BM_DeflateContentStreams(benchmark::State& state) {
    // Static, so the 200 pages are rendered once per process, however often the benchmark runs.
    static const std::vector<std::string> streams = ContentStreams(200);
    int64_t in = 0, out = 0;
    for (auto _ : state) {
        for (int32_t n = 0; n < 10000; ++n) {
            // A fresh copy each time, so compression always starts from raw content; n % 200
            // cycles through the 200 pages 50 times.
            TMemoryStream stream(std::vector<uint8_t>(streams[size_t(n) % streams.size()].begin(),
                                                      streams[size_t(n) % streams.size()].end()));
            in += stream.Size();
            TppPDFUtils::CompressStream(stream, TCompressionLevel::clDefault);
            // CompressStream works in place, so the size after the call is the compressed size.
            out += stream.Size();
        }
    }
    state.counters["ratio"] = double(out) / double(in);
    // in sums over all iterations, so it is divided by iterations and by 10,000 pages for the mean
    // per page.
    state.counters["KiB/page in"] = double(in) / double(state.iterations()) / 10000.0 / 1024.0;
}
BENCHMARK(BM_DeflateContentStreams)->Unit(benchmark::kMillisecond)->Iterations(3);

// ru_maxrss is the peak of the whole process, in KiB on Linux.
long PeakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Runs this program on one archive in a fresh process and reads the peak it prints.
long PeakOfJob(const fs::path& archive) {
    char self[4096] = {};
    // readlink does not add a terminator; the zeroed buffer and the byte kept spare leave self
    // terminated.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return -1;
    // The archive path goes to the shell in single quotes.
    const std::string command = std::string(self) + " --job '" + archive.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    long peak = -1;
    // The child's first number on standard output is taken as its peak; anything else gives -1.
    if (fscanf(pipe, "%ld", &peak) != 1)
        peak = -1;
    pclose(pipe);
    return peak;
}

} // namespace

int main(int argc, char** argv) {
    // The child converts to a PDF of the same name next to the archive and prints only its peak,
    // which PeakOfJob reads.
    if (argc == 3 && std::strcmp(argv[1], "--job") == 0) {
        Register();
        ConvertArchive(argv[2], fs::path(argv[2]).replace_extension(".pdf"));
        std::printf("%ld\n", PeakKiB());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    Register();
    // Missing archives are written here, in this process, before the child starts, so writing does
    // not count in the child's peak.
    const long small = PeakOfJob(ArchiveOf(100));
    const long large = PeakOfJob(ArchiveOf(10000));
    std::printf("peak memory: 100 pages %ld KiB, 10000 pages %ld KiB, ratio %.3f\n", small, large,
                small > 0 ? double(large) / double(small) : 0.0);
    // Fails when either peak could not be read; the ratio shows 0 when the small one is missing.
    return small > 0 && large > 0 ? 0 : 1;
}
