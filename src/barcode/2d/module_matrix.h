#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvex {

// The modules of a two-dimensional symbol, row 0 at the top, column 0 at the left. A set module
// is dark.
class TModuleMatrix {
public:
    TModuleMatrix() = default;
    TModuleMatrix(int32_t width, int32_t height)
        : FWidth(width), FHeight(height), FCells(size_t(width) * size_t(height), 0) {}

    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    bool Empty() const { return FCells.empty(); }
    bool Get(int32_t x, int32_t y) const {
        return FCells[size_t(y) * size_t(FWidth) + size_t(x)] != 0;
    }
    void Set(int32_t x, int32_t y, bool dark) {
        FCells[size_t(y) * size_t(FWidth) + size_t(x)] = dark ? 1 : 0;
    }
    bool operator==(const TModuleMatrix&) const = default;

private:
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    std::vector<uint8_t> FCells;
};

} // namespace korvex
