#include "richtext/rich_picture.h"

#include "platform/core/errors.h"
#include "platform/emf/emf_player.h"
#include "platform/emf/emf_reader.h"
#include "platform/image/dib.h"
#include "platform/image/jpeg_codec.h"
#include "platform/image/png_codec.h"

#include <algorithm>

namespace korvex {

void DrawRichPicture(const TRichPicture& picture, const TRect& dest, Canvas& canvas) {
    if (dest.IsEmpty() || picture.Data.empty())
        return;
    try {
        if (picture.Kind == "emf" || picture.Kind == "wmf") {
            EmfReader reader(picture.Data);
            EmfPlayer player(reader);
            const int32_t saved = canvas.SaveDC();
            player.Play(canvas, dest);
            canvas.RestoreDC(saved);
            return;
        }
        Bitmap bitmap;
        if (picture.Kind == "png")
            bitmap = DecodePNG(picture.Data);
        else if (picture.Kind == "jpeg")
            bitmap = DecodeJPEG(picture.Data);
        else if (picture.Kind == "dib")
            bitmap = DecodeDIB(picture.Data);
        if (bitmap.Empty())
            return;
        // Blits ignore alpha: a picture with transparent parts is laid on white paper first
        // (the channels are premultiplied, so white adds 255 - alpha to each).
        uint32_t* pixels = bitmap.MutablePixels();
        const size_t count = size_t(bitmap.Width()) * size_t(bitmap.Height());
        for (size_t i = 0; i < count; ++i) {
            const uint32_t p = pixels[i];
            const uint32_t alpha = p >> 24;
            if (alpha == 255)
                continue;
            uint32_t out = 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8) {
                const uint32_t c = (p >> shift) & 0xFF;
                out |= std::min<uint32_t>(255, c + 255 - alpha) << shift;
            }
            pixels[i] = out;
        }
        const TPixelView view{bitmap.Pixels(), bitmap.Width(), bitmap.Height(), bitmap.Width()};
        canvas.StretchBlt(dest, view, TRect{0, 0, bitmap.Width(), bitmap.Height()}, SRCCOPY);
    } catch (const EKorvexError&) {
        // A picture that does not decode leaves its place empty; the text around it stands.
    }
}

} // namespace korvex
