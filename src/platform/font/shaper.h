#pragma once

#include "platform/font/font_face.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace korvex {

// Base direction of a paragraph for the bidirectional algorithm.
enum class TReadingOrder { roAuto, roLeftToRight, roRightToLeft };

struct TShapedGlyph {
    uint32_t GlyphId = 0;
    uint32_t Cluster = 0; // index of the first character (code point) of the text it came from
    int32_t Advance = 0;  // pixels at the face's size, rounded per glyph
    int32_t XOffset = 0;  // pixels, x to the right
    int32_t YOffset = 0;  // pixels, y downward
};

// A run of one direction. Glyphs are in visual order (left to right on the page), so a
// right-to-left run comes out reversed against its characters.
struct TShapedRun {
    bool RightToLeft = false;
    uint32_t Start = 0;  // first character of the run in the logical text
    uint32_t Length = 0; // characters in the run
    std::vector<TShapedGlyph> Glyphs;
};

// Lays out a line of text for a face: splits it into directional runs with the Unicode
// bidirectional algorithm (FriBidi), orders the runs visually and shapes each run with
// HarfBuzz. Kerning is left off, as GDI measures text without it. Stateless; safe to call from
// any thread.
class Shaper {
public:
    static std::vector<TShapedRun> Shape(const FontFace& face, std::u32string_view text,
                                         TReadingOrder order = TReadingOrder::roAuto);
    static std::vector<TShapedRun> Shape(const FontFace& face, std::string_view utf8,
                                         TReadingOrder order = TReadingOrder::roAuto);

    // Whether the text holds any right-to-left character (Hebrew, Arabic, ...).
    static bool HasRightToLeft(std::u32string_view text);
};

} // namespace korvex
