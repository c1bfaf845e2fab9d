#include "barcode/2d/pdf417.h"
#include "barcode/2d/qr_code.h"
#include "barcode/draw_2d_barcode.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace korvex;

// A version 10 QR symbol (200 bytes at level M): encoding alone.
void BM_QRCodeVersion10Encode(benchmark::State& state) {
    const std::string data(200, 'x');
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodeQRCode(data, TQROptions{}));
}
BENCHMARK(BM_QRCodeVersion10Encode)->Unit(benchmark::kMicrosecond);

// The same symbol encoded and recorded as the command's 600 ppi metafile.
void BM_QRCodeVersion10Metafile(benchmark::State& state) {
    TppDraw2DBarCode command;
    command.FBarCodeType = Tpp2DBarCodeType::bcQRCode;
    command.FData = std::string(200, 'x');
    command.FAutoSize = true;
    command.CalcBarCodeSize();
    for (auto _ : state)
        benchmark::DoNotOptimize(command.AsMetaFile());
}
BENCHMARK(BM_QRCodeVersion10Metafile)->Unit(benchmark::kMicrosecond);

// The same box with nothing encoded: the cost of the metafile itself.
void BM_EmptyBoxMetafile(benchmark::State& state) {
    TppDraw2DBarCode command;
    command.FBarCodeType = Tpp2DBarCodeType::bcQRCode;
    command.FData = std::string(200, 'x');
    command.FAutoSize = true;
    command.CalcBarCodeSize();
    command.FData.clear();
    for (auto _ : state)
        benchmark::DoNotOptimize(command.AsMetaFile());
}
BENCHMARK(BM_EmptyBoxMetafile)->Unit(benchmark::kMicrosecond);

// A 144x144 Data Matrix, encoded and recorded.
void BM_DataMatrixLargestMetafile(benchmark::State& state) {
    TppDraw2DBarCode command;
    command.FBarCodeType = Tpp2DBarCodeType::bcDataMatrix;
    command.FData = std::string(1500, 'k');
    command.FAutoSize = true;
    command.CalcBarCodeSize();
    for (auto _ : state)
        benchmark::DoNotOptimize(command.AsMetaFile());
}
BENCHMARK(BM_DataMatrixLargestMetafile)->Unit(benchmark::kMicrosecond);

// A full-range Aztec symbol of 1,000 mixed characters, encoded and recorded.
void BM_AztecCodeFullRangeMetafile(benchmark::State& state) {
    TppDraw2DBarCode command;
    command.FBarCodeType = Tpp2DBarCodeType::bcAztecCode;
    std::string data;
    for (int i = 0; i < 1000; ++i)
        data.push_back("Korvex report 2026, page 7: "[i % 28]);
    command.FData = data;
    command.FAutoSize = true;
    command.CalcBarCodeSize();
    for (auto _ : state)
        benchmark::DoNotOptimize(command.AsMetaFile());
}
BENCHMARK(BM_AztecCodeFullRangeMetafile)->Unit(benchmark::kMicrosecond);

// A 30-column PDF417 symbol of 600 mixed characters at the automatic level: encoding alone.
void BM_Pdf417Columns30Encode(benchmark::State& state) {
    std::string data;
    for (int i = 0; i < 20; ++i)
        data += "Invoice 2026-12/0042; total 99.50 EUR ";
    data.resize(600);
    TPdf417Options options;
    options.Columns = 30;
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodePdf417(data, options));
}
BENCHMARK(BM_Pdf417Columns30Encode)->Unit(benchmark::kMicrosecond);

// The same symbol encoded and recorded as the command's 600 ppi metafile.
void BM_Pdf417Columns30Metafile(benchmark::State& state) {
    TppDraw2DBarCode command;
    command.FBarCodeType = Tpp2DBarCodeType::bcPDF417;
    for (int i = 0; i < 20; ++i)
        command.FData += "Invoice 2026-12/0042; total 99.50 EUR ";
    command.FData.resize(600);
    command.FPDF417Settings.FNumColumns = 30;
    command.FAutoSize = true;
    command.CalcBarCodeSize();
    for (auto _ : state)
        benchmark::DoNotOptimize(command.AsMetaFile());
}
BENCHMARK(BM_Pdf417Columns30Metafile)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
