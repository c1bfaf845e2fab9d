/*
 * Defines the streaming description and the copy, compare and ordering behaviour that all page
 * draw commands share. The name tables turn enum values into the identifiers stored in archives.
 * StaticClassInfo lists the streamed properties on top of TppRelative's, and DefineProperties
 * reads and discards two stored properties that have no field. Clone pairs the class-specific
 * NewInstance with the virtual Assign, so a copy keeps both its dynamic class and its fields.
 */
#include "model/draw_command.h"

#include "model/page.h"

#include "stream/object_reader.h"

#include <cstdio>

namespace korvex {

namespace {
// Each table lists its names in enum declaration order, so an enum value cast to int indexes its
// name. A new enumerator needs its name at the same position.
constexpr std::string_view kBandType[] = {"btHeader",       "btTitle",     "btColumnHeader",
                                          "btGroupHeader",  "btDetail",    "btGroupFooter",
                                          "btColumnFooter", "btSummary",   "btFooter",
                                          "btPageSummary",  "btPageStyle", "btNotKnown"};
constexpr std::string_view kDataType[] = {
    "dtBoolean",  "dtDate",     "dtTime",    "dtDateTime", "dtInteger",  "dtSingle",  "dtDouble",
    "dtExtended", "dtCurrency", "dtChar",    "dtString",   "dtLargeInt", "dtVariant", "dtLongint",
    "dtBLOB",     "dtMemo",     "dtGraphic", "dtNotKnown", "dtGUID"};
constexpr std::string_view kAlignH[] = {"ahLeft", "ahCenter", "ahRight"};
constexpr std::string_view kAlignV[] = {"avTop", "avCenter", "avBottom"};
constexpr std::string_view kAlignment[] = {"taLeftJustify", "taRightJustify", "taCenter"};
} // namespace

const TEnumNames kBandTypeNames{kBandType};
const TEnumNames kDataTypeNames{kDataType};
const TEnumNames kAlignHorizontalNames{kAlignH};
const TEnumNames kAlignVerticalNames{kAlignV};
const TEnumNames kAlignmentNames{kAlignment};

const TClassInfo& TppDrawCommand::StaticClassInfo() {
    static const TClassInfo info(
        "TppDrawCommand", &TppRelative::StaticClassInfo(),
        {EnumProp<&TppDrawCommand::FBandType>("BandType", kBandTypeNames,
                                              int(TppBandType::btNotKnown)),
         ObjectProp<&TppDrawCommand::FBorder>("Border").WithStored([](const TPersistent& o) {
             // Border is stored only while it is visible.
             return static_cast<const TppDrawCommand&>(o).FBorder.Visible();
         }),
         BoolProp<&TppDrawCommand::FClickable>("Clickable", false),
         EnumProp<&TppDrawCommand::FDataType>("DataType", kDataTypeNames,
                                              int(TppDataType::dtString)),
         StringProp<&TppDrawCommand::FDisplayFormat>("DisplayFormat", true),
         StringProp<&TppDrawCommand::FExpansionKey>("ExpansionKey", true),
         IntProp<&TppDrawCommand::FLeft>("Left", std::nullopt),
         IntProp<&TppDrawCommand::FHeight>("Height", std::nullopt),
         IntProp<&TppDrawCommand::FTop>("Top", std::nullopt),
         VariantProp<&TppDrawCommand::FValue>("Value"),
         IntProp<&TppDrawCommand::FWidth>("Width", std::nullopt)});
    return info;
}

TppDrawCommand::TppDrawCommand() = default;

// This list is built anew on each call and is not part of StaticClassInfo; the classes that stream
// the save order add it to their own property lists.
std::vector<TPropInfo> SaveOrderProperties() {
    return {BoolProp<&TppDrawCommand::FBandSave>("BandSave", false),
            IntProp<&TppDrawCommand::FBandSaveNo>("BandSaveNo", 0),
            EnumProp<&TppDrawCommand::FBandType>("BandType", kBandTypeNames,
                                                 int(TppBandType::btNotKnown)),
            Int64Prop<&TppDrawCommand::FReportSaveNo>("ReportSaveNo", 0),
            IntProp<&TppDrawCommand::FRowSaveNo>("RowSaveNo", 0),
            IntProp<&TppDrawCommand::FColumnSaveNo>("ColumnSaveNo", 0),
            BoolProp<&TppDrawCommand::FComponentSave>("ComponentSave", false),
            IntProp<&TppDrawCommand::FComponentSaveNo>("ComponentSaveNo", 0),
            IntProp<&TppDrawCommand::FSaveLength>("SaveLength", 0)};
}

std::unique_ptr<TppDrawCommand> TppDrawCommand::Clone() const {
    // NewInstance creates an object of the caller's dynamic class, and the virtual Assign then
    // copies that class's own fields as well.
    std::unique_ptr<TppDrawCommand> copy = NewInstance();
    copy->Assign(*this);
    return copy;
}

void TppDrawCommand::Assign(const TppDrawCommand& s) {
    // Unstreamed state is copied too. The component and band pointers are copied as plain pointers
    // to the same unowned objects, and the click handler is copied along with them.
    FBand = s.FBand;
    FComponent = s.FComponent;
    FClickable = s.FClickable;
    FDataType = s.FDataType;
    FDrawRect = s.FDrawRect;
    FExpansionKey = s.FExpansionKey;
    FLeft = s.FLeft;
    FTop = s.FTop;
    FWidth = s.FWidth;
    FHeight = s.FHeight;
    FOnClick = s.FOnClick;
    SetTag(s.Tag());
    FBorder.Assign(s.FBorder);
    FDisplayFormat = s.FDisplayFormat;
    FValue = s.FValue;
    FBandType = s.FBandType;
    FBandSave = s.FBandSave;
    FBandSaveNo = s.FBandSaveNo;
    FReportSaveNo = s.FReportSaveNo;
    FRowSaveNo = s.FRowSaveNo;
    FColumnSaveNo = s.FColumnSaveNo;
    FComponentSave = s.FComponentSave;
    FComponentSaveNo = s.FComponentSaveNo;
    FSaveLength = s.FSaveLength;
}

bool TppDrawCommand::EqualTo(const TppDrawCommand& o) const {
    // Border, Clickable, ExpansionKey and all save numbers except SaveLength take no part, so
    // commands that differ only in those fields count as equal.
    return FLeft == o.FLeft && FHeight == o.FHeight && FTop == o.FTop && FWidth == o.FWidth &&
           FDisplayFormat == o.FDisplayFormat && FDataType == o.FDataType && FValue == o.FValue &&
           FSaveLength == o.FSaveLength && FBandType == o.FBandType;
}

void TppDrawCommand::DoOnClick() {
    // Does nothing when no handler is set.
    if (FOnClick)
        FOnClick(*this);
}

void TppDrawCommand::DefineProperties(TFiler& filer) {
    TppRelative::DefineProperties(filer);
    filer.DefineProperty(
        "ComponentName", [](TReader& r) { r.ReadString(); }, nullptr, false);
    // The preview's page cache stores the click handler's 8 bytes raw; archives never hold it,
    // and a handler cannot travel through bytes here, so they are read and dropped.
    filer.DefineProperty(
        "OnClick",
        [](TReader& r) {
            // The 8 bytes must still be consumed so that the reader stays aligned with the next
            // property.
            uint8_t raw[8];
            r.Read(raw, 8);
        },
        nullptr, false);
}

TppPage* TppDrawCommand::Page() const {
    // Null when there is no parent or the parent is not a page.
    return dynamic_cast<TppPage*>(Parent());
}

int32_t TppDrawCommand::CurrentPPI() const {
    const TppPage* page = Page();
    return page ? page->CurrentPPI() : 96;
}

std::string TppDrawCommand::GetOrder() const {
    char buf[80];
    // Fixed-width, right-aligned fields (one of 13 and four of 10, 53 characters in all) make the
    // keys compare as strings in the same order as the numbers, for non-negative values that fit.
    // For example, report 1 and band 2 give twelve spaces, "1", nine spaces, "2", and so on.
    std::snprintf(buf, sizeof buf, "%13lld%10d%10d%10d%10d", static_cast<long long>(FReportSaveNo),
                  FBandSaveNo, FRowSaveNo, FColumnSaveNo, FComponentSaveNo);
    return buf;
}

} // namespace korvex
