/*
 * Builds a QR Code symbol of version 1 to 10 from a single segment in one mode. Segment writes
 * mode, count and data bits into a TBitBuffer; EncodeQRCode checks the version given or picks the
 * smallest that fits, adds terminator and pad codewords, splits them into Reed-Solomon blocks and
 * interleaves data and check words. TSymbol draws the function patterns and places the codewords
 * in two-column zigzag strips. Each candidate mask is then applied to a copy, given its format
 * bits and scored by Penalty, and the lowest score wins. TSymbol keeps a second matrix marking
 * function modules so that placement and masking leave them alone.
 */
#include "barcode/2d/qr_code.h"

#include "barcode/2d/reed_solomon.h"
#include "platform/core/errors.h"

#include <array>
#include <climits>
#include <vector>

namespace korvex {

namespace {

constexpr int32_t kMaxVersion = 10;

// ISO/IEC 18004, table 9: total codewords, and per level (L, M, Q, H) the check words of one
// block and the number of blocks, versions 1 to 10.
struct TVersionTable {
    int32_t TotalCodewords;
    std::array<int32_t, 4> CheckWordsPerBlock;
    std::array<int32_t, 4> Blocks;
};
constexpr std::array<TVersionTable, kMaxVersion> kVersions = {{
    {26, {7, 10, 13, 17}, {1, 1, 1, 1}},
    {44, {10, 16, 22, 28}, {1, 1, 1, 1}},
    {70, {15, 26, 18, 22}, {1, 1, 2, 2}},
    {100, {20, 18, 26, 16}, {1, 2, 2, 4}},
    {134, {26, 24, 18, 22}, {1, 2, 4, 4}},
    {172, {18, 16, 24, 28}, {2, 4, 4, 4}},
    {196, {20, 18, 18, 26}, {2, 4, 6, 5}},
    {242, {24, 22, 22, 26}, {2, 4, 6, 6}},
    {292, {30, 22, 20, 24}, {2, 5, 8, 8}},
    {346, {18, 26, 24, 28}, {4, 5, 8, 8}},
}};

// Annex E: centre rows/columns of the alignment patterns.
constexpr std::array<std::array<int32_t, 3>, kMaxVersion> kAlignment = {{
    {0, 0, 0},
    {6, 18, 0},
    {6, 22, 0},
    {6, 26, 0},
    {6, 30, 0},
    {6, 34, 0},
    {6, 22, 38},
    {6, 24, 42},
    {6, 26, 46},
    {6, 28, 50},
}};

// Format information level bits (table 25): L 01, M 00, Q 11, H 10.
constexpr std::array<uint32_t, 4> kLevelBits = {1, 0, 3, 2};

// Keeps bits in the order written, each value most significant bit first.
class TBitBuffer {
public:
    void Append(uint32_t value, int32_t bits) {
        for (int32_t i = bits - 1; i >= 0; --i)
            FBits.push_back(((value >> i) & 1) != 0);
    }
    size_t Size() const { return FBits.size(); }
    const std::vector<bool>& Bits() const { return FBits; }

private:
    std::vector<bool> FBits;
};

// Digits give 0 to 9, A to Z 10 to 35 and the nine symbols 36 to 44; '-' is 41.
int32_t AlphanumericValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    static constexpr std::string_view kSymbols = " $%*+-./:";
    const size_t pos = kSymbols.find(c);
    // Characters outside the 45-character set are written as the value 0.
    return pos == std::string_view::npos ? 0 : int32_t(36 + pos);
}

// Width of the character count field; among versions 1 to 10 only version 10 uses the wider fields
// of 12, 11 and 16 bits.
int32_t CountBits(TQRMode mode, int32_t version) {
    const bool large = version >= 10;
    switch (mode) {
    case TQRMode::Numeric:
        return large ? 12 : 10;
    case TQRMode::Alphanumeric:
        return large ? 11 : 9;
    case TQRMode::Byte:
        break;
    }
    return large ? 16 : 8;
}

// Total minus check words of all blocks; version 1 at level L has 26 - 7 = 19.
int32_t DataCodewords(int32_t version, TQRLevel level) {
    const TVersionTable& v = kVersions[size_t(version - 1)];
    const size_t l = size_t(level);
    return v.TotalCodewords - v.CheckWordsPerBlock[l] * v.Blocks[l];
}

// The count field width depends on the version, so the segment is rebuilt for each version tried.
TBitBuffer Segment(std::string_view data, const TQROptions& options, int32_t version) {
    TBitBuffer bits;
    // With ECI set, byte data are preceded by mode 0111 and an 8-bit designator holding the low 8
    // bits of ECI.
    if (options.Mode == TQRMode::Byte && options.ECI >= 0) {
        bits.Append(0x7, 4);
        bits.Append(uint32_t(options.ECI) & 0xFF, 8);
    }
    switch (options.Mode) {
    case TQRMode::Numeric:
        bits.Append(0x1, 4);
        bits.Append(uint32_t(data.size()), CountBits(options.Mode, version));
        // Groups of three digits take 10 bits and a final two or one take 7 or 4, i.e. n * 3 + 1;
        // "12345" is 123 in 10 bits, then 45 in 7.
        for (size_t i = 0; i < data.size(); i += 3) {
            const size_t n = std::min<size_t>(3, data.size() - i);
            uint32_t value = 0;
            for (size_t k = 0; k < n; ++k)
                value = value * 10 + uint32_t(uint8_t(data[i + k]) - uint8_t('0')) % 10;
            bits.Append(value, int32_t(n * 3 + 1));
        }
        break;
    case TQRMode::Alphanumeric:
        bits.Append(0x2, 4);
        bits.Append(uint32_t(data.size()), CountBits(options.Mode, version));
        // Pairs are written as 45 * first + second in 11 bits and a final single character in 6;
        // "AC" gives 10 * 45 + 12 = 462.
        for (size_t i = 0; i < data.size(); i += 2) {
            if (i + 1 < data.size())
                bits.Append(
                    uint32_t(AlphanumericValue(data[i]) * 45 + AlphanumericValue(data[i + 1])), 11);
            else
                bits.Append(uint32_t(AlphanumericValue(data[i])), 6);
        }
        break;
    case TQRMode::Byte:
        bits.Append(0x4, 4);
        bits.Append(uint32_t(data.size()), CountBits(options.Mode, version));
        for (char c : data)
            bits.Append(uint8_t(c), 8);
        break;
    }
    return bits;
}

// The length must fit in the count field, e.g. at most 255 bytes below version 10, and all bits,
// headers included, within the data codewords; terminator and padding are only added later as room
// allows.
bool Fits(const TBitBuffer& bits, TQRMode mode, size_t length, int32_t version, TQRLevel level) {
    const int32_t countBits = CountBits(mode, version);
    if (length >= (size_t(1) << countBits))
        return false;
    return bits.Size() <= size_t(DataCodewords(version, level)) * 8;
}

class TSymbol {
public:
    // Modules per side are 17 + 4 * version, 21 for version 1. FFunction marks each module a
    // function pattern has set.
    explicit TSymbol(int32_t version)
        : FVersion(version), FSize(17 + 4 * version), FMatrix(FSize, FSize),
          FFunction(FSize, FSize) {}

    void DrawFunctionPatterns() {
        // Timing patterns go first so the finder patterns, light separators included, overwrite
        // their ends.
        for (int32_t i = 0; i < FSize; ++i) {
            SetFunction(6, i, i % 2 == 0);
            SetFunction(i, 6, i % 2 == 0);
        }
        FinderPattern(3, 3);
        FinderPattern(FSize - 4, 3);
        FinderPattern(3, FSize - 4);
        const auto& centres = kAlignment[size_t(FVersion - 1)];
        // Versions 2 to 6 get one alignment pattern and 7 to 10 get six: every pair of centres
        // except the three corners taken by finder patterns.
        const int32_t count = FVersion == 1 ? 0 : (FVersion >= 7 ? 3 : 2);
        for (int32_t i = 0; i < count; ++i)
            for (int32_t j = 0; j < count; ++j) {
                if ((i == 0 && j == 0) || (i == 0 && j == count - 1) || (i == count - 1 && j == 0))
                    continue;
                AlignmentPattern(centres[size_t(i)], centres[size_t(j)]);
            }
        // Reserve the format areas; their contents follow the mask choice.
        DrawFormat(0);
        DrawVersion();
    }

    // Fills non-function modules in two-column strips from the right edge, alternating up and
    // down, right column before left, taking bits most significant first.
    void PlaceCodewords(const std::vector<uint8_t>& codewords) {
        size_t bit = 0;
        const size_t totalBits = codewords.size() * 8;
        for (int32_t right = FSize - 1; right >= 1; right -= 2) {
            // Column 6 holds the vertical timing pattern, so the strip there moves to columns 5
            // and 4.
            if (right == 6)
                right = 5;
            for (int32_t vert = 0; vert < FSize; ++vert)
                for (int32_t j = 0; j < 2; ++j) {
                    const int32_t x = right - j;
                    // Taken from right + 1 so the direction keeps alternating across the skipped
                    // column: for size 21, strips at 20, 16, 12, 8 and 3 go up, those at 18, 14,
                    // 10, 5 and 1 go down.
                    const bool upward = ((right + 1) & 2) == 0;
                    const int32_t y = upward ? FSize - 1 - vert : vert;
                    if (FFunction.Get(x, y))
                        continue;
                    bool dark = false;
                    if (bit < totalBits)
                        dark = ((codewords[bit >> 3] >> (7 - (bit & 7))) & 1) != 0;
                    ++bit; // remainder bits stay light
                    FMatrix.Set(x, y, dark);
                }
        }
    }

    // x is the column and y the row. Only non-function modules are inverted, and inverting twice
    // restores them.
    void ApplyMask(int32_t mask) {
        for (int32_t y = 0; y < FSize; ++y)
            for (int32_t x = 0; x < FSize; ++x) {
                if (FFunction.Get(x, y))
                    continue;
                bool invert = false;
                switch (mask) {
                case 0:
                    invert = (x + y) % 2 == 0;
                    break;
                case 1:
                    invert = y % 2 == 0;
                    break;
                case 2:
                    invert = x % 3 == 0;
                    break;
                case 3:
                    invert = (x + y) % 3 == 0;
                    break;
                case 4:
                    invert = (x / 3 + y / 2) % 2 == 0;
                    break;
                case 5:
                    invert = x * y % 2 + x * y % 3 == 0;
                    break;
                case 6:
                    invert = (x * y % 2 + x * y % 3) % 2 == 0;
                    break;
                default:
                    invert = ((x + y) % 2 + x * y % 3) % 2 == 0;
                    break;
                }
                if (invert)
                    FMatrix.Set(x, y, !FMatrix.Get(x, y));
            }
    }

    // Format information (7.9): level and mask, BCH(15,5), masked with 101010000010010.
    void DrawFormat(uint32_t levelAndMask) {
        // Ten shift-and-reduce steps by the generator 0x537 leave 10 check bits, which are placed
        // below the 5 data bits before the fixed mask is applied.
        uint32_t rem = levelAndMask;
        for (int i = 0; i < 10; ++i)
            rem = (rem << 1) ^ ((rem >> 9) * 0x537);
        const uint32_t bits = ((levelAndMask << 10) | rem) ^ 0x5412;
        auto bit = [&](int i) { return ((bits >> i) & 1) != 0; };
        // The first copy runs up column 8 and along row 8 around the top-left finder, skipping the
        // timing modules in row 6 and column 6; the second is split between row 8 at the right
        // edge (bits 0 to 7) and column 8 at the bottom (bits 8 to 14).
        for (int i = 0; i <= 5; ++i)
            SetFunction(8, i, bit(i));
        SetFunction(8, 7, bit(6));
        SetFunction(8, 8, bit(7));
        SetFunction(7, 8, bit(8));
        for (int i = 9; i < 15; ++i)
            SetFunction(14 - i, 8, bit(i));
        for (int i = 0; i < 8; ++i)
            SetFunction(FSize - 1 - i, 8, bit(i));
        for (int i = 8; i < 15; ++i)
            SetFunction(8, FSize - 15 + i, bit(i));
        SetFunction(8, FSize - 8, true); // the dark module
    }

    // Lower is better; the terms are long runs, 2 x 2 blocks, finder-like patterns and the dark
    // share. Every module is scored, function patterns and format bits included.
    int32_t Penalty() const {
        int32_t result = 0;
        // Runs of five or more in rows and columns, and finder-like patterns 1:1:3:1:1 with four
        // light modules on one side.
        for (int pass = 0; pass < 2; ++pass)
            for (int32_t a = 0; a < FSize; ++a) {
                int32_t run = 0;
                bool previous = false;
                for (int32_t b = 0; b < FSize; ++b) {
                    const bool dark = pass == 0 ? FMatrix.Get(b, a) : FMatrix.Get(a, b);
                    if (b > 0 && dark == previous) {
                        ++run;
                    } else {
                        // A run of 5 scores 3 and each further module 1, so a run of 7 scores 5.
                        if (run >= 5)
                            result += 3 + run - 5;
                        run = 1;
                    }
                    previous = dark;
                }
                if (run >= 5)
                    result += 3 + run - 5;
                // Looks for dark, light, three dark, light, dark starting at b; each match with
                // four light modules on either side scores 40.
                for (int32_t b = 0; b + 7 <= FSize; ++b) {
                    auto at = [&](int32_t k) {
                        return pass == 0 ? FMatrix.Get(b + k, a) : FMatrix.Get(a, b + k);
                    };
                    if (!(at(0) && !at(1) && at(2) && at(3) && at(4) && !at(5) && at(6)))
                        continue;
                    auto light = [&](int32_t from, int32_t to) {
                        for (int32_t k = from; k < to; ++k) {
                            if (b + k < 0 || b + k >= FSize)
                                continue; // outside the symbol counts as light
                            if (at(k))
                                return false;
                        }
                        return true;
                    };
                    if (light(-4, 0) || light(7, 11))
                        result += 40;
                }
            }
        int32_t dark = 0;
        for (int32_t y = 0; y < FSize; ++y)
            for (int32_t x = 0; x < FSize; ++x) {
                dark += FMatrix.Get(x, y) ? 1 : 0;
                if (x + 1 < FSize && y + 1 < FSize) {
                    // Each 2 x 2 square of one colour scores 3; overlapping squares count
                    // separately.
                    const bool c = FMatrix.Get(x, y);
                    if (c == FMatrix.Get(x + 1, y) && c == FMatrix.Get(x, y + 1) &&
                        c == FMatrix.Get(x + 1, y + 1))
                        result += 3;
                }
            }
        const int32_t total = FSize * FSize;
        // The dark share's distance from 50 % in steps of 5 %, rounded up, less one; 260 dark of
        // 441 gives ceil(790 / 441) - 1 = 1, so 10 points.
        const int32_t k = (std::abs(dark * 20 - total * 10) + total - 1) / total - 1;
        result += std::max(0, k) * 10;
        return result;
    }

    const TModuleMatrix& Matrix() const { return FMatrix; }

private:
    void SetFunction(int32_t x, int32_t y, bool dark) {
        FMatrix.Set(x, y, dark);
        FFunction.Set(x, y, true);
    }
    // Rings by Chebyshev distance d from the centre: dark 3 x 3 core (d 0 and 1), light ring at 2,
    // dark ring at 3, light separator at 4; parts outside the symbol are clipped.
    void FinderPattern(int32_t cx, int32_t cy) {
        for (int32_t dy = -4; dy <= 4; ++dy)
            for (int32_t dx = -4; dx <= 4; ++dx) {
                const int32_t x = cx + dx, y = cy + dy;
                if (x < 0 || y < 0 || x >= FSize || y >= FSize)
                    continue;
                const int32_t d = std::max(std::abs(dx), std::abs(dy));
                SetFunction(x, y, d != 2 && d != 4);
            }
    }
    // Dark centre and outer ring with a light ring between; no clipping since the centres from the
    // table lie at least 6 modules from each edge.
    void AlignmentPattern(int32_t cx, int32_t cy) {
        for (int32_t dy = -2; dy <= 2; ++dy)
            for (int32_t dx = -2; dx <= 2; ++dx)
                SetFunction(cx + dx, cy + dy, std::max(std::abs(dx), std::abs(dy)) != 1);
    }
    // Version information (7.10), versions 7 and up: BCH(18,6).
    void DrawVersion() {
        if (FVersion < 7)
            return;
        // 12 check bits from the generator 0x1F25 below the 6 version bits give 18 bits, each
        // written twice: in a block 3 columns wide and 6 rows high at the top right, and mirrored
        // at the bottom left.
        uint32_t rem = uint32_t(FVersion);
        for (int i = 0; i < 12; ++i)
            rem = (rem << 1) ^ ((rem >> 11) * 0x1F25);
        const uint32_t bits = (uint32_t(FVersion) << 12) | rem;
        for (int i = 0; i < 18; ++i) {
            const bool dark = ((bits >> i) & 1) != 0;
            const int32_t a = FSize - 11 + i % 3, b = i / 3;
            SetFunction(a, b, dark);
            SetFunction(b, a, dark);
        }
    }

    int32_t FVersion;
    int32_t FSize;
    TModuleMatrix FMatrix;
    TModuleMatrix FFunction;
};

} // namespace

TModuleMatrix EncodeQRCode(std::string_view data, const TQROptions& options) {
    // Versions above 10 are rejected; 0 or a negative Version asks for the smallest version that
    // fits.
    if (options.Version > kMaxVersion)
        throw EKorvexError("QRCode: Code Version not supported.");
    int32_t version = options.Version;
    TBitBuffer bits;
    if (version > 0) {
        bits = Segment(data, options, version);
        if (!Fits(bits, options.Mode, data.size(), version, options.Level))
            throw EKorvexError("QRCode: Insufficient Code Version/ECC Level");
    } else {
        // Versions are tried in ascending order, so the first fit is the smallest; the loop ends
        // at 11 when none fits.
        for (version = 1; version <= kMaxVersion; ++version) {
            bits = Segment(data, options, version);
            if (Fits(bits, options.Mode, data.size(), version, options.Level))
                break;
        }
        if (version > kMaxVersion)
            throw EKorvexError("QRCode: Code Version not supported.");
    }

    // Terminator, byte alignment and the pad codewords 11101100 00010001 (7.4.10).
    const size_t capacity = size_t(DataCodewords(version, options.Level)) * 8;
    // Up to four zero bits as terminator, fewer when less room is left, then zeros up to a byte
    // boundary.
    bits.Append(0, int32_t(std::min<size_t>(4, capacity - bits.Size())));
    bits.Append(0, int32_t((8 - bits.Size() % 8) % 8));
    // Pad bytes alternate 0xEC and 0x11; XOR with both switches from one to the other.
    for (uint32_t pad = 0xEC; bits.Size() < capacity; pad ^= 0xEC ^ 0x11)
        bits.Append(pad, 8);
    // Packs the bits into capacity / 8 codewords, most significant bit first.
    std::vector<uint32_t> dataWords(capacity / 8, 0);
    for (size_t i = 0; i < bits.Size(); ++i)
        if (bits.Bits()[i])
            dataWords[i / 8] |= 1u << (7 - i % 8);

    // Blocks: the short ones first, the long ones one data codeword longer (7.5.2), then
    // interleaved codeword by codeword.
    const TVersionTable& table = kVersions[size_t(version - 1)];
    const int32_t blocks = table.Blocks[size_t(options.Level)];
    const int32_t checkWords = table.CheckWordsPerBlock[size_t(options.Level)];
    // The last longBlocks blocks carry one more data word; version 5 at level Q has 134 - 4 * 18 =
    // 62 data words in 4 blocks of 15, 15, 16 and 16.
    const int32_t shortData = int32_t(dataWords.size()) / blocks;
    const int32_t longBlocks = int32_t(dataWords.size()) % blocks;
    static const TGaloisField field(8, 0x11D);
    std::vector<std::vector<uint32_t>> blockData, blockCheck;
    size_t offset = 0;
    for (int32_t b = 0; b < blocks; ++b) {
        const size_t length = size_t(shortData + (b >= blocks - longBlocks ? 1 : 0));
        std::vector<uint32_t> words(dataWords.begin() + long(offset),
                                    dataWords.begin() + long(offset + length));
        offset += length;
        blockCheck.push_back(field.CheckWords(words, checkWords, 0));
        blockData.push_back(std::move(words));
    }
    std::vector<uint8_t> codewords;
    // Takes word i of every block in turn; at i == shortData only the long blocks still have a
    // word. The check words follow, interleaved the same way.
    for (int32_t i = 0; i <= shortData; ++i)
        for (const auto& words : blockData)
            if (size_t(i) < words.size())
                codewords.push_back(uint8_t(words[size_t(i)]));
    for (int32_t i = 0; i < checkWords; ++i)
        for (const auto& words : blockCheck)
            codewords.push_back(uint8_t(words[size_t(i)]));

    // Function patterns and data are placed once; each mask works on a copy of this symbol.
    TSymbol base(version);
    base.DrawFunctionPatterns();
    base.PlaceCodewords(codewords);
    const uint32_t level = kLevelBits[size_t(options.Level)];
    TModuleMatrix best;
    int32_t bestPenalty = INT32_MAX;
    for (int32_t mask = 0; mask < 8; ++mask) {
        // A Mask from 0 to 7 evaluates just that mask; a negative one tries all eight.
        if (options.Mask >= 0 && mask != options.Mask)
            continue;
        TSymbol symbol = base;
        symbol.ApplyMask(mask);
        // Format bits are drawn after masking, being function modules they are never masked, and
        // before scoring so Penalty sees them; the field is 2 level bits followed by 3 mask bits.
        symbol.DrawFormat(level << 3 | uint32_t(mask));
        const int32_t penalty = symbol.Penalty();
        // Strict comparison keeps the lowest mask number on a tie.
        if (penalty < bestPenalty) {
            bestPenalty = penalty;
            best = symbol.Matrix();
        }
    }
    return best;
}

} // namespace korvex
