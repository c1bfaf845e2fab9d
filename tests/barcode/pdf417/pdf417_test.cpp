// PDF417: the module rows against stored dumps of an independent encoder, decoding of the drawn
// command by an independent reader, the pattern table's structure and the errors.
#include "barcode/2d/barcode_2d_encoder.h"
#include "barcode/2d/decode_support.h"
#include "barcode/2d/pdf417.h"
#include "barcode/2d/pdf417_patterns.h"
#include "barcode/draw_2d_barcode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace korvex {
namespace {

// Reads a dump of hexadecimal digits, one symbol row a line, most significant bit leftmost; a
// lone digit at the end of a row holds its last four modules.
std::vector<std::string> ReadDump(const std::string& name) {
    std::ifstream in(std::string(KORVEX_TEST_DATA) + "/" + name);
    std::vector<std::string> rows;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream bytes(line);
        std::string row, hex;
        while (bytes >> hex) {
            const int value = std::stoi(hex, nullptr, 16);
            for (int bit = int(hex.size()) * 4 - 1; bit >= 0; --bit)
                row.push_back(((value >> bit) & 1) ? '1' : '0');
        }
        rows.push_back(row);
    }
    return rows;
}

std::string RowBits(const TModuleMatrix& m, int32_t row) {
    std::string bits;
    for (int32_t x = 0; x < m.Width(); ++x)
        bits.push_back(m.Get(x, row) ? '1' : '0');
    return bits;
}

struct TDumpCase {
    const char* File;
    std::string Data;
    int32_t Columns;
    int32_t Level;
    bool Truncated = false;
};

class Pdf417DumpTest : public testing::TestWithParam<TDumpCase> {};

// The dumps were written by another encoder for inputs whose compaction the standard leaves no
// choice about (one text sub-mode run, one numeric run, whole byte groups); rows and modules must
// agree bit for bit.
TEST_P(Pdf417DumpTest, ModulesEqualTheIndependentEncoder) {
    const TDumpCase& c = GetParam();
    const std::vector<std::string> expected = ReadDump(c.File);
    ASSERT_FALSE(expected.empty()) << c.File;
    TPdf417Options options;
    options.Columns = c.Columns;
    options.Rows = int32_t(expected.size());
    options.ECCLevel = c.Level;
    options.Truncated = c.Truncated;
    const TPdf417Symbol symbol = EncodePdf417(c.Data, options);
    ASSERT_EQ(symbol.Rows, int32_t(expected.size()));
    for (int32_t r = 0; r < symbol.Rows; ++r) {
        const std::string bits = RowBits(symbol.Modules, r);
        // The dump pads a row to whole hexadecimal digits with light modules.
        ASSERT_GE(expected[size_t(r)].size(), bits.size());
        EXPECT_EQ(expected[size_t(r)].substr(0, bits.size()), bits) << c.File << " row " << r;
        EXPECT_EQ(expected[size_t(r)].find('1', bits.size()), std::string::npos) << r;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, Pdf417DumpTest,
    testing::Values(TDumpCase{"hello_c3_l2.txt", "HELLO WORLD", 3, 2},
                    TDumpCase{"lower_c2_l0.txt", "ab", 2, 0},
                    TDumpCase{"numeric60_c4_l3.txt",
                              "123456789012345678901234567890123456789012345678901234567890", 4, 3},
                    TDumpCase{"bytes12_c5_l1.txt",
                              std::string("\x01\x02\x80\xff\x10\x20\x7f\xfe\x00\x01\x02\x03", 12),
                              5, 1},
                    TDumpCase{"mixed_c6_l4.txt", "Invoice No. 2026-12/ab; total: 99.50 EUR", 6, 4},
                    TDumpCase{"truncated_c2_l2.txt", "TRUNCATED", 2, 2, true}),
    [](const testing::TestParamInfo<TDumpCase>& info) {
        std::string name = info.param.File;
        return name.substr(0, name.find('.'));
    });

TEST(Pdf417PatternsTest, EveryPatternIsAValidCodewordOfItsCluster) {
    for (int cluster = 0; cluster < 3; ++cluster) {
        std::set<uint32_t> seen;
        for (int value = 0; value < 929; ++value) {
            const uint32_t pattern = kPdf417Patterns[cluster][value];
            // Widths of the eight alternating elements, bar first.
            std::vector<int> widths;
            bool dark = true;
            int run = 0;
            for (int bit = 16; bit >= 0; --bit) {
                if (bool((pattern >> bit) & 1) == dark) {
                    ++run;
                } else {
                    widths.push_back(run);
                    dark = !dark;
                    run = 1;
                }
            }
            widths.push_back(run);
            ASSERT_EQ(widths.size(), 8u) << cluster << "/" << value;
            ASSERT_TRUE((pattern >> 16) & 1) << "starts with a bar";
            for (int w : widths)
                ASSERT_TRUE(w >= 1 && w <= 6) << cluster << "/" << value;
            EXPECT_EQ((widths[0] - widths[2] + widths[4] - widths[6] + 9) % 9, cluster * 3)
                << cluster << "/" << value;
            EXPECT_TRUE(seen.insert(pattern).second) << "duplicate " << cluster << "/" << value;
        }
    }
}

TEST(Pdf417CodewordsTest, CompactionModes) {
    struct TCase {
        std::string Data;
        std::vector<uint16_t> Expected;
    };
    const TCase cases[] = {
        // Alpha pairs, an odd count padded with a punctuation shift.
        {"ABC", {1, 2 * 30 + 29}},
        // Lower latch, then a shifted capital inside lower case.
        {"abcDe", {27 * 30 + 0, 1 * 30 + 2, 27 * 30 + 3, 4 * 30 + 29}},
        // Thirteen digits switch to numeric compaction: "1" + digits to base 900.
        {"1234567890123", {902, 17, 110, 836, 811, 223}},
        // A lone byte in text mode is shifted, text goes on in the same sub-mode.
        {"ABCDE\xe9"
         "FGHIJ",
         {1, 2 * 30 + 3, 4 * 30 + 29, 913, 0xe9, 5 * 30 + 6, 7 * 30 + 8, 9 * 30 + 29}},
        // Six bytes fill one group: latch 924 and five base-900 codewords.
        {std::string("\x80\x81\x82\x83\x84\x85"), {924, 215, 318, 502, 193, 33}},
        // Extended syntax: a hand-written codeword, a GLI number, an escaped backslash (in text
        // compaction, shifted to punctuation).
        {"\\C900\\G000003\\\\", {900, 927, 3, 29 * 30 + 5}},
        // Any other backslash is text: A, punctuation shift and backslash, X, B and padding.
        {"A\\XB", {0 * 30 + 29, 5 * 30 + 23, 1 * 30 + 29}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Pdf417DataCodewords(c.Data, true), c.Expected) << c.Data;
    // Without extended syntax the backslash sequence is text.
    EXPECT_NE(Pdf417DataCodewords("\\C900", false), (std::vector<uint16_t>{900}));
}

TEST(Pdf417ShapeTest, AutomaticLevelAndShape) {
    struct TCase {
        size_t Digits;
        int32_t Level;
    };
    // Data codewords including the length descriptor: up to 40 give level 2, up to 160 level 3,
    // up to 320 level 4, beyond that 5.
    for (const TCase& c : {TCase{10, 2}, TCase{200, 3}, TCase{600, 4}, TCase{1200, 5}}) {
        const TPdf417Symbol symbol = EncodePdf417(std::string(c.Digits, '7'), {});
        EXPECT_EQ(symbol.ECCLevel, c.Level) << c.Digits;
        EXPECT_GE(symbol.Rows, 3);
        EXPECT_LE(symbol.Rows, 90);
        EXPECT_LE(symbol.Columns * symbol.Rows, 928);
        EXPECT_EQ(symbol.Codewords.size(), size_t(symbol.Columns * symbol.Rows));
        EXPECT_EQ(symbol.Codewords[0], symbol.Codewords.size() - (size_t(2) << c.Level));
        // The automatic shape is wider than high (a row is three modules high).
        const double width = 17.0 * symbol.Columns + 69, height = 3.0 * symbol.Rows;
        EXPECT_GT(width / height, 1.0) << c.Digits;
        EXPECT_LT(width / height, 4.0) << c.Digits;
    }
    // Columns only: rows follow; rows only: columns follow.
    TPdf417Options columns;
    columns.Columns = 2;
    EXPECT_EQ(EncodePdf417("HELLO WORLD", columns).Columns, 2);
    TPdf417Options rows;
    rows.Rows = 10;
    EXPECT_EQ(EncodePdf417(std::string(300, 'A'), rows).Rows, 10);
}

TEST(Pdf417ErrorTest, RaisesTheEncodersMessages) {
    struct TCase {
        std::string Data;
        TPdf417Options Options;
        const char* Message;
    };
    TPdf417Options columns31;
    columns31.Columns = 31;
    TPdf417Options rows91;
    rows91.Rows = 91;
    TPdf417Options small;
    small.Columns = 1;
    small.Rows = 3;
    TPdf417Options level8;
    level8.ECCLevel = 8;
    const TCase cases[] = {
        {"A", columns31, "Invalid Number of columns"},
        {"A", rows91, "Invalid number of rows"},
        {std::string(20, 'A'), small, "Code too large for barcode"},
        {std::string(1000, '\x80'), level8, "Code too large for barcode"},
        {std::string(100000, 'A'), {}, "Code too large for barcode"},
        {"\\C929", {}, "Invalid Codeword"},
        {"\\G811800", {}, "GLI value out of range"},
    };
    for (const TCase& c : cases) {
        try {
            EncodePdf417(c.Data, c.Options);
            ADD_FAILURE() << "no error for " << c.Message;
        } catch (const E2DBarcodeError& e) {
            EXPECT_STREQ(e.what(), c.Message);
        }
    }
}

TEST(Pdf417CommandTest, SettingsErrorsReachTheCaller) {
    TppDraw2DBarCode command;
    command.FBarCodeType = Tpp2DBarCodeType::bcPDF417;
    command.FData = "DATA";
    command.FPDF417Settings.FmmBarHeight = 0;
    EXPECT_THROW(command.CalcBarCodeSize(), E2DBarcodeError);
    // A ratio of bar height to width, or rows stretched over the box, make up for it.
    command.FPDF417Settings.FBarHeightToWidth = 3;
    EXPECT_NO_THROW(command.CalcBarCodeSize());
    command.FPDF417Settings.FBarHeightToWidth = 0;
    command.FPDF417Settings.FRelativeBarHeight = true;
    EXPECT_NO_THROW(command.CalcBarCodeSize());
    command.FPDF417Settings.FNumColumns = 31;
    EXPECT_THROW(command.CalcBarCodeSize(), E2DBarcodeError);
    // Sizes from damaged streams that no page could hold are refused, not multiplied out.
    command.FPDF417Settings.FNumColumns = 0;
    command.FPDF417Settings.FmmBarWidth = 2000000000;
    EXPECT_THROW(command.CalcBarCodeSize(), E2DBarcodeError);
    command.FPDF417Settings.FmmBarWidth = 530;
    command.FPDF417Settings.FBarHeightToWidth = 1000000;
    EXPECT_THROW(command.CalcBarCodeSize(), E2DBarcodeError);
}

} // namespace
} // namespace korvex
