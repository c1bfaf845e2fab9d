// Measuring text the way the renderers do: 10,000 strings of 10-30 characters, each measured
// through the process-wide face cache. Target: at most 20 ms per 10,000 strings.

#include "platform/font/font_face.h"
#include "platform/font/shaper.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

using namespace korvex;

std::vector<std::string> MakeStrings(size_t count) {
    // The words hold multi-byte UTF-8 sequences. One literal is split in two because a hex escape
    // would otherwise take the following hex digit 'e' into itself.
    static const char* const kWords[] = {"Rechnung",
                                         "Betrag",
                                         "Summe",
                                         "M\xC3\xBCnchen",
                                         "Stra\xC3\x9F"
                                         "e",
                                         "Kunde",
                                         "12,50",
                                         "1.234,56 \xE2\x82\xAC",
                                         "Datum:",
                                         "Seite",
                                         "Auftrag",
                                         "Lieferung",
                                         "GmbH",
                                         "Nr.",
                                         "\xC3\x84nderung"};
    // A fixed seed yields the same strings on every run, so results can be compared.
    std::mt19937 random(20260101);
    std::vector<std::string> strings;
    strings.reserve(count);
    while (strings.size() < count) {
        std::string text;
        // random() % 21 gives 0 to 20, so the target length is 10 to 30 bytes, counted in bytes,
        // not characters.
        size_t target = 10 + random() % 21;
        // Whole words are appended until the target is reached, so the text usually overshoots and
        // is cut below.
        while (text.size() < target) {
            if (!text.empty())
                text += ' ';
            text += kWords[random() % std::size(kWords)];
        }
        // The cut keeps target bytes, plus one more when the last kept byte has its high bit set.
        // For a two-byte character whose first byte falls at target - 1, the extra byte keeps it
        // whole, so a string is at most 31 bytes.
        strings.push_back(text.substr(0, target + (text[target - 1] & 0x80 ? 1 : 0)));
    }
    return strings;
}

// FontFace::Get runs inside the loop for every string, so the timing includes the cache lookup, as
// each renderer call does.
void BM_Measure10000Strings(benchmark::State& state) {
    const auto strings = MakeStrings(10000);
    TLogFont font;
    font.FaceName = "Arial";
    font.Height = -13;
    // This call loads the face before timing starts, so the loop measures only cached lookups and
    // widths.
    FontFace::Get(font); // load the face once, as the first page of a job does
    for (auto _ : state) {
        // The widths are summed into a value passed to DoNotOptimize, so the measuring cannot be
        // skipped.
        int64_t total = 0;
        for (const std::string& text : strings)
            total += FontFace::Get(font)->TextWidth(text);
        benchmark::DoNotOptimize(total);
    }
    // Reporting items turns the time into a strings-per-second rate.
    state.SetItemsProcessed(state.iterations() * int64_t(strings.size()));
}
BENCHMARK(BM_Measure10000Strings)->Unit(benchmark::kMillisecond);

void BM_Shape1000Strings(benchmark::State& state) {
    const auto strings = MakeStrings(1000);
    TLogFont font;
    font.FaceName = "Arial";
    font.Height = -1000;
    // Here the face is fetched once, outside the loop, so only Shaper::Shape is timed.
    auto face = FontFace::Get(font);
    for (auto _ : state)
        for (const std::string& text : strings)
            benchmark::DoNotOptimize(Shaper::Shape(*face, text));
    state.SetItemsProcessed(state.iterations() * int64_t(strings.size()));
}
BENCHMARK(BM_Shape1000Strings)->Unit(benchmark::kMillisecond);

} // namespace
