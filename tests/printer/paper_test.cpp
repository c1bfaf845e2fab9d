/*
 * Tests three parts of the paper handling: the fixed table that maps a paper identifier to a name
 * and a size in tenths of a millimetre, the normalising of a driver's paper list in
 * TppPrinterCapabilities, and the matching of a page setup's size to a paper in that list. Each
 * part is a parameterised gtest suite whose rows carry a label. PrintTo and the name generator use
 * that label, so a failure names the row instead of dumping its fields. The matching rows call
 * Normalize before matching, so they depend on the normalised list, including its custom entry.
 */
#include "printer/paper_size_table.h"
#include "printer/printer.h"
#include "printer/printer_list.h"

#include <gtest/gtest.h>

#include <ostream>

namespace korvex {
namespace {

// ---- the Windows paper table ----------------------------------------------------------------

struct TPaperRow {
    // Used as the gtest name suffix, so it may hold only letters, digits and underscores.
    const char* Label;
    int32_t Id;
    const char* Name;
    int32_t Width, Height; // tenths of a millimetre
};
// Found by argument-dependent lookup in this namespace; it prints only the label, which keeps
// failure output short.
void PrintTo(const TPaperRow& row, std::ostream* os) {
    *os << row.Label;
}

class PaperSizeTableTest : public ::testing::TestWithParam<TPaperRow> {};

// Inch sizes: inches / 0.03937 (single precision) x 10, truncated, worked out by hand.
TEST_P(PaperSizeTableTest, NameAndSize) {
    const TPaperRow& row = GetParam();
    const TPaperSizeEntry e = PaperSizeTable::Entry(row.Id);
    EXPECT_EQ(e.Name, row.Name);
    // Letter's width: 8.5 / 0.03937 is 215.90..., times 10 is 2159.0..., giving 2159. Envelope
    // #10's 4.125 in gives 1047.75..., which truncates to 1047, so a rounding table would fail
    // that row.
    EXPECT_EQ(e.Width, row.Width);
    EXPECT_EQ(e.Height, row.Height);
}

// The rows cover the table's ends: 68 is the last known identifier and 69 is past it. Identifier
// 0, identifier 69 and a negative identifier are each expected to give "Unknown" with a zero size
// rather than fail. Custom (256) also has no size. Envelope B6 is checked wider than tall, so the
// table keeps its stated order and does not turn sizes upright.
INSTANTIATE_TEST_SUITE_P(
    Papers, PaperSizeTableTest,
    ::testing::Values(TPaperRow{"Letter", 1, "Letter 8 1/2 x 11 in", 2159, 2794},
                      TPaperRow{"Legal", 5, "Legal 8 1/2 x 14 in", 2159, 3556},
                      TPaperRow{"A4", 9, "A4 210 x 297 mm", 2100, 2970},
                      TPaperRow{"Envelope10", 20, "Envelope #10 4 1/8 x 9 1/2 in", 1047, 2413},
                      TPaperRow{"Envelope9", 19, "Envelope #9 3 7/8 x 8 7/8 in", 984, 2254},
                      TPaperRow{"EnvelopeB6", 35, "Envelope B6 176 x 125 mm", 1760, 1250},
                      TPaperRow{"A4Extra", 53, "A4 Extra 9.27 x 12.69 in", 2354, 3223},
                      TPaperRow{"Last", 68, "A3 Extra Transverse 322 x 445 mm", 3220, 4450},
                      TPaperRow{"Custom", 256, "Custom", 0, 0},
                      TPaperRow{"Zero", 0, "Unknown", 0, 0},
                      TPaperRow{"AfterTable", 69, "Unknown", 0, 0},
                      TPaperRow{"Negative", -9, "Unknown", 0, 0}),
    [](const auto& info) { return std::string(info.param.Label); });

// ---- normalising a driver's paper list --------------------------------------------------------

TppPaper Paper(const std::string& name, int32_t id, int32_t width, int32_t height) {
    // Builds a driver paper entry in the table's tenths of a millimetre. A size of 0 x 0 stands
    // for a paper that reports no size.
    TppPaper p;
    p.Name = name;
    p.Id = id;
    p.Width = width;
    p.Height = height;
    return p;
}

struct TNormalizeRow {
    const char* Label;
    const char* Printer;
    std::vector<TppPaper> Driver;
    // The whole list after Normalize is compared in order, so the dropped entries and the position
    // of each entry are checked as well as the names.
    std::vector<std::pair<std::string, int32_t>> Expected; // names and identifiers after
};
void PrintTo(const TNormalizeRow& row, std::ostream* os) {
    *os << row.Label;
}

class NormalizeTest : public ::testing::TestWithParam<TNormalizeRow> {};

TEST_P(NormalizeTest, NamesIdentifiersOrder) {
    const TNormalizeRow& row = GetParam();
    TppPrinterCapabilities caps;
    caps.FPapers = row.Driver;
    // Normalize takes the printer name because the result differs for one printer, as the
    // XpsKeepsIdentifier row shows.
    caps.Normalize(row.Printer);
    std::vector<std::pair<std::string, int32_t>> got;
    for (const TppPaper& p : caps.FPapers)
        got.emplace_back(p.Name, p.Id);
    EXPECT_EQ(got, row.Expected);
}

// In MissingNames, identifier 9 takes its name from the table, and 300 is named from its own size:
// 1000 x 1505 tenths is expected as "100 x 150 mm", with whole millimetres. The nameless, sizeless
// 301 is gone, and a "Custom" 256 is appended at the end because the driver listed none.
INSTANTIATE_TEST_SUITE_P(
    Lists, NormalizeTest,
    ::testing::Values(
        // missing names come from the table; unknown identifiers are named by size or number
        TNormalizeRow{"MissingNames",
                      "P",
                      {Paper("", 9, 2100, 2970), Paper("", 300, 1000, 1505), Paper("", 301, 0, 0)},
                      {{"A4 210 x 297 mm", 9}, {"100 x 150 mm", 300}, {"Custom", 256}}},
        // the user-defined entry becomes "Custom" with 256 and moves last; papers without a
        // size are dropped (the unnamed 301 is removed after being named)
        TNormalizeRow{"UserDefinedMovesLast",
                      "P",
                      {Paper("Benutzerdefiniert (User)", 400, 0, 0), Paper("A5", 11, 0, 0),
                       Paper("Seltsam", 301, 0, 0)},
                      {{"A5", 11}, {"Custom", 256}}},
        TNormalizeRow{"CustomByName",
                      "P",
                      {Paper("Letter", 1, 2159, 2794), Paper("My custom size", 500, 0, 0)},
                      {{"Letter", 1}, {"Custom", 256}}},
        TNormalizeRow{"XpsKeepsIdentifier",
                      "Microsoft XPS Document Writer",
                      {Paper("A4", 9, 2100, 2970), Paper("Custom Size", 700, 0, 0)},
                      {{"A4", 9}, {"Custom", 700}}},
        TNormalizeRow{"CustomAppendedWhenMissing",
                      "P",
                      {Paper("A3", 8, 2970, 4200)},
                      {{"A3", 8}, {"Custom", 256}}}),
    [](const auto& info) { return std::string(info.param.Label); });

TEST(PrinterCapabilities, ScreenPseudoPrinter) {
    // The screen pseudo-printer's list is fixed. The whole order is checked, with Custom 256 last,
    // and it has exactly one bin.
    const TppPrinterCapabilities caps = TppPrinterCapabilities::ScreenCapabilities();
    std::vector<int32_t> ids;
    for (const TppPaper& p : caps.FPapers)
        ids.push_back(p.Id);
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 5, 8, 9, 17, 39, 40, 19, 20, 21, 22, 23, 256}));
    ASSERT_EQ(caps.FBins.size(), 1u);
    EXPECT_EQ(caps.FBins[0].Number, 7);
    EXPECT_EQ(caps.FBins[0].Name, "Default");
}

// ---- paper matching -----------------------------------------------------------------------------

struct TMatchRow {
    const char* Label;
    std::vector<TppPaper> Papers;
    const char* PaperName;
    // The microns are a hundred times the driver list's tenths: 210000 microns match A4's 2100.
    int32_t Width, Height; // microns, as the page setup holds them
    TPrinterOrientation Orientation;
    const char* ExpectedName;
    int32_t ExpectedId;
};
void PrintTo(const TMatchRow& row, std::ostream* os) {
    *os << row.Label;
}

class PaperMatchTest : public ::testing::TestWithParam<TMatchRow> {};

TEST_P(PaperMatchTest, BySize) {
    const TMatchRow& row = GetParam();
    TppPrinterCapabilities caps;
    caps.FPapers = row.Papers;
    caps.Normalize("P");
    TppPrinterSetup setup;
    // The orientation is set before the size so that landscape rows can be turned back upright
    // when matching.
    setup.FOrientation = row.Orientation;
    // Despite the setter's name, the value given is microns, as the row holds it: 210000 is 210
    // mm.
    setup.SetmmPaperWidth(row.Width);
    setup.SetmmPaperHeight(row.Height);
    setup.FPaperName = row.PaperName;
    // PaperName and PaperSize are separate lookups on the same setup and list, and each row
    // expects them to agree on one paper.
    EXPECT_EQ(TppPrinterSetupOps::PaperName(setup, caps), row.ExpectedName);
    EXPECT_EQ(TppPrinterSetupOps::PaperSize(setup, caps), row.ExpectedId);
}

// Letter is listed first on purpose, so the LetterFirst row shows that a size match is not just
// the first entry.
const std::vector<TppPaper> kDriver = {Paper("Letter", 1, 2159, 2794), Paper("A4", 9, 2100, 2970),
                                       Paper("A5", 11, 1480, 2100)};

// WithinOneMillimetre is 0.9 mm over in width and 0.9 mm under in height, both inside the
// tolerance. LetterFirst's 279401 is one micron over 279400. Landscape's 297000 x 210000 is
// swapped back to 210000 x 297000, which is A4. CustomStays keeps a stored "Custom" even though
// the size fits A4 exactly.
INSTANTIATE_TEST_SUITE_P(
    Pages, PaperMatchTest,
    ::testing::Values(TMatchRow{"A4", kDriver, "A4", 210000, 297000,
                                TPrinterOrientation::poPortrait, "A4", 9},
                      // 213 mm wide is 3 mm off: no paper, so custom
                      TMatchRow{"TooWide", kDriver, "A4", 213000, 297000,
                                TPrinterOrientation::poPortrait, "Custom", 256},
                      // within 1 mm either way
                      TMatchRow{"WithinOneMillimetre", kDriver, "A4", 210900, 296100,
                                TPrinterOrientation::poPortrait, "A4", 9},
                      // "Letter" listed first is still matched by size and keeps its name
                      TMatchRow{"LetterFirst", kDriver, "Letter", 215900, 279401,
                                TPrinterOrientation::poPortrait, "Letter", 1},
                      // a stored name that does not fit the size gives way to the size
                      TMatchRow{"NameFollowsSize", kDriver, "Letter", 148000, 210000,
                                TPrinterOrientation::poPortrait, "A5", 11},
                      // landscape pages are matched turned back upright
                      TMatchRow{"Landscape", kDriver, "A4", 297000, 210000,
                                TPrinterOrientation::poLandscape, "A4", 9},
                      TMatchRow{"CustomStays", kDriver, "Custom", 210000, 297000,
                                TPrinterOrientation::poPortrait, "Custom", 256}),
    [](const auto& info) { return std::string(info.param.Label); });

} // namespace
} // namespace korvex
