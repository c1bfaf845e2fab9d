#pragma once

#include "platform/font/font_face.h"

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The parts of PDF font objects that follow from names, tables and metrics alone: processed
// font names, the Differences arrays of the Windows code pages, descriptor flags, ToUnicode
// maps, CIDSet bits, subset tags and the glyph count of a font program.

namespace korvex {

class TppPDFFontUtils {
public:
    // The PDF base name of a face. TrueType faces keep their own name, made compact
    // ("Times New Roman" gives TimesNewRoman) with ",Bold", ",Italic" or ",BoldItalic"; other
    // faces become one of the standard fonts (Courier, Helvetica, Times, ZapfDingbats).
    static std::string ProcessFontName(std::string_view faceName, bool bold, bool italic,
                                       bool trueType);
    // Courier, Times and MS Sans Serif: faces shown with the standard fonts.
    static bool IsStandardFont(std::string_view faceName);
    // Faces that Windows draws from bitmap or vector fonts rather than TrueType, whatever the
    // face that stands in for them here.
    static bool IsNonTrueTypeFace(std::string_view faceName);

    // The TrueType face that Windows offers in place of a bitmap, vector or standard face
    // (Courier gives Courier New); the face itself when it is TrueType already.
    static std::string TrueTypeEquivalent(std::string_view faceName);

    // The character set whose Differences array a simple font's encoding carries: the font's
    // own, with DEFAULT_CHARSET taken as the set of the system ANSI code page (1252 here).
    static uint8_t EncodingCharset(uint8_t charset, int32_t ansiCodePage = 1252);
    // The Windows code page of a character set with a Differences array, 0 for the others.
    static int32_t DifferencesCodePage(uint8_t charset);
    // The code page whose bytes a simple font of this character set takes in "Tj": the one of
    // its Differences array, else Windows-1252.
    static int32_t SimpleFontCodePage(uint8_t charset);
    // The lines of the /Differences array for a character set ("/Differences [", runs of
    // consecutive codes as "start /name /name", "]"); empty when the set has none.
    static std::vector<std::string> DifferencesLines(uint8_t charset);

    // /Flags of a font descriptor from the text metric of the font.
    static int32_t DescriptorFlags(const TTextMetric& metric);

    // The ToUnicode CMap text for glyph ids and the characters they stand for (pairs up to the
    // shorter list), lines ending CR LF.
    static std::string ToUnicodeCMap(int32_t objectNumber, std::span<const uint16_t> glyphs,
                                     std::u32string_view chars);
    // The CIDSet bytes: one bit per glyph id (most significant bit first) over
    // max(glyphCount, highest used id + 1) bits. allGlyphs sets every bit.
    static std::vector<uint8_t> CIDSetBytes(uint32_t glyphCount, std::span<const uint16_t> glyphs,
                                            bool allGlyphs);
    // Six capital letters A to Y.
    static std::string SubsetTag(std::mt19937& random);
    // numGlyphs of the "maxp" table of a font program (the first face of a collection); 0 when
    // the data holds no readable maxp table.
    static uint32_t MaxpGlyphCount(std::span<const uint8_t> fontData);

    // UTF-8 to code points; bytes that are not UTF-8 are taken as Windows-1252.
    static std::u32string Utf8ToUtf32(std::string_view utf8);
    static std::string Utf32ToUtf8(std::u32string_view text);
    // A literal string operand: "(" bytes ")" with "(", ")" and "\" escaped.
    static std::string EscapeLiteral(std::string_view bytes);
};

} // namespace korvex
