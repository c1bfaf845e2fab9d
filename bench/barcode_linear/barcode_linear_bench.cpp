// Encoding and recording linear barcodes: the rows alone and the whole metafile picture.
#include "barcode/draw_barcode.h"

#include "barcode/linear/encoders.h"

#include <benchmark/benchmark.h>

namespace korvex {
namespace {

void MakeEan13(TppDrawBarCode& bc) {
    bc.FBarCodeType = TppBarCodeType::bcEAN_13;
    bc.FData = "590123412345";
    bc.FBarWidth = 330; // 13 mil, the nominal EAN module
    bc.SetBounds(0, 0, 37290, 25930);
}

// The pixel row of an EAN-13 at printer resolution.
void BM_Ean13Row(benchmark::State& state) {
    TppDrawBarCode bc;
    MakeEan13(bc);
    for (auto _ : state) {
        bc.CreateDataBits(600);
        benchmark::DoNotOptimize(bc.DataBits().data());
    }
}
BENCHMARK(BM_Ean13Row);

// Encoding, measuring and recording an EAN-13 as its 600 ppi metafile.
void BM_Ean13Metafile(benchmark::State& state) {
    TppDrawBarCode bc;
    MakeEan13(bc);
    bc.FPrintHumanReadable = state.range(0) != 0;
    size_t bytes = 0;
    for (auto _ : state) {
        const std::vector<uint8_t> emf = bc.AsMetaFile();
        bytes = emf.size();
        benchmark::DoNotOptimize(emf.data());
    }
    state.counters["emf_bytes"] = double(bytes);
}
BENCHMARK(BM_Ean13Metafile)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// A long Code 128 text, automatically encoded, as its metafile.
void BM_Code128Metafile(benchmark::State& state) {
    TppDrawBarCode bc;
    bc.FBarCodeType = TppBarCodeType::bcCode128;
    bc.FAutoEncode = true;
    bc.FBarWidth = 254;
    bc.SetBounds(0, 0, 150000, 20000);
    const std::string text = "Korvex 2026-12-12 000123456789 ABCDEFGHIJ";
    for (auto _ : state) {
        bc.FData = text;
        const std::vector<uint8_t> emf = bc.AsMetaFile();
        benchmark::DoNotOptimize(emf.data());
    }
}
BENCHMARK(BM_Code128Metafile)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace korvex
