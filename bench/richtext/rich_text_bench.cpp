// One page of rich text, about 3,000 characters with mixed formatting (two fonts, bold,
// italic, colours, sizes, tabs, a bullet list, justified paragraphs), formatted into a
// metafile at printer resolution as the rich text command does for every output. The
// budget is 2 ms per page.

#include "richtext/draw_rich_text.h"
#include "richtext/rich_layout.h"
#include "richtext/rtf_reader.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace korvex;

// Assembles one page of RTF: a centred bold heading, 8 justified paragraphs each made of the
// sentence three times, 4 bullet items, and a closing line with a right tab at 9000. The final
// brace closes the group opened at the start.
std::string PageRtf() {
    std::string rtf =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}"
        "{\\f1\\froman Times New Roman;}{\\f2\\fcharset2 Symbol;}}"
        "{\\colortbl;\\red31\\green58\\blue110;\\red160\\green0\\blue0;}\r\n"
        "\\pard\\qc\\sa120\\f0\\fs28\\b\\cf1 Bemerkungen zum Halbjahr\\b0\\cf0\\par\r\n";
    const char* sentence = "Die Sch\\'fclerin arbeitet {\\b aufmerksam} und {\\i zuverl\\'e4ssig} "
                           "mit, ihre Beitr\\'e4ge sind {\\cf2 durchdacht} und bereichern den "
                           "Unterricht. ";
    for (int paragraph = 0; paragraph < 8; ++paragraph) {
        rtf += "\\pard\\qj\\sb120\\f1\\fs22 ";
        for (int i = 0; i < 3; ++i)
            rtf += sentence;
        rtf += "\\par\r\n";
    }
    // Only the first item opens a new paragraph with the bullet definition and the hanging indent
    // of -360/360. The later items carry just their bullet text and so keep those paragraph
    // settings.
    for (int item = 0; item < 4; ++item)
        rtf += std::string(item == 0 ? "\\pard{\\pntext\\f2\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf2"
                                       "{\\pntxtb\\'b7}}\\fi-360\\li360\\f0\\fs20 "
                                     : "{\\pntext\\f2\\'b7\\tab}") +
               "Arbeitsgemeinschaft {\\b Robotik}\\tab donnerstags, 14 Uhr\\par\r\n";
    rtf += "\\pard\\tqr\\tx9000\\f0\\fs20 Fehltage\\tab 3\\par}";
    return rtf;
}

// The command is set up once, and each iteration only produces the metafile. The reported
// character count comes from a separate, untimed parse.
void FormatPageIntoMetafile(benchmark::State& state) {
    TppDrawRichText command;
    command.SetBounds(20000, 30000, 170000, 240000);
    command.SetRTFText(PageRtf());
    command.FStartCharPos = 0;
    command.FEndCharPos = -1;
    const int32_t characters = ReadRtf(command.RTFText()).TextLength();
    for (auto _ : state)
        benchmark::DoNotOptimize(command.AsMetaFile());
    state.counters["characters"] = double(characters);
}
BENCHMARK(FormatPageIntoMetafile)->Unit(benchmark::kMillisecond);

// Times parsing and layout alone at 600 by 600, without the drawing command or the metafile, so it
// can be compared with FormatPageIntoMetafile.
void ReadAndLayOutOnly(benchmark::State& state) {
    const std::string rtf = PageRtf();
    for (auto _ : state) {
        const TRichDocument document = ReadRtf(rtf);
        benchmark::DoNotOptimize(
            LayoutRange(document, {0, -1}, TRect{0, 0, 9638, 13606}, TFormatDevice{600, 600}));
    }
}
BENCHMARK(ReadAndLayOutOnly)->Unit(benchmark::kMillisecond);

} // namespace
