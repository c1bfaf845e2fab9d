#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvex {

// The single-byte Windows code pages that fonts of the Windows character sets use (1250 to
// 1257). Codes below 128 are ASCII in all of them.

// Whether the code page is one of those known here.
bool IsKnownCodePage(int32_t codePage);

// The character a code stands for in the code page; 0 for a code the code page leaves
// undefined (and for unknown code pages above 127).
char32_t CodePageChar(int32_t codePage, uint8_t code);

// The code of a character in the code page, or -1 when the code page cannot carry it.
int32_t CodePageCode(int32_t codePage, char32_t ch);

// The text (UTF-8) in the code page's bytes. Returns false, leaving "?" for each character
// the code page cannot carry, when the text does not fit.
bool EncodeCodePage(std::string_view utf8, int32_t codePage, std::string& bytes);

} // namespace korvex
