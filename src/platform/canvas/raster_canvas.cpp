/*
 * Backs RasterCanvas with a cairo ARGB32 image surface. The constructor checks the size, creates
 * the surface, fills in device capabilities with 96 ppi as the fallback resolution, and paints the
 * surface white. Every pixel reader goes through PixelAccess, which first flushes cairo and
 * converts the byte stride into a count of 32-bit words, so Pixels, PixelColor and ToBitmap see
 * finished drawing. Clear and SaveToPng work on the surface directly, outside the canvas' drawing
 * state.
 */
#include "platform/canvas/raster_canvas.h"

#include "platform/core/errors.h"

#include <cairo.h>

// After the headers: calls to the functions they declare go through the library
// opened on first use.
#include "platform/canvas/cairo_library.h"

namespace korvex {

namespace {

// Largest canvas we allocate, in pixels (a page at 1200 dpi fits comfortably).
constexpr int64_t kMaxCanvasPixels = 268435456;

cairo_surface_t* CreateSurface(int32_t width, int32_t height) {
    // The product is taken in 64 bits because 50000 x 50000 is 2.5e9, which would overflow int32
    // and could slip past the limit.
    if (width <= 0 || height <= 0 || int64_t(width) * height > kMaxCanvasPixels)
        throw EKorvexError("Ungültige Größe der Zeichenfläche: " + std::to_string(width) + " x " +
                           std::to_string(height));
    return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
}

TDeviceCaps Caps(int32_t width, int32_t height, int32_t ppiX, int32_t ppiY) {
    TDeviceCaps caps;
    caps.Width = width;
    caps.Height = height;
    // A non-positive resolution falls back to 96 per inch, so callers always see a positive value
    // on both axes.
    caps.PixelsPerInchX = ppiX > 0 ? ppiX : 96;
    caps.PixelsPerInchY = ppiY > 0 ? ppiY : 96;
    caps.BitsPerPixel = 32;
    caps.RasterCaps = RC_BITBLT | RC_STRETCHBLT | RC_STRETCHDIB;
    return caps;
}

} // namespace

RasterCanvas::RasterCanvas(int32_t width, int32_t height, int32_t pixelsPerInchX,
                           int32_t pixelsPerInchY)
    : CairoCanvas(CreateSurface(width, height),
                  Caps(width, height, pixelsPerInchX, pixelsPerInchY)) {
    // A new cairo image surface starts as transparent black, so painting it white gives the
    // documented starting page.
    Clear(0xFFFFFF);
}

uint32_t* RasterCanvas::PixelAccess(int32_t& stride) {
    cairo_surface_flush(Surface());
    // Cairo reports the stride in bytes, and dividing by 4 gives it in 32-bit pixels, the unit
    // that callers index with.
    stride = cairo_image_surface_get_stride(Surface()) / 4;
    return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(Surface()));
}

TPixelView RasterCanvas::Pixels() {
    TPixelView view;
    view.Pixels = PixelAccess(view.Stride);
    view.Width = Width();
    view.Height = Height();
    return view;
}

TColorRef RasterCanvas::PixelColor(int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= Width() || y >= Height())
        return 0xFFFFFFFF;
    int32_t stride = 0;
    const uint32_t p = PixelAccess(stride)[size_t(y) * stride + x];
    // Drops the alpha byte and rebuilds the 0xAARRGGBB pixel as the 0x00BBGGRR layout of
    // TColorRef.
    return RGB(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p));
}

void RasterCanvas::Clear(TColorRef color) {
    // A context of its own, so neither the clip nor the drawing state applies.
    cairo_t* cr = cairo_create(Surface());
    // SOURCE replaces pixels instead of blending them, so the colour lands exactly even over
    // existing content.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(cr, GetRValue(color) / 255.0, GetGValue(color) / 255.0,
                         GetBValue(color) / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
}

Bitmap RasterCanvas::ToBitmap() {
    const TPixelView view = Pixels();
    Bitmap bitmap(view.Width, view.Height);
    uint32_t* out = bitmap.MutablePixels();
    for (int32_t y = 0; y < view.Height; ++y) {
        const uint32_t* row = view.Pixels + size_t(y) * view.Stride;
        for (int32_t x = 0; x < view.Width; ++x)
            out[size_t(y) * view.Width + x] = 0xFF000000u | row[x];
    }
    bitmap.SetBitsPerPixel(24);
    return bitmap;
}

void RasterCanvas::SaveToPng(const std::string& fileName) {
    // Flushing first makes the file hold all drawing done so far.
    cairo_surface_flush(Surface());
    if (cairo_surface_write_to_png(Surface(), fileName.c_str()) != CAIRO_STATUS_SUCCESS)
        throw EWriteError("Datei : " + fileName + " ist nicht zu schreiben.");
}

} // namespace korvex
