#include "barcode/2d/maxi_code.h"
#include "platform/canvas/raster_canvas.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace korvex;

// A full mode 4 message mixing code sets, digits and Latin-1 letters: encoding alone.
const std::string kData = "Shipment 123456789 to K\xD6LN, Stra\xDF"
                          "e 12; ref ABC-42/x";

void BM_MaxiCodeEncode(benchmark::State& state) {
    TMaxiCodeOptions options;
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodeMaxiCode(kData, options));
}
BENCHMARK(BM_MaxiCodeEncode)->Unit(benchmark::kMicrosecond);

// A structured carrier message (mode 2).
void BM_MaxiCodeEncodeCarrier(benchmark::State& state) {
    TMaxiCodeOptions options;
    options.Mode = 2;
    options.CarrierPostalCode = "152382802";
    options.CarrierCountryCode = 840;
    options.CarrierServiceClass = 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodeMaxiCode(kData, options));
}
BENCHMARK(BM_MaxiCodeEncodeCarrier)->Unit(benchmark::kMicrosecond);

// Painting the symbol at its nominal size on a 600 ppi raster.
void BM_MaxiCodePaint600(benchmark::State& state) {
    const TModuleMatrix grid = EncodeMaxiCode(kData, TMaxiCodeOptions{});
    const double w = 28.14 / 25.4 * 600, h = 26.91 / 25.4 * 600;
    RasterCanvas canvas(int32_t(w) + 2, int32_t(h) + 2, 600, 600);
    for (auto _ : state) {
        PaintMaxiCode(canvas, grid, 0, 0, w, h, 0);
        benchmark::DoNotOptimize(canvas.Pixels());
    }
}
BENCHMARK(BM_MaxiCodePaint600)->Unit(benchmark::kMicrosecond);

} // namespace
BENCHMARK_MAIN();
