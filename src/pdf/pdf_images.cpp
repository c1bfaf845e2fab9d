/*
 * Writes the pictures of image commands into the PDF as image XObjects, or replays metafiles as
 * vector operators. RenderToPDF decodes the stored picture, or for a named image already written
 * reads only its size, then clips and places it in the content box. Where needed it rasterises a
 * metafile and recolours the transparent colour to near-white before handing the bitmap to
 * TppPDFImagePlacer. The placer either reuses an XObject by name or registers a new one, plus a
 * 1-bit mask when the image is transparent. Build writes each body at once into memory or a temp
 * file, and SaveXObject later copies it into the output. Gradient fills are rasterised and drawn
 * through the canvas's StretchDraw inside a clip of the shape.
 */
#include "pdf/pdf_images.h"
#include "platform/core/units.h"

#include "pdf/pdf_metafile.h"

#include "platform/canvas/raster_canvas.h"
#include "platform/core/errors.h"
#include "platform/core/system.h"
#include "platform/core/text.h"
#include "platform/image/dib.h"
#include "platform/image/jpeg_codec.h"
#include "platform/image/picture.h"
#include "platform/image/png_codec.h"
#include "render/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace korvex {

namespace {

using U = TppPDFUtils;

// Marks transparent pixels when the wanted colour is not pure white; pixels of any other
// transparent colour are turned into this value before masking.
constexpr uint32_t kNearWhite = 0xFFFFFE;
constexpr uint32_t kWhite = 0xFFFFFF;
// Rasterised metafiles never get more pixels than this.
constexpr double kMaxMetafilePixels = 234881024.0;
// Gradient pictures never get more pixels than an A3 page at 300 dpi.
constexpr double kMaxGradientPixels = 4960.0 * 3508.0;
constexpr TColor kDefaultColor = 536870912; // clDefault

// An image name from the archive as a PDF name token (ISO 32000-1, 7.3.5): every byte outside
// the regular characters written as "#" and two hexadecimal digits, so that blanks, brackets
// or slashes in the name cannot end the token or change the content stream. Distinct names
// stay distinct.
std::string PDFNameOf(std::string_view name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string token;
    for (const char c : name) {
        const auto byte = uint8_t(c);
        const bool regular = byte > 0x20 && byte < 0x7F &&
                             std::string_view("#()<>[]{}/%").find(c) == std::string_view::npos;
        if (regular) {
            token += c;
        } else {
            token += '#';
            token += kHex[byte >> 4];
            token += kHex[byte & 0x0F];
        }
    }
    return token;
}

// Rounds to hundredths, e.g. 12.3456 gives 12.35; used for the image's bottom edge.
double RoundTo2(double value) {
    return std::nearbyint(value * 100.0) / 100.0;
}

// At 96 pixels per inch, 96 pixels are 72 points.
double ScreenPixelsToPoints(double pixels) {
    return pixels / ScreenPixelsPerInch() * 72.0;
}

// Luma with weights 0.299, 0.587 and 0.114, rounded to nearest: pure red 0xFF0000 gives 76 and
// white gives 255.
uint8_t Gray(uint32_t color) {
    const uint32_t r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
    return uint8_t((r * 299 + g * 587 + b * 114 + 500) / 1000);
}

// Box-filtered copy of the bitmap at the given size (only ever smaller than the source).
Bitmap Resample(const Bitmap& source, int32_t width, int32_t height) {
    Bitmap target(width, height);
    uint32_t* out = target.MutablePixels();
    for (int32_t y = 0; y < height; ++y) {
        // Each target pixel averages the source block it covers, at least one pixel each way:
        // taking 10 columns to 4, the blocks are columns 0-1, 2-4, 5-6 and 7-9.
        const int32_t y0 = int32_t(int64_t(y) * source.Height() / height);
        const int32_t y1 = std::max(y0 + 1, int32_t(int64_t(y + 1) * source.Height() / height));
        for (int32_t x = 0; x < width; ++x) {
            const int32_t x0 = int32_t(int64_t(x) * source.Width() / width);
            const int32_t x1 = std::max(x0 + 1, int32_t(int64_t(x + 1) * source.Width() / width));
            uint64_t r = 0, g = 0, b = 0, n = 0;
            for (int32_t sy = y0; sy < y1; ++sy)
                for (int32_t sx = x0; sx < x1; ++sx) {
                    const uint32_t c = source.Color(sx, sy);
                    r += (c >> 16) & 0xFF;
                    g += (c >> 8) & 0xFF;
                    b += c & 0xFF;
                    ++n;
                }
            // Alpha is set to opaque and the result is marked 24 bits, so any transparency in the
            // source is dropped here.
            out[size_t(y) * size_t(width) + size_t(x)] =
                0xFF000000u | uint32_t(r / n) << 16 | uint32_t(g / n) << 8 | uint32_t(b / n);
        }
    }
    target.SetBitsPerPixel(24);
    return target;
}

// 1-bit rows, a set bit where the predicate holds.
template <typename F> std::vector<uint8_t> BitRows(const Bitmap& bitmap, F&& set) {
    // Rows are padded to whole bytes and the leftmost pixel is the high bit; a 10-pixel row takes
    // 2 bytes.
    const size_t rowBytes = (size_t(bitmap.Width()) + 7) / 8;
    std::vector<uint8_t> data(rowBytes * size_t(bitmap.Height()), 0);
    for (int32_t y = 0; y < bitmap.Height(); ++y)
        for (int32_t x = 0; x < bitmap.Width(); ++x)
            if (set(bitmap.Color(x, y)))
                data[size_t(y) * rowBytes + size_t(x) / 8] |= uint8_t(0x80u >> (x % 8));
    return data;
}

// Bitmaps and JPEG images keep their file behind a 4-byte little-endian size: the file, or
// nothing when the size does not fit the data.
std::span<const uint8_t> SizeFramedFile(const std::vector<uint8_t>& data) {
    if (data.size() < 4)
        return {};
    // A prefix of 10 00 00 00 over 20 bytes gives the 16 bytes after it, while a size of 17 or
    // more gives nothing; the earlier length check keeps data.size() - 4 from wrapping.
    const uint32_t size = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                          uint32_t(data[3]) << 24;
    if (size > data.size() - 4)
        return {};
    return std::span<const uint8_t>(data).subspan(4, size);
}

// The stored picture; none, with the reason, when its class or framing cannot be read.
Picture PictureOf(const TPictureData& stored, std::string& reason) {
    // An empty stored picture yields an empty one with reason untouched; a decoding error sets
    // reason and also yields an empty picture.
    if (stored.Empty())
        return {};
    // Handing over just the file of a bitmap or JPEG image copies the (often large) data once
    // instead of twice.
    if (SameText(stored.GraphicClass(), "TBitmap") ||
        SameText(stored.GraphicClass(), "TJPEGImage")) {
        const std::span<const uint8_t> file = SizeFramedFile(stored.Data());
        // A broken frame is not treated as an error here; the data then goes the generic way
        // below.
        if (!file.empty()) {
            try {
                return Picture::FromGraphic(stored.GraphicClass(),
                                            std::vector<uint8_t>(file.begin(), file.end()));
            } catch (const EKorvexError& error) {
                reason = error.Message();
                return {};
            }
        }
    }
    // The generic payload is one length byte, then that many bytes of the class name (at most
    // 255), then the stored data.
    std::vector<uint8_t> payload;
    payload.reserve(1 + stored.GraphicClass().size() + stored.Data().size());
    payload.push_back(uint8_t(std::min<size_t>(stored.GraphicClass().size(), 255)));
    payload.insert(payload.end(), stored.GraphicClass().begin(),
                   stored.GraphicClass().begin() + payload[0]);
    payload.insert(payload.end(), stored.Data().begin(), stored.Data().end());
    try {
        return Picture::FromPictureData(payload);
    } catch (const EKorvexError& error) {
        reason = error.Message();
        return {};
    }
}

// The natural size of a bitmap, JPEG or PNG picture read from its header where it is stored:
// for another placement of an image whose XObject exists, nothing needs to be copied or
// decoded. False for other classes and unreadable headers.
bool StoredRasterSize(const TPictureData& stored, int32_t& width, int32_t& height) {
    const std::string& graphicClass = stored.GraphicClass();
    std::span<const uint8_t> data = stored.Data();
    const bool bitmap = SameText(graphicClass, "TBitmap");
    // Only headers are read; a read error or a zero size counts as unknown, and RenderToPDF then
    // decodes the picture in full.
    try {
        if (bitmap || SameText(graphicClass, "TJPEGImage")) {
            data = SizeFramedFile(stored.Data());
            if (data.empty())
                return false;
            if (bitmap) {
                const TDIBInfo info = ReadBMPInfo(data);
                width = info.Width;
                height = info.Height;
            } else {
                ReadJPEGSize(data, width, height);
            }
        } else if (SameText(graphicClass, "TPngImage")) {
            ReadPNGSize(data, width, height);
        } else {
            return false;
        }
    } catch (const EKorvexError&) {
        return false;
    }
    return width > 0 && height > 0;
}

} // namespace

// Maps level 1..100 onto quality 100..1, e.g. level 25 gives 76; levels outside that range are
// clamped first.
int32_t JPEGQualityForLevel(int32_t imageCompressionLevel) {
    return 101 - std::clamp(imageCompressionLevel, 1, 100);
}

// Builds the whole object body, dictionary and stream, at once, so the pixels need not be kept
// until the file is written. number is this object's own number, used for encryption and, for a
// transparent image, to refer to its mask.
void TppPDFXObjectImage::Build(const Bitmap& source, const TppPDFSettings& settings, int32_t number,
                               const TOptions& options) {
    FMask = options.Mask;
    const Bitmap* bitmap = &source;
    Bitmap resampled;
    // Downscaling applies to stretched, non-mask images when ScaleImages is on. The placed size in
    // screen pixels caps each dimension, e.g. 144 points at 96 pixels per inch allow 192 pixels,
    // and the picture is never enlarged.
    if (settings.ScaleImages() && options.Stretch && !options.Mask) {
        const auto placedPixels = [](double points) {
            return std::max(1, RoundToInt32(points / 72.0 * ScreenPixelsPerInch()));
        };
        const int32_t w = placedPixels(options.PlacedWidth);
        const int32_t h = placedPixels(options.PlacedHeight);
        if (source.Width() > w || source.Height() > h) {
            resampled = Resample(source, std::min(w, source.Width()), std::min(h, source.Height()));
            bitmap = &resampled;
        }
    }
    FWidth = bitmap->Width();
    FHeight = bitmap->Height();
    // Masks are never JPEG and always 1-bit, and JPEG takes precedence over the bit-depth cases; a
    // 4-bit source is written as 8-bit grey, one byte per pixel, and only when ScaleImages is on.
    const bool jpeg = settings.UseJPEGCompression() && !options.Mask;
    const bool oneBit = !jpeg && !options.Mask && bitmap->BitsPerPixel() == 1;
    const bool fourBit =
        !jpeg && !options.Mask && !oneBit && settings.ScaleImages() && bitmap->BitsPerPixel() == 4;

    std::vector<uint8_t> raw;
    if (options.Mask) {
        const uint32_t masked = options.MaskColor & 0xFFFFFF;
        // Pixels equal to the mask colour get set bits; under /ImageMask with /Decode [0 1], an
        // image using this mask is not painted where the bits are set.
        raw = BitRows(*bitmap, [masked](uint32_t c) { return c == masked; });
    } else if (jpeg) {
        raw = EncodeJPEG(*bitmap, JPEGQualityForLevel(settings.ImageCompressionLevel()), 10);
    } else if (oneBit) {
        // A 1-bit source is split by a grey threshold of 128, with bright pixels set, which
        // DeviceGray at one bit shows as white.
        raw = BitRows(*bitmap, [](uint32_t c) { return Gray(c) >= 128; });
    } else if (fourBit) {
        raw.reserve(size_t(FWidth) * size_t(FHeight));
        for (int32_t y = 0; y < FHeight; ++y)
            for (int32_t x = 0; x < FWidth; ++x)
                raw.push_back(Gray(bitmap->Color(x, y)));
    } else {
        raw.reserve(size_t(FWidth) * size_t(FHeight) * 3);
        for (int32_t y = 0; y < FHeight; ++y)
            for (int32_t x = 0; x < FWidth; ++x) {
                const uint32_t c = bitmap->Color(x, y);
                raw.push_back(uint8_t(c >> 16));
                raw.push_back(uint8_t(c >> 8));
                raw.push_back(uint8_t(c));
            }
    }
    // The pixels are compressed and then encrypted with this object's number before the dictionary
    // is written, so /Length is the size of the final bytes.
    TMemoryStream data;
    if (!raw.empty())
        data.Write(raw.data(), raw.size());
    U::CompressStream(data, settings.CompressionLevel());
    EncryptStream(data, number);

    // A repeated Build discards the previous result first.
    RemoveTempFile();
    FTempStream.Clear();
    // Without image caching, the body goes to a temp file rather than memory.
    if (!settings.CacheImages()) {
        // The name helps whoever finds a file left by a crash; only its safe characters count.
        std::string prefix = "korvex-";
        for (const char c : Name.substr(0, 40))
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '_')
                prefix += c;
        FTempFile = CreateTempFile(prefix + "-");
    }
    TStream& out = FTempFile ? static_cast<TStream&>(*FTempFile) : FTempStream;
    U::WriteLine(out, "<< /Type /XObject");
    U::WriteLine(out, "/Subtype /Image");
    U::WriteLine(out, "/Width " + U::IntToStr(FWidth));
    U::WriteLine(out, "/Height " + U::IntToStr(FHeight));
    // CompressStream runs over the JPEG bytes as well, so a reader undoes Flate first and then
    // DCT.
    U::WriteLine(out, jpeg ? "/Filter [/FlateDecode /DCTDecode]" : "/Filter /FlateDecode");
    if (options.Mask) {
        U::WriteLine(out, "/BitsPerComponent 1");
        U::WriteLine(out, "/ImageMask true");
        U::WriteLine(out, "/Decode [0 1]");
    } else if (oneBit) {
        U::WriteLine(out, "/ColorSpace /DeviceGray");
        U::WriteLine(out, "/BitsPerComponent 1");
    } else if (fourBit) {
        U::WriteLine(out, "/ColorSpace /DeviceGray");
        U::WriteLine(out, "/BitsPerComponent 8");
    } else {
        U::WriteLine(out, "/ColorSpace /DeviceRGB");
        U::WriteLine(out, "/BitsPerComponent 8");
    }
    // The mask is referred to as the object numbered right after this one; DrawImage registers it
    // immediately after the image.
    if (options.Transparent && !options.Mask)
        U::WriteLine(out, "/Mask " + U::IntToStr(number + 1) + " 0 R");
    U::WriteLine(out, "/Length " + U::IntToStr(data.Size()));
    U::WriteLine(out, ">>");
    U::WriteLine(out, "stream");
    const auto& bytes = data.Bytes();
    if (!bytes.empty())
        out.Write(bytes.data(), bytes.size());
    U::WriteLine(out, "");
    U::WriteLine(out, "endstream");
}

// Deletes any temp file that SaveXObject did not consume.
TppPDFXObjectImage::~TppPDFXObjectImage() {
    RemoveTempFile();
}

std::string TppPDFXObjectImage::TempFileName() const {
    return FTempFile ? FTempFile->FileName() : std::string();
}

// The name is read first because the reset object can no longer give it, and resetting closes the
// stream before the file is removed.
void TppPDFXObjectImage::RemoveTempFile() {
    if (!FTempFile)
        return;
    const std::string fileName = FTempFile->FileName();
    FTempFile.reset();
    std::remove(fileName.c_str());
}

// Copies the prebuilt body in 64 KiB chunks and frees its storage afterwards, so the body is
// written only once.
void TppPDFXObjectImage::SaveXObject() {
    TStream& stream = *FOutputStream;
    WriteObjectStart(stream);
    if (FTempFile) {
        FTempFile->SetPosition(0);
        std::vector<uint8_t> buffer(size_t(1) << 16);
        for (size_t n; (n = FTempFile->Read(buffer.data(), buffer.size())) > 0;)
            stream.Write(buffer.data(), n);
        RemoveTempFile();
    } else {
        const auto& bytes = FTempStream.Bytes();
        if (!bytes.empty())
            stream.Write(bytes.data(), bytes.size());
        FTempStream.Clear();
    }
    WriteObjectEnd(stream);
}

// Searches from the newest object back and skips masks, which carry the image's name with a
// "_Mask" suffix.
TppPDFXObjectImage* TppPDFImagePlacer::FindImage(const std::string& name) const {
    TppPDFXref& xref = *FContext.XRef;
    for (int32_t i = xref.PDFXObjectCount() - 1; i >= 0; --i) {
        auto* image = dynamic_cast<TppPDFXObjectImage*>(&xref.GetPDFXObjectForIndex(i));
        if (image && !image->IsMask() && image->Name == name)
            return image;
    }
    return nullptr;
}

// Counts non-mask images only, so an image and its mask count once; RenderToPDF numbers ppDBImage
// names from this count.
int32_t TppPDFImagePlacer::ImageCount() const {
    TppPDFXref& xref = *FContext.XRef;
    int32_t count = 0;
    for (int32_t i = 0; i < xref.PDFXObjectCount(); ++i) {
        auto* image = dynamic_cast<TppPDFXObjectImage*>(&xref.GetPDFXObjectForIndex(i));
        if (image && !image->IsMask())
            ++count;
    }
    return count;
}

// Security is set before Build because Build already encrypts the stream; the page index is the
// current page count.
void TppPDFImagePlacer::Register(const Bitmap& bitmap, const std::string& name,
                                 const TppPDFXObjectImage::TOptions& options) {
    auto object = std::make_unique<TppPDFXObjectImage>();
    object->Name = name;
    object->PageIndex = FContext.XRef->PageCount();
    object->SetSecurity(FContext.XRef->Security());
    object->Build(bitmap, *FContext.Settings, NextObjectNumber(), options);
    FContext.XRef->Add(std::move(object));
}

// With first set, this registers a new XObject from bitmap and, for transparency, its mask;
// otherwise it reuses the image of that name and ignores bitmap. In both cases it then maps the
// unit square to width by height at (left, bottom), which changes the graphics state, so callers
// wrap the call in save and restore.
void TppPDFImagePlacer::DrawImage(const std::string& name, bool stretch, const Bitmap* bitmap,
                                  bool transparent, bool first, double height, double width,
                                  double bottom, double left) {
    using C = TppPDFCanvas;
    // A first placement without pixels draws nothing at all.
    if (first) {
        if (!bitmap || bitmap->Empty())
            return;
        TppPDFXObjectImage::TOptions options;
        options.Stretch = stretch;
        options.PlacedWidth = width;
        options.PlacedHeight = height;
        options.Transparent = transparent;
        Register(*bitmap, name, options);
        if (transparent) {
            TppPDFXObjectImage::TOptions mask;
            mask.Mask = true;
            // The transparent colour was made white or FFFFFE by the caller.
            mask.MaskColor = bitmap->TransparentColor() == kWhite ? kWhite : kNearWhite;
            Register(*bitmap, name + "_Mask", mask);
        }
    } else if (TppPDFXObjectImage* existing = FindImage(name)) {
        // Each page dictionary is written as soon as its page is drawn, so moving the page
        // index lists the shared image on this page too without unlisting it elsewhere.
        existing->PageIndex = FContext.XRef->PageCount();
        // The mask that belongs to that image is moved to this page along with it.
        for (int32_t i = 0; i < FContext.XRef->PDFXObjectCount(); ++i) {
            auto* mask =
                dynamic_cast<TppPDFXObjectImage*>(&FContext.XRef->GetPDFXObjectForIndex(i));
            if (mask && mask->IsMask() && mask->Name == name + "_Mask")
                mask->PageIndex = existing->PageIndex;
        }
    }
    FCanvas.WriteLine(C::Num(width) + " 0 0 " + C::Num(height) + " " + C::Num(left) + " " +
                      C::Num(bottom) + " cm");
    FCanvas.WriteLine("/" + name + " Do");
}

// Converts a top-down box to the PDF bottom edge and registers a new image named after the next
// object number, so these stretched bitmaps are never shared.
void TppPDFImagePlacer::StretchDraw(const Bitmap& bitmap, double left, double top, double right,
                                    double bottom) {
    if (bitmap.Empty())
        return;
    const std::string name = "MetaImage" + U::IntToStr(NextObjectNumber());
    FCanvas.SaveGraphicsState();
    DrawImage(name, true, &bitmap, false, true, bottom - top, right - left,
              FCanvas.PageHeight() - bottom, left);
    FCanvas.RestoreGraphicsState();
}

// Builds a two-colour ramp of the requested size, left to right for gsHorizontal and top to bottom
// otherwise; the result is empty for gsNone or a size of zero or less.
Bitmap GradientBitmap(const TppGradient& gradient, int32_t width, int32_t height) {
    if (gradient.FStyle == TppGradientStyle::gsNone || width <= 0 || height <= 0)
        return {};
    RasterCanvas raster(width, height);
    raster.GradientFill(TRect{0, 0, width, height}, ToColorRef(gradient.FStartColor),
                        ToColorRef(gradient.FEndColor),
                        gradient.FStyle == TppGradientStyle::gsHorizontal ? GRADIENT_FILL_RECT_H
                                                                          : GRADIENT_FILL_RECT_V);
    Bitmap bitmap = raster.ToBitmap();
    bitmap.SetBitsPerPixel(24);
    return bitmap;
}

void DrawGradientImage(TppPDFCanvas& canvas, const TppGradient& gradient, TShapeType shapeType,
                       double left, double top, double width, double height, double outset,
                       double cornerRadiusX, double cornerRadiusY) {
    if (gradient.FStyle == TppGradientStyle::gsNone)
        return;
    // Pixel sizes follow the screen resolution, each capped at a million before it is cast to int;
    // below 2 pixels in either direction nothing is drawn.
    const int ppi = ScreenPixelsPerInch();
    const auto pixels = [ppi](double points) {
        return int32_t(std::min(std::nearbyint(points / 72.0 * ppi), 1e6));
    };
    int32_t pixelsWide = pixels(width), pixelsHigh = pixels(height);
    if (pixelsWide < 2 || pixelsHigh < 2)
        return;
    // A two-colour ramp stretched from fewer pixels looks the same; a box from damaged data
    // must not ask for more memory than a large page does.
    const double count = double(pixelsWide) * pixelsHigh;
    // For 10000 by 10000 pixels the scale is sqrt(17399680 / 1e8), about 0.417, which gives 4171
    // by 4171.
    if (count > kMaxGradientPixels) {
        const double scale = std::sqrt(kMaxGradientPixels / count);
        pixelsWide = std::max(2, int32_t(pixelsWide * scale));
        pixelsHigh = std::max(2, int32_t(pixelsHigh * scale));
    }
    const Bitmap bitmap = GradientBitmap(gradient, pixelsWide, pixelsHigh);
    canvas.SaveGraphicsState();
    // Round and elliptic shapes clip the drawing to their outline, while rectangles need no clip;
    // the outset then widens the drawn bitmap on every side beyond the shape.
    switch (shapeType) {
    case TShapeType::stRoundRect:
    case TShapeType::stRoundSquare:
        canvas.RoundRectangle(left, top, width, height, cornerRadiusX, cornerRadiusY);
        canvas.ExecuteClip();
        break;
    case TShapeType::stEllipse:
    case TShapeType::stCircle:
        canvas.Ellipse(left, top, width, height);
        canvas.ExecuteClip();
        break;
    case TShapeType::stRectangle:
    case TShapeType::stSquare:
        break;
    }
    canvas.StretchDraw(bitmap, left - outset, top - outset, left + width + outset,
                       top + height + outset);
    canvas.RestoreGraphicsState();
}

// Without stretch the picture keeps its natural size. With stretch and a kept aspect ratio it
// scales by the smaller ratio: a 50 by 50 picture in a 200 by 100 box grows by 2 to 100 by 100
// and, centred, starts 50 points in. Left and top alignment keep the box's corner.
TppImagePlacement PlaceImageInBox(const TppDrawImage& image, double pictureWidth,
                                  double pictureHeight) {
    const TppPDFBox box = ContentBox(image);
    const double boxLeft = box.Left, boxTop = box.Top;
    const double boxWidth = box.Width, boxHeight = box.Height;
    TppImagePlacement p{boxLeft, boxTop, boxWidth, boxHeight};
    // Stretch without a kept aspect ratio fills the content box exactly and ignores alignment.
    if (image.FStretch && !image.FMaintainAspectRatio)
        return p;
    if (image.FStretch && pictureWidth > 0 && pictureHeight > 0) {
        const double factor = std::min(boxWidth / pictureWidth, boxHeight / pictureHeight);
        pictureWidth *= factor;
        pictureHeight *= factor;
    }
    p.Width = pictureWidth;
    p.Height = pictureHeight;
    switch (image.FAlignHorizontal) {
    case TppAlignHorizontalType::ahLeft:
        break;
    case TppAlignHorizontalType::ahCenter:
        p.Left = boxLeft + boxWidth / 2 - pictureWidth / 2;
        break;
    case TppAlignHorizontalType::ahRight:
        p.Left = boxLeft + boxWidth - pictureWidth;
        break;
    }
    switch (image.FAlignVertical) {
    case TppAlignVerticalType::avTop:
        break;
    case TppAlignVerticalType::avCenter:
        p.Top = boxTop + boxHeight / 2 - pictureHeight / 2;
        break;
    case TppAlignVerticalType::avBottom:
        p.Top = boxTop + boxHeight - pictureHeight;
        break;
    }
    return p;
}

// Returns early on an empty picture or a missing table or settings; decoding failures become
// notices, and the page goes on without the image.
void TppPDFRendererImage::RenderToPDF(TppDrawCommand& command) {
    auto& image = static_cast<TppDrawImage&>(command);
    const std::string source =
        "TppDrawImage" + (image.FImageName.empty() ? std::string() : " " + image.FImageName);
    if (image.FPicture.Empty() || !FContext.XRef || !FContext.Settings)
        return;
    const TppPDFSettings& settings = *FContext.Settings;
    auto& canvas = FPDFCanvas;
    const double pageHeight = canvas.PageHeight();
    const int ppi = ScreenPixelsPerInch();
    int32_t pixelWidth = 0, pixelHeight = 0;
    // A named raster image whose XObject is already written costs only its placement.
    const bool reused =
        settings.OptimizeImageExport() && !image.FImageName.empty() &&
        (settings.UniqueFile() || image.FImageName.rfind("ppDBImage", 0) != 0) &&
        TppPDFImagePlacer(canvas, FContext).FindImage(PDFNameOf(image.FImageName)) &&
        StoredRasterSize(image.FPicture, pixelWidth, pixelHeight);
    std::string reason;
    Picture picture;
    if (!reused) {
        picture = PictureOf(image.FPicture, reason);
        if (!reason.empty()) {
            FContext.AddNotice(source, std::move(reason));
            return;
        }
        if (!picture.HasGraphic() || picture.Empty())
            return;
        pixelWidth = picture.Width(ppi);
        pixelHeight = picture.Height(ppi);
    }
    const double pictureWidth = ScreenPixelsToPoints(pixelWidth);
    const double pictureHeight = ScreenPixelsToPoints(pixelHeight);
    const double boxLeft = U::MicronsToPoints(image.Left());
    const double boxTop = U::MicronsToPoints(image.Top());
    const double boxWidth = U::MicronsToPoints(image.Width());
    const double boxHeight = U::MicronsToPoints(image.Height());

    canvas.SaveGraphicsState();
    // The picture stays inside the border, as on the raster devices.
    const TppPDFBox content = ContentBox(image);
    const int32_t boxPixelsWide = int32_t(content.Width / 72.0 * ppi);
    const int32_t boxPixelsHigh = int32_t(content.Height / 72.0 * ppi);
    // A non-stretched picture larger than the box in screen pixels is clipped to the content box,
    // with the path in PDF coordinates, y measured up from the bottom.
    if (!image.FStretch && (pixelWidth > boxPixelsWide || pixelHeight > boxPixelsHigh)) {
        const double right = content.Left + content.Width;
        const double top = pageHeight - content.Top;
        const double bottom = pageHeight - (content.Top + content.Height);
        canvas.WriteLine(U::FormatReal(content.Left) + " " + U::FormatReal(top) + " m");
        canvas.WriteLine(U::FormatReal(right) + " " + U::FormatReal(top) + " l");
        canvas.WriteLine(U::FormatReal(right) + " " + U::FormatReal(bottom) + " l");
        canvas.WriteLine(U::FormatReal(content.Left) + " " + U::FormatReal(bottom) + " l");
        canvas.WriteLine(U::FormatReal(content.Left) + " " + U::FormatReal(top) + " l");
        canvas.ExecuteClip();
    }
    const TppImagePlacement place = PlaceImageInBox(image, pictureWidth, pictureHeight);
    const bool metafile = !reused && picture.Kind() == TGraphicKind::gkMetafile;
    // Metafiles are replayed as vector drawing unless the image, the settings or this renderer ask
    // for a bitmap.
    if (metafile && !image.FExportMetafileAsBitmap && !settings.ExportMetaFileAsBitmap() &&
        !FForceBitmap) {
        ReplayMetafileToPDF(canvas, FContext, picture.GraphicData(), place.Left, place.Top,
                            place.Width, place.Height);
    } else {
        TppPDFImagePlacer placer(canvas, FContext);
        // Naming works as follows. An unnamed image is numbered after the next object, and a
        // ppDBImage name is renumbered from the image count when the file is not unique. Without
        // OptimizeImageExport, each placement gets its own XObject by appending the next object
        // number; otherwise an existing XObject of that name is reused.
        std::string name = PDFNameOf(image.FImageName);
        if (name.empty())
            name = "ppImage" + U::IntToStr(placer.NextObjectNumber());
        else if (!settings.UniqueFile() && name.rfind("ppDBImage", 0) == 0)
            name = "ppDBImage" + U::IntToStr(placer.ImageCount() + 1);
        bool first = true;
        if (!settings.OptimizeImageExport())
            name += U::IntToStr(placer.NextObjectNumber());
        else if (placer.FindImage(name))
            first = false;
        // The decoded picture is used in place; only rendered or recoloured ones are held here.
        Bitmap bitmap;
        const Bitmap* sourceBitmap = &bitmap;
        if (first) {
            if (metafile) {
                // Quality 1..10 multiplies both pixel dimensions, so 1000 by 800 pixels at quality
                // 4 render at 4000 by 3200; if the area would exceed kMaxMetafilePixels, the scale
                // is set to reach exactly that area instead.
                const int32_t quality = std::clamp(settings.MetafileToBitmapQuality(), 1, 10);
                double scale = quality;
                const double pixels = double(pixelWidth) * pixelHeight * scale * scale;
                if (pixels > kMaxMetafilePixels)
                    scale = std::sqrt(kMaxMetafilePixels / (double(pixelWidth) * pixelHeight));
                const int32_t w = std::max(1, int32_t(pixelWidth * scale));
                const int32_t h = std::max(1, int32_t(pixelHeight * scale));
                if (auto rendered = picture.RenderMetafile(w, h))
                    bitmap = std::move(*rendered);
                else
                    reason = "Metadatei nicht als Bitmap darstellbar";
            } else if (const Bitmap* decoded = picture.AsBitmap()) {
                sourceBitmap = decoded;
            } else {
                reason = picture.LastError();
            }
            // Only a first placement needs pixels; after a failed render or decode, the graphics
            // state is restored and a notice is added.
            if (sourceBitmap->Empty()) {
                // The page goes on without the picture.
                canvas.RestoreGraphicsState();
                FContext.AddNotice(source, reason.empty() ? "Leeres Bild" : std::move(reason));
                return;
            }
        }
        const bool transparent = image.FTransparent;
        // Transparency is prepared only for a new XObject, since a reused one already has its
        // mask.
        if (first && transparent) {
            // A fixed colour is stored 0x00BBGGRR and the bitmap's pixels are 0x00RRGGBB;
            // clDefault and clNone leave the choice to the bitmap (its bottom-left pixel).
            uint32_t color = sourceBitmap->TransparentColor();
            if (image.FTransparentColor != kDefaultColor && image.FTransparentColor != clNone) {
                const uint32_t bgr = uint32_t(ColorToRGB(image.FTransparentColor)) & 0xFFFFFF;
                // Swaps the red and blue bytes, so 0x0000FF stored as BGR becomes 0xFF0000.
                color = (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16);
            }
            Bitmap opaque = sourceBitmap->OpaqueOnWhite();
            opaque.SetBitsPerPixel(sourceBitmap->BitsPerPixel() == 1 ? 1 : 24);
            // A transparent colour other than white or near-white is repainted as near-white, and
            // the mask then selects near-white; pixels that were near-white to begin with become
            // transparent too. A 1-bit source stays 1-bit only when no repainting happens.
            if (color != kWhite && color != kNearWhite) {
                uint32_t* pixels = opaque.MutablePixels();
                for (int32_t y = 0; y < opaque.Height(); ++y)
                    for (int32_t x = 0; x < opaque.Width(); ++x)
                        if (opaque.Color(x, y) == color)
                            pixels[size_t(y) * size_t(opaque.Width()) + size_t(x)] =
                                0xFF000000u | kNearWhite;
                opaque.SetBitsPerPixel(24);
                color = kNearWhite;
            }
            opaque.SetTransparentColor(color);
            bitmap = std::move(opaque);
            sourceBitmap = &bitmap;
        }
        // PDF measures up from the page bottom, so the bottom edge is the page height minus the
        // picture's lower edge measured from the top, e.g. 842 - (100 + 50) = 692.
        const double bottom = RoundTo2(pageHeight - (place.Top + place.Height));
        placer.DrawImage(name, image.FStretch, first ? sourceBitmap : nullptr, transparent, first,
                         place.Height, place.Width, bottom, place.Left);
    }
    // The clip is lifted before the border is drawn, so the border is not cut by it.
    canvas.RestoreGraphicsState();
    DrawBorder(canvas, image.FBorder, boxLeft, boxTop, boxWidth, boxHeight);
    if (image.HyperlinkPresent())
        TppPDFActionUtils::CreateAction(image, FContext);
}

} // namespace korvex
