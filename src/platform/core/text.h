#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvex {

// Program strings are UTF-8. Where the stored formats or the original algorithms count
// characters, they count UTF-16 code units; these helpers are the one place that converts.

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Decodes the code point at i and moves i past it; an invalid sequence yields U+FFFD and
// consumes one byte. i must be below utf8.size().
char32_t DecodeUtf8(std::string_view utf8, size_t& i);

// The code points of UTF-8 text, decoded as DecodeUtf8 does.
std::u32string Utf8ToUtf32(std::string_view utf8);

// Number of UTF-16 code units the UTF-8 text would have.
size_t Utf16Length(std::string_view utf8);

// Text in Windows code page 1252, the system code page of the archives we read, to UTF-8.
std::string Cp1252ToUtf8(std::string_view bytes);

// True when the bytes form valid UTF-8.
bool IsValidUtf8(std::string_view bytes);

// ASCII-only case-insensitive comparison, as property and class names are compared.
bool SameText(std::string_view a, std::string_view b);

// Locale-independent number formatting.
std::string IntToStr(int64_t value);

// Delphi-style StrToIntDef: decimal, optional sign and surrounding blanks; else the default.
int64_t StrToIntDef(std::string_view text, int64_t defaultValue);

// The text without leading and trailing blanks and control characters (every byte up to ' ').
std::string Trim(std::string_view text);
// The same, as a view into the text.
std::string_view TrimView(std::string_view text);

} // namespace korvex
