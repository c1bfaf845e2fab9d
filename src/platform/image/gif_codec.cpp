/*
 * Decodes the first image of a GIF held in memory and turns it into a Bitmap with ARGB pixels, a
 * palette and per-pixel indexes. giflib reads the bytes through the ReadInput callback, which
 * advances a TGifInput cursor. DecodeGIF walks the records in order: extension records before the
 * first image descriptor may set the transparent index from a graphics control block, and the
 * first image descriptor ends the walk. TGifGuard owns the giflib handle, so every throw through
 * Fail or FailGif still closes it. ReadGIFSize reads only the logical screen size from the fixed
 * header bytes.
 */
#include "platform/image/gif_codec.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace korvex {

namespace {

// Read cursor over the caller's bytes; Position never passes Size because ReadInput only advances
// by what is left.
struct TGifInput {
    const uint8_t* Data = nullptr;
    size_t Size = 0;
    size_t Position = 0;
};

// giflib read callback that copies at most the bytes left, so a request past the end returns a
// short count (0 at the end) instead of reading beyond Size; a negative length counts as 0. E.g.
// Size 20, Position 15 and length 8 copy 5 bytes.
int ReadInput(GifFileType* gif, GifByteType* buffer, int length) {
    auto* input = static_cast<TGifInput*>(gif->UserData);
    const size_t count = std::min(size_t(std::max(length, 0)), input->Size - input->Position);
    std::memcpy(buffer, input->Data + input->Position, count);
    input->Position += count;
    return int(count);
}

[[noreturn]] void Fail(const std::string& reason) {
    throw EInvalidGraphic("Ungültiges GIF-Format: " + reason);
}

// Turns a giflib error code into the library's own text, falling back to a generic read-error
// reason when there is none.
[[noreturn]] void FailGif(int error) {
    const char* text = GifErrorString(error);
    Fail(text ? text : "Lesefehler");
}

// Closes the giflib handle however DecodeGIF is left, by return or by throw; the error from
// closing is discarded.
struct TGifGuard {
    GifFileType* Gif = nullptr;
    ~TGifGuard() {
        int error = 0;
        if (Gif)
            DGifCloseFile(Gif, &error);
    }
};

// 13 bytes cover the 6-byte signature and the 7-byte logical screen descriptor, so the reads in
// ReadGIFSize stay in range.
bool HasSignature(std::span<const uint8_t> data) {
    return data.size() >= 13 && (std::memcmp(data.data(), "GIF87a", 6) == 0 ||
                                 std::memcmp(data.data(), "GIF89a", 6) == 0);
}

} // namespace

void ReadGIFSize(std::span<const uint8_t> data, int32_t& width, int32_t& height) {
    if (!HasSignature(data))
        Fail("Signatur fehlt");
    // Little-endian 16-bit fields at offsets 6 and 8; e.g. bytes 0x40 0x01 give 320.
    width = data[6] | data[7] << 8;
    height = data[8] | data[9] << 8;
}

Bitmap DecodeGIF(std::span<const uint8_t> data) {
    if (!HasSignature(data))
        Fail("Signatur fehlt");
    TGifInput input{data.data(), data.size(), 0};
    TGifGuard guard;
    int error = 0;
    guard.Gif = DGifOpen(&input, ReadInput, &error);
    if (!guard.Gif)
        FailGif(error);
    GifFileType* gif = guard.Gif;

    // Stays -1 unless a graphics control extension before the image names an index; a later
    // extension overrides an earlier one.
    int transparentIndex = -1;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            FailGif(gif->Error);
        // Reaching the trailer before any image descriptor means there is nothing to decode.
        if (type == TERMINATE_RECORD_TYPE)
            Fail("die Datei enthält kein Bild");
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
                FailGif(gif->Error);
            // block[0] is the sub-block's length, and a graphics control block needs at least 4
            // bytes.
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
                GraphicsControlBlock control;
                if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                    transparentIndex = control.TransparentColor;
            }
            // Every sub-block of the extension has to be consumed before the next record type can
            // be read.
            while (block) {
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                    FailGif(gif->Error);
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE)
            continue;

        if (DGifGetImageDesc(gif) == GIF_ERROR)
            FailGif(gif->Error);
        const GifImageDesc& frame = gif->Image;
        // A frame's local colour table takes precedence over the global one.
        const ColorMapObject* colors = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
        if (!colors || colors->ColorCount <= 0)
            Fail("keine Farbtabelle");
        CheckBitmapSize("Ungültiges GIF-Format", frame.Width, frame.Height);
        // The bitmap takes the logical screen size when it is set, else the frame's size; both
        // sizes are checked against the bitmap limits.
        const int32_t width = gif->SWidth > 0 ? gif->SWidth : frame.Width;
        const int32_t height = gif->SHeight > 0 ? gif->SHeight : frame.Height;
        CheckBitmapSize("Ungültiges GIF-Format", width, height);

        // A transparent index beyond the table is dropped, so the image is then reported as having
        // no alpha.
        if (transparentIndex >= colors->ColorCount)
            transparentIndex = -1;
        std::vector<uint32_t> palette(size_t(colors->ColorCount));
        for (size_t i = 0; i < palette.size(); ++i)
            palette[i] = uint32_t(colors->Colors[i].Red) << 16 |
                         uint32_t(colors->Colors[i].Green) << 8 | colors->Colors[i].Blue;
        // Maps an index to opaque ARGB; the transparent index gives 0 (fully transparent) and an
        // index beyond the table gives opaque black.
        auto pixelOf = [&](int index) -> uint32_t {
            if (index == transparentIndex)
                return 0;
            return 0xFF000000u | (index < int(palette.size()) ? palette[size_t(index)] : 0);
        };

        // The area the frame does not cover takes the transparent index when there is one, else
        // the screen background if it lies inside the global table, else index 0. E.g. with
        // transparent index 5 it is 0x00000000 with index 5.
        int fillIndex = transparentIndex;
        if (fillIndex < 0)
            fillIndex = gif->SColorMap && gif->SBackGroundColor < gif->SColorMap->ColorCount
                            ? gif->SBackGroundColor
                            : 0;
        Bitmap bitmap(width, height);
        uint32_t* pixels = bitmap.MutablePixels();
        std::fill(pixels, pixels + size_t(width) * size_t(height), pixelOf(fillIndex));
        std::vector<uint8_t> indexes(size_t(width) * size_t(height), uint8_t(fillIndex));

        // Interlaced frames store rows in four passes: every 8th from 0, every 8th from 4,
        // every 4th from 2, every 2nd from 1.
        std::vector<int> rowOrder;
        rowOrder.reserve(size_t(frame.Height));
        // For a frame of height 10 this gives rows 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
        if (frame.Interlace) {
            const int starts[4] = {0, 4, 2, 1};
            const int steps[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int row = starts[pass]; row < frame.Height; row += steps[pass])
                    rowOrder.push_back(row);
        } else {
            for (int row = 0; row < frame.Height; ++row)
                rowOrder.push_back(row);
        }
        std::vector<GifPixelType> line(size_t(frame.Width));
        for (int row : rowOrder) {
            // giflib returns lines in stored order; rowOrder maps each one to its row within the
            // frame.
            if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR)
                FailGif(gif->Error);
            // Rows and columns are placed at the frame's offset and clipped to the bitmap, with
            // 64-bit sums so that Top plus row cannot overflow. Clipped lines are still read,
            // which keeps the decoder in step.
            const int64_t y = int64_t(frame.Top) + row;
            if (y < 0 || y >= height)
                continue;
            for (int x = 0; x < frame.Width; ++x) {
                const int64_t targetX = int64_t(frame.Left) + x;
                if (targetX < 0 || targetX >= width)
                    continue;
                const size_t at = size_t(y) * size_t(width) + size_t(targetX);
                pixels[at] = pixelOf(line[size_t(x)]);
                indexes[at] = line[size_t(x)];
            }
        }
        // Transparency is expressed only through the transparent index. The depth taken from the
        // colour map is clamped to 1..8.
        bitmap.SetHasAlpha(transparentIndex >= 0);
        bitmap.SetTransparentIndex(transparentIndex);
        bitmap.SetBitsPerPixel(std::clamp(colors->BitsPerPixel, 1, 8));
        bitmap.SetPalette(std::move(palette));
        bitmap.SetIndexes(std::move(indexes));
        return bitmap;
    }
}

} // namespace korvex
