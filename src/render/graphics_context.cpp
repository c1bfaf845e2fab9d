/*
 * Computes a context's zoomed resolution, rounding each axis on its own, and builds the screen
 * context, which keeps only the canvas's address.
 */
#include "render/graphics_context.h"

#include "platform/core/system.h"
#include "platform/core/units.h"

namespace korvex {

TPoint TppGraphicsContext::ScaledPixelsPerInch() const {
    // For example, 96 ppi at scale 1.1 gives 105.6, which rounds to 106.
    return TPoint{int32_t(Round(FPixelsPerInch.X * FScale)),
                  int32_t(Round(FPixelsPerInch.Y * FScale))};
}

TppGraphicsContextScreen::TppGraphicsContextScreen(Canvas& canvas, double scale)
    : FCanvas(&canvas) {
    FScale = scale;
    const int32_t ppi = ScreenPixelsPerInch();
    FPixelsPerInch = TPoint{ppi, ppi};
}

} // namespace korvex
