#pragma once

#include "model/draw_command.h"

#include <string>

namespace korvex {

enum class TppBarCodeType {
    bcUPC_A,
    bcUPC_E,
    bcEAN_13,
    bcEAN_8,
    bcInt2of5,
    bcCode128,
    bcCode39,
    bcIntelligentMail,
    bcPostnet,
    bcFIM,
    bcCodabar,
    bcMSI
};
// The direction in which a symbol is read; the last two are the vertical orientations.
enum class TppBarCodeOrientation { orLeftToRight, orRightToLeft, orTopToBottom, orBottomToTop };

extern const TEnumNames kBarCodeTypeNames;
extern const TEnumNames kBarCodeOrientationNames;

// A linear barcode: the data text of one of twelve symbologies and its drawing options. The
// command owns its font; Assign copies it. This class holds the stored data only.
class TppDrawBarCode final : public TppDrawCommand {
    KORVEX_DRAW_COMMAND(TppDrawBarCode)
public:
    void Assign(const TppDrawCommand& source) override;
    // The base comparison plus every stored property; the font by name, size and style.
    bool EqualTo(const TppDrawCommand& other) const override;

    bool IsVertical() const {
        return FOrientation == TppBarCodeOrientation::orTopToBottom ||
               FOrientation == TppBarCodeOrientation::orBottomToTop;
    }

    TAlignment FAlignment = TAlignment::taLeftJustify; // of the human-readable text
    TppAlignHorizontalType FAlignBarCode = TppAlignHorizontalType::ahLeft;
    std::string FAddOnCode;
    bool FAutoEncode = false;
    bool FAutoSize = true;
    bool FAutoSizeFont = true;
    TppBarCodeType FBarCodeType = TppBarCodeType::bcUPC_A;
    TColor FBarColor = clBlack;
    int32_t FBarWidth = 0; // microns, narrow module
    bool FBearerBars = false;
    bool FCalcCheckDigit = true;
    bool FCodeOK = true;
    TColor FColor = clWhite; // background
    std::string FData;
    TppFont FFont;
    TppBarCodeOrientation FOrientation = TppBarCodeOrientation::orLeftToRight;
    bool FPrintHumanReadable = true;
    bool FTransparent = false;
    float FWideBarRatio = 0; // wide element as a multiple of BarWidth
};

} // namespace korvex
