#include "platform/canvas/border_strokes.h"

#include "platform/core/units.h"

#include <algorithm>
#include <utility>

namespace korvex {

namespace {

// Strokes i in [0, count) lie at base + step x i (step is 1 or -1) on the axis across them.
// Returns the strokes [first, last) that reach a canvas of this extent on that axis, or come
// within one extent of it (a canvas may be drawn with an origin of its own); all of them when
// the extent is unknown.
std::pair<int64_t, int64_t> VisibleStrokes(int64_t base, int64_t step, int64_t count,
                                           int32_t extent) {
    if (extent <= 0)
        return {0, count};
    const int64_t from = -int64_t(extent), to = 2 * int64_t(extent);
    if (step > 0)
        return {std::max<int64_t>(0, from - base), std::min<int64_t>(count, to - base + 1)};
    return {std::max<int64_t>(0, base - to), std::min<int64_t>(count, base - from + 1)};
}

} // namespace

int32_t BorderStrokeCount(double points, int32_t ppi) {
    return ClampToInt32(Round(ppi * points / 72.0), 1, kMaxStrokePixels);
}

void DrawBorderStrokes(Canvas& canvas, const TRect& rect, TBorderSides sides, int32_t countX,
                       int32_t countY) {
    const TDeviceCaps caps = canvas.DeviceCaps();
    const auto side = [&](bool vertical, int64_t base, int64_t step, int32_t count, int32_t from,
                          int32_t to) {
        const auto [first, last] =
            VisibleStrokes(base, step, count, vertical ? caps.Width : caps.Height);
        for (int64_t i = first; i < last; ++i) {
            const int32_t at = ClampToInt32(double(base + step * i));
            if (vertical) {
                canvas.MoveTo(at, from);
                canvas.LineTo(at, to);
            } else {
                canvas.MoveTo(from, at);
                canvas.LineTo(to, at);
            }
        }
    };
    if (sides.Left)
        side(true, rect.Left, 1, countX, rect.Top, rect.Bottom);
    if (sides.Right)
        side(true, rect.Right, -1, countX, rect.Top, rect.Bottom);
    if (sides.Top)
        side(false, rect.Top, 1, countY, rect.Left, rect.Right);
    if (sides.Bottom)
        side(false, rect.Bottom, -1, countY, rect.Left, rect.Right);
}

} // namespace korvex
