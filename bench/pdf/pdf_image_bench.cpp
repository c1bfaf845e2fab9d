// PDF images: one 1,000 x 1,000 photo-like picture per page encoded as JPEG (goal: at most
// 15 ms a page), stored as a bitmap or as a JPEG file; a named logo reused on 10,000 pages
// against the same pages without it (its XObject is written once); and the renderer's cost of
// one more placement of that logo, with the content bytes it adds (only the placement lines).

#include "pdf/pdf_device.h"
#include "pdf/pdf_images.h"
#include "pdf/registration.h"

#include "model/draw_shapes.h"
#include "model/draw_text.h"
#include "model/page.h"
#include "model/registration.h"
#include "platform/image/jpeg_codec.h"
#include "platform/image/picture.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace korvex;

namespace {

fs::path BenchFolder() {
    const fs::path dir = fs::temp_directory_path() / "korvex-bench-pdf-images";
    fs::create_directories(dir);
    return dir;
}

void SetPicture(TPictureData& data, const Bitmap& bitmap) {
    const std::vector<uint8_t> payload = Picture::FromBitmap(bitmap).PictureData();
    data.SetGraphic(std::string(payload.begin() + 1, payload.begin() + 1 + payload[0]),
                    std::vector<uint8_t>(payload.begin() + 1 + payload[0], payload.end()));
}

// Smooth value noise in three colour channels over a few octaves: a photograph's mix of
// gradients and detail, which JPEG neither skips as flat nor chokes on as white noise.
Bitmap PhotoLike(int32_t size) {
    std::mt19937 random(1234);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Bitmap bitmap(size, size);
    uint32_t* pixels = bitmap.MutablePixels();
    std::vector<double> channel(size_t(size) * size_t(size));
    uint32_t shifts[3] = {16, 8, 0};
    for (const uint32_t shift : shifts) {
        std::fill(channel.begin(), channel.end(), 0.0);
        double amplitude = 0.5;
        for (int32_t cells = 4; cells <= 128; cells *= 2, amplitude /= 2) {
            std::vector<double> grid(size_t(cells + 1) * size_t(cells + 1));
            for (double& v : grid)
                v = unit(random);
            const double step = double(cells) / size;
            for (int32_t y = 0; y < size; ++y) {
                const double gy = y * step;
                const auto y0 = int32_t(gy);
                const double fy = gy - y0;
                for (int32_t x = 0; x < size; ++x) {
                    const double gx = x * step;
                    const auto x0 = int32_t(gx);
                    const double fx = gx - x0;
                    const auto g = [&](int32_t ix, int32_t iy) {
                        return grid[size_t(iy) * size_t(cells + 1) + size_t(ix)];
                    };
                    const double top = g(x0, y0) * (1 - fx) + g(x0 + 1, y0) * fx;
                    const double bottom = g(x0, y0 + 1) * (1 - fx) + g(x0 + 1, y0 + 1) * fx;
                    channel[size_t(y) * size_t(size) + size_t(x)] +=
                        amplitude * (top * (1 - fy) + bottom * fy);
                }
            }
        }
        for (size_t i = 0; i < channel.size(); ++i)
            pixels[i] |= 0xFF000000u | uint32_t(std::clamp(channel[i] * 255.0, 0.0, 255.0))
                                           << shift;
    }
    bitmap.SetBitsPerPixel(24);
    return bitmap;
}

std::unique_ptr<TppPage> NewPage(int32_t number, int32_t count) {
    auto page = std::make_unique<TppPage>();
    page->FAbsolutePageNo = number;
    page->FAbsolutePageCount = count;
    page->FPageNo = number;
    page->FFinal = true;
    page->FLastPage = number == count;
    page->PrinterSetup().SetmmPaperWidth(300000);
    page->PrinterSetup().SetmmPaperHeight(300000);
    return page;
}

std::unique_ptr<TppDrawImage> ImageCommand(const TPictureData& picture, const std::string& name,
                                           int32_t left, int32_t top, int32_t width,
                                           int32_t height) {
    auto image = std::make_unique<TppDrawImage>();
    image->FPicture.Assign(picture);
    image->FImageName = name;
    image->SetBounds(left, top, width, height);
    return image;
}

void AddTexts(TppPage& page, int32_t number) {
    for (int32_t i = 0; i < 20; ++i) {
        auto text = std::make_unique<TppDrawText>();
        text->FText = "Position " + std::to_string(i + 1) + "  Seite " + std::to_string(number);
        text->FTransparent = true;
        text->SetBounds(10000, 40000 + i * 9000, 120000, 4500);
        page.AddDrawCommand(std::move(text));
    }
}

std::unique_ptr<TppPDFDevice> NewDevice(const fs::path& file) {
    RegisterModelClasses();
    RegisterPDFDevices();
    auto device = std::make_unique<TppPDFDevice>();
    device->SetFileName(file.string());
    device->SetFileID("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
    device->Clock = [] { return std::time_t(1705325405); };
    return device;
}

// A job of `pages` pages, each with the 1,000 x 1,000 picture under its own name, so every
// page decodes and encodes it; stored as a bitmap (0) or as a JPEG file of quality 90 (1).
void BM_PhotoPageJpeg(benchmark::State& state) {
    const auto pages = int32_t(state.range(0));
    TPictureData picture;
    if (state.range(1) == 0) {
        SetPicture(picture, PhotoLike(1000));
    } else {
        const std::vector<uint8_t> jpeg = EncodeJPEG(PhotoLike(1000), 90);
        std::vector<uint8_t> data(jpeg.size() + 4);
        for (size_t i = 0; i < 4; ++i)
            data[i] = uint8_t(jpeg.size() >> (8 * i));
        std::copy(jpeg.begin(), jpeg.end(), data.begin() + 4);
        picture.SetGraphic("TJPEGImage", std::move(data));
    }
    const fs::path file = BenchFolder() / "photo.pdf";
    auto device = NewDevice(file);
    std::vector<std::unique_ptr<TppPage>> job;
    for (int32_t n = 1; n <= pages; ++n) {
        job.push_back(NewPage(n, pages));
        // 1,000 screen pixels at 96 ppi, not stretched: placed at its own size.
        job.back()->AddDrawCommand(ImageCommand(picture, "", 10000, 10000, 264584, 264584));
    }
    for (auto _ : state) {
        device->StartJob();
        for (auto& page : job)
            device->ReceivePage(*page);
        device->EndJob();
    }
    state.counters["s/page"] = benchmark::Counter(
        double(pages) * double(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
    state.counters["KiB/page"] = double(fs::file_size(file)) / 1024.0 / pages;
}
BENCHMARK(BM_PhotoPageJpeg)
    ->Args({20, 0})
    ->Args({20, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// 10,000 pages of 20 texts, with (1) or without (0) the same 200 x 60 pixel logo on each.
void BM_LogoReuse(benchmark::State& state) {
    const auto pages = int32_t(state.range(0));
    const bool logo = state.range(1) != 0;
    Bitmap logoBitmap(200, 60, 0xFFFFFFFF);
    for (int32_t y = 10; y < 50; ++y)
        for (int32_t x = 10; x < 190; ++x)
            logoBitmap.MutablePixels()[size_t(y) * 200 + size_t(x)] =
                0xFF000000u | uint32_t(x) << 16 | uint32_t(y * 4) << 8 | 0x40;
    logoBitmap.SetBitsPerPixel(24);
    TPictureData picture;
    SetPicture(picture, logoBitmap);
    const fs::path file = BenchFolder() / (logo ? "logo.pdf" : "nologo.pdf");
    auto device = NewDevice(file);
    for (auto _ : state) {
        device->StartJob();
        for (int32_t n = 1; n <= pages; ++n) {
            auto page = NewPage(n, pages);
            AddTexts(*page, n);
            if (logo)
                page->AddDrawCommand(ImageCommand(picture, "Logo", 10000, 10000, 52917, 15875));
            device->ReceivePage(*page);
        }
        device->EndJob();
    }
    state.counters["s/page"] = benchmark::Counter(
        double(pages) * double(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
    state.counters["bytes/page"] = double(fs::file_size(file)) / pages;
}
BENCHMARK(BM_LogoReuse)
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// One more placement of the logo whose XObject exists: the renderer alone, and what it adds to
// the page's content stream.
void BM_ReusedLogoPlacement(benchmark::State& state) {
    RegisterModelClasses();
    Bitmap logoBitmap(200, 60, 0xFF3060C0);
    logoBitmap.SetBitsPerPixel(24);
    TPictureData picture;
    SetPicture(picture, logoBitmap);
    TppPDFSettings settings;
    TppPDFXref xref;
    TMemoryStream file, content;
    xref.SetOutputStream(&file);
    TppPDFRenderContext context;
    context.Stream = &content;
    context.Settings = &settings;
    context.XRef = &xref;
    context.PageHeight = 850.39;
    TppPDFRendererImage renderer;
    const auto image = ImageCommand(picture, "Logo", 10000, 10000, 52917, 15875);
    renderer.SetContext(context);
    renderer.RenderToPDF(*image); // the first placement writes the XObject
    for (auto _ : state) {
        content.Clear();
        renderer.SetContext(context);
        renderer.RenderToPDF(*image);
    }
    state.counters["content bytes"] = double(content.Size());
    state.counters["XObjects"] = double(xref.PDFXObjectCount());
}
BENCHMARK(BM_ReusedLogoPlacement)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
