/*
 * Registers the rich text draw command class with the shared class registry.
 */
#include "richtext/registration.h"

#include "richtext/draw_rich_text.h"

#include "stream/class_registry.h"

namespace korvex {

void RegisterRichTextClasses() {
    TClassRegistry::Instance().RegisterClass<TppDrawRichText>();
}

} // namespace korvex
