/*
 * Tests how the two-dimensional barcode draw command is stored and read back. A command with every
 * property and setting changed is streamed and cloned, then compared field by field. A fresh
 * command's bytes are matched exactly. Hand-built streams check that settings are read, that bad
 * values are ignored or refused, and that legacy top-level properties land in the matching
 * settings object. Further tests cover how the unit choice shapes the length views, that EqualTo
 * looks only at the draw-command base, and how ECI numbers map to character sets and back.
 */
#include "barcode/draw_2d_barcode.h"

#include "barcode/registration.h"
#include "model/registration.h"

#include "support/page_stream.h"

#include "platform/core/errors.h"
#include "platform/core/system.h"

#include <gtest/gtest.h>

namespace korvex {
namespace {

using namespace korvex::test;
using enum TValueType;

// Each test starts from registered model and barcode classes and a 96 ppi screen; the pixel
// figures below, the legacy BarHeight of 8 px and the quiet zone of 4 px, are worked at that
// resolution.
class Draw2DBarCodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterModelClasses();
        RegisterBarcodeClasses();
        SetScreenPixelsPerInch(96);
    }
};

// Every stored property of the command and of its five settings away from its start value.
std::unique_ptr<TppDraw2DBarCode> Full2DBarCode() {
    // Every value differs from a fresh command's, so a property dropped while streaming or copying
    // shows up as a mismatch instead of passing because it matches its start value.
    auto c = std::make_unique<TppDraw2DBarCode>();
    c->SetBounds(3000, 4000, 30000, 30000);
    c->FAlignBarcode = TppAlignHorizontalType::ahCenter;
    c->FAlignment = TAlignment::taRightJustify;
    c->FAutoScale = true;
    c->FAutoSize = true;
    c->FBackgroundColor = clYellow;
    // Units go through setters, and ExpectSame2D reads them back through BarCodeUnits() and
    // ReportUnits() rather than through fields.
    c->SetBarCodeUnits(Tpp2DBarCodeUnitType::buReportUnits);
    c->FBarCodeType = Tpp2DBarCodeType::bcDataMatrix;
    c->FCaption = "Beleg 17";
    c->FCaptionLayout = TTextLayout::tlBottom;
    c->FColor = clMaroon;
    c->FData = "https://example.org/17";
    c->FFont.FName = "Verdana";
    c->FFont.FColor = clGreen;
    c->SetReportUnits(TppUnitType::utMillimeters);
    c->FTransparent = true;
    c->FOrientation = TppBarCodeOrientation::orRightToLeft;

    TppMaxiCodeSettings& m = c->FMaxiCodeSettings;
    // Settings lengths are integer microns: 1100 here is 1.1 mm.
    m.FmmBarHeight = 1100, m.FmmBarWidth = 1200, m.FmmQuietZone = 1300;
    m.FExtendedSyntax = false;
    m.FAutoScale = false;
    m.FCarrierCountryCode = 276, m.FCarrierServiceClass = 1;
    m.FCarrierPostalCode = "10117";
    m.FHorPixelsPerMM = 11.5, m.FVerPixelsPerMM = 12.25;
    m.FMode = TStMaxiCodeMode::cmMode3;

    TppPDF417Settings& p = c->FPDF417Settings;
    p.FmmBarHeight = 2500, p.FmmBarWidth = 600, p.FmmQuietZone = 700;
    p.FExtendedSyntax = false;
    p.FBarHeightToWidth = 3;
    p.FECCLevel = TStPDF417ECCLevels::ecLevel5;
    p.FNumColumns = 6, p.FNumRows = 20;
    p.FRelativeBarHeight = true, p.FTruncated = true;

    TppQRCodeSettings& q = c->FQRCodeSettings;
    q.FCodeVersion = 4;
    q.FCharEncoding = TppBarCodeCharEncodingType::bceUTF8;
    q.FEncodeType = TppQREncodeType::etqrAlphaNumeric;
    q.FErrorCorrection = TppErrorCorrection::ecHigh;
    q.FmmModuleSize = 500, q.FmmQuietZone = 2000;
    q.SetECICode(26); // a number without a name of its own
    q.FIncludeBOM = false;

    TppDataMatrixSettings& d = c->FDataMatrixSettings;
    d.FEncodeType = TppDMEncodeType::etdmC40;
    d.FmmModuleSize = 800, d.FmmQuietZone = 900;
    d.FSquare = true;
    d.FDimensions = TppDataMatrixDimensions::dmd144x144;

    TppAztecCodeSettings& a = c->FAztecCodeSettings;
    a.FCompact = true;
    a.SetLayers(3);
    a.FErrorCorrection = 50;
    a.FmmModuleSize = 1700;
    return c;
}

// The command's comparison covers only the base, so the stored data is checked field by field.
void ExpectSame2D(const TppDraw2DBarCode& x, const TppDraw2DBarCode& y) {
    EXPECT_TRUE(x.EqualTo(y));
    EXPECT_EQ(x.FAlignBarcode, y.FAlignBarcode);
    EXPECT_EQ(x.FAlignment, y.FAlignment);
    EXPECT_EQ(x.FAutoScale, y.FAutoScale);
    EXPECT_EQ(x.FAutoSize, y.FAutoSize);
    EXPECT_EQ(x.FBackgroundColor, y.FBackgroundColor);
    EXPECT_EQ(x.BarCodeUnits(), y.BarCodeUnits());
    EXPECT_EQ(x.FBarCodeType, y.FBarCodeType);
    EXPECT_EQ(x.FCaption, y.FCaption);
    EXPECT_EQ(x.FCaptionLayout, y.FCaptionLayout);
    EXPECT_EQ(x.FColor, y.FColor);
    EXPECT_EQ(x.FData, y.FData);
    EXPECT_EQ(x.FFont.FName, y.FFont.FName);
    EXPECT_EQ(x.FFont.FColor, y.FFont.FColor);
    EXPECT_EQ(x.ReportUnits(), y.ReportUnits());
    EXPECT_EQ(x.FTransparent, y.FTransparent);
    EXPECT_EQ(x.FOrientation, y.FOrientation);

    // Each settings object is compared member by member; a newly stored member needs a line here
    // and a changed value in Full2DBarCode, or its loss would go unnoticed.
    const TppMaxiCodeSettings &m = x.FMaxiCodeSettings, &mm = y.FMaxiCodeSettings;
    EXPECT_EQ(m.FmmBarHeight, mm.FmmBarHeight);
    EXPECT_EQ(m.FmmBarWidth, mm.FmmBarWidth);
    EXPECT_EQ(m.FmmQuietZone, mm.FmmQuietZone);
    EXPECT_EQ(m.FExtendedSyntax, mm.FExtendedSyntax);
    EXPECT_EQ(m.FAutoScale, mm.FAutoScale);
    EXPECT_EQ(m.FCarrierCountryCode, mm.FCarrierCountryCode);
    EXPECT_EQ(m.FCarrierServiceClass, mm.FCarrierServiceClass);
    EXPECT_EQ(m.FCarrierPostalCode, mm.FCarrierPostalCode);
    EXPECT_EQ(m.FHorPixelsPerMM, mm.FHorPixelsPerMM);
    EXPECT_EQ(m.FVerPixelsPerMM, mm.FVerPixelsPerMM);
    EXPECT_EQ(m.FMode, mm.FMode);

    const TppPDF417Settings &p = x.FPDF417Settings, &pp = y.FPDF417Settings;
    EXPECT_EQ(p.FmmBarHeight, pp.FmmBarHeight);
    EXPECT_EQ(p.FmmBarWidth, pp.FmmBarWidth);
    EXPECT_EQ(p.FmmQuietZone, pp.FmmQuietZone);
    EXPECT_EQ(p.FExtendedSyntax, pp.FExtendedSyntax);
    EXPECT_EQ(p.FBarHeightToWidth, pp.FBarHeightToWidth);
    EXPECT_EQ(p.FECCLevel, pp.FECCLevel);
    EXPECT_EQ(p.FNumColumns, pp.FNumColumns);
    EXPECT_EQ(p.FNumRows, pp.FNumRows);
    EXPECT_EQ(p.FRelativeBarHeight, pp.FRelativeBarHeight);
    EXPECT_EQ(p.FTruncated, pp.FTruncated);

    const TppQRCodeSettings &q = x.FQRCodeSettings, &qq = y.FQRCodeSettings;
    EXPECT_EQ(q.FCodeVersion, qq.FCodeVersion);
    EXPECT_EQ(q.FCharEncoding, qq.FCharEncoding);
    EXPECT_EQ(q.FEncodeType, qq.FEncodeType);
    EXPECT_EQ(q.FErrorCorrection, qq.FErrorCorrection);
    EXPECT_EQ(q.FmmModuleSize, qq.FmmModuleSize);
    EXPECT_EQ(q.FmmQuietZone, qq.FmmQuietZone);
    EXPECT_EQ(q.ECICode(), qq.ECICode());
    EXPECT_EQ(q.FIncludeBOM, qq.FIncludeBOM);

    const TppDataMatrixSettings &d = x.FDataMatrixSettings, &dd = y.FDataMatrixSettings;
    EXPECT_EQ(d.FEncodeType, dd.FEncodeType);
    EXPECT_EQ(d.FmmModuleSize, dd.FmmModuleSize);
    EXPECT_EQ(d.FmmQuietZone, dd.FmmQuietZone);
    EXPECT_EQ(d.FSquare, dd.FSquare);
    EXPECT_EQ(d.FDimensions, dd.FDimensions);

    const TppAztecCodeSettings &a = x.FAztecCodeSettings, &aa = y.FAztecCodeSettings;
    EXPECT_EQ(a.FCompact, aa.FCompact);
    EXPECT_EQ(a.FLayers, aa.FLayers);
    EXPECT_EQ(a.FErrorCorrection, aa.FErrorCorrection);
    EXPECT_EQ(a.FmmModuleSize, aa.FmmModuleSize);
}

TEST_F(Draw2DBarCodeTest, EveryPropertyAndSettingSurvivesStreamAndCopy) {
    const auto original = Full2DBarCode();
    TppDraw2DBarCode* read = nullptr;
    auto page = RoundTrip(*original, read);
    ASSERT_NE(read, nullptr);
    {
        SCOPED_TRACE("stream");
        ExpectSame2D(*read, *original);
    }
    {
        SCOPED_TRACE("Assign");
        // Clone returns the base draw-command type, so the result is cast back before its 2D
        // fields are compared.
        ExpectSame2D(static_cast<TppDraw2DBarCode&>(*original->Clone()), *original);
    }
    // The units reached the settings of the command read back: lengths present in millimetres.
    EXPECT_DOUBLE_EQ(read->FQRCodeSettings.ModuleSize(), 0.5);
    // 500 microns show as 0.5 and 1700 as 1.7, so ModuleSize() divides the stored microns by 1000
    // once millimetre report units are in force.
    EXPECT_DOUBLE_EQ(read->FAztecCodeSettings.ModuleSize(), 1.7);
}

TEST_F(Draw2DBarCodeTest, FreshCommandWritesAlwaysWrittenPropertiesAndEveryLength) {
    Bytes b;
    // The expected stream is built by hand and compared byte for byte: class name, empty component
    // name, the four bounds, then the properties in the order the writer emits them.
    b.str("TppDraw2DBarCode").str("");
    b.int8("Left", 0).int8("Height", 0).int8("Top", 0).int8("Width", 0);
    // These are written even at their start values, unlike the plain barcode command, whose fresh
    // stream leaves out alignment and the auto flags.
    b.ident("AlignBarcode", "ahLeft").ident("Alignment", "taLeftJustify");
    b.str("AutoScale").tag(vaFalse).str("AutoSize").tag(vaFalse);
    b.ident("BackgroundColor", "clWhite").ident("BarCodeType", "bcPDF417");
    b.ident("CaptionLayout", "tlTop").ident("Color", "clBlack");
    b.ident("Font.Charset", "DEFAULT_CHARSET").ident("Font.Color", "clBlack");
    b.str("Font.Name").tag(vaString).str("Arial").int8("Font.Size", 10);
    b.str("Font.Style").tag(vaSet).str("");
    // A string is omitted only when empty, so the postal code's start value is written.
    b.str("MaxiCodeSettings.CarrierPostalCode").tag(vaString).str("000000000");
    // Every length of every settings object is written even when unchanged; the MaxiCode and
    // PDF417 quiet zones start at 2118, twice the 1059 most other lengths start at, and the Aztec
    // module size starts at 1600.
    b.int16("MaxiCodeSettings.mmBarHeight", 1059).int16("MaxiCodeSettings.mmBarWidth", 1059);
    b.int16("MaxiCodeSettings.mmQuietZone", 2118);
    b.int16("PDF417Settings.mmBarHeight", 2118).int16("PDF417Settings.mmBarWidth", 530);
    b.int16("PDF417Settings.mmQuietZone", 2118);
    b.int16("QRCodeSettings.mmModuleSize", 1059).int16("QRCodeSettings.mmQuietZone", 1059);
    b.int16("DataMatrixSettings.mmModuleSize", 1059);
    b.int16("DataMatrixSettings.mmQuietZone", 1059);
    b.int16("AztecCodeSettings.mmModuleSize", 1600);
    // Two vaNull tags end the command's stream.
    b.tag(vaNull).tag(vaNull);
    ExpectSameBytes(CommandBytes(std::make_unique<TppDraw2DBarCode>()), b.v);
}

TEST_F(Draw2DBarCodeTest, ReadsSettingsAndForwardsLegacyProperties) {
    Bytes b = Bytes::PageWithChild("TppDraw2DBarCode");
    b.int8("Left", 0).int8("Height", 0).int8("Top", 0).int8("Width", 0);
    // Settings properties carry a dotted prefix naming their settings object and may come in any
    // integer or float width: below, an extended, an int16 and an int8 all land in integer fields.
    b.ident("BarCodeType", "bcPDF417");
    // 1234.5 as an 80-bit extended: significand 0x9A50000000000000, exponent 0x4009
    b.str("QRCodeSettings.mmModuleSize").tag(vaExtended);
    b.raw({0, 0, 0, 0, 0, 0, 0x50, 0x9A, 0x09, 0x40});
    b.int16("PDF417Settings.mmBarWidth", 700);
    // The plain number 7 is stored as the ECI code and shows as the ISO 8859-5 set through
    // ECICharset().
    b.int8("QRCodeSettings.ECICode", 7);
    b.ident("DataMatrixSettings.Dimensions", "dmd18x8");
    b.str("MaxiCodeSettings.CarrierPostalCode").tag(vaString).str("12345");
    b.int8("AztecCodeSettings.Layers", 40); // out of range: ignored
    // Legacy properties on the command itself
    b.int8("NumColumns", 7);
    b.ident("ECCLevel", "ecLevel3");
    b.int8("BarHeight", 8); // screen pixels at 96 ppi
    b.ident("Mode", "cmMode2");
    b.int16("CarrierCountryCode", 840);
    // One legacy ExtendedSyntax reaches both PDF417 and MaxiCode, as the two checks below show.
    b.str("ExtendedSyntax").tag(vaFalse);
    b.EndChildAndPage();

    // The cast confirms the single child came back as the 2D command and not another draw-command
    // type.
    auto page = ReadPage(b.v);
    ASSERT_EQ(page->GetDrawCommandCount(), 1);
    auto* c = dynamic_cast<TppDraw2DBarCode*>(page->GetDrawCommandForIndex(0));
    ASSERT_NE(c, nullptr);
    // The extended 1234.5 ends as the integer 1234 microns.
    EXPECT_EQ(c->FQRCodeSettings.FmmModuleSize, 1234);
    EXPECT_EQ(c->FPDF417Settings.FmmBarWidth, 700);
    EXPECT_EQ(c->FQRCodeSettings.ECICharset(), TppBarCodeECICharsetType::eciISO8859_5);
    EXPECT_EQ(c->FDataMatrixSettings.FDimensions, TppDataMatrixDimensions::dmd18x8);
    EXPECT_EQ(c->FMaxiCodeSettings.FCarrierPostalCode, "12345");
    // The rejected 40 leaves Layers at 0 without a read error, unlike the oversized length in the
    // next test, which aborts the read.
    EXPECT_EQ(c->FAztecCodeSettings.FLayers, 0);
    EXPECT_EQ(c->FPDF417Settings.FNumColumns, 7);
    EXPECT_EQ(c->FPDF417Settings.FECCLevel, TStPDF417ECCLevels::ecLevel3);
    // 8 px / 96 ppi / 0.03937 in/mm = 2116.67 microns
    EXPECT_EQ(c->FPDF417Settings.FmmBarHeight, 2117);
    // The one legacy BarHeight sets both the PDF417 and the MaxiCode bar height.
    EXPECT_EQ(c->FMaxiCodeSettings.FmmBarHeight, 2117);
    EXPECT_EQ(c->FMaxiCodeSettings.FMode, TStMaxiCodeMode::cmMode2);
    EXPECT_EQ(c->FMaxiCodeSettings.FCarrierCountryCode, 840);
    EXPECT_FALSE(c->FPDF417Settings.FExtendedSyntax);
    EXPECT_FALSE(c->FMaxiCodeSettings.FExtendedSyntax);
    // Untouched settings keep their start values.
    EXPECT_EQ(c->FQRCodeSettings.FmmQuietZone, 1059);
    EXPECT_EQ(c->FMaxiCodeSettings.FmmBarWidth, 1059);

    // Legacy properties are never written back.
    const std::vector<uint8_t> written = CommandBytes(c->Clone());
    const std::string text(written.begin(), written.end());
    // Each needle is the property name preceded by its length byte (10, 8 and 9 characters), as
    // the stream stores names, so a longer dotted name ending in the same word does not count as a
    // match; name + 1 skips that byte in the failure message.
    for (const char* name : {"\x0ANumColumns",
                             "\x08"
                             "ECCLevel",
                             "\x09"
                             "BarHeight"})
        EXPECT_EQ(text.find(name), std::string::npos) << name + 1;
}

TEST_F(Draw2DBarCodeTest, LengthThatDoesNotFitIsRefused) {
    Bytes b = Bytes::PageWithChild("TppDraw2DBarCode");
    // 2^40 as an 80-bit extended
    b.str("PDF417Settings.mmBarHeight").tag(vaExtended);
    b.raw({0, 0, 0, 0, 0, 0, 0, 0x80, 0x27, 0x40});
    b.EndChildAndPage();
    // 2^40 microns does not fit the integer field, so the read raises EReadError; the inner catch
    // checks the message and rethrows so EXPECT_THROW still sees the type.
    EXPECT_THROW(
        {
            try {
                ReadPage(b.v);
            } catch (const EReadError& e) {
                EXPECT_STREQ(e.what(), "Ungültiger Eigenschaftswert");
                throw;
            }
        },
        EReadError);
}

TEST_F(Draw2DBarCodeTest, UnitsReachEverySettingAndThePlainViews) {
    TppDraw2DBarCode c;
    // With millimetre report units, SetBarHeight(3.0) stores 3000 microns in both the PDF417 and
    // the MaxiCode settings, and each settings view divides back: 1059 becomes 1.059 and 1600
    // becomes 1.6.
    c.SetBarCodeUnits(Tpp2DBarCodeUnitType::buReportUnits);
    c.SetReportUnits(TppUnitType::utMillimeters);
    c.SetBarHeight(3.0);
    EXPECT_EQ(c.FPDF417Settings.FmmBarHeight, 3000);
    EXPECT_EQ(c.FMaxiCodeSettings.FmmBarHeight, 3000);
    EXPECT_DOUBLE_EQ(c.FDataMatrixSettings.QuietZone(), 1.059);
    EXPECT_DOUBLE_EQ(c.FAztecCodeSettings.ModuleSize(), 1.6);

    c.FPDF417Settings.FmmBarWidth = 600;
    c.FMaxiCodeSettings.FmmBarWidth = 1100;
    // BarWidth() follows the selected type: PDF417 gives its 600 microns as 0.6, MaxiCode its 1100
    // as 1.1.
    c.FBarCodeType = Tpp2DBarCodeType::bcPDF417;
    EXPECT_DOUBLE_EQ(c.BarWidth(), 0.6);
    c.FBarCodeType = Tpp2DBarCodeType::bcMaxicode;
    EXPECT_DOUBLE_EQ(c.BarWidth(), 1.1);
    c.FBarCodeType = Tpp2DBarCodeType::bcQRCode;
    // With QR Code selected, BarHeight, BarWidth and QuietZone no longer return the PDF417 or
    // MaxiCode lengths set above.
    EXPECT_EQ(c.BarHeight(), 2);
    EXPECT_EQ(c.BarWidth(), 2);
    EXPECT_EQ(c.QuietZone(), 8);

    // Screen pixels whatever the report unit.
    c.SetBarCodeUnits(Tpp2DBarCodeUnitType::buScreenPixels);
    EXPECT_EQ(c.FQRCodeSettings.QuietZone(), 4); // 1059 microns at 96 ppi
}

TEST_F(Draw2DBarCodeTest, ComparesAsADrawCommandOnly) {
    TppDraw2DBarCode a, b;
    b.FData = "other";
    b.FQRCodeSettings.FmmModuleSize = 1;
    // Data and a settings length differ, yet the commands compare equal; only the bounds change
    // below makes EqualTo fail.
    EXPECT_TRUE(a.EqualTo(b));
    b.SetBounds(0, 0, 1, 0);
    EXPECT_FALSE(a.EqualTo(b));
}

TEST(ECICode, MapsToCharsetAndBack) {
    using enum TppBarCodeECICharsetType;
    struct Case {
        int32_t Code;
        TppBarCodeECICharsetType Charset;
    };
    // -1 maps to the default set; codes without a named set (0, 3, 14, 19, -2 and 899) map to
    // eciCustom. Only named sets are checked on the way back, since eciCustom stands for many
    // numbers.
    const Case cases[] = {{-1, eciDefault},    {4, eciISO8859_2},   {5, eciISO8859_3},
                          {9, eciISO8859_7},   {13, eciISO8859_11}, {15, eciISO8859_13},
                          {16, eciISO8859_14}, {18, eciISO8859_16}, {14, eciCustom},
                          {3, eciCustom},      {0, eciCustom},      {19, eciCustom},
                          {-2, eciCustom},     {899, eciCustom}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Code);
        EXPECT_EQ(ECICodeToCharset(k.Code), k.Charset);
        if (k.Charset != eciCustom) {
            EXPECT_EQ(ECICharsetToCode(k.Charset), k.Code);
        }
        // A fresh settings object per case shows that SetECICode alone determines ECICharset.
        TppQRCodeSettings q;
        q.SetECICode(k.Code);
        EXPECT_EQ(q.ECICharset(), k.Charset);
    }
    // Choosing a named set stores its number; choosing "custom" keeps the number given.
    TppQRCodeSettings q;
    q.SetECICharset(eciISO8859_15);
    EXPECT_EQ(q.ECICode(), 17);
    q.SetECICode(30);
    q.SetECICharset(eciCustom);
    EXPECT_EQ(q.ECICode(), 30);
}

} // namespace
} // namespace korvex
