/*
 * Hands the text renderer's class object to the renderer manager's registry.
 */
#include "render/text/registration.h"

#include "render/text/text_renderer.h"

namespace korvex {

void RegisterTextRenderer() {
    TppGraphicsRendererManager::RegisterRenderer(TppGraphicsRendererText::StaticRendererClass());
}

} // namespace korvex
