#pragma once

#include "richtext/rich_document.h"
#include "richtext/rich_layout.h"

#include "platform/canvas/canvas.h"

#include <cstdint>

namespace korvex {

// Formatting of rich text into rectangles, as the rich edit control's format-range request
// does it. The document takes the control's place; text is measured on the format device and
// drawn on the target canvas.
class TppRTFEngine {
public:
    TppRTFEngine() = delete;

    // Formats the range into `rect` (target pixels): the rectangle is converted to twips of the
    // target device (integer division) and the lines that fit are measured on the format
    // device and, with rmRender, drawn. Returns the first character that did not fit. The
    // target's mapping mode is MM_TEXT during the call and restored after it. `layout`, when
    // given, receives the lines.
    static int32_t FormatRange(const TRichDocument& document, Canvas& target, TRenderMode render,
                               TCharRange range, const TRect& rect, const TFormatDevice& format,
                               TFormatResult* layout = nullptr);
    static int32_t DrawRichText(const TRichDocument& document, Canvas& target, TCharRange range,
                                const TRect& rect, const TFormatDevice& format);
    // Measures without drawing, on `device`. True when the whole range fits; otherwise
    // `lastFitted` is the last character that fits and `heightUsed` the rectangle's height. A
    // range whose rest is only a paragraph end or a line break counts as fitting.
    static bool CheckRangeFit(const TRichDocument& document, const TFormatDevice& device,
                              int32_t& heightUsed, int32_t& lastFitted, const TRect& rect,
                              TCharRange range);
    // The height in device pixels that the range needs at the given width in device pixels.
    static int32_t CalcRangeHeight(const TRichDocument& document, const TFormatDevice& device,
                                   TCharRange range, int32_t width);
    // Sets the character background of the selection and returns the one it had. When it had
    // none, returns black for white text and white otherwise, and clears `useResult` when the
    // text colour is neither black nor white.
    static uint32_t ChangeBackgroundColor(TRichDocument& document, TCharRange selection,
                                          uint32_t color, bool& useResult);
};

} // namespace korvex
