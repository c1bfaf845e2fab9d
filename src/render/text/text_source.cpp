/*
 * Turns a TppDrawText command into the TTextSource value the text layout works on, and writes the
 * measurements from a screen draw back into the command. TextSourceOf copies geometry, flags,
 * text, wrapped lines and tab stops. It maps each of the command's alignment enums onto the
 * layout's own enum, and unpacks the font style and border-position bit sets into separate
 * booleans. Colors are converted to RGB on the way.
 */
#include "render/text/text_source.h"

#include "render/page_model.h"

#include "stream/idents.h"

namespace korvex {

TTextSource TextSourceOf(const TppDrawText& drawText) {
    TTextSource s;
    s.Left = drawText.Left();
    s.Top = drawText.Top();
    s.Width = drawText.Width();
    s.Height = drawText.Height();
    s.Angle = drawText.FAngle;
    s.AutoSize = drawText.FAutoSize;
    s.Color = ColorToRGB(drawText.FColor);
    s.Transparent = drawText.FTransparent;
    s.IsMemo = drawText.FIsMemo;
    s.Leading = drawText.FLeading;
    s.RTLReading = drawText.FRTLReading;
    s.ForceJustifyLastLine = drawText.FForceJustifyLastLine;
    // No switch has a default, so a value outside the listed cases leaves that field at
    // TTextSource's own initial value.
    switch (drawText.TextAlignment()) {
    case TppTextAlignment::taLeftJustified:
        s.TextAlignment = TTextHorizontal::thLeft;
        break;
    case TppTextAlignment::taRightJustified:
        s.TextAlignment = TTextHorizontal::thRight;
        break;
    case TppTextAlignment::taCentered:
        s.TextAlignment = TTextHorizontal::thCenter;
        break;
    case TppTextAlignment::taFullJustified:
        s.TextAlignment = TTextHorizontal::thFull;
        break;
    }
    // The legacy alignment has no full-justified case and is kept apart from TextAlignment.
    switch (drawText.LegacyAlignment()) {
    case TAlignment::taLeftJustify:
        s.Alignment = TTextLegacyAlign::tlLeft;
        break;
    case TAlignment::taRightJustify:
        s.Alignment = TTextLegacyAlign::tlRight;
        break;
    case TAlignment::taCenter:
        s.Alignment = TTextLegacyAlign::tlCenter;
        break;
    }
    switch (drawText.FVerticalAlignment) {
    case TppAlignVerticalType::avTop:
        s.VerticalAlignment = TTextVertical::tvTop;
        break;
    case TppAlignVerticalType::avCenter:
        s.VerticalAlignment = TTextVertical::tvCenter;
        break;
    case TppAlignVerticalType::avBottom:
        s.VerticalAlignment = TTextVertical::tvBottom;
        break;
    }
    s.Text = drawText.GetText();
    // Wrapped text and tab stops are taken as line lists.
    s.WrappedText = drawText.FWrappedText.Lines();
    s.TabStopPositions = drawText.FTabStopPositions.Lines();

    const TppFont& font = drawText.FFont;
    s.Font.Name = font.FName;
    s.Font.Size = font.FSize;
    // Each style is tested by its own bit, so any combination of them can be set at once.
    s.Font.Bold = (font.FStyle & fsBold) != 0;
    s.Font.Italic = (font.FStyle & fsItalic) != 0;
    s.Font.Underline = (font.FStyle & fsUnderline) != 0;
    s.Font.StrikeOut = (font.FStyle & fsStrikeOut) != 0;
    s.Font.Color = ColorToRGB(font.FColor);
    s.Font.Charset = static_cast<uint8_t>(font.FCharset);
    s.Font.Orientation = font.FOrientation;
    // Follows GDI's pitch values: fixed 1, variable 2, and anything else 0 (default).
    s.Font.Pitch = font.FPitch == TFontPitch::fpFixed      ? 1
                   : font.FPitch == TFontPitch::fpVariable ? 2
                                                           : 0;

    const TppBorder& border = drawText.Border();
    s.Border.Visible = border.Visible();
    s.Border.Left = (border.FBorderPositions & bpLeft) != 0;
    s.Border.Top = (border.FBorderPositions & bpTop) != 0;
    s.Border.Right = (border.FBorderPositions & bpRight) != 0;
    s.Border.Bottom = (border.FBorderPositions & bpBottom) != 0;
    s.Border.Color = ColorToRGB(border.FColor);
    s.Border.PenStyle = static_cast<int32_t>(border.FStyle); // same order as PS_*
    s.Border.Weight = border.FWeight;
    // The padding is copied without any unit conversion.
    s.Border.Padding = border.FmmPadding;

    s.RotatedOriginLeft = drawText.FRotatedOriginLeft;
    s.RotatedOriginTop = drawText.FRotatedOriginTop;
    s.CurrentPPI = drawText.CurrentPPI();
    return s;
}

// Overwrites all three stored values on each call; the renderer passes the logical font height and
// the line height and width in microns.
void StoreDeviceMetrics(TppDrawText& drawText, int32_t fontHeight, int32_t lineHeight,
                        int32_t lineWidth) {
    drawText.FDeviceFontHeight = fontHeight;
    drawText.FDeviceLineHeight = lineHeight;
    drawText.FDeviceLineWidth = lineWidth;
}

} // namespace korvex
