/*
 * Implements the report's own draw commands: a check box, a rotated text and a simple grid. Each
 * has a stream description and an Assign that first copies the base class part and then copies its
 * own fields only when the source is of the same class. The check box can also produce a plain
 * text in its place. That text's width comes from a process-wide text width provider, or from an
 * estimate while none is installed.
 */
#include "model/own_commands.h"

#include "platform/core/system.h"
#include "platform/core/units.h"

#include <atomic>

namespace korvex {

namespace {
// Held atomically so that installing a provider and measuring with it need no lock; null selects
// the estimate.
std::atomic<TTextWidthProvider> gTextWidthProvider{nullptr};
}

void SetTextWidthProvider(TTextWidthProvider provider) {
    // Passing null goes back to the estimate.
    gTextWidthProvider.store(provider);
}

const TClassInfo& TmyDrawCheckBox::StaticClassInfo() {
    static const TClassInfo info("TmyDrawCheckBox", &TppDrawText::StaticClassInfo(),
                                 {BoolProp<&TmyDrawCheckBox::FChecked>("Checked", std::nullopt),
                                  StringProp<&TmyDrawCheckBox::FBooleanText>("BooleanText", true)});
    return info;
}

void TmyDrawCheckBox::Assign(const TppDrawCommand& source) {
    TppDrawText::Assign(source);
    if (const auto* s = dynamic_cast<const TmyDrawCheckBox*>(&source)) {
        FChecked = s->FChecked;
        FBooleanText = s->FBooleanText;
    }
}

// Everything of the check box's text state is copied first, then only the face, size and charset
// are replaced, so colour and style come from the check box.
std::unique_ptr<TppDrawText> TmyDrawCheckBox::CreateCompatibleDrawText() const {
    auto text = std::make_unique<TppDrawText>();
    text->Assign(*this);
    text->FFont.FName = "Arial";
    text->FFont.FSize = 10;
    text->FFont.FCharset = DEFAULT_CHARSET;
    text->FText = FBooleanText;
    text->FDataType = TppDataType::dtString;
    int32_t pixels;
    if (TTextWidthProvider provider = gTextWidthProvider.load()) {
        pixels = provider(text->FFont, FBooleanText);
    } else {
        // Estimate at 96 ppi: an em is 10 x 96 / 72 = 13.33 pixels, and "True" (4 characters)
        // gives Round(13.33 x 0.5 x 4) = Round(26.67) = 27 pixels. size() counts bytes, not
        // characters.
        const double em = text->FFont.FSize * ScreenPixelsPerInch() / 72.0;
        pixels = int32_t(Round(em * 0.5 * double(FBooleanText.size())));
    }
    // Pixels are measured at screen resolution, so they are turned back into microns at that same
    // resolution.
    text->FWidth = int32_t(PixelsToMicrons(pixels, ScreenPixelsPerInch()));
    return text;
}

const TClassInfo& TDrawRotatedText::StaticClassInfo() {
    // No properties of its own: angle and origin stay out of the stream.
    static const TClassInfo info("TDrawRotatedText", &TppDrawText::StaticClassInfo(), {});
    return info;
}

void TDrawRotatedText::Assign(const TppDrawCommand& source) {
    TppDrawText::Assign(source);
    if (const auto* s = dynamic_cast<const TDrawRotatedText*>(&source)) {
        FRotationAngle = s->FRotationAngle;
        FOriginX = s->FOriginX;
        FOriginY = s->FOriginY;
    }
}

const TClassInfo& TDrawSimpleGrid::StaticClassInfo() {
    // DataType is described again with dtGraphic as its default, the value the constructor sets.
    static const TClassInfo info(
        "TDrawSimpleGrid", &TppDrawCommand::StaticClassInfo(),
        {EnumProp<&TppDrawCommand::FDataType>("DataType", kDataTypeNames,
                                              int(TppDataType::dtGraphic)),
         IntProp<&TDrawSimpleGrid::FColCount>("ColCount", 1),
         IntProp<&TDrawSimpleGrid::FRowCount>("RowCount", 1),
         ObjectProp<&TDrawSimpleGrid::FBrush>("Brush"), ObjectProp<&TDrawSimpleGrid::FPen>("Pen"),
         ObjectProp<&TDrawSimpleGrid::FFont>("Font"),
         BoolProp<&TDrawSimpleGrid::FTransparent>("Transparent", std::nullopt),
         BoolProp<&TDrawSimpleGrid::FDiagonalkreuz>("Diagonalkreuz", false),
         BoolProp<&TDrawSimpleGrid::FVertikalLinien>("VertikalLinien", true),
         BoolProp<&TDrawSimpleGrid::FHorizontalLinien>("HorizontalLinien", true),
         BoolProp<&TDrawSimpleGrid::FNumerierung>("Numerierung", false),
         IntProp<&TDrawSimpleGrid::FNumStart>("NumStart", 1),
         IntProp<&TDrawSimpleGrid::FNumStep>("NumStep", 1)});
    return info;
}

TDrawSimpleGrid::TDrawSimpleGrid() {
    // A grid is a graphic by default, unlike the base draw command.
    FDataType = TppDataType::dtGraphic;
}

// The brush, pen and font are copied through their own Assign, so the grid keeps its own
// sub-objects; the pen stays a TppStoredWidthPen.
void TDrawSimpleGrid::Assign(const TppDrawCommand& source) {
    TppDrawCommand::Assign(source);
    if (const auto* s = dynamic_cast<const TDrawSimpleGrid*>(&source)) {
        FColCount = s->FColCount;
        FRowCount = s->FRowCount;
        FBrush.Assign(s->FBrush);
        FPen.Assign(s->FPen);
        FFont.Assign(s->FFont);
        FTransparent = s->FTransparent;
        FDiagonalkreuz = s->FDiagonalkreuz;
        FVertikalLinien = s->FVertikalLinien;
        FHorizontalLinien = s->FHorizontalLinien;
        FNumerierung = s->FNumerierung;
        FNumStart = s->FNumStart;
        FNumStep = s->FNumStep;
    }
}

} // namespace korvex
