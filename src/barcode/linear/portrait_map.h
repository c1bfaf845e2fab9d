#pragma once

#include "barcode/draw_barcode.h"
#include "platform/core/geometry.h"

#include <algorithm>

namespace korvex {

// Maps the portrait coordinates of a symbol (drawn as if read left to right) onto the canvas
// for an orientation. W and H are the symbol's extent on the canvas (portrait width and height,
// swapped for the vertical orientations); (X, Y) is its top-left corner there.
struct TPortraitMap {
    TppBarCodeOrientation Orientation = TppBarCodeOrientation::orLeftToRight;
    int32_t X = 0, Y = 0, W = 0, H = 0;

    TPoint Point(int32_t x, int32_t y) const {
        switch (Orientation) {
        case TppBarCodeOrientation::orLeftToRight:
            return {X + x, Y + y};
        case TppBarCodeOrientation::orRightToLeft:
            return {X + W - x, Y + H - y};
        case TppBarCodeOrientation::orTopToBottom:
            return {X + W - y, Y + x};
        case TppBarCodeOrientation::orBottomToTop:
            return {X + y, Y + H - x - 1};
        }
        return {X + x, Y + y};
    }
    // The rectangle spanned by the mapped corners.
    TRect Rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
        const TPoint a = Point(x1, y1), b = Point(x2, y2);
        return TRect{std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X),
                     std::max(a.Y, b.Y)};
    }
    // Pen lines: right to left they keep the pixel of x on the canvas.
    TPoint Line(int32_t x, int32_t y) const {
        if (Orientation == TppBarCodeOrientation::orRightToLeft)
            return {X + W - x - 1, Y + H - y};
        return Point(x, y);
    }
    // Text anchors: bottom to top they land on the row of x itself.
    TPoint Text(int32_t x, int32_t y) const {
        if (Orientation == TppBarCodeOrientation::orBottomToTop)
            return {X + y, Y + H - x};
        return Point(x, y);
    }
};

} // namespace korvex
