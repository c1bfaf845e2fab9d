/*
 * Implements the line, shape, table-grid-cell, image and generic renderers, each pairing a
 * CreateDrawInfo that turns the command's bounds and archive values into clamped device pixels
 * with a DrawToCanvas that sets pens, brushes and clipping and paints from that draw-info. Lines
 * are precomputed as one-pixel strokes or, when very thick, as filled bands. Gradient fills clip
 * the canvas to a traced outline and fill the bounds inside it. Images are decoded once, sized and
 * aligned in their draw-info, then drawn directly, as bitmaps or through an off-screen raster
 * canvas. The generic renderer asks any other command for a metafile and draws it through a local
 * image renderer.
 */
#include "render/renderers.h"

#include "model/page.h"
#include "output/notices.h"
#include "platform/canvas/border_strokes.h"
#include "platform/canvas/raster_canvas.h"
#include "platform/core/errors.h"
#include "platform/core/system.h"
#include "platform/core/units.h"
#include "platform/emf/emf_player.h"
#include "platform/emf/emf_reader.h"

#include <algorithm>
#include <cstring>

namespace korvex {

namespace {

// Thicker lines are filled as a band rather than drawn as one-pixel strokes.
constexpr int32_t kMaxStrokedLinePixels = 256;

// Each call of Create builds a fresh renderer, which matches the one-renderer-per-command lifetime
// of Draw.
template <typename Renderer>
TppGraphicsRendererClass MakeRendererClass(const char* name, const TClassInfo* drawCommandClass) {
    return TppGraphicsRendererClass{
        name, drawCommandClass,
        [] { return std::unique_ptr<TppGraphicsRendererBase>(std::make_unique<Renderer>()); }};
}

// Keeps a canvas' drawing state for one scope.
class TSavedState {
public:
    // SaveDC returns the saved level, and the destructor restores to exactly that level, so clip
    // regions and objects selected inside the scope are undone even when an exception leaves it.
    explicit TSavedState(Canvas& canvas) : FCanvas(canvas), FLevel(canvas.SaveDC()) {}
    ~TSavedState() { FCanvas.RestoreDC(FLevel); }
    // Copying is forbidden so that a saved level is restored only once.
    TSavedState(const TSavedState&) = delete;
    TSavedState& operator=(const TSavedState&) = delete;

private:
    Canvas& FCanvas;
    int32_t FLevel;
};

} // namespace

// The hatch and dash scale is 1 when the scaled resolution equals the reference resolution and
// doubles when the scaled resolution is twice as fine.
double HatchScaleOf(const TppGraphicsContext& context) {
    return context.ScaledPixelsPerInch().X / double(kHatchReferencePixelsPerInch);
}

// ---- lines ----------------------------------------------------------------------------------

const TppGraphicsRendererClass& TppGraphicsRendererLine::StaticRendererClass() {
    // A function-local static is built once on first use and keeps one address, so the registry
    // can hold a pointer to it for the life of the process.
    static const TppGraphicsRendererClass c = MakeRendererClass<TppGraphicsRendererLine>(
        "TppGraphicsRendererLine", &TppDrawLine::StaticClassInfo());
    return c;
}

TppDrawInfoLine::TppDrawInfoLine(TppDrawLine& drawLine, TppGraphicsContext& graphicsContext)
    : TppDrawInfoBase(drawLine, graphicsContext, TppBorderUse::buIgnore), FDrawLine(drawLine) {
    using enum TppLinePositionType;
    const TppLinePositionType position = drawLine.FLinePosition;
    const TPoint ppi = graphicsContext.PixelsPerInch();
    const double scale = graphicsContext.Scale();
    const int32_t axisPpi = (position == lpLeft || position == lpRight) ? ppi.Y : ppi.X;
    // The weight comes from the archive: it is clamped to what a page can show, and a line
    // thicker than kMaxStrokedLinePixels is filled as one band instead of being drawn stroke by
    // stroke, so that a damaged weight cannot keep the drawing busy for minutes.
    const double weight = axisPpi * double(drawLine.FWeight) / 72.0 * scale;
    // A negative or NaN weight fails the comparison and becomes 0, which the next line raises to
    // the one-pixel minimum.
    const double exactWidth = weight >= 0 ? std::min(weight, double(kMaxStrokePixels)) : 0.0;
    const int32_t w = std::max(1, ClampToInt32(Round(exactWidth)));
    FLineWidth = w;

    // DrawRect's right and bottom edges are exclusive, so lines on those sides are pulled in by
    // one pixel and land on the last column or row inside the box.
    TRect r = FDrawRect;
    if (position == lpRight)
        r.Right -= 1;
    if (position == lpBottom)
        r.Bottom -= 1;
    const bool acrossX = position == lpLeft || position == lpRight;
    const int lineCount = drawLine.FLineStyle == TppLineStyleType::lsDouble ? 2 : 1;
    // Coordinates are summed in 64 bits and only then clamped into int32, so very large offsets
    // saturate instead of wrapping.
    const auto point = [](int64_t x, int64_t y) {
        return TPoint{ClampToInt32(double(x)), ClampToInt32(double(y))};
    };
    for (int j = 0; j < lineCount; ++j) {
        // The second line starts two weights from the first, whatever the pen's stored width,
        // taken from the unrounded weight so that it lies where PDF puts it.
        const int64_t a =
            j == 1 ? std::max<int64_t>(2 * int64_t(w), int64_t(Round(2 * exactWidth))) : 0;
        // The first of two diagonals ends higher, so that the pair stays apart.
        const int64_t lift = (lineCount == 2 && j == 0) ? 2 * int64_t(w) : 0;
        // Stroke n runs from `from` to `to` moved by step x n across the line.
        int64_t fromX = 0, fromY = 0, toX = 0, toY = 0, step = 1;
        switch (position) {
        case lpTop:
            fromX = r.Left, fromY = r.Top + a, toX = r.Right, toY = r.Top + a;
            break;
        case lpBottom:
            fromX = r.Left, fromY = r.Bottom - a, toX = r.Right, toY = r.Bottom - a, step = -1;
            break;
        case lpLeft:
            fromX = r.Left + a, fromY = r.Top, toX = r.Left + a, toY = r.Bottom;
            break;
        case lpRight:
            fromX = r.Right - a, fromY = r.Top, toX = r.Right - a, toY = r.Bottom, step = -1;
            break;
        case lpDiagLeft:
            fromX = r.Left, fromY = r.Top + a, toX = r.Right, toY = r.Bottom - w - lift;
            break;
        case lpDiagRight:
            fromX = r.Right, fromY = r.Top + a, toX = r.Left, toY = r.Bottom - w - lift;
            break;
        }
        // Right and bottom lines step -1, so their strokes grow inward. Diagonals have dy = step,
        // so their strokes stack downward.
        const int64_t dx = acrossX ? step : 0, dy = acrossX ? 0 : step;
        // A band is the quadrilateral from the first stroke to where the w-th stroke would lie
        // (offset w-1), covering the same pixels as the strokes it replaces.
        if (w > kMaxStrokedLinePixels) {
            const int64_t n = w - 1;
            FLineBands.push_back({point(fromX, fromY), point(toX, toY),
                                  point(toX + dx * n, toY + dy * n),
                                  point(fromX + dx * n, fromY + dy * n)});
            continue;
        }
        // For example, w = 3 at lpTop gives strokes on rows Top+a, Top+a+1 and Top+a+2.
        for (int64_t n = 0; n < w; ++n)
            FLineCoordinates.emplace_back(point(fromX + dx * n, fromY + dy * n),
                                          point(toX + dx * n, toY + dy * n));
    }
}

// The static_cast relies on Draw having already checked that the command is of this renderer's
// draw-command class.
void TppGraphicsRendererLine::CreateDrawInfo() {
    FDrawInfo = std::make_unique<TppDrawInfoLine>(static_cast<TppDrawLine&>(*FDrawCommand),
                                                  *FGraphicsContext);
}

void TppGraphicsRendererLine::DrawToCanvas() {
    const auto& line = static_cast<const TppDrawLine&>(*FDrawCommand);
    // Strokes are always one pixel wide; the thickness comes from the number of strokes, and only
    // the dash pattern is scaled to the resolution.
    FCanvas->SetPen(ToScaledLogPen(line.FPen.FStyle, line.FPen.FColor,
                                   FGraphicsContext->ScaledPixelsPerInch().X /
                                       double(kDashReferencePixelsPerInch)));
    for (const auto& [start, end] : FDrawInfo->LineCoordinates()) {
        FCanvas->MoveTo(start.X, start.Y);
        FCanvas->LineTo(end.X, end.Y);
    }
    // Bands are filled in the pen colour with a null pen and a solid brush. A clear pen skips the
    // fill, so a clear line stays invisible however thick it is.
    if (!FDrawInfo->LineBands().empty() && line.FPen.FStyle != TPenStyle::psClear) {
        TLogPen none;
        none.Style = PS_NULL;
        FCanvas->SetPen(none);
        TLogBrush brush;
        brush.Style = BS_SOLID;
        brush.Color = ToColorRef(line.FPen.FColor);
        FCanvas->SetBrush(brush);
        for (const auto& band : FDrawInfo->LineBands())
            FCanvas->Polygon(band);
    }
}

// ---- shapes ---------------------------------------------------------------------------------

const TppGraphicsRendererClass& TppGraphicsRendererShape::StaticRendererClass() {
    static const TppGraphicsRendererClass c = MakeRendererClass<TppGraphicsRendererShape>(
        "TppGraphicsRendererShape", &TppDrawShape::StaticClassInfo());
    return c;
}

// The table-grid-cell renderer draws with SetupPen, SetupBrush and the shape draw-info, but it
// fills the border rectangle rather than the draw rectangle.
const TppGraphicsRendererClass& TppGraphcsRendererTableGridCell::StaticRendererClass() {
    static const TppGraphicsRendererClass c = MakeRendererClass<TppGraphcsRendererTableGridCell>(
        "TppGraphcsRendererTableGridCell", &TppDrawTableGridCell::StaticClassInfo());
    return c;
}

// Shapes apply the border. The pen width is converted from screen to device pixels, scaled and
// then truncated: width 3 at 600 pixels per inch against a 96-pixel screen gives Round(18.75) =
// 19, and scale 0.5 gives 9.5, truncated to 9. It is capped at kMaxStrokePixels.
TppDrawInfoShape::TppDrawInfoShape(TppDrawShape& drawShape, TppGraphicsContext& graphicsContext)
    : TppDrawInfoBase(drawShape, graphicsContext, TppBorderUse::buApply), FDrawShape(drawShape) {
    FBrush.Assign(drawShape.FBrush);
    FGradient.Assign(drawShape.FGradient);
    // A shape's pen width is kept in screen pixels.
    const double ppiX = graphicsContext.PixelsPerInch().X;
    // Pen widths and corners come from the archive and are clamped.
    FPenWidth = ClampToInt32(Trunc(Round(drawShape.FPen.FWidth * ppiX / ScreenPixelsPerInch()) *
                                   graphicsContext.Scale()),
                             INT32_MIN, kMaxStrokePixels);
    // A width that rounds to 0 still draws a one-pixel outline.
    if (FPenWidth == 0)
        FPenWidth = 1;
    // Corner sizes are computed only for rounded shapes; other shapes keep the default
    // FCornerRound.
    if (drawShape.FShapeType == TShapeType::stRoundRect ||
        drawShape.FShapeType == TShapeType::stRoundSquare)
        FCornerRound = TPoint{ClampToInt32(Round(ScaledX(drawShape.FXCornerRound))),
                              ClampToInt32(Round(ScaledY(drawShape.FYCornerRound)))};
}

void TppGraphicsRendererShape::CreateDrawInfo() {
    FDrawInfo = std::make_unique<TppDrawInfoShape>(static_cast<TppDrawShape&>(*FDrawCommand),
                                                   *FGraphicsContext);
}

// A wide non-solid pen, or a wide outline-only rectangle, becomes a geometric pen so its caps can
// be chosen: square caps keep rectangle corners closed, and other shapes get round caps.
void TppGraphicsRendererShape::SetupPen() {
    const TppDrawShape& shape = FDrawInfo->DrawShape();
    TLogPen pen = ToLogPen(shape.FPen, FDrawInfo->PenWidth());
    const bool rectangle = shape.FShapeType == TShapeType::stRectangle;
    const bool outlineOnly = FDrawInfo->FBrush.FStyle == TBrushStyle::bsClear &&
                             FDrawInfo->FGradient.FStyle == TppGradientStyle::gsNone;
    if (pen.Width != 1 && (shape.FPen.FStyle != TPenStyle::psSolid || (rectangle && outlineOnly)))
        pen.Style = PS_GEOMETRIC | (pen.Style & PS_STYLE_MASK) |
                    (rectangle ? PS_ENDCAP_SQUARE : PS_ENDCAP_ROUND);
    // An outline of one screen pixel dashes as on the screen, its dashes kept at their length
    // on the page however wide the pen becomes on this device; a wider outline's dashes scale
    // with its width.
    const TLogPen scaled =
        ToScaledLogPen(shape.FPen.FStyle, shape.FPen.FColor, HatchScaleOf(*FGraphicsContext));
    // The scaled dash pattern is used only for pens stored as at most one pixel wide. A pen that
    // is still one device pixel stays cosmetic; a wider one becomes geometric with flat caps so
    // its dashes are not lengthened by the caps.
    if (shape.FPen.FWidth <= 1 && (scaled.Style & PS_STYLE_MASK) == PS_USERSTYLE) {
        pen.UserStyle = scaled.UserStyle;
        pen.Style = pen.Width == 1 ? PS_USERSTYLE : PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT;
    }
    FCanvas->SetPen(pen);
}

void TppGraphicsRendererShape::SetupBrush() {
    const TLogBrush brush = ToLogBrush(FDrawInfo->FBrush);
    FCanvas->SetBrush(brush);
    // The hatch scale is set on every call, even for solid or null brushes, so it never carries
    // over from an earlier command.
    FCanvas->SetHatchScale(HatchScaleOf(*FGraphicsContext));
    if (brush.Style != BS_NULL) {
        // Hatches draw on white.
        FCanvas->SetBkMode(OPAQUE);
        FCanvas->SetBkColor(RGB(255, 255, 255));
    }
}

// The gradient is filled first. FillTraced leaves a null brush selected, so the shape drawn next
// paints only its outline over the gradient rather than covering it with the solid brush.
void TppGraphicsRendererShape::DrawToCanvas() {
    const TppDrawShape& shape = FDrawInfo->DrawShape();
    SetupPen();
    SetupBrush();
    const bool brushClear = FDrawInfo->FBrush.FStyle == TBrushStyle::bsClear;
    const bool gradient = FDrawInfo->FGradient.FStyle != TppGradientStyle::gsNone;
    TRect r = FDrawInfo->DrawRect();
    // Without an outline a filled shape would stop a pixel short of its right and bottom edges
    // (the canvas leaves the place of the missing pen); it fills its whole box, as in PDF.
    if (shape.FPen.FStyle == TPenStyle::psClear) {
        r.Right += 1;
        r.Bottom += 1;
    }
    const TPoint corner = FDrawInfo->CornerRound();
    if (gradient && !brushClear)
        FillGradient(*FCanvas, FDrawInfo->FGradient, corner, r, shape.FShapeType);
    switch (shape.FShapeType) {
    case TShapeType::stRectangle:
    case TShapeType::stSquare:
        if (!brushClear || gradient) {
            FCanvas->Rectangle(r.Left, r.Top, r.Right, r.Bottom);
        } else {
            // An unfilled rectangle is traced as a closed polyline through Right-1 and Bottom-1,
            // which keeps the outline inside the exclusive right and bottom edges of the box.
            const TPoint outline[] = {{r.Left, r.Top},        {r.Right - 1, r.Top},
                                      {r.Right - 1, r.Top},   {r.Right - 1, r.Bottom - 1},
                                      {r.Left, r.Bottom - 1}, {r.Left, r.Top}};
            FCanvas->Polyline(outline);
        }
        break;
    case TShapeType::stRoundRect:
    case TShapeType::stRoundSquare:
        FCanvas->RoundRect(r.Left, r.Top, r.Right, r.Bottom, corner.X, corner.Y);
        break;
    case TShapeType::stEllipse:
    case TShapeType::stCircle:
        // Squares and circles fill their whole box, as in PDF: the box is what the report
        // laid out.
        FCanvas->Ellipse(r.Left, r.Top, r.Right, r.Bottom);
        break;
    }
}

void TppGraphcsRendererTableGridCell::DrawToCanvas() {
    const auto& cell = static_cast<const TppDrawTableGridCell&>(*FDrawCommand);
    // A cell with a zero row or column span draws nothing, not even its border.
    if (cell.FRowSpan == 0 || cell.FColSpan == 0)
        return;
    SetupPen();
    SetupBrush();
    const TRect& r = FDrawInfo->BorderRect();
    // A gradient is used only together with a non-clear brush. The fill covers the border
    // rectangle, and the border lines are drawn afterwards on top of it.
    if (FDrawInfo->FBrush.FStyle != TBrushStyle::bsClear) {
        if (FDrawInfo->FGradient.FStyle != TppGradientStyle::gsNone)
            FillGradient(*FCanvas, FDrawInfo->FGradient, TPoint{}, r, TShapeType::stRectangle);
        else
            FCanvas->FillRect(r);
    }
    if (cell.Border().Visible())
        FDrawInfo->DrawBorderLines(*FCanvas);
}

namespace {

// The null brush is selected before the saved state and is not restored, so the traced shape call
// draws nothing filled and the caller's next shape call draws only an outline. The path is ANDed
// with the current clip, the whole bounds are filled, and only the part inside the path shows. The
// clip is restored when the scope ends.
void FillTraced(Canvas& canvas, const TppGradient& gradient, const TRect& bounds,
                const std::function<void()>& trace) {
    TLogBrush clear;
    clear.Style = BS_NULL;
    canvas.SetBrush(clear);
    {
        TSavedState saved(canvas);
        canvas.BeginPath();
        trace();
        canvas.EndPath();
        canvas.SelectClipPath(RGN_AND);
        // Only gsHorizontal fills left to right; every other style, gsNone included, fills top to
        // bottom.
        canvas.GradientFill(
            bounds, ToColorRef(gradient.FStartColor), ToColorRef(gradient.FEndColor),
            gradient.FStyle == TppGradientStyle::gsHorizontal ? GRADIENT_FILL_RECT_H
                                                              : GRADIENT_FILL_RECT_V);
    }
}

} // namespace

void FillGradient(Canvas& canvas, const TppGradient& gradient, TPoint cornerSize, const TRect& rect,
                  TShapeType shapeType) {
    // The traced outline uses the same rectangle and corner sizes as the shape drawn afterwards,
    // so the gradient and the outline line up.
    FillTraced(canvas, gradient, rect, [&] {
        switch (shapeType) {
        case TShapeType::stRectangle:
        case TShapeType::stSquare:
            canvas.Rectangle(rect.Left, rect.Top, rect.Right, rect.Bottom);
            break;
        case TShapeType::stRoundRect:
        case TShapeType::stRoundSquare:
            canvas.RoundRect(rect.Left, rect.Top, rect.Right, rect.Bottom, cornerSize.X,
                             cornerSize.Y);
            break;
        case TShapeType::stEllipse:
        case TShapeType::stCircle:
            canvas.Ellipse(rect.Left, rect.Top, rect.Right, rect.Bottom);
            break;
        }
    });
}

void FillGradient(Canvas& canvas, const TppGradient& gradient, const TRect& bounds,
                  std::span<const TPoint> points) {
    // For polygons, the gradient's extent is given separately from the traced points, because
    // bounds need not be the polygon's own box.
    FillTraced(canvas, gradient, bounds, [&] { canvas.Polygon(points); });
}

// ---- images ---------------------------------------------------------------------------------

const TppGraphicsRendererClass& TppGraphicsRendererImage::StaticRendererClass() {
    static const TppGraphicsRendererClass c = MakeRendererClass<TppGraphicsRendererImage>(
        "TppGraphicsRendererImage", &TppDrawImage::StaticClassInfo());
    return c;
}

TppDrawInfoImage::TppDrawInfoImage(TppDrawImage& drawImage, TppGraphicsContext& graphicsContext)
    : TppDrawInfoBase(drawImage, graphicsContext, TppBorderUse::buApply), FDrawImage(drawImage) {
    // The stored picture is rebuilt in the form Picture::FromPictureData reads: a length byte, the
    // graphic class name cut to 255 bytes, then the data. A 7-character name gives the byte 7
    // followed by those 7 bytes.
    const TPictureData& stored = drawImage.FPicture;
    if (!stored.Empty()) {
        std::vector<uint8_t> payload;
        payload.reserve(1 + stored.GraphicClass().size() + stored.Data().size());
        payload.push_back(uint8_t(std::min<size_t>(stored.GraphicClass().size(), 255)));
        payload.insert(payload.end(), stored.GraphicClass().begin(),
                       stored.GraphicClass().begin() + payload[0]);
        payload.insert(payload.end(), stored.Data().begin(), stored.Data().end());
        try {
            Picture picture = Picture::FromPictureData(payload);
            // A picture without a graphic or with empty content also leaves FPicture unset, and
            // DrawToCanvas then draws nothing.
            if (picture.HasGraphic() && !picture.Empty())
                FPicture = std::move(picture);
        } catch (const EKorvexError&) {
            // A graphic that cannot be read is drawn as none.
        }
    }

    const int32_t screenPpi = ScreenPixelsPerInch();
    const TPoint ppi = graphicsContext.PixelsPerInch();
    const double scale = graphicsContext.Scale();
    int32_t w = 0, h = 0;
    if (FPicture) {
        // The natural size is measured at screen resolution, converted to device pixels and then
        // scaled: a picture 120 pixels wide on a 96 pixels-per-inch screen, drawn at 300 pixels
        // per inch, becomes 375 pixels.
        w = int32_t(Trunc(Round(double(FPicture->Width(screenPpi)) * ppi.X / screenPpi) * scale));
        h = int32_t(Trunc(Round(double(FPicture->Height(screenPpi)) * ppi.Y / screenPpi) * scale));
    }
    if (drawImage.FStretch) {
        if (drawImage.FMaintainAspectRatio) {
            // Aspect-kept stretching uses the smaller fit factor: a 400 by 200 picture in a 300 by
            // 300 box gets f = min(1.5, 0.75) = 0.75 and becomes 300 by 150. A zero dimension
            // gives f = 0 and an empty image.
            const double f = (w == 0 || h == 0)
                                 ? 0.0
                                 : std::min(double(DrawHeight()) / h, double(DrawWidth()) / w);
            w = int32_t(Trunc(w * f));
            h = int32_t(Trunc(h * f));
        } else {
            w = DrawWidth();
            h = DrawHeight();
        }
    }
    int32_t x = FDrawRect.Left;
    switch (drawImage.FAlignHorizontal) {
    case TppAlignHorizontalType::ahLeft:
        break;
    case TppAlignHorizontalType::ahCenter:
        // An unstretched image larger than the box gives a negative offset, so it overhangs
        // equally on both sides; ClipRect then cuts the overhang.
        x += (DrawWidth() - w) / 2;
        break;
    case TppAlignHorizontalType::ahRight:
        x += DrawWidth() - w;
        break;
    }
    int32_t y = FDrawRect.Top;
    switch (drawImage.FAlignVertical) {
    case TppAlignVerticalType::avTop:
        break;
    case TppAlignVerticalType::avCenter:
        y += (DrawHeight() - h) / 2;
        break;
    case TppAlignVerticalType::avBottom:
        y += DrawHeight() - h;
        break;
    }
    // Metafile images get one extra pixel on their right and bottom edges.
    const int32_t extra = (FPicture && FPicture->Kind() == TGraphicKind::gkMetafile) ? 1 : 0;
    FImageRect = TRect{x, y, x + w + extra, y + h + extra};
    FClipRect = FDrawRect;
}

void TppGraphicsRendererImage::CreateDrawInfo() {
    FDrawInfo = std::make_unique<TppDrawInfoImage>(static_cast<TppDrawImage&>(*FDrawCommand),
                                                   *FGraphicsContext);
}

void TppGraphicsRendererImage::DrawToCanvas() {
    // Bitmaps go to DrawDirect only when they are monochrome and direct drawing is set. Other
    // kinds are played directly, drawn as a bitmap if they provide one, or else rendered
    // off-screen. The border is drawn last, over the image.
    const Picture* picture = FDrawInfo->GetPicture();
    if (!picture)
        return;
    const TppDrawImage& image = FDrawInfo->DrawImage();
    if (picture->Kind() == TGraphicKind::gkBitmap) {
        const Bitmap* bitmap = picture->AsBitmap();
        if (bitmap && bitmap->Monochrome() && image.FDirectDraw)
            DrawDirect(*picture);
        else if (bitmap)
            DrawBitmap(*bitmap);
    } else if (image.FDirectDraw) {
        DrawDirect(*picture);
    } else if (const Bitmap* bitmap = picture->AsBitmap()) {
        DrawBitmap(*bitmap);
    } else {
        DrawThroughCompatibleCanvas(*picture);
    }
    if (image.Border().Visible())
        FDrawInfo->DrawBorderLines(*FCanvas);
}

void TppGraphicsRendererImage::DrawBitmap(const Bitmap& bitmap) {
    const TppDrawImage& image = FDrawInfo->DrawImage();
    const TRect& clip = FDrawInfo->ClipRect();
    TSavedState saved(*FCanvas);
    // Clipping to the draw rectangle inside the saved state keeps an overhanging image within its
    // box without changing the clip for later commands.
    FCanvas->IntersectClipRect(clip.Left, clip.Top, clip.Right, clip.Bottom);
    if (image.FTransparent) {
        TColorRef transparent;
        if (image.FTransparentColor != clDefault && image.FTransparentColor != clNone) {
            transparent = ToColorRef(image.FTransparentColor);
        } else {
            const uint32_t c = bitmap.TransparentColor(); // 0x00RRGGBB
            // The bitmap gives its colour as 0x00RRGGBB, and the bytes are split out for RGB:
            // 0x00FF8000 becomes RGB(255, 128, 0).
            transparent = RGB(uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c));
        }
        DrawTransparentBitmap(*FCanvas, FDrawInfo->ImageRect(), bitmap, transparent);
    } else {
        StretchDrawDIB(*FCanvas, FDrawInfo->ImageRect(), bitmap, SRCCOPY);
    }
}

void TppGraphicsRendererImage::DrawDirect(const Picture& picture) {
    const TppDrawImage& image = FDrawInfo->DrawImage();
    // SRCAND ANDs the image into the existing pixels, so white parts of the image leave the
    // background showing and black parts stay black.
    const uint32_t rop = image.FTransparent ? SRCAND : SRCCOPY;
    const TRect& clip = FDrawInfo->ClipRect();
    TSavedState saved(*FCanvas);
    // Stretched images are not clipped here.
    if (!image.FStretch)
        FCanvas->IntersectClipRect(clip.Left, clip.Top, clip.Right, clip.Bottom);
    if (picture.Kind() == TGraphicKind::gkMetafile)
        PlayMetafile(*FCanvas, FDrawInfo->ImageRect(), picture);
    else if (const Bitmap* bitmap = picture.AsBitmap())
        StretchDrawDIB(*FCanvas, FDrawInfo->ImageRect(), *bitmap, rop);
}

// The picture is rendered on a raster canvas the size of the draw rectangle, at the device's
// resolution, and copied back in one BitBlt. The image rectangle is shifted into that canvas's
// coordinates: with the draw rectangle at (100, 50), an image left-top of (120, 60) becomes (20,
// 10). Anything outside the raster canvas is cut off.
void TppGraphicsRendererImage::DrawThroughCompatibleCanvas(const Picture& picture) {
    const TppDrawImage& image = FDrawInfo->DrawImage();
    const TRect& draw = FDrawInfo->DrawRect();
    if (draw.IsEmpty())
        return;
    const TDeviceCaps caps = FCanvas->DeviceCaps();
    RasterCanvas compatible(draw.Width(), draw.Height(), caps.PixelsPerInchX, caps.PixelsPerInchY);
    TRect target = FDrawInfo->ImageRect();
    target.Left -= draw.Left;
    target.Right -= draw.Left;
    target.Top -= draw.Top;
    target.Bottom -= draw.Top;
    if (const Bitmap* bitmap = picture.AsBitmap())
        StretchDrawDIB(compatible, target, *bitmap, SRCCOPY);
    else if (picture.Kind() == TGraphicKind::gkMetafile)
        PlayMetafile(compatible, target, picture);
    FCanvas->BitBlt(draw.Left, draw.Top, draw.Width(), draw.Height(), compatible.Pixels(), 0, 0,
                    image.FTransparent ? SRCAND : SRCCOPY);
}

void StretchDrawDIB(Canvas& canvas, const TRect& rect, const Bitmap& bitmap, uint32_t rop) {
    if (bitmap.Empty())
        return;
    // BLACKONWHITE keeps black pixels when a monochrome bitmap is shrunk; colour bitmaps simply
    // drop rows and columns.
    canvas.SetStretchBltMode(bitmap.Monochrome() ? BLACKONWHITE : COLORONCOLOR);
    canvas.StretchDraw(rect, bitmap, rop);
}

void DrawTransparentBitmap(Canvas& canvas, const TRect& rect, const Bitmap& bitmap,
                           TColorRef transparentColor) {
    if (bitmap.Empty())
        return;
    // A canvas that cannot stretch-blit gets an opaque copy, and the transparent colour is then
    // ignored.
    if (!canvas.CanStretchBlt()) {
        StretchDrawDIB(canvas, rect, bitmap, SRCCOPY);
        return;
    }
    canvas.TransparentBlt(rect, Canvas::PixelView(bitmap),
                          TRect{0, 0, bitmap.Width(), bitmap.Height()}, transparentColor);
}

void PlayMetafile(Canvas& canvas, const TRect& rect, const Picture& picture) {
    const std::vector<uint8_t>& data = picture.GraphicData();
    // Empty graphic data draws nothing, without creating a reader.
    if (data.empty())
        return;
    const EmfReader reader(data);
    EmfPlayer player(reader);
    player.Play(canvas, rect);
}

// ---- generic ----------------------------------------------------------------------------------

const TppGraphicsRendererClass& TppGraphicsRendererGeneric::StaticRendererClass() {
    // The generic renderer is registered for TppDrawCommand itself, which makes it the fallback
    // that GetClassForDrawCommand returns when no more specific renderer exists.
    static const TppGraphicsRendererClass c = MakeRendererClass<TppGraphicsRendererGeneric>(
        "TppGraphicsRendererGeneric", &TppDrawCommand::StaticClassInfo());
    return c;
}

// The generic draw-info builds its own image command, owned here, with the command's bounds and
// border. Stretching makes the metafile fill the box, and direct drawing plays it straight onto
// the canvas.
TppDrawInfoGeneric::TppDrawInfoGeneric(TppDrawCommand& drawCommand,
                                       TppGraphicsContext& graphicsContext)
    : TppDrawInfoBase(drawCommand, graphicsContext, TppBorderUse::buApply),
      FDrawImage(std::make_unique<TppDrawImage>()) {
    FDrawImage->SetBounds(drawCommand.Left(), drawCommand.Top(), drawCommand.Width(),
                          drawCommand.Height());
    FDrawImage->FBorder.Assign(drawCommand.Border());
    FDrawImage->FStretch = true;
    FDrawImage->FDirectDraw = true;
    // A picture its command cannot make (a barcode whose encoder refuses the data) is left out
    // with a notice; the rest of the page is still drawn.
    std::vector<uint8_t> metafile;
    try {
        metafile = drawCommand.AsMetaFile();
    } catch (const EKorvexError& error) {
        const TppPage* page = drawCommand.Page();
        // A command without a page reports page number 0.
        NotifyOutputNotice(page ? page->FAbsolutePageNo : 0, std::string(drawCommand.ClassName()),
                           error.what());
    }
    // The size limit keeps 4 + size within int32, so the 32-bit length cannot wrap.
    if (!metafile.empty() && metafile.size() < size_t(INT32_MAX) - 4) {
        // The stored form of a metafile: a length that counts itself, then the bytes.
        std::vector<uint8_t> stored(4 + metafile.size());
        // The length is written little-endian and includes its own 4 bytes: a 1000-byte metafile
        // is stored with the length 1004, written as 0xEC, 0x03, 0, 0.
        const uint32_t length = uint32_t(stored.size());
        for (int i = 0; i < 4; ++i)
            stored[size_t(i)] = uint8_t(length >> (8 * i));
        std::memcpy(stored.data() + 4, metafile.data(), metafile.size());
        FDrawImage->FPicture.SetGraphic("TMetafile", std::move(stored));
    }
}

void TppGraphicsRendererGeneric::CreateDrawInfo() {
    FDrawInfo = std::make_unique<TppDrawInfoGeneric>(*FDrawCommand, *FGraphicsContext);
}

void TppGraphicsRendererGeneric::DrawToCanvas() {
    // Nothing is drawn when AsMetaFile failed or returned no bytes.
    if (FDrawInfo->DrawImage().FPicture.Empty())
        return;
    // A local image renderer runs the full Draw sequence (class check, draw-info, painting and
    // freeing) for the built image command on the same context.
    TppGraphicsRendererImage image;
    image.Draw(FDrawInfo->DrawImage(), *FGraphicsContext);
}

// ---- TppBorder.DrawBorder ---------------------------------------------------------------------

void DrawBorder(Canvas& canvas, const TRect& rect, const TppBorder& border, double penWidth) {
    // A negative penWidth means the border's own weight, rounded, is used.
    const double width = penWidth < 0 ? Round(border.FWeight) : penWidth;
    const TDeviceCaps caps = canvas.DeviceCaps();
    TLogPen pen;
    pen.Style = ToPenStyle(border.FStyle);
    pen.Width = 1;
    pen.Color = ToColorRef(border.FColor);
    canvas.SetPen(pen);
    const int32_t positions = border.BorderPositions();
    // The pen is always one pixel wide. The border's thickness becomes a number of strokes per
    // axis, counted from the width at each axis's device resolution, and only the sides set in
    // BorderPositions are drawn.
    DrawBorderStrokes(canvas, rect,
                      TBorderSides{(positions & bpLeft) != 0, (positions & bpTop) != 0,
                                   (positions & bpRight) != 0, (positions & bpBottom) != 0},
                      BorderStrokeCount(width, caps.PixelsPerInchX),
                      BorderStrokeCount(width, caps.PixelsPerInchY));
}

} // namespace korvex
