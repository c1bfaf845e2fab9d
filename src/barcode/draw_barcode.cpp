/*
 * Registers the linear barcode command's stored properties and the names of its two enums, and
 * gives the command its copy and comparison. The class info lists each streamed property against
 * its member, so streaming reads and writes the fields without per-property code. Assign and
 * EqualTo cover the same stored fields, not the working state (pixel rows, geometry), which
 * drawing rebuilds. Without the graphics platform, AsMetaFile returns an empty picture.
 */
#include "barcode/draw_barcode.h"

namespace korvex {

namespace {
// Listed in the order of TppBarCodeType's enumerators, so a name's index is the enum's value.
constexpr std::string_view kBarCodeType[] = {
    "bcUPC_A",  "bcUPC_E",           "bcEAN_13",  "bcEAN_8", "bcInt2of5", "bcCode128",
    "bcCode39", "bcIntelligentMail", "bcPostnet", "bcFIM",   "bcCodabar", "bcMSI"};
constexpr std::string_view kOrientation[] = {"orLeftToRight", "orRightToLeft", "orTopToBottom",
                                             "orBottomToTop"};
} // namespace

const TEnumNames kBarCodeTypeNames{kBarCodeType};
const TEnumNames kBarCodeOrientationNames{kOrientation};

// Built once, on the first call, as a function-local static, with TppDrawCommand's class info as
// its parent.
const TClassInfo& TppDrawBarCode::StaticClassInfo() {
    using C = TppDrawBarCode;
    static const TClassInfo info(
        "TppDrawBarCode", &TppDrawCommand::StaticClassInfo(),
        {EnumProp<&C::FAlignment>("Alignment", kAlignmentNames, 0),
         EnumProp<&C::FAlignBarCode>("AlignBarCode", kAlignHorizontalNames, 0),
         StringProp<&C::FAddOnCode>("AddOnCode", true),
         BoolProp<&C::FAutoEncode>("AutoEncode", false), BoolProp<&C::FAutoSize>("AutoSize", true),
         BoolProp<&C::FAutoSizeFont>("AutoSizeFont", true),
         EnumProp<&C::FBarCodeType>("BarCodeType", kBarCodeTypeNames, std::nullopt),
         IntProp<&C::FBarColor>("BarColor", std::nullopt, &ColorIdents()),
         IntProp<&C::FBarWidth>("BarWidth", std::nullopt),
         BoolProp<&C::FBearerBars>("BearerBars", false),
         BoolProp<&C::FCalcCheckDigit>("CalcCheckDigit", true),
         BoolProp<&C::FCodeOK>("CodeOK", true),
         IntProp<&C::FColor>("Color", std::nullopt, &ColorIdents()),
         StringProp<&C::FData>("Data", true), ObjectProp<&C::FFont>("Font"),
         EnumProp<&C::FOrientation>("Orientation", kBarCodeOrientationNames, 0),
         BoolProp<&C::FPrintHumanReadable>("PrintHumanReadable", true),
         BoolProp<&C::FTransparent>("Transparent", false),
         FloatProp<&C::FWideBarRatio>("WideBarRatio", true)});
    return info;
}

// The base part is copied for any source. The barcode fields are copied only when the source is
// also a TppDrawBarCode; any other command type gets the base part alone.
void TppDrawBarCode::Assign(const TppDrawCommand& source) {
    TppDrawCommand::Assign(source);
    const auto* s = dynamic_cast<const TppDrawBarCode*>(&source);
    if (!s)
        return;
    FAlignment = s->FAlignment;
    FAlignBarCode = s->FAlignBarCode;
    FAddOnCode = s->FAddOnCode;
    FAutoEncode = s->FAutoEncode;
    FAutoSize = s->FAutoSize;
    FAutoSizeFont = s->FAutoSizeFont;
    FBarCodeType = s->FBarCodeType;
    FBarColor = s->FBarColor;
    FBarWidth = s->FBarWidth;
    FBearerBars = s->FBearerBars;
    FCalcCheckDigit = s->FCalcCheckDigit;
    FCodeOK = s->FCodeOK;
    FColor = s->FColor;
    FData = s->FData;
    // The font goes through its own Assign instead of member assignment.
    FFont.Assign(s->FFont);
    FOrientation = s->FOrientation;
    FPrintHumanReadable = s->FPrintHumanReadable;
    FTransparent = s->FTransparent;
    FWideBarRatio = s->FWideBarRatio;
}

// A failed cast gives false before any field is read, so a command of another type never compares
// equal.
bool TppDrawBarCode::EqualTo(const TppDrawCommand& other) const {
    const auto* o = dynamic_cast<const TppDrawBarCode*>(&other);
    return o && TppDrawCommand::EqualTo(other) && FAlignment == o->FAlignment &&
           FAlignBarCode == o->FAlignBarCode && FAddOnCode == o->FAddOnCode &&
           FAutoEncode == o->FAutoEncode && FAutoSize == o->FAutoSize &&
           FAutoSizeFont == o->FAutoSizeFont && FBarCodeType == o->FBarCodeType &&
           FBarColor == o->FBarColor && FBarWidth == o->FBarWidth &&
           FBearerBars == o->FBearerBars && FCalcCheckDigit == o->FCalcCheckDigit &&
           FCodeOK == o->FCodeOK && FColor == o->FColor && FData == o->FData &&
           FFont.SameFace(o->FFont) && FOrientation == o->FOrientation &&
           FPrintHumanReadable == o->FPrintHumanReadable && FTransparent == o->FTransparent &&
           FWideBarRatio == o->FWideBarRatio;
}

#ifndef KORVEX_BARCODE_GRAPHICS
// Without the graphics platform the command has no picture of itself.
std::vector<uint8_t> TppDrawBarCode::AsMetaFile() const {
    return {};
}
#endif

} // namespace korvex
