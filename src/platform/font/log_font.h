#pragma once

#include <cstdint>
#include <string>

namespace korvex {

// Weights of a logical font (the Windows FW_ values).
constexpr int32_t kFwDontCare = 0;
constexpr int32_t kFwThin = 100;
constexpr int32_t kFwLight = 300;
constexpr int32_t kFwNormal = 400;
constexpr int32_t kFwMedium = 500;
constexpr int32_t kFwSemiBold = 600;
constexpr int32_t kFwBold = 700;
constexpr int32_t kFwHeavy = 900;

// Character sets of a logical font (the Windows *_CHARSET values).
constexpr uint8_t kAnsiCharset = 0;
constexpr uint8_t kDefaultCharset = 1;
constexpr uint8_t kSymbolCharset = 2;
constexpr uint8_t kShiftJisCharset = 128;
constexpr uint8_t kHangulCharset = 129;
constexpr uint8_t kGb2312Charset = 134;
constexpr uint8_t kChineseBig5Charset = 136;
constexpr uint8_t kOemCharset = 255;
constexpr uint8_t kJohabCharset = 130;
constexpr uint8_t kHebrewCharset = 177;
constexpr uint8_t kArabicCharset = 178;
constexpr uint8_t kGreekCharset = 161;
constexpr uint8_t kTurkishCharset = 162;
constexpr uint8_t kVietnameseCharset = 163;
constexpr uint8_t kThaiCharset = 222;
constexpr uint8_t kEastEuropeCharset = 238;
constexpr uint8_t kRussianCharset = 204;
constexpr uint8_t kBalticCharset = 186;

// Pitch (low two bits) and family (high nibble) of a logical font's PitchAndFamily.
constexpr uint8_t kDefaultPitch = 0;
constexpr uint8_t kFixedPitch = 1;
constexpr uint8_t kVariablePitch = 2;
constexpr uint8_t kFfDontCare = 0x00;
constexpr uint8_t kFfRoman = 0x10;
constexpr uint8_t kFfSwiss = 0x20;
constexpr uint8_t kFfModern = 0x30;
constexpr uint8_t kFfScript = 0x40;
constexpr uint8_t kFfDecorative = 0x50;

// Bits of a text metric's tmPitchAndFamily. Note the inversion GDI is known for:
// kTmpfFixedPitch set means the font is *variable* pitch.
constexpr uint8_t kTmpfFixedPitch = 0x01;
constexpr uint8_t kTmpfVector = 0x02;
constexpr uint8_t kTmpfTrueType = 0x04;
constexpr uint8_t kTmpfDevice = 0x08;

// A logical font as the drawing code asks for it (the equivalent of a Windows LOGFONT).
//
// Height is in device pixels: negative = the em height (character height without internal
// leading), positive = the cell height (ascent + descent), 0 = a default size. Width 0 keeps
// the face's own aspect; otherwise it is the wanted average character width in pixels.
// Escapement and Orientation are in tenths of a degree, counter-clockwise. FaceName is UTF-8
// and is what the document asked for; the installed face that stands in for it is chosen by
// FontCatalog.
struct TLogFont {
    int32_t Height = 0;
    int32_t Width = 0;
    int32_t Escapement = 0;
    int32_t Orientation = 0;
    int32_t Weight = kFwDontCare;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    uint8_t CharSet = kDefaultCharset;
    uint8_t OutPrecision = 0;
    uint8_t ClipPrecision = 0;
    uint8_t Quality = 0;
    uint8_t PitchAndFamily = kDefaultPitch | kFfDontCare;
    std::string FaceName;

    bool IsBold() const { return Weight >= kFwSemiBold; }
    bool operator==(const TLogFont&) const = default;
};

} // namespace korvex
