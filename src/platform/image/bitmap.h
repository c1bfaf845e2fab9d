#pragma once

#include "platform/core/errors.h"

#include <cstdint>
#include <span>
#include <vector>

namespace korvex {

// A graphic's data could not be decoded or does not fit the limits. The message says which
// format and why ("Ungültiges Bitmap-Format: ...").
class EInvalidGraphic : public EKorvexError {
    using EKorvexError::EKorvexError;
};

// Largest bitmap we allocate by default, in pixels (1 GiB of 32-bit pixels). Decoders check a
// picture's size against the budget before they allocate anything.
inline constexpr uint64_t kMaxBitmapPixels = 268435456;

// The budget in force (kMaxBitmapPixels unless changed). A program may lower it, for instance
// a fuzzer that wants small inputs to stay cheap; it applies to every thread.
uint64_t BitmapPixelBudget();
void SetBitmapPixelBudget(uint64_t pixels);

enum class TTransparentMode {
    tmAuto,  // the colour of the bottom-left pixel is transparent
    tmFixed, // TransparentColor is transparent
};

// A raster image held as 32-bit pixels, whatever the depth it was stored with.
//
// Pixel layout: one uint32_t per pixel, 0xAARRGGBB in native byte order (in memory B, G, R, A
// on little-endian machines), rows from top to bottom, stride = Width() * 4 bytes, colour
// channels premultiplied by alpha. That is exactly cairo's CAIRO_FORMAT_ARGB32, so a canvas can
// wrap Pixels() with cairo_image_surface_create_for_data without converting; when HasAlpha() is
// false every alpha byte is 0xFF and the same memory can be wrapped as CAIRO_FORMAT_RGB24.
//
// Colours outside the pixel array (palette entries, the transparent colour) are 0x00RRGGBB.
class Bitmap {
public:
    Bitmap() = default;
    // A bitmap of the given size filled with fill (0xAARRGGBB premultiplied). Fails with
    // EInvalidGraphic when the size is negative or above kMaxBitmapPixels.
    Bitmap(int32_t width, int32_t height, uint32_t fill = 0xFF000000);

    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    bool Empty() const { return FWidth == 0 || FHeight == 0; }

    const uint32_t* Pixels() const { return FPixels.data(); }
    const uint32_t* ScanLine(int32_t y) const { return FPixels.data() + size_t(y) * FWidth; }
    // Writable pixels. Palette indexes kept from the source no longer describe the pixels
    // after a change, so they are dropped.
    uint32_t* MutablePixels();
    uint32_t Pixel(int32_t x, int32_t y) const { return FPixels[size_t(y) * FWidth + x]; }
    int32_t Stride() const { return FWidth * 4; }

    // The colour of a pixel without alpha (0x00RRGGBB), un-premultiplied.
    uint32_t Color(int32_t x, int32_t y) const;

    // True when some pixel may be less than opaque.
    bool HasAlpha() const { return FHasAlpha; }
    void SetHasAlpha(bool value) { FHasAlpha = value; }

    // Bits per pixel of the stored image this bitmap came from (1, 4, 8, 16, 24 or 32; a PNG
    // or GIF reports the bits of its pixel format, 24 for a decoded JPEG).
    int BitsPerPixel() const { return FBitsPerPixel; }
    void SetBitsPerPixel(int value) { FBitsPerPixel = value; }
    bool Monochrome() const { return FBitsPerPixel == 1; }

    // The colour table the source came with (0x00RRGGBB), empty for true-colour sources.
    const std::vector<uint32_t>& Palette() const { return FPalette; }
    void SetPalette(std::vector<uint32_t> palette) { FPalette = std::move(palette); }

    // Palette index of every pixel, kept for sources with a palette (empty otherwise), so that
    // writers which need the indexes (1-bit and 4-bit output) need not search the palette.
    const std::vector<uint8_t>& Indexes() const { return FIndexes; }
    void SetIndexes(std::vector<uint8_t> indexes);

    // The palette index that stands for "no pixel" (a GIF's transparent index), -1 for none.
    // Those pixels are fully transparent in the pixel array.
    int TransparentIndex() const { return FTransparentIndex; }
    void SetTransparentIndex(int index) { FTransparentIndex = index; }

    TTransparentMode TransparentMode() const { return FTransparentMode; }
    void SetTransparentMode(TTransparentMode mode) { FTransparentMode = mode; }
    // The fixed transparent colour; with tmAuto TransparentColor() answers the bottom-left
    // pixel's colour instead (0 for an empty bitmap).
    uint32_t TransparentColor() const;
    void SetTransparentColor(uint32_t color) {
        FTransparentColor = color & 0xFFFFFF;
        FTransparentMode = TTransparentMode::tmFixed;
    }

    int32_t PixelsPerMeterX() const { return FPixelsPerMeterX; }
    int32_t PixelsPerMeterY() const { return FPixelsPerMeterY; }
    void SetPixelsPerMeter(int32_t x, int32_t y) {
        FPixelsPerMeterX = x;
        FPixelsPerMeterY = y;
    }

    // A copy with every pixel drawn over white and made opaque (what drawing the image onto a
    // fresh white 24-bit bitmap gives).
    Bitmap OpaqueOnWhite() const;

private:
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    std::vector<uint32_t> FPixels;
    bool FHasAlpha = false;
    int FBitsPerPixel = 32;
    std::vector<uint32_t> FPalette;
    std::vector<uint8_t> FIndexes;
    int FTransparentIndex = -1;
    TTransparentMode FTransparentMode = TTransparentMode::tmAuto;
    uint32_t FTransparentColor = 0;
    int32_t FPixelsPerMeterX = 0;
    int32_t FPixelsPerMeterY = 0;
};

// Fails with EInvalidGraphic "<prefix>: ..." unless width × height is positive and within
// BitmapPixelBudget(). Decoders call it before allocating.
void CheckBitmapSize(const char* prefix, int64_t width, int64_t height);

// Helpers for the pixel layout above.
inline uint32_t PremultipliedPixel(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    if (a == 255)
        return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
    auto mul = [a](uint8_t c) { return uint32_t((c * a + 127) / 255); };
    return uint32_t(a) << 24 | mul(r) << 16 | mul(g) << 8 | mul(b);
}
// 0x00RRGGBB of a premultiplied pixel, un-premultiplied.
uint32_t UnpremultipliedColor(uint32_t pixel);

} // namespace korvex
