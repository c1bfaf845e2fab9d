#include "image_fuzz_entry.h"

#include "platform/image/dib.h"
#include "platform/image/gif_codec.h"
#include "platform/image/jpeg_codec.h"
#include "platform/image/picture.h"
#include "platform/image/png_codec.h"

#include <span>
#include <stdexcept>

namespace korvex {

namespace {

template <typename F> void Attempt(F&& decode) {
    try {
        decode();
    } catch (const EKorvexError&) {
    }
}

// Small inputs may announce images of the whole pixel budget; filling a gigabyte says nothing
// about the parser, so the fuzzer works with a budget of 4 Mi pixels.
class TSmallBudget {
public:
    TSmallBudget() : FSaved(BitmapPixelBudget()) { SetBitmapPixelBudget(uint64_t(1) << 22); }
    ~TSmallBudget() { SetBitmapPixelBudget(FSaved); }
    TSmallBudget(const TSmallBudget&) = delete;
    TSmallBudget& operator=(const TSmallBudget&) = delete;

private:
    uint64_t FSaved;
};

} // namespace

int KorvexImageFuzzEntry(const uint8_t* data, size_t size) {
    const TSmallBudget budget;
    const std::span<const uint8_t> input(data, size);
    Attempt([&] { DecodeBMP(input); });
    Attempt([&] { DecodeDIB(input); });
    if (size > 1) {
        // The first byte says where the header ends and the bits begin.
        const size_t split = std::min<size_t>(input[0] * 4u, size - 1);
        Attempt([&] { DecodeDIB(input.subspan(1, split), input.subspan(1 + split)); });
    }
    Attempt([&] { DecodePNG(input); });
    Attempt([&] { DecodeJPEG(input); });
    Attempt([&] { DecodeGIF(input); });
    Attempt([&] {
        const Picture picture = Picture::FromPictureData(input);
        if (picture.PictureData() != std::vector<uint8_t>(input.begin(), input.end()))
            throw std::logic_error("Picture.Data not written back byte for byte");
        picture.Width();
        picture.Height();
        picture.AsBitmap();
    });
    return 0;
}

} // namespace korvex
