#pragma once

#include "render/text/text_source.h"

#include "platform/font/log_font.h"

#include <cstdint>

namespace korvex {

// A font as a device holds it: the logical font in device pixels and the resolution its height
// was made for. Size() is the point size that height stands for, in whole points, as a font
// object reports it after its height was changed.
struct TDeviceFont {
    TLogFont LogFont;
    int32_t PixelsPerInch = 96;
    uint32_t Color = 0; // RGB

    int32_t Size() const;
};

// The logical font of a command's font at a resolution: height -MulDiv(size, ppi, 72), weight
// 700 for bold, style, character set, pitch and escapement from the font.
TLogFont LogFontOf(const TTextFontSource& font, int32_t pixelsPerInch);

// The device font of a text for a context of vertical resolution `contextPpiY` and zoom
// `scale`: at the font's own resolution (the screen's, 96) the face name goes through the
// screen substitutions; otherwise the point size is kept at the context's resolution. The
// height is then scaled and truncated; a height of 0 becomes -1.
TDeviceFont MakeDeviceFont(const TTextFontSource& font, int32_t contextPpiY, double scale,
                           int32_t fontPpi = 96);

} // namespace korvex
