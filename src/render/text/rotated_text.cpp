/*
 * Finds where a rotated text's baseline starts and how large its box is, in microns, from a
 * measured text size and sine, cosine and tangent rounded to three decimals, and draws a text with
 * a rotated font. MeasureText gives the size, RotatedGeometry turns it into a baseline vector and
 * box, and CalcRotatedOrigin places the baseline's start in that box. MultiLineOrigin,
 * AdjustAutoRect and AdjustRotatedText then move origins and rectangles in device pixels for extra
 * lines and for a box that changed size. Only MeasureText and TextOutRotate use a canvas.
 */
#include "render/text/rotated_text.h"

#include "platform/canvas/canvas.h"
#include "platform/canvas/raster_canvas.h"
#include "platform/core/units.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace korvex {

namespace {

// At this resolution one pixel is about 10.6 microns, so sizes measured in pixels lose little when
// turned into microns.
constexpr int32_t kMeasurePixelsPerInch = 2400;

double RoundTo3(double value) {
    return Round(value * 1000) / 1000;
}

int32_t RoundInt(double value) {
    return static_cast<int32_t>(Round(value));
}

// 0 ... 90, 91 ... 180, 181 ... 270 and the rest (above 270 or negative).
int OriginQuadrant(int32_t angle) {
    if (angle >= 0 && angle <= 90)
        return 1;
    if (angle >= 91 && angle <= 180)
        return 2;
    if (angle >= 181 && angle <= 270)
        return 3;
    return 4;
}

// As OriginQuadrant, but an angle of 0 belongs to the last group.
int AdjustQuadrant(int32_t angle) {
    // Lets an unrotated box grow like one turned past 270 degrees when AdjustAutoRect and
    // AdjustRotatedText move it.
    return angle == 0 ? 4 : OriginQuadrant(angle);
}

} // namespace

TppRotatedText::TTrig TppRotatedText::Trig(int32_t angle) {
    // The angle is turned into radians in float and only then widened, so 90 degrees gives a
    // cosine of about -4e-8 rather than a value nearer 0.
    const float radians = static_cast<float>(angle) * std::numbers::pi_v<float> / 180.0f;
    TTrig t;
    t.cs = RoundTo3(std::cos(static_cast<double>(radians)));
    t.sn = RoundTo3(std::sin(static_cast<double>(radians)));
    // At 90 and 270 degrees the cosine rounds to 0, so the tangent is set to 0 instead of being
    // taken from a huge value; at 45 degrees cs and sn are 0.707 and tn is 1.
    t.tn = t.cs == 0 ? 0 : RoundTo3(std::tan(static_cast<double>(radians)));
    return t;
}

TppRotatedText::TTextSize TppRotatedText::MeasureText(const TTextFontSource& font,
                                                      std::string_view text,
                                                      TTextLegacyAlign alignment, int32_t angle) {
    // A one-pixel scratch canvas is enough, since DT_CALCRECT only grows the rectangle to the text
    // without drawing it.
    RasterCanvas scratch(1, 1, kMeasurePixelsPerInch, kMeasurePixelsPerInch);
    TLogFont log = LogFontOf(font, kMeasurePixelsPerInch);
    // Escapement and orientation are in tenths of a degree, so 45 degrees is set as 450.
    log.Escapement = angle * 10;
    log.Orientation = angle * 10;
    scratch.SetFont(log);
    uint32_t format = DT_CALCRECT | DT_EXPANDTABS | DT_NOPREFIX;
    if (alignment == TTextLegacyAlign::tlRight)
        format |= DT_RIGHT;
    else if (alignment == TTextLegacyAlign::tlCenter)
        format |= DT_CENTER;
    TRect rect{0, 0, 0, 0};
    scratch.DrawText(text, rect, format);
    // Pixels at 2400 per inch become microns: 240 pixels are a tenth of an inch, 2540 microns.
    return TTextSize{PixelsToMicrons(rect.Width(), kMeasurePixelsPerInch),
                     PixelsToMicrons(rect.Height(), kMeasurePixelsPerInch)};
}

TppRotatedGeometry TppRotatedText::RotatedGeometry(int32_t angle, TTextSize size, int32_t width,
                                                   int32_t height, bool autoSize, int32_t borderX,
                                                   int32_t borderY) {
    const TTrig t = Trig(angle);
    const double tw = size.tw, th = size.th;
    const double W = width, H = height;
    TppRotatedGeometry g;
    double P = 0, Q = 0, L = 0;
    // With auto size the baseline is the whole text width along the angle: at 30 degrees (cs
    // 0.866, sn 0.5) a text 10000 wide gives P = 8660, Q = 5000.
    if (autoSize) {
        P = t.cs * tw;
        Q = t.sn * tw;
        L = tw;
    } else {
        // A box wider than high is filled from its height: Q is the height left after the vertical
        // extent of the text's height, and P follows from the tangent; at 90 or 270 degrees P is
        // 0, and at 0 or 180 the baseline runs the whole width.
        if (H < W) {
            Q = H - std::abs(t.cs * th);
            if (t.tn != 0)
                P = Q / t.tn;
            else if (t.sn != 0)
                P = 0;
            else {
                P = W;
                Q = 0;
            }
            // If the baseline plus the horizontal extent of the text's height would spill past the
            // width, the baseline is shortened to fit the width instead and Q recomputed from it.
            if (Round(std::abs(P) + std::abs(t.sn * th)) > W) {
                P = W - std::abs(t.sn * th);
                Q = t.tn * P;
            }
        } else {
            // A box at least as high as wide is filled from its width first, and vertically along
            // the whole height at 90 or 270 degrees; the check below then shortens it to the
            // height the same way.
            if (t.cs != 0) {
                P = W - std::abs(t.sn * th);
                Q = t.tn * P;
            } else {
                P = 0;
                Q = H;
            }
            if (Round(std::abs(t.cs * th) + std::abs(Q)) > H) {
                Q = H - std::abs(t.cs * th);
                P = t.tn != 0 ? Q / t.tn : 0;
            }
        }
        // Example at 45 degrees with th = 2000 in a 20000 x 10000 box: Q = 10000 - 1414 = 8586, P
        // = 8586 / 1 = 8586, their sum with 1414 is 10000, which fits, and L = Round(8586 x
        // 1.414...) = 12142.
        L = Round(std::sqrt(P * P + Q * Q));
    }
    g.P = P;
    g.Q = Q;
    // The bounding size adds the text height's extent on each axis to the baseline vector; in the
    // auto size example above Wb = Round(8660 + 1000) = 9660 and Hb = Round(1732 + 5000) = 6732.
    g.Wb = RoundInt(std::abs(P) + std::abs(t.sn * th));
    g.Hb = RoundInt(std::abs(t.cs * th) + std::abs(Q));
    if (autoSize) {
        // An auto size box is at least 1 micron wide, even for an empty text.
        g.BoxWidth = std::max(g.Wb + borderX, 1);
        g.BoxHeight = g.Hb + borderY;
    } else {
        g.BoxWidth = width;
        g.BoxHeight = height;
    }
    // A baseline of length 0 (empty text, or P and Q both 0) takes the box width instead, so the
    // divisions below only see 0 when the box width is 0 too.
    if (L == 0)
        L = g.BoxWidth;
    g.L = L;
    // UnitX and UnitY are the baseline's direction as absolute values; CalcRotatedOrigin
    // multiplies the text width by them to get how far the text reaches along each axis.
    g.UnitX = L == 0 ? 0 : std::abs(P) / L;
    g.UnitY = L == 0 ? 0 : std::abs(Q) / L;
    return g;
}

TppRotatedGeometry TppRotatedText::RotatedGeometry(const TTextSource& text, TTextSize size) {
    int32_t borderX = 0, borderY = 0;
    // Only auto size boxes grow by the border, one weight for each bordered side; 2 points are
    // 2/72 inch, about 706 microns.
    if (text.AutoSize && text.Border.Visible) {
        // The weight in points as microns (1/72 inch).
        const int32_t weight = UnitToMicrons(text.Border.Weight / 72.0, TppUnitType::utInches);
        borderX = (text.Border.Left ? weight : 0) + (text.Border.Right ? weight : 0);
        borderY = (text.Border.Top ? weight : 0) + (text.Border.Bottom ? weight : 0);
    }
    return RotatedGeometry(text.Angle, size, text.Width, text.Height, text.AutoSize, borderX,
                           borderY);
}

TTextSource TppRotatedText::InsideBorder(const TTextSource& text) {
    TTextSource inside = text;
    // A box without a visible border, or with auto size, is returned as it is.
    if (!text.Border.Visible || text.AutoSize)
        return inside;
    const int32_t weight = UnitToMicrons(text.Border.Weight / 72.0, TppUnitType::utInches);
    // Padding counts only when it is under half of both the width and the height: 2000 in a 10000
    // x 3000 box is dropped, as 1500 is half the height.
    const int32_t padding =
        text.Border.Padding < text.Width / 2 && text.Border.Padding < text.Height / 2
            ? text.Border.Padding
            : 0;
    // A negative weight or padding counts as 0.
    const int32_t edge = std::max(0, weight) + std::max(0, padding);
    inside.Width -= (text.Border.Left ? edge : 0) + (text.Border.Right ? edge : 0);
    inside.Height -= (text.Border.Top ? edge : 0) + (text.Border.Bottom ? edge : 0);
    // A border thicker than the box leaves a box of size 0, never a negative one.
    inside.Width = std::max(inside.Width, 0);
    inside.Height = std::max(inside.Height, 0);
    return inside;
}

TPoint TppRotatedText::CalcRotatedOrigin(int32_t angle, TTextLegacyAlign alignment, TTextSize size,
                                         const TppRotatedGeometry& geometry, int32_t width,
                                         int32_t height, bool autoSize) {
    const TTrig t = Trig(angle);
    const int32_t W = geometry.BoxWidth, H = geometry.BoxHeight;
    // The quadrant picks the corner the baseline starts from: bottom-left raised by the text
    // height's vertical extent for 0 to 90, bottom-right for 91 to 180, top-right for 181 to 270,
    // and top-left moved right by the horizontal extent for the rest.
    const int quadrant = OriginQuadrant(angle);
    TPoint o;
    switch (quadrant) {
    case 1:
        o = {0, H - RoundInt(std::abs(t.cs * size.th))};
        break;
    case 2:
        o = {W - RoundInt(std::abs(t.sn * size.th)), H};
        break;
    case 3:
        o = {W, RoundInt(std::abs(t.cs * size.th))};
        break;
    default:
        o = {RoundInt(std::abs(t.sn * size.th)), 0};
        break;
    }
    // With auto size the origin found in the box of BoxWidth x BoxHeight is moved by the
    // difference to the given width and height, as if that box sat at the bottom-right of them.
    if (autoSize) {
        o.X += width - W;
        o.Y += height - H;
    }
    int32_t dx = 0, dy = 0;
    const double P = std::abs(geometry.P), Q = std::abs(geometry.Q);
    // Right alignment moves the start along the baseline by all the room the text leaves, centre
    // alignment by half: with P = 8660 and a text 5000 wide at 30 degrees, dx = 8660 - 4330 =
    // 4330.
    if (alignment == TTextLegacyAlign::tlRight) {
        dx = RoundInt(P) - RoundInt(size.tw * geometry.UnitX);
        dy = RoundInt(Q) - RoundInt(size.tw * geometry.UnitY);
    } else if (alignment == TTextLegacyAlign::tlCenter) {
        dx = RoundInt(P / 2) - RoundInt(size.tw * geometry.UnitX / 2);
        dy = RoundInt(Q / 2) - RoundInt(size.tw * geometry.UnitY / 2);
    }
    // y grows downward, so a baseline rising to the right (first group) moves up as it moves
    // right; each group turns dx and dy in its baseline's direction.
    switch (quadrant) {
    case 1:
        return {o.X + dx, o.Y - dy};
    case 2:
        return {o.X - dx, o.Y - dy};
    case 3:
        return {o.X - dx, o.Y + dy};
    default:
        return {o.X + dx, o.Y + dy};
    }
}

TRect TppRotatedText::CalcRotatedTextBounds(const TppRotatedGeometry& geometry) {
    return TRect{0, 0, geometry.BoxWidth, geometry.BoxHeight};
}

TPoint TppRotatedText::MultiLineOrigin(TPoint origin, int32_t angle, int32_t index,
                                       int32_t lineWidth, int32_t lineHeight, const TRect& textRect,
                                       TTextLegacyAlign alignment) {
    const int32_t offset = index * lineHeight;
    // The room a line leaves along the baseline; turned 90 degrees the baseline runs along the
    // rectangle's height, otherwise along its width.
    const int32_t freeHeight = textRect.Height() - lineWidth;
    const int32_t freeWidth = textRect.Width() - lineWidth;
    TPoint p = origin;
    // From 1 to 90 degrees lines stack to the right and alignment moves the start up; from 91 to
    // 180 they stack upward and alignment moves it left; above 180 they stack to the left and
    // alignment moves it down. Angles of 0 or below return the origin unchanged.
    if (angle >= 1 && angle <= 90) {
        p.X += offset;
        if (alignment == TTextLegacyAlign::tlRight)
            p.Y -= freeHeight;
        else if (alignment == TTextLegacyAlign::tlCenter)
            p.Y -= freeHeight / 2;
    } else if (angle >= 91 && angle <= 180) {
        p.Y -= offset;
        if (alignment == TTextLegacyAlign::tlRight)
            p.X -= freeWidth;
        else if (alignment == TTextLegacyAlign::tlCenter)
            p.X -= freeWidth / 2;
    } else if (angle > 180) {
        p.X -= offset;
        if (alignment == TTextLegacyAlign::tlRight)
            p.Y += freeHeight;
        else if (alignment == TTextLegacyAlign::tlCenter)
            p.Y += freeHeight / 2;
    }
    return p;
}

TRect TppRotatedText::AdjustAutoRect(const TRect& rect, int32_t newWidth, int32_t newHeight,
                                     int32_t angle, TTextLegacyAlign alignment) {
    const int32_t dw = newWidth - rect.Width(), dh = newHeight - rect.Height();
    int32_t left = rect.Left, top = rect.Top;
    const bool leftAligned = alignment == TTextLegacyAlign::tlLeft;
    // Centred text grows evenly on both sides: a rectangle 100 wide growing to 140 moves its left
    // edge 20 to the left.
    if (alignment == TTextLegacyAlign::tlCenter) {
        left -= dw / 2;
        top -= dh / 2;
    } else {
        // Otherwise the quadrant and alignment decide which edges stay put: at 1 to 90 degrees a
        // left aligned text keeps its left and bottom edges, while any other alignment keeps its
        // right and top edges.
        switch (AdjustQuadrant(angle)) {
        case 1:
            if (leftAligned)
                top -= dh;
            else
                left -= dw;
            break;
        case 2:
            if (leftAligned) {
                left -= dw;
                top -= dh;
            }
            break;
        case 3:
            if (leftAligned)
                left -= dw;
            else
                top -= dh;
            break;
        default:
            if (!leftAligned) {
                left -= dw;
                top -= dh;
            }
            break;
        }
    }
    return TRect{left, top, left + newWidth, top + newHeight};
}

TPoint TppRotatedText::AdjustRotatedText(TPoint origin, int32_t dw, int32_t dh, int32_t angle,
                                         TTextLegacyAlign alignment) {
    // Centred text moves by half the size change: dw = 40 moves the origin 20 pixels.
    const double c = alignment == TTextLegacyAlign::tlCenter ? 2 : 1;
    const int32_t x = RoundInt(dw / c), y = RoundInt(dh / c);
    // Each quadrant moves the origin the way AdjustAutoRect moved the rectangle's edges for the
    // same angle.
    switch (AdjustQuadrant(angle)) {
    case 1:
        return {origin.X - x, origin.Y + y};
    case 2:
        return {origin.X + x, origin.Y + y};
    case 3:
        return {origin.X + x, origin.Y - y};
    default:
        return {origin.X - x, origin.Y - y};
    }
}

void TppRotatedText::TextOutRotate(Canvas& canvas, const TDeviceFont& font, int32_t x, int32_t y,
                                   int32_t angle, std::string_view text, const TRect& rect,
                                   bool autoSize) {
    // The brush is set to a null style while the text is drawn and restored afterwards.
    const TLogBrush savedBrush = canvas.Brush();
    TLogBrush clear = savedBrush;
    clear.Style = BS_NULL;
    canvas.SetBrush(clear);

    TLogFont rotated;
    // The height is rebuilt from the whole point size: -13 at 96 pixels per inch is 10 points and
    // becomes -13 again.
    rotated.Height = -RoundInt(font.Size() * font.PixelsPerInch / 72.0);
    rotated.Escapement = angle * 10;
    rotated.Orientation = angle * 10;
    // Only bold, italic, underline, strike-out and the face name carry over; the weight is
    // otherwise left at the font's default, the character set is the default one, and pitch and
    // family are not copied.
    if (font.LogFont.IsBold())
        rotated.Weight = kFwBold;
    rotated.Italic = font.LogFont.Italic;
    rotated.Underline = font.LogFont.Underline;
    rotated.StrikeOut = font.LogFont.StrikeOut;
    rotated.CharSet = kDefaultCharset;
    rotated.FaceName = font.LogFont.FaceName;

    const TLogFont savedFont = canvas.Font();
    canvas.SetFont(rotated);
    // ETO_CLIPPED keeps a fixed size text inside its rectangle; an auto size text is drawn
    // unclipped.
    if (autoSize)
        canvas.TextOut(x, y, text);
    else
        canvas.ExtTextOut(x, y, ETO_CLIPPED, &rect, text, {});
    canvas.SetFont(savedFont);
    canvas.SetBrush(savedBrush);
}

} // namespace korvex
