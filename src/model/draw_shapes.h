/*
 * Declares the graphic draw commands a page holds besides text: filled shapes and table grid
 * cells, lines, placed pictures and borders drawn on their own, plus the name tables for the
 * shape, line position and line style enums. The shape, cell and line classes override both Assign
 * and EqualTo from TppDrawCommand, and the image overrides Assign only. The shape, line and image
 * constructors mark their data type as graphic.
 */
#pragma once

#include "model/draw_command.h"

#include "stream/picture_data.h"

namespace korvex {

enum class TShapeType { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };
enum class TppLinePositionType { lpTop, lpBottom, lpLeft, lpRight, lpDiagLeft, lpDiagRight };
enum class TppLineStyleType { lsSingle, lsDouble };

extern const TEnumNames kShapeTypeNames;
extern const TEnumNames kLinePositionNames;
extern const TEnumNames kLineStyleNames;

// A filled shape.
class TppDrawShape : public TppDrawCommand {
    KORVEX_DRAW_COMMAND(TppDrawShape)
public:
    // Sets the data type in the constructor, so TppDrawTableGridCell, which declares no
    // constructor of its own, is graphic too.
    TppDrawShape() { FDataType = TppDataType::dtGraphic; }
    void Assign(const TppDrawCommand& source) override;
    bool EqualTo(const TppDrawCommand& other) const override;

    TppBrush FBrush;
    TppGradient FGradient;
    bool FOldStyle = true;
    TppPen FPen;
    TShapeType FShapeType = TShapeType::stRectangle;
    int32_t FXCornerRound = 0, FYCornerRound = 0;
};

// A cell of a table grid.
class TppDrawTableGridCell final : public TppDrawShape {
    KORVEX_DRAW_COMMAND(TppDrawTableGridCell)
public:
    void Assign(const TppDrawCommand& source) override;
    bool EqualTo(const TppDrawCommand& other) const override;

    // Both spans default to 1, so a new cell covers only the column and row at its indexes.
    int32_t FColIndex = 0, FColSpan = 1, FRowIndex = 0, FRowSpan = 1;
    bool FSelected = false;
    bool FTransparent = false; // not stored
};

class TppDrawLine final : public TppDrawCommand {
    KORVEX_DRAW_COMMAND(TppDrawLine)
public:
    TppDrawLine() { FDataType = TppDataType::dtGraphic; }
    void Assign(const TppDrawCommand& source) override;
    bool EqualTo(const TppDrawCommand& other) const override;

    TppLinePositionType FLinePosition = TppLinePositionType::lpTop;
    TppLineStyleType FLineStyle = TppLineStyleType::lsSingle;
    TppPen FPen;
    float FWeight = 0; // points
};

// A picture placed in a box. The picture is kept as stored (graphic class name and data).
class TppDrawImage final : public TppDrawCommand {
    KORVEX_DRAW_COMMAND(TppDrawImage)
public:
    TppDrawImage() { FDataType = TppDataType::dtGraphic; }
    void Assign(const TppDrawCommand& source) override;
    bool HyperlinkPresent() const override { return !FHyperlink.empty(); }
    std::string GetHyperLink() const override { return FHyperlink; }
    std::string GetHyperLinkHint() const override { return FHyperlinkHint; }
    void DefineProperties(TFiler& filer) override;
    // True only when both alignments are centered; a picture centered horizontally but aligned to
    // the top does not count as centered.
    bool GetCenter() const {
        return FAlignHorizontal == TppAlignHorizontalType::ahCenter &&
               FAlignVertical == TppAlignVerticalType::avCenter;
    }

    TppAlignHorizontalType FAlignHorizontal = TppAlignHorizontalType::ahLeft;
    TppAlignVerticalType FAlignVertical = TppAlignVerticalType::avTop;
    std::string FHyperlink, FHyperlinkHint;
    bool FMaintainAspectRatio = false;
    TPictureData FPicture;
    bool FScale = false, FStretch = false, FTransparent = false, FDirectDraw = false;
    std::string FImageName;
    bool FExportMetafileAsBitmap = false;
    TColor FTransparentColor = 536870912; // clDefault: the bitmap's own
};

// A border drawn on its own; only the HTML export writes these.
class TppDrawBorder final : public TppDrawCommand {
    // Declares no fields and overrides nothing; all of its data and behaviour come from
    // TppDrawCommand.
    KORVEX_DRAW_COMMAND(TppDrawBorder)
};

} // namespace korvex
