/*
 * Turns a command's font description into the logical font a device draws with, at a given
 * resolution and zoom, and turns such a font's pixel height back into points. MakeDeviceFont
 * builds on LogFontOf.
 */
#include "render/text/device_font.h"

#include "output/device_registry.h"

#include "platform/core/units.h"

namespace korvex {

int32_t TDeviceFont::Size() const {
    // Inverts the height rule of LogFontOf: a height of -40 at 96 pixels per inch gives
    // -MulDiv(-40, 72, 96) = 30 points.
    return -MulDiv(LogFont.Height, 72, PixelsPerInch);
}

TLogFont LogFontOf(const TTextFontSource& font, int32_t pixelsPerInch) {
    TLogFont log;
    log.Height = -MulDiv(font.Size, pixelsPerInch, 72);
    log.Weight = font.Bold ? kFwBold : kFwNormal;
    log.Italic = font.Italic;
    log.Underline = font.Underline;
    log.StrikeOut = font.StrikeOut;
    log.CharSet = font.Charset;
    log.Escapement = font.Orientation;
    log.Orientation = font.Orientation;
    log.PitchAndFamily = font.Pitch;
    log.FaceName = font.Name;
    return log;
}

TDeviceFont MakeDeviceFont(const TTextFontSource& font, int32_t contextPpiY, double scale,
                           int32_t fontPpi) {
    TDeviceFont device;
    device.Color = static_cast<uint32_t>(font.Color);
    // Only at the font's own resolution does the face name go through the device substitutions; at
    // any other resolution it stays as the font names it.
    if (contextPpiY == fontPpi) {
        device.LogFont = LogFontOf(font, fontPpi);
        device.LogFont.FaceName = TppDeviceSubstitutions::SubstituteFont(font.Name);
    } else {
        device.LogFont = LogFontOf(font, contextPpiY);
    }
    device.PixelsPerInch = contextPpiY;
    // Truncates toward zero: a height of -13 at scale 0.05 gives -0.65, which truncates to 0 and
    // is then set to -1, so the height is never 0.
    device.LogFont.Height = static_cast<int32_t>(Trunc(device.LogFont.Height * scale));
    if (device.LogFont.Height == 0)
        device.LogFont.Height = -1;
    return device;
}

} // namespace korvex
