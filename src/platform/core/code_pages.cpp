/*
 * Maps the bytes of the Windows code pages 1250 to 1257 to Unicode characters and back. Codes
 * below 128 pass through unchanged. The upper 128 codes of each code page come from a table that
 * Table builds lazily, once per code page, by having iconv convert each byte. Both lookup
 * directions read that table, and EncodeCodePage applies the reverse lookup to each character of
 * UTF-8 text.
 */
#include "platform/core/code_pages.h"

#include "platform/core/text.h"

#include <iconv.h>

#include <array>
#include <mutex>
#include <unordered_map>

namespace korvex {

namespace {

constexpr int32_t kFirstCodePage = 1250;
constexpr int32_t kLastCodePage = 1257;

struct TCodePageTable {
    std::array<char32_t, 128> Upper{}; // codes 128..255; 0 = undefined
    // The reverse of Upper; only defined codes are entered.
    std::unordered_map<char32_t, uint8_t> Codes;
};

// The upper halves come from the C library's converters, which carry the published mappings
// of these code pages; they are built once per code page on first use.
TCodePageTable BuildTable(int32_t codePage) {
    TCodePageTable table;
    const std::string name = "CP" + std::to_string(codePage);
    iconv_t converter = iconv_open("UTF-32LE", name.c_str());
    // When the converter cannot be opened, the table stays empty: every upper code reads as
    // undefined and no character above 127 can be encoded.
    if (converter == iconv_t(-1))
        return table;
    for (int code = 128; code < 256; ++code) {
        char in = char(code);
        unsigned char out[8] = {};
        char* inPtr = &in;
        char* outPtr = reinterpret_cast<char*>(out);
        size_t inLeft = 1, outLeft = sizeof out;
        // Resets the converter's shift state, so no earlier byte affects the conversion of this
        // one.
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        // A byte counts only when it converts to exactly one 4-byte UTF-32 unit. A failed or
        // multi-character result leaves the code undefined.
        if (iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1) ||
            outLeft != sizeof out - 4)
            continue;
        // Assembles the little-endian bytes, for example 0xAC 0x20 0x00 0x00 into 0x20AC.
        const char32_t ch = char32_t(out[0] | out[1] << 8 | out[2] << 16 | uint32_t(out[3]) << 24);
        table.Upper[size_t(code - 128)] = ch;
        // emplace does not overwrite, so when two codes map to the same character the lower code
        // is kept.
        table.Codes.emplace(ch, uint8_t(code));
    }
    iconv_close(converter);
    return table;
}

const TCodePageTable* Table(int32_t codePage) {
    if (codePage < kFirstCodePage || codePage > kLastCodePage)
        return nullptr;
    // One table and one once_flag per code page. call_once builds each table exactly once, even on
    // concurrent first use, and later calls read it without locking.
    static std::array<TCodePageTable, kLastCodePage - kFirstCodePage + 1> tables;
    static std::array<std::once_flag, kLastCodePage - kFirstCodePage + 1> built;
    const size_t index = size_t(codePage - kFirstCodePage);
    std::call_once(built[index], [&] { tables[index] = BuildTable(codePage); });
    return &tables[index];
}

} // namespace

bool IsKnownCodePage(int32_t codePage) {
    return Table(codePage) != nullptr;
}

char32_t CodePageChar(int32_t codePage, uint8_t code) {
    // Codes below 128 need no table, so they are answered even for unknown code pages.
    if (code < 128)
        return code;
    const TCodePageTable* table = Table(codePage);
    return table ? table->Upper[size_t(code - 128)] : 0;
}

int32_t CodePageCode(int32_t codePage, char32_t ch) {
    if (ch < 128)
        return int32_t(ch);
    const TCodePageTable* table = Table(codePage);
    if (!table)
        return -1;
    const auto found = table->Codes.find(ch);
    return found == table->Codes.end() ? -1 : found->second;
}

bool EncodeCodePage(std::string_view utf8, int32_t codePage, std::string& bytes) {
    bytes.clear();
    bytes.reserve(utf8.size());
    bool fits = true;
    for (size_t pos = 0; pos < utf8.size();) {
        const char32_t ch = DecodeUtf8(utf8, pos);
        const int32_t code = CodePageCode(codePage, ch);
        // Each character that cannot be encoded becomes a single '?', so the output always has one
        // byte per decoded character.
        if (code < 0) {
            fits = false;
            bytes += '?';
        } else {
            bytes += char(code);
        }
    }
    return fits;
}

} // namespace korvex
