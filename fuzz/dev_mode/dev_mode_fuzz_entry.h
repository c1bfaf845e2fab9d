#pragma once

#include <cstddef>
#include <cstdint>

namespace korvex {

// Reads the bytes as a stored settings block and, when they are one, applies it to a page
// setup on the screen's papers and turns the result into job options.
void FuzzDevMode(const uint8_t* data, size_t size);

} // namespace korvex
