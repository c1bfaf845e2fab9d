#pragma once

#include "platform/canvas/geometry.h"
#include "platform/canvas/region.h"
#include "platform/font/font_face.h" // TTextMetric
#include "platform/font/log_font.h"
#include "platform/image/bitmap.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvex {

// The 8 x 8 hatch brushes HS_HORIZONTAL ... HS_DIAGCROSS, one byte per row from the top, most
// significant bit leftmost.
inline constexpr uint8_t kHatchPatterns[6][8] = {
    {0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00}, // HS_HORIZONTAL
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08}, // HS_VERTICAL
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01}, // HS_FDIAGONAL
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}, // HS_BDIAGONAL
    {0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08, 0x08}, // HS_CROSS
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81}, // HS_DIAGCROSS
};

// ---------------------------------------------------------------------------------------------
// GDI constants. The values are those of the Windows headers, so that metafile records and
// stored pages carry them unchanged.

// Pen styles (low nibble), end caps, joins and pen type.
enum : uint32_t {
    PS_SOLID = 0,
    PS_DASH = 1,
    PS_DOT = 2,
    PS_DASHDOT = 3,
    PS_DASHDOTDOT = 4,
    PS_NULL = 5,
    PS_INSIDEFRAME = 6,
    PS_USERSTYLE = 7,
    PS_ALTERNATE = 8,
    PS_STYLE_MASK = 0x0000000F,
    PS_ENDCAP_ROUND = 0x00000000,
    PS_ENDCAP_SQUARE = 0x00000100,
    PS_ENDCAP_FLAT = 0x00000200,
    PS_ENDCAP_MASK = 0x00000F00,
    PS_JOIN_ROUND = 0x00000000,
    PS_JOIN_BEVEL = 0x00001000,
    PS_JOIN_MITER = 0x00002000,
    PS_JOIN_MASK = 0x0000F000,
    PS_COSMETIC = 0x00000000,
    PS_GEOMETRIC = 0x00010000,
    PS_TYPE_MASK = 0x000F0000,
};

// Brush styles and hatch styles.
enum : uint32_t {
    BS_SOLID = 0,
    BS_NULL = 1,
    BS_HATCHED = 2,
    BS_PATTERN = 3,
    BS_DIBPATTERN = 5,
    BS_DIBPATTERNPT = 6,
};
enum : uint32_t {
    HS_HORIZONTAL = 0,
    HS_VERTICAL = 1,
    HS_FDIAGONAL = 2,
    HS_BDIAGONAL = 3,
    HS_CROSS = 4,
    HS_DIAGCROSS = 5,
};

// Background modes, polygon fill modes, arc directions, graphics modes.
enum : int32_t { TRANSPARENT = 1, OPAQUE = 2 };
enum : int32_t { ALTERNATE = 1, WINDING = 2 };
enum : int32_t { AD_COUNTERCLOCKWISE = 1, AD_CLOCKWISE = 2 };
enum : int32_t { GM_COMPATIBLE = 1, GM_ADVANCED = 2 };

// Mix modes (ROP2).
enum : int32_t {
    R2_BLACK = 1,
    R2_NOTMERGEPEN = 2,
    R2_MASKNOTPEN = 3,
    R2_NOTCOPYPEN = 4,
    R2_MASKPENNOT = 5,
    R2_NOT = 6,
    R2_XORPEN = 7,
    R2_NOTMASKPEN = 8,
    R2_MASKPEN = 9,
    R2_NOTXORPEN = 10,
    R2_NOP = 11,
    R2_MERGENOTPEN = 12,
    R2_COPYPEN = 13,
    R2_MERGEPENNOT = 14,
    R2_MERGEPEN = 15,
    R2_WHITE = 16,
};

// Ternary raster operations understood by the blits.
enum : uint32_t {
    SRCCOPY = 0x00CC0020,
    SRCPAINT = 0x00EE0086,
    SRCAND = 0x008800C6,
    SRCINVERT = 0x00660046,
    SRCERASE = 0x00440328,
    NOTSRCCOPY = 0x00330008,
    NOTSRCERASE = 0x001100A6,
    MERGEPAINT = 0x00BB0226,
    PATCOPY = 0x00F00021,
    PATINVERT = 0x005A0049,
    DSTINVERT = 0x00550009,
    BLACKNESS = 0x00000042,
    WHITENESS = 0x00FF0062,
    ROP_NOP = 0x00AA0029, // leaves the destination unchanged
};

// Stretch modes.
enum : int32_t { BLACKONWHITE = 1, WHITEONBLACK = 2, COLORONCOLOR = 3, HALFTONE = 4 };

// Mapping modes.
enum : int32_t {
    MM_TEXT = 1,
    MM_LOMETRIC = 2,
    MM_HIMETRIC = 3,
    MM_LOENGLISH = 4,
    MM_HIENGLISH = 5,
    MM_TWIPS = 6,
    MM_ISOTROPIC = 7,
    MM_ANISOTROPIC = 8,
};

// ModifyWorldTransform modes.
enum : int32_t { MWT_IDENTITY = 1, MWT_LEFTMULTIPLY = 2, MWT_RIGHTMULTIPLY = 3 };

// Text alignment flags (SetTextAlign).
enum : uint32_t {
    TA_NOUPDATECP = 0,
    TA_UPDATECP = 1,
    TA_LEFT = 0,
    TA_RIGHT = 2,
    TA_CENTER = 6,
    TA_TOP = 0,
    TA_BOTTOM = 8,
    TA_BASELINE = 24,
    TA_RTLREADING = 256,
    TA_HORIZONTAL_MASK = TA_LEFT | TA_RIGHT | TA_CENTER,
    TA_VERTICAL_MASK = TA_TOP | TA_BOTTOM | TA_BASELINE,
};

// ExtTextOut options.
enum : uint32_t {
    ETO_OPAQUE = 0x0002,
    ETO_CLIPPED = 0x0004,
    ETO_GLYPH_INDEX = 0x0010,
    ETO_RTLREADING = 0x0080,
    ETO_PDY = 0x2000,
};

// DrawText formats.
enum : uint32_t {
    DT_TOP = 0x0000,
    DT_LEFT = 0x0000,
    DT_CENTER = 0x0001,
    DT_RIGHT = 0x0002,
    DT_VCENTER = 0x0004,
    DT_BOTTOM = 0x0008,
    DT_WORDBREAK = 0x0010,
    DT_SINGLELINE = 0x0020,
    DT_EXPANDTABS = 0x0040,
    DT_TABSTOP = 0x0080,
    DT_NOCLIP = 0x0100,
    DT_EXTERNALLEADING = 0x0200,
    DT_CALCRECT = 0x0400,
    DT_NOPREFIX = 0x0800,
};

// Gradient fill modes.
enum : uint32_t { GRADIENT_FILL_RECT_H = 0, GRADIENT_FILL_RECT_V = 1 };

// Device capability flags (RASTERCAPS subset).
enum : uint32_t { RC_BITBLT = 0x0001, RC_STRETCHBLT = 0x0800, RC_STRETCHDIB = 0x2000 };

// ---------------------------------------------------------------------------------------------

// A logical pen, as CreatePen / ExtCreatePen describe it. Style holds the PS_* style, end cap,
// join and type bits. Width is in logical units; 0 means one device pixel. A cosmetic pen is
// always one pixel wide. UserStyle holds the dash and gap lengths of PS_USERSTYLE.
struct TLogPen {
    uint32_t Style = PS_SOLID;
    int32_t Width = 0;
    TColorRef Color = 0;
    std::vector<uint32_t> UserStyle = {};
    bool operator==(const TLogPen&) const = default;
};

// The dash pattern a one-pixel pen of this style draws, in device pixels (on, off, on, off,
// ...), as GDI draws it; empty for solid and clear pens.
std::vector<int32_t> CosmeticDashPattern(const TLogPen& pen);

// A logical brush. Hatch holds the HS_* style for BS_HATCHED; Pattern the image that
// BS_PATTERN / BS_DIBPATTERN / BS_DIBPATTERNPT brushes repeat from the brush origin (a pattern
// brush without one paints in Color).
struct TLogBrush {
    uint32_t Style = BS_SOLID;
    TColorRef Color = 0xFFFFFF;
    uint32_t Hatch = HS_HORIZONTAL;
    std::shared_ptr<const Bitmap> Pattern = nullptr;
    bool operator==(const TLogBrush&) const = default;
};

// Read-only view of 32-bit pixels: each pixel is 0xAARRGGBB in native byte order (the order of
// cairo's image surfaces). Blits ignore alpha, as GDI does. Rows are Stride pixels apart, top row
// first.
struct TPixelView {
    const uint32_t* Pixels = nullptr;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Stride = 0; // in pixels
};

// What a canvas' device can do.
struct TDeviceCaps {
    int32_t PixelsPerInchX = 96;
    int32_t PixelsPerInchY = 96;
    int32_t Width = 0;  // pixels
    int32_t Height = 0; // pixels
    int32_t BitsPerPixel = 32;
    uint32_t RasterCaps = RC_BITBLT | RC_STRETCHBLT | RC_STRETCHDIB;
};

// ---------------------------------------------------------------------------------------------

// A GDI-like drawing surface. Coordinates are logical units that pass through the world
// transform and then the mapping mode (window/viewport) to device pixels, exactly as in GDI.
// Shapes follow GDI's pixel rules: LineTo does not set its end pixel; Rectangle, Ellipse and
// friends exclude the right and bottom edge; FillRect fills left/top inclusive, right/bottom
// exclusive.
//
// A canvas is not thread-safe by itself: callers that share one hold Lock()/Unlock() (or a
// TCanvasLock) around each drawing, as renderers do per draw command. Throws EKorvexError (or a
// subclass) on invalid arguments such as a poly count that disagrees with the point array.
class Canvas {
public:
    Canvas() = default;
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    virtual ~Canvas() = default;

    // --- device -------------------------------------------------------------------------------
    virtual TDeviceCaps DeviceCaps() const = 0;
    bool CanStretchBlt() const { return (DeviceCaps().RasterCaps & RC_STRETCHBLT) != 0; }

    void Lock() { FLock.lock(); }
    void Unlock() { FLock.unlock(); }

    // --- state --------------------------------------------------------------------------------
    // SaveDC returns the new depth (1 for the first save). RestoreDC(n): n < 0 pops -n levels,
    // n > 0 restores the state saved as level n. Returns false when no such level exists.
    virtual int32_t SaveDC() = 0;
    virtual bool RestoreDC(int32_t savedDC) = 0;

    virtual void SetPen(const TLogPen& pen) = 0;
    virtual const TLogPen& Pen() const = 0;
    virtual void SetBrush(const TLogBrush& brush) = 0;
    virtual const TLogBrush& Brush() const = 0;
    virtual void SetFont(const TLogFont& font) = 0;
    virtual const TLogFont& Font() const = 0;

    virtual void SetBkMode(int32_t mode) = 0;
    virtual int32_t BkMode() const = 0;
    virtual void SetBkColor(TColorRef color) = 0;
    virtual TColorRef BkColor() const = 0;
    virtual void SetTextColor(TColorRef color) = 0;
    virtual TColorRef TextColor() const = 0;
    virtual void SetROP2(int32_t mode) = 0;
    virtual int32_t ROP2() const = 0;
    virtual void SetPolyFillMode(int32_t mode) = 0;
    virtual int32_t PolyFillMode() const = 0;
    virtual void SetStretchBltMode(int32_t mode) = 0;
    virtual int32_t StretchBltMode() const = 0;
    virtual void SetArcDirection(int32_t direction) = 0;
    virtual int32_t ArcDirection() const = 0;
    virtual void SetMiterLimit(float limit) = 0;
    virtual void SetBrushOrg(int32_t x, int32_t y) = 0; // device pixels
    virtual TPoint BrushOrg() const = 0;
    // Hatch brushes are 8 x 8 device pixels, as on GDI; a zoomed or high-resolution device
    // enlarges them by this factor so that they keep their size on the page. Part of the
    // saved state; canvases without hatch fills of their own ignore it.
    virtual void SetHatchScale(double scale) {}
    virtual double HatchScale() const { return 1.0; }
    virtual void SetTextAlign(uint32_t flags) = 0;
    virtual uint32_t TextAlign() const = 0;
    // Spreads `breakExtra` logical units over `breakCount` break characters of the next text
    // outputs; (0, 0) clears it.
    virtual void SetTextJustification(int32_t breakExtra, int32_t breakCount) = 0;
    virtual void SetTextCharacterExtra(int32_t extra) = 0;
    virtual void SetGraphicsMode(int32_t mode) = 0;
    virtual int32_t GraphicsMode() const = 0;

    // --- coordinate spaces --------------------------------------------------------------------
    virtual void SetMapMode(int32_t mode) = 0;
    virtual int32_t MapMode() const = 0;
    // The setters return the previous value. Extents are ignored unless the mapping mode is
    // MM_ISOTROPIC or MM_ANISOTROPIC, as in GDI.
    virtual TPoint SetWindowOrg(int32_t x, int32_t y) = 0;
    virtual TSize SetWindowExt(int32_t cx, int32_t cy) = 0;
    virtual TPoint SetViewportOrg(int32_t x, int32_t y) = 0;
    virtual TSize SetViewportExt(int32_t cx, int32_t cy) = 0;
    virtual TPoint WindowOrg() const = 0;
    virtual TSize WindowExt() const = 0;
    virtual TPoint ViewportOrg() const = 0;
    virtual TSize ViewportExt() const = 0;
    virtual void SetWorldTransform(const TXForm& xform) = 0;
    virtual void ModifyWorldTransform(const TXForm& xform, int32_t mode) = 0;
    virtual TXForm WorldTransform() const = 0;
    virtual TPoint LogicalToDevice(TPoint p) const = 0;
    virtual TPoint DeviceToLogical(TPoint p) const = 0;

    // --- lines and shapes ---------------------------------------------------------------------
    virtual void MoveTo(int32_t x, int32_t y) = 0;
    virtual TPoint CurrentPosition() const = 0;
    virtual void LineTo(int32_t x, int32_t y) = 0;
    virtual void Polyline(std::span<const TPoint> points) = 0;
    virtual void PolylineTo(std::span<const TPoint> points) = 0;
    // `counts` lists the points of each polyline; their sum must equal points.size().
    virtual void PolyPolyline(std::span<const TPoint> points, std::span<const uint32_t> counts) = 0;
    virtual void PolyBezier(std::span<const TPoint> points) = 0;   // 1 + 3n points
    virtual void PolyBezierTo(std::span<const TPoint> points) = 0; // 3n points
    virtual void Polygon(std::span<const TPoint> points) = 0;
    virtual void PolyPolygon(std::span<const TPoint> points, std::span<const uint32_t> counts) = 0;
    virtual void Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
    virtual void RoundRect(int32_t left, int32_t top, int32_t right, int32_t bottom,
                           int32_t cornerWidth, int32_t cornerHeight) = 0;
    virtual void Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
    // Arc, Chord and Pie take the bounding box and the start and end radial points; they run in
    // the current arc direction.
    virtual void Arc(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart,
                     int32_t yStart, int32_t xEnd, int32_t yEnd) = 0;
    virtual void ArcTo(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart,
                       int32_t yStart, int32_t xEnd, int32_t yEnd) = 0;
    virtual void Chord(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart,
                       int32_t yStart, int32_t xEnd, int32_t yEnd) = 0;
    virtual void Pie(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart,
                     int32_t yStart, int32_t xEnd, int32_t yEnd) = 0;
    // A line from the current position to the start of the arc, then the arc (degrees,
    // counter-clockwise positive, screen y downward as in GDI).
    virtual void AngleArc(int32_t x, int32_t y, uint32_t radius, float startAngle,
                          float sweepAngle) = 0;
    // Fills with the current brush (or the given one), no outline; right/bottom exclusive.
    virtual void FillRect(const TRect& rect) = 0;
    virtual void FillRect(const TRect& rect, const TLogBrush& brush) = 0;
    virtual void SetPixel(int32_t x, int32_t y, TColorRef color) = 0;
    // Fills every rectangle of a region given in logical units with the brush (no outline).
    void FillRegion(const TRegion& region, const TLogBrush& brush) {
        for (const TRect& r : region.Rects())
            FillRect(r, brush);
    }

    // --- paths --------------------------------------------------------------------------------
    // Between BeginPath and EndPath, the line, shape, Bézier and text calls add to the path
    // instead of drawing.
    virtual void BeginPath() = 0;
    virtual void EndPath() = 0;
    virtual void AbortPath() = 0;
    virtual void CloseFigure() = 0;
    virtual void StrokePath() = 0;
    virtual void FillPath() = 0;
    virtual void StrokeAndFillPath() = 0;
    virtual void SelectClipPath(int32_t mode) = 0;

    // --- clipping (device pixels unless stated) -----------------------------------------------
    // Logical coordinates, transformed like any shape.
    virtual void IntersectClipRect(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
    virtual void ExcludeClipRect(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
    // `region` in device pixels; nullptr with RGN_COPY removes the clip.
    virtual void SelectClipRegion(const TRegion* region, int32_t mode) = 0;
    virtual void OffsetClipRegion(int32_t dx, int32_t dy) = 0;
    // The clip region in device pixels, or false when there is none.
    virtual bool ClipRegion(TRegion& region) const = 0;

    // --- text ---------------------------------------------------------------------------------
    // Text is UTF-8. Spacing arrays hold one advance (logical units) per UTF-16 code unit, as
    // GDI's do; a character outside the basic plane uses the sum of its two entries.
    // Metrics of the selected font in logical units.
    virtual TTextMetric GetTextMetrics() = 0;
    // Advance widths of the code points first..last of the selected font.
    virtual std::vector<int32_t> GetCharWidths(uint32_t first, uint32_t last) = 0;
    virtual TSize GetTextExtent(std::string_view text) = 0;
    virtual void TextOut(int32_t x, int32_t y, std::string_view text) = 0;
    // `rect` may be null; it is used by ETO_OPAQUE and ETO_CLIPPED. With ETO_GLYPH_INDEX use
    // ExtTextOutGlyphs instead.
    virtual void ExtTextOut(int32_t x, int32_t y, uint32_t options, const TRect* rect,
                            std::string_view text, std::span<const int32_t> dx) = 0;
    // Glyph indices of the selected font, one advance per glyph in `dx` (may be empty).
    virtual void ExtTextOutGlyphs(int32_t x, int32_t y, uint32_t options, const TRect* rect,
                                  std::span<const uint16_t> glyphs,
                                  std::span<const int32_t> dx) = 0;
    // Tab stops in logical units relative to `tabOrigin`; empty means every 8 average character
    // widths, a single entry means stops at multiples of it. Returns the extent (cx, cy).
    virtual TSize TabbedTextOut(int32_t x, int32_t y, std::string_view text,
                                std::span<const int32_t> tabStops, int32_t tabOrigin) = 0;
    virtual TSize GetTabbedTextExtent(std::string_view text, std::span<const int32_t> tabStops) = 0;
    // Formats text in `rect` with DT_* flags; with DT_CALCRECT only measures and updates
    // rect.Right/rect.Bottom. Returns the height of the text.
    virtual int32_t DrawText(std::string_view text, TRect& rect, uint32_t format) = 0;

    // --- bitmaps ------------------------------------------------------------------------------
    // Source rectangles are in source pixels, destination rectangles in logical units. A
    // destination of negative width or height mirrors the image.
    virtual void StretchBlt(const TRect& dest, const TPixelView& source, const TRect& sourceRect,
                            uint32_t rop) = 0;
    void BitBlt(int32_t x, int32_t y, int32_t width, int32_t height, const TPixelView& source,
                int32_t sourceX, int32_t sourceY, uint32_t rop) {
        StretchBlt(TRect{x, y, x + width, y + height}, source,
                   TRect{sourceX, sourceY, sourceX + width, sourceY + height}, rop);
    }
    // A part of a device-independent bitmap (decoded into `bitmap`) stretched onto `dest`.
    void StretchDIBits(const TRect& dest, const Bitmap& bitmap, const TRect& sourceRect,
                       uint32_t rop) {
        StretchBlt(dest, PixelView(bitmap), sourceRect, rop);
    }
    // The whole bitmap stretched onto `dest` (alpha ignored, as GDI's blits do).
    void StretchDraw(const TRect& dest, const Bitmap& bitmap, uint32_t rop) {
        StretchBlt(dest, PixelView(bitmap), TRect{0, 0, bitmap.Width(), bitmap.Height()}, rop);
    }
    // The bitmap without the pixels of its transparent colour (fixed, or its bottom-left
    // pixel's), as the masked blit draws transparent images.
    void TransparentDraw(const TRect& dest, const Bitmap& bitmap) {
        const uint32_t c = bitmap.TransparentColor(); // 0x00RRGGBB
        TransparentBlt(dest, PixelView(bitmap), TRect{0, 0, bitmap.Width(), bitmap.Height()},
                       RGB(uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)));
    }
    static TPixelView PixelView(const Bitmap& bitmap) {
        return TPixelView{bitmap.Pixels(), bitmap.Width(), bitmap.Height(), bitmap.Width()};
    }
    // Raster operations that use no source: PATCOPY, PATINVERT, DSTINVERT, BLACKNESS,
    // WHITENESS, ROP_NOP.
    virtual void PatBlt(const TRect& dest, uint32_t rop) = 0;
    // Draws the source without the pixels of `transparentColor`; there the destination stays.
    virtual void TransparentBlt(const TRect& dest, const TPixelView& source,
                                const TRect& sourceRect, TColorRef transparentColor) = 0;
    // Two-colour linear fill of a rectangle, left to right (GRADIENT_FILL_RECT_H) or top to
    // bottom (GRADIENT_FILL_RECT_V).
    virtual void GradientFill(const TRect& rect, TColorRef startColor, TColorRef endColor,
                              uint32_t mode) = 0;

private:
    std::recursive_mutex FLock;
};

// Holds a canvas' lock for one scope.
class TCanvasLock {
public:
    explicit TCanvasLock(Canvas& canvas) : FCanvas(canvas) { FCanvas.Lock(); }
    ~TCanvasLock() { FCanvas.Unlock(); }
    TCanvasLock(const TCanvasLock&) = delete;
    TCanvasLock& operator=(const TCanvasLock&) = delete;

private:
    Canvas& FCanvas;
};

} // namespace korvex
