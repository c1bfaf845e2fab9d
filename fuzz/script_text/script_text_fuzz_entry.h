#pragma once

#include <cstddef>
#include <cstdint>

namespace korvex {

// One fuzz input, taken as RTF text, as a Format pattern with three arguments and as a
// signature text. Clear errors (EScriptError) are expected; anything else, a crash, or text
// that is no RTF coming back changed ends the run.
void FuzzScriptText(const uint8_t* data, size_t size);

} // namespace korvex
