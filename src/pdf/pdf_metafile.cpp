/*
 * Replays an enhanced metafile as PDF content-stream operators on a TppPDFCanvas, fitted into a
 * box given in points. ReplayMetafileToPDF parses the bytes with EmfReader, wraps the output in
 * its own q/Q and hands the records to TppMetaGraphicsPDF::Play. Play sends each record through a
 * fresh RecordReplay, whose handlers either update the shared TState (pen, brush, font, world
 * transform, map mode, extents, current point, open clips) or write path and paint operators, with
 * every coordinate passing through Map. The header record sizes the object table and sets the
 * frame-to-box scale that Map uses. Every "q" written is counted in FDepth so that Play can close
 * any left open, and records that were not played end up in the error log returned as Unhandled.
 */
#include "pdf/pdf_metafile.h"
#include "platform/core/units.h"

#include "pdf/fonts/pdf_font_manager.h"
#include "pdf/pdf_images.h"

#include "platform/canvas/raster_canvas.h"
#include "platform/core/errors.h"
#include "platform/core/text.h"
#include "platform/font/font_face.h"
#include "platform/image/bitmap.h"
#include "platform/image/dib.h"

#include <algorithm>
#include <cmath>

namespace korvex {

namespace {

using U = TppPDFUtils;

constexpr uint32_t kNoOpRop = 0x00AA0029; // destination unchanged
// Raster operations for a blit without source bitmap that paint the destination plain black or
// plain white; any other operation falls back to the brush colour.
constexpr uint32_t kBlackness = 0x00000042;
constexpr uint32_t kWhiteness = 0x00FF0062;
// Low four bits of a pen style that mark a pen as drawing nothing; both pen-creating handlers
// compare against it.
constexpr uint32_t kNullPenStyle = 5;
// Brush style of a brush that paints nothing; it also makes an extended pen clear.
constexpr uint32_t kNullBrushStyle = 1;
// Fill mode that selects the even-odd operators ("f*", "B*"); any other value fills by nonzero
// winding.
constexpr uint32_t kAlternate = 1;
// Region mode of EXTSELECTCLIPRGN that replaces the clip: clips opened at the current level are
// closed before the new one opens.
constexpr uint32_t kRgnCopy = 5;
// kTaCenter and kTaBaseline span two bits each, so Text tests them by equality after masking;
// kTaCenter is checked before kTaRight, because the right bit alone is part of the centre value.
constexpr uint32_t kTaUpdateCP = 1, kTaRight = 2, kTaCenter = 6, kTaBottom = 8, kTaBaseline = 24;
// Length of a cubic Bezier handle as a fraction of the radius for a quarter of a circle, 4/3 (sqrt
// 2 - 1); ROUNDRECT and ELLIPSE scale it by each radius.
constexpr double kKappa = 0.5522847498;
// Arc direction value for which ArcRecord makes the sweep negative.
constexpr uint32_t kClockwise = 2;
constexpr double kTwoPi = 2 * M_PI;

// A number in the canvas's own number format, used for every coordinate written here.
std::string N(double value) {
    return TppPDFCanvas::Num(value);
}

// Row-vector convention as in Map (x' = x M11 + y M21 + Dx). Example: a moves by Dx = 10, b scales
// by 2; r.M11 = 2 and r.Dx = 20, so x = 1 goes to 1 * 2 + 20 = 22, the same as 11 through a and
// then 22 through b.
EmfXForm Multiply(const EmfXForm& a, const EmfXForm& b) {
    // a then b
    EmfXForm r;
    r.M11 = a.M11 * b.M11 + a.M12 * b.M21;
    r.M12 = a.M11 * b.M12 + a.M12 * b.M22;
    r.M21 = a.M21 * b.M11 + a.M22 * b.M21;
    r.M22 = a.M21 * b.M12 + a.M22 * b.M22;
    r.Dx = a.Dx * b.M11 + a.Dy * b.M21 + b.Dx;
    r.Dy = a.Dx * b.M12 + a.Dy * b.M22 + b.Dy;
    return r;
}

// A point of the ellipse at a parametric angle; y runs downwards, so growing angles go
// counter-clockwise on the page.
struct TEllipsePoint {
    double X, Y;
};
TEllipsePoint OnEllipse(double cx, double cy, double rx, double ry, double angle) {
    return {cx + rx * std::cos(angle), cy - ry * std::sin(angle)};
}

// The parametric angle where the ray from the centre through (x, y) meets the ellipse. Written
// without dividing by the radii so that a flat box gives a flat arc instead of NaN.
double RayAngle(double cx, double cy, double rx, double ry, double x, double y) {
    // Example: centre (0, 0), rx = 2, ry = 1, point (0, -1), which lies above the centre because y
    // runs down: atan2(2, 0) = pi/2, and OnEllipse at pi/2 gives (0, -1) back.
    return std::atan2(-(y - cy) * rx, (x - cx) * ry);
}

// A position for the cached current point, kept inside the coordinate range.
EmfPoint ToPoint(double x, double y) {
    // Used for the current point after arcs, which is then held in whole units.
    return {RoundToInt32(x), RoundToInt32(y)};
}

// The low four bits choose the dash pattern. Any value not listed, including the null style, maps
// to solid; a null pen never reaches here, because it is marked Clear and not stroked.
TPenStyle PenStyle(uint32_t style) {
    switch (style & 0x0F) {
    case 1:
        return TPenStyle::psDash;
    case 2:
        return TPenStyle::psDot;
    case 3:
        return TPenStyle::psDashDot;
    case 4:
        return TPenStyle::psDashDotDot;
    default:
        return TPenStyle::psSolid;
    }
}

} // namespace

// The box is in points from the page's top-left corner; Map turns it into PDF's bottom-up
// coordinates.
TppMetaGraphicsPDF::TppMetaGraphicsPDF(TppPDFCanvas& canvas, const TppPDFRenderContext& context,
                                       double left, double top, double width, double height)
    : FCanvas(canvas), FContext(context), FLeft(left), FTop(top), FWidth(width), FHeight(height) {}

void TppMetaGraphicsPDF::Header(const EmfHeaderRecord& header) {
    // At least one entry, so index zero is always a valid slot; handles past the table are ignored
    // by Select and by the create handlers.
    FObjects.assign(std::max<size_t>(header.Handles, 1), TObject{});
    // A header with a non-positive size leaves the density, origin and scale members as they were,
    // because the frame could not be converted.
    if (header.Millimeters.Cx <= 0 || header.Millimeters.Cy <= 0 || header.Device.Cx <= 0 ||
        header.Device.Cy <= 0)
        return;
    // Device pixels per millimetre. Example: 1920 pixels over 508 mm gives 3.78.
    const double px = double(header.Device.Cx) / header.Millimeters.Cx;
    const double py = double(header.Device.Cy) / header.Millimeters.Cy;
    // Frame is in hundredths of a millimetre. Example: a frame from 0 to 10000 (100 mm) at 3.78
    // px/mm is 378 pixels; for a 150-point box FScaleX becomes 150 / 378, about 0.397 points per
    // device pixel.
    const double frameWidth = (double(header.Frame.Right) - header.Frame.Left) / 100.0 * px;
    const double frameHeight = (double(header.Frame.Bottom) - header.Frame.Top) / 100.0 * py;
    if (frameWidth <= 0 || frameHeight <= 0)
        return;
    FPxPerMmX = px;
    FPxPerMmY = py;
    // The frame's top-left corner in device pixels. Map subtracts it, so that corner lands on the
    // box's top-left corner.
    FOriginX = std::trunc(header.Frame.Left / 100.0 * px);
    FOriginY = std::trunc(header.Frame.Top / 100.0 * py);
    FScaleX = FWidth / frameWidth;
    FScaleY = FHeight / frameHeight;
}

void TppMetaGraphicsPDF::PageScale(double& sx, double& sy) const {
    // Device pixels per logical unit: fixed for the metric and English modes (whose y axis
    // points upwards), from the extents for the two scalable modes.
    sx = 1, sy = 1;
    // MM_TEXT and unknown modes keep one device pixel per logical unit.
    switch (FState.MapMode) {
    case MM_LOMETRIC:
        // Example: a unit of 0.1 mm at 3.78 px/mm is 0.378 pixels; sy is negative because these
        // modes count y upwards.
        sx = FPxPerMmX * 0.1, sy = -FPxPerMmY * 0.1;
        break;
    case MM_HIMETRIC:
        sx = FPxPerMmX * 0.01, sy = -FPxPerMmY * 0.01;
        break;
    case MM_LOENGLISH:
        sx = FPxPerMmX * 0.254, sy = -FPxPerMmY * 0.254;
        break;
    case MM_HIENGLISH:
        sx = FPxPerMmX * 0.0254, sy = -FPxPerMmY * 0.0254;
        break;
    case MM_TWIPS:
        // A twip is 1/1440 inch, so the inch length in millimetres is divided by 1440.
        sx = FPxPerMmX * kMillimetresPerInch / 1440, sy = -FPxPerMmY * kMillimetresPerInch / 1440;
        break;
    case MM_ISOTROPIC:
    case MM_ANISOTROPIC:
        // A zero window extent would divide by zero, so the scale stays 1:1.
        if (FState.WindowExt.X != 0 && FState.WindowExt.Y != 0) {
            sx = double(FState.ViewportExt.X) / FState.WindowExt.X;
            sy = double(FState.ViewportExt.Y) / FState.WindowExt.Y;
            if (FState.MapMode == MM_ISOTROPIC) {
                // Equal units on both axes: the smaller scale wins, each keeps its sign.
                const double m = std::min(std::abs(sx), std::abs(sy));
                sx = std::copysign(m, sx);
                sy = std::copysign(m, sy);
            }
        }
        break;
    default:
        break;
    }
}

// Chain for every drawn coordinate: the world transform, then the window-to-viewport mapping into
// device pixels, then the offset from the frame origin scaled into the box, with y flipped against
// the page height because PDF y grows upwards. Any change here moves all output.
void TppMetaGraphicsPDF::Map(double x, double y, double& px, double& py) const {
    const EmfXForm& w = FState.World;
    const double wx = w.M11 * x + w.M21 * y + w.Dx;
    const double wy = w.M12 * x + w.M22 * y + w.Dy;
    double sx, sy;
    PageScale(sx, sy);
    const double dx = (wx - FState.WindowOrg.X) * sx + FState.ViewportOrg.X;
    const double dy = (wy - FState.WindowOrg.Y) * sy + FState.ViewportOrg.Y;
    px = FLeft + (dx - FOriginX) * FScaleX;
    py = FCanvas.PageHeight() - (FTop + (dy - FOriginY) * FScaleY);
}

// A direction or length without position: mapping the origin too and subtracting cancels every
// translation. Text uses it for font size and baseline direction.
void TppMetaGraphicsPDF::MapVector(double x, double y, double& px, double& py) const {
    double x0, y0;
    Map(0, 0, x0, y0);
    Map(x, y, px, py);
    px -= x0;
    py -= y0;
}

// "x y" of the mapped point, ready to be followed by a path operator.
std::string TppMetaGraphicsPDF::Point(double x, double y) const {
    double px, py;
    Map(x, y, px, py);
    return N(px) + " " + N(py);
}

// Example: identity world, MM_TEXT, FScaleX = FScaleY = 0.5 give det = 0.25 and a factor of 0.5,
// so a 4-unit pen is 2 points wide. Unequal axis scales give their geometric mean.
double TppMetaGraphicsPDF::LengthX(double v) const {
    // A length keeps the mean scale of the whole mapping (the root of its determinant).
    const EmfXForm& w = FState.World;
    double sx, sy;
    PageScale(sx, sy);
    const double det =
        (double(w.M11) * w.M22 - double(w.M12) * w.M21) * sx * sy * FScaleX * FScaleY;
    return std::abs(v) * std::sqrt(std::abs(det));
}

// The pen width is at least one logical unit, so a zero-width pen still gets a mapped width.
void TppMetaGraphicsPDF::SelectPenAndBrush(bool usePen, bool useBrush) {
    if (useBrush && !FState.Brush.Clear)
        FCanvas.SelectBrush(TColor(FState.Brush.Color));
    if (usePen) {
        // A figure without pen is outlined in its brush colour.
        if (FState.Pen.Clear)
            FCanvas.SelectPen(TColor(FState.Brush.Color), TPenStyle::psSolid, 0);
        else
            FCanvas.SelectPen(TColor(FState.Pen.Color), PenStyle(FState.Pen.Style),
                              LengthX(std::max(FState.Pen.Width, 1.0)));
    }
}

// Inside a path it writes nothing, so the segments stay open for FILLPATH, STROKEPATH or
// SELECTCLIPPATH. Example: a closed figure with visible pen and brush in the alternate fill mode
// gives "B*"; an open figure never fills, and "n" ends a path with nothing visible.
void TppMetaGraphicsPDF::Paint(bool closed) {
    if (FInPath)
        return;
    const bool pen = !FState.Pen.Clear, brush = closed && !FState.Brush.Clear;
    const bool evenOdd = FState.FillMode == kAlternate;
    if (pen && brush)
        FCanvas.WriteLine(evenOdd ? "B*" : "B");
    else if (brush)
        FCanvas.WriteLine(evenOdd ? "f*" : "f");
    else if (pen)
        FCanvas.WriteLine("S");
    else
        FCanvas.WriteLine("n");
}

// Selects the colour as the canvas brush without touching FState.Brush, and fills without a
// stroke. An unrotated world gives one "re" from the smaller corner, since the mapping may flip
// either axis; with rotation or shear the four mapped corners are written instead.
void TppMetaGraphicsPDF::FillRect(const EmfRect& r, uint32_t color) {
    FCanvas.SelectBrush(TColor(color));
    const EmfXForm& w = FState.World;
    if (w.M12 == 0 && w.M21 == 0) {
        double x0, y0, x1, y1;
        Map(r.Left, r.Top, x0, y0);
        Map(r.Right, r.Bottom, x1, y1);
        FCanvas.WriteLine(N(std::min(x0, x1)) + " " + N(std::min(y0, y1)) + " " +
                          N(std::abs(x1 - x0)) + " " + N(std::abs(y1 - y0)) + " re");
    } else {
        FCanvas.WriteLine(Point(r.Left, r.Top) + " m");
        FCanvas.WriteLine(Point(r.Right, r.Top) + " l");
        FCanvas.WriteLine(Point(r.Right, r.Bottom) + " l");
        FCanvas.WriteLine(Point(r.Left, r.Bottom) + " l");
        FCanvas.WriteLine("h");
    }
    FCanvas.WriteLine("f");
}

// A figure that would show nothing (no pen, and no fill or a clear brush) is left out before
// anything is selected; otherwise the current point ends on the last vertex.
void TppMetaGraphicsPDF::Polygon(const std::vector<EmfPoint>& points, bool closed, bool fill) {
    if (points.empty())
        return;
    if (!FInPath) {
        if (FState.Pen.Clear && (!fill || FState.Brush.Clear))
            return;
        SelectPenAndBrush(true, fill);
    }
    FCanvas.WriteLine(Point(points[0].X, points[0].Y) + " m");
    for (size_t i = 1; i < points.size(); ++i)
        FCanvas.WriteLine(Point(points[i].X, points[i].Y) + " l");
    if (closed)
        FCanvas.WriteLine("h");
    FState.Current = points.back();
    Paint(fill);
}

void TppMetaGraphicsPDF::ArcCurves(double cx, double cy, double rx, double ry, double from,
                                   double sweep) {
    // One curve per quarter turn at most; its handles are 4/3 tan(quarter of its angle) along
    // the tangents, which keeps the curve within a fraction of a thousandth of the radius.
    const int segments = std::max(1, int(std::ceil(std::abs(sweep) / (M_PI / 2) - 1e-9)));
    const double step = sweep / segments;
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    double t0 = from;
    for (int i = 0; i < segments; ++i) {
        // Each end angle is taken from `from`, so rounding errors do not build up over the
        // segments.
        const double t1 = from + step * (i + 1);
        const TEllipsePoint p0 = OnEllipse(cx, cy, rx, ry, t0);
        const TEllipsePoint p1 = OnEllipse(cx, cy, rx, ry, t1);
        // Tangent of the ellipse: derivative of (rx cos t, -ry sin t).
        const double d0x = -rx * std::sin(t0), d0y = -ry * std::cos(t0);
        const double d1x = -rx * std::sin(t1), d1y = -ry * std::cos(t1);
        // Control points sit k times the tangent past the start and before the end; a negative
        // step makes k negative, so the handles follow the direction of travel.
        FCanvas.WriteLine(Point(p0.X + k * d0x, p0.Y + k * d0y) + " " +
                          Point(p1.X - k * d1x, p1.Y - k * d1y) + " " + Point(p1.X, p1.Y) + " c");
        t0 = t1;
    }
}

// Shared by ARCTO and ANGLEARC: a straight line from the current point to the arc's start, then
// the arc, stroked only. Inside a path no "m" is written, so they extend the open figure. The
// current point moves to the arc's end even when a clear pen draws nothing.
void TppMetaGraphicsPDF::ArcFromCurrent(double cx, double cy, double rx, double ry, double from,
                                        double sweep) {
    const TEllipsePoint start = OnEllipse(cx, cy, rx, ry, from);
    const TEllipsePoint end = OnEllipse(cx, cy, rx, ry, from + sweep);
    bool draw = FInPath;
    if (!FInPath && !FState.Pen.Clear) {
        SelectPenAndBrush(true, false);
        FCanvas.WriteLine(Point(FState.Current.X, FState.Current.Y) + " m");
        draw = true;
    }
    if (draw) {
        FCanvas.WriteLine(Point(start.X, start.Y) + " l");
        ArcCurves(cx, cy, rx, ry, from, sweep);
        Paint(false);
    }
    FState.Current = ToPoint(end.X, end.Y);
}

// The box is normalised first, so a box given right-to-left or bottom-to-top gives the same
// ellipse.
void TppMetaGraphicsPDF::ArcRecord(uint32_t type, const EmfArcRecord& arc) {
    const EmfRect& r = arc.Box;
    const double left = std::min(r.Left, r.Right), right = std::max(r.Left, r.Right);
    const double top = std::min(r.Top, r.Bottom), bottom = std::max(r.Top, r.Bottom);
    const double cx = (left + right) / 2, cy = (top + bottom) / 2;
    const double rx = (right - left) / 2, ry = (bottom - top) / 2;
    const double from = RayAngle(cx, cy, rx, ry, arc.Start.X, arc.Start.Y);
    const double to = RayAngle(cx, cy, rx, ry, arc.End.X, arc.End.Y);
    // Both angles lie in (-pi, pi]; the same angle twice means the whole ellipse.
    double sweep = to - from;
    // Example: start at angle 0, end at pi/2. Counter-clockwise gives a sweep of pi/2; clockwise
    // gives pi/2 - 2pi = -3pi/2, the other way round. Equal angles give a full turn either way.
    if (FState.ArcDirection == kClockwise) {
        if (sweep >= -1e-12)
            sweep -= kTwoPi;
    } else if (sweep <= 1e-12) {
        sweep += kTwoPi;
    }
    if (type == emr::ARCTO) {
        ArcFromCurrent(cx, cy, rx, ry, from, sweep);
        return;
    }
    // CHORD and PIE are closed and filled: a chord's "h" joins the end straight back to the start,
    // and a pie first runs a line to the centre.
    const bool closed = type != emr::ARC;
    if (!FInPath) {
        if (FState.Pen.Clear && (!closed || FState.Brush.Clear))
            return;
        SelectPenAndBrush(true, closed);
    }
    const TEllipsePoint start = OnEllipse(cx, cy, rx, ry, from);
    FCanvas.WriteLine(Point(start.X, start.Y) + " m");
    ArcCurves(cx, cy, rx, ry, from, sweep);
    if (type == emr::PIE)
        FCanvas.WriteLine(Point(cx, cy) + " l");
    if (closed)
        FCanvas.WriteLine("h");
    Paint(closed);
}

void TppMetaGraphicsPDF::AngleArc(const EmfAngleArcRecord& arc) {
    // Angles in degrees, counter-clockwise for a positive sweep whatever the arc direction.
    if (!std::isfinite(arc.StartAngle) || !std::isfinite(arc.SweepAngle))
        return;
    // fmod keeps the start inside one turn. Radius is in logical units for both axes; Map applies
    // any unequal scale.
    const double from = std::fmod(double(arc.StartAngle), 360.0) * M_PI / 180;
    double sweep = double(arc.SweepAngle) * M_PI / 180;
    // A sweep of more than a full turn goes round again: one full turn plus the rest draws the
    // same and ends at the same point.
    if (std::abs(sweep) > kTwoPi)
        sweep = std::copysign(kTwoPi + std::fmod(std::abs(sweep), kTwoPi), sweep);
    const double radius = arc.Radius;
    ArcFromCurrent(arc.Center.X, arc.Center.Y, radius, radius, from, sweep);
}

void TppMetaGraphicsPDF::Stock(uint32_t index) {
    // With the stock flag stripped: 0 to 4 are solid brushes of the listed colours, 5 a clear
    // brush, 6 a white pen, 7 a black pen, 8 a clear pen, and 10 to 17 reset the font to a default
    // EmfLogFont, which Text draws as Arial at height 12. Any other index changes nothing.
    const uint32_t n = index & ~kStockObjectFlag;
    static const uint32_t kBrushColors[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0};
    if (n <= 4)
        FState.Brush = {false, kBrushColors[n]};
    else if (n == 5)
        FState.Brush = {true, 0xFFFFFF};
    else if (n == 6)
        FState.Pen = {false, 0xFFFFFF, 0, 0};
    else if (n == 7)
        FState.Pen = {false, 0, 0, 0};
    else if (n == 8)
        FState.Pen = {true, 0, 0, kNullPenStyle};
    else if (n >= 10 && n <= 17)
        FState.Font = EmfLogFont{};
}

// FState takes a copy of the slot's value, so a later DELETEOBJECT or a new object in that slot
// leaves the current selection unchanged. Handles past the table, and slots of any other kind,
// change nothing.
void TppMetaGraphicsPDF::Select(uint32_t index) {
    if (index & kStockObjectFlag) {
        Stock(index);
        return;
    }
    if (index >= FObjects.size())
        return;
    const TObject& object = FObjects[index];
    if (object.Kind == TObject::Pen)
        FState.Pen = object.PenValue;
    else if (object.Kind == TObject::Brush)
        FState.Brush = object.BrushValue;
    else if (object.Kind == TObject::Font)
        FState.Font = object.FontValue;
}

// An empty bitmap counts as played; one that fails to decode returns false, so its record ends up
// in the error log.
bool TppMetaGraphicsPDF::DrawDib(const EmfDib& dib, double x, double y, double cx, double cy) {
    if (dib.Empty())
        return true;
    Bitmap bitmap;
    try {
        bitmap = DecodeDIB(dib.Info, dib.Bits);
    } catch (const EKorvexError&) {
        return false; // a bitmap that does not decode is left out
    }
    DrawBitmap(bitmap, x, y, cx, cy);
    return true;
}

// Only two opposite corners are mapped, so the image fills their axis-aligned box; StretchDraw
// wants a top-left origin, so y is converted back from PDF's bottom-up form.
void TppMetaGraphicsPDF::DrawBitmap(const Bitmap& bitmap, double x, double y, double cx,
                                    double cy) {
    double x0, y0, x1, y1;
    Map(x, y, x0, y0);
    Map(x + cx, y + cy, x1, y1);
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return;
    const double pageHeight = FCanvas.PageHeight();
    TppPDFImagePlacer placer(FCanvas, FContext);
    placer.StretchDraw(bitmap, std::min(x0, x1), pageHeight - std::max(y0, y1), std::max(x0, x1),
                       pageHeight - std::min(y0, y1));
}

// Only the two rectangle modes, with at most two vertices and two shapes, are drawn; any other
// content returns false and the record is logged as not played. Fields are little-endian.
bool TppMetaGraphicsPDF::GradientFill(std::span<const uint8_t> data) {
    // Bounds (16 bytes), vertex count, shape count, mode; then the vertices (x, y and four
    // 16-bit colour channels) and the shapes (two vertex indices for a rectangle).
    const auto u32 = [&](size_t at) {
        return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
               uint32_t(data[at + 3]) << 24;
    };
    const auto u16 = [&](size_t at) { return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8; };
    if (data.size() < 28)
        return false;
    const uint32_t vertices = u32(16), shapes = u32(20), mode = u32(24);
    // Example: 2 vertices and 1 shape need 28 + 32 + 8 = 68 bytes.
    if ((mode != GRADIENT_FILL_RECT_H && mode != GRADIENT_FILL_RECT_V) || vertices > 2 ||
        shapes > 2 || data.size() < 28 + size_t(vertices) * 16 + size_t(shapes) * 8)
        return false;
    struct TVertex {
        int32_t X, Y;
        TColorRef Color; // from the high bytes of the 16-bit channels
    };
    std::vector<TVertex> vertex;
    for (uint32_t i = 0; i < vertices; ++i) {
        const size_t at = 28 + size_t(i) * 16;
        // Each 16-bit channel keeps its high byte, so 0xFF00 becomes 0xFF.
        vertex.push_back({int32_t(u32(at)), int32_t(u32(at + 4)),
                          RGB(uint8_t(u16(at + 8) >> 8), uint8_t(u16(at + 10) >> 8),
                              uint8_t(u16(at + 12) >> 8))});
    }
    for (uint32_t i = 0; i < shapes; ++i) {
        const size_t at = 28 + size_t(vertices) * 16 + size_t(i) * 8;
        const uint32_t a = u32(at), b = u32(at + 4);
        if (a >= vertices || b >= vertices)
            return false;
        TVertex from = vertex[a], to = vertex[b];
        const bool vertical = mode == GRADIENT_FILL_RECT_V;
        // The start colour belongs to the left (top) edge, whichever vertex names it.
        if (vertical ? from.Y > to.Y : from.X > to.X)
            std::swap(from.Color, to.Color);
        const int64_t left = std::min(from.X, to.X), right = std::max(from.X, to.X);
        const int64_t top = std::min(from.Y, to.Y), bottom = std::max(from.Y, to.Y);
        // A rectangle without area is skipped, which is still a success.
        if (right == left || bottom == top)
            continue;
        // One pixel per metafile unit, at most kMaxGradientSide a side: a gradient changes
        // only along one axis, so more pixels would add no detail.
        constexpr int64_t kMaxGradientSide = 1024;
        // Example: 3000 units wide gives 1024 pixels, which DrawBitmap stretches back over the
        // 3000 units.
        const int32_t width = int32_t(std::min(right - left, kMaxGradientSide));
        const int32_t height = int32_t(std::min(bottom - top, kMaxGradientSide));
        // Filled as on screen, by the raster canvas's own gradient.
        RasterCanvas raster(width, height);
        raster.GradientFill(TRect{0, 0, width, height}, from.Color, to.Color, mode);
        Bitmap bitmap = raster.ToBitmap();
        bitmap.SetBitsPerPixel(24);
        DrawBitmap(bitmap, double(left), double(top), double(right - left), double(bottom - top));
    }
    return true;
}

// Each clip opens its own "q", counted in FDepth (closed at the end of Play) and in
// FState.OpenClips (closed by a copy-mode region or by RESTOREDC). A PDF clip only narrows, so it
// intersects the current one. Device-unit rectangles skip the world and page mappings and use only
// the frame origin and the box scale.
void TppMetaGraphicsPDF::Clip(const std::vector<EmfRect>& rects, bool deviceUnits, uint32_t mode) {
    FCanvas.WriteLine("q");
    ++FDepth;
    ++FState.OpenClips;
    for (const EmfRect& r : rects) {
        double x0, y0, x1, y1;
        if (deviceUnits) {
            x0 = FLeft + (r.Left - FOriginX) * FScaleX;
            x1 = FLeft + (r.Right - FOriginX) * FScaleX;
            y0 = FCanvas.PageHeight() - (FTop + (r.Top - FOriginY) * FScaleY);
            y1 = FCanvas.PageHeight() - (FTop + (r.Bottom - FOriginY) * FScaleY);
        } else {
            Map(r.Left, r.Top, x0, y0);
            Map(r.Right, r.Bottom, x1, y1);
        }
        FCanvas.WriteLine(N(std::min(x0, x1)) + " " + N(std::min(y0, y1)) + " " +
                          N(std::abs(x1 - x0)) + " " + N(std::abs(y1 - y0)) + " re");
    }
    // Several rectangles in mode 1 are clipped by the even-odd rule; all else uses nonzero
    // winding, which gives the union of the rectangles.
    FCanvas.WriteLine(mode == 1 && rects.size() > 1 ? "W*" : "W");
    FCanvas.WriteLine("n");
}

// Everything sits in one q/Q, so its clip, brush and pen changes end with the text. Nothing is
// drawn without fonts, cross-reference table or settings in the context.
void TppMetaGraphicsPDF::Text(const EmfTextRecord& record) {
    if (record.Text.empty() || !FContext.Fonts || !FContext.XRef || !FContext.Settings)
        return;
    const std::string text = Utf16ToUtf8(record.Text);
    FCanvas.WriteLine("q");
    if (record.Options & emr::ETO_CLIPPED) {
        // Inside the text's own "q": the clip ends with it.
        WriteRect(record.Rect);
        FCanvas.WriteLine("W");
        FCanvas.WriteLine("n");
    }
    // The background is filled for ETO_OPAQUE, or in background mode 2 when the rectangle is not
    // empty.
    if ((record.Options & emr::ETO_OPAQUE) || FState.BkMode == 2) {
        if (record.Options & emr::ETO_OPAQUE || record.Rect.Right > record.Rect.Left)
            FillRect(record.Rect, FState.BkColor);
    }
    const EmfLogFont& lf = FState.Font;
    TppFont font;
    font.FName = lf.FaceName.empty() ? std::string("Arial") : Utf16ToUtf8(lf.FaceName);
    // The font height scales with the mapping across the baseline (the glyphs keep their
    // proportions however differently the two axes are scaled).
    const double escapement = lf.Escapement / 10.0 * M_PI / 180.0;
    double ux, uy;
    MapVector(-std::sin(escapement), -std::cos(escapement), ux, uy);
    double across = std::hypot(ux, uy);
    if (!std::isfinite(across))
        across = 0;
    // The size is the font height times the mapped length of a unit vector across the baseline.
    // Example: height -16 with a scale of 0.75 gives 12 points; the clamp keeps extreme mappings
    // between 0.5 and 5000.
    const double size =
        std::clamp(std::abs(lf.Height == 0 ? 12.0 : double(lf.Height)) * across, 0.5, 5000.0);
    font.FSize = std::max(1, RoundToInt32(size));
    font.FStyle = (lf.Weight >= 600 ? fsBold : 0) | (lf.Italic ? fsItalic : 0);
    font.FColor = TColor(FState.TextColor);
    // The font is set at a whole size and the text matrix makes up the rest. Example: size 10.4
    // gives FSize 10 and k = 1.04.
    const double k = size / font.FSize;
    FCanvas.SelectBrush(font.FColor);
    FCanvas.WriteFont(font, text);
    const FontFace& face = FCanvas.CurrentFace();
    // Face metrics are at kPDFReferenceResolution; this turns them into points at the drawn size.
    const double toPoints = 72.0 / kPDFReferenceResolution * k;
    const double ascent = face.TextMetric().tmAscent * toPoints;
    const double descent = face.TextMetric().tmDescent * toPoints;
    const double width = face.TextWidth(text) * toPoints;
    // With the update flag the text starts at the current point instead of the record's reference
    // point.
    const EmfPoint origin = (FState.TextAlign & kTaUpdateCP) ? FState.Current : record.Reference;
    double x, y;
    Map(origin.X, origin.Y, x, y);
    // The baseline runs along the escapement in metafile space (y downwards) and then through
    // the world transform and the mapping; the glyphs stand upright on it, never mirrored.
    double bx, by;
    MapVector(std::cos(escapement), -std::sin(escapement), bx, by);
    double unit = std::hypot(bx, by); // points per metafile unit along the baseline
    double c = 1, s = 0;
    // c and s are the cosine and sine of the baseline on the page. A degenerate mapping gives
    // unrotated text and zero Dx spacing.
    if (std::isfinite(unit) && unit > 0) {
        c = bx / unit;
        s = by / unit;
    } else {
        unit = 0;
    }
    // Offsets along the baseline (dx) and across it (dy, upwards), in points.
    double dx = 0, dy = 0;
    // Example: right-aligned text 50 points wide gives dx = -50, so it ends at the reference
    // point; top alignment gives dy = -ascent, lowering the baseline so the cell's top meets the
    // reference.
    if ((FState.TextAlign & kTaCenter) == kTaCenter)
        dx = -width / 2;
    else if (FState.TextAlign & kTaRight)
        dx = -width;
    if ((FState.TextAlign & kTaBaseline) == kTaBaseline)
        dy = 0;
    else if (FState.TextAlign & kTaBottom)
        dy = descent;
    else
        dy = -ascent;
    // Rotates an offset (along the baseline, across it upwards) by the baseline angle and adds it
    // to the mapped origin.
    const auto at = [&](double along, double across, double& ox, double& oy) {
        ox = x + (dx + along) * c - (dy + across) * s;
        oy = y + (dx + along) * s + (dy + across) * c;
    };
    const auto place = [&](double along) {
        double ox, oy;
        at(along, 0, ox, oy);
        // A rotation scaled by k, so the glyphs keep their proportions and are never mirrored.
        FCanvas.WriteLine(N(k * c) + " " + N(k * s) + " " + N(-k * s) + " " + N(k * c) + " " +
                          N(ox) + " " + N(oy) + " Tm");
    };
    double advance = width;
    // Without a full Dx array the string is one run at the font's own widths. Otherwise each
    // UTF-16 unit gets its own text object at the summed advance; with ETO_PDY the array holds x,
    // y pairs, and only the x values count.
    if (record.Dx.empty() || record.Dx.size() < record.Text.size()) {
        place(0);
        FCanvas.WriteText(text);
    } else {
        const size_t step = (record.Options & emr::ETO_PDY) ? 2 : 1;
        double along = 0;
        for (size_t i = 0; i < record.Text.size(); ++i) {
            if (i > 0)
                FCanvas.WriteLine("BT");
            place(along);
            FCanvas.WriteText(Utf16ToUtf8(record.Text.substr(i, 1)));
            FCanvas.EndText();
            if (i * step < record.Dx.size())
                along += std::abs(double(record.Dx[i * step])) * unit;
        }
        advance = along;
        // Reopens a text object for the EndText below, which closes the last one in both branches.
        FCanvas.WriteLine("BT");
    }
    FCanvas.EndText();
    // Underline and strike-out: lines in the font colour, Ceil(size / 10) points wide, over the
    // drawn width. Measured down from the reference point: the underline at the external leading
    // for a baseline reference, else at the cell height plus the external leading; the
    // strike-out at half of cell height and both leadings, upwards for a baseline reference. A
    // bottom reference is taken back to the cell's top first.
    if ((lf.Underline || lf.StrikeOut) && advance > 0) {
        const TTextMetric& metric = face.TextMetric();
        const double cell = metric.tmHeight * toPoints;
        const double external = metric.tmExternalLeading * toPoints;
        const double internal = metric.tmInternalLeading * toPoints;
        const bool baseline = (FState.TextAlign & kTaBaseline) == kTaBaseline;
        const bool bottom = !baseline && (FState.TextAlign & kTaBottom);
        // `at` measures across upwards from the aligned baseline; the reference point lies at
        // -dy, the cell's top at -dy + cell for a bottom reference.
        const double top = bottom ? -dy + cell : -dy;
        const auto bar = [&](double down) {
            double x0, y0, x1, y1;
            at(0, top - down, x0, y0);
            at(advance, top - down, x1, y1);
            FCanvas.WriteLine(N(x0) + " " + N(y0) + " m");
            FCanvas.WriteLine(N(x1) + " " + N(y1) + " l");
            FCanvas.WriteLine("S");
        };
        // Example: size 12 gives ceil(1.2) = 2 points.
        FCanvas.SelectPen(font.FColor, TPenStyle::psSolid, std::ceil(size / 10));
        if (lf.Underline)
            bar(baseline ? external : cell + external);
        if (lf.StrikeOut) {
            const double half = (cell + external + internal) / 2;
            bar(baseline ? -half : half);
        }
    }
    FCanvas.WriteLine("Q");
}

void TppMetaGraphicsPDF::WriteRect(const EmfRect& r) {
    double x0, y0, x1, y1;
    Map(r.Left, r.Top, x0, y0);
    Map(r.Right, r.Bottom, x1, y1);
    FCanvas.WriteLine(N(std::min(x0, x1)) + " " + N(std::min(y0, y1)) + " " + N(std::abs(x1 - x0)) +
                      " " + N(std::abs(y1 - y0)) + " re");
}

// Replays one record, one handler per record type; false for a record that was not played.
class TppMetaGraphicsPDF::RecordReplay {
public:
    // Holds references, not copies, so each handler changes the live state of the graphics object.
    explicit RecordReplay(TppMetaGraphicsPDF& graphics)
        : FGraphics(graphics), FCanvas(graphics.FCanvas), FState(graphics.FState),
          FInPath(graphics.FInPath) {}

    bool On(EmfKind<emr::HEADER>, const EmfHeaderRecord& record) {
        FGraphics.Header(record);
        return true;
    }

    // Polygons are closed and filled; polylines are open and only stroked.
    bool On(EmfKindOf<emr::POLYGON, emr::POLYGON16> auto, const EmfPolyRecord& record) {
        FGraphics.Polygon(record.Points, true, true);
        return true;
    }

    bool On(EmfKindOf<emr::POLYLINE, emr::POLYLINE16> auto, const EmfPolyRecord& record) {
        FGraphics.Polygon(record.Points, false, false);
        return true;
    }

    bool On(EmfKindOf<emr::POLYLINETO, emr::POLYLINETO16> auto, const EmfPolyRecord& record) {
        // The line starts from the current point, which Polygon moves to the last point.
        std::vector<EmfPoint> points{FState.Current};
        const auto& more = record.Points;
        points.insert(points.end(), more.begin(), more.end());
        FGraphics.Polygon(points, false, false);
        return true;
    }

    bool On(EmfKindOf<emr::POLYBEZIER, emr::POLYBEZIER16, emr::POLYBEZIERTO,
                      emr::POLYBEZIERTO16> auto kind,
            const EmfPolyRecord& record) {
        const bool to = kind.Type == emr::POLYBEZIERTO || kind.Type == emr::POLYBEZIERTO16;
        std::vector<EmfPoint> points;
        if (to)
            points.push_back(FState.Current);
        const auto& more = record.Points;
        points.insert(points.end(), more.begin(), more.end());
        // Fewer than four points cannot form a curve. Points left after the last full triple are
        // skipped: 7 points give 2 curves, 6 give 1.
        if (points.size() < 4)
            return true;
        if (!FInPath) {
            if (FState.Pen.Clear)
                return true;
            FGraphics.SelectPenAndBrush(true, false);
        }
        FCanvas.WriteLine(Point(points[0].X, points[0].Y) + " m");
        for (size_t i = 1; i + 2 < points.size(); i += 3)
            FCanvas.WriteLine(Point(points[i].X, points[i].Y) + " " +
                              Point(points[i + 1].X, points[i + 1].Y) + " " +
                              Point(points[i + 2].X, points[i + 2].Y) + " c");
        FState.Current = points.back();
        FGraphics.Paint(false);
        return true;
    }

    bool On(EmfKindOf<emr::POLYPOLYGON, emr::POLYPOLYGON16, emr::POLYPOLYLINE,
                      emr::POLYPOLYLINE16> auto kind,
            const EmfPolyPolyRecord& poly) {
        // Each count starts a new sub-figure with "m"; a count past the end of the point list
        // stops early. A single paint covers all the figures, so overlapping ones follow the fill
        // rule.
        const bool closed = kind.Type == emr::POLYPOLYGON || kind.Type == emr::POLYPOLYGON16;
        if (!FInPath) {
            if (FState.Pen.Clear && (!closed || FState.Brush.Clear))
                return true;
            FGraphics.SelectPenAndBrush(true, closed);
        }
        size_t at = 0;
        for (uint32_t count : poly.Counts) {
            for (uint32_t i = 0; i < count && at < poly.Points.size(); ++i, ++at)
                FCanvas.WriteLine(Point(poly.Points[at].X, poly.Points[at].Y) +
                                  (i == 0 ? " m" : " l"));
            if (closed)
                FCanvas.WriteLine("h");
        }
        FGraphics.Paint(closed);
        return true;
    }

    bool On(EmfKindOf<emr::SETWINDOWEXTEX, emr::SETVIEWPORTEXTEX> auto kind,
            const EmfPointRecord& record) {
        // Extents count only in the two scalable modes; a zero extent is refused.
        if (FState.MapMode != MM_ISOTROPIC && FState.MapMode != MM_ANISOTROPIC)
            return true;
        const EmfPoint p = record.Point;
        if (p.X == 0 || p.Y == 0)
            return false;
        (kind.Type == emr::SETWINDOWEXTEX ? FState.WindowExt : FState.ViewportExt) = p;
        return true;
    }

    bool On(EmfKind<emr::SCALEWINDOWEXTEX>, const EmfScaleRecord& r) {
        if (FState.MapMode != MM_ISOTROPIC && FState.MapMode != MM_ANISOTROPIC)
            return true;
        if (r.XDenom == 0 || r.YDenom == 0)
            return false;
        // 64-bit products cannot overflow. Example: extent 1000 scaled by 1/2 gives 500; a result
        // of zero or past 32 bits is refused.
        const int64_t cx = int64_t(FState.WindowExt.X) * r.XNum / r.XDenom;
        const int64_t cy = int64_t(FState.WindowExt.Y) * r.YNum / r.YDenom;
        if (cx == 0 || cy == 0 || std::abs(cx) > INT32_MAX || std::abs(cy) > INT32_MAX)
            return false;
        FState.WindowExt = {int32_t(cx), int32_t(cy)};
        return true;
    }

    bool On(EmfKind<emr::SETWINDOWORGEX>, const EmfPointRecord& record) {
        FState.WindowOrg = record.Point;
        return true;
    }

    bool On(EmfKind<emr::SETVIEWPORTORGEX>, const EmfPointRecord& record) {
        FState.ViewportOrg = record.Point;
        return true;
    }

    // Only modes from MM_TEXT to MM_ANISOTROPIC are accepted. Leaving the scalable modes resets
    // both extents to 1:1.
    bool On(EmfKind<emr::SETMAPMODE>, const EmfValueRecord& record) {
        const int32_t mode = int32_t(record.Value);
        if (mode < MM_TEXT || mode > MM_ANISOTROPIC)
            return false;
        const bool scalable = mode == MM_ISOTROPIC || mode == MM_ANISOTROPIC;
        const bool wasScalable = FState.MapMode == MM_ISOTROPIC || FState.MapMode == MM_ANISOTROPIC;
        if (!scalable) {
            FState.WindowExt = {1, 1};
            FState.ViewportExt = {1, 1};
        } else if (!wasScalable) {
            // Entering a scalable mode keeps the scale of the mode before until extents come.
            double sx, sy;
            FGraphics.PageScale(sx, sy);
            // Example: from MM_LOMETRIC at 3.78 px/mm, sx = 0.378 and sy = -0.378 give viewport
            // (378, -378) over window (1000, 1000), which is the same scale.
            const auto extent = [](double scale) {
                return int32_t(std::clamp(std::round(scale * 1000), -1e9, 1e9));
            };
            FState.WindowExt = {1000, 1000};
            FState.ViewportExt = {extent(sx), extent(sy)};
        }
        FState.MapMode = mode;
        return true;
    }

    bool On(EmfKind<emr::SETBKMODE>, const EmfValueRecord& record) {
        FState.BkMode = record.Value;
        return true;
    }

    bool On(EmfKind<emr::SETPOLYFILLMODE>, const EmfValueRecord& record) {
        FState.FillMode = record.Value;
        return true;
    }

    bool On(EmfKind<emr::SETARCDIRECTION>, const EmfValueRecord& record) {
        FState.ArcDirection = record.Value;
        return true;
    }

    bool On(EmfKind<emr::SETTEXTALIGN>, const EmfValueRecord& record) {
        FState.TextAlign = record.Value;
        return true;
    }

    bool On(EmfKind<emr::SETTEXTCOLOR>, const EmfValueRecord& record) {
        // Colours keep their low 24 bits only.
        FState.TextColor = record.Value & 0xFFFFFF;
        return true;
    }

    bool On(EmfKind<emr::SETBKCOLOR>, const EmfValueRecord& record) {
        FState.BkColor = record.Value & 0xFFFFFF;
        return true;
    }

    // Records with no effect on the PDF output count as played.
    bool On(EmfKindOf<emr::SETBRUSHORGEX, emr::EOF_, emr::SETSTRETCHBLTMODE, emr::GDICOMMENT,
                      emr::SETMAPPERFLAGS, emr::SETROP2, emr::SETMETARGN> auto) {
        return true;
    }

    bool On(EmfKind<emr::OFFSETCLIPRGN>) {
        // Play catches only std::bad_variant_access, so this exception leaves Play.
        throw EPrintError("TppMetaGraphicsPDF.OffsetClipRegion not implemented");
    }

    // Inside a path it also starts a new sub-path; outside it only moves the current point.
    bool On(EmfKind<emr::MOVETOEX>, const EmfPointRecord& record) {
        FState.Current = record.Point;
        if (FInPath)
            FCanvas.WriteLine(Point(FState.Current.X, FState.Current.Y) + " m");
        return true;
    }

    // Outside a path each segment is stroked on its own; the current point moves even with a clear
    // pen.
    bool On(EmfKind<emr::LINETO>, const EmfPointRecord& record) {
        const EmfPoint to = record.Point;
        if (FInPath) {
            FCanvas.WriteLine(Point(to.X, to.Y) + " l");
        } else if (!FState.Pen.Clear) {
            FGraphics.SelectPenAndBrush(true, false);
            FCanvas.WriteLine(Point(FState.Current.X, FState.Current.Y) + " m");
            FCanvas.WriteLine(Point(to.X, to.Y) + " l");
            FCanvas.WriteLine("S");
        }
        FState.Current = to;
        return true;
    }

    // Each saved level owns one "q" plus the clips opened after it, so OpenClips starts again from
    // zero.
    bool On(EmfKind<emr::SAVEDC>) {
        FGraphics.FSaved.push_back(FState);
        FState.OpenClips = 0;
        FCanvas.WriteLine("q");
        ++FGraphics.FDepth;
        return true;
    }

    // A negative value goes that many levels back; a positive one names a level, counted as size -
    // value + 1. Example: with 3 saved, -1 restores 1 level and 2 restores 2. Each level writes
    // its clips' "Q"s plus one for its own "q", and FDepth keeps them from going past the "q"s
    // written.
    bool On(EmfKind<emr::RESTOREDC>, const EmfValueRecord& record) {
        const int32_t relative = int32_t(record.Value);
        int32_t count = relative < 0 ? -relative : int32_t(FGraphics.FSaved.size()) - relative + 1;
        // Restoring more states than were saved writes nothing for the extra ones.
        for (; count > 0 && !FGraphics.FSaved.empty(); --count) {
            for (int32_t i = 0; i < FState.OpenClips + 1 && FGraphics.FDepth > 0;
                 ++i, --FGraphics.FDepth)
                FCanvas.WriteLine("Q");
            FState = FGraphics.FSaved.back();
            FGraphics.FSaved.pop_back();
        }
        return true;
    }

    bool On(EmfKind<emr::INTERSECTCLIPRECT>, const EmfRectRecord& record) {
        FGraphics.Clip({record.Rect}, false, 0);
        return true;
    }

    // Copy mode or an empty region closes the clips of the current level. Any other mode only adds
    // a clip, which PDF intersects with the one in force.
    bool On(EmfKind<emr::EXTSELECTCLIPRGN>, const EmfClipRegionRecord& region) {
        if (region.Mode == kRgnCopy || region.Rects.empty()) {
            for (; FState.OpenClips > 0 && FGraphics.FDepth > 0;
                 --FState.OpenClips, --FGraphics.FDepth)
                FCanvas.WriteLine("Q");
            FState.OpenClips = 0;
        }
        if (!region.Rects.empty())
            FGraphics.Clip(region.Rects, true, region.Mode);
        return true;
    }

    bool On(EmfKind<emr::SETWORLDTRANSFORM>, const EmfXFormRecord& record) {
        FState.World = record.XForm;
        return true;
    }

    // 1 resets to a default-constructed transform, 2 applies the record's transform before the
    // current one, 3 after it, and 4 replaces it; other modes change nothing.
    bool On(EmfKind<emr::MODIFYWORLDTRANSFORM>, const EmfXFormRecord& x) {
        if (x.Mode == 1)
            FState.World = EmfXForm{};
        else if (x.Mode == 2)
            FState.World = Multiply(x.XForm, FState.World);
        else if (x.Mode == 3)
            FState.World = Multiply(FState.World, x.XForm);
        else if (x.Mode == 4)
            FState.World = x.XForm;
        return true;
    }

    bool On(EmfKind<emr::SELECTOBJECT>, const EmfValueRecord& record) {
        FGraphics.Select(record.Value);
        return true;
    }

    // Only the table slot is cleared; a pen, brush or font already selected stays in FState.
    bool On(EmfKind<emr::DELETEOBJECT>, const EmfValueRecord& record) {
        const uint32_t index = record.Value;
        if (index < FGraphics.FObjects.size())
            FGraphics.FObjects[index] = TObject{};
        return true;
    }

    // A handle outside the table is ignored but counts as played. The width stays in logical
    // units; LengthX maps it at drawing time.
    bool On(EmfKind<emr::CREATEPEN>, const EmfCreatePenRecord& p) {
        if (p.Index >= FGraphics.FObjects.size())
            return true;
        TObject& o = FGraphics.FObjects[p.Index];
        o.Kind = TObject::Pen;
        o.PenValue = {(p.Style & 0x0F) == kNullPenStyle, p.Color & 0xFFFFFF, double(p.Width),
                      p.Style};
        return true;
    }

    bool On(EmfKind<emr::EXTCREATEPEN>, const EmfExtCreatePenRecord& p) {
        if (p.Index >= FGraphics.FObjects.size())
            return true;
        TObject& o = FGraphics.FObjects[p.Index];
        o.Kind = TObject::Pen;
        o.PenValue = {(p.PenStyle & 0x0F) == kNullPenStyle || p.BrushStyle == kNullBrushStyle,
                      p.Color & 0xFFFFFF, double(p.Width), p.PenStyle};
        return true;
    }

    bool On(EmfKind<emr::CREATEBRUSHINDIRECT>, const EmfCreateBrushRecord& b) {
        if (b.Index >= FGraphics.FObjects.size())
            return true;
        TObject& o = FGraphics.FObjects[b.Index];
        o.Kind = TObject::Brush;
        o.BrushValue = {b.Style == kNullBrushStyle, b.Color & 0xFFFFFF};
        return true;
    }

    bool On(EmfKind<emr::EXTCREATEFONTINDIRECTW>, const EmfCreateFontRecord& f) {
        if (f.Index >= FGraphics.FObjects.size())
            return true;
        TObject& o = FGraphics.FObjects[f.Index];
        o.Kind = TObject::Font;
        o.FontValue = f.Font;
        return true;
    }

    // A rotated or sheared world cannot use "re", so the corners go through Polygon.
    bool On(EmfKind<emr::RECTANGLE>, const EmfRectRecord& record) {
        const EmfRect& r = record.Rect;
        if (!FInPath && FState.Pen.Clear && FState.Brush.Clear)
            return true;
        const EmfXForm& w = FState.World;
        if (w.M12 != 0 || w.M21 != 0) {
            // Turned by the world transform: the four corners as a polygon.
            FGraphics.Polygon(
                {{r.Left, r.Top}, {r.Right, r.Top}, {r.Right, r.Bottom}, {r.Left, r.Bottom}}, true,
                true);
            return true;
        }
        if (!FInPath)
            FGraphics.SelectPenAndBrush(true, true);
        FGraphics.WriteRect(r);
        FGraphics.Paint(true);
        return true;
    }

    // Example: a box of 100 by 50 with a corner size of 30 by 80 gives rx = 15 and ry = min(40,
    // 25) = 25.
    bool On(EmfKind<emr::ROUNDRECT>, const EmfRoundRectRecord& rr) {
        // A rectangle whose corners are quarters of an ellipse of the recorded corner size.
        const EmfRect& r = rr.Box;
        if (!FInPath) {
            if (FState.Pen.Clear && FState.Brush.Clear)
                return true;
            FGraphics.SelectPenAndBrush(true, true);
        }
        const double left = std::min(r.Left, r.Right), right = std::max(r.Left, r.Right);
        const double top = std::min(r.Top, r.Bottom), bottom = std::max(r.Top, r.Bottom);
        const double rx = std::min(std::abs(double(rr.Corner.Cx)) / 2.0, (right - left) / 2.0);
        const double ry = std::min(std::abs(double(rr.Corner.Cy)) / 2.0, (bottom - top) / 2.0);
        const double kx = rx * kKappa, ky = ry * kKappa;
        FCanvas.WriteLine(Point(left + rx, top) + " m");
        FCanvas.WriteLine(Point(right - rx, top) + " l");
        FCanvas.WriteLine(Point(right - rx + kx, top) + " " + Point(right, top + ry - ky) + " " +
                          Point(right, top + ry) + " c");
        FCanvas.WriteLine(Point(right, bottom - ry) + " l");
        FCanvas.WriteLine(Point(right, bottom - ry + ky) + " " + Point(right - rx + kx, bottom) +
                          " " + Point(right - rx, bottom) + " c");
        FCanvas.WriteLine(Point(left + rx, bottom) + " l");
        FCanvas.WriteLine(Point(left + rx - kx, bottom) + " " + Point(left, bottom - ry + ky) +
                          " " + Point(left, bottom - ry) + " c");
        FCanvas.WriteLine(Point(left, top + ry) + " l");
        FCanvas.WriteLine(Point(left, top + ry - ky) + " " + Point(left + rx - kx, top) + " " +
                          Point(left + rx, top) + " c");
        FCanvas.WriteLine("h");
        FGraphics.Paint(true);
        return true;
    }

    // Four quarter curves counter-clockwise from the rightmost point. A box given right-to-left
    // gives negative radii, which trace the same ellipse the other way.
    bool On(EmfKind<emr::ELLIPSE>, const EmfRectRecord& record) {
        const EmfRect& r = record.Rect;
        if (!FInPath) {
            if (FState.Pen.Clear && FState.Brush.Clear)
                return true;
            FGraphics.SelectPenAndBrush(true, true);
        }
        const double cx = (r.Left + r.Right) / 2.0, cy = (r.Top + r.Bottom) / 2.0;
        const double rx = (r.Right - r.Left) / 2.0, ry = (r.Bottom - r.Top) / 2.0;
        const double kx = rx * kKappa, ky = ry * kKappa;
        FCanvas.WriteLine(Point(cx + rx, cy) + " m");
        FCanvas.WriteLine(Point(cx + rx, cy + ky) + " " + Point(cx + kx, cy + ry) + " " +
                          Point(cx, cy + ry) + " c");
        FCanvas.WriteLine(Point(cx - kx, cy + ry) + " " + Point(cx - rx, cy + ky) + " " +
                          Point(cx - rx, cy) + " c");
        FCanvas.WriteLine(Point(cx - rx, cy - ky) + " " + Point(cx - kx, cy - ry) + " " +
                          Point(cx, cy - ry) + " c");
        FCanvas.WriteLine(Point(cx + kx, cy - ry) + " " + Point(cx + rx, cy - ky) + " " +
                          Point(cx + rx, cy) + " c");
        FCanvas.WriteLine("h");
        FGraphics.Paint(true);
        return true;
    }

    bool On(EmfKindOf<emr::ARC, emr::ARCTO, emr::CHORD, emr::PIE> auto kind,
            const EmfArcRecord& record) {
        FGraphics.ArcRecord(kind.Type, record);
        return true;
    }

    bool On(EmfKind<emr::ANGLEARC>, const EmfAngleArcRecord& record) {
        FGraphics.AngleArc(record);
        return true;
    }

    // One logical unit square, filled without outline.
    bool On(EmfKind<emr::SETPIXELV>, const EmfPixelRecord& p) {
        FGraphics.FillRect({p.Point.X, p.Point.Y, p.Point.X + 1, p.Point.Y + 1},
                           p.Color & 0xFFFFFF);
        return true;
    }

    // Until ENDPATH, drawing records only write segments; the collected path is painted or used as
    // a clip by a later FILLPATH, STROKEPATH, STROKEANDFILLPATH or SELECTCLIPPATH.
    bool On(EmfKind<emr::BEGINPATH>) {
        FInPath = true;
        return true;
    }

    bool On(EmfKind<emr::ENDPATH>) {
        FInPath = false;
        return true;
    }

    bool On(EmfKind<emr::ABORTPATH>) {
        // "n" discards the segments written so far.
        FInPath = false;
        FCanvas.WriteLine("n");
        return true;
    }

    bool On(EmfKind<emr::CLOSEFIGURE>) {
        FCanvas.WriteLine("h");
        return true;
    }

    // Fills with the brush and no outline, whatever the pen.
    bool On(EmfKind<emr::FILLPATH>) {
        FGraphics.SelectPenAndBrush(false, true);
        FCanvas.WriteLine(FState.FillMode == kAlternate ? "f*" : "f");
        return true;
    }

    bool On(EmfKind<emr::STROKEPATH>) {
        FGraphics.SelectPenAndBrush(true, false);
        FCanvas.WriteLine("S");
        return true;
    }

    bool On(EmfKind<emr::STROKEANDFILLPATH>) {
        FGraphics.SelectPenAndBrush(true, true);
        FCanvas.WriteLine(FState.FillMode == kAlternate ? "B*" : "B");
        return true;
    }

    // Value 1 clips by even-odd, anything else by nonzero winding. This clip is not counted in
    // OpenClips, so it lasts until an enclosing "Q" closes it.
    bool On(EmfKind<emr::SELECTCLIPPATH>, const EmfValueRecord& record) {
        FCanvas.WriteLine(record.Value == 1 ? "W*" : "W");
        FCanvas.WriteLine("n");
        return true;
    }

    bool On(EmfKindOf<emr::BITBLT, emr::STRETCHBLT, emr::MASKBLT> auto, const EmfBltRecord& b) {
        // Dest carries width and height in its Right and Bottom fields, so the far corner is built
        // from them.
        const EmfRect dest{b.Dest.Left, b.Dest.Top, b.Dest.Left + b.Dest.Right,
                           b.Dest.Top + b.Dest.Bottom};
        if (!b.Source.Empty()) {
            return FGraphics.DrawDib(b.Source, dest.Left, dest.Top, b.Dest.Right, b.Dest.Bottom);
        } else if (b.Rop == kNoOpRop) {
        } else if (b.Rop == kBlackness) {
            FGraphics.FillRect(dest, 0);
        } else if (b.Rop == kWhiteness) {
            FGraphics.FillRect(dest, 0xFFFFFF);
        } else if (!FState.Brush.Clear) {
            FGraphics.FillRect(dest, FState.Brush.Color);
        }
        return true;
    }

    bool On(EmfKind<emr::STRETCHDIBITS>, const EmfStretchDIBitsRecord& b) {
        return FGraphics.DrawDib(b.Dib, b.Dest.X, b.Dest.Y, b.DestSize.Cx, b.DestSize.Cy);
    }

    bool On(EmfKind<emr::GRADIENTFILL>, const EmfUnknownRecord& record) {
        return FGraphics.GradientFill(record.Data);
    }

    bool On(EmfKindOf<emr::EXTTEXTOUTA, emr::EXTTEXTOUTW, emr::SMALLTEXTOUT> auto,
            const EmfTextRecord& record) {
        FGraphics.Text(record);
        return true;
    }
    // Any record type without a handler is not played and ends up in the error log.
    bool Other(const EmfRecord&) { return false; }

private:
    std::string Point(double x, double y) const { return FGraphics.Point(x, y); }

    TppMetaGraphicsPDF& FGraphics;
    // The replay's canvas and the members most handlers work on.
    TppPDFCanvas& FCanvas;
    // References into the graphics object, so state changes outlast this short-lived replay.
    TState& FState;
    bool& FInPath;
};

bool TppMetaGraphicsPDF::Record(const EmfRecord& record) {
    // A new replay per record costs little, since it holds only references.
    RecordReplay replay(*this);
    return DispatchEmfRecord(record, replay);
}

void TppMetaGraphicsPDF::Play(const EmfReader& reader) {
    // Records the reader refused (broken sizes, counts past their record) are logged first.
    for (const EmfProblem& problem : reader.Problems())
        FErrorLog.push_back(problem.Type);
    FObjects.assign(std::max<size_t>(reader.Header().Handles, 1), TObject{});
    for (const EmfRecord& record : reader.Records()) {
        bool handled = false;
        try {
            handled = Record(record);
        } catch (const std::bad_variant_access&) {
            handled = false;
        }
        if (!handled)
            FErrorLog.push_back(record.Type);
    }
    // An unfinished path is discarded and every "q" still open is closed, so the replay leaves its
    // save and restore operators balanced.
    if (FInPath)
        FCanvas.WriteLine("n");
    for (; FDepth > 0; --FDepth)
        FCanvas.WriteLine("Q");
}

TppMetafileReplayResult ReplayMetafileToPDF(TppPDFCanvas& canvas,
                                            const TppPDFRenderContext& context,
                                            std::span<const uint8_t> metafile, double left,
                                            double top, double width, double height) {
    TppMetafileReplayResult result;
    std::unique_ptr<EmfReader> reader;
    // When the reader cannot be built, Read stays false and the exception text is the only problem
    // reported.
    try {
        reader = std::make_unique<EmfReader>(metafile);
    } catch (const EKorvexError& e) {
        result.Problems.push_back(e.what());
        return result; // not a metafile that can be read: nothing is drawn
    }
    result.Read = true;
    for (const EmfProblem& problem : reader->Problems())
        result.Problems.push_back(problem.Reason);
    canvas.Comment("Start Metafile");
    // An outer q/Q keeps everything the replay changes from reaching the rest of the page.
    canvas.WriteLine("q");
    TppMetaGraphicsPDF graphics(canvas, context, left, top, width, height);
    graphics.Play(*reader);
    canvas.WriteLine("Q");
    canvas.Comment("End Metafile");
    result.Unhandled = graphics.ErrorLog();
    return result;
}

} // namespace korvex
