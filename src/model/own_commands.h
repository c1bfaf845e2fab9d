#pragma once

#include "model/draw_text.h"

namespace korvex {

// A check box drawn as one character of a symbol font (Wingdings).
class TmyDrawCheckBox final : public TppDrawText {
    KORVEX_DRAW_COMMAND(TmyDrawCheckBox)
public:
    void Assign(const TppDrawCommand& source) override;
    // A plain text standing in for the check box in text exports: Arial 10, the Boolean text,
    // as wide as that text is on the screen.
    std::unique_ptr<TppDrawText> CreateCompatibleDrawText() const;

    bool FChecked = true;
    std::string FBooleanText = "True";
};

// Measures the width of a text in screen pixels for a font; the graphics layer installs it.
// Without it an estimate of half an em per character is used.
using TTextWidthProvider = int32_t (*)(const TppFont& font, const std::string& text);
void SetTextWidthProvider(TTextWidthProvider provider);

// A text that the report rotated; angle and origin are not stored, so one read from an archive
// has angle 0 and origin (0, 0).
class TDrawRotatedText final : public TppDrawText {
    KORVEX_DRAW_COMMAND(TDrawRotatedText)
public:
    void Assign(const TppDrawCommand& source) override;

    int32_t FRotationAngle = 0;
    int32_t FOriginX = 0, FOriginY = 0;
};

// A grid of equal cells with optional numbering and diagonals.
class TDrawSimpleGrid final : public TppDrawCommand {
    KORVEX_DRAW_COMMAND(TDrawSimpleGrid)
public:
    TDrawSimpleGrid();
    void Assign(const TppDrawCommand& source) override;

    int32_t FColCount = 1;
    int32_t FRowCount = 1;
    TppBrush FBrush;
    TppStoredWidthPen FPen; // starts at width 2
    TppFont FFont;
    bool FTransparent = false;
    bool FDiagonalkreuz = false;
    bool FVertikalLinien = true;
    bool FHorizontalLinien = true;
    bool FNumerierung = false;
    int32_t FNumStart = 1;
    int32_t FNumStep = 1;
};

} // namespace korvex
