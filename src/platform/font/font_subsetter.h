#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace korvex {

// Cuts a font program down to the glyphs a document uses, for embedding in PDF files.
// Glyph ids are kept (the glyphs left out become empty), so that text written as glyph ids
// against the full font, and an identity CID-to-glyph map, stay valid. The name, cmap and
// metric tables stay in the subset.
class FontSubsetter {
public:
    // fontData is a whole font file or TrueType collection; faceIndex picks the face inside a
    // collection. Glyph 0 is always kept; ids beyond the face are ignored. Throws EKorvexError
    // when the data holds no such face or the subset cannot be built.
    static std::vector<uint8_t> Subset(std::span<const uint8_t> fontData, unsigned faceIndex,
                                       std::span<const uint32_t> glyphs);
};

} // namespace korvex
