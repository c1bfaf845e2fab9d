#include "stream/idents.h"

namespace korvex {

namespace {

// Windows' standard colour scheme, as RGB hex of each system colour index (0 to 30).
constexpr uint32_t kSystemColorsRGB[31] = {
    0xC8C8C8, // 0 scroll bar
    0x000000, // 1 background
    0x99B4D1, // 2 active caption
    0xBFCDDB, // 3 inactive caption
    0xF0F0F0, // 4 menu
    0xFFFFFF, // 5 window
    0x646464, // 6 window frame
    0x000000, // 7 menu text
    0x000000, // 8 window text
    0x000000, // 9 caption text
    0xB4B4B4, // 10 active border
    0xF4F7FC, // 11 inactive border
    0xABABAB, // 12 application workspace
    0x3399FF, // 13 highlight
    0xFFFFFF, // 14 highlight text
    0xF0F0F0, // 15 button face
    0xA0A0A0, // 16 button shadow
    0x6D6D6D, // 17 gray text
    0x000000, // 18 button text
    0x434E54, // 19 inactive caption text
    0xFFFFFF, // 20 button highlight
    0x696969, // 21 3D dark shadow
    0xE3E3E3, // 22 3D light
    0x000000, // 23 info text
    0xFFFFE1, // 24 info background
    0xB5B5B5, // 25 (unused index)
    0x0066CC, // 26 hot light
    0xB9D1EA, // 27 gradient active caption
    0xD7E4F2, // 28 gradient inactive caption
    0x3399FF, // 29 menu highlight
    0xF0F0F0, // 30 menu bar
};

constexpr TColor Sys(int index) {
    return clSystemColor | index;
}

constexpr TIdentMapEntry kColors[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {0xC0DCC0, "clMoneyGreen"},
    {0xF0CAA6, "clSkyBlue"},
    {0xF0FBFF, "clCream"},
    {0xA4A0A0, "clMedGray"},
    {Sys(10), "clActiveBorder"},
    {Sys(2), "clActiveCaption"},
    {Sys(12), "clAppWorkSpace"},
    {Sys(1), "clBackground"},
    {Sys(15), "clBtnFace"},
    {Sys(20), "clBtnHighlight"},
    {Sys(16), "clBtnShadow"},
    {Sys(18), "clBtnText"},
    {Sys(9), "clCaptionText"},
    {Sys(27), "clGradientActiveCaption"},
    {Sys(28), "clGradientInactiveCaption"},
    {Sys(17), "clGrayText"},
    {Sys(13), "clHighlight"},
    {Sys(14), "clHighlightText"},
    {Sys(26), "clHotLight"},
    {Sys(11), "clInactiveBorder"},
    {Sys(3), "clInactiveCaption"},
    {Sys(19), "clInactiveCaptionText"},
    {Sys(24), "clInfoBk"},
    {Sys(23), "clInfoText"},
    {Sys(4), "clMenu"},
    {Sys(30), "clMenuBar"},
    {Sys(29), "clMenuHighlight"},
    {Sys(7), "clMenuText"},
    {Sys(0), "clScrollBar"},
    {Sys(21), "cl3DDkShadow"},
    {Sys(22), "cl3DLight"},
    {Sys(5), "clWindow"},
    {Sys(6), "clWindowFrame"},
    {Sys(8), "clWindowText"},
    {clNone, "clNone"},
    {clDefault, "clDefault"},
};

constexpr TIdentMapEntry kCharsets[] = {
    {0, "ANSI_CHARSET"},      {1, "DEFAULT_CHARSET"},    {2, "SYMBOL_CHARSET"},
    {77, "MAC_CHARSET"},      {128, "SHIFTJIS_CHARSET"}, {129, "HANGEUL_CHARSET"},
    {130, "JOHAB_CHARSET"},   {134, "GB2312_CHARSET"},   {136, "CHINESEBIG5_CHARSET"},
    {161, "GREEK_CHARSET"},   {162, "TURKISH_CHARSET"},  {163, "VIETNAMESE_CHARSET"},
    {177, "HEBREW_CHARSET"},  {178, "ARABIC_CHARSET"},   {186, "BALTIC_CHARSET"},
    {204, "RUSSIAN_CHARSET"}, {222, "THAI_CHARSET"},     {238, "EASTEUROPE_CHARSET"},
    {255, "OEM_CHARSET"},
};

} // namespace

const TIdentMap& ColorIdents() {
    static const TIdentMap map{kColors};
    return map;
}

const TIdentMap& CharsetIdents() {
    static const TIdentMap map{kCharsets};
    return map;
}

TColor ColorToRGB(TColor color) {
    if ((uint32_t(color) & 0xFF000000u) == 0xFF000000u) {
        const uint32_t index = uint32_t(color) & 0xFF;
        if (index < 31) {
            const uint32_t rgb = kSystemColorsRGB[index];
            // to 0x00BBGGRR
            return TColor(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
        }
        return clBlack;
    }
    return color & 0x00FFFFFF;
}

} // namespace korvex
