#pragma once

#include "platform/canvas/cairo_canvas.h"

namespace korvex {

// A canvas over 32-bit pixels held in memory (a cairo image surface). Lines and shapes are drawn
// without antialiasing so that GDI's pixel rules hold; text is antialiased.
//
// The pixels start white. Pixels() stays valid for the canvas' lifetime; its layout is that of
// Bitmap (0xAARRGGBB, alpha always 0xFF).
class RasterCanvas : public CairoCanvas {
public:
    // Fails with EKorvexError when the size is not positive or too large to allocate.
    RasterCanvas(int32_t width, int32_t height, int32_t pixelsPerInchX = 96,
                 int32_t pixelsPerInchY = 96);

    int32_t Width() const { return DeviceCaps().Width; }
    int32_t Height() const { return DeviceCaps().Height; }

    // The pixels, after pending drawing has been flushed.
    TPixelView Pixels();
    // The colour of one device pixel as 0x00BBGGRR; 0xFFFFFFFF outside the canvas.
    TColorRef PixelColor(int32_t x, int32_t y);
    // Sets every pixel to `color` without changing the drawing state.
    void Clear(TColorRef color);
    // A copy of the pixels as an opaque bitmap (page images, pictures drawn off-screen).
    Bitmap ToBitmap();
    // Writes the pixels as a PNG file. Throws EWriteError on failure.
    void SaveToPng(const std::string& fileName);

protected:
    uint32_t* PixelAccess(int32_t& stride) override;
};

} // namespace korvex
