/*
 * Turns a tracking code and optional routing code into the symbol's 65 bars. Bars packs the digits
 * into one 13-byte integer with MulAdd and AddDecimal and takes an 11-bit check value of it from
 * FrameCheckSequence. DivMod then splits the integer into ten codewords, each codeword picks a
 * 13-bit character from the lazily built CharacterTable, and the four per-bar tables say which
 * character bits set each bar's descender and ascender.
 */
#include "barcode/linear/one_code.h"

#include <array>
#include <cstdint>
#include <regex>

namespace korvex {

namespace {

// The 102-bit binary value as 13 bytes, most significant first.
using Value = std::array<uint8_t, 13>;

// Computes v = v * mul + add in place, starting from the last byte; a carry out of the first byte
// is dropped. Example: 0x01FF times 2 plus 1 gives 0xFF with carry 1, then 0x01 * 2 + 1 = 0x03, so
// 0x03FF.
void MulAdd(Value& v, uint32_t mul, uint32_t add) {
    uint32_t carry = add;
    for (size_t i = v.size(); i-- > 0;) {
        const uint32_t x = uint32_t(v[i]) * mul + carry;
        v[i] = uint8_t(x & 0xFF);
        carry = x >> 8;
    }
}

// Long division from the first byte: v becomes the quotient and the remainder is returned. Because
// rem stays below div, (rem << 8) | b fits in 32 bits for any div under 2^24.
uint32_t DivMod(Value& v, uint32_t div) {
    uint32_t rem = 0;
    for (uint8_t& b : v) {
        const uint32_t x = (rem << 8) | b;
        b = uint8_t(x / div);
        rem = x % div;
    }
    return rem;
}

void AddDecimal(Value& v, std::string_view digits) {
    // v += digits (a decimal number of up to 11 digits)
    Value a{};
    // The decimal addend is built as its own 13-byte value first; the byte-wise sum below drops
    // any carry out of the top byte.
    for (char c : digits)
        MulAdd(a, 10, uint32_t(c - '0'));
    uint32_t carry = 0;
    for (size_t i = v.size(); i-- > 0;) {
        const uint32_t x = uint32_t(v[i]) + a[i] + carry;
        v[i] = uint8_t(x & 0xFF);
        carry = x >> 8;
    }
}

uint32_t FrameCheckSequence(const Value& v) {
    constexpr uint32_t generator = 0x0F35;
    uint32_t fcs = 0x07FF;
    // Only the low six bits of the first byte take part, shifted so that its bit 5 meets bit 10 of
    // fcs. Six bits plus twelve bytes of eight bits gives the 102 bits.
    uint32_t data = uint32_t(v[0]) << 5;
    for (int bit = 2; bit < 8; ++bit) {
        // XORs in the generator when the register's top bit differs from the current data bit; the
        // mask keeps fcs at 11 bits.
        fcs = ((fcs ^ data) & 0x400) ? (fcs << 1) ^ generator : fcs << 1;
        fcs &= 0x7FF;
        data <<= 1;
    }
    for (size_t byte = 1; byte < v.size(); ++byte) {
        data = uint32_t(v[byte]) << 3;
        for (int bit = 0; bit < 8; ++bit) {
            fcs = ((fcs ^ data) & 0x400) ? (fcs << 1) ^ generator : fcs << 1;
            fcs &= 0x7FF;
            data <<= 1;
        }
    }
    return fcs;
}

// Mirrors the low 13 bits: 1 becomes 4096, and 4096 becomes 1.
uint32_t Reverse13(uint32_t x) {
    uint32_t r = 0;
    for (int i = 0; i < 13; ++i)
        if (x & (1u << i))
            r |= 1u << (12 - i);
    return r;
}

// The characters of codewords 0 to 1286 (five of thirteen bits) and 1287 to 1364 (two of
// thirteen), ordered as the standard builds its tables.
const std::array<uint16_t, 1365>& CharacterTable() {
    static const std::array<uint16_t, 1365> table = [] {
        std::array<uint16_t, 1365> t{};
        auto fill = [&t](int bits, size_t first, size_t size) {
            size_t lower = first, upper = first + size - 1;
            // Each value with `bits` set bits is reached once, through the smaller of it and its
            // mirror. Mirrored pairs fill the span from the front two at a time, and values equal
            // to their mirror fill it from the back.
            for (uint32_t count = 0; count < 8192; ++count) {
                if (__builtin_popcount(count) != bits)
                    continue;
                const uint32_t rev = Reverse13(count);
                if (rev < count)
                    continue;
                if (rev == count) {
                    t[upper--] = uint16_t(count);
                } else {
                    t[lower++] = uint16_t(count);
                    t[lower++] = uint16_t(rev);
                }
            }
        };
        fill(5, 0, 1287);
        fill(2, 1287, 78);
        return t;
    }();
    return table;
}

// For each bar: the character (0 = A ... 9 = J) and bit of its descender, then of its ascender.
constexpr std::array<uint8_t, 65> kDescChar = {7, 1, 9, 5, 8, 0, 2, 4, 6, 3, 5, 8, 9, 7, 3, 0, 6,
                                               1, 7, 4, 6, 8, 9, 2, 5, 1, 7, 5, 4, 3, 8, 7, 6, 0,
                                               2, 5, 4, 9, 3, 0, 1, 6, 8, 2, 0, 4, 5, 9, 6, 7, 5,
                                               2, 6, 3, 8, 5, 1, 9, 8, 7, 4, 0, 2, 6, 3};
constexpr std::array<uint8_t, 65> kDescBit = {
    2, 10, 12, 5,  9, 1, 5, 4, 3,  9,  11, 5, 10, 1, 6,  3, 4, 1,  10, 0,  2, 11,
    8, 6,  1,  12, 3, 8, 6, 4, 4,  11, 0,  6, 1,  9, 11, 5, 3, 7,  3,  10, 7, 11,
    8, 2,  10, 3,  5, 8, 0, 3, 12, 11, 8,  4, 5,  1, 3,  0, 7, 12, 9,  8,  10};
constexpr std::array<uint8_t, 65> kAscChar = {4, 0, 2, 6, 3, 5, 1, 9, 8, 7, 1, 2, 0, 6, 4, 8, 2,
                                              9, 5, 3, 0, 1, 3, 7, 4, 6, 8, 9, 2, 0, 5, 1, 9, 4,
                                              3, 8, 6, 7, 1, 2, 4, 3, 9, 5, 7, 8, 3, 0, 2, 1, 4,
                                              0, 9, 1, 7, 0, 2, 4, 6, 3, 7, 1, 9, 5, 8};
constexpr std::array<uint8_t, 65> kAscBit = {
    3,  0, 8,  11, 1, 12, 8,  11, 10, 6, 4, 12, 2, 7,  9, 6, 7, 9,  2, 8, 4, 0,
    12, 7, 10, 9,  0, 7,  10, 5,  7,  9, 6, 8,  2, 12, 1, 4, 2, 0,  1, 5, 4, 6,
    12, 1, 0,  9,  4, 7,  5,  10, 2,  6, 9, 11, 2, 12, 6, 7, 5, 11, 0, 3, 2};

} // namespace

std::string TppOneCode::Bars(std::string_view data) {
    std::string text;
    for (char c : data)
        if (c != ' ' && c != '-' && c != '.')
            text.push_back(c);
    if (text.size() <= 4)
        return {};
    static const std::regex pattern("^[0-9][0-4]([0-9]{18})|([0-9]{23})|([0-9]{27})|([0-9]{29})$");
    if (!std::regex_search(text, pattern))
        return {};
    // Beyond what the pattern lets through, the encodation needs digits only, a second
    // tracking digit of 0 to 4 and a routing code of 0, 5, 9 or 11 digits.
    for (char c : text)
        if (c < '0' || c > '9')
            return {};
    // A text of 5 to 19 characters wraps this to a huge value, and the routing-length test below
    // rejects it.
    const size_t routingLength = text.size() - 20;
    if (text[1] > '4' ||
        (routingLength != 0 && routingLength != 5 && routingLength != 9 && routingLength != 11))
        return {};
    const std::string_view tracking = std::string_view(text).substr(0, 20);
    const std::string_view routing = std::string_view(text).substr(20);

    Value v{};
    if (routingLength > 0) {
        AddDecimal(v, routing);
        // The addend depends on the routing length. For example, routing 12345 gives 12345 + 1 =
        // 12346 before the tracking digits are appended.
        AddDecimal(v, routingLength == 5 ? "1" : routingLength == 9 ? "100001" : "1000100001");
    }
    MulAdd(v, 10, uint32_t(tracking[0] - '0'));
    // The second tracking digit is limited to 0 to 4, so it goes in as a base-5 digit.
    MulAdd(v, 5, uint32_t(tracking[1] - '0'));
    for (size_t i = 2; i < 20; ++i)
        MulAdd(v, 10, uint32_t(tracking[i] - '0'));

    const uint32_t fcs = FrameCheckSequence(v);

    std::array<uint32_t, 10> codewords{};
    Value work = v;
    // Remainders come off the least significant end: codewords[9] first, and codewords[0] last
    // from what is left.
    codewords[9] = DivMod(work, 636);
    for (size_t i = 8; i >= 1; --i)
        codewords[i] = DivMod(work, 1365);
    codewords[0] = DivMod(work, 659);
    codewords[9] *= 2;
    // Bit 10 of the check value raises codewords[0] by 659. Bits 0 to 9 each invert all 13 bits of
    // one character below.
    if (fcs & 0x400)
        codewords[0] += 659;

    const auto& table = CharacterTable();
    std::array<uint32_t, 10> chars{};
    for (size_t i = 0; i < 10; ++i) {
        chars[i] = table[codewords[i] % table.size()];
        if (fcs & (1u << i))
            chars[i] ^= 0x1FFF;
    }

    std::string bars(65, 'T');
    for (size_t k = 0; k < 65; ++k) {
        const bool desc = (chars[kDescChar[k]] >> kDescBit[k]) & 1;
        const bool asc = (chars[kAscChar[k]] >> kAscBit[k]) & 1;
        // Both chosen bits set give 'F', only the ascender bit gives 'A', only the descender bit
        // gives 'D', and neither gives 'T'.
        bars[k] = desc && asc ? 'F' : asc ? 'A' : desc ? 'D' : 'T';
    }
    return bars;
}

} // namespace korvex
