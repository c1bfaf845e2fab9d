#pragma once

#include <cstddef>
#include <cstdint>

namespace korvex {

// Reads the bytes as a page stream. Returns normally for every input: the system's own
// exceptions are the expected outcome of malformed data; anything else escapes.
void FuzzObjectStream(const uint8_t* data, size_t size);

// Opens the bytes as a report archive and reads every page it names.
void FuzzArchive(const uint8_t* data, size_t size);

} // namespace korvex
