#pragma once

#include <cstddef>
#include <cstdint>

namespace korvex {

// Reads an archive from memory and draws its first pages on a raster page and into a PDF file
// in the temporary folder. Errors the readers and devices report are expected; anything else
// (a crash, a sanitizer report, a page that takes seconds) is a finding.
void FuzzDrawing(const uint8_t* data, size_t size);

} // namespace korvex
