#pragma once

#include "model/draw_command.h"
#include "platform/core/units.h"

#include <string>
#include <vector>

namespace korvex {

class Canvas;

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
// command owns its font; Assign copies it.
//
// The command draws itself: its data becomes a row of device-pixel columns (one character per
// column: "1" bar, "0" space; Postnet "2" tall and "1" short bars; Intelligent Mail "F", "A",
// "D", "T"), painted as one filled rectangle per run of equal columns together with the
// human-readable text, bearer bars and the add-on. Drawing writes back into the stored data:
// check digits and the Code 128 automatic encoding into Data, the automatic font size into
// Font, and CodeOK false after a Code 128 encoding error (reported once through
// NotifyBarCodeMessage). The drawing operations exist in builds with the graphics platform;
// without it AsMetaFile gives no picture.
class TppDrawBarCode final : public TppDrawCommand {
    KORVEX_DRAW_COMMAND(TppDrawBarCode)
public:
    void Assign(const TppDrawCommand& source) override;
    // The base comparison plus every stored property; the font by name, size and style.
    bool EqualTo(const TppDrawCommand& other) const override;

    // An enhanced metafile of the command's rectangle at printer resolution (600 pixels per
    // inch), the symbol placed by AlignBarCode, the border around it. Writes back as drawing
    // does, although the command is const to its callers.
    std::vector<uint8_t> AsMetaFile() const override;

    // Builds the pixel rows at `resolution` pixels per inch.
    void CreateDataBits(int32_t resolution);
    void CreateAddOnDatabits(int32_t resolution);
    // Builds the rows at the canvas' horizontal resolution and measures the symbol on it.
    void CalcBarCodeSize(Canvas& canvas);
    // Computes the geometry for the canvas and, with `render`, paints the symbol with its
    // top-left corner at (aX, aY) in canvas pixels.
    void DrawBarCode(Canvas& canvas, int32_t aX, int32_t aY, int32_t ppiX, int32_t ppiY,
                     bool render);
    // Sets Width and Height to the symbol's extent measured at the given resolution (the
    // rows built at the horizontal resolution for horizontal orientations, else the vertical).
    void CalcDrawCommandSize(int32_t ppiX, int32_t ppiY);

    // The narrow module width in inches, rounded to four decimals.
    double BarWidthInches() const;
    const std::string& DataBits() const { return FDataBits; }
    const std::string& AddOnDataBits() const { return FAddOnDataBits; }
    // The symbol's extent measured as if drawn left to right, quiet zones, add-on and text
    // included, and the quiet zone on each side of the main symbol; device pixels.
    int32_t PortraitWidth() const { return FPortraitWidth; }
    int32_t PortraitHeight() const { return FPortraitHeight; }
    int32_t HOffset() const { return FHOffset; }
    // The command's Width and Height in screen pixels.
    int32_t spWidth() const { return int32_t(MicronsToPixels(FWidth, 96)); }
    int32_t spHeight() const { return int32_t(MicronsToPixels(FHeight, 96)); }
    // Where the bars end (the top of the text band), as the last geometry computed it.
    int32_t BarsBottom() const { return FBarsBottom; }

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

private:
    // Working state, rebuilt on every drawing.
    std::string FDataBits;
    std::string FAddOnDataBits;
    int32_t FPortraitWidth = 0;
    int32_t FPortraitHeight = 0;
    int32_t FHOffset = 0;
    int32_t FBarsBottom = 0; // s: where the bars end
    int32_t FTextHeight = 0; // t: the text height of "0"
    int32_t FNarrow = 0;     // n: the narrow module in pixels
};

} // namespace korvex
