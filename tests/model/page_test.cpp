/*
 * Checks the page model: the start geometry and setters of a printer setup, equality of printer
 * definitions, page descriptions, the one-outline rule, copying with Assign and comparing with
 * EqualTo, and reading and writing pages as component streams. The fixture registers the model
 * classes and sets a comma as the system decimal separator before each test, then resets the
 * separator afterwards. Stream tests either build the bytes by hand with Bytes or write a page to
 * a TMemoryStream and read it back into a second page.
 */
#include "model/draw_text.h"
#include "model/outline.h"
#include "model/page.h"
#include "model/registration.h"

#include "stream/object_reader.h"
#include "stream/object_writer.h"

#include "platform/core/errors.h"
#include "platform/core/streams.h"
#include "platform/core/system.h"
#include "support/byte_builder.h"

#include <gtest/gtest.h>

namespace korvex {
namespace {

using test::Bytes;
using enum TValueType;

class PageTest : public ::testing::Test {
protected:
    // Every test starts with the model classes registered and ',' as the decimal separator,
    // whatever an earlier test left behind.
    void SetUp() override {
        RegisterModelClasses();
        SetSystemDecimalSeparator(',');
    }
    // Passing '\0' takes back the separator override, so the comma does not leak into tests
    // outside this fixture.
    void TearDown() override { SetSystemDecimalSeparator('\0'); }
};

// The start geometry is chosen when a TppPrinterSetup is constructed, from the separator in force
// at that moment. The same constructor gives 210000 x 297000 under ',' and 215900 x 279401 under
// '.'.
TEST_F(PageTest, StartGeometryFollowsTheDecimalSeparator) {
    SetSystemDecimalSeparator(',');
    TppPrinterSetup a4;
    EXPECT_EQ(a4.PageDefRef().FmmWidth, 210000);
    EXPECT_EQ(a4.PageDefRef().FmmHeight, 297000);
    EXPECT_EQ(a4.PageDefRef().FmmMarginLeft, 6350);
    EXPECT_EQ(a4.FOrientation, TPrinterOrientation::poPortrait);
    // Only setups constructed after this call see the new separator. The a4 object above keeps its
    // geometry.
    SetSystemDecimalSeparator('.');
    TppPrinterSetup letter;
    EXPECT_EQ(letter.PageDefRef().FmmWidth, 215900);
    EXPECT_EQ(letter.PageDefRef().FmmHeight, 279401);
}

TEST_F(PageTest, GeometrySetters) {
    TppPrinterSetup setup;
    // Switching to landscape swaps width and height: 210000 x 297000 becomes 297000 x 210000.
    setup.SetOrientation(TPrinterOrientation::poLandscape);
    EXPECT_EQ(setup.PageDefRef().FmmWidth, 297000);
    EXPECT_EQ(setup.PageDefRef().FmmHeight, 210000);
    // A negative width is dropped without an error, and the width stays at its landscape value.
    setup.SetmmPaperWidth(-5);
    EXPECT_EQ(setup.PageDefRef().FmmWidth, 297000) << "negative values are ignored";
    // The query receives the proposed page definition before it is applied. Returning false
    // refuses the whole change. 500000 is not below 400000, so the width stays 297000.
    setup.OnPageDefChangeQuery = [](const TppPageDef& proposed) {
        return proposed.FmmWidth < 400000;
    };
    setup.SetmmPaperWidth(500000);
    EXPECT_EQ(setup.PageDefRef().FmmWidth, 297000) << "a refused change is not applied";
    // With millimetre units, SetPaperWidth takes a double in millimetres and stores thousandths:
    // 300.5 becomes 300500. The query still in place accepts it because 300500 < 400000.
    setup.FUnits = TppUnitType::utMillimeters;
    setup.SetPaperWidth(300.5);
    EXPECT_EQ(setup.PageDefRef().FmmWidth, 300500);
}

TEST_F(PageTest, IsPrinterDefEqual) {
    // Each case changes only the paper name, width or orientation of b against a default a named
    // "A4". The table shows that the name alone does not decide equality, but width and
    // orientation do.
    struct Case {
        const char* name;
        std::string paperB;
        int32_t widthB;
        TPrinterOrientation orientationB;
        bool expected;
    } cases[] = {
        {"same paper", "A4", 210000, TPrinterOrientation::poPortrait, true},
        {"other name, same geometry", "Custom", 210000, TPrinterOrientation::poPortrait, true},
        {"other name and geometry", "Custom", 200000, TPrinterOrientation::poPortrait, false},
        {"other orientation only", "A4", 210000, TPrinterOrientation::poLandscape, false},
    };
    for (const Case& c : cases) {
        TppPrinterSetup a, b;
        a.FPaperName = "A4";
        b.FPaperName = c.paperB;
        b.PageDefRef().FmmWidth = c.widthB;
        b.FOrientation = c.orientationB;
        EXPECT_EQ(a.IsPrinterDefEqual(b), c.expected) << c.name;
    }
}

// The page texts come from the message texts: "Seite <no> von <count>" for the full description
// and "Seite <no>" for the number alone.
TEST_F(PageTest, DescriptionsUseTheMessageTexts) {
    TppPage page;
    page.FAbsolutePageNo = 3;
    page.FAbsolutePageCount = 10;
    EXPECT_EQ(page.GetDescription(), "Seite 3 von 10");
    EXPECT_EQ(page.GetPageNoDescription(), "Seite 3");
}

// A second outline command is refused with EOutlineError, and the page keeps just the first one,
// so the count stays 1.
TEST_F(PageTest, OnlyOneOutlinePerPage) {
    TppPage page;
    page.AddDrawCommand(std::make_unique<TppOutlineDrawCommand>());
    try {
        page.AddDrawCommand(std::make_unique<TppOutlineDrawCommand>());
        FAIL();
    } catch (const EOutlineError& e) {
        EXPECT_STREQ(
            e.what(),
            "TppPage.AddDrawCommand: Cannot add more than one draw outline command per page.");
    }
    EXPECT_EQ(page.GetDrawCommandCount(), 1);
}

// Assign drops the target's existing commands, because copy ends with one command and not two. It
// makes new command objects, so the pointers differ, and it copies the page number and printer
// setup. EqualTo with a message names the first differing command by class and index.
TEST_F(PageTest, AssignCopiesCommandsAsNewObjects) {
    TppPage source;
    source.FPageNo = 4;
    source.PrinterSetup().FPrinterName = "Laser";
    auto text = std::make_unique<TppDrawText>();
    text->FText = "Hallo";
    text->FFont.FStyle = fsBold;
    source.AddDrawCommand(std::move(text));
    TppPage copy;
    copy.AddDrawCommand(std::make_unique<TppDrawText>()); // replaced by the copy
    copy.Assign(source);
    ASSERT_EQ(copy.GetDrawCommandCount(), 1);
    EXPECT_NE(copy.GetDrawCommandForIndex(0), source.GetDrawCommandForIndex(0));
    EXPECT_TRUE(copy.EqualTo(source));
    EXPECT_EQ(copy.FPageNo, 4);
    EXPECT_EQ(copy.PrinterSetup().FPrinterName, "Laser");
    static_cast<TppDrawText*>(copy.GetDrawCommandForIndex(0))->FText = "Anders";
    std::string message;
    EXPECT_FALSE(copy.EqualTo(source, &message));
    EXPECT_EQ(message, "Error: TppDrawText(0)");
}

// A page stream with the page setup written the way older programs did: geometry as extended
// floats, and unknown e-mail settings.
TEST_F(PageTest, PageSetupAcceptsFloatGeometryAndIgnoresEmailSettings) {
    // The frame is "TPF0", the class name and an empty component name, then the property entries,
    // closed by two null tags.
    Bytes b;
    b.text("TPF0").str("TppPage").str("");
    b.prop("EmailSettings.Subject").tag(vaString).str("Zeugnis");
    b.prop("EmailSettings.Recipients.Strings").tag(vaList).tag(vaString).str("a@b.de").tag(vaNull);
    b.prop("PrinterSetup.Orientation").tag(vaIdent).str("poLandscape");
    b.prop("PrinterSetup.PaperName").tag(vaString).str("A4");
    // 210000.9 as an 80-bit float
    b.prop("PrinterSetup.mmPaperWidth")
        .tag(vaExtended)
        .raw({0x99, 0x99, 0x99, 0x99, 0x99, 0x39, 0x14, 0xCD, 0x10, 0x40});
    // The height is stored as a plain int32 next to the extended-float width, so both encodings
    // are read into the same geometry fields.
    b.prop("PrinterSetup.mmPaperHeight").tag(vaInt32).i32(297000);
    b.prop("PrinterSetup.PaperSize").tag(vaInt8).raw({9});
    b.tag(vaNull).tag(vaNull);
    TppPage page;
    TMemoryStream s(b.v);
    ReadComponentFromStream(s, page);
    // 210000.9 is read back as 210000: the fraction is cut off, not rounded, since rounding would
    // give 210001.
    EXPECT_EQ(page.PageDef().FmmWidth, 210000);
    EXPECT_EQ(page.PageDef().FmmHeight, 297000);
    EXPECT_EQ(page.PrinterSetup().FOrientation, TPrinterOrientation::poLandscape);
    EXPECT_EQ(page.PrinterSetup().FPaperSize, 9);
    EXPECT_EQ(page.FEmailSettings->FRecipients.Count(), 1);
}

// The page is written, the stream is rewound with SetPosition(0) so the reader starts at the
// frame, and the page is read into a fresh page.
TEST_F(PageTest, PageRoundTripKeepsHeaderAndSetup) {
    TppPage page;
    page.FAbsolutePageNo = 2;
    page.FAbsolutePageCount = 9;
    page.FDocumentName = "Zeugnis";
    page.FPassSetting = TppPassSettingType::psTwoPass;
    page.FPrintDateTime = 45000.25;
    page.PrinterSetup().FBinName = "Schacht 2";
    page.PrinterSetup().FCopies = 3;
    page.PrinterSetup().FDuplex = TppDuplexType::dpVertical;
    page.PrinterSetup().FSaveDeviceSettings = true;
    page.PrinterSetup().FDevMode = {1, 2, 3, 4};
    // Only the fourth argument is checked here: it lands in FmmMarginBottom as 4000.
    page.PrinterSetup().SetmmMargins(1000, 2000, 3000, 4000);
    TMemoryStream s;
    WriteComponentToStream(s, page);
    s.SetPosition(0);
    TppPage back;
    ReadComponentFromStream(s, back);
    EXPECT_EQ(back.FAbsolutePageNo, 2);
    EXPECT_EQ(back.FDocumentName, "Zeugnis");
    EXPECT_EQ(back.FPassSetting, TppPassSettingType::psTwoPass);
    EXPECT_EQ(back.FPrintDateTime, 45000.25);
    EXPECT_TRUE(back.PrinterSetup().IsEqual(page.PrinterSetup()));
    EXPECT_EQ(back.PrinterSetup().FDevMode, (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(back.PageDef().FmmMarginBottom, 4000);
}

} // namespace
} // namespace korvex
