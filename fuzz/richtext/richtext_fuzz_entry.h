#pragma once

#include <cstddef>
#include <cstdint>

namespace korvex {

// One fuzz input: read as RTF, laid out page by page into a small box, drawn onto a small
// canvas, searched and edited as text search does. RTF that cannot be read ends the input
// quietly; everything else must neither throw nor crash.
void FuzzRichTextInput(const uint8_t* data, size_t size);

} // namespace korvex
