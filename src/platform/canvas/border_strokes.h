#pragma once

// Borders of draw commands as the canvas draws them: one-pixel strokes running inward from the
// edges of a rectangle, as many as the border's weight covers at the device's resolution. Used
// by the page renderers and by the commands that paint themselves into metafiles.

#include "platform/canvas/canvas.h"

#include <cstdint>

namespace korvex {

struct TBorderSides {
    bool Left = false;
    bool Top = false;
    bool Right = false;
    bool Bottom = false;
};

// The number of strokes of a border `points` wide at `ppi`: rounded, at least one, and never
// more than kMaxStrokePixels, since weights come from archives.
int32_t BorderStrokeCount(double points, int32_t ppi);

// Draws the sides with the canvas' current pen: countX strokes for the left and right sides,
// countY for the top and bottom, the first on the rectangle's edge coordinate and each next one
// pixel further in. Strokes that cannot reach the canvas are left out, so an absurd count costs
// no time.
void DrawBorderStrokes(Canvas& canvas, const TRect& rect, TBorderSides sides, int32_t countX,
                       int32_t countY);

} // namespace korvex
