#pragma once

#include "platform/canvas/geometry.h"

#include <cstdint>
#include <vector>

namespace korvex {

// Region combination modes, with the values of the Windows RGN_* constants.
enum : int32_t {
    RGN_AND = 1,
    RGN_OR = 2,
    RGN_XOR = 3,
    RGN_DIFF = 4,
    RGN_COPY = 5,
};

// A set of device pixels kept as y-x banded rectangles, as GDI keeps its regions: the rectangles
// never overlap, each has right > left and bottom > top, and rectangles of one band share their
// top and bottom. Edges follow GDI: left/top inclusive, right/bottom exclusive.
class TRegion {
public:
    TRegion() = default;
    explicit TRegion(const TRect& rect);

    // Builds a region from arbitrary (possibly overlapping, empty or unordered) rectangles.
    static TRegion FromRects(const std::vector<TRect>& rects);
    // Builds a region from one-pixel-high spans listed row by row, top to bottom and left to
    // right (as a scan of a mask gives them); linear in the number of spans.
    static TRegion FromRows(const std::vector<TRect>& rows);

    bool IsEmpty() const { return FRects.empty(); }
    const std::vector<TRect>& Rects() const { return FRects; }
    // Smallest rectangle holding the region; (0,0,0,0) when empty.
    TRect Bounds() const;
    bool Contains(int32_t x, int32_t y) const;
    void Offset(int32_t dx, int32_t dy);

    // Combines this region with another by RGN_AND/OR/XOR/DIFF/COPY (COPY takes `other`).
    void Combine(const TRegion& other, int32_t mode);
    static TRegion Combine(const TRegion& a, const TRegion& b, int32_t mode);

    bool operator==(const TRegion& other) const = default;

private:
    std::vector<TRect> FRects;
};

} // namespace korvex
