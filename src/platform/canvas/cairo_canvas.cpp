/*
 * Implements a GDI-style drawing canvas on a cairo surface. The calls work on FState (mapping
 * mode, world transform, pen, brush, clip, ROP2 mode and current position), which SaveDC and
 * RestoreDC stack. A change to the mapping fields is followed by UpdateMatrix, which folds them
 * into FMatrix, and a change to the clip by ApplyClip. Drawing calls turn logical coordinates into
 * device-space path operations through FMatrix and hand them to Draw. Draw either records them
 * while a path is open, for StrokePath, FillPath, StrokeAndFillPath or SelectClipPath to use once
 * after EndPath, or fills and strokes them through PaintWithRop. Thin pens are rasterised pixel by
 * pixel with the dash patterns below; wider pens and fills go to cairo.
 */
#include "platform/canvas/cairo_canvas.h"
#include "platform/core/units.h"

#include "platform/canvas/text_engine.h"
#include "platform/core/errors.h"

#include <cairo.h>

// After the headers: calls to the functions they declare go through the library
// opened on first use.
#include "platform/canvas/cairo_library.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace korvex {

namespace {

constexpr double kKappa = 0.5522847498307936; // Bézier control distance of a quarter circle

// Composes two affine matrices for row vectors (x, y, 1): mapping a point by out equals mapping it
// by a and then by b. The result is built in a temporary first, so out may be the same array as a
// or b. Example: a = translate (10, 0) and b = scale 2 give out = {2, 0, 0, 2, 20, 0}, and the
// point (1, 0) lands at 22 = (1 + 10) x 2.
void Multiply(const double a[6], const double b[6], double out[6]) {
    // out = a then b, both in cairo's (xx, yx, xy, yy, x0, y0) order
    const double r[6] = {
        a[0] * b[0] + a[1] * b[2],        a[0] * b[1] + a[1] * b[3],
        a[2] * b[0] + a[3] * b[2],        a[2] * b[1] + a[3] * b[3],
        a[4] * b[0] + a[5] * b[2] + b[4], a[4] * b[1] + a[5] * b[3] + b[5],
    };
    std::copy(r, r + 6, out);
}

void XFormToArray(const TXForm& x, double out[6]) {
    out[0] = x.eM11;
    out[1] = x.eM12;
    out[2] = x.eM21;
    out[3] = x.eM22;
    out[4] = x.eDx;
    out[5] = x.eDy;
}

// Narrows back to the float fields of TXForm, so a product composed in double is rounded here;
// ModifyWorldTransform checks usability on this rounded result, the one that gets stored.
TXForm ArrayToXForm(const double a[6]) {
    return TXForm{float(a[0]), float(a[1]), float(a[2]), float(a[3]), float(a[4]), float(a[5])};
}

// Fixed mapping modes: logical units per inch; y grows upward.
double UnitsPerInch(int32_t mode) {
    // A return of 0 marks the modes without a fixed scale (text, isotropic, anisotropic), which
    // UpdateMatrix handles apart. Example: MM_LOMETRIC has 254 units per inch, so one unit is a
    // tenth of a millimetre.
    switch (mode) {
    case MM_LOMETRIC:
        return 254;
    case MM_HIMETRIC:
        return 2540;
    case MM_LOENGLISH:
        return 100;
    case MM_HIENGLISH:
        return 1000;
    case MM_TWIPS:
        return 1440;
    default:
        return 0;
    }
}

// Applies the 4-bit (ROP2) or 8-bit (ROP3) truth table bitwise. Index bits: pattern 4, source 2,
// destination 1.
uint32_t ApplyTruthTable(uint32_t table, uint32_t p, uint32_t s, uint32_t d) {
    // Each set bit i of the table adds the minterm of the three inputs that index i names, and the
    // OR of those minterms is the result, bit by bit across the whole word. Only the low eight
    // bits of the table count. Example: 0x66 sets bits 1, 2, 5 and 6, whose minterms reduce to s ^
    // d whatever p is.
    uint32_t r = 0;
    for (uint32_t i = 0; i < 8; ++i) {
        if (!((table >> i) & 1))
            continue;
        r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    }
    return r;
}

// ROP2 code → 8-bit table over (source, destination) with the pattern bit ignored.
uint32_t Rop2Table(int32_t rop2) {
    // ROP2 codes run from 1 to 16, and the code minus one is the four-bit table over (pen,
    // destination); copying it into the high nibble makes the pattern bit irrelevant. Example:
    // code 7 gives 6, binary 0110, bits 1 and 2 (pen xor destination), and the table 0x66.
    const uint32_t t4 = uint32_t(rop2 - 1) & 0xF; // bit (s<<1)|d
    return t4 | (t4 << 4);
}

// An opaque pixel in cairo's 32-bit ARGB word layout, alpha in the top byte, for writing tiles and
// images directly.
uint32_t ToPixel(TColorRef c) {
    return 0xFF000000u | uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
}

// One-pixel runs collected for painting: foreground (pen) and background (gaps of a styled
// line in opaque mode).
struct TPixelRuns {
    std::vector<TRect> On;
    std::vector<TRect> Off;

    // Grows only the last run: a pixel next to it on the same one-pixel row extends it left or
    // right, and a pixel directly above or below a one-pixel-wide column extends it up or down;
    // anything else starts a new run. Example: (5, 3), (6, 3), (7, 3) become the single run {5, 3,
    // 8, 4}. A single pixel fits both shapes, so a run can turn either way at its second pixel.
    static void Add(std::vector<TRect>& runs, int32_t x, int32_t y) {
        if (!runs.empty()) {
            TRect& last = runs.back();
            if (last.Top == y && last.Bottom == y + 1) {
                if (last.Right == x) {
                    ++last.Right;
                    return;
                }
                if (last.Left == x + 1) {
                    --last.Left;
                    return;
                }
            }
            if (last.Left == x && last.Right == x + 1 && last.Bottom == y) {
                ++last.Bottom; // vertical run
                return;
            }
            if (last.Left == x && last.Right == x + 1 && last.Top == y + 1) {
                --last.Top;
                return;
            }
        }
        runs.push_back(TRect{x, y, x + 1, y + 1});
    }
};

// Bresenham's line from (x0, y0) towards (x1, y1), the end pixel excluded as GDI does. `style`
// (may be empty: solid) advances one step per pixel and carries over between segments.
void RasteriseLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                   const std::vector<int32_t>& style, int64_t& styleStep, TPixelRuns& runs) {
    const int32_t dx = std::abs(x1 - x0);
    const int32_t dy = std::abs(y1 - y0);
    const int32_t sx = x0 < x1 ? 1 : -1;
    const int32_t sy = y0 < y1 ? 1 : -1;
    // The sum of the dash lengths; 0, for an empty style, draws every pixel as a dash.
    int64_t period = 0;
    for (int32_t v : style)
        period += v;
    // Picks the entry that styleStep falls in: the step is reduced by the period and the entries
    // are subtracted in turn; even entries are dashes, odd ones gaps. Example: style {18, 6} and
    // step 20 leave 2 after the first entry, inside entry 1, so the pixel goes to the background
    // runs. The step counts every plotted pixel, so the pattern runs on across segments.
    auto plot = [&](int32_t x, int32_t y) {
        bool on = true;
        if (period > 0) {
            int64_t pos = styleStep % period;
            size_t i = 0;
            while (pos >= style[i]) {
                pos -= style[i];
                ++i;
            }
            on = (i % 2) == 0;
        }
        ++styleStep;
        TPixelRuns::Add(on ? runs.On : runs.Off, x, y);
    };
    // Only dx pixels are plotted, which leaves out the end pixel, and a zero-length line plots
    // nothing. On a tie (err == 0) the minor axis steps only when it increases. Example: (0, 0) to
    // (4, 2) plots (0, 0), (1, 1), (2, 1) and (3, 2).
    if (dx >= dy) {
        int32_t err = 2 * dy - dx;
        int32_t y = y0;
        for (int32_t i = 0, x = x0; i < dx; ++i, x += sx) {
            plot(x, y);
            if (err > 0 || (err == 0 && sy > 0)) {
                y += sy;
                err -= 2 * dx;
            }
            err += 2 * dy;
        }
    } else {
        // The same with the axes swapped, for lines steeper than 45 degrees.
        int32_t err = 2 * dx - dy;
        int32_t x = x0;
        for (int32_t i = 0, y = y0; i < dy; ++i, y += sy) {
            plot(x, y);
            if (err > 0 || (err == 0 && sx > 0)) {
                x += sx;
                err -= 2 * dy;
            }
            err += 2 * dx;
        }
    }
}

// A line in whole device pixels, cut to the device (plus a margin, so that the end-pixel rule
// and the dash phase stay right at the edges) before it is rasterised: coordinates from outside
// data may lie far beyond the page.
void RasteriseClipped(double x0, double y0, double x1, double y1, double width, double height,
                      const std::vector<int32_t>& style, int64_t& styleStep, TPixelRuns& runs) {
    // Advances the dash position by a length in pixels. Dash patterns repeat every 6 or 24
    // pixels, so the position is kept modulo a large multiple of 24: outside data may ask for
    // lines far longer than 64 bits of pixels.
    const auto advance = [&styleStep](double pixels) {
        // 24 << 40 is about 2.6e13 and a multiple of 24, 6 and 2, the periods of the built-in
        // patterns, so their phase survives the reduction.
        constexpr int64_t kPeriod = int64_t(24) << 40;
        if (!(pixels > 0))
            return;
        // fmod brings any finite length under kPeriod, so the conversion to int64 and the sum both
        // stay in range; NaN and lengths of zero or less fail the test above and leave the phase
        // alone.
        const double reduced = std::fmod(pixels, double(kPeriod));
        styleStep = (styleStep % kPeriod + int64_t(reduced)) % kPeriod;
    };
    const double dx = x1 - x0, dy = y1 - y0;
    const double length = std::max(std::abs(dx), std::abs(dy));
    // A line with an infinite or NaN coordinate is dropped without moving the dash phase.
    if (!std::isfinite(length))
        return;
    // Liang-Barsky clipping against the device grown by two pixels on each side: for each edge, p
    // is the rate at which the line moves outward and q the room left at the start, so the line
    // stays inside for t with p x t <= q. Example: with width 100, a line along y = 10 from x =
    // -50 to x = 150 gets t0 = 48 / 200 = 0.24 and t1 = 152 / 200 = 0.76, the pixels from -2 to
    // 102.
    double t0 = 0, t1 = 1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 + 2, width + 2 - x0, y0 + 2, height + 2 - y0};
    for (int i = 0; i < 4; ++i) {
        // A line parallel to an edge and wholly outside it never enters; its whole length still
        // advances the dash phase, so later segments keep the phase an unclipped drawing would
        // give.
        if (p[i] == 0) {
            if (q[i] < 0) {
                advance(length);
                return;
            }
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    if (t0 > t1) {
        advance(length);
        return;
    }
    // The part cut off before the device advances the phase first, so the first visible pixel gets
    // the dash it would have had; in the example above that is 48 steps.
    advance(std::nearbyint(t0 * length));
    const int32_t ax = int32_t(std::nearbyint(x0 + t0 * dx));
    const int32_t ay = int32_t(std::nearbyint(y0 + t0 * dy));
    const int32_t bx = int32_t(std::nearbyint(x0 + t1 * dx));
    const int32_t by = int32_t(std::nearbyint(y0 + t1 * dy));
    RasteriseLine(ax, ay, bx, by, style, styleStep, runs);
    // The part cut off after the device is counted too, as the next segment continues the phase.
    if (t1 < 1)
        advance(std::nearbyint((1 - t1) * length));
}

// Rounds to the nearest integer, saturating at the int32 range (outside data may ask for
// anything).
} // namespace

// Dash lengths in device pixels for cosmetic pens, alternating dash and gap and starting with a
// dash; an empty result draws solid lines. Styles not listed, such as solid and inside-frame, are
// solid.
std::vector<int32_t> CosmeticDashPattern(const TLogPen& pen) {
    switch (pen.Style & PS_STYLE_MASK) {
    case PS_DASH:
        return {18, 6};
    case PS_DOT:
        return {3, 3};
    case PS_DASHDOT:
        return {9, 6, 3, 6};
    case PS_DASHDOTDOT:
        return {9, 3, 3, 3, 3, 3};
    case PS_ALTERNATE:
        return {1, 1};
    // User entries are clamped to the range 1 to 65536. An odd count repeats its last entry, so
    // dashes and gaps keep alternating across the end of each period: {5, 2, 3} becomes {5, 2, 3,
    // 3}. An empty user style stays empty and draws solid.
    case PS_USERSTYLE: {
        std::vector<int32_t> style;
        for (uint32_t v : pen.UserStyle)
            style.push_back(int32_t(std::clamp<uint32_t>(v, 1, 1u << 16)));
        if (style.size() % 2)
            style.push_back(style.back());
        return style;
    }
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------------------------

CairoCanvas::CairoCanvas(cairo_surface_t* surface, const TDeviceCaps& caps)
    : FSurface(surface), FCaps(caps) {
    // A surface already in an error state is refused with EKorvexError before a context is created
    // for it.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        throw EKorvexError("Zeichenfläche kann nicht angelegt werden");
    FCairo = cairo_create(surface);
    // Without antialiasing cairo covers whole pixels, as GDI does.
    cairo_set_antialias(FCairo, CAIRO_ANTIALIAS_NONE);
    ResetState();
}

// Releases the context, then the surface passed to the constructor, which the canvas holds from
// there on.
CairoCanvas::~CairoCanvas() {
    cairo_destroy(FCairo);
    cairo_surface_destroy(FSurface);
}

// Back to the default state with no saved states and no path; the matrix and the cairo clip are
// rebuilt so that they match the fresh state.
void CairoCanvas::ResetState() {
    FState = TState{};
    FSaved.clear();
    FInPath = false;
    FPath.clear();
    UpdateMatrix();
    ApplyClip();
}

// Returns the new depth, the number that RestoreDC takes back to this state.
int32_t CairoCanvas::SaveDC() {
    FSaved.push_back(FState);
    return int32_t(FSaved.size());
}

// A positive number restores the state saved by that SaveDC and drops it and every later save; a
// negative one counts back from the latest, -1 being the last save. Example at depth 3: -1 and 3
// both restore the third save and leave depth 2, while 1 restores the first and empties the stack.
// Zero or an out-of-range number returns false and changes nothing. The open path is not part of
// the saved state.
bool CairoCanvas::RestoreDC(int32_t savedDC) {
    const int64_t depth = int64_t(FSaved.size());
    int64_t level = savedDC < 0 ? depth + 1 + savedDC : savedDC;
    if (savedDC == 0 || level < 1 || level > depth)
        return false;
    FState = FSaved[size_t(level - 1)];
    FSaved.resize(size_t(level - 1));
    UpdateMatrix();
    ApplyClip();
    return true;
}

// Codes outside R2_BLACK to R2_WHITE are ignored and the previous mode stays, which keeps
// Rop2Table's input within 1 to 16.
void CairoCanvas::SetROP2(int32_t mode) {
    if (mode >= R2_BLACK && mode <= R2_WHITE)
        FState.Rop2 = mode;
}

void CairoCanvas::SetPolyFillMode(int32_t mode) {
    if (mode == ALTERNATE || mode == WINDING)
        FState.PolyFillMode = mode;
}

void CairoCanvas::SetArcDirection(int32_t direction) {
    if (direction == AD_CLOCKWISE || direction == AD_COUNTERCLOCKWISE)
        FState.ArcDirection = direction;
}

// A break count of zero or less turns justification off, with no extra space.
void CairoCanvas::SetTextJustification(int32_t breakExtra, int32_t breakCount) {
    FState.BreakExtra = breakCount > 0 ? breakExtra : 0;
    FState.BreakCount = breakCount > 0 ? breakCount : 0;
}

// --- coordinate spaces -----------------------------------------------------------------------

void CairoCanvas::SetMapMode(int32_t mode) {
    // Unknown modes are ignored. Switching to a fixed mode or text mode resets both extents to
    // 1:1; switching to anisotropic keeps the current extents.
    if (mode < MM_TEXT || mode > MM_ANISOTROPIC)
        return;
    FState.MapMode = mode;
    if (mode == MM_ISOTROPIC) {
        // GDI starts isotropic mode from the metric mode's extents.
        FState.WindowExt = TSize{2540, 2540};
        // The viewport is ten inches in pixels for 2540 units, so 254 units per inch, with y
        // upward. Example: at 300 ppi both scales come out as 3000 / 2540, about 1.181, with y
        // negated.
        FState.ViewportExt = TSize{FCaps.PixelsPerInchX * 10, -FCaps.PixelsPerInchY * 10};
    } else if (mode != MM_ANISOTROPIC) {
        FState.WindowExt = TSize{1, 1};
        FState.ViewportExt = TSize{1, 1};
    }
    UpdateMatrix();
}

TPoint CairoCanvas::SetWindowOrg(int32_t x, int32_t y) {
    const TPoint old = FState.WindowOrg;
    FState.WindowOrg = TPoint{x, y};
    UpdateMatrix();
    return old;
}

// Extents are taken only in the isotropic and anisotropic modes and only when neither is zero,
// which keeps UpdateMatrix from dividing by zero or scaling to zero; the previous extent is
// returned either way. SetViewportExt follows the same rule.
TSize CairoCanvas::SetWindowExt(int32_t cx, int32_t cy) {
    const TSize old = FState.WindowExt;
    if ((FState.MapMode == MM_ISOTROPIC || FState.MapMode == MM_ANISOTROPIC) && cx != 0 &&
        cy != 0) {
        FState.WindowExt = TSize{cx, cy};
        UpdateMatrix();
    }
    return old;
}

TPoint CairoCanvas::SetViewportOrg(int32_t x, int32_t y) {
    const TPoint old = FState.ViewportOrg;
    FState.ViewportOrg = TPoint{x, y};
    UpdateMatrix();
    return old;
}

TSize CairoCanvas::SetViewportExt(int32_t cx, int32_t cy) {
    const TSize old = FState.ViewportExt;
    if ((FState.MapMode == MM_ISOTROPIC || FState.MapMode == MM_ANISOTROPIC) && cx != 0 &&
        cy != 0) {
        FState.ViewportExt = TSize{cx, cy};
        UpdateMatrix();
    }
    return old;
}

namespace {
// GDI refuses transforms that are singular; we also refuse ones that are not finite.
bool UsableTransform(const TXForm& x) {
    // The determinant is taken in double from the float fields; zero means the transform folds the
    // plane onto a line, and DeviceToLogical could not invert it.
    const double values[6] = {x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy};
    for (double v : values) {
        if (!std::isfinite(v))
            return false;
    }
    return double(x.eM11) * x.eM22 - double(x.eM12) * x.eM21 != 0;
}
} // namespace

void CairoCanvas::SetWorldTransform(const TXForm& xform) {
    if (!UsableTransform(xform))
        return;
    FState.World = xform;
    UpdateMatrix();
}

// An identity request resets the world transform; a product that is singular or not finite, or an
// unknown mode, leaves it as it was and skips the matrix rebuild.
void CairoCanvas::ModifyWorldTransform(const TXForm& xform, int32_t mode) {
    double current[6], given[6], result[6];
    XFormToArray(FState.World, current);
    XFormToArray(xform, given);
    switch (mode) {
    case MWT_IDENTITY:
        FState.World = TXForm{};
        break;
    case MWT_LEFTMULTIPLY: // given first, then the current transform
        Multiply(given, current, result);
        if (!UsableTransform(ArrayToXForm(result)))
            return;
        FState.World = ArrayToXForm(result);
        break;
    // The current transform first, then the given one.
    case MWT_RIGHTMULTIPLY:
        Multiply(current, given, result);
        if (!UsableTransform(ArrayToXForm(result)))
            return;
        FState.World = ArrayToXForm(result);
        break;
    default:
        return;
    }
    UpdateMatrix();
}

// FMatrix maps logical points to device pixels: the world transform first, then the page mapping
// built here from the mapping mode, origins and extents. Text mode keeps a scale of 1.
void CairoCanvas::UpdateMatrix() {
    double sx = 1, sy = 1;
    const int32_t mode = FState.MapMode;
    if (const double units = UnitsPerInch(mode); units > 0) {
        // Fixed modes scale by pixels per unit with y negated. Example: MM_LOMETRIC at 300 ppi
        // gives 300 / 254, about 1.181, so logical (254, 254) lands on device (300, -300) when
        // both origins are 0.
        sx = FCaps.PixelsPerInchX / units;
        sy = -FCaps.PixelsPerInchY / units;
    } else if (mode == MM_ISOTROPIC || mode == MM_ANISOTROPIC) {
        sx = double(FState.ViewportExt.cx) / FState.WindowExt.cx;
        sy = double(FState.ViewportExt.cy) / FState.WindowExt.cy;
        // Isotropic mode uses the smaller scale magnitude on both axes, keeping each sign, so a
        // logical unit is square on the device. Example: viewport 200 x -100 over window 100 x 100
        // gives sx 2 and sy -1, then 1 and -1.
        if (mode == MM_ISOTROPIC) {
            const double m = std::min(std::abs(sx), std::abs(sy));
            sx = std::copysign(m, sx);
            sy = std::copysign(m, sy);
        }
    }
    // page → device: (p - windowOrg) * s + viewportOrg
    const double page[6] = {sx,
                            0,
                            0,
                            sy,
                            FState.ViewportOrg.X - FState.WindowOrg.X * sx,
                            FState.ViewportOrg.Y - FState.WindowOrg.Y * sy};
    double world[6];
    XFormToArray(FState.World, world);
    Multiply(world, page, FMatrix);
}

// Row-vector form, in the element order Multiply uses.
void CairoCanvas::ToDevice(double x, double y, double& dx, double& dy) const {
    dx = FMatrix[0] * x + FMatrix[2] * y + FMatrix[4];
    dy = FMatrix[1] * x + FMatrix[3] * y + FMatrix[5];
}

TPoint CairoCanvas::LogicalToDevice(TPoint p) const {
    double x, y;
    ToDevice(p.X, p.Y, x, y);
    return TPoint{RoundToInt32(x), RoundToInt32(y)};
}

// Inverts the 2 x 2 part by its adjugate after taking off the translation; a matrix with zero
// determinant gives (0, 0).
TPoint CairoCanvas::DeviceToLogical(TPoint p) const {
    const double det = FMatrix[0] * FMatrix[3] - FMatrix[1] * FMatrix[2];
    if (det == 0)
        return TPoint{};
    const double x = p.X - FMatrix[4];
    const double y = p.Y - FMatrix[5];
    return TPoint{RoundToInt32((FMatrix[3] * x - FMatrix[2] * y) / det),
                  RoundToInt32((-FMatrix[1] * x + FMatrix[0] * y) / det)};
}

// The square root of the absolute determinant, the geometric mean of the two axis scales, which
// turns a logical pen width into device pixels. Example: scales 2 and 0.5 give 1; MM_LOMETRIC at
// 300 ppi gives about 1.181.
double CairoCanvas::LineScale() const {
    return std::sqrt(std::abs(FMatrix[0] * FMatrix[3] - FMatrix[1] * FMatrix[2]));
}

// True when there is no rotation or shear; mirroring and unequal scales still count, since
// rectangles stay rectangles on the device.
bool CairoCanvas::AxisAligned() const {
    return FMatrix[1] == 0 && FMatrix[2] == 0;
}

// --- geometry --------------------------------------------------------------------------------

void CairoCanvas::EmitOp(TPathOps& ops, TPathOp::Kind kind, double x0, double y0, double x1,
                         double y1, double x2, double y2, bool transform) const {
    // All three points are always written; unused ones carry what the caller passed, zeros in the
    // calls here. With `transform` the points are logical and go through FMatrix, without it they
    // are device coordinates already.
    TPathOp op;
    op.Op = kind;
    const double in[6] = {x0, y0, x1, y1, x2, y2};
    for (int i = 0; i < 6; i += 2) {
        if (transform)
            ToDevice(in[i], in[i + 1], op.P[i], op.P[i + 1]);
        else {
            op.P[i] = in[i];
            op.P[i + 1] = in[i + 1];
        }
    }
    ops.push_back(op);
}

// An empty span adds nothing, not even the Close.
void CairoCanvas::AddPolyline(TPathOps& ops, std::span<const TPoint> points, bool closed) const {
    for (size_t i = 0; i < points.size(); ++i) {
        // Device coordinates of lines are whole pixels, as GDI rounds them.
        double x, y;
        ToDevice(points[i].X, points[i].Y, x, y);
        EmitOp(ops, i == 0 ? TPathOp::Move : TPathOp::Line, std::nearbyint(x), std::nearbyint(y));
    }
    if (closed && !points.empty())
        EmitOp(ops, TPathOp::Close);
}

// Only whole groups of three points after the start become curves; a remainder is left out. Unlike
// polyline points, curve points are not rounded to pixels.
void CairoCanvas::AddBeziers(TPathOps& ops, std::span<const TPoint> points,
                             bool startWithMove) const {
    size_t i = 0;
    if (startWithMove) {
        if (points.empty())
            return;
        EmitOp(ops, TPathOp::Move, points[0].X, points[0].Y, 0, 0, 0, 0, true);
        i = 1;
    }
    for (; i + 3 <= points.size(); i += 3)
        EmitOp(ops, TPathOp::Curve, points[i].X, points[i].Y, points[i + 1].X, points[i + 1].Y,
               points[i + 2].X, points[i + 2].Y, true);
}

// The box of a bounded shape. Without rotation the box is taken to device pixels and loses
// its right and bottom pixel there, as GDI's shapes do; with rotation the shape is built in
// logical units and transformed point by point (`transformed` true).
bool CairoCanvas::ShapeBox(int32_t left, int32_t top, int32_t right, int32_t bottom, double box[4],
                           bool& transformed) const {
    // Corners are ordered first, so swapped coordinates give the same shape. Example at the
    // identity: left 0 and right 10 give a box from pixel 0 to pixel 9, as the shape covers ten
    // pixels.
    double l = std::min(left, right), r = std::max(left, right);
    double t = std::min(top, bottom), b = std::max(top, bottom);
    if (AxisAligned()) {
        double x0, y0, x1, y1;
        ToDevice(l, t, x0, y0);
        ToDevice(r, b, x1, y1);
        l = std::nearbyint(std::min(x0, x1));
        r = std::nearbyint(std::max(x0, x1)) - 1;
        t = std::nearbyint(std::min(y0, y1));
        b = std::nearbyint(std::max(y0, y1)) - 1;
        transformed = false;
    } else {
        transformed = true;
    }
    if ((FState.Pen.Style & PS_STYLE_MASK) == PS_INSIDEFRAME) {
        // An inside-frame pen of width w insets the box by (w - 1) / 2 so that its stroke stays
        // within the shape: with w = 5 and a box from 0 to 9 the path runs from 2 to 7, and the
        // stroke, 2.5 pixels each side of those pixel centres, reaches from pixel 0 to pixel 9. A
        // rotated shape measures the width in logical units, as its box is logical.
        const double w = FState.Pen.Width * (transformed ? 1.0 : LineScale());
        if (w > 1) {
            const double inset = (w - 1) / 2;
            l += inset;
            t += inset;
            r -= inset;
            b -= inset;
        }
    }
    box[0] = l;
    box[1] = t;
    box[2] = r;
    box[3] = b;
    // False for an empty box, which the callers take as nothing to draw: a zero-width rectangle,
    // left equal to right, ends with right one pixel left of left.
    return r >= l && b >= t;
}

// An elliptic arc inside `box` from `startAngle` sweeping `sweep` radians (y downward, so a
// positive sweep runs clockwise on screen).
void CairoCanvas::AddEllipseArc(TPathOps& ops, const double box[4], bool transformed,
                                double startAngle, double sweep, bool startWithMove) const {
    // The sweep is split into pieces of at most a quarter turn, each a cubic whose handles lie
    // along the tangent at 4/3 x tan(piece / 4) of the radius; a quarter turn gives kKappa.
    // Example: a full ellipse is four pieces. The start point is a Move or, to join what comes
    // before, a Line.
    const double cx = (box[0] + box[2]) / 2, cy = (box[1] + box[3]) / 2;
    const double rx = (box[2] - box[0]) / 2, ry = (box[3] - box[1]) / 2;
    const int segments = std::max(1, int(std::ceil(std::abs(sweep) / (std::numbers::pi / 2))));
    const double step = sweep / segments;
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    double a = startAngle;
    auto px = [&](double angle) { return cx + rx * std::cos(angle); };
    auto py = [&](double angle) { return cy + ry * std::sin(angle); };
    EmitOp(ops, startWithMove ? TPathOp::Move : TPathOp::Line, px(a), py(a), 0, 0, 0, 0,
           transformed);
    for (int i = 0; i < segments; ++i) {
        const double b = a + step;
        EmitOp(ops, TPathOp::Curve, px(a) - k * rx * std::sin(a), py(a) + k * ry * std::cos(a),
               px(b) + k * rx * std::sin(b), py(b) - k * ry * std::cos(b), px(b), py(b),
               transformed);
        a = b;
    }
}

// kind: 0 arc, 1 arc-to, 2 chord, 3 pie
void CairoCanvas::BuildArc(TPathOps& ops, int32_t left, int32_t top, int32_t right, int32_t bottom,
                           int32_t xStart, int32_t yStart, int32_t xEnd, int32_t yEnd, int kind) {
    double box[4];
    bool transformed = false;
    if (!ShapeBox(left, top, right, bottom, box, transformed))
        return;
    // Centre and radii come from the logical rectangle itself, not from the pixel box; radii are
    // kept above zero so the divisions below stay finite for a flat rectangle.
    const double cx = (double(left) + right) / 2, cy = (double(top) + bottom) / 2;
    const double rx = std::max(1e-9, std::abs(right - left) / 2.0);
    const double ry = std::max(1e-9, std::abs(bottom - top) / 2.0);
    // Angles in logical space, then taken to device space by the sign of the y axis.
    double a0 = std::atan2((yStart - cy) / ry, (xStart - cx) / rx);
    // Start and end points are divided by the radii before atan2, so each picks the angle of the
    // ellipse point on the ray from the centre towards it, however far off the ellipse it lies.
    double a1 = std::atan2((yEnd - cy) / ry, (xEnd - cx) / rx);
    bool counterClockwise = FState.ArcDirection == AD_COUNTERCLOCKWISE;
    // Without rotation the arc is built in device space, so the logical angles are brought there:
    // a y axis pointing the other way, as in the metric modes, negates the angles, a flip of
    // exactly one axis reverses the direction, and an x flip mirrors the angles about the
    // vertical. A rotated shape keeps logical angles, as its points are transformed one by one.
    if (!transformed && FMatrix[3] < 0) {
        a0 = -a0;
        a1 = -a1;
    }
    if (!transformed && (FMatrix[0] < 0) != (FMatrix[3] < 0))
        counterClockwise = !counterClockwise;
    if (!transformed && FMatrix[0] < 0) {
        a0 = std::numbers::pi - a0;
        a1 = std::numbers::pi - a1;
    }
    double sweep;
    // Counter-clockwise sweeps lie in [-2pi, 0) and clockwise ones in (0, 2pi], so equal start and
    // end angles draw a full turn. Example: start 0 and end pi / 2 sweep pi / 2 clockwise and -3pi
    // / 2 counter-clockwise.
    if (counterClockwise) { // decreasing angle with y downward
        sweep = a1 - a0;
        if (sweep >= 0)
            sweep -= 2 * std::numbers::pi;
    } else {
        sweep = a1 - a0;
        if (sweep <= 0)
            sweep += 2 * std::numbers::pi;
    }
    // Pie: from the centre a line to the start of the arc, the arc, and a Close back to the
    // centre.
    if (kind == 3) {
        EmitOp(ops, TPathOp::Move, (box[0] + box[2]) / 2, (box[1] + box[3]) / 2, 0, 0, 0, 0,
               transformed);
        AddEllipseArc(ops, box, transformed, a0, sweep, false);
        EmitOp(ops, TPathOp::Close);
    } else if (kind == 1) {
        double x, y;
        ToDevice(FState.Position.X, FState.Position.Y, x, y);
        EmitOp(ops, TPathOp::Move, std::nearbyint(x), std::nearbyint(y));
        AddEllipseArc(ops, box, transformed, a0, sweep, false);
    } else {
        // Arc and chord start on the arc; a chord closes with the straight line between its ends.
        AddEllipseArc(ops, box, transformed, a0, sweep, true);
        if (kind == 2)
            EmitOp(ops, TPathOp::Close);
    }
    // The end of the arc is rounded to a device pixel and taken back through DeviceToLogical, so
    // at scales other than 1:1 the new position is that rounded point.
    if (kind == 1 && !ops.empty()) {
        // The current position moves to the end of the arc.
        const TPathOp& last = ops.back();
        const TPoint end =
            DeviceToLogical(TPoint{RoundToInt32(last.P[4]), RoundToInt32(last.P[5])});
        FState.Position = end;
    }
}

// --- drawing calls ---------------------------------------------------------------------------

void CairoCanvas::MoveTo(int32_t x, int32_t y) {
    // Outside a path only the position moves; inside one, a Move is appended to the path to start
    // a new figure.
    FState.Position = TPoint{x, y};
    if (FInPath) {
        TPathOps ops;
        const TPoint p{x, y};
        AddPolyline(ops, std::span(&p, 1), false);
        FPath.insert(FPath.end(), ops.begin(), ops.end());
    }
}

// Built as a two-point polyline from the current position; inside a path that already holds ops
// the leading Move is dropped, so the segment extends the current figure instead of starting a new
// one. Outside a path Draw strokes it at once.
void CairoCanvas::LineTo(int32_t x, int32_t y) {
    const TPoint points[2] = {FState.Position, TPoint{x, y}};
    FState.Position = points[1];
    TPathOps ops;
    AddPolyline(ops, points, false);
    if (FInPath && !FPath.empty())
        ops.erase(ops.begin()); // continue the current figure
    Draw(ops, false, true);
}

// Fewer than two points draw nothing.
void CairoCanvas::Polyline(std::span<const TPoint> points) {
    if (points.size() < 2)
        return;
    TPathOps ops;
    AddPolyline(ops, points, false);
    Draw(ops, false, true);
}

// As LineTo for several segments; the current position ends on the last point.
void CairoCanvas::PolylineTo(std::span<const TPoint> points) {
    if (points.empty())
        return;
    std::vector<TPoint> all;
    all.reserve(points.size() + 1);
    all.push_back(FState.Position);
    all.insert(all.end(), points.begin(), points.end());
    FState.Position = points.back();
    TPathOps ops;
    AddPolyline(ops, all, false);
    if (FInPath && !FPath.empty())
        ops.erase(ops.begin());
    Draw(ops, false, true);
}

// The counts must add up exactly to the number of points, else EKorvexError; the sum is kept in 64
// bits so that many counts cannot wrap. A part with fewer than two points draws nothing but still
// consumes its points.
void CairoCanvas::PolyPolyline(std::span<const TPoint> points, std::span<const uint32_t> counts) {
    uint64_t total = 0;
    for (uint32_t c : counts)
        total += c;
    if (total != points.size())
        throw EKorvexError("PolyPolyline: Punktzahl passt nicht zu den Teilzahlen");
    TPathOps ops;
    size_t at = 0;
    for (uint32_t c : counts) {
        if (c >= 2)
            AddPolyline(ops, points.subspan(at, c), false);
        at += c;
    }
    Draw(ops, false, true);
}

// Needs 1 + 3n points with n at least 1; any other count draws nothing. Example: 7 points make two
// curves.
void CairoCanvas::PolyBezier(std::span<const TPoint> points) {
    if (points.size() < 4 || (points.size() - 1) % 3 != 0)
        return;
    TPathOps ops;
    AddBeziers(ops, points, true);
    Draw(ops, false, true);
}

// Needs 3n points; the curves start from the current position, with a Move unless they continue a
// figure of the open path, and leave the position on the last point.
void CairoCanvas::PolyBezierTo(std::span<const TPoint> points) {
    if (points.size() < 3 || points.size() % 3 != 0)
        return;
    TPathOps ops;
    if (!FInPath || FPath.empty())
        EmitOp(ops, TPathOp::Move, FState.Position.X, FState.Position.Y, 0, 0, 0, 0, true);
    AddBeziers(ops, points, false);
    FState.Position = points.back();
    Draw(ops, false, true);
}

// Closed and drawn with both brush and pen; two points already make a flat polygon.
void CairoCanvas::Polygon(std::span<const TPoint> points) {
    if (points.size() < 2)
        return;
    TPathOps ops;
    AddPolyline(ops, points, true);
    Draw(ops, true, true);
}

// All polygons go into one op list and one fill, so the fill rule works across them: under
// ALTERNATE a polygon inside another cuts a hole.
void CairoCanvas::PolyPolygon(std::span<const TPoint> points, std::span<const uint32_t> counts) {
    uint64_t total = 0;
    for (uint32_t c : counts)
        total += c;
    if (total != points.size())
        throw EKorvexError("PolyPolygon: Punktzahl passt nicht zu den Teilzahlen");
    TPathOps ops;
    size_t at = 0;
    for (uint32_t c : counts) {
        if (c >= 2)
            AddPolyline(ops, points.subspan(at, c), true);
        at += c;
    }
    Draw(ops, true, true);
}

void CairoCanvas::Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    double box[4];
    bool transformed = false;
    if (!ShapeBox(left, top, right, bottom, box, transformed))
        return;
    TPathOps ops;
    // Without rotation the box is already in device pixels and is used as it is; with rotation its
    // four logical corners are transformed.
    EmitOp(ops, TPathOp::Move, box[0], box[1], 0, 0, 0, 0, transformed);
    EmitOp(ops, TPathOp::Line, box[2], box[1], 0, 0, 0, 0, transformed);
    EmitOp(ops, TPathOp::Line, box[2], box[3], 0, 0, 0, 0, transformed);
    EmitOp(ops, TPathOp::Line, box[0], box[3], 0, 0, 0, 0, transformed);
    EmitOp(ops, TPathOp::Close);
    Draw(ops, true, true);
}

void CairoCanvas::RoundRect(int32_t left, int32_t top, int32_t right, int32_t bottom,
                            int32_t cornerWidth, int32_t cornerHeight) {
    double box[4];
    bool transformed = false;
    if (!ShapeBox(left, top, right, bottom, box, transformed))
        return;
    // Corner sizes are logical; without rotation they are taken to device pixels by the axis
    // scales, and both are capped by the box so opposite corners at most meet. Each corner is a
    // quarter ellipse with kKappa handles, and the outline starts on the top edge just after the
    // top-left corner.
    double scaleX = 1, scaleY = 1;
    if (!transformed) {
        scaleX = std::abs(FMatrix[0]);
        scaleY = std::abs(FMatrix[3]);
    }
    const double w = std::min(std::abs(cornerWidth) * scaleX, box[2] - box[0]);
    const double h = std::min(std::abs(cornerHeight) * scaleY, box[3] - box[1]);
    const double rx = w / 2, ry = h / 2;
    const double l = box[0], t = box[1], r = box[2], b = box[3];
    const double kx = rx * kKappa, ky = ry * kKappa;
    TPathOps ops;
    const bool tr = transformed;
    EmitOp(ops, TPathOp::Move, l + rx, t, 0, 0, 0, 0, tr);
    EmitOp(ops, TPathOp::Line, r - rx, t, 0, 0, 0, 0, tr);
    EmitOp(ops, TPathOp::Curve, r - rx + kx, t, r, t + ry - ky, r, t + ry, tr);
    EmitOp(ops, TPathOp::Line, r, b - ry, 0, 0, 0, 0, tr);
    EmitOp(ops, TPathOp::Curve, r, b - ry + ky, r - rx + kx, b, r - rx, b, tr);
    EmitOp(ops, TPathOp::Line, l + rx, b, 0, 0, 0, 0, tr);
    EmitOp(ops, TPathOp::Curve, l + rx - kx, b, l, b - ry + ky, l, b - ry, tr);
    EmitOp(ops, TPathOp::Line, l, t + ry, 0, 0, 0, 0, tr);
    EmitOp(ops, TPathOp::Curve, l, t + ry - ky, l + rx - kx, t, l + rx, t, tr);
    EmitOp(ops, TPathOp::Close);
    Draw(ops, true, true);
}

void CairoCanvas::Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    double box[4];
    bool transformed = false;
    if (!ShapeBox(left, top, right, bottom, box, transformed))
        return;
    TPathOps ops;
    // One full turn from angle 0, the right end of the horizontal axis.
    AddEllipseArc(ops, box, transformed, 0, 2 * std::numbers::pi, true);
    EmitOp(ops, TPathOp::Close);
    Draw(ops, true, true);
}

void CairoCanvas::Arc(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart,
                      int32_t yStart, int32_t xEnd, int32_t yEnd) {
    TPathOps ops;
    BuildArc(ops, left, top, right, bottom, xStart, yStart, xEnd, yEnd, 0);
    Draw(ops, false, true);
}

void CairoCanvas::ArcTo(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart,
                        int32_t yStart, int32_t xEnd, int32_t yEnd) {
    TPathOps ops;
    BuildArc(ops, left, top, right, bottom, xStart, yStart, xEnd, yEnd, 1);
    // Inside a path that already holds ops, the line from the current position continues the
    // figure instead of starting a new one.
    if (FInPath && !FPath.empty() && !ops.empty())
        ops.front().Op = TPathOp::Line;
    Draw(ops, false, true);
}

void CairoCanvas::Chord(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart,
                        int32_t yStart, int32_t xEnd, int32_t yEnd) {
    TPathOps ops;
    BuildArc(ops, left, top, right, bottom, xStart, yStart, xEnd, yEnd, 2);
    Draw(ops, true, true);
}

void CairoCanvas::Pie(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart,
                      int32_t yStart, int32_t xEnd, int32_t yEnd) {
    TPathOps ops;
    BuildArc(ops, left, top, right, bottom, xStart, yStart, xEnd, yEnd, 3);
    Draw(ops, true, true);
}

void CairoCanvas::AngleArc(int32_t x, int32_t y, uint32_t radius, float startAngle,
                           float sweepAngle) {
    // Non-finite angles draw nothing; the radius is capped at 2^30, and the start angle is reduced
    // below one turn before the conversion to radians.
    if (!std::isfinite(startAngle) || !std::isfinite(sweepAngle))
        return;
    const double r = double(std::min<uint32_t>(radius, 1u << 30));
    const double a0 = std::fmod(double(startAngle), 360.0) * std::numbers::pi / 180;
    // More than a full turn draws over the same circle.
    const double sweep = std::clamp(double(sweepAngle), -360.0, 360.0) * std::numbers::pi / 180;
    TPathOps ops;
    if (!FInPath || FPath.empty())
        EmitOp(ops, TPathOp::Move, FState.Position.X, FState.Position.Y, 0, 0, 0, 0, true);
    // Logical space, counter-clockwise positive with y downward: angle θ lies at (cos θ, -sin θ).
    const double box[4] = {x - r, y - r, x + r, y + r};
    // AddEllipseArc's angles run clockwise on screen, so these counter-clockwise angles are
    // negated; the Line it emits first joins the arc to the current position. The new position is
    // computed in logical space from the exact end angle. Example: centre (0, 0), radius 10, start
    // 0 and sweep 90 end at (0, -10).
    AddEllipseArc(ops, box, true, -a0, -sweep, false);
    const double end = a0 + sweep;
    FState.Position =
        TPoint{RoundToInt32(x + r * std::cos(end)), RoundToInt32(y - r * std::sin(end))};
    Draw(ops, false, true);
}

// Fills with the current brush.
void CairoCanvas::FillRect(const TRect& rect) {
    FillRect(rect, FState.Brush);
}

// While ShapeBox runs the pen is set to none, so that an inside-frame pen does not shrink the
// rectangle, and it is restored right after.
void CairoCanvas::FillRect(const TRect& rect, const TLogBrush& brush) {
    double box[4];
    bool transformed = false;
    // FillRect has no pen: the whole rectangle, right and bottom excluded.
    const TLogPen pen = FState.Pen;
    FState.Pen.Style = PS_NULL;
    const bool ok = ShapeBox(rect.Left, rect.Top, rect.Right, rect.Bottom, box, transformed);
    FState.Pen = pen;
    if (!ok)
        return;
    TPathOps ops;
    // grow gives back the right and bottom pixel ShapeBox took off, so the path runs along the
    // rectangle's own device edges; a rotated shape was never shrunk. The fill goes straight to
    // FillOps: it uses no pen and no ROP2 mode, and it is painted even while a path is being
    // recorded.
    const double grow = transformed ? 0 : 1;
    EmitOp(ops, TPathOp::Move, box[0], box[1], 0, 0, 0, 0, transformed);
    EmitOp(ops, TPathOp::Line, box[2] + grow, box[1], 0, 0, 0, 0, transformed);
    EmitOp(ops, TPathOp::Line, box[2] + grow, box[3] + grow, 0, 0, 0, 0, transformed);
    EmitOp(ops, TPathOp::Line, box[0], box[3] + grow, 0, 0, 0, 0, transformed);
    EmitOp(ops, TPathOp::Close);
    FillOps(ops, brush);
}

// One device pixel in the given colour, painted at once, without ROP2 mode or path recording.
void CairoCanvas::SetPixel(int32_t x, int32_t y, TColorRef color) {
    double dx, dy;
    ToDevice(x, y, dx, dy);
    SetColorSource(color);
    cairo_rectangle(FCairo, std::nearbyint(dx), std::nearbyint(dy), 1, 1);
    cairo_fill(FCairo);
}

// --- paths -----------------------------------------------------------------------------------

void CairoCanvas::BeginPath() {
    // Starts recording and discards any earlier path, whether still open or ended.
    FInPath = true;
    FPathClosed = false;
    FPath.clear();
}

// FPathClosed marks an ended path that StrokePath, FillPath, StrokeAndFillPath or SelectClipPath
// may use; an EndPath without an open path changes nothing.
void CairoCanvas::EndPath() {
    if (FInPath) {
        FInPath = false;
        FPathClosed = true;
    }
}

void CairoCanvas::AbortPath() {
    FInPath = false;
    FPathClosed = false;
    FPath.clear();
}

// Adds nothing when the path is empty or its last figure is closed already.
void CairoCanvas::CloseFigure() {
    if (FInPath && !FPath.empty() && FPath.back().Op != TPathOp::Close)
        EmitOp(FPath, TPathOp::Close);
}

// Each consumer takes the ops out and resets the path before drawing, so an ended path is used
// once only.
void CairoCanvas::StrokePath() {
    if (!FPathClosed)
        return;
    const TPathOps ops = std::move(FPath);
    AbortPath();
    Draw(ops, false, true);
}

void CairoCanvas::FillPath() {
    if (!FPathClosed)
        return;
    TPathOps ops = std::move(FPath);
    AbortPath();
    // Filling closes every open figure.
    const TLogPen pen = FState.Pen;
    // Fill only: the pen is set to none for the Draw and restored after.
    FState.Pen.Style = PS_NULL;
    Draw(ops, true, false);
    FState.Pen = pen;
}

void CairoCanvas::StrokeAndFillPath() {
    if (!FPathClosed)
        return;
    const TPathOps ops = std::move(FPath);
    AbortPath();
    Draw(ops, true, true);
}

void CairoCanvas::SelectClipPath(int32_t mode) {
    if (!FPathClosed)
        return;
    const TPathOps ops = std::move(FPath);
    AbortPath();
    // Take the path to pixels the way a fill would cover them, then to rectangles. Only the
    // part of the device the path's points span is scanned.
    double minX = FCaps.Width, minY = FCaps.Height, maxX = 0, maxY = 0;
    for (const TPathOp& op : ops) {
        const int count = op.Op == TPathOp::Curve ? 3 : (op.Op == TPathOp::Close ? 0 : 1);
        for (int i = 0; i < count; ++i) {
            minX = std::min(minX, op.P[2 * i]);
            maxX = std::max(maxX, op.P[2 * i]);
            minY = std::min(minY, op.P[2 * i + 1]);
            maxY = std::max(maxY, op.P[2 * i + 1]);
        }
    }
    // Clamps to the device and to the lower bound given; NaN goes to the lower bound. The margins
    // of 1 before and 2 after cover the half-pixel shift of SetPath and the rounding of the edges.
    // An empty op list gives a one-pixel mask and no rows, so no rectangles.
    auto within = [](double v, int32_t low, int32_t high) {
        return std::isnan(v) ? low : int32_t(std::clamp(v, double(low), double(high)));
    };
    const int32_t x0 = within(std::floor(minX) - 1, 0, FCaps.Width);
    const int32_t y0 = within(std::floor(minY) - 1, 0, FCaps.Height);
    const int32_t x1 = within(std::ceil(maxX) + 2, x0, FCaps.Width);
    const int32_t y1 = within(std::ceil(maxY) + 2, y0, FCaps.Height);
    std::vector<TRect> rects;
    cairo_surface_t* mask =
        cairo_image_surface_create(CAIRO_FORMAT_A8, std::max(1, x1 - x0), std::max(1, y1 - y0));
    // The device offset lets the mask take device coordinates: device pixel (x0, y0) is its first
    // pixel.
    cairo_surface_set_device_offset(mask, -x0, -y0);
    cairo_t* cr = cairo_create(mask);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // SetPath writes to FCairo, so the mask's context is swapped in for it and swapped back before
    // anything else uses FCairo.
    std::swap(cr, FCairo);
    SetPath(ops);
    std::swap(cr, FCairo);
    cairo_set_fill_rule(cr, FState.PolyFillMode == WINDING ? CAIRO_FILL_RULE_WINDING
                                                           : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(mask);
    const unsigned char* data = cairo_image_surface_get_data(mask);
    const int stride = cairo_image_surface_get_stride(mask);
    // Each row becomes one rectangle per run of covered pixels. Example: coverage at x = 3 to 6 in
    // row y gives {3, y, 7, y + 1}.
    for (int32_t y = y0; y < y1; ++y) {
        const unsigned char* row = data + size_t(y - y0) * stride;
        int32_t x = x0;
        while (x < x1) {
            while (x < x1 && row[x - x0] == 0)
                ++x;
            const int32_t start = x;
            while (x < x1 && row[x - x0] != 0)
                ++x;
            if (x > start)
                rects.push_back(TRect{start, y, x, y + 1});
        }
    }
    cairo_surface_destroy(mask);
    const TRegion region = TRegion::FromRows(rects);
    SelectClipRegion(&region, mode);
}

// --- clipping --------------------------------------------------------------------------------

namespace {
// The device box around the four transformed corners; under rotation a clip rectangle becomes this
// enclosing axis-aligned box.
TRect DeviceRect(const CairoCanvas& canvas, int32_t left, int32_t top, int32_t right,
                 int32_t bottom) {
    const TPoint corners[4] = {canvas.LogicalToDevice(TPoint{left, top}),
                               canvas.LogicalToDevice(TPoint{right, top}),
                               canvas.LogicalToDevice(TPoint{right, bottom}),
                               canvas.LogicalToDevice(TPoint{left, bottom})};
    TRect r{corners[0].X, corners[0].Y, corners[0].X, corners[0].Y};
    for (const TPoint& p : corners) {
        r.Left = std::min(r.Left, p.X);
        r.Top = std::min(r.Top, p.Y);
        r.Right = std::max(r.Right, p.X);
        r.Bottom = std::max(r.Bottom, p.Y);
    }
    return r;
}
} // namespace

void CairoCanvas::IntersectClipRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const TRegion region(DeviceRect(*this, left, top, right, bottom));
    SelectClipRegion(&region, RGN_AND);
}

void CairoCanvas::ExcludeClipRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const TRegion region(DeviceRect(*this, left, top, right, bottom));
    SelectClipRegion(&region, RGN_DIFF);
}

// RGN_COPY replaces the clip, and a null region removes it. The combining modes need a region, and
// a null one is ignored; ApplyClip runs in every case.
void CairoCanvas::SelectClipRegion(const TRegion* region, int32_t mode) {
    if (mode == RGN_COPY) {
        FState.HasClip = region != nullptr;
        FState.Clip = region ? *region : TRegion{};
    } else if (mode >= RGN_AND && mode <= RGN_DIFF && region) {
        // Without a clip the whole device is visible.
        TRegion current =
            FState.HasClip ? FState.Clip : TRegion(TRect{0, 0, FCaps.Width, FCaps.Height});
        current.Combine(*region, mode);
        FState.Clip = std::move(current);
        FState.HasClip = true;
    }
    ApplyClip();
}

// Offsets are in device pixels; without a clip there is nothing to move.
void CairoCanvas::OffsetClipRegion(int32_t dx, int32_t dy) {
    if (!FState.HasClip)
        return;
    FState.Clip.Offset(dx, dy);
    ApplyClip();
}

// False when there is no clip, leaving region untouched.
bool CairoCanvas::ClipRegion(TRegion& region) const {
    if (!FState.HasClip)
        return false;
    region = FState.Clip;
    return true;
}

// Rebuilds cairo's clip from the region on each change. An empty region still adds a rectangle, of
// zero size, so the clip is an empty area.
void CairoCanvas::ApplyClip() {
    cairo_reset_clip(FCairo);
    if (!FState.HasClip)
        return;
    for (const TRect& r : FState.Clip.Rects())
        cairo_rectangle(FCairo, r.Left, r.Top, r.Width(), r.Height());
    if (FState.Clip.IsEmpty())
        cairo_rectangle(FCairo, 0, 0, 0, 0);
    cairo_clip(FCairo);
}

// --- painting --------------------------------------------------------------------------------

void CairoCanvas::SetPath(const TPathOps& ops) {
    // A GDI device coordinate names a pixel centre; cairo's pixel centres are at +0.5.
    cairo_new_path(FCairo);
    for (const TPathOp& op : ops) {
        switch (op.Op) {
        case TPathOp::Move:
            cairo_move_to(FCairo, op.P[0] + 0.5, op.P[1] + 0.5);
            break;
        case TPathOp::Line:
            cairo_line_to(FCairo, op.P[0] + 0.5, op.P[1] + 0.5);
            break;
        case TPathOp::Curve:
            cairo_curve_to(FCairo, op.P[0] + 0.5, op.P[1] + 0.5, op.P[2] + 0.5, op.P[3] + 0.5,
                           op.P[4] + 0.5, op.P[5] + 0.5);
            break;
        case TPathOp::Close:
            cairo_close_path(FCairo);
            break;
        }
    }
}

// Opaque RGB from a colour reference.
void CairoCanvas::SetColorSource(TColorRef color) {
    cairo_set_source_rgb(FCairo, GetRValue(color) / 255.0, GetGValue(color) / 255.0,
                         GetBValue(color) / 255.0);
}

// Sets cairo's source for a fill and returns false only for a null brush. Pattern brushes with a
// bitmap become a repeating tile, hatched brushes an 8 x 8 tile, and anything else, a pattern
// brush without a bitmap included, the brush's plain colour.
bool CairoCanvas::SetBrushSource(const TLogBrush& brush) {
    if (brush.Style == BS_NULL)
        return false;
    const bool patterned =
        brush.Style == BS_PATTERN || brush.Style == BS_DIBPATTERN || brush.Style == BS_DIBPATTERNPT;
    if (patterned && brush.Pattern && !brush.Pattern->Empty()) {
        const Bitmap& image = *brush.Pattern;
        cairo_surface_t* tile =
            cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.Width(), image.Height());
        // A tile cairo cannot create falls back to the brush's plain colour.
        if (cairo_surface_status(tile) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(tile);
            SetColorSource(brush.Color);
            return true;
        }
        cairo_surface_flush(tile);
        auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(tile));
        const int stride = cairo_image_surface_get_stride(tile) / 4;
        // Copied row by row, as the bitmap and the tile have their own strides.
        for (int32_t y = 0; y < image.Height(); ++y)
            std::copy_n(image.ScanLine(y), image.Width(), data + size_t(y) * stride);
        cairo_surface_mark_dirty(tile);
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
        cairo_surface_destroy(tile);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
        cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
        cairo_matrix_t m;
        // The tile repeats from the brush origin, in device pixels.
        cairo_matrix_init_translate(&m, -FState.BrushOrg.X, -FState.BrushOrg.Y);
        cairo_pattern_set_matrix(pattern, &m);
        cairo_set_source(FCairo, pattern);
        cairo_pattern_destroy(pattern);
        return true;
    }
    // Non-hatched styles and hatch indices past HS_DIAGCROSS fill with the plain colour.
    if (brush.Style != BS_HATCHED || brush.Hatch > HS_DIAGCROSS) {
        SetColorSource(brush.Color);
        return true;
    }
    cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    cairo_surface_flush(tile);
    auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(tile));
    const int stride = cairo_image_surface_get_stride(tile) / 4;
    const uint32_t fore = ToPixel(brush.Color);
    // In transparent background mode the gaps of the hatch are fully transparent; in opaque mode
    // they take the background colour.
    const uint32_t back = FState.BkMode == OPAQUE ? ToPixel(FState.BkColor) : 0;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x)
            data[y * stride + x] = (kHatchPatterns[brush.Hatch][y] & (0x80 >> x)) ? fore : back;
    }
    cairo_surface_mark_dirty(tile);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
    cairo_surface_destroy(tile);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    // Device pixels to pattern cells: from the brush origin, shrunk by the hatch scale.
    const double f = FState.HatchScale;
    cairo_matrix_t m;
    // Each tile pixel covers f x f device pixels. Example: HatchScale 2 repeats the hatch every 16
    // device pixels, starting at the brush origin.
    cairo_matrix_init(&m, 1 / f, 0, 0, 1 / f, -FState.BrushOrg.X / f, -FState.BrushOrg.Y / f);
    cairo_pattern_set_matrix(pattern, &m);
    cairo_set_source(FCairo, pattern);
    cairo_pattern_destroy(pattern);
    return true;
}

// Records the ops while a path is open, fill or not; otherwise paints them. R2_NOP, or neither
// brush nor pen, paints nothing. Fill and stroke run inside one PaintWithRop, the pen after the
// brush, so the whole shape meets the destination once through the ROP2 table.
void CairoCanvas::Draw(const TPathOps& ops, bool fill, bool stroke) {
    if (ops.empty())
        return;
    if (FInPath) {
        FPath.insert(FPath.end(), ops.begin(), ops.end());
        return;
    }
    if (FState.Rop2 == R2_NOP)
        return;
    const bool hasBrush = fill && FState.Brush.Style != BS_NULL;
    const bool hasPen = stroke && (FState.Pen.Style & PS_STYLE_MASK) != PS_NULL;
    if (!hasBrush && !hasPen)
        return;
    PaintWithRop(
        Rop2Table(FState.Rop2),
        [&] {
            if (hasBrush)
                FillOps(ops, FState.Brush);
            if (hasPen)
                StrokeOps(ops);
        },
        false);
}

void CairoCanvas::FillOps(const TPathOps& ops, const TLogBrush& brush) {
    if (!SetBrushSource(brush))
        return;
    SetPath(ops);
    // ALTERNATE fills with the even-odd rule, WINDING with cairo's winding rule.
    cairo_set_fill_rule(FCairo, FState.PolyFillMode == WINDING ? CAIRO_FILL_RULE_WINDING
                                                               : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(FCairo);
}

void CairoCanvas::StrokeOps(const TPathOps& ops) {
    const TLogPen& pen = FState.Pen;
    const bool geometric = (pen.Style & PS_TYPE_MASK) == PS_GEOMETRIC;
    const double width = pen.Width * LineScale();
    // The pen width in device pixels picks the method: up to 1.5 pixels the pixel rasteriser,
    // unless the pen is geometric and wider than 1. Example at LineScale 1.181: a cosmetic width 1
    // gives 1.181 and stays thin, a geometric width 1 goes to StrokeWide. A width of 0 is always
    // thin.
    if (width <= 1.5 && !(geometric && width > 1))
        StrokeCosmetic(ops);
    else
        StrokeWide(ops, width);
}

// Traces the ops into one-pixel runs and then fills them as rectangles; each Move restarts the
// dash phase, which otherwise runs on from segment to segment.
void CairoCanvas::StrokeCosmetic(const TPathOps& ops) {
    const std::vector<int32_t> style = CosmeticDashPattern(FState.Pen);
    TPixelRuns runs;
    int64_t styleStep = 0;
    double startX = 0, startY = 0, curX = 0, curY = 0;
    bool have = false;
    const double width = FCaps.Width, height = FCaps.Height;
    auto moveTo = [&](double x, double y) {
        curX = startX = x;
        curY = startY = y;
        have = true;
        styleStep = 0;
    };
    auto lineTo = [&](double x, double y) {
        if (have)
            RasteriseClipped(curX, curY, x, y, width, height, style, styleStep, runs);
        curX = x;
        curY = y;
    };
    auto close = [&] { lineTo(startX, startY); };

    const bool curved = std::any_of(ops.begin(), ops.end(),
                                    [](const TPathOp& op) { return op.Op == TPathOp::Curve; });
    // Polyline points are whole pixels already; nearbyint rounds those that are not, such as the
    // corners of rotated shapes.
    if (!curved) {
        // Straight segments go to the rasteriser as they are, whatever their size.
        for (const TPathOp& op : ops) {
            switch (op.Op) {
            case TPathOp::Move:
                moveTo(std::nearbyint(op.P[0]), std::nearbyint(op.P[1]));
                break;
            case TPathOp::Line:
                lineTo(std::nearbyint(op.P[0]), std::nearbyint(op.P[1]));
                break;
            default:
                // Close draws the segment back to the figure's start.
                close();
                break;
            }
        }
    } else {
        // Curves are flattened by cairo first.
        cairo_save(FCairo);
        // Flattening under the identity matrix with a tolerance of a quarter pixel gives line ends
        // in device space. SetPath added half a pixel, so the floor returns the nearest pixel,
        // halves rounding up. The path is cleared before cairo_restore, which does not restore it.
        cairo_identity_matrix(FCairo);
        cairo_set_tolerance(FCairo, 0.25);
        SetPath(ops);
        cairo_path_t* flat = cairo_copy_path_flat(FCairo);
        cairo_new_path(FCairo);
        cairo_restore(FCairo);
        // Steps over cairo's path data by each record's header length; the point of a move or line
        // follows its header.
        for (int i = 0; i < flat->num_data; i += flat->data[i].header.length) {
            const cairo_path_data_t& d = flat->data[i];
            switch (d.header.type) {
            case CAIRO_PATH_MOVE_TO:
                moveTo(std::floor(flat->data[i + 1].point.x),
                       std::floor(flat->data[i + 1].point.y));
                break;
            case CAIRO_PATH_LINE_TO:
                lineTo(std::floor(flat->data[i + 1].point.x),
                       std::floor(flat->data[i + 1].point.y));
                break;
            case CAIRO_PATH_CLOSE_PATH:
                close();
                break;
            default:
                break;
            }
        }
        cairo_path_destroy(flat);
    }

    // Gaps are painted in the background colour first, and only in opaque mode; the dashes go on
    // top in the pen colour.
    if (!runs.Off.empty() && FState.BkMode == OPAQUE) {
        SetColorSource(FState.BkColor);
        for (const TRect& r : runs.Off)
            cairo_rectangle(FCairo, r.Left, r.Top, r.Width(), r.Height());
        cairo_fill(FCairo);
    }
    SetColorSource(FState.Pen.Color);
    for (const TRect& r : runs.On)
        cairo_rectangle(FCairo, r.Left, r.Top, r.Width(), r.Height());
    cairo_fill(FCairo);
}

// Non-geometric pens drawn wide get round caps and joins and no dashes. Geometric pens take cap,
// join and dashes from their style.
void CairoCanvas::StrokeWide(const TPathOps& ops, double width) {
    const TLogPen& pen = FState.Pen;
    const bool geometric = (pen.Style & PS_TYPE_MASK) == PS_GEOMETRIC;
    cairo_line_cap_t cap = CAIRO_LINE_CAP_ROUND;
    cairo_line_join_t join = CAIRO_LINE_JOIN_ROUND;
    if (geometric) {
        switch (pen.Style & PS_ENDCAP_MASK) {
        case PS_ENDCAP_SQUARE:
            cap = CAIRO_LINE_CAP_SQUARE;
            break;
        case PS_ENDCAP_FLAT:
            cap = CAIRO_LINE_CAP_BUTT;
            break;
        default:
            break;
        }
        switch (pen.Style & PS_JOIN_MASK) {
        case PS_JOIN_BEVEL:
            join = CAIRO_LINE_JOIN_BEVEL;
            break;
        case PS_JOIN_MITER:
            join = CAIRO_LINE_JOIN_MITER;
            break;
        default:
            break;
        }
        // Dashes of a geometric pen scale with its width.
        std::vector<double> dashes;
        // Built-in dashes are multiples of the pen width; user entries are logical lengths,
        // divided by the pen width here so that the multiplication below takes them to device
        // pixels. Example: a dash style at device width 4 gives {12, 4}.
        switch (pen.Style & PS_STYLE_MASK) {
        case PS_DASH:
            dashes = {3, 1};
            break;
        case PS_DOT:
            dashes = {1, 1};
            break;
        case PS_DASHDOT:
            dashes = {3, 1, 1, 1};
            break;
        case PS_DASHDOTDOT:
            dashes = {3, 1, 1, 1, 1, 1};
            break;
        case PS_USERSTYLE:
            for (uint32_t v : pen.UserStyle)
                dashes.push_back(std::max(1u, v) / std::max(1.0, double(pen.Width)));
            break;
        default:
            break;
        }
        for (double& d : dashes)
            d *= width;
        // Round and square caps grow each dash; GDI's dashes keep their length.
        if (cap != CAIRO_LINE_CAP_BUTT) {
            // A round or square cap adds half the width at each end of a dash, so each dash is
            // shortened and each gap lengthened by the width, and lengths below zero become zero.
            // Example: width 4 turns {12, 4} into {8, 8}, and a dot {4, 4} into {0, 8}, a capped
            // dot every 8 pixels.
            for (size_t i = 0; i < dashes.size(); ++i)
                dashes[i] += (i % 2 == 0) ? -width : width;
            for (double& d : dashes)
                d = std::max(d, 0.0);
        }
        cairo_set_dash(FCairo, dashes.data(), int(dashes.size()), 0);
    } else {
        cairo_set_dash(FCairo, nullptr, 0, 0);
    }
    SetColorSource(pen.Color);
    SetPath(ops);
    cairo_set_line_width(FCairo, width);
    cairo_set_line_cap(FCairo, cap);
    cairo_set_line_join(FCairo, join);
    cairo_set_miter_limit(FCairo, FState.MiterLimit);
    cairo_stroke(FCairo);
    // Dashes are reset after the stroke, so later strokes start solid.
    cairo_set_dash(FCairo, nullptr, 0, 0);
}

// Paints through a ROP truth table with index bits pattern 4, source 2, destination 1. Tables
// equal to a plain paint take shortcuts: 0xF0 sets bits 4 to 7 and yields the pattern, 0xCC sets
// bits 2, 3, 6 and 7 and yields the source, and 0xAA yields the destination, so nothing is
// painted. usesPattern says which of the two the painted colour stands for.
void CairoCanvas::PaintWithRop(uint32_t table, const std::function<void()>& paint,
                               bool usesPattern) {
    table &= 0xFF;
    if (table == 0xF0 && usesPattern) {
        paint(); // PATCOPY
        return;
    }
    if (table == 0xCC && !usesPattern) {
        paint();
        return;
    }
    if (table == 0xAA)
        return; // destination unchanged
    int32_t stride = 0;
    // PixelAccess gives the surface's 32-bit pixels with their stride in pixels, or null when the
    // surface has no pixels to combine with.
    uint32_t* pixels = PixelAccess(stride);
    if (!pixels) {
        // A vector surface has no pixels to combine with. The common bitwise modes have blend
        // operators that agree with them on black and white (AND ~ multiply, OR ~ lighten,
        // XOR ~ difference); anything else is drawn as a plain copy.
        cairo_operator_t blend = CAIRO_OPERATOR_OVER;
        // 0x88 sets bits 3 and 7, s & d; 0xEE gives s | d; 0x66 gives s ^ d.
        switch (table) {
        case 0x88:
            blend = CAIRO_OPERATOR_MULTIPLY;
            break;
        case 0xEE:
            blend = CAIRO_OPERATOR_LIGHTEN;
            break;
        case 0x66:
            blend = CAIRO_OPERATOR_DIFFERENCE;
            break;
        default:
            paint();
            return;
        }
        // The painting goes into a group, which is then composited with the blend operator; the
        // operator is set back to OVER afterwards.
        cairo_push_group(FCairo);
        paint();
        cairo_pop_group_to_source(FCairo);
        cairo_set_operator(FCairo, blend);
        cairo_paint(FCairo);
        cairo_set_operator(FCairo, CAIRO_OPERATOR_OVER);
        return;
    }
    // With pixels, the painting goes into a group surface, and each pixel it touched (alpha not 0)
    // is combined with the device pixel through the table; untouched pixels and those outside the
    // device keep their value. The result is opaque.
    cairo_push_group_with_content(FCairo, CAIRO_CONTENT_COLOR_ALPHA);
    paint();
    cairo_pattern_t* group = cairo_pop_group(FCairo);
    cairo_surface_t* drawn = nullptr;
    if (cairo_pattern_get_surface(group, &drawn) == CAIRO_STATUS_SUCCESS &&
        cairo_surface_get_type(drawn) == CAIRO_SURFACE_TYPE_IMAGE) {
        // Both surfaces are flushed before their memory is read or written, and the device surface
        // is marked dirty after, so cairo sees the new pixels.
        cairo_surface_flush(drawn);
        cairo_surface_flush(FSurface);
        double offsetX = 0, offsetY = 0;
        cairo_surface_get_device_offset(drawn, &offsetX, &offsetY);
        const int w = cairo_image_surface_get_width(drawn);
        const int h = cairo_image_surface_get_height(drawn);
        const int drawnStride = cairo_image_surface_get_stride(drawn) / 4;
        const auto* src = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(drawn));
        // The group's device offset places it on the device: its pixel (x, y) lies on device pixel
        // (x + ox, y + oy).
        const int ox = -int(offsetX), oy = -int(offsetY);
        for (int y = 0; y < h; ++y) {
            const int ty = y + oy;
            if (ty < 0 || ty >= FCaps.Height)
                continue;
            for (int x = 0; x < w; ++x) {
                const int tx = x + ox;
                const uint32_t s = src[size_t(y) * drawnStride + x];
                if ((s >> 24) == 0 || tx < 0 || tx >= FCaps.Width)
                    continue;
                uint32_t& d = pixels[size_t(ty) * stride + tx];
                // The drawn colour stands for the pen in ROP2 and for the source in blits.
                d = 0xFF000000u | (ApplyTruthTable(table, s, s, d) & 0xFFFFFF);
            }
        }
        cairo_surface_mark_dirty(FSurface);
    }
    cairo_pattern_destroy(group);
}

// --- bitmaps ---------------------------------------------------------------------------------

void CairoCanvas::PaintSource(const TRect& dest, const TPixelView& source, const TRect& sourceRect,
                              bool maskColor, TColorRef transparentColor) {
    // A missing or malformed source draws nothing; the source rectangle is clamped to the bitmap
    // first.
    if (!source.Pixels || source.Width <= 0 || source.Height <= 0 || source.Stride < source.Width)
        return;
    TRect src = sourceRect;
    src.Left = std::clamp(src.Left, 0, source.Width);
    src.Right = std::clamp(src.Right, 0, source.Width);
    src.Top = std::clamp(src.Top, 0, source.Height);
    src.Bottom = std::clamp(src.Bottom, 0, source.Height);
    if (src.IsEmpty())
        return;
    // Copy the part we need so cairo never sees the caller's memory after we return.
    cairo_surface_t* image =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, src.Width(), src.Height());
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return;
    }
    cairo_surface_flush(image);
    auto* out = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(image));
    const int outStride = cairo_image_surface_get_stride(image) / 4;
    // With maskColor, source pixels of the key colour become fully transparent; every other pixel
    // is made opaque, whatever its top byte.
    const uint32_t key = ToPixel(transparentColor) & 0xFFFFFF;
    for (int32_t y = 0; y < src.Height(); ++y) {
        const uint32_t* row = source.Pixels + size_t(src.Top + y) * source.Stride + src.Left;
        for (int32_t x = 0; x < src.Width(); ++x) {
            const uint32_t p = row[x] & 0xFFFFFF;
            out[size_t(y) * outStride + x] = (maskColor && p == key) ? 0 : (0xFF000000u | p);
        }
    }
    cairo_surface_mark_dirty(image);

    double x0, y0, x1, y1;
    ToDevice(dest.Left, dest.Top, x0, y0);
    ToDevice(dest.Right, dest.Bottom, x1, y1);
    x0 = std::nearbyint(x0);
    y0 = std::nearbyint(y0);
    x1 = std::nearbyint(x1);
    y1 = std::nearbyint(y1);
    // A destination flat on either axis draws nothing. A destination with swapped corners gives a
    // negative scale, which draws the image mirrored.
    if (x0 == x1 || y0 == y1) {
        cairo_surface_destroy(image);
        return;
    }
    cairo_save(FCairo);
    cairo_translate(FCairo, x0, y0);
    // The image is scaled onto the destination. Example: 100 source pixels onto a destination 200
    // pixels wide scale by 2.
    cairo_scale(FCairo, (x1 - x0) / src.Width(), (y1 - y0) / src.Height());
    cairo_set_source_surface(FCairo, image, 0, 0);
    cairo_pattern_t* pattern = cairo_get_source(FCairo);
    // PAD continues the edge pixels beyond the image, so filtering at the border does not fade to
    // transparent; HALFTONE mode asks for smooth filtering, the others for the nearest pixel.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, FState.StretchBltMode == HALFTONE ? CAIRO_FILTER_GOOD
                                                                        : CAIRO_FILTER_NEAREST);
    cairo_rectangle(FCairo, 0, 0, src.Width(), src.Height());
    cairo_fill(FCairo);
    cairo_restore(FCairo);
    cairo_surface_destroy(image);
}

void CairoCanvas::StretchBlt(const TRect& dest, const TPixelView& source, const TRect& sourceRect,
                             uint32_t rop) {
    // The ROP3 table sits in bits 16 to 23. The source matters when an entry with the source bit
    // set differs from the one without it: bits 2, 3, 6 and 7 shifted down are compared with bits
    // 0, 1, 4 and 5. Example: 0xF0 gives 0x30 on both sides and goes to PatBlt, while 0xCC gives
    // 0x33 against 0x00 and is drawn from the source.
    const uint32_t table = (rop >> 16) & 0xFF;
    const bool usesSource = ((table >> 2) & 0x33) != (table & 0x33);
    if (!usesSource) {
        PatBlt(dest, rop);
        return;
    }
    // Only the source is painted, so the truth table sees its colour for both pattern and source.
    PaintWithRop(
        table, [&] { PaintSource(dest, source, sourceRect, false, 0); }, false);
}

void CairoCanvas::PatBlt(const TRect& dest, uint32_t rop) {
    const uint32_t table = (rop >> 16) & 0xFF;
    if (table == 0xAA)
        return;
    TLogBrush brush = FState.Brush;
    uint32_t effective = table;
    // BLACKNESS and WHITENESS paint a solid black or white brush as a pattern copy. DSTINVERT's
    // table, 0x55, sets bits 0, 2, 4 and 6 and gives ~d whatever the pattern, so any solid brush
    // will do.
    if (table == 0x00 || table == 0xFF) { // BLACKNESS, WHITENESS
        brush = TLogBrush{BS_SOLID, table ? 0xFFFFFFu : 0u, 0};
        effective = 0xF0;
    } else if (table == 0x55) { // DSTINVERT: the pattern does not matter
        brush = TLogBrush{BS_SOLID, 0, 0};
    }
    // A null brush paints nothing.
    if (brush.Style == BS_NULL)
        return;
    // The brush's colour stands for the pattern in the truth table.
    PaintWithRop(
        effective, [&] { FillRect(dest, brush); }, true);
}

void CairoCanvas::TransparentBlt(const TRect& dest, const TPixelView& source,
                                 const TRect& sourceRect, TColorRef transparentColor) {
    // A plain source copy, 0xCC, with the key colour left transparent, drawn without reading the
    // destination.
    PaintWithRop(
        0xCC, [&] { PaintSource(dest, source, sourceRect, true, transparentColor); }, false);
}

void CairoCanvas::GradientFill(const TRect& rect, TColorRef startColor, TColorRef endColor,
                               uint32_t mode) {
    // The rectangle is normalised and rounded in device space, and an empty one draws nothing.
    // GRADIENT_FILL_RECT_V runs the colours from top to bottom, any other mode from left to right.
    // Example: columns 0 to 10 put the stops at 0.5 and 9.5, the centres of the first and last
    // column. The fill uses no ROP2 mode and no path recording.
    double x0, y0, x1, y1;
    ToDevice(rect.Left, rect.Top, x0, y0);
    ToDevice(rect.Right, rect.Bottom, x1, y1);
    if (x0 > x1)
        std::swap(x0, x1);
    if (y0 > y1)
        std::swap(y0, y1);
    x0 = std::nearbyint(x0);
    x1 = std::nearbyint(x1);
    y0 = std::nearbyint(y0);
    y1 = std::nearbyint(y1);
    if (x1 <= x0 || y1 <= y0)
        return;
    // The first and last pixel row or column carry exactly the two colours.
    cairo_pattern_t* pattern = mode == GRADIENT_FILL_RECT_V
                                   ? cairo_pattern_create_linear(0, y0 + 0.5, 0, y1 - 0.5)
                                   : cairo_pattern_create_linear(x0 + 0.5, 0, x1 - 0.5, 0);
    auto stop = [&](double at, TColorRef c) {
        cairo_pattern_add_color_stop_rgb(pattern, at, GetRValue(c) / 255.0, GetGValue(c) / 255.0,
                                         GetBValue(c) / 255.0);
    };
    stop(0, startColor);
    stop(1, endColor);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_set_source(FCairo, pattern);
    cairo_pattern_destroy(pattern);
    cairo_rectangle(FCairo, x0, y0, x1 - x0, y1 - y0);
    cairo_fill(FCairo);
}

} // namespace korvex
