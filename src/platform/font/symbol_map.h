#pragma once

#include <cstdint>
#include <string_view>

namespace korvex {

// The Windows symbol fonts that documents use for check boxes, bullets and Greek letters.
// They are not installed here; their character codes are mapped to the Unicode characters
// that show the same sign, drawn from an installed face that has them.
enum class TSymbolFont { sfNone, sfWingdings, sfWingdings2, sfSymbol };

// Which symbol font a face name means (case-insensitive), sfNone for every other face.
TSymbolFont SymbolFontOf(std::string_view faceName);

// The Unicode character for a character of a symbol font. Codes are accepted as 0x20-0xFF and
// in the private-use form 0xF020-0xF0FF that Unicode text in these fonts carries, and
// 0x80-0x9F also as the Unicode characters code page 1252 turns them into; a code without a
// known sign comes back as its byte, every other character unchanged.
char32_t MapSymbolChar(TSymbolFont font, char32_t code);

} // namespace korvex
