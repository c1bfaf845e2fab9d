#pragma once

#include "render/text/device_font.h"
#include "render/text/rotated_text.h"
#include "render/text/text_source.h"

#include "platform/canvas/geometry.h"
#include "platform/font/font_face.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvex {

class Canvas;

// Markers used in stored text.
struct TppTextMarkups {
    static constexpr std::string_view Tab = "\t";
    static constexpr std::string_view CR = "\r";
    static constexpr std::string_view LF = "\n";
    static constexpr std::string_view CRLF = "\r\n";
    static constexpr std::string_view Null{"\0", 1};
    // End of paragraph: "$" followed by the pilcrow (UTF-8).
    static constexpr std::string_view EOP = "$\xC2\xB6";
    static constexpr std::string_view Empty = "";
    static constexpr std::string_view Space = " ";
    static constexpr std::string_view SoftReturn = "\r\r\n";
    static constexpr std::string_view SoftReturnForCharWrap = "\r\r\r\n";
};

// The words of one justified line and where each is drawn (pixels).
class TppTextAlignInfo {
public:
    std::vector<std::string> FWordList;
    std::vector<TRect> FRectArray;
};

class TppPlainText {
public:
    // Width part of the tabbed extent (low 16 bits, as GDI packs it).
    static int32_t GetTabbedTextWidth(Canvas& canvas, std::string_view text,
                                      std::span<const int32_t> tabStops);
    // Splits a line into words and spreads them over the line rectangle so that the last word
    // ends at its right edge.
    static void JustifyText(Canvas& canvas, std::string_view line, std::vector<TRect>& wordRects,
                            std::vector<std::string>& words, const TRect& lineRect);
    // The text with every occurrence of `strip` removed.
    static std::string StringStrip(std::string_view text, std::string_view strip);
};

// What a text needs of the graphics context it is drawn through.
struct TTextContext {
    Canvas* TargetCanvas = nullptr;
    TPoint PixelsPerInch{96, 96};
    double Scale = 1.0;
    TPoint Offset{0, 0};
    bool IsScreen = true;

    TPoint ScaledPixelsPerInch() const;
};

// The device rectangles of a command (border rectangle, content rectangle inside the border),
// as a draw-info object computes them from the command's microns.
struct TTextFrame {
    TRect BorderRect;
    TRect DrawRect;
    TPoint BorderWidth{0, 0};
    int32_t BorderPadding = 0;
};
TTextFrame ComputeTextFrame(const TTextSource& text, const TTextContext& context);

enum class TTextLayout { tlSingleLine, tlLines, tlRotatedSingle, tlRotatedLines };

// All device positions of one text draw, computed once when it is created. Measuring uses the
// context's canvas; the object changes the canvas' font while it measures.
class TppDrawInfoText {
public:
    TppDrawInfoText(const TTextSource& text, const TTextContext& context, const TTextFrame& frame);

    TTextLayout Layout() const { return FLayout; }
    const TTextSource& DrawText() const { return FDrawText; }
    const TDeviceFont& Font() const { return FFont; }
    const TTextMetric& FontMetrics() const { return FFontMetrics; }
    int32_t Leading() const { return FLeading; }
    int32_t LineHeight() const { return FFontMetrics.tmHeight + FLeading; }
    uint32_t TextAlign() const { return FTextAlign; }
    int32_t LineCount() const { return static_cast<int32_t>(FTextLines.size()); }
    // Line i without its end-of-paragraph mark; justified first for full justification.
    std::string TextLines(int32_t index);
    // The line's justification, or null.
    const TppTextAlignInfo* TextAlignObjects(int32_t index) const;
    const TRect& TextRects(int32_t index) const { return FTextRects.at(index); }
    std::span<const int32_t> TabStops() const { return FTabStops; }
    int32_t TabStopCount() const { return static_cast<int32_t>(FDrawText.TabStopPositions.size()); }
    const TRect& TextRect() const { return FTextRect; }
    int32_t StartingHPos() const { return FStartingHPos; }
    int32_t StartingVPos() const { return FStartingVPos; }
    TPoint RotatedOrigin() const { return FRotatedOrigin; }
    const std::vector<TPoint>& MultiLineRotatedOrigin() const { return FMultiLineRotatedOrigin; }
    const TTextFrame& Frame() const { return FFrame; }
    int32_t DrawWidth() const { return FFrame.DrawRect.Width(); }
    int32_t DrawHeight() const { return FFrame.DrawRect.Height(); }
    // The angle rotated lines are drawn at: 90, 180 or 270.
    int32_t LinesAngle() const;
    // Width of a line in pixels (0 for a blank line).
    int32_t LineWidth(std::string_view line);

private:
    void ReadMetrics();
    void LayoutLines();
    void FitFontToBox();
    void LayoutSingleLine();
    void LayoutRotatedSingle(TTextLegacyAlign alignment, bool adjustAutoSize);
    void LayoutRotatedLines();
    void SetDrawRect(const TRect& rect);
    int32_t ConvertX(double microns) const;
    int32_t ConvertY(double microns) const;

    TTextSource FDrawText;
    TTextContext FContext;
    Canvas& FCanvas;
    TTextFrame FFrame;
    TTextLayout FLayout = TTextLayout::tlSingleLine;
    TDeviceFont FFont;
    TTextMetric FFontMetrics;
    int32_t FLeading = 0;
    uint32_t FTextAlign = 0;
    std::vector<std::string> FTextLines;
    std::vector<std::unique_ptr<TppTextAlignInfo>> FAlignInfos;
    std::vector<TRect> FTextRects;
    std::vector<int32_t> FTabStops;
    TRect FTextRect;
    int32_t FStartingHPos = 0;
    int32_t FStartingVPos = 0;
    TPoint FRotatedOrigin;
    std::vector<TPoint> FMultiLineRotatedOrigin;
};

} // namespace korvex
