#include "render/registration.h"

#include "render/page_model.h"
#include "render/renderer.h"
#include "render/renderers.h"

#include "output/device_registry.h"
#include "platform/core/errors.h"
#include "platform/core/system.h"
#include "platform/core/units.h"
#include "platform/font/font_face.h"

#if __has_include("render/text/registration.h")
#include "render/text/registration.h"
#define KORVEX_HAVE_TEXT_RENDERER 1
#endif

namespace korvex {

namespace {

// The face of a stored font at the screen's resolution, or null when no face can be had.
std::shared_ptr<const FontFace> ScreenFace(const TppFont& font) {
    TLogFont logFont = ToLogFont(font, ScreenPixelsPerInch());
    logFont.FaceName = TppDeviceSubstitutions::SubstituteFont(font.FName);
    try {
        return FontFace::Get(logFont, ScreenPixelsPerInch());
    } catch (const EKorvexError&) {
        return nullptr;
    }
}

// The height of "O" as a text extent gives it: the cell height of the font.
int32_t LetterHeightInMicrons(const TppFont& font) {
    const std::shared_ptr<const FontFace> face = ScreenFace(font);
    if (!face)
        return int32_t(Round(font.FSize / 72.0 / kInchesPerMillimetre * 1000.0));
    return int32_t(PixelsToMicrons(face->TextExtent("O").cy, ScreenPixelsPerInch()));
}

int32_t TextWidthInScreenPixels(const TppFont& font, const std::string& text) {
    const std::shared_ptr<const FontFace> face = ScreenFace(font);
    if (!face)
        return int32_t(text.size()) * MulDiv(font.FSize, ScreenPixelsPerInch(), 72) / 2;
    return face->TextWidth(std::string_view(text));
}

} // namespace

void RegisterRenderers() {
    static bool registered = false;
    if (registered)
        return;
    registered = true;
#ifdef KORVEX_HAVE_TEXT_RENDERER
    // Text comes first, so that it is found first for every text class.
    RegisterTextRenderer();
#endif
    TppGraphicsRendererManager::RegisterRenderer(TppGraphicsRendererLine::StaticRendererClass());
    TppGraphicsRendererManager::RegisterRenderer(TppGraphicsRendererShape::StaticRendererClass());
    TppGraphicsRendererManager::RegisterRenderer(TppGraphicsRendererImage::StaticRendererClass());
    TppGraphicsRendererManager::RegisterRenderer(TppGraphicsRendererGeneric::StaticRendererClass());
    TppGraphicsRendererManager::RegisterRenderer(
        TppGraphcsRendererTableGridCell::StaticRendererClass());
    SetFontHeightProvider(&LetterHeightInMicrons);
    SetTextWidthProvider(&TextWidthInScreenPixels);
}

} // namespace korvex
