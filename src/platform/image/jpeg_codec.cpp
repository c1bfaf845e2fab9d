/*
 * Decodes and encodes JPEG in memory through libjpeg. Each public function sets up a TDecompress
 * or TCompress, points its err at the embedded TJpegError and installs the handlers with
 * SetUpErrors. The destructor releases the libjpeg object once Created is set. The libjpeg calls
 * themselves run inside ReadHeader, ReadPixels or Compress. Each of these sets the jump target
 * with setjmp, so OnErrorExit or OnProgress can longjmp back and the function returns false; the
 * caller then throws EInvalidGraphic with the formatted message. ReadHeader has to run before
 * ReadPixels, because it creates the object, chooses the output colour space and scale and
 * computes the output size.
 */
#include "platform/image/jpeg_codec.h"

#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <string>

namespace korvex {

namespace {

// libjpeg reports errors through error_exit, which must not return; we longjmp back into the
// function that called libjpeg. Those functions keep no C++ objects with destructors.
struct TJpegError {
    // Must stay the first member, because OnErrorExit and OnProgress cast the err pointer that
    // libjpeg hands back to TJpegError.
    jpeg_error_mgr Manager;
    jmp_buf Jump;
    // Filled by format_message or by OnProgress. It stays empty after a failure that produced no
    // message, so callers can put in their own reason.
    char Message[JMSG_LENGTH_MAX] = "";
};

// Progressive files can ask for many passes over the whole image; more scans than any encoder
// writes are refused so that a small file cannot keep us busy for long.
constexpr int kMaxScans = 500;

// The message is formatted into the error record before the jump, because the jump leaves
// libjpeg's frames without returning through them.
void OnErrorExit(j_common_ptr info) {
    auto* error = reinterpret_cast<TJpegError*>(info->err);
    (*info->err->format_message)(info, error->Message);
    longjmp(error->Jump, 1);
}

// Drops warnings that the standard error manager would otherwise print to stderr.
void OnOutputMessage(j_common_ptr) {}

// libjpeg calls this while decoding. Once the input scan number passes kMaxScans, it aborts the
// same way as an error, with its own message.
void OnProgress(j_common_ptr info) {
    auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_scan_number > kMaxScans) {
        auto* error = reinterpret_cast<TJpegError*>(info->err);
        std::snprintf(error->Message, sizeof error->Message, "zu viele Scans");
        longjmp(error->Jump, 1);
    }
}

[[noreturn]] void Fail(const std::string& reason) {
    throw EInvalidGraphic("Ungültiges JPEG-Format: " + reason);
}

// Created is set only after jpeg_create_decompress, so a failure before that point does not
// destroy an object that was never created.
struct TDecompress {
    jpeg_decompress_struct Info;
    TJpegError Error;
    jpeg_progress_mgr Progress;
    bool Created = false;
    ~TDecompress() {
        if (Created)
            jpeg_destroy_decompress(&Info);
    }
};

// Returns false both on a libjpeg error, through the setjmp branch, and when the header read does
// not report JPEG_HEADER_OK.
bool ReadHeader(TDecompress* d, const uint8_t* data, size_t size, int scaleDenominator) {
    if (setjmp(d->Error.Jump))
        return false;
    jpeg_create_decompress(&d->Info);
    d->Created = true;
    d->Progress.progress_monitor = OnProgress;
    d->Info.progress = &d->Progress;
    jpeg_mem_src(&d->Info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&d->Info, TRUE) != JPEG_HEADER_OK)
        return false;
    // Gray stays gray and CMYK/YCCK are decoded as CMYK. Everything else is requested as BGRX,
    // four bytes per pixel, which is why the caller's row buffer holds 4 bytes per pixel.
    switch (d->Info.jpeg_color_space) {
    case JCS_GRAYSCALE:
        d->Info.out_color_space = JCS_GRAYSCALE;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        d->Info.out_color_space = JCS_CMYK;
        break;
    default:
        d->Info.out_color_space = JCS_EXT_BGRX;
        break;
    }
    // A scale of 1/denominator makes libjpeg decode at the reduced size.
    // jpeg_calc_output_dimensions fills output_width and output_height, so the caller can size the
    // bitmap before decoding.
    d->Info.scale_num = 1;
    d->Info.scale_denom = unsigned(scaleDenominator);
    jpeg_calc_output_dimensions(&d->Info);
    return true;
}

// pixels must hold output_width × output_height entries and rowBuffer output_width ×
// output_components bytes. Rows are read one at a time and converted to ARGB in place.
bool ReadPixels(TDecompress* d, uint8_t* rowBuffer, uint32_t* pixels) {
    if (setjmp(d->Error.Jump))
        return false;
    jpeg_start_decompress(&d->Info);
    const size_t width = d->Info.output_width;
    const int components = d->Info.output_components;
    while (d->Info.output_scanline < d->Info.output_height) {
        const size_t y = d->Info.output_scanline;
        JSAMPROW row = rowBuffer;
        if (jpeg_read_scanlines(&d->Info, &row, 1) != 1)
            break;
        uint32_t* dst = pixels + y * width;
        for (size_t x = 0; x < width; ++x) {
            const uint8_t* s = rowBuffer + x * components;
            if (components == 1) {
                // The gray value is copied into all three channels: 0x80 × 0x010101 = 0x808080.
                dst[x] = 0xFF000000u | uint32_t(s[0]) * 0x010101u;
            } else if (components == 4 && d->Info.out_color_space == JCS_CMYK) {
                // Adobe writes CMYK inverted, and all readers follow it: the stored values
                // are 255 - ink, so colour = stored C × stored K / 255.
                const uint32_t k = s[3];
                // E.g. stored C 255, M 0, Y 255 with K 128 give r 128, g 0, b 128.
                const uint32_t r = s[0] * k / 255, g = s[1] * k / 255, b = s[2] * k / 255;
                dst[x] = 0xFF000000u | r << 16 | g << 8 | b;
            } else {
                // BGRX byte order: s[0] is blue, s[1] green and s[2] red.
                dst[x] = 0xFF000000u | uint32_t(s[2]) << 16 | uint32_t(s[1]) << 8 | s[0];
            }
        }
    }
    jpeg_finish_decompress(&d->Info);
    return true;
}

// jpeg_mem_dest's memory destination fills Buffer and Size. The destructor frees the buffer with
// free even when compression failed.
struct TCompress {
    jpeg_compress_struct Info;
    TJpegError Error;
    bool Created = false;
    unsigned char* Buffer = nullptr;
    unsigned long Size = 0;
    ~TCompress() {
        if (Created)
            jpeg_destroy_compress(&Info);
        std::free(Buffer);
    }
};

// rowBuffer must hold 3 bytes for each pixel of the bitmap's width.
bool Compress(TCompress* c, const Bitmap* bitmap, int quality, int smoothing, uint8_t* rowBuffer) {
    if (setjmp(c->Error.Jump))
        return false;
    jpeg_create_compress(&c->Info);
    c->Created = true;
    jpeg_mem_dest(&c->Info, &c->Buffer, &c->Size);
    c->Info.image_width = JDIMENSION(bitmap->Width());
    c->Info.image_height = JDIMENSION(bitmap->Height());
    c->Info.input_components = 3;
    c->Info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c->Info);
    // Quality is set after jpeg_set_defaults, which would otherwise reset it; TRUE forces
    // baseline-compatible quantisation tables.
    jpeg_set_quality(&c->Info, quality, TRUE);
    c->Info.smoothing_factor = smoothing;
    if (bitmap->PixelsPerMeterX() > 0 && bitmap->PixelsPerMeterY() > 0) {
        // JFIF density in dots per centimetre.
        c->Info.density_unit = 2;
        // Pixels per metre become rounded dots per centimetre: 3780 gives (3780 + 50) / 100 = 38.
        // The value is capped at 65535 to fit the 16-bit field.
        c->Info.X_density = UINT16(std::min(65535, (bitmap->PixelsPerMeterX() + 50) / 100));
        c->Info.Y_density = UINT16(std::min(65535, (bitmap->PixelsPerMeterY() + 50) / 100));
    }
    jpeg_start_compress(&c->Info, TRUE);
    const size_t width = size_t(bitmap->Width());
    while (c->Info.next_scanline < c->Info.image_height) {
        // Each ARGB scanline is split into R, G and B bytes, and its alpha byte is not used; the
        // caller passes a bitmap already made opaque.
        const uint32_t* src = bitmap->ScanLine(int32_t(c->Info.next_scanline));
        for (size_t x = 0; x < width; ++x) {
            rowBuffer[3 * x] = uint8_t(src[x] >> 16);
            rowBuffer[3 * x + 1] = uint8_t(src[x] >> 8);
            rowBuffer[3 * x + 2] = uint8_t(src[x]);
        }
        JSAMPROW row = rowBuffer;
        jpeg_write_scanlines(&c->Info, &row, 1);
    }
    jpeg_finish_compress(&c->Info);
    return true;
}

// Replaces the exit and message handlers of the standard error manager. This has to happen before
// a libjpeg create call uses the manager.
void SetUpErrors(TJpegError& error) {
    jpeg_std_error(&error.Manager);
    error.Manager.error_exit = OnErrorExit;
    error.Manager.output_message = OnOutputMessage;
}

} // namespace

// Checks the SOI marker, then reads only the header. The size reported is image_width/height at
// scale 1.
void ReadJPEGSize(std::span<const uint8_t> data, int32_t& width, int32_t& height) {
    if (data.size() < 4 || data[0] != 0xFF || data[1] != 0xD8)
        Fail("Signatur fehlt");
    TDecompress d;
    d.Info.err = &d.Error.Manager;
    SetUpErrors(d.Error);
    if (!ReadHeader(&d, data.data(), data.size(), 1))
        Fail(d.Error.Message[0] ? d.Error.Message : "Kopf nicht lesbar");
    width = int32_t(d.Info.image_width);
    height = int32_t(d.Info.image_height);
}

// Only 1/1, 1/2, 1/4 and 1/8 are accepted; any other denominator is refused before libjpeg is
// touched.
Bitmap DecodeJPEG(std::span<const uint8_t> data, int scaleDenominator) {
    if (data.size() < 4 || data[0] != 0xFF || data[1] != 0xD8)
        Fail("Signatur fehlt");
    if (scaleDenominator != 1 && scaleDenominator != 2 && scaleDenominator != 4 &&
        scaleDenominator != 8)
        Fail("ungültiger Verkleinerungsfaktor " + std::to_string(scaleDenominator));
    TDecompress d;
    d.Info.err = &d.Error.Manager;
    SetUpErrors(d.Error);
    if (!ReadHeader(&d, data.data(), data.size(), scaleDenominator))
        Fail(d.Error.Message[0] ? d.Error.Message : "Kopf nicht lesbar");
    // The scaled output size, not the file's size, is what is checked against the bitmap limits.
    CheckBitmapSize("Ungültiges JPEG-Format", d.Info.output_width, d.Info.output_height);

    Bitmap bitmap(int32_t(d.Info.output_width), int32_t(d.Info.output_height));
    bitmap.SetBitsPerPixel(d.Info.out_color_space == JCS_GRAYSCALE ? 8 : 24);
    // Density is used only from a JFIF header with both values set. Units 1 and 2 become pixels
    // per metre, e.g. 72 dpi gives 72 × 10000 / 254 = 2834. Unit 0, an aspect ratio only, sets
    // nothing.
    if (d.Info.saw_JFIF_marker && d.Info.X_density > 0 && d.Info.Y_density > 0) {
        if (d.Info.density_unit == 1) // dots per inch
            bitmap.SetPixelsPerMeter(int32_t(d.Info.X_density * 10000 / 254),
                                     int32_t(d.Info.Y_density * 10000 / 254));
        else if (d.Info.density_unit == 2) // dots per centimetre
            bitmap.SetPixelsPerMeter(d.Info.X_density * 100, d.Info.Y_density * 100);
    }
    std::vector<uint8_t> rowBuffer(size_t(d.Info.output_width) * 4);
    // A failure here always carries a message, since it can only come from OnErrorExit or
    // OnProgress.
    if (!ReadPixels(&d, rowBuffer.data(), bitmap.MutablePixels()))
        Fail(d.Error.Message);
    return bitmap;
}

std::vector<uint8_t> EncodeJPEG(const Bitmap& bitmap, int quality, int smoothing) {
    if (bitmap.Empty())
        Fail("leeres Bild");
    // Transparent pixels are blended over white first, as JPEG has no alpha.
    const Bitmap opaque = bitmap.OpaqueOnWhite();
    TCompress c;
    c.Info.err = &c.Error.Manager;
    SetUpErrors(c.Error);
    std::vector<uint8_t> rowBuffer(size_t(bitmap.Width()) * 3);
    if (!Compress(&c, &opaque, std::clamp(quality, 1, 100), std::clamp(smoothing, 0, 100),
                  rowBuffer.data()))
        Fail(c.Error.Message);
    // The memory destination's buffer is copied out before TCompress frees it.
    return std::vector<uint8_t>(c.Buffer, c.Buffer + c.Size);
}

} // namespace korvex
