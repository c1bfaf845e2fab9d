/*
 * Tests how the one-dimensional barcode draw command is stored, copied and compared. A command
 * with every stored property changed must survive a page stream and Clone. A fresh command must
 * write only a fixed set of properties. A hand-built stream must set the named properties while
 * the rest keep their start values. A table of single-field changes shows which fields EqualTo
 * compares. Every change is made against FullBarCode, so each of its values must differ from the
 * start value for the checks to mean anything.
 */
#include "barcode/draw_barcode.h"

#include "barcode/registration.h"
#include "model/registration.h"

#include "support/page_stream.h"

#include <gtest/gtest.h>

#include <functional>

namespace korvex {
namespace {

using namespace korvex::test;
using enum TValueType;

// Classes are registered before each test; unlike the 2D fixture, no screen resolution is set.
class DrawBarCodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterModelClasses();
        RegisterBarcodeClasses();
    }
};

// Every stored property away from its start value.
std::unique_ptr<TppDrawBarCode> FullBarCode() {
    // The EqualTo table changes each of these fields to yet another value, so a field left at its
    // start value here would make its row prove less.
    auto c = std::make_unique<TppDrawBarCode>();
    c->SetBounds(1000, 2000, 40000, 15000);
    c->FAlignment = TAlignment::taCenter;
    c->FAlignBarCode = TppAlignHorizontalType::ahRight;
    c->FAddOnCode = "12345";
    c->FAutoEncode = true;
    c->FAutoSize = false;
    c->FAutoSizeFont = false;
    c->FBarCodeType = TppBarCodeType::bcEAN_13;
    c->FBarColor = clNavy;
    c->FBarWidth = 254;
    c->FBearerBars = true;
    c->FCalcCheckDigit = false;
    c->FCodeOK = false;
    // A number rather than a named colour constant, so both forms of colour pass through the
    // stream.
    c->FColor = 0x123456;
    c->FData = "400638133393";
    c->FFont.FName = "Courier New";
    c->FFont.FSize = 7;
    c->FFont.FStyle = fsBold;
    c->FFont.FColor = clRed;
    c->FOrientation = TppBarCodeOrientation::orBottomToTop;
    c->FPrintHumanReadable = false;
    c->FTransparent = true;
    // 2.5 is exact in a float, so the equality checks after streaming can be exact too.
    c->FWideBarRatio = 2.5f;
    return c;
}

TEST_F(DrawBarCodeTest, EveryPropertySurvivesStreamAndCopy) {
    const auto original = FullBarCode();
    TppDrawBarCode* read = nullptr;
    auto page = RoundTrip(*original, read);
    ASSERT_NE(read, nullptr);
    // EqualTo is checked both ways, so an asymmetric comparison would show.
    EXPECT_TRUE(read->EqualTo(*original));
    EXPECT_TRUE(original->EqualTo(*read));
    // The font's colour is not compared but stored.
    EXPECT_EQ(read->FFont.FColor, clRed);
    // Nothing was left at a start value by accident: writing again gives the same bytes.
    ExpectSameBytes(CommandBytes(read->Clone()), CommandBytes(original->Clone()));

    // Clone must carry the font colour even though EqualTo ignores it, hence the separate check
    // below.
    const auto copy = original->Clone();
    EXPECT_TRUE(copy->EqualTo(*original));
    EXPECT_EQ(static_cast<TppDrawBarCode&>(*copy).FFont.FColor, clRed);
}

TEST_F(DrawBarCodeTest, FreshCommandWritesOnlyItsAlwaysWrittenProperties) {
    Bytes b;
    // After the class name, empty component name and bounds, only BarCodeType, BarColor, BarWidth,
    // Color and the font are written; flags and alignment at their start values are left out, and
    // two vaNull tags end the command.
    b.str("TppDrawBarCode").str("");
    b.int8("Left", 0).int8("Height", 0).int8("Top", 0).int8("Width", 0);
    b.ident("BarCodeType", "bcUPC_A").ident("BarColor", "clBlack").int8("BarWidth", 0);
    b.ident("Color", "clWhite");
    b.ident("Font.Charset", "DEFAULT_CHARSET").ident("Font.Color", "clBlack");
    b.str("Font.Name").tag(vaString).str("Arial").int8("Font.Size", 10);
    b.str("Font.Style").tag(vaSet).str("");
    b.tag(vaNull).tag(vaNull);
    ExpectSameBytes(CommandBytes(std::make_unique<TppDrawBarCode>()), b.v);
}

TEST_F(DrawBarCodeTest, ReadsHandWrittenStreamOverStartValues) {
    Bytes b = Bytes::PageWithChild("TppDrawBarCode");
    // Integer widths follow the value: 100 fits an int8, while 500 and 9000 need an int16, and the
    // reader accepts either.
    b.int16("Left", 500).int8("Height", 100).int8("Top", 0).int16("Width", 9000);
    b.ident("BarCodeType", "bcCode128");
    b.str("AutoSize").tag(vaFalse);
    b.ident("BarColor", "clRed");
    b.str("Data").tag(vaString).str("ABC");
    b.str("Font.Name").tag(vaString).str("Courier New");
    b.ident("Orientation", "orBottomToTop");
    // 2.5 as an 80-bit extended: significand 0xA000000000000000, exponent 0x4000
    b.str("WideBarRatio").tag(vaExtended).raw({0, 0, 0, 0, 0, 0, 0, 0xA0, 0x00, 0x40});
    b.EndChildAndPage();

    auto page = ReadPage(b.v);
    ASSERT_EQ(page->GetDrawCommandCount(), 1);
    auto* c = dynamic_cast<TppDrawBarCode*>(page->GetDrawCommandForIndex(0));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Left(), 500);
    EXPECT_EQ(c->Width(), 9000);
    EXPECT_EQ(c->FBarCodeType, TppBarCodeType::bcCode128);
    EXPECT_FALSE(c->FAutoSize);
    EXPECT_EQ(c->FBarColor, clRed);
    EXPECT_EQ(c->FData, "ABC");
    EXPECT_EQ(c->FFont.FName, "Courier New");
    EXPECT_EQ(c->FOrientation, TppBarCodeOrientation::orBottomToTop);
    // Bottom-to-top orientation counts as vertical.
    EXPECT_TRUE(c->IsVertical());
    EXPECT_EQ(c->FWideBarRatio, 2.5f);
    // Absent properties keep their start values.
    EXPECT_TRUE(c->FAutoSizeFont);
    EXPECT_TRUE(c->FCalcCheckDigit);
    EXPECT_TRUE(c->FCodeOK);
    EXPECT_TRUE(c->FPrintHumanReadable);
    // Color was absent from the stream and stays white, while BarColor took red from it.
    EXPECT_EQ(c->FColor, clWhite);
}

TEST_F(DrawBarCodeTest, EqualToComparesEveryStoredPropertyAndTheFontFace) {
    struct Case {
        const char* Name;
        std::function<void(TppDrawBarCode&)> Change;
        bool StaysEqual;
    };
    // Each row changes one field of a FullBarCode clone; StaysEqual is true only for Font.Color
    // and Tag, which EqualTo skips.
    const Case cases[] = {
        {"Left", [](TppDrawBarCode& c) { c.FLeft += 1; }, false},
        {"Alignment", [](TppDrawBarCode& c) { c.FAlignment = TAlignment::taLeftJustify; }, false},
        {"AlignBarCode",
         [](TppDrawBarCode& c) { c.FAlignBarCode = TppAlignHorizontalType::ahLeft; }, false},
        {"AddOnCode", [](TppDrawBarCode& c) { c.FAddOnCode = "12"; }, false},
        {"AutoEncode", [](TppDrawBarCode& c) { c.FAutoEncode = false; }, false},
        {"AutoSize", [](TppDrawBarCode& c) { c.FAutoSize = true; }, false},
        {"AutoSizeFont", [](TppDrawBarCode& c) { c.FAutoSizeFont = true; }, false},
        {"BarCodeType", [](TppDrawBarCode& c) { c.FBarCodeType = TppBarCodeType::bcEAN_8; }, false},
        {"BarColor", [](TppDrawBarCode& c) { c.FBarColor = clBlack; }, false},
        {"BarWidth", [](TppDrawBarCode& c) { c.FBarWidth = 255; }, false},
        {"BearerBars", [](TppDrawBarCode& c) { c.FBearerBars = false; }, false},
        {"CalcCheckDigit", [](TppDrawBarCode& c) { c.FCalcCheckDigit = true; }, false},
        {"CodeOK", [](TppDrawBarCode& c) { c.FCodeOK = true; }, false},
        {"Color", [](TppDrawBarCode& c) { c.FColor = clWhite; }, false},
        {"Data", [](TppDrawBarCode& c) { c.FData = "400638133394"; }, false},
        {"Font.Name", [](TppDrawBarCode& c) { c.FFont.FName = "Arial"; }, false},
        {"Font.Size", [](TppDrawBarCode& c) { c.FFont.FSize = 8; }, false},
        {"Font.Style", [](TppDrawBarCode& c) { c.FFont.FStyle = 0; }, false},
        {"Orientation",
         [](TppDrawBarCode& c) { c.FOrientation = TppBarCodeOrientation::orTopToBottom; }, false},
        {"PrintHumanReadable", [](TppDrawBarCode& c) { c.FPrintHumanReadable = true; }, false},
        {"Transparent", [](TppDrawBarCode& c) { c.FTransparent = false; }, false},
        {"WideBarRatio", [](TppDrawBarCode& c) { c.FWideBarRatio = 2.25f; }, false},
        {"Font.Color is not compared", [](TppDrawBarCode& c) { c.FFont.FColor = clLime; }, true},
        {"Tag is not compared", [](TppDrawBarCode& c) { c.SetTag(9); }, true},
    };
    const auto original = FullBarCode();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        // A fresh clone per row keeps changes from piling up across rows.
        auto changed = original->Clone();
        k.Change(static_cast<TppDrawBarCode&>(*changed));
        // Both directions are checked, so the comparison must be symmetric for every field.
        EXPECT_EQ(changed->EqualTo(*original), k.StaysEqual);
        EXPECT_EQ(original->EqualTo(*changed), k.StaysEqual);
    }
}

} // namespace
} // namespace korvex
