#include "render/own_drawing.h"

#include "render/graphics_device.h"
#include "render/renderer.h"
#include "render/renderers.h"

#include "platform/core/units.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace korvex {

namespace {

// More columns or rows than this are drawn as this many.
constexpr int64_t kMaxGridParts = 200;
constexpr int64_t kMaxCrossedCells = 10000;
// A pen wider than this many pixels covers any page there is.
constexpr int32_t kMaxGridPen = 1 << 16;

} // namespace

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
        const int32_t p =
            ClampToInt32(Round(grid.FPen.FWidth * double(device.PixelsPerInch().X) / 72.0 * scale),
                         2, kMaxGridPen);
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

        // The lines divide the box into equal parts to the nearest pixel, so that the grid
        // fills the box the report laid out at every resolution and in PDF alike. Counts come
        // from outside data: below one is taken as one; parts narrower than the pen (all ink
        // either way), or more than any report's grid has, as fewer, which looks the same and
        // keeps the drawing bounded.
        const TRect r = grid.FDrawRect;
        const int64_t width = int64_t(r.Right) - r.Left, height = int64_t(r.Bottom) - r.Top;
        const auto limit = [p](int64_t extent) {
            return std::clamp<int64_t>(std::abs(extent) / p, 1, kMaxGridParts);
        };
        int64_t cols = std::clamp<int64_t>(grid.FColCount, 1, limit(width));
        int64_t rows = std::clamp<int64_t>(grid.FRowCount, 1, limit(height));
        // Each cell's cross is two more lines: crossed grids keep their cells' proportions
        // but no more cells than kMaxCrossedCells.
        if (grid.FDiagonalkreuz && cols * rows > kMaxCrossedCells) {
            const double f = std::sqrt(double(kMaxCrossedCells) / double(cols * rows));
            cols = std::max<int64_t>(1, int64_t(double(cols) * f));
            rows = std::max<int64_t>(1, int64_t(double(rows) * f));
        }
        const auto part = [](int64_t origin, int64_t extent, int64_t index, int64_t count) {
            return int32_t(origin + (2 * index * extent + count) / (2 * count));
        };
        const auto x = [&](int64_t i) { return part(r.Left, width, i, cols); };
        const auto y = [&](int64_t j) { return part(r.Top, height, j, rows); };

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
            for (int64_t i = 1; i <= cols; ++i, n += grid.FNumStep) {
                const std::string number = std::to_string(n);
                const TSize size = canvas.GetTextExtent(number);
                canvas.TextOut(x(i - 1) + (x(i) - x(i - 1) - size.cx) / 2,
                               r.Top + (y(1) - r.Top - size.cy) / 2, number);
            }
        }
        if (grid.FVertikalLinien)
            for (int64_t i = 0; i <= cols; ++i) {
                canvas.MoveTo(x(i), r.Top);
                canvas.LineTo(x(i), r.Bottom);
            }
        if (grid.FHorizontalLinien)
            for (int64_t j = 0; j <= rows; ++j) {
                canvas.MoveTo(r.Left, y(j));
                canvas.LineTo(r.Right, y(j));
            }
        if (grid.FDiagonalkreuz)
            for (int64_t i = 0; i < cols; ++i)
                for (int64_t j = 0; j < rows; ++j) {
                    canvas.MoveTo(x(i), y(j));
                    canvas.LineTo(x(i + 1), y(j + 1));
                    canvas.MoveTo(x(i), y(j + 1));
                    canvas.LineTo(x(i + 1), y(j));
                }
    } catch (...) {
        canvas.RestoreDC(saved);
        throw;
    }
    canvas.RestoreDC(saved);
}

} // namespace korvex
