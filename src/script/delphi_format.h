#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korvex {

using TFormatArgument = std::variant<int64_t, std::string>;

// The part of Delphi's Format that report scripts use: "%%" and conversions
// %[-][width][.precision]d and %[-][width][.precision]s. For %d the precision is the least
// number of digits (zeros in front), for %s the most characters taken; the width pads with
// blanks in front (behind with "-"). Each conversion takes the next argument, which must be an
// integer for %d and a text for %s. More conversions than arguments, another conversion
// letter, a width or precision above 4096, or an argument of the wrong kind raise EScriptError
// naming the pattern. Widths and precisions count characters, not bytes.
std::string DelphiFormat(std::string_view pattern, const std::vector<TFormatArgument>& arguments);

} // namespace korvex
