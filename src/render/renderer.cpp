/*
 * Runs one command through a renderer and computes the pixel geometry renderers share. Draw checks
 * that the command belongs to the renderer's class, stores command, context and canvas, then
 * brackets DrawToCanvas between CreateDrawInfo and FreeDrawInfo under a canvas lock. The plugin
 * list maps a command's class to a renderer class by walking up its class chain. TppDrawInfoBase
 * turns a command's micron box into a pixel rectangle at the context's scaled resolution plus its
 * offset, and narrows it by the border. The free functions translate model colours, pens, brushes
 * and fonts into logical canvas structures, scaling dash patterns to the resolution.
 */
#include "render/renderer.h"

#include "render/renderers.h"

#include "platform/core/errors.h"
#include "platform/core/units.h"

#include <algorithm>
#include <cmath>

namespace korvex {

// ---- TppGraphicsRendererBase ------------------------------------------------------------

void TppGraphicsRendererBase::Draw(TppDrawCommand& drawCommand,
                                   TppGraphicsContext& graphicsContext) {
    const TppGraphicsRendererClass& own = RendererClass();
    // A renderer class without a command class, or given a command outside that class's hierarchy,
    // throws EReportError before any state is stored.
    if (!own.DrawCommandClass)
        throw EReportError(own.ClassName + ".Draw: DrawCommandClass is nil");
    if (!drawCommand.ClassInfo().InheritsFrom(*own.DrawCommandClass))
        throw EReportError(own.ClassName + ".Draw: aDrawCommand is not of type " +
                           std::string(own.DrawCommandClass->ClassName()));
    // These are stored on the renderer for CreateDrawInfo, DrawToCanvas and FreeDrawInfo, which
    // run next.
    FDrawCommand = &drawCommand;
    FGraphicsContext = &graphicsContext;
    FCanvas = &graphicsContext.GetCanvas();
    // The lock is held until Draw returns, FreeDrawInfo included.
    TCanvasLock lock(*FCanvas);
    FScaleFactor = graphicsContext.Scale();
    CreateDrawInfo();
    // FreeDrawInfo runs whether DrawToCanvas returns or throws, and the exception is rethrown.
    try {
        DrawToCanvas();
    } catch (...) {
        FreeDrawInfo();
        throw;
    }
    FreeDrawInfo();
}

// ---- registry -------------------------------------------------------------------------------

TppGraphicsRendererPlugins& TppGraphicsRendererPlugins::Instance() {
    // Created on first use and shared by every caller.
    static TppGraphicsRendererPlugins instance;
    return instance;
}

void TppGraphicsRendererPlugins::Add(const TppGraphicsRendererClass& rendererClass) {
    // Duplicates are not checked; the order of Add is the order GetClassForDrawCommand searches.
    FClasses.push_back(&rendererClass);
}

void TppGraphicsRendererPlugins::Remove(const TppGraphicsRendererClass& rendererClass) {
    // Removes only the first matching entry.
    const auto it = std::find(FClasses.begin(), FClasses.end(), &rendererClass);
    if (it != FClasses.end())
        FClasses.erase(it);
}

const TppGraphicsRendererClass&
TppGraphicsRendererPlugins::GetClassForDrawCommand(const TClassInfo& drawCommandClass) const {
    const TClassInfo* root = &TppDrawCommand::StaticClassInfo();
    // The nearest ancestor wins. For each class from the command's upward, the list is scanned in
    // registration order, so the first renderer registered for a class is used. TppDrawCommand
    // itself is not matched. A command of class C derived from B, with a renderer only for B, gets
    // B's renderer.
    for (const TClassInfo* c = &drawCommandClass; c && c != root; c = c->Parent()) {
        for (const TppGraphicsRendererClass* r : FClasses)
            if (r->DrawCommandClass == c)
                return *r;
    }
    return TppGraphicsRendererGeneric::StaticRendererClass();
}

std::unique_ptr<TppGraphicsRendererBase>
TppGraphicsRendererManager::CreateInstance(const TppDrawCommand& command) {
    // The caller owns the returned renderer.
    return TppGraphicsRendererPlugins::Instance().GetClassForDrawCommand(command).Create();
}

// ---- TppDrawInfoBase ------------------------------------------------------------------------

TppDrawInfoBase::TppDrawInfoBase(TppDrawCommand& drawCommand, TppGraphicsContext& graphicsContext,
                                 TppBorderUse borderUse)
    : FDrawCommand(&drawCommand), FGraphicsContext(&graphicsContext) {
    const TppDrawCommand& c = drawCommand;
    TRect r;
    // Right rounds Left plus Width in microns, while Bottom adds a separately rounded height to
    // Top.
    r.Left = int32_t(Round(ScaledX(c.Left())));
    r.Top = int32_t(Round(ScaledY(c.Top())));
    r.Right = int32_t(Round(ScaledX(double(c.Left()) + c.Width())));
    r.Bottom = r.Top + int32_t(Round(ScaledY(c.Height())));
    // The context's offset is added after rounding, so it moves every edge by whole pixels.
    const TPoint offset = graphicsContext.Offset();
    r.Left += offset.X;
    r.Right += offset.X;
    r.Top += offset.Y;
    r.Bottom += offset.Y;
    // FBorderRect keeps the full box where border lines are drawn; FDrawRect is the part left for
    // content.
    FBorderRect = r;
    FDrawRect = r;
    // Otherwise both rectangles stay equal and FBorderWidth and FBorderPadding keep their prior
    // values.
    if (borderUse == TppBorderUse::buApply && c.Border().Visible()) {
        CalcBorderWidths(c.Border());
        ShrinkBorderRect();
    }
}

double TppDrawInfoBase::ScaledX(double microns) const {
    return FGraphicsContext->ScaledPixelsPerInch().X * (microns / 1000.0 * kInchesPerMillimetre);
}

double TppDrawInfoBase::ScaledY(double microns) const {
    return FGraphicsContext->ScaledPixelsPerInch().Y * (microns / 1000.0 * kInchesPerMillimetre);
}

void TppDrawInfoBase::CalcBorderWidths(const TppBorder& border) {
    // The weight is in points, 1/72 inch; taken straight to pixels so that whole results such
    // as 3 points at 600 ppi stay whole instead of passing through microns.
    const TPoint ppi = FGraphicsContext->ScaledPixelsPerInch();
    // The weight comes from the archive: a border wider than any page is clamped, so that it
    // cannot keep the drawing busy with billions of strokes.
    const auto pixels = [&](int32_t resolution) {
        // Truncated, but never below one pixel. For example, 1 point at 96 ppi is 1.33 and gives
        // 1; 3 points at 600 ppi gives exactly 25.
        return ClampToInt32(Trunc(resolution * double(border.FWeight) / 72.0), 1, kMaxStrokePixels);
    };
    FBorderWidth.X = pixels(ppi.X);
    FBorderWidth.Y = pixels(ppi.Y);
    FBorderPadding = int32_t(Trunc(ScaledX(border.FmmPadding)));
    const int32_t halfWidth = (FBorderRect.Right - FBorderRect.Left) / 2;
    const int32_t halfHeight = (FBorderRect.Bottom - FBorderRect.Top) / 2;
    // Padding must be less than half the box on both axes, or it is dropped. For example, a box 20
    // wide with padding 10 has halfWidth 10, so the padding becomes 0.
    if (!(FBorderPadding < halfWidth && FBorderPadding < halfHeight))
        FBorderPadding = 0;
}

void TppDrawInfoBase::ShrinkBorderRect() {
    const int32_t positions = FDrawCommand->Border().BorderPositions();
    // Left and right move by the horizontal width and top and bottom by the vertical one, each
    // plus the padding, and only on sides the border has.
    const int32_t dx = FBorderWidth.X + FBorderPadding;
    const int32_t dy = FBorderWidth.Y + FBorderPadding;
    if (positions & bpLeft)
        FDrawRect.Left += dx;
    if (positions & bpRight)
        FDrawRect.Right -= dx;
    if (positions & bpTop)
        FDrawRect.Top += dy;
    if (positions & bpBottom)
        FDrawRect.Bottom -= dy;
}

void TppDrawInfoBase::ExpandRectByBorder(TRect& rect) const {
    // The exact reverse of ShrinkBorderRect, applied only when the border is visible.
    if (!FDrawCommand->Border().Visible())
        return;
    const int32_t positions = FDrawCommand->Border().BorderPositions();
    const int32_t dx = FBorderWidth.X + FBorderPadding;
    const int32_t dy = FBorderWidth.Y + FBorderPadding;
    if (positions & bpLeft)
        rect.Left -= dx;
    if (positions & bpRight)
        rect.Right += dx;
    if (positions & bpTop)
        rect.Top -= dy;
    if (positions & bpBottom)
        rect.Bottom += dy;
}

void TppDrawInfoBase::DrawBorderLines(Canvas& canvas) const {
    const TppBorder& border = FDrawCommand->Border();
    // The pen is one pixel wide, and its dashes are scaled by the scaled resolution over
    // kDashReferencePixelsPerInch.
    canvas.SetPen(ToScaledLogPen(border.FStyle, border.FColor,
                                 FGraphicsContext->ScaledPixelsPerInch().X /
                                     double(kDashReferencePixelsPerInch)));
    const TRect& r = FBorderRect;
    const int32_t positions = border.BorderPositions();
    // A border N pixels wide is drawn as N one-pixel lines stepping inward. Right and bottom start
    // at Right - 1 and Bottom - 1, so the lines stay inside FBorderRect.
    for (int32_t i = 0; i < FBorderWidth.X; ++i) {
        if (positions & bpLeft) {
            canvas.MoveTo(r.Left + i, r.Top);
            canvas.LineTo(r.Left + i, r.Bottom);
        }
        if (positions & bpRight) {
            canvas.MoveTo(r.Right - i - 1, r.Top);
            canvas.LineTo(r.Right - i - 1, r.Bottom);
        }
    }
    for (int32_t i = 0; i < FBorderWidth.Y; ++i) {
        if (positions & bpTop) {
            canvas.MoveTo(r.Left, r.Top + i);
            canvas.LineTo(r.Right, r.Top + i);
        }
        if (positions & bpBottom) {
            canvas.MoveTo(r.Left, r.Bottom - i - 1);
            canvas.LineTo(r.Right, r.Bottom - i - 1);
        }
    }
}

// ---- conversions ------------------------------------------------------------------------------

TColorRef ToColorRef(TColor color) {
    // Keeps only the low 24 bits of the RGB value ColorToRGB returns.
    return TColorRef(ColorToRGB(color)) & 0xFFFFFF;
}

uint32_t ToPenStyle(TPenStyle style) {
    // The pen styles of the model are GDI's, in GDI's order.
    return uint32_t(style);
}

TLogPen ToLogPen(const TppPen& pen, int32_t width) {
    TLogPen result;
    result.Style = ToPenStyle(pen.FStyle);
    result.Width = width;
    result.Color = ToColorRef(pen.FColor);
    return result;
}

TLogPen ToScaledLogPen(TPenStyle style, TColor color, double dashScale) {
    TppPen pen;
    pen.FStyle = style;
    pen.FColor = color;
    // The pen is one pixel wide, whatever the border weight.
    TLogPen result = ToLogPen(pen, 1);
    const std::vector<int32_t> dashes = CosmeticDashPattern(result);
    // An empty pattern, scale 1, or a scale outside 0..1000 (NaN included) returns the style
    // unscaled.
    if (dashes.empty() || dashScale == 1.0 || !(dashScale > 0 && dashScale < 1000))
        return result;
    // Whole pixels per dash would let a long line drift from PDF's exact lengths; the pattern
    // is repeated until its enlarged length is nearly whole, and each dash ends where the exact
    // pattern's does, to the nearest pixel.
    int64_t period = 0;
    for (const int32_t length : dashes)
        period += length;
    int repeats = 1;
    double bestError = 1.0;
    // Picks the repeat count from 1 to 16 whose enlarged period is closest to whole. A gain must
    // exceed 1e-9, so on a tie the smaller count stays. For example, a period of 6 at scale 1.25
    // gives 7.5 for one repeat and 15 for two, so two is chosen.
    for (int k = 1; k <= 16; ++k) {
        const double exact = double(k * period) * dashScale;
        const double error = std::abs(exact - std::nearbyint(exact));
        if (error < bestError - 1e-9) {
            bestError = error;
            repeats = k;
        }
    }
    result.Style = PS_USERSTYLE;
    // Each dash ends at the rounded running exact end. For example, dashes 3,3 at 1.25 over two
    // repeats end at 3.75, 7.5, 11.25 and 15, giving pixels 4, 8, 11 and 15 and lengths 4, 4, 3
    // and 4.
    double end = 0;
    int64_t drawn = 0;
    for (int k = 0; k < repeats; ++k)
        for (const int32_t length : dashes) {
            end += length * dashScale;
            // Every dash and gap gets at least one pixel.
            const int64_t next = std::max<int64_t>(drawn + 1, int64_t(Round(end)));
            result.UserStyle.push_back(uint32_t(next - drawn));
            drawn = next;
        }
    return result;
}

TLogBrush ToLogBrush(const TppBrush& brush) {
    TLogBrush result;
    result.Color = ToColorRef(brush.FColor);
    switch (brush.FStyle) {
    case TBrushStyle::bsSolid:
        result.Style = BS_SOLID;
        break;
    case TBrushStyle::bsClear:
        result.Style = BS_NULL;
        break;
    default:
        // bsHorizontal ... bsDiagCross are the hatches HS_HORIZONTAL ... HS_DIAGCROSS.
        result.Style = BS_HATCHED;
        result.Hatch = uint32_t(brush.FStyle) - uint32_t(TBrushStyle::bsHorizontal);
        break;
    }
    return result;
}

TLogFont ToLogFont(const TppFont& font, int32_t ppi) {
    TLogFont result;
    // A negative height gives the character height; 10 points at 96 ppi gives MulDiv(10, 96, 72) =
    // 13, stored as -13.
    result.Height = -MulDiv(font.FSize, ppi, 72);
    result.Weight = (font.FStyle & fsBold) ? kFwBold : kFwNormal;
    result.Italic = (font.FStyle & fsItalic) != 0;
    result.Underline = (font.FStyle & fsUnderline) != 0;
    result.StrikeOut = (font.FStyle & fsStrikeOut) != 0;
    result.CharSet = uint8_t(font.FCharset);
    // Escapement and orientation take the same angle from the font.
    result.Escapement = font.FOrientation;
    result.Orientation = font.FOrientation;
    switch (font.FPitch) {
    case TFontPitch::fpFixed:
        result.PitchAndFamily = kFixedPitch;
        break;
    case TFontPitch::fpVariable:
        result.PitchAndFamily = kVariablePitch;
        break;
    // Any other pitch leaves PitchAndFamily at TLogFont's default.
    default:
        break;
    }
    result.FaceName = font.FName;
    return result;
}

} // namespace korvex
