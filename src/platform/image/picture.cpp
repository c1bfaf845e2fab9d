/*
 * Holds a picture as a class name and its raw bytes, as read from a stored payload and written
 * back to it, and decodes the bytes on demand. FromPictureData splits a payload into the
 * length-prefixed class name, the graphic's bytes and any trailing bytes, using the storage rule
 * that kGraphicClasses gives the class; PictureData writes the same layout back. NaturalSize reads
 * dimensions from the headers of each kind without decoding, while AsBitmap decodes once and
 * caches either the bitmap or the error message. Metafiles are never decoded here; they are drawn
 * through a renderer that SetMetafileRenderer installs for the whole process under a mutex.
 */
#include "platform/image/picture.h"

#include "platform/core/text.h"
#include "platform/image/dib.h"
#include "platform/image/gif_codec.h"
#include "platform/image/jpeg_codec.h"
#include "platform/image/png_codec.h"

#include <cmath>
#include <cstring>
#include <mutex>

namespace korvex {

namespace {

// Decides how the graphic's byte count is found in a payload and how PictureData writes it back.
enum class TStorage {
    tsSizePrefixed, // 4-byte size, then the bytes
    tsSelfCounting, // 4-byte length including itself, then the bytes
    tsPngChunks,    // a PNG file up to its IEND chunk
    tsRest,         // everything up to the end of the payload
};

// Maps a class name to the decoder kind and to the storage rule for its bytes.
struct TGraphicClass {
    const char* Name;
    TGraphicKind Kind;
    TStorage Storage;
};

// The picture formats a report can name.
constexpr TGraphicClass kGraphicClasses[] = {
    {"TBitmap", TGraphicKind::gkBitmap, TStorage::tsSizePrefixed},
    {"TJPEGImage", TGraphicKind::gkJPEG, TStorage::tsSizePrefixed},
    {"TMetafile", TGraphicKind::gkMetafile, TStorage::tsSelfCounting},
    {"TPngImage", TGraphicKind::gkPNG, TStorage::tsPngChunks},
    {"TDXPNGImage", TGraphicKind::gkPNG, TStorage::tsRest},
    {"TGIFImage", TGraphicKind::gkGIF, TStorage::tsRest},
    {"TJvGIFImage", TGraphicKind::gkGIF, TStorage::tsRest},
    {"TJvAni", TGraphicKind::gkOther, TStorage::tsRest},
    {"TOleGraphic", TGraphicKind::gkOther, TStorage::tsRest},
    {"TIcon", TGraphicKind::gkOther, TStorage::tsRest},
    {"TWICImage", TGraphicKind::gkOther, TStorage::tsRest},
};

// Lookup is case-insensitive through SameText. An unknown name throws, so a payload naming an
// unlisted class cannot be read.
const TGraphicClass& FindClass(const std::string& name) {
    for (const TGraphicClass& c : kGraphicClasses)
        if (SameText(c.Name, name))
            return c;
    throw EInvalidGraphic("Unbekanntes Grafikformat: " + name);
}

// A payload too short for what it declares ends in this stream error rather than in
// EInvalidGraphic.
[[noreturn]] void ReadError() {
    throw EReadError("Stream-Lesefehler");
}

// Little-endian 32-bit read at offset o; callers make sure four bytes are there.
int32_t I32(std::span<const uint8_t> d, size_t o) {
    return int32_t(uint32_t(d[o]) | uint32_t(d[o + 1]) << 8 | uint32_t(d[o + 2]) << 16 |
                   uint32_t(d[o + 3]) << 24);
}
int16_t I16(std::span<const uint8_t> d, size_t o) {
    return int16_t(d[o] | d[o + 1] << 8);
}

void PutI32(std::vector<uint8_t>& out, int32_t value) {
    const auto v = uint32_t(value);
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// Length of the PNG file at the start of data: signature and chunks up to IEND.
size_t PngLength(std::span<const uint8_t> data) {
    // Each chunk is a 4-byte big-endian length, a 4-byte type, the data and a 4-byte CRC, so it
    // spans 12 + length bytes.
    if (data.size() < 8 || std::memcmp(data.data(), kPNGSignature, 8) != 0)
        throw EInvalidGraphic("Ungültiges PNG-Format: Signatur fehlt");
    size_t p = 8;
    for (;;) {
        if (data.size() - p < 12)
            throw EInvalidGraphic("Ungültiges PNG-Format: Datei endet vor dem IEND-Block");
        const uint32_t length = uint32_t(data[p]) << 24 | uint32_t(data[p + 1]) << 16 |
                                uint32_t(data[p + 2]) << 8 | data[p + 3];
        // The length is compared with what is left after the 12 fixed bytes, so the sum cannot
        // overflow; e.g. at p = 8 in 40 bytes, a length up to 20 is accepted.
        if (length > data.size() - p - 12)
            throw EInvalidGraphic("Ungültiges PNG-Format: Block reicht über das Ende hinaus");
        // The type is tested before p moves on, so the IEND chunk itself is counted in the
        // returned length.
        const bool end = std::memcmp(data.data() + p + 4, "IEND", 4) == 0;
        p += 12 + size_t(length);
        if (end)
            return p;
    }
}

constexpr uint32_t kEmfSignature = 0x464D4520; // " EMF"
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;

// The first record must have type 1 and the value at offset 40 must equal kEmfSignature; at least
// 88 bytes are required, which covers every field NaturalSize reads.
bool LooksEnhanced(std::span<const uint8_t> d) {
    return d.size() >= 88 && I32(d, 0) == 1 && uint32_t(I32(d, 40)) == kEmfSignature;
}

// value × numerator / denominator, rounded to nearest. A zero denominator or a result outside
// int32 gives 0; e.g. 2540 × 96 / 2540 gives 96.
int32_t MulDivRound(int64_t value, int64_t numerator, int64_t denominator) {
    if (denominator == 0)
        return 0;
    const double r = std::round(double(value) * double(numerator) / double(denominator));
    return r > INT32_MAX || r < INT32_MIN ? 0 : int32_t(r);
}

// Every picture shares this renderer. The mutex guards both replacing it and copying it.
std::mutex gRendererLock;
Picture::TMetafileRenderer gRenderer;

} // namespace

// Copies only the class name, kind, bytes, stored length and trailing bytes; the decoded bitmap
// and the last error are not carried over.
Picture::Picture(const Picture& other)
    : FClassName(other.FClassName), FKind(other.FKind), FData(other.FData),
      FStoredLength(other.FStoredLength), FTrailing(other.FTrailing) {}

// Assigns by copying first and then moving the copy in.
Picture& Picture::operator=(const Picture& other) {
    if (this != &other) {
        Picture copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Picture::~Picture() = default;

// The layout is one byte of class-name length, the name, the graphic's bytes as the class's
// storage rule says, and whatever follows as trailing bytes. A zero-length name means there is no
// graphic, and the whole rest is kept as trailing.
Picture Picture::FromPictureData(std::span<const uint8_t> payload) {
    Picture picture;
    if (payload.empty())
        ReadError();
    const size_t nameLength = payload[0];
    if (payload.size() - 1 < nameLength)
        ReadError();
    size_t p = 1 + nameLength;
    if (nameLength > 0) {
        picture.FClassName.assign(reinterpret_cast<const char*>(payload.data() + 1), nameLength);
        const TGraphicClass& graphicClass = FindClass(picture.FClassName);
        picture.FKind = graphicClass.Kind;
        std::span<const uint8_t> rest = payload.subspan(p);
        size_t length = 0;
        switch (graphicClass.Storage) {
        case TStorage::tsSizePrefixed: {
            if (rest.size() < 4)
                ReadError();
            // E.g. a rest of 10 bytes with size 6 is accepted, and the graphic takes bytes 4..9 of
            // rest.
            const int32_t size = I32(rest, 0);
            if (size < 0 || size_t(size) > rest.size() - 4)
                ReadError();
            p += 4;
            length = size_t(size);
            break;
        }
        case TStorage::tsSelfCounting: {
            if (rest.size() < 4)
                ReadError();
            // The stored value counts its own four bytes. It is kept as read so that PictureData
            // can write it back unchanged when there are no bytes, and values up to 4 mean no
            // bytes; e.g. 104 gives 100 bytes.
            picture.FStoredLength = I32(rest, 0);
            const int64_t size =
                picture.FStoredLength <= 4 ? 0 : int64_t(picture.FStoredLength) - 4;
            if (uint64_t(size) > rest.size() - 4)
                ReadError();
            p += 4;
            length = size_t(size);
            break;
        }
        // The PNG's own chunks mark where it ends; anything after IEND stays in the trailing
        // bytes.
        case TStorage::tsPngChunks:
            length = PngLength(rest);
            break;
        case TStorage::tsRest:
            length = rest.size();
            break;
        }
        picture.FData.assign(payload.begin() + std::ptrdiff_t(p),
                             payload.begin() + std::ptrdiff_t(p + length));
        p += length;
    }
    // Whatever the storage rule left over is kept verbatim so that PictureData reproduces the
    // payload.
    picture.FTrailing.assign(payload.begin() + std::ptrdiff_t(p), payload.end());
    return picture;
}

// Rebuilds the payload in the layout FromPictureData reads. A picture of kind gkNone writes only
// the name length, the name and the trailing bytes.
std::vector<uint8_t> Picture::PictureData() const {
    std::vector<uint8_t> out;
    out.reserve(1 + FClassName.size() + 4 + FData.size() + FTrailing.size());
    out.push_back(uint8_t(FClassName.size()));
    out.insert(out.end(), FClassName.begin(), FClassName.end());
    if (FKind != TGraphicKind::gkNone) {
        switch (FindClass(FClassName).Storage) {
        case TStorage::tsSizePrefixed:
            PutI32(out, int32_t(FData.size()));
            break;
        case TStorage::tsSelfCounting:
            // With no bytes, the length read from the payload is written back as it was. Otherwise
            // it is recomputed, counting its own four bytes.
            PutI32(out, FData.empty() ? FStoredLength : int32_t(FData.size() + 4));
            break;
        case TStorage::tsPngChunks:
        case TStorage::tsRest:
            break;
        }
        out.insert(out.end(), FData.begin(), FData.end());
    }
    out.insert(out.end(), FTrailing.begin(), FTrailing.end());
    return out;
}

// The size limit keeps the 32-bit length within range, including the 4 extra bytes of
// self-counting storage. PNG data has to end exactly at IEND, because FromPictureData finds its
// end that way and would treat later bytes as trailing.
Picture Picture::FromGraphic(const std::string& className, std::vector<uint8_t> data) {
    const TGraphicClass& graphicClass = FindClass(className);
    if (data.size() > size_t(INT32_MAX) - 4)
        throw EInvalidGraphic("Grafik zu groß");
    if (graphicClass.Storage == TStorage::tsPngChunks && PngLength(data) != data.size())
        throw EInvalidGraphic("Ungültiges PNG-Format: Daten nach dem IEND-Block");
    Picture picture;
    // The name is taken from the table, so its spelling is the table's, whatever the case of
    // className.
    picture.FClassName = graphicClass.Name;
    picture.FKind = graphicClass.Kind;
    picture.FData = std::move(data);
    return picture;
}

// Bitmaps with alpha are stored as 32-bit DIBs, all others as 24-bit ones.
Picture Picture::FromBitmap(const Bitmap& bitmap) {
    return FromGraphic("TBitmap", EncodeBMP(bitmap, bitmap.HasAlpha() ? TDIBFormat::df32Bit
                                                                      : TDIBFormat::df24Bit));
}

bool Picture::IsEnhancedMetafile() const {
    return FKind == TGraphicKind::gkMetafile && LooksEnhanced(FData);
}

// Gives 0 × 0 for an empty picture, for a metafile of neither recognised form and when a header
// reader throws EInvalidGraphic; other exceptions propagate.
void Picture::NaturalSize(int screenPixelsPerInch, int32_t& width, int32_t& height) const {
    width = height = 0;
    if (Empty())
        return;
    std::span<const uint8_t> d = FData;
    try {
        switch (FKind) {
        case TGraphicKind::gkMetafile:
            if (LooksEnhanced(d)) {
                // rclFrame, in 0.01 mm.
                width = MulDivRound(int64_t(I32(d, 32)) - I32(d, 24), screenPixelsPerInch, 2540);
                height = MulDivRound(int64_t(I32(d, 36)) - I32(d, 28), screenPixelsPerInch, 2540);
            } else if (d.size() >= 22 && uint32_t(I32(d, 0)) == kPlaceableKey) {
                // The bounding box is read as 16-bit values at offsets 6..12 and the units per
                // inch at 14. E.g. 1440 wide at 1440 per inch on a 96 per inch screen gives 96.
                const int inch = d[14] | d[15] << 8;
                width = MulDivRound(int32_t(I16(d, 10)) - I16(d, 6), screenPixelsPerInch, inch);
                height = MulDivRound(int32_t(I16(d, 12)) - I16(d, 8), screenPixelsPerInch, inch);
            }
            // Inverted frames give negative extents, so both sizes are made positive.
            width = std::abs(width);
            height = std::abs(height);
            return;
        case TGraphicKind::gkBitmap: {
            const TDIBInfo info = ReadBMPInfo(d);
            width = info.Width;
            height = info.Height;
            return;
        }
        case TGraphicKind::gkJPEG:
            ReadJPEGSize(d, width, height);
            return;
        case TGraphicKind::gkPNG:
            ReadPNGSize(d, width, height);
            return;
        case TGraphicKind::gkGIF:
            ReadGIFSize(d, width, height);
            return;
        case TGraphicKind::gkNone:
        case TGraphicKind::gkOther:
            // These classes have no header reader, so the picture is decoded, and cached, to learn
            // its size.
            if (const Bitmap* bitmap = AsBitmap()) {
                width = bitmap->Width();
                height = bitmap->Height();
            }
            return;
        }
    } catch (const EInvalidGraphic&) {
        width = height = 0;
    }
}

int32_t Picture::Width(int screenPixelsPerInch) const {
    int32_t width = 0, height = 0;
    NaturalSize(screenPixelsPerInch, width, height);
    return width;
}

int32_t Picture::Height(int screenPixelsPerInch) const {
    int32_t width = 0, height = 0;
    NaturalSize(screenPixelsPerInch, width, height);
    return height;
}

namespace {

// Decodes data of a class we keep only as bytes by what the bytes are.
Bitmap DecodeBySignature(std::span<const uint8_t> d) {
    // Formats are tried in this order by their leading bytes. A GIF needs only "GIF8" here, while
    // DecodeGIF still demands the full signature.
    if (d.size() >= 2 && d[0] == 'B' && d[1] == 'M')
        return DecodeBMP(d);
    if (d.size() >= 8 && std::memcmp(d.data(), kPNGSignature, 8) == 0)
        return DecodePNG(d);
    if (d.size() >= 6 && std::memcmp(d.data(), "GIF8", 4) == 0)
        return DecodeGIF(d);
    if (d.size() >= 2 && d[0] == 0xFF && d[1] == 0xD8)
        return DecodeJPEG(d);
    throw EInvalidGraphic("Unbekanntes Grafikformat: Daten nicht erkannt");
}

} // namespace

// Metafiles throw. gkNone and gkOther fall through to detection by signature.
Bitmap Picture::DecodeBitmap() const {
    if (Empty())
        throw EInvalidGraphic("Leeres Bild");
    switch (FKind) {
    case TGraphicKind::gkBitmap:
        return DecodeBMP(FData);
    case TGraphicKind::gkJPEG:
        return DecodeJPEG(FData);
    case TGraphicKind::gkPNG:
        return DecodePNG(FData);
    case TGraphicKind::gkGIF:
        return DecodeGIF(FData);
    case TGraphicKind::gkMetafile:
        throw EInvalidGraphic("Metadateien haben keine Bitmap-Form");
    case TGraphicKind::gkNone:
    case TGraphicKind::gkOther:
        break;
    }
    return DecodeBySignature(FData);
}

const Bitmap* Picture::AsBitmap() const {
    // The first call fixes the result for the picture's lifetime; later calls return the cached
    // bitmap, or null, without decoding again.
    if (FDecoded)
        return FBitmap.get();
    FDecoded = true;
    FLastError.clear();
    if (Empty() || FKind == TGraphicKind::gkMetafile)
        return nullptr;
    try {
        Bitmap bitmap = DecodeBitmap();
        // PNG, GIF and OLE graphics are drawn onto a new 24-bit bitmap; bitmaps and JPEG
        // images are taken as they are.
        const bool drawn = FKind == TGraphicKind::gkPNG || FKind == TGraphicKind::gkGIF ||
                           SameText(FClassName, "TOleGraphic");
        // The result is made opaque and 24-bit, with no palette indexes and no transparent index.
        if (drawn) {
            bitmap = bitmap.OpaqueOnWhite();
            bitmap.SetIndexes({});
            bitmap.SetTransparentIndex(-1);
            bitmap.SetBitsPerPixel(24);
        }
        FBitmap = std::make_unique<Bitmap>(std::move(bitmap));
    } catch (const EInvalidGraphic& error) {
        // The first error stays in FLastError even when the smaller decode below succeeds.
        FLastError = error.Message();
        // A second try at a quarter of the size, for images beyond the pixel budget. Only
        // JPEG can be decoded smaller without first decoding it whole.
        if (FKind == TGraphicKind::gkJPEG) {
            try {
                // If this second try also fails, FBitmap stays null.
                FBitmap = std::make_unique<Bitmap>(DecodeJPEG(FData, 4));
            } catch (const EInvalidGraphic&) {
            }
        }
    }
    return FBitmap.get();
}

void Picture::SetMetafileRenderer(TMetafileRenderer renderer) {
    std::lock_guard lock(gRendererLock);
    gRenderer = std::move(renderer);
}

std::unique_ptr<Bitmap> Picture::RenderMetafile(int32_t width, int32_t height) const {
    if (FKind != TGraphicKind::gkMetafile || Empty())
        return nullptr;
    // The renderer is copied under the lock and called outside it. A long rendering therefore does
    // not block SetMetafileRenderer, and a concurrent replacement cannot change the renderer in
    // use.
    TMetafileRenderer renderer;
    {
        std::lock_guard lock(gRendererLock);
        renderer = gRenderer;
    }
    if (!renderer)
        return nullptr;
    return renderer(FData, IsEnhancedMetafile(), width, height);
}

} // namespace korvex
