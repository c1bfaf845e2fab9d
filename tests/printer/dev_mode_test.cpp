/*
 * Tests TDevMode, which reads and writes printer settings blocks in the Windows DEVMODE layout,
 * and the conversions from a printer setup to such a block, from a block to spool job options and
 * from a block back into a setup. TBlock and WideBlock build byte blocks by hand in little-endian
 * order. Read must keep only fields whose flag is set and whose bytes lie inside the declared
 * size, and must throw EReadError on blocks it cannot use. The later suites run ToDevMode,
 * JobOptions and FromDevMode against the fixed capabilities from Caps, so paper keywords and bin
 * names come from that list.
 */
#include "printer/dev_mode.h"
#include "printer/printer.h"

#include "platform/core/errors.h"

#include <gtest/gtest.h>

#include <ostream>

namespace korvex {
namespace {

// Settings blocks written by hand from the DEVMODEW / DEVMODEA layout of the Windows API.
struct TBlock {
    // The block's bytes in the order they were appended.
    std::vector<uint8_t> v;
    // Low byte first, so 0x0401 becomes 01 04; only the low 16 bits of x are kept.
    TBlock& u16(int x) {
        v.push_back(uint8_t(x));
        v.push_back(uint8_t(unsigned(x) >> 8));
        return *this;
    }
    // Low half first, matching the byte order of u16.
    TBlock& u32(uint32_t x) { return u16(int(x & 0xFFFF)).u16(int(x >> 16)); }
    // Writes exactly chars UTF-16 units: shorter text is padded with zeros and longer text is cut.
    // 32 units make the 64-byte name fields of the wide layout.
    TBlock& wide(const std::string& ascii, size_t chars) {
        for (size_t i = 0; i < chars; ++i)
            u16(i < ascii.size() ? ascii[i] : 0);
        return *this;
    }
    // One byte per character, so a 32-character name takes 32 bytes and the narrow header starts
    // at byte 32.
    TBlock& narrow(const std::string& ascii, size_t chars) {
        for (size_t i = 0; i < chars; ++i)
            v.push_back(uint8_t(i < ascii.size() ? ascii[i] : 0));
        return *this;
    }
    // resize pads with zeros but also cuts, which is how WideBlock(220, 150) makes a block shorter
    // than it declares.
    TBlock& pad(size_t size) {
        v.resize(size, 0);
        return *this;
    }
};

// The flags WideBlock sets by default; DM_PAPERLENGTH and DM_PAPERWIDTH are not among them
// although the block carries both values.
constexpr uint32_t kAllFields = TDevMode::DM_ORIENTATION | TDevMode::DM_PAPERSIZE |
                                TDevMode::DM_COPIES | TDevMode::DM_DEFAULTSOURCE |
                                TDevMode::DM_COLOR | TDevMode::DM_DUPLEX | TDevMode::DM_COLLATE |
                                TDevMode::DM_FORMNAME;

// A DEVMODEW: landscape A4, 3 copies, bin 7, colour, vertical duplex, collated, form "A4".
std::vector<uint8_t> WideBlock(int declaredSize, size_t blockSize, uint32_t fields = kAllFields) {
    // Offsets follow from the writes: the name takes bytes 0..63, dmSize sits at 68, dmFields at
    // 72, dmCopies at 86, dmCollate at 100 and the form name at 102..165, so the written data ends
    // at 166. declaredSize only goes into dmSize, while blockSize sets the real length.
    TBlock b;
    b.wide("HP LaserJet", 32)
        .u16(0x0401)       // dmSpecVersion
        .u16(0)            // dmDriverVersion
        .u16(declaredSize) // dmSize
        .u16(0)            // dmDriverExtra
        .u32(fields)       // dmFields
        .u16(2)            // dmOrientation
        .u16(9)            // dmPaperSize
        .u16(2970)         // dmPaperLength
        .u16(2100)         // dmPaperWidth
        .u16(100)          // dmScale
        .u16(3)            // dmCopies
        .u16(7)            // dmDefaultSource
        .u16(0xFFFC)       // dmPrintQuality
        .u16(2)            // dmColor
        .u16(2)            // dmDuplex
        .u16(600)          // dmYResolution
        .u16(1)            // dmTTOption
        .u16(1)            // dmCollate
        .wide("A4", 32);   // dmFormName
    return b.pad(blockSize).v;
}

TEST(DevMode, ReadsWideBlock) {
    // Declared and real size agree at 220, so every flagged field lies inside the block.
    const TDevMode dm = TDevMode::Read(WideBlock(220, 220));
    EXPECT_EQ(dm.DeviceName, "HP LaserJet");
    EXPECT_EQ(dm.Fields, kAllFields);
    EXPECT_EQ(dm.Orientation, 2);
    EXPECT_EQ(dm.PaperSize, 9);
    EXPECT_EQ(dm.Copies, 3);
    EXPECT_EQ(dm.DefaultSource, 7);
    EXPECT_EQ(dm.Color, 2);
    EXPECT_EQ(dm.Duplex, 2);
    EXPECT_EQ(dm.Collate, 1);
    EXPECT_EQ(dm.FormName, "A4");
    // the block carries length and width, but its flags do not claim them
    EXPECT_FALSE(dm.Has(TDevMode::DM_PAPERLENGTH));
    EXPECT_FALSE(dm.Has(TDevMode::DM_PAPERWIDTH));
    // Reads as 0 rather than the 2970 stored in the bytes.
    EXPECT_EQ(dm.PaperLength, 0);
}

TEST(DevMode, ReadsNarrowBlock) {
    TBlock b;
    // With the 32-byte narrow name the fields shift down by 32 bytes: the form name ends at 102,
    // and the rest up to the declared 156 is zero.
    b.narrow("Drucker", 32)
        .u16(0x0401)
        .u16(0)
        .u16(156)
        .u16(0)
        .u32(TDevMode::DM_ORIENTATION | TDevMode::DM_PAPERSIZE | TDevMode::DM_FORMNAME)
        .u16(1)
        .u16(1)
        .u16(0)
        .u16(0)
        .u16(100)
        .u16(1)
        .u16(0)
        .u16(0)
        .u16(0)
        .u16(0)
        .u16(0)
        .u16(0)
        .u16(0)
        .narrow("Letter", 32)
        .pad(156);
    const TDevMode dm = TDevMode::Read(b.v);
    EXPECT_EQ(dm.DeviceName, "Drucker");
    EXPECT_EQ(dm.Orientation, 1);
    EXPECT_EQ(dm.PaperSize, 1);
    EXPECT_EQ(dm.FormName, "Letter");
    // The bytes hold copies = 1, but without the flag the field does not count.
    EXPECT_FALSE(dm.Has(TDevMode::DM_COPIES));
}

// A block that declares itself shorter than its flags claim gives only what it holds.
struct TShortRow {
    const char* Label;
    int DeclaredSize;
    uint32_t ExpectedFields;
};
// Gives gtest the row's label in messages instead of a dump of the struct.
void PrintTo(const TShortRow& row, std::ostream* os) {
    *os << row.Label;
}

class DevModeDeclaredSizeTest : public ::testing::TestWithParam<TShortRow> {};

TEST_P(DevModeDeclaredSizeTest, FieldsBeyondTheDeclaredSizeAreDropped) {
    const TShortRow& row = GetParam();
    // The bytes are always the full 220; only dmSize varies, so any field dropped is dropped by
    // the declared size alone.
    const TDevMode dm = TDevMode::Read(WideBlock(row.DeclaredSize, 220));
    EXPECT_EQ(dm.Fields, row.ExpectedFields);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, DevModeDeclaredSizeTest,
    ::testing::Values(
        // up to dmCopies (offset 64 + 22, 2 bytes)
        TShortRow{"UpToCopies", 88,
                  TDevMode::DM_ORIENTATION | TDevMode::DM_PAPERSIZE | TDevMode::DM_COPIES},
        // one byte short of dmCopies
        TShortRow{"CopiesCut", 87, TDevMode::DM_ORIENTATION | TDevMode::DM_PAPERSIZE},
        // up to dmCollate, but the form name is cut
        TShortRow{"FormNameCut", 165, kAllFields & ~TDevMode::DM_FORMNAME},
        // only the header
        TShortRow{"HeaderOnly", 76, 0}),
    [](const auto& info) { return std::string(info.param.Label); });

// A block Read must refuse, labelled for test names.
struct TBadRow {
    const char* Label;
    std::vector<uint8_t> Block;
};
void PrintTo(const TBadRow& row, std::ostream* os) {
    *os << row.Label;
}

class DevModeBadBlockTest : public ::testing::TestWithParam<TBadRow> {};

TEST_P(DevModeBadBlockTest, Refused) {
    EXPECT_THROW(TDevMode::Read(GetParam().Block), EReadError);
}

INSTANTIATE_TEST_SUITE_P(Blocks, DevModeBadBlockTest,
                         ::testing::Values(TBadRow{"Empty", {}},
                                           TBadRow{"TenBytes", std::vector<uint8_t>(10, 1)},
                                           // declares 220 bytes, holds 150
                                           TBadRow{"DeclaresMoreThanItHas", WideBlock(220, 150)},
                                           // declares less than its own header
                                           TBadRow{"DeclaresTooLittle", WideBlock(20, 220)}),
                         [](const auto& info) { return std::string(info.param.Label); });

// ---- page setup, settings block and job options -------------------------------------------------

TppPaper Paper(const std::string& name, int32_t id, int32_t w, int32_t h,
               const std::string& keyword) {
    // Width and height are in tenths of a millimetre, so A4 is 2100 x 2970.
    TppPaper p;
    p.Name = name;
    p.Id = id;
    p.Width = w;
    p.Height = h;
    p.Keyword = keyword;
    return p;
}

TppPrinterCapabilities Caps() {
    TppPrinterCapabilities caps;
    // A5 has no keyword, which the row "PaperWithoutKeyword" relies on.
    caps.FPapers = {Paper("A4", 9, 2100, 2970, "iso_a4_210x297mm"),
                    Paper("Letter", 1, 2159, 2794, "na_letter_8.5x11in"),
                    Paper("A5", 11, 1480, 2100, "")};
    // Bin 4, "Manuell", maps to the spool keyword "manual", as the manual tray rows expect.
    caps.FBins = {TppBin{1, "Fach 1", "tray-1"}, TppBin{4, "Manuell", "manual"}};
    caps.FDefaultBin = 1;
    caps.Normalize("P");
    return caps;
}

void MakeA4(TppPrinterSetup& setup) {
    // Setup sizes are in microns, unlike the tenths of a millimetre in Caps.
    setup.SetmmPaperWidth(210000);
    setup.SetmmPaperHeight(297000);
    setup.FPaperName = "A4";
}

// The copies rule: the driver makes copies only when they are delegated and not collated.
struct TCopiesRow {
    const char* Label;
    int32_t Copies;
    bool Collation;
    bool Delegate;
    int16_t DriverCopies;
};
void PrintTo(const TCopiesRow& row, std::ostream* os) {
    *os << row.Label;
}

class CopiesRuleTest : public ::testing::TestWithParam<TCopiesRow> {};

TEST_P(CopiesRuleTest, DriverCopies) {
    const TCopiesRow& row = GetParam();
    TppPrinterSetup setup;
    MakeA4(setup);
    setup.FCopies = row.Copies;
    setup.FCollation = row.Collation;
    setup.FDelegateCopies = row.Delegate;
    // With 3 copies, the driver gets 3 only in the "Delegated" row; collated or undelegated copies
    // give the driver 1.
    const TDevMode dm = TppPrinterSetupOps::ToDevMode(setup, Caps());
    EXPECT_EQ(dm.Copies, row.DriverCopies);
    // The block never claims collation, whatever FCollation holds.
    EXPECT_FALSE(dm.Has(TDevMode::DM_COLLATE));
    const TPrintOptions options = TppPrinterSetupOps::JobOptions(dm, Caps());
    // copies is always the first job option, whatever else follows.
    EXPECT_EQ(options.front(),
              (std::pair<std::string, std::string>("copies", std::to_string(row.DriverCopies))));
}

INSTANTIATE_TEST_SUITE_P(Copies, CopiesRuleTest,
                         ::testing::Values(TCopiesRow{"Collated", 3, true, false, 1},
                                           TCopiesRow{"CollatedDelegated", 3, true, true, 1},
                                           TCopiesRow{"Delegated", 3, false, true, 3},
                                           TCopiesRow{"DeviceRepeats", 3, false, false, 1}),
                         [](const auto& info) { return std::string(info.param.Label); });

// What a setup becomes as spool job options.
struct TOptionsRow {
    const char* Label;
    std::function<void(TppPrinterSetup&)> Change;
    // Options in the order JobOptions yields them; the comparison covers order as well as content.
    TPrintOptions Expected;
};
void PrintTo(const TOptionsRow& row, std::ostream* os) {
    *os << row.Label;
}

class JobOptionsTest : public ::testing::TestWithParam<TOptionsRow> {};

TEST_P(JobOptionsTest, Options) {
    const TOptionsRow& row = GetParam();
    TppPrinterSetup setup;
    MakeA4(setup);
    row.Change(setup);
    const TppPrinterCapabilities caps = Caps();
    EXPECT_EQ(TppPrinterSetupOps::JobOptions(TppPrinterSetupOps::ToDevMode(setup, caps), caps),
              row.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Setups, JobOptionsTest,
    ::testing::Values(
        TOptionsRow{"A4DefaultBin",
                    [](TppPrinterSetup&) {},
                    {{"copies", "1"}, {"media", "iso_a4_210x297mm"}}},
        TOptionsRow{"LongEdgeManualTray",
                    [](TppPrinterSetup& s) {
                        s.FDuplex = TppDuplexType::dpVertical;
                        // The bin is chosen by its name in Caps, and its keyword shows up as
                        // media-source.
                        s.FBinName = "Manuell";
                    },
                    {{"copies", "1"},
                     {"sides", "two-sided-long-edge"},
                     {"media", "iso_a4_210x297mm"},
                     {"media-source", "manual"}}},
        TOptionsRow{
            "ShortEdge",
            [](TppPrinterSetup& s) { s.FDuplex = TppDuplexType::dpHorizontal; },
            {{"copies", "1"}, {"sides", "two-sided-short-edge"}, {"media", "iso_a4_210x297mm"}}},
        TOptionsRow{"Simplex",
                    [](TppPrinterSetup& s) { s.FDuplex = TppDuplexType::dpNone; },
                    {{"copies", "1"}, {"sides", "one-sided"}, {"media", "iso_a4_210x297mm"}}},
        // landscape A4 is still A4 paper
        TOptionsRow{"Landscape",
                    [](TppPrinterSetup& s) { s.SetOrientation(TPrinterOrientation::poLandscape); },
                    {{"copies", "1"}, {"media", "iso_a4_210x297mm"}}},
        // a paper the spooler has no keyword for goes by its size
        TOptionsRow{"PaperWithoutKeyword",
                    [](TppPrinterSetup& s) {
                        // The size matches A5 in Caps, which has no keyword, so the media becomes
                        // a custom size name.
                        s.SetmmPaperWidth(148000);
                        s.SetmmPaperHeight(210000);
                    },
                    {{"copies", "1"}, {"media", "custom_korvex_148x210mm"}}},
        TOptionsRow{"CustomSize",
                    [](TppPrinterSetup& s) {
                        // A fractional millimetre is kept in the name: 100500 microns becomes
                        // 100.5.
                        s.SetmmPaperWidth(100500);
                        s.SetmmPaperHeight(150000);
                        s.FPaperName = "Custom";
                    },
                    {{"copies", "1"}, {"media", "custom_korvex_100.5x150mm"}}},
        TOptionsRow{"DelegatedCopies",
                    [](TppPrinterSetup& s) {
                        s.FCopies = 2;
                        s.FCollation = false;
                        s.FDelegateCopies = true;
                    },
                    {{"copies", "2"}, {"media", "iso_a4_210x297mm"}}}),
    [](const auto& info) { return std::string(info.param.Label); });

// Setup -> block -> bytes -> block -> another setup keeps what the block carries.
TEST(DevMode, RoundTripThroughBytes) {
    const TppPrinterCapabilities caps = Caps();
    TppPrinterSetup source;
    MakeA4(source);
    source.FDuplex = TppDuplexType::dpHorizontal;
    source.FBinName = "Manuell";
    source.SetOrientation(TPrinterOrientation::poLandscape);
    // Write always yields a full wide block.
    const std::vector<uint8_t> bytes = TppPrinterSetupOps::ToDevMode(source, caps).Write();
    ASSERT_EQ(bytes.size(), TDevMode::kWideSize);

    TppPrinterSetup target;
    // The target starts as Letter, so each value checked afterwards must have come from the block.
    target.SetmmPaperWidth(215900);
    target.SetmmPaperHeight(279400);
    target.FPaperName = "Letter";
    TppPrinterSetupOps::FromDevMode(TDevMode::Read(bytes), target, caps);
    EXPECT_EQ(target.FDuplex, TppDuplexType::dpHorizontal);
    EXPECT_EQ(target.FOrientation, TPrinterOrientation::poLandscape);
    EXPECT_EQ(target.FPaperName, "A4");
    // Landscape A4 comes back with its sides swapped: 297000 wide and 210000 high.
    EXPECT_EQ(target.PageDef().FmmWidth, 297000);
    EXPECT_EQ(target.PageDef().FmmHeight, 210000);
    EXPECT_EQ(target.FBinName, "Manuell");
}

// A block that claims a user-defined paper without carrying both lengths changes no size.
TEST(DevMode, UserPaperNeedsBothLengths) {
    TDevMode dm;
    dm.Set(TDevMode::DM_PAPERSIZE, true);
    // With a PaperSize of 256, the size has to come from the two lengths, which are in tenths of a
    // millimetre: 1500 is 150 mm and 1000 is 100 mm.
    dm.PaperSize = 256;
    dm.Set(TDevMode::DM_PAPERLENGTH, true);
    dm.PaperLength = 1500;
    dm.PaperWidth = 1000; // present, but not flagged
    TppPrinterSetup setup;
    MakeA4(setup);
    // Write and Read come between, so the flags travel through the bytes; with only the length
    // flagged, the A4 size stays.
    TppPrinterSetupOps::FromDevMode(TDevMode::Read(dm.Write()), setup, Caps());
    EXPECT_EQ(setup.PageDef().FmmWidth, 210000);
    EXPECT_EQ(setup.PageDef().FmmHeight, 297000);

    // Once both lengths are flagged, the paper becomes "Custom" at 100 x 150 mm, 100000 x 150000
    // microns.
    dm.Set(TDevMode::DM_PAPERWIDTH, true);
    TppPrinterSetupOps::FromDevMode(TDevMode::Read(dm.Write()), setup, Caps());
    EXPECT_EQ(setup.FPaperName, "Custom");
    EXPECT_EQ(setup.PageDef().FmmWidth, 100000);
    EXPECT_EQ(setup.PageDef().FmmHeight, 150000);
}

} // namespace
} // namespace korvex
