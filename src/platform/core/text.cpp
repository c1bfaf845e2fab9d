/*
 * Converts text between UTF-8, UTF-16, UTF-32 and code page 1252, checks UTF-8, and provides ASCII
 * case-insensitive comparison, integer formatting and parsing, and trimming. DecodeUtf8 is the
 * step every UTF-8 reader here uses. It turns any malformed sequence into U+FFFD and advances one
 * byte, so callers always move forward and never throw.
 */
#include "platform/core/text.h"

#include <charconv>
#include <cstring>

namespace korvex {

// Precondition: i < s.size(). The cont helper gives a continuation byte's six payload bits, or -1
// when that byte lies past the end or is not a continuation byte.
char32_t DecodeUtf8(std::string_view s, size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    auto cont = [&](size_t k) -> int {
        if (i + k >= s.size())
            return -1;
        const auto b = static_cast<unsigned char>(s[i + k]);
        return (b & 0xC0) == 0x80 ? (b & 0x3F) : -1;
    };
    if (b0 < 0x80) {
        i += 1;
        return b0;
    }
    // Lead bytes 0xC0 and 0xC1 could only form overlong encodings, and the four-byte range stops
    // at 0xF4.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        const int c1 = cont(1);
        if (c1 >= 0) {
            i += 2;
            return char32_t(((b0 & 0x1F) << 6) | c1);
        }
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        const int c1 = cont(1), c2 = cont(2);
        if (c1 >= 0 && c2 >= 0) {
            const char32_t cp = char32_t(((b0 & 0x0F) << 12) | (c1 << 6) | c2);
            // Rejects overlong three-byte forms and the surrogate range.
            if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) {
                i += 3;
                return cp;
            }
        }
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        const int c1 = cont(1), c2 = cont(2), c3 = cont(3);
        if (c1 >= 0 && c2 >= 0 && c3 >= 0) {
            const char32_t cp = char32_t(((b0 & 0x07) << 18) | (c1 << 12) | (c2 << 6) | c3);
            if (cp >= 0x10000 && cp <= 0x10FFFF) {
                i += 4;
                return cp;
            }
        }
    }
    // Example: the truncated "\xE2\x82" decodes as two U+FFFD, one for the lead byte and one for
    // the stray continuation byte.
    i += 1;
    return 0xFFFD;
}

std::u32string Utf8ToUtf32(std::string_view utf8) {
    std::u32string text;
    // The byte count is an upper bound on the number of code points.
    text.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();)
        text.push_back(DecodeUtf8(utf8, i));
    return text;
}

namespace {

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

} // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const char32_t cp = DecodeUtf8(utf8, i);
        if (cp >= 0x10000) {
            // Example: U+1F600 becomes 0xD83D followed by 0xDE00.
            out += char16_t(0xD800 + ((cp - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = utf16[i];
        // A high surrogate is combined only when a low one follows it; any other surrogate becomes
        // U+FFFD.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD; // lone surrogate
        }
        AppendUtf8(out, cp);
    }
    return out;
}

size_t Utf16Length(std::string_view utf8) {
    size_t n = 0;
    for (size_t i = 0; i < utf8.size();) {
        // Counts the units Utf8ToUtf16 would produce, including one for each malformed byte.
        n += DecodeUtf8(utf8, i) >= 0x10000 ? 2 : 1;
    }
    return n;
}

std::string Cp1252ToUtf8(std::string_view bytes) {
    // 0x80..0x9F of code page 1252; 0 marks the five undefined positions, kept as C1 controls.
    static constexpr char16_t kHigh[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char b : bytes) {
        if (b < 0x80) {
            out += char(b);
        } else if (b < 0xA0) {
            const char16_t c = kHigh[b - 0x80];
            AppendUtf8(out, c ? c : b);
        } else {
            // Bytes 0xA0 to 0xFF keep their value as the code point.
            AppendUtf8(out, b);
        }
    }
    return out;
}

bool IsValidUtf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        const size_t before = i;
        const char32_t cp = DecodeUtf8(bytes, i);
        // A U+FFFD written in the input decodes from three bytes led by 0xEF and is accepted; any
        // other U+FFFD marks a malformed sequence.
        if (cp == 0xFFFD && !(i - before == 3 && static_cast<unsigned char>(bytes[before]) == 0xEF))
            return false;
    }
    return true;
}

bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    // Names read from files are mostly spelt as they are declared.
    if (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0)
        return true;
    // Only ASCII letters are folded; bytes from 0x80 up must match exactly, so UTF-8 "Ä" and "ä"
    // differ.
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = char(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

std::string IntToStr(int64_t value) {
    // 24 bytes hold the 20 characters of the most negative 64-bit value.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

int64_t StrToIntDef(std::string_view text, int64_t defaultValue) {
    const std::string t = Trim(text);
    std::string_view v = t;
    if (!v.empty() && v.front() == '+')
        v.remove_prefix(1);
    if (v.empty())
        return defaultValue;
    int64_t result = 0;
    const auto r = std::from_chars(v.data(), v.data() + v.size(), result);
    // Example: "  +42 " gives 42, while "42x" and "3000000000" give the default, the second for
    // being outside the 32-bit range.
    if (r.ec != std::errc() || r.ptr != v.data() + v.size() || result < INT32_MIN ||
        result > INT32_MAX)
        return defaultValue;
    return result;
}

std::string_view TrimView(std::string_view text) {
    size_t b = 0, e = text.size();
    // Every byte up to 0x20, controls included, counts as blank; an all-blank text gives an empty
    // view.
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ')
        --e;
    return text.substr(b, e - b);
}

std::string Trim(std::string_view text) {
    return std::string(TrimView(text));
}

} // namespace korvex
