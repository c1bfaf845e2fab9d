/*
 * Declares the shared base of the cairo-backed canvases, which implements the whole GDI-style
 * Canvas interface over one cairo context and surface. All selectable state (pen, brush, font,
 * modes, mapping, world transform, current position, clip) lives in one TState value, and FSaved
 * stacks copies of it for SaveDC and RestoreDC. Geometry is first built as TPathOps already in
 * device space and then handed to the painting helpers. Between BeginPath and EndPath, shapes are
 * collected in FPath instead of being drawn. Subclasses supply the surface, may expose its pixels
 * through PixelAccess(), and use ResetState and SetPageCaps to start a new page.
 */
#pragma once

#include "platform/canvas/canvas.h"

#include <functional>
#include <memory>
#include <vector>

// Matches cairo's own opaque typedefs, so this header can name cairo pointers without including
// cairo.h; an identical typedef repeated elsewhere is legal C++.
typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace korvex {

// Only forward-declared here, which is why the destructor must be defined out of line where
// TextEngine is complete: the unique_ptr in FText needs the full type to delete it.
class TextEngine;

// The drawing code shared by the cairo-backed canvases. It keeps the whole GDI state itself,
// maps logical coordinates to device pixels on its own (cairo's matrix stays the identity; a
// GDI integer device coordinate is the centre of a pixel) and draws one-pixel lines with its own
// line rasteriser, so that GDI's pixel rules hold with antialiasing off.
//
// Raster operations other than plain copies need the destination's pixels; a subclass that has
// them says so through PixelAccess(). Without pixel access they fall back to the nearest cairo
// operator.
class CairoCanvas : public Canvas {
public:
    // Out of line because FText's deleter needs the complete TextEngine type.
    ~CairoCanvas() override;

    // Returns a copy of FCaps, which SetPageCaps can replace page by page.
    TDeviceCaps DeviceCaps() const override { return FCaps; }

    int32_t SaveDC() override;
    bool RestoreDC(int32_t savedDC) override;

    void SetPen(const TLogPen& pen) override { FState.Pen = pen; }
    const TLogPen& Pen() const override { return FState.Pen; }
    void SetBrush(const TLogBrush& brush) override { FState.Brush = brush; }
    const TLogBrush& Brush() const override { return FState.Brush; }
    void SetFont(const TLogFont& font) override { FState.Font = font; }
    const TLogFont& Font() const override { return FState.Font; }

    void SetBkMode(int32_t mode) override { FState.BkMode = mode; }
    int32_t BkMode() const override { return FState.BkMode; }
    // The top byte is masked off, so the getter never returns it; for example, 0x02FF0000 is
    // stored and read back as 0xFF0000.
    void SetBkColor(TColorRef color) override { FState.BkColor = color & 0xFFFFFF; }
    TColorRef BkColor() const override { return FState.BkColor; }
    void SetTextColor(TColorRef color) override { FState.TextColor = color & 0xFFFFFF; }
    TColorRef TextColor() const override { return FState.TextColor; }
    void SetROP2(int32_t mode) override;
    int32_t ROP2() const override { return FState.Rop2; }
    void SetPolyFillMode(int32_t mode) override;
    int32_t PolyFillMode() const override { return FState.PolyFillMode; }
    void SetStretchBltMode(int32_t mode) override { FState.StretchBltMode = mode; }
    int32_t StretchBltMode() const override { return FState.StretchBltMode; }
    void SetArcDirection(int32_t direction) override;
    int32_t ArcDirection() const override { return FState.ArcDirection; }
    void SetMiterLimit(float limit) override { FState.MiterLimit = limit; }
    // Stored as given; unlike the mapping setters, it returns no previous value.
    void SetBrushOrg(int32_t x, int32_t y) override { FState.BrushOrg = TPoint{x, y}; }
    TPoint BrushOrg() const override { return FState.BrushOrg; }
    // Anything outside the open range (0, 1000) falls back to 1.0: for example, 0, -2 and 1000 all
    // become 1.0. A NaN fails both comparisons, so it becomes 1.0 too.
    void SetHatchScale(double scale) override {
        FState.HatchScale = scale > 0 && scale < 1000 ? scale : 1.0;
    }
    double HatchScale() const override { return FState.HatchScale; }
    void SetTextAlign(uint32_t flags) override { FState.TextAlign = flags; }
    uint32_t TextAlign() const override { return FState.TextAlign; }
    void SetTextJustification(int32_t breakExtra, int32_t breakCount) override;
    void SetTextCharacterExtra(int32_t extra) override { FState.CharExtra = extra; }
    void SetGraphicsMode(int32_t mode) override { FState.GraphicsMode = mode; }
    int32_t GraphicsMode() const override { return FState.GraphicsMode; }

    void SetMapMode(int32_t mode) override;
    int32_t MapMode() const override { return FState.MapMode; }
    TPoint SetWindowOrg(int32_t x, int32_t y) override;
    TSize SetWindowExt(int32_t cx, int32_t cy) override;
    TPoint SetViewportOrg(int32_t x, int32_t y) override;
    TSize SetViewportExt(int32_t cx, int32_t cy) override;
    TPoint WindowOrg() const override { return FState.WindowOrg; }
    TSize WindowExt() const override { return FState.WindowExt; }
    TPoint ViewportOrg() const override { return FState.ViewportOrg; }
    TSize ViewportExt() const override { return FState.ViewportExt; }
    void SetWorldTransform(const TXForm& xform) override;
    void ModifyWorldTransform(const TXForm& xform, int32_t mode) override;
    TXForm WorldTransform() const override { return FState.World; }
    TPoint LogicalToDevice(TPoint p) const override;
    TPoint DeviceToLogical(TPoint p) const override;

    void MoveTo(int32_t x, int32_t y) override;
    TPoint CurrentPosition() const override { return FState.Position; }
    void LineTo(int32_t x, int32_t y) override;
    void Polyline(std::span<const TPoint> points) override;
    void PolylineTo(std::span<const TPoint> points) override;
    void PolyPolyline(std::span<const TPoint> points, std::span<const uint32_t> counts) override;
    void PolyBezier(std::span<const TPoint> points) override;
    void PolyBezierTo(std::span<const TPoint> points) override;
    void Polygon(std::span<const TPoint> points) override;
    void PolyPolygon(std::span<const TPoint> points, std::span<const uint32_t> counts) override;
    void Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    void RoundRect(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t cornerWidth,
                   int32_t cornerHeight) override;
    void Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    void Arc(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart,
             int32_t yStart, int32_t xEnd, int32_t yEnd) override;
    void ArcTo(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart,
               int32_t yStart, int32_t xEnd, int32_t yEnd) override;
    void Chord(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart,
               int32_t yStart, int32_t xEnd, int32_t yEnd) override;
    void Pie(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart,
             int32_t yStart, int32_t xEnd, int32_t yEnd) override;
    void AngleArc(int32_t x, int32_t y, uint32_t radius, float startAngle,
                  float sweepAngle) override;
    void FillRect(const TRect& rect) override;
    void FillRect(const TRect& rect, const TLogBrush& brush) override;
    void SetPixel(int32_t x, int32_t y, TColorRef color) override;

    void BeginPath() override;
    void EndPath() override;
    void AbortPath() override;
    void CloseFigure() override;
    void StrokePath() override;
    void FillPath() override;
    void StrokeAndFillPath() override;
    void SelectClipPath(int32_t mode) override;

    void IntersectClipRect(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    void ExcludeClipRect(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    void SelectClipRegion(const TRegion* region, int32_t mode) override;
    void OffsetClipRegion(int32_t dx, int32_t dy) override;
    bool ClipRegion(TRegion& region) const override;

    TTextMetric GetTextMetrics() override;
    std::vector<int32_t> GetCharWidths(uint32_t first, uint32_t last) override;
    TSize GetTextExtent(std::string_view text) override;
    void TextOut(int32_t x, int32_t y, std::string_view text) override;
    void ExtTextOut(int32_t x, int32_t y, uint32_t options, const TRect* rect,
                    std::string_view text, std::span<const int32_t> dx) override;
    void ExtTextOutGlyphs(int32_t x, int32_t y, uint32_t options, const TRect* rect,
                          std::span<const uint16_t> glyphs, std::span<const int32_t> dx) override;
    TSize TabbedTextOut(int32_t x, int32_t y, std::string_view text,
                        std::span<const int32_t> tabStops, int32_t tabOrigin) override;
    TSize GetTabbedTextExtent(std::string_view text, std::span<const int32_t> tabStops) override;
    int32_t DrawText(std::string_view text, TRect& rect, uint32_t format) override;

    void StretchBlt(const TRect& dest, const TPixelView& source, const TRect& sourceRect,
                    uint32_t rop) override;
    void PatBlt(const TRect& dest, uint32_t rop) override;
    void TransparentBlt(const TRect& dest, const TPixelView& source, const TRect& sourceRect,
                        TColorRef transparentColor) override;
    void GradientFill(const TRect& rect, TColorRef startColor, TColorRef endColor,
                      uint32_t mode) override;

    // A segment of a path in device coordinates.
    struct TPathOp {
        // P holds up to three x,y pairs in the order EmitOp takes them. A Curve needs all three
        // (two control points and the end), while Move and Line need only the first pair.
        enum Kind { Move, Line, Curve, Close } Op = Move;
        double P[6] = {};
    };
    using TPathOps = std::vector<TPathOp>;

    // A code point of a text with the index of its first UTF-16 code unit.
    struct TChar {
        // A whole code point, so a character outside the BMP is one TChar even though it takes two
        // UTF-16 units.
        char32_t Code = 0;
        // Lets results be reported per UTF-16 unit: for "a", U+1F600 and "b", the Units are 0, 1
        // and 3, because the middle character is a surrogate pair.
        uint32_t Unit = 0;
    };

protected:
    // Takes over one reference of `surface`.
    CairoCanvas(cairo_surface_t* surface, const TDeviceCaps& caps);

    // The target's pixels when the subclass has them (ARGB32, stride in pixels), else null.
    virtual uint32_t* PixelAccess(int32_t& stride) { return nullptr; }

    // Raw accessors: the canvas keeps ownership, and callers must not destroy what they get.
    cairo_t* Cairo() const { return FCairo; }
    cairo_surface_t* Surface() const { return FSurface; }
    // Starts the drawing state afresh (a new page of a vector canvas).
    void ResetState();
    // Replaces only the caps; the drawing state is left alone, which is what ResetState is for.
    void SetPageCaps(const TDeviceCaps& caps) { FCaps = caps; }
    void ApplyClip();

private:
    // Everything SaveDC preserves, copied whole into FSaved. The defaults are GDI's initial DC
    // values: opaque white background, black text, copy-pen, alternate fill, counter-clockwise
    // arcs and miter limit 10.
    struct TState {
        TLogPen Pen;
        TLogBrush Brush;
        TLogFont Font;
        int32_t BkMode = OPAQUE;
        // COLORREF order is 0x00BBGGRR, so 0xFFFFFF is white and 0 is black.
        TColorRef BkColor = 0xFFFFFF;
        TColorRef TextColor = 0;
        int32_t Rop2 = R2_COPYPEN;
        int32_t PolyFillMode = ALTERNATE;
        int32_t StretchBltMode = BLACKONWHITE;
        int32_t ArcDirection = AD_COUNTERCLOCKWISE;
        float MiterLimit = 10;
        TPoint BrushOrg;
        double HatchScale = 1.0;
        uint32_t TextAlign = 0;
        int32_t BreakExtra = 0;
        int32_t BreakCount = 0;
        int32_t CharExtra = 0;
        int32_t GraphicsMode = GM_COMPATIBLE;
        int32_t MapMode = MM_TEXT;
        TPoint WindowOrg;
        // Window and viewport extents both start at 1 by 1, so a fresh state maps logical units to
        // device units at a 1:1 ratio.
        TSize WindowExt{1, 1};
        TPoint ViewportOrg;
        TSize ViewportExt{1, 1};
        TXForm World;
        TPoint Position;
        // Says whether Clip applies at all; a false value means no clipping, whatever Clip holds.
        bool HasClip = false;
        TRegion Clip;
    };

    // Logical → device, as doubles.
    void ToDevice(double x, double y, double& dx, double& dy) const;
    void UpdateMatrix();
    double LineScale() const;
    bool AxisAligned() const;

    // Geometry.
    void AddPolyline(TPathOps& ops, std::span<const TPoint> points, bool closed) const;
    void AddBeziers(TPathOps& ops, std::span<const TPoint> points, bool startWithMove) const;
    // Writes four doubles into box and reports through transformed whether the shape could not
    // stay an axis-aligned box.
    bool ShapeBox(int32_t left, int32_t top, int32_t right, int32_t bottom, double box[4],
                  bool& transformed) const;
    void AddEllipseArc(TPathOps& ops, const double box[4], bool transformed, double startAngle,
                       double sweep, bool startWithMove) const;
    void BuildArc(TPathOps& ops, int32_t left, int32_t top, int32_t right, int32_t bottom,
                  int32_t xStart, int32_t yStart, int32_t xEnd, int32_t yEnd, int kind);
    // The zero defaults let a Close or a simple Move be emitted with only ops and kind.
    void EmitOp(TPathOps& ops, TPathOp::Kind kind, double x0 = 0, double y0 = 0, double x1 = 0,
                double y1 = 0, double x2 = 0, double y2 = 0, bool transform = false) const;

    // Painting.
    void Draw(const TPathOps& ops, bool fill, bool stroke);
    // Takes the brush explicitly, so FillRect(rect, brush) can fill with a brush other than the
    // selected one without touching FState.
    void FillOps(const TPathOps& ops, const TLogBrush& brush);
    void StrokeOps(const TPathOps& ops);
    void StrokeCosmetic(const TPathOps& ops);
    void StrokeWide(const TPathOps& ops, double width);
    void SetPath(const TPathOps& ops);
    bool SetBrushSource(const TLogBrush& brush);
    void SetColorSource(TColorRef color);
    // Runs `paint` and combines what it drew with the destination by the 4-bit truth table
    // `table` (bit (s<<1)|d), or by cairo's own operators when the target has no pixels.
    void PaintWithRop(uint32_t table3, const std::function<void()>& paint, bool usesPattern);
    void PaintSource(const TRect& dest, const TPixelView& source, const TRect& sourceRect,
                     bool maskColor, TColorRef transparentColor);

    // Text.
    TextEngine& Text();
    // The selected font at device size; scaleX/scaleY receive logical → device factors.
    std::shared_ptr<const FontFace> DeviceFace(double& scaleX, double& scaleY);
    std::vector<double> Advances(const FontFace& face, const std::vector<TChar>& chars,
                                 std::span<const int32_t> dx, double scaleX);
    void MoveCurrentPositionPast(double logicalWidth);
    // The one text path: the text overloads pass the string, and ExtTextOutGlyphs passes glyph
    // indices instead.
    void DrawTextRun(int32_t x, int32_t y, uint32_t options, const TRect* rect,
                     std::string_view text, std::span<const int32_t> dx,
                     std::span<const uint16_t> glyphIndices);

    // Holds the surface reference the constructor took over.
    cairo_surface_t* FSurface = nullptr;
    cairo_t* FCairo = nullptr;
    TDeviceCaps FCaps;
    TState FState;
    // Stack of TState copies pushed by SaveDC and popped by RestoreDC.
    std::vector<TState> FSaved;
    // logical → device as xx, yx, xy, yy, x0, y0 (cairo's order)
    double FMatrix[6] = {1, 0, 0, 1, 0, 0};
    // True between BeginPath and EndPath or AbortPath, while shapes go into FPath instead of being
    // painted.
    bool FInPath = false;
    bool FPathClosed = false; // EndPath seen
    // The pending path in device coordinates, consumed by the path painting and clipping calls.
    TPathOps FPath;
    std::unique_ptr<TextEngine> FText;
};

} // namespace korvex
