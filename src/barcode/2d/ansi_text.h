#pragma once

#include <string>
#include <string_view>

namespace korvex {

// UTF-8 text in the system's ANSI code page (Windows-1252); characters it lacks become '?'.
std::string Utf8ToAnsi(std::string_view utf8);

} // namespace korvex
