#pragma once

#include "render/page_model.h"

#include "platform/canvas/canvas.h"

namespace korvex {

// Tells a renderer how microns map onto one canvas: the resolution, the zoom factor and the
// pixel position of the page's top-left corner.
class TppGraphicsContext {
public:
    TppGraphicsContext() = default;
    TppGraphicsContext(const TppGraphicsContext&) = delete;
    TppGraphicsContext& operator=(const TppGraphicsContext&) = delete;
    virtual ~TppGraphicsContext() = default;

    virtual Canvas& GetCanvas() = 0;

    TPoint Offset() const { return FOffset; }
    void SetOffset(TPoint offset) { FOffset = offset; }
    TPoint PixelsPerInch() const { return FPixelsPerInch; }
    void SetPixelsPerInch(TPoint ppi) { FPixelsPerInch = ppi; }
    double Scale() const { return FScale; }
    void SetScale(double scale) { FScale = scale; }
    // (Round(PixelsPerInch.X x Scale), Round(PixelsPerInch.Y x Scale))
    TPoint ScaledPixelsPerInch() const;

protected:
    TPoint FOffset;
    TPoint FPixelsPerInch{96, 96};
    double FScale = 1.0;
};

// A context over a canvas the caller owns (a bitmap's, a window's). Its resolution starts as
// the screen's on both axes.
class TppGraphicsContextScreen final : public TppGraphicsContext {
public:
    TppGraphicsContextScreen(Canvas& canvas, double scale);

    Canvas& GetCanvas() override { return *FCanvas; }
    void SetCanvas(Canvas& canvas) { FCanvas = &canvas; }

private:
    Canvas* FCanvas;
};

} // namespace korvex
