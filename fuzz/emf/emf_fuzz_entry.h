#pragma once

#include <cstddef>
#include <cstdint>

namespace korvex {

// One fuzz input: parsed as a metafile, written back and parsed again. Throws only the
// project's exceptions (EKorvexError and subclasses) for input that is no usable metafile.
void FuzzEmfInput(const uint8_t* data, size_t size);

} // namespace korvex
