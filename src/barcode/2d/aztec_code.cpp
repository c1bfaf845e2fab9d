#include "barcode/2d/aztec_code.h"

#include "barcode/2d/reed_solomon.h"
#include "platform/core/errors.h"

#include <array>
#include <string>
#include <vector>

namespace korvex {

namespace {

enum TTextMode { kUpper, kLower, kMixed, kPunct, kDigit, kModeCount };

// Code of each byte in each character set, -1 where the set lacks it (ISO/IEC 24778, table 2).
struct TCharTables {
    std::array<std::array<int8_t, 256>, kModeCount> Code{};
    TCharTables() {
        for (auto& table : Code)
            table.fill(-1);
        Code[kUpper][' '] = 1;
        Code[kLower][' '] = 1;
        Code[kMixed][' '] = 1;
        Code[kDigit][' '] = 1;
        for (int c = 0; c < 26; ++c) {
            Code[kUpper]['A' + c] = int8_t(2 + c);
            Code[kLower]['a' + c] = int8_t(2 + c);
        }
        for (int c = 0; c < 10; ++c)
            Code[kDigit]['0' + c] = int8_t(2 + c);
        Code[kDigit][','] = 12;
        Code[kDigit]['.'] = 13;
        for (int c = 1; c <= 13; ++c)
            Code[kMixed][c] = int8_t(c + 1);
        const uint8_t mixed[] = {27, 28, 29, 30, 31, '@', '\\', '^', '_', '`', '|', '~', 127};
        for (size_t i = 0; i < std::size(mixed); ++i)
            Code[kMixed][mixed[i]] = int8_t(15 + i);
        Code[kPunct]['\r'] = 1;
        const char punct[] = "!\"#$%&'()*+,-./:;<=>?[]{}";
        for (size_t i = 0; punct[i]; ++i)
            Code[kPunct][uint8_t(punct[i])] = int8_t(6 + i);
    }
};

const TCharTables& CharTables() {
    static const TCharTables tables;
    return tables;
}

int32_t BitsPerCode(int mode) {
    return mode == kDigit ? 4 : 5;
}

class TBitBuffer {
public:
    void Append(uint32_t value, int32_t count) {
        for (int32_t i = count - 1; i >= 0; --i)
            FBits.push_back(uint8_t((value >> i) & 1));
    }
    size_t Size() const { return FBits.size(); }
    bool Get(size_t i) const { return FBits[i] != 0; }

private:
    std::vector<uint8_t> FBits;
};

// The latch codes that lead from one character set to another, each in the width of the set it
// is sent from. Lower case has no latch to upper case of its own; it goes through digits.
void Latch(TBitBuffer& bits, int& mode, int target) {
    auto step = [&](int code, int to) {
        bits.Append(uint32_t(code), BitsPerCode(mode));
        mode = to;
    };
    while (mode != target) {
        switch (mode) {
        case kUpper:
            if (target == kLower)
                step(28, kLower);
            else if (target == kDigit)
                step(30, kDigit);
            else
                step(29, kMixed); // then on to punctuation
            break;
        case kLower:
            if (target == kMixed || target == kPunct)
                step(29, kMixed);
            else
                step(30, kDigit); // digits, then upper case
            break;
        case kMixed:
            if (target == kLower)
                step(28, kLower);
            else if (target == kPunct)
                step(30, kPunct);
            else
                step(29, kUpper);
            break;
        case kPunct:
            step(31, kUpper);
            break;
        case kDigit:
            step(14, kUpper);
            break;
        default:
            return;
        }
    }
}

// The data bits: each character in the current set when it has one, a punctuation shift for a
// lone punctuation mark, a latch to the first set holding it otherwise, and binary shifts for
// runs of bytes that no set holds.
TBitBuffer HighLevelBits(std::string_view data) {
    const auto& code = CharTables().Code;
    auto inAnySet = [&](uint8_t c) {
        for (int m = 0; m < kModeCount; ++m)
            if (code[size_t(m)][c] >= 0)
                return true;
        return false;
    };
    TBitBuffer bits;
    int mode = kUpper;
    for (size_t i = 0; i < data.size();) {
        const uint8_t c = uint8_t(data[i]);
        if (code[size_t(mode)][c] >= 0) {
            bits.Append(uint32_t(code[size_t(mode)][c]), BitsPerCode(mode));
            ++i;
            continue;
        }
        if (!inAnySet(c)) {
            size_t end = i;
            while (end < data.size() && end - i < 2078 && !inAnySet(uint8_t(data[end])))
                ++end;
            if (mode == kPunct || mode == kDigit)
                Latch(bits, mode, kUpper);
            const size_t length = end - i;
            bits.Append(31, 5);
            if (length <= 31) {
                bits.Append(uint32_t(length), 5);
            } else {
                bits.Append(0, 5);
                bits.Append(uint32_t(length - 31), 11);
            }
            for (; i < end; ++i)
                bits.Append(uint8_t(data[i]), 8);
            continue;
        }
        const bool punctOnly = code[kPunct][c] >= 0 && code[kUpper][c] < 0 && code[kLower][c] < 0 &&
                               code[kMixed][c] < 0 && code[kDigit][c] < 0;
        const bool nextPunct = i + 1 < data.size() && code[kPunct][uint8_t(data[i + 1])] >= 0;
        if (punctOnly && !nextPunct) {
            bits.Append(0, BitsPerCode(mode)); // punctuation shift
            bits.Append(uint32_t(code[kPunct][c]), 5);
            ++i;
            continue;
        }
        for (int target : {kUpper, kLower, kMixed, kDigit, kPunct})
            if (code[size_t(target)][c] >= 0) {
                Latch(bits, mode, target);
                break;
            }
    }
    return bits;
}

int32_t WordSize(int32_t layers) {
    return layers <= 2 ? 6 : layers <= 8 ? 8 : layers <= 22 ? 10 : 12;
}

int32_t TotalBits(int32_t layers, bool compact) {
    return ((compact ? 88 : 112) + 16 * layers) * layers;
}

// Splits the bits into words; a word whose first bits are all equal gets the opposite last bit
// and the data bit moves on to the next word, so no data word is all zeros or all ones.
std::vector<uint32_t> StuffedWords(const TBitBuffer& bits, int32_t wordSize) {
    std::vector<uint32_t> words;
    const uint32_t mask = (1u << wordSize) - 2;
    const int64_t n = int64_t(bits.Size());
    for (int64_t i = 0; i < n; i += wordSize) {
        uint32_t word = 0;
        for (int32_t j = 0; j < wordSize; ++j)
            if (i + j >= n || bits.Get(size_t(i + j)))
                word |= 1u << (wordSize - 1 - j);
        if ((word & mask) == mask) {
            words.push_back(word & mask);
            --i;
        } else if ((word & mask) == 0) {
            words.push_back(word | 1);
            --i;
        } else {
            words.push_back(word);
        }
    }
    return words;
}

uint32_t FieldPolynomial(int32_t wordSize) {
    switch (wordSize) {
    case 4:
        return 0x13;
    case 6:
        return 0x43;
    case 8:
        return 0x12D;
    case 10:
        return 0x409;
    default:
        return 0x1069;
    }
}

// The words followed by their check words up to `totalBits`, as bits; the bits left over when
// the total is not a whole number of words lead with zeros.
TBitBuffer WithCheckWords(const std::vector<uint32_t>& words, int32_t totalBits, int32_t wordSize) {
    const TGaloisField field(wordSize, FieldPolynomial(wordSize));
    const int32_t totalWords = totalBits / wordSize;
    const std::vector<uint32_t> check =
        field.CheckWords(words, totalWords - int32_t(words.size()), 1);
    TBitBuffer bits;
    bits.Append(0, totalBits % wordSize);
    for (uint32_t w : words)
        bits.Append(w, wordSize);
    for (uint32_t w : check)
        bits.Append(w, wordSize);
    return bits;
}

// The finder: alternating dark and light squares round the centre, with the orientation marks
// in three corners of the mode message ring.
void DrawBullsEye(TModuleMatrix& m, int32_t center, int32_t size) {
    for (int32_t i = 0; i < size; i += 2)
        for (int32_t j = center - i; j <= center + i; ++j) {
            m.Set(j, center - i, true);
            m.Set(j, center + i, true);
            m.Set(center - i, j, true);
            m.Set(center + i, j, true);
        }
    m.Set(center - size, center - size, true);
    m.Set(center - size + 1, center - size, true);
    m.Set(center - size, center - size + 1, true);
    m.Set(center + size, center - size, true);
    m.Set(center + size, center - size + 1, true);
    m.Set(center + size, center + size - 1, true);
}

void DrawModeMessage(TModuleMatrix& m, bool compact, const TBitBuffer& mode) {
    const int32_t center = m.Width() / 2;
    if (compact) {
        for (int32_t i = 0; i < 7; ++i) {
            const int32_t offset = center - 3 + i;
            m.Set(offset, center - 5, mode.Get(size_t(i)));
            m.Set(center + 5, offset, mode.Get(size_t(i + 7)));
            m.Set(offset, center + 5, mode.Get(size_t(20 - i)));
            m.Set(center - 5, offset, mode.Get(size_t(27 - i)));
        }
    } else {
        for (int32_t i = 0; i < 10; ++i) {
            const int32_t offset = center - 5 + i + i / 5;
            m.Set(offset, center - 7, mode.Get(size_t(i)));
            m.Set(center + 7, offset, mode.Get(size_t(i + 10)));
            m.Set(offset, center + 7, mode.Get(size_t(29 - i)));
            m.Set(center - 7, offset, mode.Get(size_t(39 - i)));
        }
    }
}

TModuleMatrix BuildSymbol(const std::vector<uint32_t>& words, int32_t layers, bool compact) {
    const int32_t wordSize = WordSize(layers);
    const TBitBuffer message = WithCheckWords(words, TotalBits(layers, compact), wordSize);

    TBitBuffer modeBits;
    if (compact) {
        modeBits.Append(uint32_t(layers - 1), 2);
        modeBits.Append(uint32_t(words.size() - 1), 6);
    } else {
        modeBits.Append(uint32_t(layers - 1), 5);
        modeBits.Append(uint32_t(words.size() - 1), 11);
    }
    std::vector<uint32_t> modeWords;
    for (size_t i = 0; i < modeBits.Size(); i += 4) {
        uint32_t w = 0;
        for (size_t j = 0; j < 4; ++j)
            w = (w << 1) | (modeBits.Get(i + j) ? 1u : 0u);
        modeWords.push_back(w);
    }
    const TBitBuffer mode = WithCheckWords(modeWords, compact ? 28 : 40, 4);

    // Full-range symbols have a reference grid line every 16 modules from the centre; the data
    // layers are laid out without it and mapped past those lines.
    const int32_t baseSize = (compact ? 11 : 14) + layers * 4;
    std::vector<int32_t> map(size_t(baseSize), 0);
    int32_t size = baseSize;
    if (compact) {
        for (int32_t i = 0; i < baseSize; ++i)
            map[size_t(i)] = i;
    } else {
        size = baseSize + 1 + 2 * ((baseSize / 2 - 1) / 15);
        const int32_t origCenter = baseSize / 2, center = size / 2;
        for (int32_t i = 0; i < origCenter; ++i) {
            const int32_t offset = i + i / 15;
            map[size_t(origCenter - i - 1)] = center - offset - 1;
            map[size_t(origCenter + i)] = center + offset + 1;
        }
    }
    TModuleMatrix m(size, size);
    auto at = [&](int32_t i) { return map[size_t(i)]; };
    // Each layer is two modules thick and read as dominoes: top side left to right, right side
    // downwards, bottom side right to left, left side upwards, from the outermost layer in.
    size_t rowOffset = 0;
    for (int32_t i = 0; i < layers; ++i) {
        const int32_t rowSize = (layers - i) * 4 + (compact ? 9 : 12);
        for (int32_t j = 0; j < rowSize; ++j) {
            const size_t column = size_t(j) * 2;
            for (int32_t k = 0; k < 2; ++k) {
                const size_t base = rowOffset + column + size_t(k);
                const size_t side = size_t(rowSize) * 2;
                if (message.Get(base))
                    m.Set(at(i * 2 + k), at(i * 2 + j), true);
                if (message.Get(base + side))
                    m.Set(at(i * 2 + j), at(baseSize - 1 - i * 2 - k), true);
                if (message.Get(base + 2 * side))
                    m.Set(at(baseSize - 1 - i * 2 - k), at(baseSize - 1 - i * 2 - j), true);
                if (message.Get(base + 3 * side))
                    m.Set(at(baseSize - 1 - i * 2 - j), at(i * 2 + k), true);
            }
        }
        rowOffset += size_t(rowSize) * 8;
    }
    DrawModeMessage(m, compact, mode);
    const int32_t center = size / 2;
    if (compact) {
        DrawBullsEye(m, center, 5);
    } else {
        DrawBullsEye(m, center, 7);
        for (int32_t i = 0, j = 0; i < baseSize / 2 - 1; i += 15, j += 16)
            for (int32_t k = center & 1; k < size; k += 2) {
                m.Set(center - j, k, true);
                m.Set(center + j, k, true);
                m.Set(k, center - j, true);
                m.Set(k, center + j, true);
            }
    }
    return m;
}

} // namespace

TModuleMatrix EncodeAztecCode(std::string_view data, const TAztecOptions& options) {
    if (data.empty())
        return TModuleMatrix();
    const TBitBuffer bits = HighLevelBits(data);
    const int32_t percent = options.ErrorCorrection > 0 ? options.ErrorCorrection : 33;
    const int64_t eccBits = int64_t(bits.Size()) * percent / 100 + 11;

    // Whether the stuffed data and its check words fit `layers`; fills `words` when they do.
    auto fits = [&](int32_t layers, bool compact, std::vector<uint32_t>& words) {
        const int32_t wordSize = WordSize(layers);
        const int64_t total = TotalBits(layers, compact);
        const int64_t usable = total - total % wordSize;
        // More bits than the largest symbol holds cannot fit at all: skip the stuffing.
        if (int64_t(bits.Size()) + eccBits > usable)
            return false;
        words = StuffedWords(bits, wordSize);
        const int64_t stuffed = int64_t(words.size()) * wordSize;
        if (stuffed + eccBits > usable)
            return false;
        if (compact && words.size() > 64)
            return false;
        return true;
    };

    std::vector<uint32_t> words;
    if (options.Layers != 0) {
        const bool compact = options.Layers < 0;
        const int32_t layers = compact ? -options.Layers : options.Layers;
        if (layers > (compact ? 4 : 32))
            throw EKorvexError("Illegal value " + std::to_string(options.Layers) + " for layers");
        if (!fits(layers, compact, words))
            throw EKorvexError(compact ? "Data to large for user specified compact layer"
                                       : "Data to large for user specified layer");
        return BuildSymbol(words, layers, compact);
    }
    for (int32_t layers = 1; layers <= 4; ++layers)
        if (fits(layers, true, words))
            return BuildSymbol(words, layers, true);
    for (int32_t layers = 4; layers <= 32; ++layers)
        if (fits(layers, false, words))
            return BuildSymbol(words, layers, false);
    throw EKorvexError("Data too large for an Aztec code");
}

} // namespace korvex
