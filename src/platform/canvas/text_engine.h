#pragma once

#include "platform/font/font_face.h"

#include <memory>

typedef struct _cairo_font_face cairo_font_face_t;

namespace korvex {

// Per-canvas helper of the cairo canvases for text: resolves the device font of a logical font
// (remembering the last one, as a selected font stays selected) and hands out cairo font faces
// over the same font files FontFace measures, so drawn glyphs and measured widths agree.
class TextEngine {
public:
    // The face for a font whose height is already in device pixels.
    std::shared_ptr<const FontFace> Face(const TLogFont& deviceFont, int32_t resolution);

    // A cairo font face over the face's file; owned by a process-wide cache, never freed while
    // the process runs. Thread-safe.
    static cairo_font_face_t* CairoFace(const FontFace& face);

private:
    TLogFont FLastFont;
    int32_t FLastResolution = 0;
    std::shared_ptr<const FontFace> FLastFace;
};

} // namespace korvex
