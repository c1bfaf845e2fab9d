#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvex {

class TppDrawText;

// What the text layout reads of a text draw command, copied out of the command so that the
// layout and its users (the GDI renderer, the PDF writer, the text listing) work on plain data.
// Lengths are microns, colours RGB values 0x00BBGGRR.
enum class TTextHorizontal { thLeft, thRight, thCenter, thFull }; // TextAlignment
enum class TTextLegacyAlign { tlLeft, tlRight, tlCenter };        // the legacy alignment
enum class TTextVertical { tvTop, tvCenter, tvBottom };

struct TTextFontSource {
    std::string Name = "Arial";
    int32_t Size = 10; // points
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    int32_t Color = 0;
    uint8_t Charset = 1;
    int32_t Orientation = 0;
    uint8_t Pitch = 0; // 0 default, 1 fixed, 2 variable (log font pitch bits)
};

struct TTextBorderSource {
    bool Visible = false;
    bool Left = false, Top = false, Right = false, Bottom = false;
    int32_t Color = 0;
    int32_t PenStyle = 0; // PS_* of the border's style
    float Weight = 0;     // points
    int32_t Padding = 0;  // microns
};

struct TTextSource {
    int32_t Left = 0, Top = 0, Width = 0, Height = 0;
    int32_t Angle = 0;
    bool AutoSize = false;
    int32_t Color = 0xFFFFFF;
    bool Transparent = false;
    bool IsMemo = false;
    int32_t Leading = 0;
    bool RTLReading = false;
    bool ForceJustifyLastLine = false;
    TTextHorizontal TextAlignment = TTextHorizontal::thLeft;
    TTextLegacyAlign Alignment = TTextLegacyAlign::tlLeft;
    TTextVertical VerticalAlignment = TTextVertical::tvTop;
    std::string Text; // GetText
    std::vector<std::string> WrappedText;
    std::vector<std::string> TabStopPositions;
    TTextFontSource Font;
    TTextBorderSource Border;
    int32_t RotatedOriginLeft = 0, RotatedOriginTop = 0;
    int32_t CurrentPPI = 96;
};

// Copies the command's values (GetText for the text, colours resolved to RGB).
TTextSource TextSourceOf(const TppDrawText& drawText);

// The device metrics a screen draw leaves on the command.
void StoreDeviceMetrics(TppDrawText& drawText, int32_t fontHeight, int32_t lineHeight,
                        int32_t lineWidth);

} // namespace korvex
