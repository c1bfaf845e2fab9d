/*
 * Turns bytes into a Data Matrix ECC 200 symbol. DataMatrixCodewords converts the text into
 * codewords in one encodation, or in Auto mode keeps the shortest of those that succeed.
 * EncodeDataMatrix checks the length, then picks an entry of kSizes: the exact requested size, or
 * the first entry that holds the codewords. It hands that entry to BuildSymbol, which pads to the
 * entry's capacity, adds Reed-Solomon check words per interleaved block, lets TPlacement lay the
 * bits into the mapping matrix and frames each data region with its finder pattern. Failures are
 * gathered as texts and thrown together as one EKorvexError.
 */
#include "barcode/2d/data_matrix.h"

#include "barcode/2d/reed_solomon.h"
#include "platform/core/errors.h"
#include "platform/core/text.h"

#include <array>
#include <optional>

namespace korvex {

namespace {

// ISO/IEC 16022, table 7: the ECC 200 symbols. Rows and columns include the finder pattern;
// regions are counted per direction, data words and check words are totals, interleaved over
// `Blocks` blocks.
struct TSymbolSize {
    // Full symbol size in modules, finder included; for the rectangular symbols Rows is the
    // smaller one, e.g. 8 x 18.
    int32_t Rows, Columns;
    int32_t RegionRows, RegionColumns; // data region size in modules
    // Data regions per direction; the mapping matrix is RegionRows * RegionsVertical by
    // RegionColumns * RegionsHorizontal, e.g. 14 * 2 = 28 each way for 32 x 32.
    int32_t RegionsVertical, RegionsHorizontal;
    // Totals over the whole symbol; CheckWords divides evenly by Blocks in every entry, e.g. 620 /
    // 10 = 62 check words per block for 144 x 144.
    int32_t DataWords, CheckWords, Blocks;
};
// Entries are ordered by non-decreasing DataWords, so the search in EncodeDataMatrix that takes
// the first entry able to hold the codewords gets the smallest capacity. Squares and rectangles
// are mixed, which is why a search without Square can land on a rectangle.
constexpr std::array<TSymbolSize, 30> kSizes = {{
    {10, 10, 8, 8, 1, 1, 3, 5, 1},          {12, 12, 10, 10, 1, 1, 5, 7, 1},
    {8, 18, 6, 16, 1, 1, 5, 7, 1},          {14, 14, 12, 12, 1, 1, 8, 10, 1},
    {8, 32, 6, 14, 1, 2, 10, 11, 1},        {16, 16, 14, 14, 1, 1, 12, 12, 1},
    {12, 26, 10, 24, 1, 1, 16, 14, 1},      {18, 18, 16, 16, 1, 1, 18, 14, 1},
    {20, 20, 18, 18, 1, 1, 22, 18, 1},      {12, 36, 10, 16, 1, 2, 22, 18, 1},
    {22, 22, 20, 20, 1, 1, 30, 20, 1},      {16, 36, 14, 16, 1, 2, 32, 24, 1},
    {24, 24, 22, 22, 1, 1, 36, 24, 1},      {26, 26, 24, 24, 1, 1, 44, 28, 1},
    {16, 48, 14, 22, 1, 2, 49, 28, 1},      {32, 32, 14, 14, 2, 2, 62, 36, 1},
    {36, 36, 16, 16, 2, 2, 86, 42, 1},      {40, 40, 18, 18, 2, 2, 114, 48, 1},
    {44, 44, 20, 20, 2, 2, 144, 56, 1},     {48, 48, 22, 22, 2, 2, 174, 68, 1},
    {52, 52, 24, 24, 2, 2, 204, 84, 2},     {64, 64, 14, 14, 4, 4, 280, 112, 2},
    {72, 72, 16, 16, 4, 4, 368, 144, 4},    {80, 80, 18, 18, 4, 4, 456, 192, 4},
    {88, 88, 20, 20, 4, 4, 576, 224, 4},    {96, 96, 22, 22, 4, 4, 696, 272, 4},
    {104, 104, 24, 24, 4, 4, 816, 336, 6},  {120, 120, 18, 18, 6, 6, 1050, 408, 6},
    {132, 132, 20, 20, 6, 6, 1304, 496, 8}, {144, 144, 22, 22, 6, 6, 1558, 620, 10},
}};

bool IsDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}

// Emits one or two ASCII-encodation codewords and advances i past what it consumed. Two digits in
// a row become one codeword, 130 plus their value ("42" gives 172). A byte above 127 becomes the
// upper shift followed by the byte minus 127. Any other byte becomes the byte plus 1 ("A", 65,
// gives 66).
void AppendAscii(std::string_view data, size_t& i, std::vector<uint8_t>& out) {
    const uint8_t c = uint8_t(data[i]);
    if (IsDigit(c) && i + 1 < data.size() && IsDigit(uint8_t(data[i + 1]))) {
        out.push_back(uint8_t(130 + (c - '0') * 10 + (uint8_t(data[i + 1]) - '0')));
        i += 2;
        return;
    }
    if (c >= 128) {
        out.push_back(235); // upper shift
        out.push_back(uint8_t(c - 128 + 1));
    } else {
        out.push_back(uint8_t(c + 1));
    }
    ++i;
}

// Never returns an empty list for non-empty input, since each step pushes at least one codeword.
std::vector<uint8_t> EncodeAscii(std::string_view data) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < data.size();)
        AppendAscii(data, i, out);
    return out;
}

// Codewords given by hand: bytes above 127 are codewords as they stand, except the byte after an
// upper shift (235), which is the shifted character.
std::vector<uint8_t> EncodeAsciiManual(std::string_view data) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < data.size();) {
        const uint8_t c = uint8_t(data[i]);
        // A 235 with a byte after it is an explicit upper shift: that byte's low seven bits plus 1
        // are written, so 235 then 0xC1 gives 235, 66. A 235 at the very end falls through and is
        // copied as a plain codeword.
        if (c == 235 && i + 1 < data.size()) {
            out.push_back(235);
            out.push_back(uint8_t((uint8_t(data[i + 1]) & 0x7F) + 1));
            i += 2;
        } else if (c >= 128) {
            out.push_back(c);
            ++i;
        } else {
            // Bytes below 128 go through the normal ASCII rules, digit pairs included.
            AppendAscii(data, i, out);
        }
    }
    return out;
}

// C40 and Text values of one character (5.2.5, tables C.1 and C.2): shift sets 1 to 3 and the
// upper shift for characters above 127.
void C40Values(uint8_t c, bool text, std::vector<uint8_t>& values) {
    // Bytes above 127 are prefixed with shift 2 and the upper shift value 30, then encoded as the
    // byte minus 128; in C40, 193 gives 1, 30, 14.
    if (c >= 128) {
        values.push_back(1);  // shift 2
        values.push_back(30); // upper shift
        c = uint8_t(c - 128);
    }
    if (c == ' ') {
        values.push_back(3);
    } else if (IsDigit(c)) {
        values.push_back(uint8_t(c - '0' + 4));
    } else if (c >= 'A' && c <= 'Z') {
        if (text) {
            values.push_back(2);
            values.push_back(uint8_t(c - 'A' + 1));
        } else {
            values.push_back(uint8_t(c - 'A' + 14));
        }
    } else if (c >= 'a' && c <= 'z') {
        if (text) {
            values.push_back(uint8_t(c - 'a' + 14));
        } else {
            values.push_back(2);
            values.push_back(uint8_t(c - 'a' + 1));
        }
    } else if (c < 32) {
        values.push_back(0);
        values.push_back(c);
    } else if (c <= 47) {
        values.push_back(1);
        values.push_back(uint8_t(c - 33));
    } else if (c <= 64) {
        values.push_back(1);
        values.push_back(uint8_t(c - 58 + 15));
    } else if (c <= 95) {
        values.push_back(1);
        values.push_back(uint8_t(c - 91 + 22));
    } else if (c == 96) {
        values.push_back(2);
        values.push_back(0);
    } else if (c <= 122) {
        // unreachable: letters handled above
        values.push_back(2);
        values.push_back(0);
    } else {
        values.push_back(2);
        values.push_back(uint8_t(c - 123 + 27));
    }
}

// X12 accepts only CR, '*', '>', space, digits (4..13) and upper-case letters (14..39). Any other
// byte yields no value and fails the whole encodation.
std::optional<uint8_t> X12Value(uint8_t c) {
    if (c == 13)
        return 0;
    if (c == '*')
        return 1;
    if (c == '>')
        return 2;
    if (c == ' ')
        return 3;
    if (IsDigit(c))
        return uint8_t(c - '0' + 4);
    if (c >= 'A' && c <= 'Z')
        return uint8_t(c - 'A' + 14);
    return std::nullopt;
}

// Triplets of C40, Text or X12 values packed into codeword pairs; the characters that do not
// complete a triplet at the end are written in ASCII after the unlatch.
std::vector<uint8_t> EncodeTriplets(std::string_view data, TDataMatrixEncodation encodation,
                                    std::vector<std::string>& errors) {
    // Latch codewords: 230 for C40, 239 for Text, 238 for X12.
    const uint8_t latch = encodation == TDataMatrixEncodation::C40    ? 230
                          : encodation == TDataMatrixEncodation::Text ? 239
                                                                      : 238;
    std::vector<uint8_t> values;
    std::vector<size_t> endOfChar; // values count after each character
    for (char ch : data) {
        const uint8_t c = uint8_t(ch);
        if (encodation == TDataMatrixEncodation::X12) {
            const auto v = X12Value(c);
            // One byte X12 cannot take ends the attempt with an empty result and an error; in Auto
            // mode that candidate is then discarded.
            if (!v) {
                errors.push_back("Cannot encode char " + std::string(1, ch) + " in X12");
                return {};
            }
            values.push_back(*v);
        } else {
            C40Values(c, encodation == TDataMatrixEncodation::Text, values);
        }
        endOfChar.push_back(values.size());
    }
    // Drops trailing characters until the value count is a multiple of 3, so no character's values
    // straddle the last full triplet. With C40 "ABCD" (one value each) the counts are 1, 2, 3, 4;
    // chars stops at 3, and "D" goes out in ASCII after the unlatch.
    size_t chars = endOfChar.size();
    while (chars > 0 && endOfChar[chars - 1] % 3 != 0)
        --chars;
    const size_t used = chars == 0 ? 0 : endOfChar[chars - 1];
    std::vector<uint8_t> out{latch};
    for (size_t i = 0; i < used; i += 3) {
        // Each triplet packs as 1600a + 40b + c + 1 into two bytes, high byte first; with values
        // of at most 39 the result stays below 65536. Example: "ABC" in C40 gives 14, 15, 16, so
        // 22400 + 600 + 16 + 1 = 23017, written as 89, 233.
        const uint32_t v = 1600u * values[i] + 40u * values[i + 1] + values[i + 2] + 1;
        out.push_back(uint8_t(v >> 8));
        out.push_back(uint8_t(v & 0xFF));
    }
    // The unlatch 254 is always written, even with no ASCII tail; FitInto may later remove it when
    // it is the one codeword too many.
    out.push_back(254);
    for (size_t i = chars; i < data.size();)
        AppendAscii(data, i, out);
    return out;
}

std::vector<uint8_t> EncodeEdifact(std::string_view data, std::vector<std::string>& errors) {
    std::vector<uint8_t> values;
    for (char ch : data) {
        const uint8_t c = uint8_t(ch);
        // EDIFACT takes only bytes 32..94, whose low six bits then identify the character, e.g.
        // 'A' (65) gives 1 and '0' (48) gives 48.
        if (c < 32 || c > 94) {
            errors.push_back("Could not encode " + Cp1252ToUtf8(data) + ", this should not happen");
            return {};
        }
        values.push_back(uint8_t(c & 0x3F));
    }
    values.push_back(31); // unlatch
    std::vector<uint8_t> out{240};
    uint32_t buffer = 0;
    int32_t bits = 0;
    // The 6-bit values are packed most significant bit first. Bits shifted out of the top of
    // buffer are not needed, because only the lowest bits not yet written are read. Four values
    // make exactly three bytes.
    for (uint8_t v : values) {
        buffer = (buffer << 6) | v;
        bits += 6;
        while (bits >= 8) {
            out.push_back(uint8_t(buffer >> (bits - 8)));
            bits -= 8;
        }
    }
    // Leftover bits are left-aligned in one last byte with zeros below them.
    if (bits > 0)
        out.push_back(uint8_t(buffer << (8 - bits)));
    return out;
}

std::vector<uint8_t> EncodeBase256(std::string_view data) {
    std::vector<uint8_t> out{231};
    // Length field: up to 249 takes one byte, otherwise two bytes, 249 + length / 250 and length %
    // 250; so 600 bytes give 251, 100.
    if (data.size() <= 249) {
        out.push_back(uint8_t(data.size()));
    } else {
        out.push_back(uint8_t(249 + data.size() / 250));
        out.push_back(uint8_t(data.size() % 250));
    }
    out.insert(out.end(), data.begin(), data.end());
    // The 255-state randomising of everything after the latch (annex B.1).
    for (size_t i = 1; i < out.size(); ++i) {
        // position counts from 1 at the latch, so the length byte sits at position 2 and gets 149
        // * 2 % 255 + 1 = 44 added; a length of 5 becomes 49.
        const uint32_t position = uint32_t(i + 1);
        const uint32_t value = out[i] + ((149 * position) % 255) + 1;
        out[i] = uint8_t(value <= 255 ? value : value - 256);
    }
    return out;
}

// Places the codewords into the mapping matrix (annex F), returning it without finder patterns.
class TPlacement {
public:
    // Every cell starts at -1, which marks it unfilled for the placement walk and for the corner
    // fill.
    TPlacement(int32_t rows, int32_t columns)
        : FRows(rows), FColumns(columns), FCells(size_t(rows * columns), -1) {}

    // FWords points at the caller's codewords and is used only during this call. The walk starts
    // at row 4, column 0 and moves diagonally: up-right, then a step over, then down-left. It
    // places an 8-module Utah shape at each unfilled position in range. The four corner shapes are
    // taken only at the positions and column counts tested below, each using the next codeword.
    void Place(const std::vector<uint8_t>& codewords) {
        FWords = &codewords;
        int32_t chr = 0, row = 4, col = 0;
        do {
            if (row == FRows && col == 0)
                Corner1(chr++);
            if (row == FRows - 2 && col == 0 && FColumns % 4 != 0)
                Corner2(chr++);
            if (row == FRows - 2 && col == 0 && FColumns % 8 == 4)
                Corner3(chr++);
            if (row == FRows + 4 && col == 2 && FColumns % 8 == 0)
                Corner4(chr++);
            do {
                if (row < FRows && col >= 0 && Cell(row, col) < 0)
                    Utah(row, col, chr++);
                row -= 2;
                col += 2;
            } while (row >= 0 && col < FColumns);
            row += 1;
            col += 3;
            do {
                if (row >= 0 && col < FColumns && Cell(row, col) < 0)
                    Utah(row, col, chr++);
                row += 2;
                col -= 2;
            } while (row < FRows && col >= 0);
            row += 3;
            col += 1;
        } while (row < FRows || col < FColumns);
        // An unfilled corner gets the fixed pattern.
        if (Cell(FRows - 1, FColumns - 1) < 0) {
            Cell(FRows - 1, FColumns - 1) = 1;
            Cell(FRows - 2, FColumns - 2) = 1;
            Cell(FRows - 1, FColumns - 2) = 0;
            Cell(FRows - 2, FColumns - 1) = 0;
        }
    }

    // Cells still at -1 count as light.
    bool Dark(int32_t row, int32_t col) const { return FCells[size_t(row * FColumns + col)] > 0; }

private:
    int8_t& Cell(int32_t row, int32_t col) { return FCells[size_t(row * FColumns + col)]; }

    // Positions off the top or left wrap to the opposite edge with the offsets the mapping rules
    // give, and anything still outside after wrapping is dropped. bit 1 is the codeword's most
    // significant bit, and a codeword index past the end of the list reads as 0.
    void Module(int32_t row, int32_t col, int32_t chr, int32_t bit) {
        if (row < 0) {
            row += FRows;
            col += 4 - ((FRows + 4) % 8);
        }
        if (col < 0) {
            col += FColumns;
            row += 4 - ((FColumns + 4) % 8);
        }
        if (row < 0 || row >= FRows || col < 0 || col >= FColumns)
            return;
        const uint8_t word = size_t(chr) < FWords->size() ? (*FWords)[size_t(chr)] : 0;
        Cell(row, col) = int8_t(((word >> (8 - bit)) & 1) != 0 ? 1 : 0);
    }
    // (row, col) receives bit 8; the other seven bits fill the block of two columns to the left
    // and two rows above it.
    void Utah(int32_t row, int32_t col, int32_t chr) {
        Module(row - 2, col - 2, chr, 1);
        Module(row - 2, col - 1, chr, 2);
        Module(row - 1, col - 2, chr, 3);
        Module(row - 1, col - 1, chr, 4);
        Module(row - 1, col, chr, 5);
        Module(row, col - 2, chr, 6);
        Module(row, col - 1, chr, 7);
        Module(row, col, chr, 8);
    }
    // The corner shapes split one codeword between the left edge and the top or right edge. Place
    // picks each one from the walk position, the row count and FColumns modulo 4 or 8.
    void Corner1(int32_t chr) {
        Module(FRows - 1, 0, chr, 1);
        Module(FRows - 1, 1, chr, 2);
        Module(FRows - 1, 2, chr, 3);
        Module(0, FColumns - 2, chr, 4);
        Module(0, FColumns - 1, chr, 5);
        Module(1, FColumns - 1, chr, 6);
        Module(2, FColumns - 1, chr, 7);
        Module(3, FColumns - 1, chr, 8);
    }
    void Corner2(int32_t chr) {
        Module(FRows - 3, 0, chr, 1);
        Module(FRows - 2, 0, chr, 2);
        Module(FRows - 1, 0, chr, 3);
        Module(0, FColumns - 4, chr, 4);
        Module(0, FColumns - 3, chr, 5);
        Module(0, FColumns - 2, chr, 6);
        Module(0, FColumns - 1, chr, 7);
        Module(1, FColumns - 1, chr, 8);
    }
    void Corner3(int32_t chr) {
        Module(FRows - 3, 0, chr, 1);
        Module(FRows - 2, 0, chr, 2);
        Module(FRows - 1, 0, chr, 3);
        Module(0, FColumns - 2, chr, 4);
        Module(0, FColumns - 1, chr, 5);
        Module(1, FColumns - 1, chr, 6);
        Module(2, FColumns - 1, chr, 7);
        Module(3, FColumns - 1, chr, 8);
    }
    void Corner4(int32_t chr) {
        Module(FRows - 1, 0, chr, 1);
        Module(FRows - 1, FColumns - 1, chr, 2);
        Module(0, FColumns - 3, chr, 3);
        Module(0, FColumns - 2, chr, 4);
        Module(0, FColumns - 1, chr, 5);
        Module(1, FColumns - 3, chr, 6);
        Module(1, FColumns - 2, chr, 7);
        Module(1, FColumns - 1, chr, 8);
    }

    int32_t FRows, FColumns;
    std::vector<int8_t> FCells;
    const std::vector<uint8_t>* FWords = nullptr;
};

// Takes words by value because padding appends to it. The first pad is 129; each later pad at
// 1-based position p is 129 + (149p mod 253) + 1, less 254 when above 254. Example: with one
// codeword and a capacity of 3, 129 is appended, then p = 3 gives 129 + 194 + 1 = 324, written as
// 70.
TModuleMatrix BuildSymbol(const TSymbolSize& size, std::vector<uint8_t> words) {
    // Pad (5.2.3): 129, then the 253-state randomised pad codewords.
    if (int32_t(words.size()) < size.DataWords)
        words.push_back(129);
    while (int32_t(words.size()) < size.DataWords) {
        const uint32_t position = uint32_t(words.size() + 1);
        uint32_t value = 129 + ((149 * position) % 253) + 1;
        if (value > 254)
            value -= 254;
        words.push_back(uint8_t(value));
    }
    // Check words per interleaved block; block b holds every Blocks-th codeword from b.
    static const TGaloisField field(8, 0x12D);
    const int32_t blocks = size.Blocks;
    const int32_t checkPerBlock = size.CheckWords / blocks;
    std::vector<uint8_t> all(words);
    all.resize(size_t(size.DataWords + size.CheckWords), 0);
    // Block b takes data words b, b + Blocks and so on; for 144 x 144, with 1558 words in 10
    // blocks, blocks 0..7 get 156 words and blocks 8..9 get 155. Check word k of block b goes to
    // DataWords + b + k * Blocks, interleaving check words the same way as data.
    for (int32_t b = 0; b < blocks; ++b) {
        std::vector<uint32_t> blockData;
        for (int32_t i = b; i < size.DataWords; i += blocks)
            blockData.push_back(words[size_t(i)]);
        const auto check = field.CheckWords(blockData, checkPerBlock, 1);
        for (int32_t k = 0; k < checkPerBlock; ++k)
            all[size_t(size.DataWords + b + k * blocks)] = uint8_t(check[size_t(k)]);
    }

    const int32_t mappingRows = size.RegionRows * size.RegionsVertical;
    const int32_t mappingColumns = size.RegionColumns * size.RegionsHorizontal;
    TPlacement placement(mappingRows, mappingColumns);
    placement.Place(all);

    // TModuleMatrix takes columns first, then rows.
    TModuleMatrix matrix(size.Columns, size.Rows);
    for (int32_t ry = 0; ry < size.RegionsVertical; ++ry)
        for (int32_t rx = 0; rx < size.RegionsHorizontal; ++rx) {
            // Each region owns RegionRows + 2 rows and RegionColumns + 2 columns: its data framed
            // by its own finder on all four sides.
            const int32_t top = ry * (size.RegionRows + 2);
            const int32_t left = rx * (size.RegionColumns + 2);
            // Finder: solid left column and bottom row, alternating top row and right column.
            for (int32_t y = 0; y < size.RegionRows + 2; ++y) {
                matrix.Set(left, top + y, true);
                matrix.Set(left + size.RegionColumns + 1, top + y, y % 2 == 1);
            }
            for (int32_t x = 0; x < size.RegionColumns + 2; ++x) {
                matrix.Set(left + x, top + size.RegionRows + 1, true);
                matrix.Set(left + x, top, x % 2 == 0);
            }
            // Region (rx, ry) shows its slice of the mapping matrix, offset by one module past its
            // left and top finder lines.
            for (int32_t y = 0; y < size.RegionRows; ++y)
                for (int32_t x = 0; x < size.RegionColumns; ++x)
                    matrix.Set(
                        left + 1 + x, top + 1 + y,
                        placement.Dark(ry * size.RegionRows + y, rx * size.RegionColumns + x));
        }
    return matrix;
}

// Columns first: the 12-row, 36-column entry reads "36x12".
std::string SizeText(int32_t columns, int32_t rows) {
    return IntToStr(columns) + "x" + IntToStr(rows);
}

std::string JoinErrors(const std::vector<std::string>& errors) {
    std::string text = "Barcode Creation Error: ";
    for (size_t i = 0; i < errors.size(); ++i)
        text += (i ? ", " : "") + errors[i];
    return text;
}

// Fits `words` into `size`: the trailing unlatch of C40, Text and X12 may be left out when the
// symbol ends right after the last triplet.
std::optional<std::vector<uint8_t>> FitInto(const TSymbolSize& size,
                                            const std::vector<uint8_t>& words) {
    if (int32_t(words.size()) <= size.DataWords)
        return words;
    // C40, Text and X12 are recognised by their latch codeword in first position.
    const bool triplets = words[0] == 230 || words[0] == 239 || words[0] == 238;
    // Only a trailing 254 may go, and only when the list is exactly one codeword over. C40 "ABC"
    // gives 230, 89, 233, 254: four words, which fit the 3 data words of 10 x 10 as 230, 89, 233.
    if (triplets && int32_t(words.size()) == size.DataWords + 1 && words.back() == 254)
        return std::vector<uint8_t>(words.begin(), words.end() - 1);
    return std::nullopt;
}

} // namespace

std::vector<uint8_t> DataMatrixCodewords(std::string_view data, TDataMatrixEncodation encodation,
                                         std::vector<std::string>& errors) {
    switch (encodation) {
    case TDataMatrixEncodation::ASCII:
        return EncodeAscii(data);
    case TDataMatrixEncodation::ASCIIManual:
        return EncodeAsciiManual(data);
    case TDataMatrixEncodation::C40:
    case TDataMatrixEncodation::Text:
    case TDataMatrixEncodation::X12:
        return EncodeTriplets(data, encodation, errors);
    case TDataMatrixEncodation::EDIFACT:
        return EncodeEdifact(data, errors);
    case TDataMatrixEncodation::Base256:
        return EncodeBase256(data);
    case TDataMatrixEncodation::Auto:
        break;
    }
    // The shortest of the encodations that can take the whole text.
    std::vector<uint8_t> best = EncodeAscii(data);
    // Each candidate runs with its own error list. It replaces the best only when it succeeded, is
    // non-empty and is strictly shorter, so ties keep ASCII or the earlier candidate. "123456"
    // stays ASCII with 3 codewords, while C40 needs 6.
    for (auto candidate :
         {TDataMatrixEncodation::C40, TDataMatrixEncodation::Text, TDataMatrixEncodation::X12,
          TDataMatrixEncodation::EDIFACT, TDataMatrixEncodation::Base256}) {
        std::vector<std::string> ignored;
        auto words = DataMatrixCodewords(data, candidate, ignored);
        if (ignored.empty() && !words.empty() && words.size() < best.size())
            best = std::move(words);
    }
    return best;
}

TModuleMatrix EncodeDataMatrix(std::string_view data, const TDataMatrixOptions& options) {
    std::vector<std::string> errors;
    // Empty input is refused before any encodation runs.
    if (data.empty()) {
        errors.push_back("Encoding string too short");
        throw EKorvexError(JoinErrors(errors));
    }
    const std::vector<uint8_t> words = DataMatrixCodewords(data, options.Encodation, errors);
    if (!errors.empty())
        throw EKorvexError(JoinErrors(errors));
    if (words.empty()) {
        errors.push_back("EncMake: No Length");
        throw EKorvexError(JoinErrors(errors));
    }
    // More codewords than the largest symbol's 1558 data words can never fit, even after FitInto
    // drops an unlatch.
    if (words.size() > size_t(kSizes.back().DataWords)) {
        errors.push_back("EncMake: Invalid Length (too long)");
        throw EKorvexError(JoinErrors(errors));
    }

    // A requested size must match an entry's Columns and Rows exactly. With only one of them set,
    // the other is 0, no entry matches and Invalid Size is raised. Square plays no part here.
    if (options.Columns > 0 || options.Rows > 0) {
        for (const TSymbolSize& size : kSizes)
            if (size.Columns == options.Columns && size.Rows == options.Rows) {
                if (auto fitted = FitInto(size, words))
                    return BuildSymbol(size, *fitted);
                errors.push_back("Barcode too long for " + SizeText(size.Columns, size.Rows));
                throw EKorvexError(JoinErrors(errors));
            }
        errors.push_back("Invalid Size " + SizeText(options.Columns, options.Rows));
        throw EKorvexError(JoinErrors(errors));
    }
    // Otherwise the first entry that holds the codewords wins: 10 codewords pick 8 rows x 32
    // columns, or 16 x 16 when Square skips the rectangles.
    for (const TSymbolSize& size : kSizes) {
        if (options.Square && size.Rows != size.Columns)
            continue;
        if (auto fitted = FitInto(size, words))
            return BuildSymbol(size, *fitted);
    }
    errors.push_back("Cannot find suitable size, encode error");
    throw EKorvexError(JoinErrors(errors));
}

} // namespace korvex
