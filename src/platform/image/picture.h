#pragma once

#include "platform/image/bitmap.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace korvex {

enum class TGraphicKind {
    gkNone,     // no graphic
    gkBitmap,   // "TBitmap": a BMP file
    gkJPEG,     // "TJPEGImage": a JPEG file
    gkMetafile, // "TMetafile": an enhanced metafile or a placeable Windows metafile
    gkPNG,      // "TPngImage", "TDXPNGImage": a PNG file
    gkGIF,      // "TGIFImage", "TJvGIFImage": a GIF file
    gkOther,    // "TJvAni", "TOleGraphic", "TIcon", "TWICImage": kept as bytes
};

// A picture: the name of its graphic class and the graphic's data, as a report stores it in
// its "Picture.Data" property. The bytes are kept exactly as read, so that writing the picture
// back gives the same payload; a raster form is decoded on first use and cached.
//
// Payload layout: one byte N and N bytes of class name (N = 0: no picture), then by class:
//   "TBitmap", "TJPEGImage": 4-byte little-endian size S, then S bytes of the file;
//   "TMetafile": 4-byte length T that includes itself (T <= 4: empty), then T - 4 bytes;
//   "TPngImage": the PNG file itself, up to and including its IEND chunk;
//   the other registered classes: their file image, up to the end of the payload.
// Bytes after the graphic are kept and written back.
//
// Not thread-safe: AsBitmap fills a cache. Copies share nothing.
class Picture {
public:
    Picture() = default;
    Picture(const Picture& other);
    Picture& operator=(const Picture& other);
    Picture(Picture&&) noexcept = default;
    Picture& operator=(Picture&&) noexcept = default;
    ~Picture();

    // Reads a "Picture.Data" payload. A payload that ends inside a length-prefixed graphic
    // fails with EReadError "Stream-Lesefehler"; an unregistered class name, or a PNG without
    // IEND, with EInvalidGraphic. The graphic itself is checked only when it is decoded.
    static Picture FromPictureData(std::span<const uint8_t> payload);
    // The payload again; byte-identical to what FromPictureData read.
    std::vector<uint8_t> PictureData() const;

    // A picture of a registered class (matched case-insensitively) holding data, the file
    // image as described above (for "TMetafile" the metafile bytes without the length).
    static Picture FromGraphic(const std::string& className, std::vector<uint8_t> data);
    // A "TBitmap" picture holding the bitmap as a BMP file (32 bits when it has alpha).
    static Picture FromBitmap(const Bitmap& bitmap);

    const std::string& GraphicClassName() const { return FClassName; }
    TGraphicKind Kind() const { return FKind; }
    bool HasGraphic() const { return FKind != TGraphicKind::gkNone; }
    // No graphic, or a graphic without data (a zero-length bitmap or JPEG, a metafile with
    // T <= 4).
    bool Empty() const { return FKind == TGraphicKind::gkNone || FData.empty(); }
    // The graphic's file image (BMP, JPEG, PNG, GIF file; metafile bytes without the length).
    const std::vector<uint8_t>& GraphicData() const { return FData; }
    // For metafiles: true for an enhanced metafile, false for a placeable Windows metafile.
    bool IsEnhancedMetafile() const;

    // The natural size in screen pixels at the given screen resolution. Raster graphics count
    // their pixels; metafiles convert their frame (enhanced: rclFrame in 0.01 mm; placeable:
    // the bounding box in its own units per inch) to pixels. 0 when empty or unreadable.
    int32_t Width(int screenPixelsPerInch = 96) const;
    int32_t Height(int screenPixelsPerInch = 96) const;

    // The bitmap form used for drawing: none for metafiles and for empty pictures; the decoded
    // bitmap for "TBitmap" and JPEG; for PNG, GIF and OLE graphics the image drawn over white
    // onto a 24-bit bitmap of its size that keeps its palette. A JPEG that cannot be decoded
    // at full size (beyond the pixel budget) is tried again at a quarter of its width and
    // height. Decoded once and cached; null when decoding fails (LastError() then says why).
    const Bitmap* AsBitmap() const;
    const std::string& LastError() const { return FLastError; }
    // The same without the cache's leniency: the graphic decoded, or EInvalidGraphic.
    Bitmap DecodeBitmap() const;

    // Rasterising metafiles belongs to the metafile player, which sits on the canvas. It
    // registers itself here at start-up; until then RenderMetafile answers null.
    using TMetafileRenderer = std::function<std::unique_ptr<Bitmap>(
        std::span<const uint8_t> metafile, bool enhanced, int32_t width, int32_t height)>;
    static void SetMetafileRenderer(TMetafileRenderer renderer);
    // The metafile drawn into a bitmap of width × height; null for other graphics or when no
    // renderer is registered.
    std::unique_ptr<Bitmap> RenderMetafile(int32_t width, int32_t height) const;

private:
    void NaturalSize(int screenPixelsPerInch, int32_t& width, int32_t& height) const;

    std::string FClassName;
    TGraphicKind FKind = TGraphicKind::gkNone;
    std::vector<uint8_t> FData;
    int32_t FStoredLength = 4; // a metafile's T as read, kept for empty metafiles
    std::vector<uint8_t> FTrailing;
    mutable std::unique_ptr<Bitmap> FBitmap;
    mutable bool FDecoded = false;
    mutable std::string FLastError;
};

} // namespace korvex
