/*
 * Converts rectangles from target pixels to twips and lays ranges out with LayoutRange, which
 * measures on the format device. Only FormatRange in render mode draws, through DrawLayout. Each
 * call lays the range out afresh, and only ChangeBackgroundColor changes the document.
 */
#include "richtext/rtf_engine.h"

#include <algorithm>
#include <climits>

namespace korvex {

namespace {

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;

// Scales each edge by 1440 twips per inch, truncating, so at 96 pixels per inch an edge of 960
// becomes 14400. A resolution below 1 counts as 1, and the 64-bit product keeps large edges from
// overflowing before the division.
TRect ToTwips(const TRect& rect, const TDeviceCaps& caps) {
    const int64_t x = std::max(1, caps.PixelsPerInchX), y = std::max(1, caps.PixelsPerInchY);
    return TRect{int32_t(rect.Left * int64_t(1440) / x), int32_t(rect.Top * int64_t(1440) / y),
                 int32_t(rect.Right * int64_t(1440) / x), int32_t(rect.Bottom * int64_t(1440) / y)};
}

// Also true for an empty span. Both bounds must lie within the document text.
bool OnlyBreaksFrom(const TRichDocument& document, int32_t from, int32_t to) {
    for (int32_t i = from; i < to; ++i) {
        const char16_t c = document.Text()[size_t(i)];
        if (c != kParagraphEnd && c != kLineBreak)
            return false;
    }
    return true;
}

} // namespace

int32_t TppRTFEngine::FormatRange(const TRichDocument& document, Canvas& target, TRenderMode render,
                                  TCharRange range, const TRect& rect, const TFormatDevice& format,
                                  TFormatResult* layout) {
    const TRect twips = ToTwips(rect, target.DeviceCaps());
    TFormatResult result = LayoutRange(document, range, twips, format);
    if (render == TRenderMode::rmRender) {
        const int32_t mode = target.MapMode();
        target.SetMapMode(MM_TEXT);
        // The saved mapping mode is restored on the throwing path too, so a failed draw does not
        // leave the target in MM_TEXT.
        try {
            DrawLayout(document, result, twips, format, target);
        } catch (...) {
            target.SetMapMode(mode);
            throw;
        }
        target.SetMapMode(mode);
    }
    // Read before the result is moved into the caller's layout.
    const int32_t next = result.NextChar;
    if (layout)
        *layout = std::move(result);
    return next;
}

int32_t TppRTFEngine::DrawRichText(const TRichDocument& document, Canvas& target, TCharRange range,
                                   const TRect& rect, const TFormatDevice& format) {
    return FormatRange(document, target, TRenderMode::rmRender, range, rect, format);
}

bool TppRTFEngine::CheckRangeFit(const TRichDocument& document, const TFormatDevice& device,
                                 int32_t& heightUsed, int32_t& lastFitted, const TRect& rect,
                                 TCharRange range) {
    const TDeviceCaps caps{device.PixelsPerInchX, device.PixelsPerInchY};
    const TRect twips = ToTwips(rect, caps);
    const TCharRange clamped = document.ClampRange(range.Min, range.Max);
    const TFormatResult result = LayoutRange(document, clamped, twips, device);
    // Take the range 0 to 100 where layout stops at 60. If 60 to 99 hold only breaks, the range
    // counts as fitting with the measured height. Otherwise lastFitted is 59 and heightUsed is the
    // whole rectangle's height.
    if (result.NextChar >= clamped.Max || OnlyBreaksFrom(document, result.NextChar, clamped.Max)) {
        heightUsed = result.HeightUsed;
        return true;
    }
    lastFitted = result.NextChar - 1;
    heightUsed = rect.Height();
    return false;
}

int32_t TppRTFEngine::CalcRangeHeight(const TRichDocument& document, const TFormatDevice& device,
                                      TCharRange range, int32_t width) {
    // A rectangle taller than any text: 22 inches of twips are the model's own bound.
    const TRect twips{0, 0, int32_t(int64_t(width) * 1440 / std::max(1, device.PixelsPerInchX)),
                      INT32_MAX / 2};
    // The width goes to twips through the device's horizontal resolution. The height is
    // effectively unbounded, so HeightUsed covers the whole range.
    return LayoutRange(document, range, twips, device).HeightUsed;
}

uint32_t TppRTFEngine::ChangeBackgroundColor(TRichDocument& document, TCharRange selection,
                                             uint32_t color, bool& useResult) {
    const TCharRange range = document.ClampRange(selection.Min, selection.Max);
    // Read at the selection's start before the background changes, because the contrast choice
    // below depends on it.
    const uint32_t text = document.FormatAt(range.Min).Color;
    const uint32_t previous = document.SetBackColor(range.Min, range.Max, color);
    if (previous != kAutoColor)
        return previous;
    // Automatic text counts as black, and the mask keeps only the RGB value. Red text clears
    // useResult and returns white; white text returns black.
    const uint32_t shown = text == kAutoColor ? kBlack : text & 0xFFFFFF;
    if (shown != kBlack && shown != kWhite)
        useResult = false;
    return shown == kWhite ? kBlack : kWhite;
}

} // namespace korvex
