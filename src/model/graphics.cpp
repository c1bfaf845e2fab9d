/*
 * Gives the font, pen, brush, gradient and border value types their stored form and their copying.
 * Each StaticClassInfo lists the stored properties with their defaults, and the identifier tables
 * let enum and set values be written by name. Assign copies field by field. The border also
 * streams its padding through DefineProperties, keeps its positions to four bits and converts its
 * weight from points to device pixels.
 */
#include "model/graphics.h"

#include "platform/core/units.h"

#include "stream/object_reader.h"
#include "stream/object_writer.h"

#include <cmath>

namespace korvex {

namespace {
// Name tables in enum order; kFontStyle and kBorderPos name the members of set properties rather
// than single enum values.
constexpr std::string_view kPitch[] = {"fpDefault", "fpVariable", "fpFixed"};
constexpr std::string_view kQuality[] = {"fqDefault",         "fqDraft",       "fqProof",
                                         "fqNonAntialiased",  "fqAntialiased", "fqClearType",
                                         "fqClearTypeNatural"};
constexpr std::string_view kFontStyle[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};
constexpr std::string_view kPenStyle[] = {"psSolid",       "psDash",       "psDot",
                                          "psDashDot",     "psDashDotDot", "psClear",
                                          "psInsideFrame", "psUserStyle",  "psAlternate"};
constexpr std::string_view kPenMode[] = {
    "pmBlack",       "pmWhite",      "pmNop",         "pmNot",        "pmCopy",  "pmNotCopy",
    "pmMergePenNot", "pmMaskPenNot", "pmMergeNotPen", "pmMaskNotPen", "pmMerge", "pmNotMerge",
    "pmMask",        "pmNotMask",    "pmXor",         "pmNotXor"};
constexpr std::string_view kBrushStyle[] = {"bsSolid",    "bsClear",     "bsHorizontal",
                                            "bsVertical", "bsFDiagonal", "bsBDiagonal",
                                            "bsCross",    "bsDiagCross"};
constexpr std::string_view kGradient[] = {"gsNone", "gsHorizontal", "gsVertical"};
constexpr std::string_view kBorderPos[] = {"bpLeft", "bpTop", "bpRight", "bpBottom"};
} // namespace

const TEnumNames kFontPitchNames{kPitch};
const TEnumNames kFontQualityNames{kQuality};
const TEnumNames kFontStyleNames{kFontStyle};
const TEnumNames kPenStyleNames{kPenStyle};
const TEnumNames kPenModeNames{kPenMode};
const TEnumNames kBrushStyleNames{kBrushStyle};
const TEnumNames kGradientStyleNames{kGradient};
const TEnumNames kBorderPositionNames{kBorderPos};

const TClassInfo& TppFont::StaticClassInfo() {
    static const TClassInfo info(
        "TppFont", &TPersistent::StaticClassInfo(),
        {IntProp<&TppFont::FCharset>("Charset", std::nullopt, &CharsetIdents()),
         IntProp<&TppFont::FColor>("Color", std::nullopt, &ColorIdents()),
         StringProp<&TppFont::FName>("Name", false), IntProp<&TppFont::FSize>("Size", std::nullopt),
         SetProp<&TppFont::FStyle>("Style", kFontStyleNames, std::nullopt),
         IntProp<&TppFont::FOrientation>("Orientation", 0),
         EnumProp<&TppFont::FPitch>("Pitch", kFontPitchNames, 0),
         EnumProp<&TppFont::FQuality>("Quality", kFontQualityNames, 0)});
    return info;
}

void TppFont::Assign(const TppFont& s) {
    FName = s.FName;
    FSize = s.FSize;
    FStyle = s.FStyle;
    FColor = s.FColor;
    FCharset = s.FCharset;
    FOrientation = s.FOrientation;
    FPitch = s.FPitch;
    FQuality = s.FQuality;
}

const TClassInfo& TppPen::StaticClassInfo() {
    // Stored under the class name TPen; the mode defaults to pmCopy and the width to 1.
    static const TClassInfo info(
        "TPen", &TPersistent::StaticClassInfo(),
        {IntProp<&TppPen::FColor>("Color", clBlack, &ColorIdents()),
         EnumProp<&TppPen::FMode>("Mode", kPenModeNames, int(TPenMode::pmCopy)),
         EnumProp<&TppPen::FStyle>("Style", kPenStyleNames, 0),
         IntProp<&TppPen::FWidth>("Width", 1)});
    return info;
}

const TClassInfo& TppStoredWidthPen::StaticClassInfo() {
    // Also named TPen and based on TppPen's info, but redeclares Width with std::nullopt in place
    // of TppPen's default of 1.
    static const TClassInfo info("TPen", &TppPen::StaticClassInfo(),
                                 {IntProp<&TppPen::FWidth>("Width", std::nullopt)});
    return info;
}

void TppPen::Assign(const TppPen& s) {
    FColor = s.FColor;
    FMode = s.FMode;
    FStyle = s.FStyle;
    FWidth = s.FWidth;
}

const TClassInfo& TppBrush::StaticClassInfo() {
    static const TClassInfo info("TBrush", &TPersistent::StaticClassInfo(),
                                 {IntProp<&TppBrush::FColor>("Color", clWhite, &ColorIdents()),
                                  EnumProp<&TppBrush::FStyle>("Style", kBrushStyleNames, 0)});
    return info;
}

void TppBrush::Assign(const TppBrush& s) {
    FColor = s.FColor;
    FStyle = s.FStyle;
}

const TClassInfo& TppGradient::StaticClassInfo() {
    static const TClassInfo info(
        "TppGradient", &TPersistent::StaticClassInfo(),
        {IntProp<&TppGradient::FEndColor>("EndColor", clWhite, &ColorIdents()),
         IntProp<&TppGradient::FStartColor>("StartColor", clWhite, &ColorIdents()),
         EnumProp<&TppGradient::FStyle>("Style", kGradientStyleNames, 0)});
    return info;
}

void TppGradient::Assign(const TppGradient& s) {
    FEndColor = s.FEndColor;
    FStartColor = s.FStartColor;
    FStyle = s.FStyle;
}

const TClassInfo& TppBorder::StaticClassInfo() {
    static const TClassInfo info(
        "TppBorder", &TPersistent::StaticClassInfo(),
        {SetProp<&TppBorder::FBorderPositions, &TppBorder::SetBorderPositions>(
             "BorderPositions", kBorderPositionNames, 0),
         IntProp<&TppBorder::FColor>("Color", 0, &ColorIdents()),
         EnumProp<&TppBorder::FStyle>("Style", kPenStyleNames, 0),
         BoolProp<&TppBorder::FVisible>("Visible", false),
         FloatProp<&TppBorder::FWeight>("Weight", true)});
    return info;
}

// Always written, since the stored flag is true, and read with ReadTruncatedInteger.
void TppBorder::DefineProperties(TFiler& filer) {
    filer.DefineProperty(
        "mmPadding", [this](TReader& r) { FmmPadding = r.ReadTruncatedInteger(); },
        [this](TWriter& w) { w.WriteInteger(FmmPadding); }, true);
}

// Keeps the four low bits, one per name in kBorderPos, and outside reading makes the border
// visible exactly when some position is set. Example: 0x13 keeps 0x3 and sets FVisible true, while
// 0x10 keeps 0 and sets it false. While reading, the stored Visible value is left alone.
void TppBorder::SetBorderPositions(int32_t positions) {
    FBorderPositions = positions & 0xF;
    if (!IsReading())
        FVisible = FBorderPositions != 0;
}

void TppBorder::Assign(const TppBorder& s) {
    FBorderPositions = s.FBorderPositions;
    FColor = s.FColor;
    FStyle = s.FStyle;
    FVisible = s.FVisible;
    FWeight = s.FWeight;
    FmmPadding = s.FmmPadding;
}

// FmmPadding takes no part in equality, though Assign copies it, so borders that differ only in
// padding compare equal.
bool TppBorder::operator==(const TppBorder& o) const {
    return FBorderPositions == o.FBorderPositions && FColor == o.FColor && FStyle == o.FStyle &&
           FVisible == o.FVisible && FWeight == o.FWeight;
}

// Converts points at 72 per inch to pixels and truncates. Example: 1.5 points at 96 ppi gives 96 ×
// 1.5 / 72 = 2 pixels, and 0.5 points gives 0.67, which truncates to 0 and is then raised to the
// lower bound of 1.
int32_t TppBorder::WeightInPixels(int32_t ppi) const {
    // Clamped: the weight comes from the archive, and no border is wider than a page.
    return ClampToInt32(std::trunc(ppi * double(FWeight) / 72.0), 1, kMaxStrokePixels);
}

} // namespace korvex
