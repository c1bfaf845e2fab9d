#pragma once

#include "richtext/rich_document.h"

#include "platform/canvas/canvas.h"

#include <cstdint>
#include <vector>

namespace korvex {

// One piece of a laid-out line: characters of one format drawn from X, or a tab, a label, a
// picture. Positions are pixels of the format device, relative to the formatting rectangle.
struct TLaidPiece {
    enum class TKind : uint8_t { pkText, pkTab, pkLabel, pkPicture, pkBreak };
    TKind Kind = TKind::pkText;
    int32_t Start = 0;  // first character (for a label: the paragraph's first character)
    int32_t Length = 0; // characters of the document (0 for a label)
    int32_t Format = 0; // character format index; -1 for a label, which has LabelFormat
    TRichCharFormat LabelFormat;
    int32_t X = 0;
    int32_t Width = 0;
    std::u16string Text;           // what is drawn
    std::vector<int32_t> Advances; // one per UTF-16 unit of Text
};

// A laid-out line: Top and Height in format pixels from the rectangle's top; Baseline from
// Top. End is exclusive and includes the line's break character.
struct TLaidLine {
    int32_t Start = 0;
    int32_t End = 0;
    int32_t Top = 0;
    int32_t Height = 0;
    int32_t Baseline = 0;
    int32_t Paragraph = 0;
    std::vector<TLaidPiece> Pieces;
};

// A cell border of a table row, in format pixels.
struct TLaidCell {
    TRect Bounds;
};

struct TFormatResult {
    int32_t NextChar = 0;   // the first character that did not fit (the range's end if all did)
    int32_t HeightUsed = 0; // format pixels from the rectangle's top to the last line's bottom
    std::vector<TLaidLine> Lines;
    std::vector<TLaidCell> Cells;
};

// Measuring or drawing of a format-range request.
enum class TRenderMode : uint8_t { rmMeasure, rmRender };

// The device that text is measured on: its resolution. Target and format devices may differ;
// positions are measured on the format device and scaled to the target.
struct TFormatDevice {
    int32_t PixelsPerInchX = 600;
    int32_t PixelsPerInchY = 600;
};

// Lays out a character range of a document the way the rich edit control's format-range
// request does, in a rectangle given in twips. Whole lines are placed while they fit; a
// table row is placed whole or not at all; a paragraph that starts a new page ends the
// range. Throws EKorvexError only when a font cannot be found.
TFormatResult LayoutRange(const TRichDocument& document, TCharRange range, const TRect& twips,
                          const TFormatDevice& format);

// Draws a layout onto a canvas whose resolution is given by the canvas; `twips` is the
// rectangle the layout was made for.
void DrawLayout(const TRichDocument& document, const TFormatResult& layout, const TRect& twips,
                const TFormatDevice& format, Canvas& target);

} // namespace korvex
