// A typical report page on a RasterCanvas at 96 dpi: 60 single-line texts, 20 lines and 5
// shapes. The budget is 2 ms per page.

#include "platform/canvas/raster_canvas.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace korvex;

// Fonts, pen styles and the 60 strings are built once outside the timed loop, so each iteration
// times only clearing and drawing one full page.
void RenderTextPage(benchmark::State& state) {
    // A4 at 96 dpi.
    RasterCanvas canvas(794, 1123, 96, 96);
    TLogFont body;
    body.Height = -13;
    body.Weight = kFwNormal;
    body.FaceName = "Arial";
    // The heading copies the body font, so only size and weight differ and the face stays the
    // same.
    TLogFont heading = body;
    heading.Height = -19;
    heading.Weight = kFwBold;
    std::vector<std::string> texts;
    for (int i = 0; i < 60; ++i)
        texts.push_back("Position " + std::to_string(i + 1) + ": Umsatz Kunde Müller GmbH " +
                        std::to_string(1000 + i * 37) + ",00 EUR");

    for (auto _ : state) {
        // Clearing to white first gives every iteration the same starting page, so no iteration
        // draws over the previous one.
        canvas.Clear(0xFFFFFF);
        canvas.SetBkMode(TRANSPARENT);
        for (int i = 0; i < 60; ++i) {
            // Rows 0, 15, 30 and 45 use the heading font, so the font switches to the heading and
            // back four times per page.
            canvas.SetFont(i % 15 == 0 ? heading : body);
            // Every third row (i = 2, 5, 8, …) is right-aligned at x 740, which makes 20 of the 60
            // texts. Rows are 17 pixels apart, so the last one starts at 60 + 59 * 17 = 1063.
            canvas.SetTextAlign(i % 3 == 2 ? TA_RIGHT | TA_TOP : TA_LEFT | TA_TOP);
            canvas.TextOut(i % 3 == 2 ? 740 : 60, 60 + i * 17, texts[size_t(i)]);
        }
        canvas.SetPen(TLogPen{PS_SOLID, 0, 0, {}});
        for (int i = 0; i < 20; ++i) {
            canvas.SetPen(TLogPen{i % 4 == 0 ? PS_DOT : PS_SOLID, 0, RGB(0, 0, 128), {}});
            canvas.MoveTo(50, 70 + i * 50);
            canvas.LineTo(744, 70 + i * 50);
        }
        canvas.SetPen(TLogPen{PS_SOLID, 2, 0, {}});
        for (int i = 0; i < 5; ++i) {
            canvas.SetBrush(
                TLogBrush{i == 3 ? BS_HATCHED : BS_SOLID, RGB(220, 220, 240), HS_DIAGCROSS});
            if (i % 2)
                canvas.Ellipse(80 + i * 120, 1040, 180 + i * 120, 1100);
            else
                canvas.Rectangle(80 + i * 120, 1040, 180 + i * 120, 1100);
        }
        // Passing the pixel buffer to DoNotOptimize keeps the drawing from being discarded as
        // unused.
        benchmark::DoNotOptimize(canvas.Pixels().Pixels);
    }
}
BENCHMARK(RenderTextPage)->Unit(benchmark::kMillisecond);

} // namespace
