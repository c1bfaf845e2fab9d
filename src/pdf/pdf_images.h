#pragma once

#include "pdf/pdf_canvas.h"
#include "pdf/pdf_objects.h"
#include "pdf/pdf_renderers.h"

#include "model/draw_shapes.h"
#include "platform/image/bitmap.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korvex {

class TppDrawImage;

// JPEG quality for an image compression level: 101 - level, the level taken as 1..100.
int32_t JPEGQualityForLevel(int32_t imageCompressionLevel);

// An image XObject, or the 1-bit stencil mask of one. The whole object text, data included, is
// produced by Build while the page is drawn, so the source bitmap need not outlive the page;
// SaveXObject copies it to the file at the end of the job. Without CacheImages the text waits
// in a temporary file named after the image instead of memory; the file goes when the object
// is saved or freed, so a failed job leaves none behind.
class TppPDFXObjectImage final : public TppPDFXObject {
public:
    TppPDFXObjectImage() = default;
    ~TppPDFXObjectImage() override;
    TppPDFXObjectImage(const TppPDFXObjectImage&) = delete;
    TppPDFXObjectImage& operator=(const TppPDFXObjectImage&) = delete;

    struct TOptions {
        bool Mask = false;        // this object is the stencil mask of the image before it
        bool Transparent = false; // a mask follows this image
        bool Stretch = false;     // placed stretched: may be resampled to the placed size
        uint32_t MaskColor = 0;   // with Mask: the colour that becomes transparent
        double PlacedWidth = 0;   // points
        double PlacedHeight = 0;  // points
    };
    // number is the object number this object will get when it is registered next. Fails with
    // EKorvexError when the temporary file cannot be made or written.
    void Build(const Bitmap& bitmap, const TppPDFSettings& settings, int32_t number,
               const TOptions& options);
    void SaveXObject() override;

    int32_t PixelWidth() const { return FWidth; }
    int32_t PixelHeight() const { return FHeight; }
    bool IsMask() const { return FMask; }

    // The temporary file while one holds the object, else empty.
    std::string TempFileName() const;

private:
    void RemoveTempFile();

    // The object from its header to "endstream": in memory, or in FTempFile without
    // CacheImages.
    TMemoryStream FTempStream;
    std::unique_ptr<TFileStream> FTempFile;
    int32_t FWidth = 0, FHeight = 0;
    bool FMask = false;
};

// Places bitmaps on a page and registers their XObjects.
class TppPDFImagePlacer {
public:
    TppPDFImagePlacer(TppPDFCanvas& canvas, const TppPDFRenderContext& context)
        : FCanvas(canvas), FContext(context) {}

    // The placement line and, when first, the image XObject (and its "_Mask" right after it
    // when transparent). Sizes and positions in points, bottom from the page's bottom edge.
    void DrawImage(const std::string& name, bool stretch, const Bitmap* bitmap, bool transparent,
                   bool first, double height, double width, double bottom, double left);
    // A bitmap under "MetaImage" and the number its XObject gets, always a new XObject; the
    // rectangle in points from the page's top-left corner.
    void StretchDraw(const Bitmap& bitmap, double left, double top, double right, double bottom);

    // The number the next registered object gets.
    int32_t NextObjectNumber() const { return FContext.XRef->PDFObjectCount() + 1; }
    // The image XObject registered under this name, null when none is.
    TppPDFXObjectImage* FindImage(const std::string& name) const;
    // How many image XObjects (masks not counted) the document has.
    int32_t ImageCount() const;

private:
    void Register(const Bitmap& bitmap, const std::string& name,
                  const TppPDFXObjectImage::TOptions& options);

    TppPDFCanvas& FCanvas;
    const TppPDFRenderContext& FContext;
};

// Pictures (TppDrawImage): raster images as XObjects, metafiles replayed as vectors unless a
// bitmap is asked for.
class TppPDFRendererImage final : public TppPDFRenderer {
public:
    void RenderToPDF(TppDrawCommand& command) override;
    // The generic renderer forces a bitmap for commands whose metafile must not be replayed.
    void SetForceBitmap(bool value) { FForceBitmap = value; }

private:
    bool FForceBitmap = false;
};

// The gradient painted into a bitmap of width x height pixels, its colours stepped exactly as
// the graphics device steps them on screen.
Bitmap GradientBitmap(const TppGradient& gradient, int32_t width, int32_t height);

// A shape's or cell's gradient as a "MetaImage" of the box's size in screen pixels, placed over
// the box (points, top-left origin) enlarged by `outset` on every side and clipped to the
// outline of the shape type where that is not a rectangle. Nothing for gsNone or a box under two
// screen pixels either way. Rounded shapes have corners of the given radii in points.
void DrawGradientImage(TppPDFCanvas& canvas, const TppGradient& gradient, TShapeType shapeType,
                       double left, double top, double width, double height, double outset,
                       double cornerRadiusX = 0, double cornerRadiusY = 0);

// Where a picture of pictureWidth x pictureHeight points lands in the command's box (points,
// top-left origin): its left, top, width and height.
struct TppImagePlacement {
    double Left = 0, Top = 0, Width = 0, Height = 0;
};
TppImagePlacement PlaceImageInBox(const TppDrawImage& image, double pictureWidth,
                                  double pictureHeight);

} // namespace korvex
