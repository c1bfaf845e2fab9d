/*
 * Describes how shapes, table grid cells, lines, images and borders are streamed, copied and
 * compared. Each StaticClassInfo names its parent class and adds only its own properties, and the
 * graphic classes switch the inherited DataType default to dtGraphic. Assign and EqualTo follow
 * one pattern: the parent's version runs first, and the class's own fields are handled only when
 * the other command is of the same class. TppDrawImage also reads a Center flag and applies it to
 * both of its alignments.
 */
#include "model/draw_shapes.h"

#include "stream/object_reader.h"

namespace korvex {

namespace {
// Names are listed in enum order, so an enum value cast to int indexes its name.
constexpr std::string_view kShapeType[] = {"stRectangle",   "stSquare",  "stRoundRect",
                                           "stRoundSquare", "stEllipse", "stCircle"};
constexpr std::string_view kLinePosition[] = {"lpTop",   "lpBottom",   "lpLeft",
                                              "lpRight", "lpDiagLeft", "lpDiagRight"};
constexpr std::string_view kLineStyle[] = {"lsSingle", "lsDouble"};

// Redeclares DataType with dtGraphic as its default, for the shape, line and image classes.
TPropInfo GraphicDataType() {
    return EnumProp<&TppDrawCommand::FDataType>("DataType", kDataTypeNames,
                                                int(TppDataType::dtGraphic));
}
} // namespace

const TEnumNames kShapeTypeNames{kShapeType};
const TEnumNames kLinePositionNames{kLinePosition};
const TEnumNames kLineStyleNames{kLineStyle};

const TClassInfo& TppDrawShape::StaticClassInfo() {
    static const TClassInfo info(
        "TppDrawShape", &TppDrawCommand::StaticClassInfo(),
        {GraphicDataType(), ObjectProp<&TppDrawShape::FBrush>("Brush"),
         ObjectProp<&TppDrawShape::FGradient>("Gradient"),
         BoolProp<&TppDrawShape::FOldStyle>("OldStyle", true),
         ObjectProp<&TppDrawShape::FPen>("Pen").WithStored([](const TPersistent& o) {
             // Pen is stored only while the border is hidden, the reverse of the inherited Border
             // rule.
             return !static_cast<const TppDrawShape&>(o).FBorder.Visible();
         }),
         EnumProp<&TppDrawShape::FShapeType>("ShapeType", kShapeTypeNames, 0),
         IntProp<&TppDrawShape::FXCornerRound>("XCornerRound", 0),
         IntProp<&TppDrawShape::FYCornerRound>("YCornerRound", 0)});
    return info;
}

void TppDrawShape::Assign(const TppDrawCommand& source) {
    // Base fields are always copied, but the shape fields only when the source is also a shape;
    // assigning a plain command leaves them unchanged.
    TppDrawCommand::Assign(source);
    if (const auto* s = dynamic_cast<const TppDrawShape*>(&source)) {
        FShapeType = s->FShapeType;
        FXCornerRound = s->FXCornerRound;
        FYCornerRound = s->FYCornerRound;
        FOldStyle = s->FOldStyle;
        FBrush.Assign(s->FBrush);
        FPen.Assign(s->FPen);
        FGradient.Assign(s->FGradient);
    }
}

bool TppDrawShape::EqualTo(const TppDrawCommand& other) const {
    const auto* o = dynamic_cast<const TppDrawShape*>(&other);
    // Gives false for any command that is not a shape; the pen is compared with SameLook rather
    // than ==.
    return o && TppDrawCommand::EqualTo(other) && FBrush == o->FBrush && FPen.SameLook(o->FPen) &&
           FGradient == o->FGradient && FShapeType == o->FShapeType &&
           FXCornerRound == o->FXCornerRound && FYCornerRound == o->FYCornerRound;
}

const TClassInfo& TppDrawTableGridCell::StaticClassInfo() {
    static const TClassInfo info(
        "TppDrawTableGridCell", &TppDrawShape::StaticClassInfo(),
        {IntProp<&TppDrawTableGridCell::FColIndex>("ColIndex", std::nullopt),
         IntProp<&TppDrawTableGridCell::FColSpan>("ColSpan", 1),
         IntProp<&TppDrawTableGridCell::FRowIndex>("RowIndex", std::nullopt),
         IntProp<&TppDrawTableGridCell::FRowSpan>("RowSpan", 1),
         BoolProp<&TppDrawTableGridCell::FSelected>("Selected", false)});
    return info;
}

void TppDrawTableGridCell::Assign(const TppDrawCommand& source) {
    TppDrawShape::Assign(source);
    if (const auto* s = dynamic_cast<const TppDrawTableGridCell*>(&source)) {
        FColIndex = s->FColIndex;
        FColSpan = s->FColSpan;
        FRowIndex = s->FRowIndex;
        FRowSpan = s->FRowSpan;
        FSelected = s->FSelected;
        FTransparent = s->FTransparent;
    }
}

bool TppDrawTableGridCell::EqualTo(const TppDrawCommand& other) const {
    const auto* o = dynamic_cast<const TppDrawTableGridCell*>(&other);
    // Cell position, spans and selection are compared on top of the shape comparison, so only
    // cells can match cells.
    return o && TppDrawShape::EqualTo(other) && FColIndex == o->FColIndex &&
           FColSpan == o->FColSpan && FRowIndex == o->FRowIndex && FRowSpan == o->FRowSpan &&
           FSelected == o->FSelected;
}

const TClassInfo& TppDrawLine::StaticClassInfo() {
    static const TClassInfo info(
        "TppDrawLine", &TppDrawCommand::StaticClassInfo(),
        {GraphicDataType(),
         EnumProp<&TppDrawLine::FLinePosition>("LinePosition", kLinePositionNames, 0),
         EnumProp<&TppDrawLine::FLineStyle>("LineStyle", kLineStyleNames, 0),
         ObjectProp<&TppDrawLine::FPen>("Pen"), FloatProp<&TppDrawLine::FWeight>("Weight", true)});
    return info;
}

void TppDrawLine::Assign(const TppDrawCommand& source) {
    TppDrawCommand::Assign(source);
    if (const auto* s = dynamic_cast<const TppDrawLine*>(&source)) {
        FLinePosition = s->FLinePosition;
        FLineStyle = s->FLineStyle;
        FPen.Assign(s->FPen);
        FWeight = s->FWeight;
    }
}

bool TppDrawLine::EqualTo(const TppDrawCommand& other) const {
    const auto* o = dynamic_cast<const TppDrawLine*>(&other);
    // Compares position, style and the pen's look on top of the base fields; Weight takes no part.
    return o && TppDrawCommand::EqualTo(other) && FLinePosition == o->FLinePosition &&
           FLineStyle == o->FLineStyle && FPen.SameLook(o->FPen);
}

const TClassInfo& TppDrawImage::StaticClassInfo() {
    static const TClassInfo info(
        "TppDrawImage", &TppDrawCommand::StaticClassInfo(),
        {EnumProp<&TppDrawImage::FAlignHorizontal>("AlignHorizontal", kAlignHorizontalNames, 0),
         EnumProp<&TppDrawImage::FAlignVertical>("AlignVertical", kAlignVerticalNames, 0),
         GraphicDataType(), StringProp<&TppDrawImage::FHyperlink>("Hyperlink", true),
         StringProp<&TppDrawImage::FHyperlinkHint>("HyperlinkHint", true),
         BoolProp<&TppDrawImage::FMaintainAspectRatio>("MaintainAspectRatio", false),
         ObjectProp<&TppDrawImage::FPicture>("Picture").WithStored([](const TPersistent& o) {
             // Picture data is stored only when the picture's StoreData is set.
             return static_cast<const TppDrawImage&>(o).FPicture.StoreData();
         }),
         BoolProp<&TppDrawImage::FScale>("Scale", false),
         BoolProp<&TppDrawImage::FStretch>("Stretch", false),
         BoolProp<&TppDrawImage::FTransparent>("Transparent", false),
         BoolProp<&TppDrawImage::FDirectDraw>("DirectDraw", false),
         StringProp<&TppDrawImage::FImageName>("ImageName", true),
         BoolProp<&TppDrawImage::FExportMetafileAsBitmap>("ExportMetafileAsBitmap", false),
         IntProp<&TppDrawImage::FTransparentColor>("TransparentColor", 536870912, &ColorIdents())});
    return info;
}

void TppDrawImage::DefineProperties(TFiler& filer) {
    TppDrawCommand::DefineProperties(filer);
    filer.DefineProperty(
        "Center",
        [this](TReader& r) {
            // True sets both axes to centred, and false sets left and top; either way it replaces
            // the alignments held when it is read.
            const bool center = r.ReadBoolean();
            FAlignHorizontal =
                center ? TppAlignHorizontalType::ahCenter : TppAlignHorizontalType::ahLeft;
            FAlignVertical = center ? TppAlignVerticalType::avCenter : TppAlignVerticalType::avTop;
        },
        nullptr, false);
}

void TppDrawImage::Assign(const TppDrawCommand& source) {
    TppDrawCommand::Assign(source);
    if (const auto* s = dynamic_cast<const TppDrawImage*>(&source)) {
        FAlignHorizontal = s->FAlignHorizontal;
        FAlignVertical = s->FAlignVertical;
        FHyperlink = s->FHyperlink;
        FHyperlinkHint = s->FHyperlinkHint;
        FMaintainAspectRatio = s->FMaintainAspectRatio;
        FPicture.Assign(s->FPicture);
        // The store-data flag is also taken from the source, so the copy streams its picture
        // exactly when the source does.
        FPicture.SetStoreData(s->FPicture.StoreData());
        FScale = s->FScale;
        FStretch = s->FStretch;
        FTransparent = s->FTransparent;
        FDirectDraw = s->FDirectDraw;
        FImageName = s->FImageName;
        FExportMetafileAsBitmap = s->FExportMetafileAsBitmap;
        FTransparentColor = s->FTransparentColor;
    }
}

const TClassInfo& TppDrawBorder::StaticClassInfo() {
    // Has no properties of its own; everything it streams comes from TppDrawCommand.
    static const TClassInfo info("TppDrawBorder", &TppDrawCommand::StaticClassInfo(), {});
    return info;
}

} // namespace korvex
