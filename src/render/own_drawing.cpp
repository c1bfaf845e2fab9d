#include "render/own_drawing.h"

#include "render/graphics_device.h"
#include "render/renderer.h"
#include "render/renderers.h"

#include "platform/core/units.h"

#include <algorithm>
#include <string>

namespace korvex {

bool DrawOwnCommand(TppGraphicsDevice& device, TppDrawCommand& drawCommand) {
    if (auto* text = dynamic_cast<TDrawRotatedText*>(&drawCommand)) {
        // The rotated label's text is drawn like every text: in its box, aligned, framed by
        // its border, turned by its own angle when it has one (only a label still in memory
        // has; one read from an archive is horizontal). So it looks the same in the preview,
        // on paper and in PDF.
        ApplyOwnAngle(*text);
        return false;
    }
    if (auto* grid = dynamic_cast<TDrawSimpleGrid*>(&drawCommand)) {
        DrawSimpleGrid(device, *grid);
        return true;
    }
    return false;
}

void ApplyOwnAngle(TDrawRotatedText& text) {
    if (text.FAngle % 360 == 0 && text.FRotationAngle % 360 != 0)
        text.FAngle = text.FRotationAngle;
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
