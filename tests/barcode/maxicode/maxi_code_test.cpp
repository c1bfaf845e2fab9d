#include "barcode/2d/barcode_2d_encoder.h"
#include "barcode/2d/decode_support.h"
#include "barcode/2d/maxi_code.h"
#include "platform/canvas/raster_canvas.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace korvex {
namespace {

using test2d::ZXing;

TMaxiCodeOptions Options(int32_t mode, std::string postal = "000000000", int32_t country = 0,
                         int32_t service = 0) {
    TMaxiCodeOptions o;
    o.Mode = mode;
    o.CarrierPostalCode = std::move(postal);
    o.CarrierCountryCode = country;
    o.CarrierServiceClass = service;
    return o;
}

// Reads a grid dump: one line per row, the 30 modules of the row as hexadecimal bytes, most
// significant bit first (the last two bits of each line are filler).
TModuleMatrix ReadDump(const std::string& name) {
    std::ifstream in(std::string(KORVEX_TEST_DATA) + "/" + name + ".txt");
    TModuleMatrix grid(kMaxiCodeColumns, kMaxiCodeRows);
    std::string line;
    int32_t y = 0;
    while (std::getline(in, line) && y < kMaxiCodeRows) {
        std::istringstream bytes(line);
        std::string hex;
        int32_t x = 0;
        while (bytes >> hex)
            for (int32_t bit = 7; bit >= 0; --bit, ++x)
                if (x < kMaxiCodeColumns)
                    grid.Set(x, y, ((std::stoi(hex, nullptr, 16) >> bit) & 1) != 0);
        ++y;
    }
    EXPECT_EQ(y, kMaxiCodeRows) << name << " is not a full grid dump";
    return grid;
}

std::string Show(const TModuleMatrix& m) {
    std::string s;
    for (int32_t y = 0; y < m.Height(); ++y) {
        s += (y & 1) ? " " : "";
        for (int32_t x = 0; x < m.Width(); ++x)
            s += m.Get(x, y) ? "# " : ". ";
        s += '\n';
    }
    return s;
}

struct TMaxiCase {
    const char* Name;
    int32_t Mode;
    std::string Data;
    std::string Postal = "000000000";
    int32_t Country = 0;
    int32_t Service = 0;
    std::string Decoded = {}; // what the reader returns; empty = Data
};

void PrintTo(const TMaxiCase& c, std::ostream* os) {
    *os << c.Name;
}

// The inputs have a single sensible encodation: they avoid characters of several code sets
// (space, comma, full stop, slash, colon) right where the set changes, where encoders may
// rightly choose different but equally long sequences.
const TMaxiCase kCases[] = {
    {"mode4_upper", 4, "HELLO WORLD"},
    // Two runs of nine digits in numeric compression.
    {"mode4_digits", 4, "ORDER 123456789012345678 SHIPPED"},
    // Latch to lower case, shifts for single capitals and a two-character shift back.
    {"mode4_mixed_case", 4, "Hello World, shipping today!"},
    {"mode5_punctuation", 5, "a{b}c~d|e@f; [x]"},
    {"mode6_program", 6, "PROGRAM 42"},
    {"mode2_carrier", 2, "PARCEL 1 OF 2", "152382802", 840, 1,
     "152382802\x1d"
     "840\x1d"
     "001\x1dPARCEL 1 OF 2"},
    {"mode3_carrier", 3, "Box 7", "B1050", 826, 1,
     "B1050 \x1d"
     "826\x1d"
     "001\x1d"
     "Box 7"},
    // Latin-1 letters from code sets C and D by shifts.
    {"mode4_latin1", 4, "GR\xDCSSE AUS K\xD6LN, \xE9tat"},
    // A run from set D locked, then the latch back to set A before the padding.
    {"mode4_locked_set", 4, "\xE9\xE8\xEA\xEB\xEC\xED"},
    // Control characters from set E, a tab among them.
    {"mode4_control", 4,
     "A\x01\x02\x03\x04"
     "B\tC"},
    // The largest message of the standard and the enhanced error correction.
    {"mode4_full", 4,
     "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMN"
     "O"},
    {"mode5_full", 5, std::string(77, 'X')},
};

class MaxiCodeSymbolTest : public testing::TestWithParam<TMaxiCase> {
protected:
    TModuleMatrix Encode() const {
        const TMaxiCase& c = GetParam();
        return EncodeMaxiCode(c.Data, Options(c.Mode, c.Postal, c.Country, c.Service));
    }
};

// The grids were dumped once by an independent encoder (zint 2.11, `--binary --dump`) for the
// same data and options.
TEST_P(MaxiCodeSymbolTest, GridEqualsIndependentEncoder) {
    const TModuleMatrix ours = Encode();
    const TModuleMatrix theirs = ReadDump(GetParam().Name);
    EXPECT_EQ(ours, theirs) << "ours:\n" << Show(ours) << "theirs:\n" << Show(theirs);
}

// The painted symbol, 28.14 mm x 26.91 mm on a white page, read back by an independent decoder.
TEST_P(MaxiCodeSymbolTest, PaintedSymbolDecodes) {
    const TMaxiCase& c = GetParam();
    const TModuleMatrix grid = Encode();
    for (int32_t ppi : {300, 600}) {
        const double w = kMaxiCodeNominalWidthMm / 25.4 * ppi;
        const double h = kMaxiCodeNominalHeightMm / 25.4 * ppi;
        const int32_t margin = ppi / 4;
        RasterCanvas canvas(int32_t(std::ceil(w)) + 2 * margin, int32_t(std::ceil(h)) + 2 * margin,
                            ppi, ppi);
        PaintMaxiCode(canvas, grid, margin, margin, w, h, 0);
        const std::string png = (std::filesystem::temp_directory_path() /
                                 ("korvex_maxi_" + std::to_string(getpid()) + "_" + c.Name + "_" +
                                  std::to_string(ppi) + ".png"))
                                    .string();
        canvas.SaveToPng(png);
        EXPECT_EQ(ZXing(png, "MaxiCode"), c.Decoded.empty() ? c.Data : c.Decoded)
            << c.Name << " at " << ppi << " ppi, image " << png;
        if (!HasFailure())
            std::filesystem::remove(png);
    }
}

INSTANTIATE_TEST_SUITE_P(Symbols, MaxiCodeSymbolTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(MaxiCodeCodewords, NumericCompressionAndPadding) {
    // NS, then 123456789 as five 6-bit groups of a 30-bit number, then padding.
    const auto cw = MaxiCodeCodewords("123456789", Options(4));
    const uint32_t n = 123456789;
    const std::array<uint8_t, 7> expected = {4,
                                             31,
                                             uint8_t(n >> 24),
                                             uint8_t((n >> 18) & 63),
                                             uint8_t((n >> 12) & 63),
                                             uint8_t((n >> 6) & 63),
                                             uint8_t(n & 63)};
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), cw.begin()));
    EXPECT_EQ(cw[7], 33);
    EXPECT_EQ(cw[20], 33);
    // Eight digits are not compressed.
    const auto eight = MaxiCodeCodewords("12345678", Options(4));
    EXPECT_EQ(eight[1], 49);
    EXPECT_EQ(eight[8], 56);
}

// Capacity: 93 code set values in modes 4 and 6, 77 in mode 5, 84 after the carrier data.
TEST(MaxiCodeErrors, DataBeyondTheSymbol) {
    struct TCase {
        int32_t Mode;
        size_t Fits;
    };
    for (const TCase c : {TCase{4, 93}, TCase{6, 93}, TCase{5, 77}, TCase{2, 84}, TCase{3, 84}}) {
        const TMaxiCodeOptions o = Options(c.Mode, c.Mode == 3 ? "AB12" : "12345", 1, 2);
        EXPECT_NO_THROW(EncodeMaxiCode(std::string(c.Fits, 'A'), o)) << c.Mode;
        try {
            EncodeMaxiCode(std::string(c.Fits + 1, 'A'), o);
            ADD_FAILURE() << "mode " << c.Mode << " took " << c.Fits + 1 << " characters";
        } catch (const E2DBarcodeError& e) {
            EXPECT_STREQ(e.what(), "Code too large for barcode");
        }
    }
    // The latch to lower case takes a value; a locked set's closing latch only precedes
    // padding.
    EXPECT_NO_THROW(EncodeMaxiCode(std::string(92, 'a'), Options(4)));
    EXPECT_THROW(EncodeMaxiCode(std::string(93, 'a'), Options(4)), E2DBarcodeError);
    EXPECT_NO_THROW(EncodeMaxiCode(std::string(91, '\xE9'), Options(4)));
    EXPECT_THROW(EncodeMaxiCode(std::string(92, '\xE9'), Options(4)), E2DBarcodeError);
    // 126 digits compress to 14 x 6 values + NS.
    EXPECT_NO_THROW(EncodeMaxiCode(std::string(126, '7'), Options(4)));
}

TEST(MaxiCodeErrors, InvalidSettings) {
    struct TCase {
        TMaxiCodeOptions Options;
        const char* Message;
    };
    const TCase cases[] = {
        {Options(2, "12A45"), "Invalid Postal Code"},
        {Options(2, ""), "Invalid Postal Code"},
        {Options(2, "1234567890"), "Invalid Postal Code"},
        {Options(3, "AB\xE9"), "Invalid Postal Code"},
        {Options(3, ""), "Invalid Postal Code"},
        {Options(2, "12345", 1000, 1), "Invalid Country Code"},
        {Options(3, "AB1", 1, -1), "Invalid Service Class"},
        {Options(1), "Invalid Mode 1"},
        {Options(7), "Invalid Mode 7"},
        {Options(0), "Invalid Mode 0"},
    };
    for (const TCase& c : cases) {
        try {
            EncodeMaxiCode("DATA", c.Options);
            ADD_FAILURE() << "no error for " << c.Message;
        } catch (const E2DBarcodeError& e) {
            EXPECT_STREQ(e.what(), c.Message);
        }
    }
    // Modes 4 to 6 ignore the carrier fields.
    EXPECT_NO_THROW(EncodeMaxiCode("DATA", Options(4, "not a code", 5000, -3)));
    // A long alphanumeric postal code is cut to its first six characters.
    EXPECT_EQ(EncodeMaxiCode("X", Options(3, "ABC123XYZ", 1, 1)),
              EncodeMaxiCode("X", Options(3, "ABC123", 1, 1)));
}

} // namespace
} // namespace korvex
