#include "render/own_drawing.h"

#include "render/graphics_device.h"
#include "render/renderer.h"
#include "render/renderers.h"

#include "output/device_registry.h"
#include "platform/core/errors.h"
#include "platform/core/system.h"
#include "platform/core/units.h"
#include "platform/font/font_face.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace korvex {

namespace {

// The device font of a command's font at the device's resolution and zoom, with the screen
// font substitution applied.
TLogFont DeviceFont(const TppFont& font, const TppGraphicsDevice& device) {
    TLogFont logFont = ToLogFont(font, device.PixelsPerInch().Y);
    logFont.Height = int32_t(Round(logFont.Height * device.Scale()));
    if (logFont.Height == 0)
        logFont.Height = -1;
    logFont.FaceName = TppDeviceSubstitutions::SubstituteFont(font.FName);
    return logFont;
}

bool IsTrueType(const TLogFont& font) {
    try {
        return (FontFace::Get(font)->TextMetric().tmPitchAndFamily & kTmpfTrueType) != 0;
    } catch (const EKorvexError&) {
        return false;
    }
}

} // namespace

bool DrawOwnCommand(TppGraphicsDevice& device, TppDrawCommand& drawCommand) {
    if (auto* text = dynamic_cast<TDrawRotatedText*>(&drawCommand)) {
        DrawRotatedText(device, *text);
        return true;
    }
    if (auto* grid = dynamic_cast<TDrawSimpleGrid*>(&drawCommand)) {
        DrawSimpleGrid(device, *grid);
        return true;
    }
    return false;
}

void DrawRotatedText(TppGraphicsDevice& device, TDrawRotatedText& text) {
    Canvas& canvas = device.GraphicsContext().GetCanvas();
    TCanvasLock lock(canvas);
    const int32_t saved = canvas.SaveDC();
    try {
        TLogFont font = DeviceFont(text.FFont, device);
        if (!IsTrueType(font)) {
            canvas.RestoreDC(saved);
            return;
        }
        canvas.SetFont(font);
        canvas.SetTextColor(ToColorRef(text.FFont.FColor));
        const std::string value = text.GetText();
        const double scale = device.Scale();
        const TPoint position{text.FDrawRect.Left + int32_t(Round(text.FOriginX * scale)),
                              text.FDrawRect.Top + int32_t(Round(text.FOriginY * scale))};

        if (!text.FTransparent) {
            // The unrotated extent, then the bounding box of its corners turned by the angle;
            // the box is placed so that the text's origin inside it lands on the position.
            TRect extent{0, 0, canvas.DeviceCaps().Width, 0};
            canvas.DrawText(value, extent,
                            DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
            const float angle = float(text.FRotationAngle * M_PI / 180.0);
            const double s = std::sin(angle), c = std::cos(angle);
            const double w = extent.Right - extent.Left, h = extent.Bottom - extent.Top;
            const double xs[4] = {0, h * s, h * s + w * c, w * c};
            const double ys[4] = {0, h * c, h * c - w * s, -w * s};
            int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
            for (int i = 0; i < 4; ++i) {
                const int32_t x = int32_t(Trunc(xs[i])), y = int32_t(Trunc(ys[i]));
                minX = std::min(minX, x);
                minY = std::min(minY, y);
                maxX = std::max(maxX, double(x) < xs[i] ? x + 1 : x);
                maxY = std::max(maxY, double(y) < ys[i] ? y + 1 : y);
            }
            const TPoint origin{-minX, -minY};
            TLogBrush brush;
            brush.Color = ToColorRef(text.FColor);
            const TRect box{position.X - origin.X, position.Y - origin.Y,
                            position.X - origin.X + (maxX - minX),
                            position.Y - origin.Y + (maxY - minY)};
            canvas.FillRect(box, brush);
        }
        canvas.SetBkMode(TRANSPARENT);
        font.Escapement = text.FRotationAngle * 10;
        font.Orientation = text.FRotationAngle * 10;
        canvas.SetFont(font);
        canvas.TextOut(position.X, position.Y, value);
    } catch (...) {
        canvas.RestoreDC(saved);
        throw;
    }
    canvas.RestoreDC(saved);
}

void DrawSimpleGrid(TppGraphicsDevice& device, TDrawSimpleGrid& grid) {
    Canvas& canvas = device.GraphicsContext().GetCanvas();
    TCanvasLock lock(canvas);
    const int32_t saved = canvas.SaveDC();
    try {
        // The pen's width is in points and taken at the device's resolution, so that the
        // grid's lines are as thick on paper and in PDF as in the preview.
        const double scale = device.Scale();
        const int32_t p = std::max(
            2, int32_t(Round(grid.FPen.FWidth * double(device.PixelsPerInch().X) / 72.0 * scale)));
        const TLogBrush brush = ToLogBrush(grid.FBrush);
        canvas.SetBrush(brush);
        canvas.SetHatchScale(device.ScaledPixelsPerInch().X / double(kHatchReferencePixelsPerInch));
        canvas.SetPen(ToLogPen(grid.FPen, p));
        TLogFont font = ToLogFont(grid.FFont, device.PixelsPerInch().Y);
        font.Height = int32_t(Round(font.Height * scale));
        if (font.Height == 0)
            font.Height = -1;
        canvas.SetFont(font);
        canvas.SetTextColor(ToColorRef(grid.FFont.FColor));

        // Column counts come from outside data: anything below one is taken as one.
        const int32_t cols = std::max(1, grid.FColCount);
        const int32_t rows = std::max(1, grid.FRowCount);
        auto& r = grid.FDrawRect;
        int32_t cw = (r.Right - r.Left) / cols;
        r.Right = r.Left + cols * cw;
        int32_t rh = (r.Bottom - r.Top) / rows;
        r.Bottom = r.Top + rows * rh;
        if (cw == 0)
            cw = 1;
        if (rh == 0)
            rh = 1;
        // Lines beyond the page cannot show; keep absurd counts from drawing millions of them.
        const TDeviceCaps caps = canvas.DeviceCaps();
        const int32_t drawnCols = std::min(cols, std::max(1, caps.Width / cw + 1));
        const int32_t drawnRows = std::min(rows, std::max(1, caps.Height / rh + 1));

        if (!grid.FTransparent)
            canvas.FillRect(TRect{r.Left + p, r.Top + p, r.Right - p, r.Bottom - p});
        if (grid.FNumerierung) {
            if (brush.Style == BS_NULL) {
                canvas.SetBkMode(TRANSPARENT);
            } else {
                canvas.SetBkMode(OPAQUE);
                canvas.SetBkColor(brush.Color);
            }
            int64_t n = grid.FNumStart;
            for (int32_t i = 1; i <= drawnCols; ++i, n += grid.FNumStep) {
                const std::string number = std::to_string(n);
                const TSize size = canvas.GetTextExtent(number);
                canvas.TextOut(r.Left + (i - 1) * cw + (cw - size.cx) / 2,
                               r.Top + (rh - size.cy) / 2, number);
            }
        }
        if (grid.FVertikalLinien)
            for (int32_t i = 0; i <= drawnCols; ++i) {
                canvas.MoveTo(r.Left + i * cw, r.Top);
                canvas.LineTo(r.Left + i * cw, r.Bottom);
            }
        if (grid.FHorizontalLinien)
            for (int32_t j = 0; j <= drawnRows; ++j) {
                canvas.MoveTo(r.Left, r.Top + j * rh);
                canvas.LineTo(r.Right, r.Top + j * rh);
            }
        if (grid.FDiagonalkreuz)
            for (int32_t i = 0; i < drawnCols; ++i)
                for (int32_t j = 0; j < drawnRows; ++j) {
                    canvas.MoveTo(r.Left + i * cw, r.Top + j * rh);
                    canvas.LineTo(r.Left + (i + 1) * cw, r.Top + (j + 1) * rh);
                    canvas.MoveTo(r.Left + i * cw, r.Top + (j + 1) * rh);
                    canvas.LineTo(r.Left + (i + 1) * cw, r.Top + j * rh);
                }
    } catch (...) {
        canvas.RestoreDC(saved);
        throw;
    }
    canvas.RestoreDC(saved);
}

} // namespace korvex
