#include "barcode/2d/ansi_text.h"

#include "platform/core/text.h"

namespace korvex {

namespace {
// Code points of the bytes 0x80..0x9F of Windows-1252; 0 where the byte is undefined.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
} // namespace

std::string Utf8ToAnsi(std::string_view utf8) {
    std::string result;
    for (char16_t c : Utf8ToUtf16(utf8)) {
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            result.push_back(char(c));
            continue;
        }
        char mapped = '?';
        for (int i = 0; i < 32; ++i)
            if (kCp1252High[i] == c && c != 0)
                mapped = char(0x80 + i);
        // The second half of a surrogate pair was already answered by the first.
        if (c >= 0xDC00 && c <= 0xDFFF)
            continue;
        result.push_back(mapped);
    }
    return result;
}

} // namespace korvex
