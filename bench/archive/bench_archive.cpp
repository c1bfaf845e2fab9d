// Decoding speed of text-heavy page streams, and peak memory while reading every page of
// archives of growing length.
//
//   bench_archive                       Google Benchmark figures (bytes/s of page streams)
//   bench_archive --memory              resident memory while reading a 10,000-page archive

#include "archive/archive_reader.h"
#include "support/archive_builder.h"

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
    // Texts fill three columns 60000 apart (i % 3) and twenty rows 12000 apart (i / 3); text 59
    // lands at x 10000 + 2 * 60000 = 130000 and y 20000 + 19 * 12000 = 248000, just above the memo
    // at 250000.
    for (int i = 0; i < 60; ++i) {
        auto t = std::make_unique<TppDrawText>();
        t->SetBounds(10000 + (i % 3) * 60000, 20000 + (i / 3) * 12000, 55000, 4500);
        // Because i stays below 100, number * 100 + i gives every text of every page its own
        // figure: page 3, text 5 shows 305.
        t->FText =
            "Schüler " + std::to_string(number * 100 + i) + " – Mathematik, Deutsch, Englisch";
        t->FFont.FName = i % 2 ? "Arial" : "Times New Roman";
        t->FFont.FSize = 10;
        // Every fifth text (i = 0, 5, 10, ...) is bold; odd i use Arial and even i use Times New
        // Roman.
        t->FFont.FStyle = i % 5 == 0 ? fsBold : 0;
        t->FTransparent = true;
        t->FBandType = TppBandType::btDetail;
        t->FBandSaveNo = i;
        t->FComponentSaveNo = 7;
        page->AddDrawCommand(std::move(t));
    }
    auto memo = std::make_unique<TppDrawText>();
    memo->SetBounds(10000, 250000, 180000, 20000);
    // The memo keeps its four lines in FWrappedText, not in FText as the single-line texts do.
    memo->FIsMemo = true;
    memo->FWordWrap = true;
    for (int i = 0; i < 4; ++i)
        memo->FWrappedText.Add("Bemerkung zur Versetzung, Zeile " + std::to_string(i));
    page->AddDrawCommand(std::move(memo));
    for (int i = 0; i < 20; ++i) {
        auto l = std::make_unique<TppDrawLine>();
        // Each line sits 1000 above a text row (19000 against 20000) with the same 12000 pitch.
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

// Serializes page 1 once, after registering the model classes, so the decode benchmark can read
// the same bytes in every iteration.
std::vector<uint8_t> PageBytes() {
    RegisterModelClasses();
    auto page = TextHeavyPage(1);
    TMemoryStream s;
    WriteComponentToStream(s, *page);
    return s.Bytes();
}

void BM_DecodeTextHeavyPage(benchmark::State& state) {
    // The bytes are built before the timed loop, so only decoding is measured.
    const std::vector<uint8_t> bytes = PageBytes();
    for (auto _ : state) {
        // A fresh stream and page each pass, so every iteration decodes from offset zero into an
        // empty page.
        TReadOnlyMemoryStream s(bytes.data(), bytes.size());
        TppPage page;
        ReadComponentFromStream(s, page);
        // Using the draw command count keeps the decoded page from being optimized away.
        benchmark::DoNotOptimize(page.GetDrawCommandCount());
    }
    // Throughput is iterations times the serialized page size, reported by the library as bytes
    // per second.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    state.counters["page_bytes"] = double(bytes.size());
}
BENCHMARK(BM_DecodeTextHeavyPage);

void BM_EncodeTextHeavyPage(benchmark::State& state) {
    RegisterModelClasses();
    auto page = TextHeavyPage(1);
    // Holds the stream length of the last pass; every pass writes the same page, so one value
    // serves for the byte rate.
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

// The file name carries the page count; each page is made by TextHeavyPage from its page number.
std::string WriteArchive(int pages) {
    RegisterModelClasses();
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("korvex-bench-" + std::to_string(pages) + ".raf"))
                                 .string();
    test::TArchiveBuilder::WriteMadePages(file, pages, [](int32_t n) { return TextHeavyPage(n); });
    return file;
}

// VmRSS in /proc/self/status is given in kB after the label, and strtol skips the leading spaces;
// -1 means the file could not be opened or had no such line.
long ResidentKiB() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmRSS:", 6) == 0)
            kib = std::strtol(line + 6, nullptr, 10);
    std::fclose(f);
    return kib;
}

// Reads every page of a 10,000-page archive and prints the resident memory after 100, 1,000
// and 10,000 pages: it must not grow with the number of pages read.
int MemoryReport() {
    const int pages = 10000;
    const std::string file = WriteArchive(pages);
    std::printf("Archiv mit %d Seiten, %.1f MB\n", pages,
                double(std::filesystem::file_size(file)) / 1e6);
    // Flushing before fork keeps the child from inheriting the buffered line and printing it a
    // second time.
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) { // a fresh process, so the writer's memory does not count
        TppArchiveReader reader;
        reader.SetArchiveFileName(file);
        TppPageRequest all;
        int read = 0;
        // Only the count survives each callback, so the page object itself is not kept by this
        // code.
        reader.OnReceivePage = [&](TppPage&) {
            ++read;
            if (read == 100 || read == 1000 || read == pages)
                std::printf("nach %5d Seiten: %ld KiB belegt\n", read, ResidentKiB());
        };
        reader.RequestPage(all);
        std::fflush(stdout);
        // _exit skips static destructors and atexit handlers in the child; status 0 only when
        // exactly 10,000 pages arrived, which the parent passes on as the program's result.
        _exit(read == pages ? 0 : 1);
    }
    int status = 0;
    // The archive is removed only after the child has finished reading it; a child ended by a
    // signal yields 1.
    waitpid(pid, &status, 0);
    std::filesystem::remove(file);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace
} // namespace korvex

int main(int argc, char** argv) {
    // --memory counts only as the first argument; anything else goes to Google Benchmark, which
    // parses its own flags.
    if (argc > 1 && std::strcmp(argv[1], "--memory") == 0)
        return korvex::MemoryReport();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
