/*
 * Declares kCairoLibrary, naming cairo's shared object "libcairo.so.2" with a German description.
 */
#include "platform/canvas/cairo_library.h"

namespace korvex {

const TLateLibrary kCairoLibrary{"libcairo.so.2", "Die Grafikbibliothek cairo", "libcairo2"};

} // namespace korvex
