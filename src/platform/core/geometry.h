#pragma once

#include <cstdint>

namespace korvex {

struct TPoint {
    int32_t X = 0;
    int32_t Y = 0;
    bool operator==(const TPoint&) const = default;
};

struct TSize {
    int32_t cx = 0;
    int32_t cy = 0;
    bool operator==(const TSize&) const = default;
};

// GDI rectangle: left/top inclusive, right/bottom exclusive for fills and regions.
struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;

    int32_t Width() const { return Right - Left; }
    int32_t Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    bool operator==(const TRect&) const = default;
};

// Colour as a Windows COLORREF: 0x00BBGGRR.
using TColorRef = uint32_t;

constexpr TColorRef RGB(uint8_t r, uint8_t g, uint8_t b) {
    return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16);
}
constexpr uint8_t GetRValue(TColorRef c) {
    return uint8_t(c & 0xFF);
}
constexpr uint8_t GetGValue(TColorRef c) {
    return uint8_t((c >> 8) & 0xFF);
}
constexpr uint8_t GetBValue(TColorRef c) {
    return uint8_t((c >> 16) & 0xFF);
}

// An affine transform as the Windows XFORM: x' = x*eM11 + y*eM21 + eDx, y' = x*eM12 + y*eM22 + eDy.
struct TXForm {
    float eM11 = 1;
    float eM12 = 0;
    float eM21 = 0;
    float eM22 = 1;
    float eDx = 0;
    float eDy = 0;
    bool operator==(const TXForm&) const = default;
};

} // namespace korvex
