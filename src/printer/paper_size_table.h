#pragma once

#include <cstdint>
#include <string>

namespace korvex {

// The Windows standard paper identifiers (DMPAPER_* of the Windows API, 1 to 68) with their
// English names and sizes in tenths of a millimetre, as drivers report them. Inch sizes are
// converted with the program's inch factor and truncated.
struct TPaperSizeEntry {
    int32_t Id = 0;
    std::string Name;
    int32_t Width = 0;  // tenths of a millimetre
    int32_t Height = 0; // tenths of a millimetre
};

class PaperSizeTable {
public:
    static constexpr int32_t kCustomPaper = 256;
    static constexpr int32_t kFirstId = 1;
    static constexpr int32_t kLastId = 68;

    // 1 to 68 give their entry, 256 "Custom" (size 0 x 0), any other "Unknown" (size 0 x 0).
    static TPaperSizeEntry Entry(int32_t id);
    static bool IsKnown(int32_t id) {
        return (id >= kFirstId && id <= kLastId) || id == kCustomPaper;
    }
    // The first standard paper (1..68, in order) whose width and height each differ from the
    // size by at most 10 tenths; 0 when there is none.
    static int32_t IdForSize(int32_t width, int32_t height);
};

} // namespace korvex
