/*
 * Holds the process-wide pixel budget and the size check decoders run against it, and implements
 * the Bitmap members that need more than a field access. Colour reads go through
 * UnpremultipliedColor, which turns a premultiplied 0xAARRGGBB pixel back into 0x00RRGGBB, while
 * OpaqueOnWhite flattens premultiplied pixels onto white.
 */
#include "platform/image/bitmap.h"

#include <atomic>
#include <string>

namespace korvex {

namespace {
// Relaxed ordering is enough because the budget is one value that guards no other data.
std::atomic<uint64_t> gPixelBudget{kMaxBitmapPixels};
} // namespace

uint64_t BitmapPixelBudget() {
    return gPixelBudget.load(std::memory_order_relaxed);
}

void SetBitmapPixelBudget(uint64_t pixels) {
    gPixelBudget.store(pixels, std::memory_order_relaxed);
}

void CheckBitmapSize(const char* prefix, int64_t width, int64_t height) {
    if (width <= 0 || height <= 0)
        throw EInvalidGraphic(std::string(prefix) + ": ungültige Bildgröße " +
                              std::to_string(width) + " × " + std::to_string(height));
    // Both factors fit in 32 bits here, so the product cannot overflow 64 bits.
    const uint64_t budget = BitmapPixelBudget();
    // With the default budget of 268435456, 16384 × 16384 equals it and passes, while 20000 ×
    // 20000 = 400000000 is refused.
    if (width > INT32_MAX || height > INT32_MAX || uint64_t(width) * uint64_t(height) > budget)
        throw EInvalidGraphic(std::string(prefix) + ": Bild zu groß (" + std::to_string(width) +
                              " × " + std::to_string(height) + " Pixel, höchstens " +
                              std::to_string(budget) + ")");
}

Bitmap::Bitmap(int32_t width, int32_t height, uint32_t fill) {
    // A 0 × 0 request skips the check and gives an empty bitmap; any other size with a zero or
    // negative side fails.
    if (width != 0 || height != 0)
        CheckBitmapSize("Ungültiges Bitmap-Format", width, height);
    FWidth = width;
    FHeight = height;
    FPixels.assign(size_t(width) * size_t(height), fill);
    // The default opaque fill has alpha byte 0xFF, so HasAlpha starts false.
    FHasAlpha = (fill >> 24) != 0xFF;
}

uint32_t* Bitmap::MutablePixels() {
    FIndexes.clear();
    return FPixels.data();
}

void Bitmap::SetIndexes(std::vector<uint8_t> indexes) {
    if (!indexes.empty() && indexes.size() != FPixels.size())
        throw EInvalidGraphic("Ungültiges Bitmap-Format: Zahl der Farbindizes passt nicht");
    FIndexes = std::move(indexes);
}

uint32_t UnpremultipliedColor(uint32_t pixel) {
    const uint32_t a = pixel >> 24;
    if (a == 255)
        return pixel & 0xFFFFFF;
    if (a == 0)
        return 0;
    // Rounded division by alpha; e.g. a = 128, c = 64 gives (16320 + 64) / 128 = 128.
    auto un = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
    return un((pixel >> 16) & 0xFF) << 16 | un((pixel >> 8) & 0xFF) << 8 | un(pixel & 0xFF);
}

uint32_t Bitmap::Color(int32_t x, int32_t y) const {
    return UnpremultipliedColor(Pixel(x, y));
}

uint32_t Bitmap::TransparentColor() const {
    if (FTransparentMode == TTransparentMode::tmFixed)
        return FTransparentColor;
    if (Empty())
        return 0;
    return Color(0, FHeight - 1);
}

Bitmap Bitmap::OpaqueOnWhite() const {
    Bitmap result = *this;
    if (!FHasAlpha)
        return result;
    for (uint32_t& p : result.FPixels) {
        // The colour is premultiplied, so adding 255 - alpha per channel blends over white; alpha
        // 128 with channel 64 gives 191.
        const uint32_t inverse = 255 - (p >> 24);
        // Premultiplied "over": colour + (1 - alpha) × white.
        p = 0xFF000000u | (((p >> 16) & 0xFF) + inverse) << 16 |
            (((p >> 8) & 0xFF) + inverse) << 8 | ((p & 0xFF) + inverse);
    }
    result.FHasAlpha = false;
    return result;
}

} // namespace korvex
