#pragma once

// Comparing what our raster device draws with what poppler draws from our PDF, object by
// object: where the ink lies and what colour it mostly has.

#include "../writer/pdf_test_support.h"

#include "app/startup.h"
#include "platform/core/units.h"
#include "render/graphics_device.h"
#include "render/registration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>

namespace korvex::looktest {

namespace fs = std::filesystem;

// The test run sees only the fonts the deps script installs, through the suite's one fontconfig
// file (tests/fonts.conf.in), also when the program is started by hand; it fails when the file
// is missing, before anything asks fontconfig.
inline void PinFonts() {
    const std::string conf = std::string(KORVEX_BINARY_DIR) + "/test-fonts/fonts.conf";
    ASSERT_TRUE(fs::exists(conf)) << conf;
    setenv("FONTCONFIG_FILE", conf.c_str(), 1);
}

// An RGB picture, 0x00RRGGBB per pixel.
struct TRgbImage {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint32_t> Pixels;
    uint32_t At(int32_t x, int32_t y) const {
        return Pixels[size_t(y) * size_t(Width) + size_t(x)];
    }
};

// The page as the preview draws it enlarged to `dpi`: 96 pixels per inch at a scale of
// dpi / 96, the way `korvex-cli render --dpi` draws.
inline TRgbImage Ours(TppPage& page, int32_t dpi) {
    RegisterRenderers();
    TppGraphicsDevice device;
    device.SetPixelsPerInch(TPoint{96, 96});
    device.SetScale(dpi / 96.0);
    device.ReceivePage(page);
    TRgbImage image;
    RasterCanvas* canvas = device.PageImage();
    if (!canvas) {
        ADD_FAILURE() << "no page image";
        return image;
    }
    const TPixelView view = canvas->Pixels();
    image.Width = view.Width;
    image.Height = view.Height;
    image.Pixels.resize(size_t(view.Width) * size_t(view.Height));
    for (int32_t y = 0; y < view.Height; ++y)
        for (int32_t x = 0; x < view.Width; ++x)
            image.Pixels[size_t(y) * size_t(view.Width) + size_t(x)] =
                view.Pixels[size_t(y) * size_t(view.Stride) + size_t(x)] & 0xFFFFFF;
    return image;
}

// Keeps a picture as a PPM file beside the PDF, for a look when a comparison fails.
inline void SavePpm(const TRgbImage& image, const fs::path& file) {
    std::ofstream out(file, std::ios::binary);
    out << "P6\n" << image.Width << " " << image.Height << "\n255\n";
    for (const uint32_t p : image.Pixels) {
        const char rgb[3] = {char(p >> 16), char(p >> 8), char(p)};
        out.write(rgb, 3);
    }
}

// Pages of a PDF file drawn by pdftoppm at `dpi`. Fails the test when the tool is missing or
// gives no colour picture.
inline TRgbImage Poppler(const fs::path& pdf, int page, int32_t dpi) {
    const fs::path base = pdf.parent_path() / (pdf.stem().string() + "-" + std::to_string(page) +
                                               "-" + std::to_string(dpi));
    const std::string p = std::to_string(page);
    const pdftest::TToolResult run =
        pdftest::RunTool({"pdftoppm", "-r", std::to_string(dpi), "-f", p, "-l", p, "-singlefile",
                          pdf.string(), base.string()});
    EXPECT_EQ(run.Status, 0) << run.Output;
    const std::string data = pdftest::ReadFile(base.string() + ".ppm");
    TRgbImage image;
    std::istringstream header(data);
    std::string magic;
    int maxValue = 0;
    header >> magic >> image.Width >> image.Height >> maxValue;
    if (magic != "P6" || maxValue != 255 || image.Width <= 0 || image.Height <= 0) {
        ADD_FAILURE() << "pdftoppm gave no colour picture: " << run.Output;
        return {};
    }
    const size_t start = size_t(header.tellg()) + 1;
    const size_t count = size_t(image.Width) * size_t(image.Height);
    if (data.size() < start + count * 3) {
        ADD_FAILURE() << "pdftoppm's picture is short";
        return {};
    }
    image.Pixels.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const auto byte = [&](size_t k) { return uint32_t(uint8_t(data[start + i * 3 + k])); };
        image.Pixels[i] = byte(0) << 16 | byte(1) << 8 | byte(2);
    }
    return image;
}

// Writes the pages into a PDF file with our PDF device.
inline void WritePdf(const fs::path& file, std::vector<std::unique_ptr<TppPage>>& pages) {
    InitializeKorvex();
    auto device = pdftest::NewDevice(file);
    pdftest::WritePages(*device, pages);
    pdftest::ExpectQpdfClean(file);
}

// Pixels in a rectangle (inclusive left/top, exclusive right/bottom).
struct TPixelRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// A rectangle of the page in microns as pixels at dpi, grown by `margin` microns and kept
// inside the picture.
inline TPixelRect Region(const TRgbImage& image, int32_t left, int32_t top, int32_t width,
                         int32_t height, int32_t margin, int32_t dpi) {
    const auto px = [dpi](double microns) { return int32_t(std::floor(microns / 25400.0 * dpi)); };
    TPixelRect r{px(left - margin), px(top - margin), px(double(left) + width + margin) + 1,
                 px(double(top) + height + margin) + 1};
    r.Left = std::clamp(r.Left, 0, image.Width);
    r.Right = std::clamp(r.Right, 0, image.Width);
    r.Top = std::clamp(r.Top, 0, image.Height);
    r.Bottom = std::clamp(r.Bottom, 0, image.Height);
    return r;
}

// How far a pixel lies from white: its darkest channel's distance.
inline int32_t Darkness(uint32_t pixel) {
    const int32_t r = int32_t(pixel >> 16 & 0xFF), g = int32_t(pixel >> 8 & 0xFF),
                  b = int32_t(pixel & 0xFF);
    return 255 - std::min({r, g, b});
}

// What an object looks like: the bounding box of its ink, how much of that box is ink, and
// its leading colours, most frequent first.
struct TLook {
    bool Empty = true;
    TPixelRect Box; // inclusive
    int64_t Ink = 0;
    std::vector<uint32_t> Colours;
    double Coverage() const {
        const double area = double(Box.Right - Box.Left + 1) * double(Box.Bottom - Box.Top + 1);
        return Empty ? 0.0 : double(Ink) / area;
    }
    uint32_t Colour() const { return Colours.empty() ? 0xFFFFFF : Colours.front(); }
};

// A pixel is ink when it is at least half as far from white as the region's darkest pixel: an
// edge counts where it is more than half covered, whatever the colour, so that antialiased
// edges, which the two rasterisers shade differently, decide nothing.
inline TLook LookAt(const TRgbImage& image, const TPixelRect& region) {
    int32_t darkest = 0;
    for (int32_t y = region.Top; y < region.Bottom; ++y)
        for (int32_t x = region.Left; x < region.Right; ++x)
            darkest = std::max(darkest, Darkness(image.At(x, y)));
    const int32_t level = std::max(24, darkest / 2);
    TLook look;
    // Colours counted in buckets of 16 levels a channel; a bucket's colour is its mean.
    std::map<uint32_t, std::array<int64_t, 4>> buckets;
    for (int32_t y = region.Top; y < region.Bottom; ++y)
        for (int32_t x = region.Left; x < region.Right; ++x) {
            const uint32_t p = image.At(x, y);
            if (Darkness(p) < level)
                continue;
            if (look.Empty) {
                look.Box = {x, y, x, y};
                look.Empty = false;
            }
            look.Box.Left = std::min(look.Box.Left, x);
            look.Box.Right = std::max(look.Box.Right, x);
            look.Box.Top = std::min(look.Box.Top, y);
            look.Box.Bottom = std::max(look.Box.Bottom, y);
            ++look.Ink;
            auto& bucket = buckets[(p >> 4) & 0x0F0F0F];
            ++bucket[0];
            bucket[1] += p >> 16 & 0xFF;
            bucket[2] += p >> 8 & 0xFF;
            bucket[3] += p & 0xFF;
        }
    std::vector<std::pair<int64_t, uint32_t>> ranked;
    for (const auto& [key, bucket] : buckets)
        ranked.emplace_back(bucket[0], uint32_t(bucket[1] / bucket[0]) << 16 |
                                           uint32_t(bucket[2] / bucket[0]) << 8 |
                                           uint32_t(bucket[3] / bucket[0]));
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a > b; });
    for (size_t i = 0; i < ranked.size() && i < 2; ++i)
        look.Colours.push_back(ranked[i].second);
    return look;
}

inline std::string Describe(const TLook& look) {
    if (look.Empty)
        return "no ink";
    std::ostringstream text;
    text << "ink " << look.Box.Left << "," << look.Box.Top << " - " << look.Box.Right << ","
         << look.Box.Bottom << ", coverage " << look.Coverage() << ", colours" << std::hex;
    for (const uint32_t colour : look.Colours)
        text << " " << colour;
    return text.str();
}

inline bool NearColour(uint32_t a, uint32_t b, int32_t tolerance) {
    for (int shift : {16, 8, 0})
        if (std::abs(int32_t(a >> shift & 0xFF) - int32_t(b >> shift & 0xFF)) > tolerance)
            return false;
    return true;
}

// Each side's dominant colour is one of the other's two leading colours: where two colours
// nearly tie (a picture in a frame), a pixel of rounding must not decide.
inline bool SameDominantColour(const TLook& a, const TLook& b, int32_t tolerance) {
    const auto among = [tolerance](uint32_t colour, const TLook& look) {
        return std::any_of(look.Colours.begin(), look.Colours.end(),
                           [&](uint32_t c) { return NearColour(c, colour, tolerance); });
    };
    return among(a.Colour(), b) && among(b.Colour(), a);
}

// How closely two looks must agree.
struct TTolerance {
    int32_t Edge = 1;       // pixels, each edge of the ink's box
    int32_t Channel = 48;   // levels, each channel of the dominant colour
    double Coverage = 0.15; // share of the box that is ink; negative: not compared
    // Pixels by which the one edge where a line of text ends may part; 0: as every edge. The
    // raster takes a font's height in whole pixels at 96 ppi and enlarges it (as the preview
    // zooms), PDF keeps the exact size: at 300 dpi a line of 8 or 14 points ends up to 4
    // pixels apart while its start, baseline and frame agree.
    int32_t LineEnd = 0;
};

inline void ExpectSameLook(const TLook& ours, const TLook& poppler, const TTolerance& tolerance) {
    SCOPED_TRACE("ours: " + Describe(ours) + "\npoppler: " + Describe(poppler));
    ASSERT_EQ(ours.Empty, poppler.Empty);
    if (ours.Empty)
        return;
    const std::array<std::pair<const char*, int32_t>, 4> parted = {{
        {"left", std::abs(ours.Box.Left - poppler.Box.Left)},
        {"top", std::abs(ours.Box.Top - poppler.Box.Top)},
        {"right", std::abs(ours.Box.Right - poppler.Box.Right)},
        {"bottom", std::abs(ours.Box.Bottom - poppler.Box.Bottom)},
    }};
    // Only the edge that parts most can be where the line ends.
    const auto lineEnd = std::max_element(parted.begin(), parted.end(),
                                          [](auto& a, auto& b) { return a.second < b.second; });
    for (auto edge = parted.begin(); edge != parted.end(); ++edge) {
        const int32_t allowed =
            edge == lineEnd ? std::max(tolerance.Edge, tolerance.LineEnd) : tolerance.Edge;
        EXPECT_LE(edge->second, allowed) << edge->first;
    }
    EXPECT_TRUE(SameDominantColour(ours, poppler, tolerance.Channel)) << "colour";
    if (tolerance.Coverage >= 0) {
        EXPECT_LE(std::abs(ours.Coverage() - poppler.Coverage()), tolerance.Coverage) << "coverage";
    }
}

} // namespace korvex::looktest
