/*
 * Decodes PNG files into premultiplied 32-bit bitmaps and encodes bitmaps as PNG through libpng;
 * it can also read the size from the header alone. Input and output go through a TPngContext that
 * libpng's callbacks reach through its io and error pointers: ReadData serves bytes from a span,
 * WriteData appends to a vector, and OnError stores the message and longjmps back. Each libpng
 * call sequence sits in its own small function with its own setjmp (ReadHeader, ReadRows,
 * WriteImage), which returns false on error. The caller then throws EInvalidGraphic with the
 * stored message, and TReadGuard or TWriteGuard frees libpng's structs. Decoding runs in two
 * phases so that the image size can be checked before any pixel memory is allocated.
 */
#include "platform/image/png_codec.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

namespace korvex {

namespace {

// libpng reports errors by longjmp. The functions that call libpng therefore keep no C++
// objects with destructors in their frames; exceptions are thrown only after they return.
struct TPngContext {
    // Data and Size bound what ReadData may serve, and Position advances through them; Output is
    // set only when encoding.
    const uint8_t* Data = nullptr;
    size_t Size = 0;
    size_t Position = 0;
    std::vector<uint8_t>* Output = nullptr;
    // libpng's error text, copied here by OnError and cut to 255 characters; the caller reads it
    // after the jump, when building its exception.
    char Message[256] = "";
};

// Copies the message into the context, then png_longjmp returns into the setjmp of the phase
// function that is running; this function never returns normally.
void OnError(png_structp png, png_const_charp message) {
    auto* context = static_cast<TPngContext*>(png_get_error_ptr(png));
    std::snprintf(context->Message, sizeof context->Message, "%s", message);
    png_longjmp(png, 1);
}

// Warnings are dropped; only errors end a decode or an encode.
void OnWarning(png_structp, png_const_charp) {}

void ReadData(png_structp png, png_bytep out, png_size_t count) {
    auto* context = static_cast<TPngContext*>(png_get_io_ptr(png));
    // Position never exceeds Size, so the subtraction cannot wrap. For example, with Size 100 and
    // Position 90 a request for 16 bytes fails here instead of reading past the span.
    if (count > context->Size - context->Position)
        png_error(png, "Daten sind abgeschnitten");
    std::memcpy(out, context->Data + context->Position, count);
    context->Position += count;
}

void WriteData(png_structp png, png_bytep data, png_size_t count) {
    auto* context = static_cast<TPngContext*>(png_get_io_ptr(png));
    // insert may throw bad_alloc, and a C++ exception must not pass through libpng's C frames, so
    // it is turned into a libpng error that jumps back to WriteImage.
    try {
        context->Output->insert(context->Output->end(), data, data + count);
    } catch (...) {
        png_error(png, "kein Speicher");
    }
}

void FlushData(png_structp) {}

[[noreturn]] void Fail(const std::string& reason) {
    throw EInvalidGraphic("Ungültiges PNG-Format: " + reason);
}

// Values taken before the transformations, so the bit depth, channel count and palette describe
// the file, not the decoded pixels. Palette points into libpng's info struct and is valid only
// while the read guard lives.
struct THeaderInfo {
    png_uint_32 Width = 0;
    png_uint_32 Height = 0;
    int BitDepth = 0;
    int ColorType = 0;
    int Channels = 0;
    png_colorp Palette = nullptr;
    int PaletteCount = 0;
    png_uint_32 ResX = 0;
    png_uint_32 ResY = 0;
    int ResUnit = 0;
    bool HasTransparency = false;
};

// Phase 1: read the chunks up to the image data and set up the transformations to 8-bit BGRA.
bool ReadHeader(png_structp png, png_infop info, THeaderInfo* header) {
    // setjmp returns nonzero when OnError jumps back; the header may then be partly filled, and
    // the caller discards it.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    header->Width = png_get_image_width(png, info);
    header->Height = png_get_image_height(png, info);
    header->BitDepth = png_get_bit_depth(png, info);
    header->ColorType = png_get_color_type(png, info);
    header->Channels = png_get_channels(png, info);
    header->HasTransparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (png_get_valid(png, info, PNG_INFO_PLTE))
        png_get_PLTE(png, info, &header->Palette, &header->PaletteCount);
    if (png_get_valid(png, info, PNG_INFO_pHYs))
        png_get_pHYs(png, info, &header->ResX, &header->ResY, &header->ResUnit);

    // Together these steps turn every colour type and depth into 8-bit B, G, R, A bytes: expand,
    // strip 16-bit samples to 8, gray to RGB, opaque filler after the colour, BGR order, and
    // interlace passes merged by png_read_image.
    png_set_expand(png); // palette to RGB, gray below 8 bits to 8, tRNS to alpha
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // After the transformations a row must hold exactly 4 bytes per pixel (width 10 gives 40
    // bytes), because the caller points each row at Width 32-bit pixels of the bitmap.
    if (png_get_rowbytes(png, info) != size_t(header->Width) * 4)
        png_error(png, "unerwartetes Pixelformat");
    return true;
}

// Phase 2: decode into rows prepared by the caller.
bool ReadRows(png_structp png, png_infop info, png_bytepp rows) {
    // This needs its own setjmp: ReadHeader's frame has already returned, so a jump to its buffer
    // would be undefined.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows);
    // Reads the chunks after the image data; a file cut off before IEND fails in ReadData here.
    png_read_end(png, nullptr);
    return true;
}

// The guards are locals of DecodePNG and EncodePNG, whose frames hold no setjmp, so their
// destructors free libpng's structs when Fail or throw leaves.
struct TReadGuard {
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    ~TReadGuard() { png_destroy_read_struct(&Png, &Info, nullptr); }
};

struct TWriteGuard {
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    ~TWriteGuard() { png_destroy_write_struct(&Png, &Info); }
};

// 8 bits per channel without interlace; the colour type matches the 3- or 4-byte pixels that
// EncodePNG prepared. pHYs is written only when both resolutions are positive.
bool WriteImage(png_structp png, png_infop info, png_uint_32 width, png_uint_32 height, bool alpha,
                png_uint_32 resX, png_uint_32 resY, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_IHDR(png, info, width, height, 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (resX > 0 && resY > 0)
        png_set_pHYs(png, info, resX, resY, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

// PNG stores integers most significant byte first: the bytes 00 00 01 00 give 256.
uint32_t BigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

} // namespace

// A PNG starts with the 8-byte signature and then the IHDR chunk: length at byte 8, type at 12,
// width at 16 and height at 20, so 24 bytes are the least needed. Zero sizes fail, and so do
// values above INT32_MAX, which cannot become int32_t.
void ReadPNGSize(std::span<const uint8_t> data, int32_t& width, int32_t& height) {
    if (data.size() < 24 || std::memcmp(data.data(), kPNGSignature, 8) != 0 ||
        std::memcmp(data.data() + 12, "IHDR", 4) != 0)
        Fail("Signatur oder IHDR fehlt");
    const uint32_t w = BigEndian32(data.data() + 16);
    const uint32_t h = BigEndian32(data.data() + 20);
    if (w == 0 || h == 0 || w > INT32_MAX || h > INT32_MAX)
        Fail("ungültige Bildgröße");
    width = int32_t(w);
    height = int32_t(h);
}

Bitmap DecodePNG(std::span<const uint8_t> data) {
    if (data.size() < 8 || std::memcmp(data.data(), kPNGSignature, 8) != 0)
        Fail("Signatur fehlt");
    // Declared before the guard, so it outlives libpng's structs, which keep pointers to it as
    // both error and io pointer.
    TPngContext context;
    context.Data = data.data();
    context.Size = data.size();
    TReadGuard guard;
    guard.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, OnError, OnWarning);
    if (!guard.Png)
        Fail("libpng nicht verfügbar");
    guard.Info = png_create_info_struct(guard.Png);
    if (!guard.Info)
        Fail("libpng nicht verfügbar");
    png_set_read_fn(guard.Png, &context, ReadData);
    // Our own budget applies below; libpng's defaults would refuse wide images we accept.
    png_set_user_limits(guard.Png, 0x7FFFFFFF, 0x7FFFFFFF);

    THeaderInfo header;
    // The message is the one OnError stored.
    if (!ReadHeader(guard.Png, guard.Info, &header))
        Fail(context.Message);
    // Applies the size limit under the PNG error prefix while only the header has been read,
    // before the bitmap is allocated.
    CheckBitmapSize("Ungültiges PNG-Format", header.Width, header.Height);

    Bitmap bitmap(int32_t(header.Width), int32_t(header.Height));
    uint32_t* pixels = bitmap.MutablePixels();
    // The rows point straight into the bitmap, so libpng writes its pixels with no copy; the
    // indexing assumes packed rows of Width pixels.
    std::vector<png_bytep> rows(header.Height);
    for (size_t y = 0; y < header.Height; ++y)
        rows[y] = reinterpret_cast<png_bytep>(pixels + y * header.Width);
    if (!ReadRows(guard.Png, guard.Info, rows.data()))
        Fail(context.Message);

    // libpng gives B, G, R, A bytes per pixel, which is 0xAARRGGBB read as a little-endian
    // word; the alpha is straight and is premultiplied here.
    bool anyAlpha = false;
    const size_t count = size_t(header.Width) * header.Height;
    const auto* bytes = reinterpret_cast<const uint8_t*>(pixels);
    // The conversion works in place: pixel i's four bytes are read before pixels[i] overwrites
    // them, and no other pixel is touched. A tRNS chunk that leaves every alpha at 0xFF still
    // gives an opaque bitmap.
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = bytes + 4 * i;
        const uint32_t pixel = PremultipliedPixel(p[2], p[1], p[0], p[3]);
        anyAlpha = anyAlpha || p[3] != 0xFF;
        pixels[i] = pixel;
    }
    bitmap.SetHasAlpha(anyAlpha);

    const bool palette = header.ColorType == PNG_COLOR_TYPE_PALETTE;
    // The file's depth, not the decoded one: a palette image reports its index depth (for example
    // 4). Other images report channels times depth, with 16 counted as 8, so 16-bit RGBA gives 32
    // and 8-bit gray gives 8.
    bitmap.SetBitsPerPixel(palette ? header.BitDepth
                                   : std::min(header.BitDepth, 8) * header.Channels);
    if (palette && header.Palette) {
        // Palette entries are packed as 0x00RRGGBB.
        std::vector<uint32_t> colors(size_t(header.PaletteCount));
        for (size_t i = 0; i < colors.size(); ++i)
            colors[i] = uint32_t(header.Palette[i].red) << 16 |
                        uint32_t(header.Palette[i].green) << 8 | header.Palette[i].blue;
        bitmap.SetPalette(std::move(colors));
    }
    // Only a pHYs in metres is kept; one with an unknown unit gives just an aspect ratio and is
    // ignored, and so are values beyond int32_t.
    if (header.ResUnit == PNG_RESOLUTION_METER && header.ResX <= INT32_MAX &&
        header.ResY <= INT32_MAX)
        bitmap.SetPixelsPerMeter(int32_t(header.ResX), int32_t(header.ResY));
    return bitmap;
}

// The pixels are converted to straight-alpha byte rows before libpng starts, so every allocation
// has happened by the time WriteImage's setjmp is armed. An empty bitmap is refused at once.
std::vector<uint8_t> EncodePNG(const Bitmap& bitmap, TPngCompression compression) {
    if (bitmap.Empty())
        throw EInvalidGraphic("Ungültiges PNG-Format: leeres Bild");
    const bool alpha = bitmap.HasAlpha();
    const size_t width = size_t(bitmap.Width());
    const size_t height = size_t(bitmap.Height());
    const size_t channels = alpha ? 4 : 3;
    std::vector<uint8_t> pixels(width * height * channels);
    std::vector<png_bytep> rows(height);
    for (size_t y = 0; y < height; ++y) {
        uint8_t* row = pixels.data() + y * width * channels;
        rows[y] = row;
        const uint32_t* src = bitmap.ScanLine(int32_t(y));
        for (size_t x = 0; x < width; ++x) {
            // The colour channels come from the unpremultiplied value in 0xRRGGBB order, and alpha
            // from the source pixel's top byte.
            const uint32_t c = UnpremultipliedColor(src[x]);
            uint8_t* p = row + x * channels;
            p[0] = uint8_t(c >> 16);
            p[1] = uint8_t(c >> 8);
            p[2] = uint8_t(c);
            if (alpha)
                p[3] = uint8_t(src[x] >> 24);
        }
    }

    std::vector<uint8_t> output;
    TPngContext context;
    context.Output = &output;
    TWriteGuard guard;
    guard.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, OnError, OnWarning);
    if (!guard.Png)
        throw EInvalidGraphic("Ungültiges PNG-Format: libpng nicht verfügbar");
    guard.Info = png_create_info_struct(guard.Png);
    if (!guard.Info)
        throw EInvalidGraphic("Ungültiges PNG-Format: libpng nicht verfügbar");
    png_set_write_fn(guard.Png, &context, WriteData, FlushData);
    // pcFast: zlib level 1, run-length matching only, and no row filters.
    if (compression == TPngCompression::pcFast) {
        png_set_compression_level(guard.Png, 1);
        png_set_compression_strategy(guard.Png, Z_RLE);
        png_set_filter(guard.Png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    }
    // A negative resolution is clamped to 0, which WriteImage treats as none.
    const int32_t resX = bitmap.PixelsPerMeterX();
    const int32_t resY = bitmap.PixelsPerMeterY();
    if (!WriteImage(guard.Png, guard.Info, png_uint_32(width), png_uint_32(height), alpha,
                    png_uint_32(std::max(resX, 0)), png_uint_32(std::max(resY, 0)), rows.data()))
        throw EInvalidGraphic(std::string("Ungültiges PNG-Format: ") + context.Message);
    return output;
}

} // namespace korvex
