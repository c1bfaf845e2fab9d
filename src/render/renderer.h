#pragma once

#include "render/page_model.h"

#include "render/graphics_context.h"

#include "platform/canvas/canvas.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvex {

class TppGraphicsRendererBase;

// A renderer class: its name, the draw-command class it draws and how to make one.
struct TppGraphicsRendererClass {
    std::string ClassName;
    const TClassInfo* DrawCommandClass = nullptr; // none for an abstract renderer
    std::function<std::unique_ptr<TppGraphicsRendererBase>()> Create;
};

// Draws one draw command on the canvas of a graphics context. A renderer object lives for one
// command: Draw keeps the command and the context, builds its draw-info, paints and frees the
// draw-info again (also when painting throws). The canvas is locked for the whole draw.
class TppGraphicsRendererBase {
public:
    TppGraphicsRendererBase() = default;
    TppGraphicsRendererBase(const TppGraphicsRendererBase&) = delete;
    TppGraphicsRendererBase& operator=(const TppGraphicsRendererBase&) = delete;
    virtual ~TppGraphicsRendererBase() = default;

    virtual const TppGraphicsRendererClass& RendererClass() const = 0;

    // Raises EReportError when the renderer has no draw-command class or the command is not
    // of it.
    void Draw(TppDrawCommand& drawCommand, TppGraphicsContext& graphicsContext);

protected:
    virtual void DrawToCanvas() = 0;
    virtual void FreeDrawInfo() = 0;
    virtual void CreateDrawInfo() = 0;

    Canvas* FCanvas = nullptr;
    TppDrawCommand* FDrawCommand = nullptr;
    TppGraphicsContext* FGraphicsContext = nullptr;
    double FScaleFactor = 1.0;
};

// The process-wide list of renderer classes, filled at start-up and read afterwards.
class TppGraphicsRendererPlugins {
public:
    static TppGraphicsRendererPlugins& Instance();

    void Add(const TppGraphicsRendererClass& rendererClass);
    void Remove(const TppGraphicsRendererClass& rendererClass);
    const std::vector<const TppGraphicsRendererClass*>& Classes() const { return FClasses; }

    // The first registered renderer of the command's class or, walking up its parents, of the
    // nearest ancestor below TppDrawCommand; the generic renderer when there is none.
    const TppGraphicsRendererClass&
    GetClassForDrawCommand(const TClassInfo& drawCommandClass) const;
    const TppGraphicsRendererClass&
    GetClassForDrawCommand(const TppDrawCommand& drawCommand) const {
        return GetClassForDrawCommand(drawCommand.ClassInfo());
    }

private:
    std::vector<const TppGraphicsRendererClass*> FClasses;
};

// Class operations over the one registry.
class TppGraphicsRendererManager {
public:
    static void RegisterRenderer(const TppGraphicsRendererClass& rendererClass) {
        TppGraphicsRendererPlugins::Instance().Add(rendererClass);
    }
    static void UnRegisterRenderer(const TppGraphicsRendererClass& rendererClass) {
        TppGraphicsRendererPlugins::Instance().Remove(rendererClass);
    }
    // A new renderer for the command; the caller owns it.
    static std::unique_ptr<TppGraphicsRendererBase> CreateInstance(const TppDrawCommand& command);
};

// Whether a draw-info takes the command's border into account.
enum class TppBorderUse { buApply, buIgnore };

// The device rectangles of one command. The rectangle is built asymmetrically: right comes
// from the converted sum Left + Width, bottom from top plus the converted height.
class TppDrawInfoBase {
public:
    TppDrawInfoBase(TppDrawCommand& drawCommand, TppGraphicsContext& graphicsContext,
                    TppBorderUse borderUse);
    TppDrawInfoBase(const TppDrawInfoBase&) = delete;
    TppDrawInfoBase& operator=(const TppDrawInfoBase&) = delete;
    virtual ~TppDrawInfoBase() = default;

    int32_t DrawWidth() const { return FDrawRect.Right - FDrawRect.Left; }
    int32_t DrawHeight() const { return FDrawRect.Bottom - FDrawRect.Top; }
    const TRect& BorderRect() const { return FBorderRect; }
    const TRect& DrawRect() const { return FDrawRect; }
    TPoint BorderWidth() const { return FBorderWidth; }
    int32_t BorderPadding() const { return FBorderPadding; }
    TppDrawCommand& DrawCommand() const { return *FDrawCommand; }
    TppGraphicsContext& GraphicsContext() const { return *FGraphicsContext; }

    // Moves the named sides of the rectangle outward by border width and padding.
    virtual void ExpandRectByBorder(TRect& rect) const;
    // Draws the border lines inside the border rectangle on the context's canvas.
    void DrawBorderLines(Canvas& canvas) const;

    // Horizontal and vertical micron lengths in pixels at the scaled resolution, unrounded.
    double ScaledX(double microns) const;
    double ScaledY(double microns) const;

protected:
    virtual void CalcBorderWidths(const TppBorder& border);
    virtual void ShrinkBorderRect();

    int32_t FBorderPadding = 0;
    TRect FBorderRect;
    TPoint FBorderWidth;
    TppDrawCommand* FDrawCommand;
    TRect FDrawRect;
    TppGraphicsContext* FGraphicsContext;
};

// Colours, pens, brushes and fonts of the model as the canvas takes them.
TColorRef ToColorRef(TColor color);
TLogPen ToLogPen(const TppPen& pen, int32_t width);
TLogBrush ToLogBrush(const TppBrush& brush);
// Dashes and dots have their GDI lengths in pixels at this resolution and keep their length on
// the page at every other resolution and zoom; PDF writes the same lengths in points.
inline constexpr int32_t kDashReferencePixelsPerInch = 96;
// A one-pixel pen of the style whose dashes are GDI's enlarged by `dashScale`.
TLogPen ToScaledLogPen(TPenStyle style, TColor color, double dashScale);
uint32_t ToPenStyle(TPenStyle style);
// A font at a resolution: height -MulDiv(size, ppi, 72).
TLogFont ToLogFont(const TppFont& font, int32_t ppi);

} // namespace korvex
