// Decoding speed of text-heavy page streams, and peak memory while reading every page of
// archives of growing length.
//
//   bench_archive                       Google Benchmark figures (bytes/s of page streams)
//   bench_archive --memory              peak resident memory reading 1,000 and 10,000 pages

#include "archive/archive_device.h"
#include "archive/archive_reader.h"

#include "model/draw_shapes.h"
#include "model/draw_text.h"
#include "model/registration.h"

#include "stream/object_reader.h"
#include "stream/object_writer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvex {
namespace {

// A typical text page of a report: 60 single-line texts, a memo, lines and shapes.
std::unique_ptr<TppPage> TextHeavyPage(int number) {
    auto page = std::make_unique<TppPage>();
    page->FAbsolutePageNo = number;
    page->FPageNo = number;
    page->FDocumentName = "Klassenliste 7b";
    for (int i = 0; i < 60; ++i) {
        auto t = std::make_unique<TppDrawText>();
        t->SetBounds(10000 + (i % 3) * 60000, 20000 + (i / 3) * 12000, 55000, 4500);
        t->FText = "Schüler " + std::to_string(number * 100 + i) + " – Mathematik, Deutsch, Englisch";
        t->FFont.FName = i % 2 ? "Arial" : "Times New Roman";
        t->FFont.FSize = 10;
        t->FFont.FStyle = i % 5 == 0 ? fsBold : 0;
        t->FTransparent = true;
        t->FBandType = TppBandType::btDetail;
        t->FBandSaveNo = i;
        t->FComponentSaveNo = 7;
        page->AddDrawCommand(std::move(t));
    }
    auto memo = std::make_unique<TppDrawText>();
    memo->SetBounds(10000, 250000, 180000, 20000);
    memo->FIsMemo = true;
    memo->FWordWrap = true;
    for (int i = 0; i < 4; ++i) memo->FWrappedText.Add("Bemerkung zur Versetzung, Zeile " + std::to_string(i));
    page->AddDrawCommand(std::move(memo));
    for (int i = 0; i < 20; ++i) {
        auto l = std::make_unique<TppDrawLine>();
        l->SetBounds(10000, 19000 + i * 12000, 190000, 300);
        page->AddDrawCommand(std::move(l));
    }
    for (int i = 0; i < 5; ++i) {
        auto s = std::make_unique<TppDrawShape>();
        s->SetBounds(5000 + i * 30000, 5000, 25000, 10000);
        s->FBrush.FColor = clSilver;
        page->AddDrawCommand(std::move(s));
    }
    return page;
}

std::vector<uint8_t> PageBytes() {
    RegisterModelClasses();
    auto page = TextHeavyPage(1);
    TMemoryStream s;
    WriteComponentToStream(s, *page);
    return s.Bytes();
}

void BM_DecodeTextHeavyPage(benchmark::State& state) {
    const std::vector<uint8_t> bytes = PageBytes();
    for (auto _ : state) {
        TReadOnlyMemoryStream s(bytes.data(), bytes.size());
        TppPage page;
        ReadComponentFromStream(s, page);
        benchmark::DoNotOptimize(page.GetDrawCommandCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    state.counters["page_bytes"] = double(bytes.size());
}
BENCHMARK(BM_DecodeTextHeavyPage);

void BM_EncodeTextHeavyPage(benchmark::State& state) {
    RegisterModelClasses();
    auto page = TextHeavyPage(1);
    int64_t size = 0;
    for (auto _ : state) {
        TMemoryStream s;
        WriteComponentToStream(s, *page);
        size = s.Size();
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}
BENCHMARK(BM_EncodeTextHeavyPage);

std::string WriteArchive(int pages) {
    RegisterModelClasses();
    const std::string file =
        (std::filesystem::temp_directory_path() / ("korvex-bench-" + std::to_string(pages) + ".raf")).string();
    TppArchiveDevice device;
    device.SetFileName(file);
    device.StartJob();
    for (int i = 1; i <= pages; ++i) {
        auto page = TextHeavyPage(i);
        page->FAbsolutePageCount = pages;
        page->FLastPage = i == pages;
        device.SavePageToFile(*page);
    }
    device.EndJob();
    return file;
}

// Reads every page of the archive in a child process and returns the child's peak resident
// memory in KiB.
long PeakMemoryReading(const std::string& file) {
    const pid_t pid = fork();
    if (pid == 0) {
        TppArchiveReader reader;
        reader.SetArchiveFileName(file);
        TppPageRequest all;
        long commands = 0;
        reader.OnReceivePage = [&](TppPage& page) { commands += page.GetDrawCommandCount(); };
        reader.RequestPage(all);
        _exit(commands > 0 ? 0 : 1);
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? usage.ru_maxrss : -1;
}

int MemoryReport() {
    for (int pages : {1000, 10000}) {
        const std::string file = WriteArchive(pages);
        const auto size = std::filesystem::file_size(file);
        const long peak = PeakMemoryReading(file);
        std::printf("%6d Seiten, %8.1f MB Archiv: höchster Speicherbedarf beim Lesen %ld KiB\n",
                    pages, double(size) / 1e6, peak);
        std::filesystem::remove(file);
    }
    return 0;
}

} // namespace
} // namespace korvex

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--memory") == 0) return korvex::MemoryReport();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
