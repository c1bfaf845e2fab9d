#pragma once

#include "render/page_model.h"

#include "render/renderer.h"

#include "platform/image/picture.h"

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#define KORVEX_RENDERER()                                                                          \
public:                                                                                            \
    static const ::korvex::TppGraphicsRendererClass& StaticRendererClass();                        \
    const ::korvex::TppGraphicsRendererClass& RendererClass() const override {                     \
        return StaticRendererClass();                                                              \
    }

namespace korvex {

// Hatch cells have their GDI size in pixels at this resolution and keep their size on the
// page at every other resolution and zoom, on paper and in PDF too.
inline constexpr int32_t kHatchReferencePixelsPerInch = kDashReferencePixelsPerInch;
// The factor by which a context enlarges them: its scaled resolution over the reference's.
double HatchScaleOf(const TppGraphicsContext& context);

// ---- lines ----------------------------------------------------------------------------------

// A line is drawn as LineWidth parallel one-pixel lines (twice as many for a double line), so
// that dash styles apply to each of them; a line thicker than any report draws (only a damaged
// archive holds one) is filled as a band of four corners in the pen's colour instead.
class TppDrawInfoLine final : public TppDrawInfoBase {
public:
    TppDrawInfoLine(TppDrawLine& drawLine, TppGraphicsContext& graphicsContext);

    int32_t LineWidth() const { return FLineWidth; }
    const std::vector<std::pair<TPoint, TPoint>>& LineCoordinates() const {
        return FLineCoordinates;
    }
    const std::vector<std::array<TPoint, 4>>& LineBands() const { return FLineBands; }

private:
    TppDrawLine& FDrawLine;
    int32_t FLineWidth = 1;
    std::vector<std::pair<TPoint, TPoint>> FLineCoordinates;
    std::vector<std::array<TPoint, 4>> FLineBands;
};

class TppGraphicsRendererLine final : public TppGraphicsRendererBase {
    KORVEX_RENDERER()
protected:
    void DrawToCanvas() override;
    void FreeDrawInfo() override { FDrawInfo.reset(); }
    void CreateDrawInfo() override;

private:
    std::unique_ptr<TppDrawInfoLine> FDrawInfo;
};

// ---- shapes ---------------------------------------------------------------------------------

// The device pen width and corner size of a shape, and the brush and gradient it is painted
// with (a selected table-grid cell paints with others than its own).
class TppDrawInfoShape final : public TppDrawInfoBase {
public:
    TppDrawInfoShape(TppDrawShape& drawShape, TppGraphicsContext& graphicsContext);

    TppDrawShape& DrawShape() const { return FDrawShape; }
    int32_t PenWidth() const { return FPenWidth; }
    TPoint CornerRound() const { return FCornerRound; }

    TppBrush FBrush;
    TppGradient FGradient;

private:
    TppDrawShape& FDrawShape;
    int32_t FPenWidth = 1;
    TPoint FCornerRound;
};

class TppGraphicsRendererShape : public TppGraphicsRendererBase {
    KORVEX_RENDERER()
protected:
    void DrawToCanvas() override;
    void FreeDrawInfo() override { FDrawInfo.reset(); }
    void CreateDrawInfo() override;
    void SetupBrush();
    void SetupPen();

    std::unique_ptr<TppDrawInfoShape> FDrawInfo;
};

// A table cell: its fill and its border. A cell that a merged neighbour covers (a row or
// column span of 0) draws nothing; a cell the designer had selected when the report was made
// keeps its own brush, as the selection is the designer's and not printed.
class TppGraphcsRendererTableGridCell final : public TppGraphicsRendererShape {
    KORVEX_RENDERER()
protected:
    void DrawToCanvas() override;
};

// Fills the outline of a shape with the gradient; the canvas brush is clear afterwards.
void FillGradient(Canvas& canvas, const TppGradient& gradient, TPoint cornerSize, const TRect& rect,
                  TShapeType shapeType);
// The same over a polygon with the given bounding rectangle.
void FillGradient(Canvas& canvas, const TppGradient& gradient, const TRect& bounds,
                  std::span<const TPoint> points);

// ---- images ---------------------------------------------------------------------------------

// Where a picture lands: the image rectangle (which may exceed the draw rectangle) and the
// clip rectangle. A picture that cannot be decoded counts as none.
class TppDrawInfoImage final : public TppDrawInfoBase {
public:
    TppDrawInfoImage(TppDrawImage& drawImage, TppGraphicsContext& graphicsContext);

    TppDrawImage& DrawImage() const { return FDrawImage; }
    const TRect& ClipRect() const { return FClipRect; }
    const TRect& ImageRect() const { return FImageRect; }
    // Null when there is no picture, no graphic or an empty one.
    const Picture* GetPicture() const { return FPicture ? &*FPicture : nullptr; }

private:
    TppDrawImage& FDrawImage;
    TRect FClipRect;
    TRect FImageRect;
    std::optional<Picture> FPicture;
};

class TppGraphicsRendererImage final : public TppGraphicsRendererBase {
    KORVEX_RENDERER()
public:
    void DrawDirect(const Picture& picture);
    void DrawThroughCompatibleCanvas(const Picture& picture);

protected:
    void DrawToCanvas() override;
    void FreeDrawInfo() override { FDrawInfo.reset(); }
    void CreateDrawInfo() override;

private:
    void DrawBitmap(const Bitmap& bitmap);
    std::unique_ptr<TppDrawInfoImage> FDrawInfo;
};

// A bitmap stretched onto the rectangle with the raster operation.
void StretchDrawDIB(Canvas& canvas, const TRect& rect, const Bitmap& bitmap, uint32_t rop);
// A bitmap onto the rectangle without its pixels of transparentColor (0x00BBGGRR).
void DrawTransparentBitmap(Canvas& canvas, const TRect& rect, const Bitmap& bitmap,
                           TColorRef transparentColor);
// A metafile (enhanced or placeable) played into the rectangle.
void PlayMetafile(Canvas& canvas, const TRect& rect, const Picture& picture);

// ---- commands that hand over a metafile -----------------------------------------------------

// Places the command's metafile (AsMetaFile) like an image stretched to the command's box; a
// command without a metafile draws nothing.
class TppDrawInfoGeneric final : public TppDrawInfoBase {
public:
    TppDrawInfoGeneric(TppDrawCommand& drawCommand, TppGraphicsContext& graphicsContext);
    TppDrawImage& DrawImage() { return *FDrawImage; }

private:
    std::unique_ptr<TppDrawImage> FDrawImage;
};

class TppGraphicsRendererGeneric final : public TppGraphicsRendererBase {
    KORVEX_RENDERER()
protected:
    void DrawToCanvas() override;
    void FreeDrawInfo() override { FDrawInfo.reset(); }
    void CreateDrawInfo() override;

private:
    std::unique_ptr<TppDrawInfoGeneric> FDrawInfo;
};

// ---- borders drawn on their own -------------------------------------------------------------

// Draws the border's sides around the rectangle, x = Round(LOGPIXELSX x width / 72) lines
// wide (at least 1), the right and bottom lines on the rectangle's right and bottom
// coordinates. The width is in points; a negative width takes Round(Weight).
void DrawBorder(Canvas& canvas, const TRect& rect, const TppBorder& border, double penWidth = -1);

} // namespace korvex
