#pragma once

#include "barcode/draw_barcode.h"

#include <string>
#include <string_view>
#include <vector>

namespace korvex {

// Appends the columns of a pixel row. A narrow module is `narrow` columns of its character, a
// wide one `wide` columns; explicit runs are written with Pixels. The row grows as needed up to
// kMaxRowColumns; what would go beyond is not written and Overflow() tells.
class TRowWriter {
public:
    static constexpr size_t kMaxRowColumns = 1 << 22;

    TRowWriter(std::string& row, int32_t narrow, int32_t wide)
        : FRow(row), FNarrow(narrow < 0 ? 0 : narrow), FWide(wide < 0 ? 0 : wide) {}

    void Narrow(char c) { Pixels(c, FNarrow); }
    void Wide(char c) { Pixels(c, FWide); }
    void Pixels(char c, int32_t count) {
        if (count <= 0)
            return;
        if (FOverflow || size_t(count) > kMaxRowColumns - FRow.size()) {
            FOverflow = true;
            return;
        }
        FRow.append(size_t(count), c);
    }
    bool Overflow() const { return FOverflow; }
    // One narrow module per character of `modules` ("1" bar, "0" space).
    void Modules(std::string_view modules) {
        for (char c : modules)
            Narrow(c);
    }
    int32_t NarrowWidth() const { return FNarrow; }

private:
    std::string& FRow;
    int32_t FNarrow;
    int32_t FWide;
    bool FOverflow = false;
};

// The outcome of encoding one symbol. Ok false means the data broke a Code 128 rule; Message
// then says which. Data the symbology cannot hold otherwise yields an empty row and Ok true.
struct TEncodeResult {
    bool Ok = true;
    std::string Message;
};

// Check digit of the GS1 modulo-10 scheme (weights 3 and 1 from the rightmost digit).
int32_t Gs1CheckDigit(std::string_view digits);
// The eleven-digit UPC-A form of six UPC-E digits (number system 0); empty when not six digits.
std::string UpcEToUpcA(std::string_view six);
// Interleaved 2 of 5 check digit: weights 3, 1, 3, ... from the first digit.
int32_t Int2of5CheckDigit(std::string_view digits);
// MSI modulo-10 (Luhn) check digit.
int32_t MsiCheckDigit(std::string_view digits);
// Postnet check digit: the smallest number bringing the digit sum to a multiple of 10.
int32_t PostnetCheckDigit(std::string_view digits);

// Element patterns of the symbologies' standards: Code 128 bar and space widths in modules
// (values 0 to 105, 106 the stop), Code 39 and Codabar elements as 'n' narrow and 'w' wide,
// bar first. Empty for values or characters without a pattern.
std::string_view Code128Pattern(int32_t value);
std::string_view Code39Pattern(char16_t c);
std::string_view CodabarPattern(char16_t c);

// Code 128 automatic encoding: plain text (code points) in, the data with start, code-set
// switches and shifts out, in the conventions of the manual encoding.
std::u16string AutoEncodeCode128(std::u16string_view text);
// The symbol values of Code 128 data (start first, check value and no stop last). An error
// leaves `values` incomplete and returns Ok false with the message.
TEncodeResult Code128Values(std::u16string_view data, std::vector<int32_t>& values);

// Encodes `data` (code points) of a symbology into `out`. Check digits the symbology appends
// and the Code 128 automatic encoding are written back into `data`. `code39Gap` is the space
// after each Code 39 character in columns (twice the narrow width when negative).
TEncodeResult EncodeLinear(TppBarCodeType type, std::u16string& data, bool calcCheckDigit,
                           bool autoEncode, TRowWriter& out, int32_t code39Gap = -1);
// The two- or five-digit add-on; nothing for other lengths or non-digits.
void EncodeAddOn(std::string_view addOn, TRowWriter& out);

// The text shown below a Code 128 symbol: printable ASCII kept, 220 as a tab, all else dropped.
std::string Code128HumanReadable(std::u16string_view data);

} // namespace korvex
