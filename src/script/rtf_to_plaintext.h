#pragma once

#include <string>
#include <string_view>

namespace korvex {

// The script library's own small RTF-to-text conversion (not the rich text engine): group by
// group, paragraph and line marks become CR LF, \tab a tab, \'hh the character with that code,
// \* destinations and groups that follow a control word are dropped, and the text after a
// control word's delimiter is kept unless it ends a table entry (";" before "}").
//
// Text that does not begin with "{\rtf", whose braces do not balance, or whose groups nest
// deeper than kMaxRtfTextDepth comes back unchanged. Input is UTF-8; the result is UTF-8.
inline constexpr int kMaxRtfTextDepth = 256;
std::string RtfToPlaintext(std::string_view rtf);

} // namespace korvex
