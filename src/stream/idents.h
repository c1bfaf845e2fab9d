#pragma once

#include "stream/type_info.h"

#include <cstdint>

namespace korvex {

// Colours are Windows COLORREF values 0x00BBGGRR; values with the high byte 0xFF name a
// system colour by its index. clNone and clDefault are the two special values.
using TColor = int32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;
inline constexpr TColor clSystemColor = int32_t(0xFF000000);
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor clHighlight = clSystemColor | 13;
inline constexpr TColor clWindow = clSystemColor | 5;

// "clBlack" ... "clWhite", the extra named colours and every system colour.
const TIdentMap& ColorIdents();
// "ANSI_CHARSET", "DEFAULT_CHARSET", "SYMBOL_CHARSET", ...
const TIdentMap& CharsetIdents();

// RGB of a colour: system colours through the usual Windows scheme, others unchanged
// (without the high byte).
TColor ColorToRGB(TColor color);

inline constexpr uint8_t ANSI_CHARSET = 0;
inline constexpr uint8_t DEFAULT_CHARSET = 1;
inline constexpr uint8_t SYMBOL_CHARSET = 2;

} // namespace korvex
