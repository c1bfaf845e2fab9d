#pragma once

#include <cstdint>
#include <string>

namespace korvex {

// LoadFromFile reads at most this many bytes; a larger file is refused with an error.
inline constexpr uint64_t kMaxLoadFromFileSize = 16u * 1024 * 1024;

// Text of a file read as a string list: a byte order mark (UTF-8, UTF-16 LE or BE) decides the
// encoding, otherwise Windows-1252; the lines (ended by CR LF, LF or CR) come back each ended
// by CR LF. Raises EScriptError for something that is not a regular file, a file larger than
// kMaxLoadFromFileSize, or a read failure.
std::string LoadTextLines(const std::string& fileName);

// The last-write time of a file in the packed DOS form (local time, seconds halved), or -1 for
// a missing file, a folder, or a time outside 1980 to 2107.
int64_t PackedFileAge(const std::string& fileName);

} // namespace korvex
