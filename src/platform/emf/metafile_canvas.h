#pragma once

#include "platform/canvas/canvas.h"
#include "platform/emf/emf_writer.h"

#include <memory>
#include <string>
#include <vector>

namespace korvex {

class CairoCanvas;

// A Canvas that records an enhanced metafile. It draws against a reference device: the
// resolution and the size (pixels) given to the constructor; the picture's frame is that size.
//
// The drawing state lives in a private reference canvas of the device's resolution and size
// that has no pixels of its own (a one-pixel surface): it answers the getters, the clip queries
// and the text measurements exactly as a real canvas of that device would. Drawing calls are
// written as EMF records only; the reference sees them just where they change its state: while
// a path is being built, and where they move the current position. Pens, brushes and fonts are
// written as objects when a drawing first needs them and deleted once no saved state refers to
// them. Finish() returns the metafile; the canvas takes no drawing afterwards.
//
// Calls without an EMF record of their own are written as records that draw the same:
// FillRect as a pattern blit, SetPixel, gradient fills and transparent blits as bitmap
// records, DrawText and TabbedTextOut as one text record per line or tab stop.
class MetafileCanvas : public Canvas {
public:
    MetafileCanvas(int32_t width, int32_t height, int32_t pixelsPerInchX = 96,
                   int32_t pixelsPerInchY = 96, std::u16string description = {});
    ~MetafileCanvas() override;

    std::vector<uint8_t> Finish();

    TDeviceCaps DeviceCaps() const override { return FCaps; }

    int32_t SaveDC() override;
    bool RestoreDC(int32_t savedDC) override;

    void SetPen(const TLogPen& pen) override;
    const TLogPen& Pen() const override;
    void SetBrush(const TLogBrush& brush) override;
    const TLogBrush& Brush() const override;
    void SetFont(const TLogFont& font) override;
    const TLogFont& Font() const override;

    void SetBkMode(int32_t mode) override;
    int32_t BkMode() const override;
    void SetBkColor(TColorRef color) override;
    TColorRef BkColor() const override;
    void SetTextColor(TColorRef color) override;
    TColorRef TextColor() const override;
    void SetROP2(int32_t mode) override;
    int32_t ROP2() const override;
    void SetPolyFillMode(int32_t mode) override;
    int32_t PolyFillMode() const override;
    void SetStretchBltMode(int32_t mode) override;
    int32_t StretchBltMode() const override;
    void SetArcDirection(int32_t direction) override;
    int32_t ArcDirection() const override;
    void SetMiterLimit(float limit) override;
    void SetBrushOrg(int32_t x, int32_t y) override;
    TPoint BrushOrg() const override;
    void SetTextAlign(uint32_t flags) override;
    uint32_t TextAlign() const override;
    void SetTextJustification(int32_t breakExtra, int32_t breakCount) override;
    void SetTextCharacterExtra(int32_t extra) override;
    void SetGraphicsMode(int32_t mode) override;
    int32_t GraphicsMode() const override;

    void SetMapMode(int32_t mode) override;
    int32_t MapMode() const override;
    TPoint SetWindowOrg(int32_t x, int32_t y) override;
    TSize SetWindowExt(int32_t cx, int32_t cy) override;
    TPoint SetViewportOrg(int32_t x, int32_t y) override;
    TSize SetViewportExt(int32_t cx, int32_t cy) override;
    TPoint WindowOrg() const override;
    TSize WindowExt() const override;
    TPoint ViewportOrg() const override;
    TSize ViewportExt() const override;
    void SetWorldTransform(const TXForm& xform) override;
    void ModifyWorldTransform(const TXForm& xform, int32_t mode) override;
    TXForm WorldTransform() const override;
    TPoint LogicalToDevice(TPoint p) const override;
    TPoint DeviceToLogical(TPoint p) const override;

    void MoveTo(int32_t x, int32_t y) override;
    TPoint CurrentPosition() const override;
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

private:
    // The objects the recorded state has selected, with their slots; slot 0 = none yet.
    struct Selected {
        uint32_t PenSlot = 0;
        TLogPen Pen;
        uint32_t BrushSlot = 0;
        TLogBrush Brush;
        uint32_t FontSlot = 0;
        TLogFont Font;
    };

    template <typename T> void Emit(uint32_t type, T data) {
        CheckOpen();
        FWriter.Add(EmfRecord{type, std::move(data)});
    }
    void CheckOpen() const;
    void SyncObjects();
    uint32_t TakeSlot();
    void Release(uint32_t slot);
    bool SlotInUse(uint32_t slot) const;
    void EmitPoly(uint32_t type32, uint32_t type16, std::span<const TPoint> points);
    void EmitPolyPoly(uint32_t type32, uint32_t type16, std::span<const TPoint> points,
                      std::span<const uint32_t> counts);
    void EmitArc(uint32_t type, int32_t left, int32_t top, int32_t right, int32_t bottom,
                 int32_t xStart, int32_t yStart, int32_t xEnd, int32_t yEnd);
    void EmitBitmap(const TRect& dest, int32_t width, int32_t height,
                    const std::vector<uint32_t>& pixels, uint32_t rop);
    void EmitText(int32_t x, int32_t y, uint32_t options, const TRect* rect,
                  const std::u16string& text, std::span<const int32_t> dx);
    EmfRect FullBounds() const;
    int32_t TabbedRun(int32_t x, int32_t y, std::string_view text,
                      std::span<const int32_t> tabStops, int32_t tabOrigin, bool draw);
    template <typename F> void Track(F&& call);
    void UsePath();

    TDeviceCaps FCaps;
    std::unique_ptr<CairoCanvas> FReference;
    // The reference's path: none, being built (BeginPath), or ended and waiting to be used.
    enum class TPathState { None, Open, Closed };
    TPathState FPath = TPathState::None;
    EmfWriter FWriter;
    bool FFinished = false;
    Selected FSelected;
    std::vector<Selected> FSavedSelections;
    std::vector<bool> FSlotUsed{false}; // slot 0 is the metafile itself
};

} // namespace korvex
