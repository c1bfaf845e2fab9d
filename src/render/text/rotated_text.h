#pragma once

#include "render/text/device_font.h"
#include "render/text/text_source.h"

#include "platform/canvas/geometry.h"

#include <cstdint>
#include <string_view>

namespace korvex {

class Canvas;

// The baseline and bounds of a rotated text in its box, in microns (y downward).
struct TppRotatedGeometry {
    double P = 0, Q = 0; // baseline vector's horizontal and vertical length
    double L = 0;        // baseline length
    double UnitX = 0, UnitY = 0;
    int32_t Wb = 0, Hb = 0; // bounding size
    // The box the text sits in: the command's, or (Wb, Hb) plus the border with auto size.
    int32_t BoxWidth = 0, BoxHeight = 0;
};

// Geometry of rotated text. Angles are degrees counter-clockwise. Everything except
// MeasureText and TextOutRotate works without a canvas, so the PDF output takes the same
// origins and bounds as the GDI output.
class TppRotatedText {
public:
    // Cosine, sine and tangent of the angle, each rounded to three decimals; the tangent is 0
    // when the cosine is.
    struct TTrig {
        double cs = 1, sn = 0, tn = 0;
    };
    static TTrig Trig(int32_t angle);

    // Width and height (microns) of a text as a left, right or centre aligned
    // calculate-rectangle call lays it out in the font at 2400 pixels per inch, rotated.
    struct TTextSize {
        double tw = 0, th = 0;
    };
    static TTextSize MeasureText(const TTextFontSource& font, std::string_view text,
                                 TTextLegacyAlign alignment, int32_t angle);

    // Baseline and bounds for a box of width x height. With auto size the box becomes the
    // bounding size plus `borderX` and `borderY` (the border's weight for each bordered side).
    static TppRotatedGeometry RotatedGeometry(int32_t angle, TTextSize size, int32_t width,
                                              int32_t height, bool autoSize, int32_t borderX = 0,
                                              int32_t borderY = 0);
    // The same for a text command: its box, auto size and border.
    static TppRotatedGeometry RotatedGeometry(const TTextSource& text, TTextSize size);
    // The text with its box narrowed to the inside of a visible border and its padding (the
    // padding only when below half the box's width and height), where a turned text of fixed
    // size is laid out; the box's top-left inside the border is its origin's reference.
    static TTextSource InsideBorder(const TTextSource& text);

    // Origin of the baseline relative to the box's top-left. With auto size the origin is
    // taken in the shrunk box and offset by (width - box width, height - box height).
    static TPoint CalcRotatedOrigin(int32_t angle, TTextLegacyAlign alignment, TTextSize size,
                                    const TppRotatedGeometry& geometry, int32_t width,
                                    int32_t height, bool autoSize);
    // (0, 0, Wb, Hb), with auto size the border additions included.
    static TRect CalcRotatedTextBounds(const TppRotatedGeometry& geometry);

    // Origin of line `index` of rotated lines from the first line's origin (pixels).
    static TPoint MultiLineOrigin(TPoint origin, int32_t angle, int32_t index, int32_t lineWidth,
                                  int32_t lineHeight, const TRect& textRect,
                                  TTextLegacyAlign alignment);
    // The text rectangle moved for a new size so that the text keeps its anchor.
    static TRect AdjustAutoRect(const TRect& rect, int32_t newWidth, int32_t newHeight,
                                int32_t angle, TTextLegacyAlign alignment);
    // The rotated origin moved for a size change of (dw, dh).
    static TPoint AdjustRotatedText(TPoint origin, int32_t dw, int32_t dh, int32_t angle,
                                    TTextLegacyAlign alignment);

    // Draws a text with a font rotated by `angle`, at (x, y), clipped to `rect` unless
    // `autoSize`. Font and brush of the canvas are restored afterwards.
    static void TextOutRotate(Canvas& canvas, const TDeviceFont& font, int32_t x, int32_t y,
                              int32_t angle, std::string_view text, const TRect& rect,
                              bool autoSize);
};

} // namespace korvex
