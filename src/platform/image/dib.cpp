/*
 * Reads and writes Windows device-independent bitmaps, both packed DIBs (header, masks, colour
 * table and bits in one block) and BMP files with the 14-byte file header in front. ParseHeader
 * turns any accepted header form into a THeader. DecodeWithHeader then unpacks palette, RLE,
 * bit-field or plain rows into a premultiplied Bitmap, passing embedded JPEG and PNG data to their
 * codecs. EncodeDIB writes a 40-byte header for indexed and opaque output or a 108-byte header
 * with masks when alpha is kept, and EncodeBMP puts the file header in front.
 */
#include "platform/image/dib.h"

#include "platform/image/jpeg_codec.h"
#include "platform/image/png_codec.h"

#include <algorithm>
#include <bit>
#include <string>

namespace korvex {

namespace {

constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
constexpr uint32_t BI_BITFIELDS = 3;
constexpr uint32_t BI_JPEG = 4;
constexpr uint32_t BI_PNG = 5;
constexpr uint32_t BI_ALPHABITFIELDS = 6;

// 12 is the core header with 16-bit sizes and 3-byte colour entries; every size from 40 up is read
// with the info layout.
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kOs2HeaderSize = 64;
constexpr uint32_t kV4HeaderSize = 108;
constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kLcsSRGB = 0x73524742; // 'sRGB'

[[noreturn]] void Fail(const std::string& reason) {
    throw EInvalidGraphic("Ungültiges Bitmap-Format: " + reason);
}

// Compares count with size - offset after checking offset, so a huge offset or count cannot wrap
// the sum.
void Need(std::span<const uint8_t> data, size_t offset, size_t count, const char* reason) {
    if (offset > data.size() || count > data.size() - offset)
        Fail(reason);
}

// These readers do no bounds checks; callers must have checked the range first.
uint16_t U16(std::span<const uint8_t> d, size_t o) {
    return uint16_t(d[o] | d[o + 1] << 8);
}
uint32_t U32(std::span<const uint8_t> d, size_t o) {
    return uint32_t(d[o]) | uint32_t(d[o + 1]) << 8 | uint32_t(d[o + 2]) << 16 |
           uint32_t(d[o + 3]) << 24;
}
int32_t I32(std::span<const uint8_t> d, size_t o) {
    return int32_t(U32(d, o));
}

// Height is made positive with its sign moved into TopDown, so later code sees one form for every
// header size.
struct THeader {
    uint32_t HeaderSize = 0;
    int64_t Width = 0;
    int64_t Height = 0; // positive
    bool TopDown = false;
    uint16_t Bits = 0;
    uint32_t Compression = BI_RGB;
    uint32_t SizeImage = 0;
    int32_t PixelsPerMeterX = 0;
    int32_t PixelsPerMeterY = 0;
    uint32_t Masks[4] = {0, 0, 0, 0}; // red, green, blue, alpha
    std::vector<uint32_t> Palette;    // the entries really present
    size_t InfoEnd = 0;               // header + masks + full colour table
};

THeader ParseHeader(std::span<const uint8_t> info) {
    Need(info, 0, 4, "Bitmap-Kopf ist abgeschnitten");
    THeader h;
    h.HeaderSize = U32(info, 0);
    // Sizes below 40 other than 12 are refused.
    if (h.HeaderSize != kCoreHeaderSize && h.HeaderSize < kInfoHeaderSize)
        Fail("unbekannte Kopfgröße " + std::to_string(h.HeaderSize));
    Need(info, 0, h.HeaderSize, "Bitmap-Kopf ist abgeschnitten");
    size_t entrySize = 4;
    uint32_t colorsUsed = 0;
    if (h.HeaderSize == kCoreHeaderSize) {
        // The core header has unsigned 16-bit sizes, no compression field and three-byte palette
        // entries.
        h.Width = U16(info, 4);
        h.Height = U16(info, 6);
        h.Bits = U16(info, 10);
        entrySize = 3;
    } else {
        h.Width = I32(info, 4);
        const int32_t height = I32(info, 8);
        // A negative height marks rows stored top to bottom; INT32_MIN is refused outright.
        if (height == INT32_MIN)
            Fail("ungültige Höhe");
        h.TopDown = height < 0;
        h.Height = height < 0 ? -int64_t(height) : height;
        h.Bits = U16(info, 14);
        h.Compression = U32(info, 16);
        h.SizeImage = U32(info, 20);
        h.PixelsPerMeterX = I32(info, 24);
        h.PixelsPerMeterY = I32(info, 28);
        colorsUsed = U32(info, 32);
    }
    // In the 64-byte header codes 3 and 4 are refused before the switch could take them as bit
    // fields or JPEG.
    if (h.HeaderSize == kOs2HeaderSize && (h.Compression == 3 || h.Compression == 4))
        Fail("nicht unterstützte Kompression " + std::to_string(h.Compression));
    switch (h.Compression) {
    case BI_RGB:
        if (h.Bits != 1 && h.Bits != 2 && h.Bits != 4 && h.Bits != 8 && h.Bits != 16 &&
            h.Bits != 24 && h.Bits != 32)
            Fail("nicht unterstützte Farbtiefe " + std::to_string(h.Bits));
        break;
    case BI_RLE8:
        if (h.Bits != 8)
            Fail("BI_RLE8 mit " + std::to_string(h.Bits) + " Bit pro Pixel");
        break;
    case BI_RLE4:
        if (h.Bits != 4)
            Fail("BI_RLE4 mit " + std::to_string(h.Bits) + " Bit pro Pixel");
        break;
    case BI_BITFIELDS:
    case BI_ALPHABITFIELDS:
        if (h.Bits != 16 && h.Bits != 32)
            Fail("Farbmasken mit " + std::to_string(h.Bits) + " Bit pro Pixel");
        break;
    case BI_JPEG:
    case BI_PNG:
        break;
    default:
        Fail("nicht unterstützte Kompression " + std::to_string(h.Compression));
    }
    if (h.Width <= 0 || h.Height <= 0)
        Fail("ungültige Bildgröße " + std::to_string(h.Width) + " × " + std::to_string(h.Height));

    size_t offset = h.HeaderSize;
    // Default 5-5-5 and 8-8-8 masks with no alpha let plain 16- and 32-bit data decode through the
    // same mask path.
    if (h.Bits == 16) {
        h.Masks[0] = 0x7C00, h.Masks[1] = 0x03E0, h.Masks[2] = 0x001F;
    } else if (h.Bits == 32) {
        h.Masks[0] = 0xFF0000, h.Masks[1] = 0xFF00, h.Masks[2] = 0xFF;
    }
    if (h.Compression == BI_BITFIELDS || h.Compression == BI_ALPHABITFIELDS) {
        const size_t count = h.Compression == BI_ALPHABITFIELDS ? 4 : 3;
        // Headers of 52 bytes or more carry the masks at offset 40, alpha at 52 from 56 bytes;
        // shorter headers are followed by mask words that offset steps past.
        if (h.HeaderSize >= 52) {
            // The masks are part of the longer headers.
            for (size_t i = 0; i < 3; ++i)
                h.Masks[i] = U32(info, 40 + 4 * i);
            h.Masks[3] = h.HeaderSize >= 56 ? U32(info, 52) : 0;
        } else {
            Need(info, offset, 4 * count, "Farbmasken fehlen");
            for (size_t i = 0; i < count; ++i)
                h.Masks[i] = U32(info, offset + 4 * i);
            offset += 4 * count;
        }
    }

    // colorsUsed 0 means the full table for depths up to 8; a table listed for deeper images is
    // skipped by InfoEnd but never read.
    uint64_t paletteCount = colorsUsed;
    if (h.Bits <= 8 && h.Bits != 0 && paletteCount == 0)
        paletteCount = uint64_t(1) << h.Bits;
    if (paletteCount > 65536)
        Fail("zu viele Farben in der Farbtabelle (" + std::to_string(paletteCount) + ")");
    // E.g. an 8-bit image with a 40-byte header ends its info at 40 + 256 × 4 = 1064.
    h.InfoEnd = offset + size_t(paletteCount) * entrySize;
    // A colour table cut short by the start of the bits is accepted with the entries there.
    const size_t present = std::min<size_t>(paletteCount, (info.size() - offset) / entrySize);
    if (h.Bits <= 8 && h.Bits != 0) {
        // At most 1 << Bits entries are kept, as no pixel can index more.
        const size_t used = std::min<size_t>(present, size_t(1) << h.Bits);
        h.Palette.resize(used);
        for (size_t i = 0; i < used; ++i) {
            const size_t o = offset + i * entrySize;
            // Entries are stored blue, green, red, so byte 2 is red.
            h.Palette[i] = uint32_t(info[o + 2]) << 16 | uint32_t(info[o + 1]) << 8 | info[o];
        }
    }
    return h;
}

// mask must be nonzero. Fields of 8 bits or more keep their top 8 bits; narrower ones are
// stretched with rounding, e.g. a 5-bit value of 16 gives (4080 + 15) / 31 = 132.
uint32_t ScaleChannel(uint32_t value, uint32_t mask) {
    const int shift = std::countr_zero(mask);
    const uint32_t field = mask >> shift;
    const int width = std::bit_width(field);
    const uint32_t v = (value & mask) >> shift;
    if (width >= 8)
        return v >> (width - 8);
    return (v * 255 + field / 2) / field;
}

// indexes must be zero-filled with Width × Height entries; pixels skipped by end-of-line, delta or
// an early end keep index 0.
void DecodeRLE(std::span<const uint8_t> src, const THeader& h, std::vector<uint8_t>& indexes) {
    const int64_t width = h.Width;
    const int64_t height = h.Height;
    int64_t x = 0;
    int64_t y = 0; // stored row, in the order the data gives them
    // A run passing the row end or the last row fails instead of wrapping; y counts stored rows,
    // mapped bottom-up unless TopDown.
    auto put = [&](uint8_t value) {
        if (x >= width)
            Fail("RLE-Lauf reicht über das Zeilenende hinaus");
        if (y >= height)
            Fail("RLE-Daten reichen über das Bildende hinaus");
        const int64_t row = h.TopDown ? y : height - 1 - y;
        indexes[size_t(row * width + x)] = value;
        ++x;
    };
    const bool rle8 = h.Compression == BI_RLE8;
    size_t p = 0;
    while (p + 2 <= src.size()) {
        const uint8_t count = src[p];
        const uint8_t code = src[p + 1];
        p += 2;
        if (count > 0) {
            // In RLE4 an encoded run alternates high and low nibble, e.g. count 3 with code 0x12
            // gives 1, 2, 1.
            for (unsigned i = 0; i < count; ++i)
                put(rle8 ? code : (i % 2 == 0 ? code >> 4 : code & 0x0F));
            continue;
        }
        if (code == 0) { // end of line
            x = 0;
            ++y;
        } else if (code == 1) { // end of bitmap
            return;
        } else if (code == 2) { // delta
            if (p + 2 > src.size())
                Fail("RLE-Daten sind abgeschnitten");
            x += src[p];
            y += src[p + 1];
            p += 2;
            if (x > width || y > height)
                Fail("RLE-Versatz führt aus dem Bild hinaus");
        } else { // absolute run of `code` pixels, padded to a 16-bit boundary
            const size_t bytes = rle8 ? code : (code + 1u) / 2;
            if (bytes > src.size() - p)
                Fail("RLE-Daten sind abgeschnitten");
            for (unsigned i = 0; i < code; ++i) {
                const uint8_t b = src[p + (rle8 ? i : i / 2)];
                put(rle8 ? b : (i % 2 == 0 ? b >> 4 : b & 0x0F));
            }
            // Absolute data is padded to 16 bits: an RLE4 run of 5 pixels takes 3 bytes and skips
            // a fourth.
            p += bytes + (bytes & 1);
        }
    }
    // Data that ends without the end-of-bitmap code keeps what was decoded.
}

Bitmap DecodeWithHeader(const THeader& h, std::span<const uint8_t> bits) {
    if (h.Compression == BI_JPEG || h.Compression == BI_PNG) {
        Bitmap inner = h.Compression == BI_JPEG ? DecodeJPEG(bits) : DecodePNG(bits);
        inner.SetPixelsPerMeter(h.PixelsPerMeterX, h.PixelsPerMeterY);
        return inner;
    }
    // Checked after the JPEG/PNG return, so embedded data is not held to this header's size.
    CheckBitmapSize("Ungültiges Bitmap-Format", h.Width, h.Height);
    const size_t width = size_t(h.Width);
    const size_t height = size_t(h.Height);
    auto paletteColor = [&](uint8_t index) -> uint32_t {
        // Indexes past the colour table draw black, as GDI draws them.
        return 0xFF000000u | (index < h.Palette.size() ? h.Palette[index] : 0);
    };
    auto newBitmap = [&]() {
        Bitmap bitmap{int32_t(width), int32_t(height)};
        bitmap.SetBitsPerPixel(h.Bits);
        bitmap.SetPixelsPerMeter(h.PixelsPerMeterX, h.PixelsPerMeterY);
        return bitmap;
    };

    if (h.Compression == BI_RLE8 || h.Compression == BI_RLE4) {
        std::span<const uint8_t> src = bits;
        // A shorter SizeImage bounds the stream so trailing bytes are not read as codes.
        if (h.SizeImage != 0 && h.SizeImage < src.size())
            src = src.first(h.SizeImage);
        std::vector<uint8_t> indexes(width * height, 0);
        DecodeRLE(src, h, indexes);
        Bitmap bitmap = newBitmap();
        // MutablePixels drops stored indexes, so it must come before SetIndexes.
        uint32_t* out = bitmap.MutablePixels();
        for (size_t i = 0; i < indexes.size(); ++i)
            out[i] = paletteColor(indexes[i]);
        bitmap.SetPalette(h.Palette);
        bitmap.SetIndexes(std::move(indexes));
        return bitmap;
    }

    // Rows are padded to 4 bytes: width 3 at 24 bits gives rowBytes 9 and stride 12, so two rows
    // need at least 21 bytes. height is at least 1, so height - 1 cannot wrap.
    const size_t rowBytes = (width * h.Bits + 7) / 8;
    const size_t stride = (width * h.Bits + 31) / 32 * 4;
    // Only the last row may lack its padding. Checked before anything is allocated.
    if (bits.size() < stride * (height - 1) + rowBytes)
        Fail("Bilddaten zu kurz (" + std::to_string(bits.size()) + " Bytes, erwartet " +
             std::to_string(stride * height) + ")");
    Bitmap bitmap = newBitmap();
    uint32_t* out = bitmap.MutablePixels();

    std::vector<uint8_t> indexes;
    if (h.Bits <= 8)
        indexes.resize(width * height);
    bool anyAlpha = false;
    // Only bit-field compression with a nonzero alpha mask reads alpha; 32-bit BI_RGB ignores the
    // fourth byte.
    const bool useAlpha =
        (h.Compression == BI_BITFIELDS || h.Compression == BI_ALPHABITFIELDS) && h.Masks[3] != 0;
    std::vector<uint8_t> alpha;
    if (useAlpha)
        alpha.resize(width * height);

    for (size_t row = 0; row < height; ++row) {
        const uint8_t* src = bits.data() + row * stride;
        const size_t y = h.TopDown ? row : height - 1 - row;
        uint32_t* dst = out + y * width;
        switch (h.Bits) {
        case 1:
        case 2:
        case 4:
        case 8: {
            const unsigned perByte = 8 / h.Bits;
            const unsigned mask = (1u << h.Bits) - 1;
            for (size_t x = 0; x < width; ++x) {
                // Pixels are packed from the high bits down; at 4 bits, x = 3 reads the low nibble
                // of byte 1 (shift 0).
                const unsigned shift = 8 - h.Bits * (x % perByte + 1);
                const uint8_t index = uint8_t((src[x / perByte] >> shift) & mask);
                indexes[y * width + x] = index;
                dst[x] = paletteColor(index);
            }
            break;
        }
        case 24:
            for (size_t x = 0; x < width; ++x) {
                const uint8_t* s = src + 3 * x;
                dst[x] = 0xFF000000u | uint32_t(s[2]) << 16 | uint32_t(s[1]) << 8 | s[0];
            }
            break;
        case 16:
        case 32:
            for (size_t x = 0; x < width; ++x) {
                const uint32_t v = h.Bits == 16 ? U16(bits, row * stride + 2 * x)
                                                : U32(bits, row * stride + 4 * x);
                uint32_t c[3];
                for (int i = 0; i < 3; ++i)
                    c[i] = h.Masks[i] ? ScaleChannel(v, h.Masks[i]) : 0;
                dst[x] = 0xFF000000u | c[0] << 16 | c[1] << 8 | c[2];
                if (useAlpha) {
                    const uint8_t a = uint8_t(ScaleChannel(v, h.Masks[3]));
                    alpha[y * width + x] = a;
                    anyAlpha = anyAlpha || a != 0;
                }
            }
            break;
        }
    }
    // An alpha channel that is zero everywhere was never filled in; such images are opaque.
    if (anyAlpha) {
        // Colours were stored straight, so they are premultiplied here with each pixel's alpha.
        for (size_t i = 0; i < width * height; ++i) {
            const uint32_t c = out[i];
            out[i] = PremultipliedPixel(uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), alpha[i]);
        }
        bitmap.SetHasAlpha(true);
    }
    // Indexed sources keep table and indexes so the indexed writer can store them back.
    if (h.Bits <= 8) {
        bitmap.SetPalette(h.Palette);
        bitmap.SetIndexes(std::move(indexes));
    }
    return bitmap;
}

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

} // namespace

// In a packed DIB the bits start right after the colour table, so the whole table must be present.
Bitmap DecodeDIB(std::span<const uint8_t> packed) {
    const THeader h = ParseHeader(packed);
    if (h.InfoEnd > packed.size())
        Fail("Farbtabelle ist abgeschnitten");
    return DecodeWithHeader(h, packed.subspan(h.InfoEnd));
}

// A colour table cut short by the end of info is accepted here.
Bitmap DecodeDIB(std::span<const uint8_t> info, std::span<const uint8_t> bits) {
    return DecodeWithHeader(ParseHeader(info), bits);
}

namespace {

struct TBMPParts {
    std::span<const uint8_t> Info;
    std::span<const uint8_t> Bits;
    bool Packed = false;
};

TBMPParts SplitBMP(std::span<const uint8_t> file) {
    // Needs the 14-byte file header plus the header size field after it.
    if (file.size() < kFileHeaderSize + 4)
        Fail("Dateikopf ist abgeschnitten");
    if (file[0] != 'B' || file[1] != 'M')
        Fail("Signatur \"BM\" fehlt");
    const uint32_t offBits = U32(file, 10);
    const uint32_t headerSize = U32(file, kFileHeaderSize);
    TBMPParts parts;
    if (offBits > file.size())
        Fail("Versatz der Bilddaten (" + std::to_string(offBits) +
             ") liegt hinter dem Dateiende (" + std::to_string(file.size()) + ")");
    // An offset pointing into the headers, zero for instance, is treated as unset.
    if (offBits < kFileHeaderSize + uint64_t(headerSize)) {
        // No usable offset: the bits follow the colour table as in a packed DIB.
        parts.Info = file.subspan(kFileHeaderSize);
        parts.Packed = true;
    } else {
        // Info spans everything between file header and bits, so the colour table is read only as
        // far as it fits there.
        parts.Info = file.subspan(kFileHeaderSize, offBits - kFileHeaderSize);
        parts.Bits = file.subspan(offBits);
    }
    return parts;
}

} // namespace

Bitmap DecodeBMP(std::span<const uint8_t> file) {
    const TBMPParts parts = SplitBMP(file);
    if (parts.Packed)
        return DecodeDIB(parts.Info);
    return DecodeDIB(parts.Info, parts.Bits);
}

// Reads only the header, with no pixel-budget check; embedded JPEG or PNG data is refused.
TDIBInfo ReadBMPInfo(std::span<const uint8_t> file) {
    const THeader h = ParseHeader(SplitBMP(file).Info);
    TDIBInfo info;
    if (h.Compression == BI_JPEG || h.Compression == BI_PNG || h.Width > INT32_MAX)
        Fail("Bildgröße nicht lesbar");
    info.Width = int32_t(h.Width);
    info.Height = int32_t(h.Height);
    info.BitsPerPixel = h.Bits;
    info.TopDown = h.TopDown;
    return info;
}

namespace {

void PutInfoHeader(std::vector<uint8_t>& out, const Bitmap& bitmap, uint32_t headerSize,
                   uint32_t bitsPerPixel, uint32_t compression, uint32_t imageSize,
                   uint32_t colorsUsed) {
    // Height is written positive, so the rows that follow must be bottom-up; colours important
    // goes out as 0.
    Put32(out, headerSize);
    Put32(out, uint32_t(bitmap.Width()));
    Put32(out, uint32_t(bitmap.Height()));
    Put16(out, 1);
    Put16(out, bitsPerPixel);
    Put32(out, compression);
    Put32(out, imageSize);
    Put32(out, uint32_t(bitmap.PixelsPerMeterX()));
    Put32(out, uint32_t(bitmap.PixelsPerMeterY()));
    Put32(out, colorsUsed);
    Put32(out, 0);
}

// Needs a depth of 1, 2, 4 or 8 and kept indexes; a bitmap changed through MutablePixels has lost
// them and fails.
std::vector<uint8_t> EncodeIndexed(const Bitmap& bitmap) {
    const int bits = bitmap.BitsPerPixel();
    if ((bits != 1 && bits != 2 && bits != 4 && bits != 8) || bitmap.Indexes().empty())
        Fail("Bild hat keine Farbindizes für " + std::to_string(bits) + " Bit pro Pixel");
    const size_t width = size_t(bitmap.Width());
    const size_t height = size_t(bitmap.Height());
    const size_t stride = (width * size_t(bits) + 31) / 32 * 4;
    const size_t colors = size_t(1) << bits;

    std::vector<uint8_t> out;
    out.reserve(kInfoHeaderSize + 4 * colors + stride * height);
    // colorsUsed 0 declares the full 1 << bits table, exactly the count written below.
    PutInfoHeader(out, bitmap, kInfoHeaderSize, uint32_t(bits), BI_RGB, uint32_t(stride * height),
                  0);
    for (size_t i = 0; i < colors; ++i)
        Put32(out, i < bitmap.Palette().size() ? bitmap.Palette()[i] : 0);
    const std::vector<uint8_t>& indexes = bitmap.Indexes();
    const unsigned mask = (1u << bits) - 1;
    for (size_t row = 0; row < height; ++row) {
        const size_t start = out.size();
        out.resize(start + stride, 0);
        const uint8_t* src = indexes.data() + (height - 1 - row) * width;
        for (size_t x = 0; x < width; ++x) {
            const size_t bit = x * size_t(bits);
            // At 1 bit, x = 9 lands in byte 1 with shift 6; the mask stops an out-of-range index
            // spilling into neighbours.
            out[start + bit / 8] |= uint8_t((src[x] & mask) << (8 - bits - bit % 8));
        }
    }
    return out;
}

} // namespace

std::vector<uint8_t> EncodeDIB(const Bitmap& bitmap, TDIBFormat format) {
    if (format == TDIBFormat::dfIndexed)
        return EncodeIndexed(bitmap);
    // Any format but df24Bit gets 32 bits; without alpha the pixels are flattened onto white.
    const bool withAlpha = format == TDIBFormat::df32Bit && bitmap.HasAlpha();
    const uint32_t bitsPerPixel = format == TDIBFormat::df24Bit ? 24 : 32;
    const uint32_t headerSize = withAlpha ? kV4HeaderSize : kInfoHeaderSize;
    const size_t width = size_t(bitmap.Width());
    const size_t height = size_t(bitmap.Height());
    const size_t stride = (width * bitsPerPixel + 31) / 32 * 4;

    std::vector<uint8_t> out;
    out.reserve(headerSize + stride * height);
    PutInfoHeader(out, bitmap, headerSize, bitsPerPixel, withAlpha ? BI_BITFIELDS : BI_RGB,
                  uint32_t(stride * height), 0);
    // Four masks, the colour-space type and 48 zero bytes make 40 + 16 + 4 + 48 = 108; ParseHeader
    // reads all four masks back from such a header.
    if (withAlpha) {
        Put32(out, 0x00FF0000);
        Put32(out, 0x0000FF00);
        Put32(out, 0x000000FF);
        Put32(out, 0xFF000000);
        Put32(out, kLcsSRGB);
        out.resize(out.size() + 36 + 12, 0); // end points and gamma, unused for sRGB
    }

    const Bitmap opaque = withAlpha ? Bitmap() : bitmap.OpaqueOnWhite();
    const Bitmap& source = withAlpha ? bitmap : opaque;
    for (size_t row = 0; row < height; ++row) {
        const uint32_t* src = source.ScanLine(int32_t(height - 1 - row));
        const size_t start = out.size();
        for (size_t x = 0; x < width; ++x) {
            const uint32_t c = withAlpha ? UnpremultipliedColor(src[x]) : src[x];
            out.push_back(uint8_t(c));
            out.push_back(uint8_t(c >> 8));
            out.push_back(uint8_t(c >> 16));
            if (bitsPerPixel == 32)
                out.push_back(withAlpha ? uint8_t(src[x] >> 24) : 0xFF);
        }
        // Pads the row with zeros to its stride, e.g. 9 bytes plus 3 at width 3 and 24 bits.
        out.resize(start + stride, 0);
    }
    return out;
}

std::vector<uint8_t> EncodeBMP(const Bitmap& bitmap, TDIBFormat format) {
    const std::vector<uint8_t> dib = EncodeDIB(bitmap, format);
    std::vector<uint8_t> out;
    out.reserve(kFileHeaderSize + dib.size());
    out.push_back('B');
    out.push_back('M');
    Put32(out, uint32_t(kFileHeaderSize + dib.size()));
    Put32(out, 0);
    // The bits follow the header, the masks of a 40-byte header (none written) and the colour
    // table.
    const uint16_t bits = U16(dib, 14);
    // Bytes 14-15 of the DIB hold the depth, bytes 0-3 the header size; an 8-bit image gets 14 +
    // 40 + 1024 = 1078.
    const size_t colors = bits <= 8 ? size_t(1) << bits : 0;
    Put32(out, uint32_t(kFileHeaderSize + U32(dib, 0) + 4 * colors));
    out.insert(out.end(), dib.begin(), dib.end());
    return out;
}

} // namespace korvex
