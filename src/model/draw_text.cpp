/*
 * Implements the text draw commands and their PDF form-field settings. This covers the class info
 * tables that list each stored property with its default, the readers for older stored properties,
 * copying, comparison and the texts of system variables. TppDrawVar and TppDrawCalc fill FText
 * from the page's numbers in Update through ppGetVariableText. Copy-number variables build their
 * text in TextRef each time it is asked for. Line height depends on a font height provider that
 * the graphics layer may install; until then a point-size estimate is used.
 */
#include "model/draw_text.h"

#include "model/page.h"

#include "resources/messages.h"

#include "stream/object_reader.h"
#include "stream/object_writer.h"

#include "platform/core/system.h"
#include "platform/core/text.h"
#include "platform/core/units.h"

#include <atomic>

namespace korvex {

namespace {
// Identifier tables in enum order: an enum value's integer is its index here, as the FormFieldType
// reader relies on when it casts the IndexOf result straight to the enum.
constexpr std::string_view kTextAlignment[] = {"taLeftJustified", "taRightJustified", "taCentered",
                                               "taFullJustified"};
constexpr std::string_view kFormFieldType[] = {"fftNone",   "fftText",       "fftSignature",
                                               "fftSubmit", "fftReset",      "fftCheck",
                                               "fftX",      "fftCheckInBox", "fftXInBox"};
constexpr std::string_view kVarType[] = {
    "vtDate",    "vtDateTime",    "vtDocumentName", "vtPrintDateTime", "vtPageCount",
    "vtPageSet", "vtPageSetDesc", "vtPageNo",       "vtPageNoDesc",    "vtTime",
    "vtCopyNo",  "vtCopyNoDesc",  "vtSearchDesc"};
constexpr std::string_view kCalcType[] = {
    "ctDate",        "ctDateTime", "ctPrintDateTime", "ctPageCount", "ctPageSet",
    "ctPageSetDesc", "ctPageNo",   "ctPageNoDesc",    "ctTime",      "ctCustom"};

// Atomic so that installing the provider and reading it need no lock; nullptr means none is
// installed and the estimate is used.
std::atomic<TFontHeightProvider> gFontHeightProvider{nullptr};

// The variable kinds whose text comes from a clock; TppDrawVar::EqualTo treats any two of these as
// equal.
bool IsTimeKind(TppVarType t) {
    return t == TppVarType::vtDate || t == TppVarType::vtDateTime ||
           t == TppVarType::vtPrintDateTime || t == TppVarType::vtTime;
}
} // namespace

const TEnumNames kTextAlignmentNames{kTextAlignment};
const TEnumNames kFormFieldTypeNames{kFormFieldType};
const TEnumNames kVarTypeNames{kVarType};
const TEnumNames kCalcTypeNames{kCalcType};

void SetFontHeightProvider(TFontHeightProvider provider) {
    gFontHeightProvider.store(provider);
}

int32_t FontLetterHeightInMicrons(const TppFont& font) {
    // Example of the estimate: a 12-point font gives 12 × 25400 / 72 ≈ 4233.3 microns per em,
    // times 1.15 ≈ 4868.3, rounded to 4868.
    if (TFontHeightProvider provider = gFontHeightProvider.load())
        return provider(font);
    // Estimate: the cell height of common faces is about 1.15 em.
    return int32_t(Round(font.FSize * 25400.0 / 72.0 * 1.15));
}

// ---- Form fields -----------------------------------------------------------------------

const TClassInfo& TppFormSubmitInfo::StaticClassInfo() {
    // JavaScript and URL are published properties; the submit method is handled in
    // DefineProperties instead.
    static const TClassInfo info("TppFormSubmitInfo", &TPersistent::StaticClassInfo(),
                                 {ObjectProp<&TppFormSubmitInfo::FJavaScript>("JavaScript"),
                                  StringProp<&TppFormSubmitInfo::FURL>("URL", true)});
    return info;
}

// The stored flag is the non-empty test, so the default method leaves no entry in the stored form.
void TppFormSubmitInfo::DefineProperties(TFiler& filer) {
    // Kept as the stored identifier, so that any submit method survives a round trip.
    filer.DefineProperty(
        "SubmitMethod", [this](TReader& r) { FSubmitMethod = r.ReadIdent(); },
        [this](TWriter& w) { w.WriteIdent(FSubmitMethod); }, !FSubmitMethod.empty());
}

void TppFormSubmitInfo::Assign(const TppFormSubmitInfo& s) {
    FJavaScript.Assign(s.FJavaScript);
    FSubmitMethod = s.FSubmitMethod;
    FURL = s.FURL;
}

const TClassInfo& TppFormFieldTextSettings::StaticClassInfo() {
    // FieldMultiLine and FieldCharacterSeparator name their setters. The separator setter reads
    // FieldMaxLength, FieldPassword and FieldMultiLine, so those must already hold their values
    // when it is called.
    static const TClassInfo info(
        "TppFormFieldTextSettings", &TPersistent::StaticClassInfo(),
        {IntProp<&TppFormFieldTextSettings::FFieldMaxLength>("FieldMaxLength", 0),
         BoolProp<&TppFormFieldTextSettings::FFieldMultiLine,
                  &TppFormFieldTextSettings::SetFieldMultiLine>("FieldMultiLine", false),
         BoolProp<&TppFormFieldTextSettings::FFieldPassword>("FieldPassword", false),
         BoolProp<&TppFormFieldTextSettings::FFieldCharacterSeparator,
                  &TppFormFieldTextSettings::SetFieldCharacterSeparator>("FieldCharacterSeparator",
                                                                         false),
         ObjectProp<&TppFormFieldTextSettings::FFormSubmitInfo>("FormSubmitInfo"),
         EnumProp<&TppFormFieldTextSettings::FFormFieldType>("FormFieldType", kFormFieldTypeNames,
                                                             0),
         BoolProp<&TppFormFieldTextSettings::FFieldReadOnly>("FieldReadOnly", false),
         BoolProp<&TppFormFieldTextSettings::FFieldRequired>("FieldRequired", false),
         StringProp<&TppFormFieldTextSettings::FFieldTitle>("FieldTitle", true)});
    return info;
}

// Keeps the separator only when a maximum length is set and the field is neither a password nor
// multi-line. Example: true with FFieldMaxLength 0 stores false; with 10, not a password and
// single-line, it stores true.
void TppFormFieldTextSettings::SetFieldCharacterSeparator(bool value) {
    FFieldCharacterSeparator = value && FFieldMaxLength > 0 && !FFieldPassword && !FFieldMultiLine;
}

// Turning multi-line on clears the separator, and turning it off leaves the separator as it is, so
// through these setters the two are never both true.
void TppFormFieldTextSettings::SetFieldMultiLine(bool value) {
    FFieldMultiLine = value;
    if (value)
        FFieldCharacterSeparator = false;
}

// Copies the fields directly, without the setters, so the source's combination is kept exactly as
// it is.
void TppFormFieldTextSettings::Assign(const TppFormFieldTextSettings& s) {
    FFieldMaxLength = s.FFieldMaxLength;
    FFieldMultiLine = s.FFieldMultiLine;
    FFieldPassword = s.FFieldPassword;
    FFieldCharacterSeparator = s.FFieldCharacterSeparator;
    FFormSubmitInfo.Assign(s.FFormSubmitInfo);
    FFormFieldType = s.FFormFieldType;
    FFieldReadOnly = s.FFieldReadOnly;
    FFieldRequired = s.FFieldRequired;
    FFieldTitle = s.FFieldTitle;
    FExport = s.FExport;
}

// FExport takes no part in equality, so settings that differ only in whether they are exported
// compare equal.
bool TppFormFieldTextSettings::operator==(const TppFormFieldTextSettings& o) const {
    return FFieldMaxLength == o.FFieldMaxLength && FFieldMultiLine == o.FFieldMultiLine &&
           FFieldPassword == o.FFieldPassword &&
           FFieldCharacterSeparator == o.FFieldCharacterSeparator &&
           FFormSubmitInfo == o.FFormSubmitInfo && FFormFieldType == o.FFormFieldType &&
           FFieldReadOnly == o.FFieldReadOnly && FFieldRequired == o.FFieldRequired &&
           FFieldTitle == o.FFieldTitle;
}

// ---- Text ------------------------------------------------------------------------------

const TClassInfo& TppDrawText::StaticClassInfo() {
    // Built once by a lambda so that the common properties from SaveOrderProperties can be
    // appended after TppDrawText's own.
    static const TClassInfo info = [] {
        std::vector<TPropInfo> props = {
            IntProp<&TppDrawText::FAngle>("Angle", 0),
            BoolProp<&TppDrawText::FAutoSize>("AutoSize", false),
            IntProp<&TppDrawText::FColor>("Color", clWhite, &ColorIdents()),
            ObjectProp<&TppDrawText::FFont>("Font"),
            BoolProp<&TppDrawText::FForceJustifyLastLine>("ForceJustifyLastLine", false),
            StringProp<&TppDrawText::FHyperlink>("Hyperlink", true),
            StringProp<&TppDrawText::FHyperlinkHint>("HyperlinkHint", true),
            BoolProp<&TppDrawText::FIsMemo>("IsMemo", false),
            IntProp<&TppDrawText::FLeading>("Leading", 0),
            BoolProp<&TppDrawText::FRTLReading>("RTLReading", false),
            ObjectProp<&TppDrawText::FTabStopPositions>("TabStopPositions"),
            StringProp<&TppDrawText::FText>("Text", true),
            EnumProp<&TppDrawText::FTextAlignment, &TppDrawText::SetTextAlignment>(
                "TextAlignment", kTextAlignmentNames, 0),
            BoolProp<&TppDrawText::FTransparent>("Transparent", false),
            BoolProp<&TppDrawText::FWordWrap>("WordWrap", false),
            ObjectProp<&TppDrawText::FWrappedText>("WrappedText"),
            EnumProp<&TppDrawText::FVerticalAlignment>("VerticalAlignment", kAlignVerticalNames, 0),
            ObjectProp<&TppDrawText::FFormFieldSettings>("FormFieldSettings")};
        for (const TPropInfo& p : SaveOrderProperties())
            props.push_back(p);
        return TClassInfo("TppDrawText", &TppDrawCommand::StaticClassInfo(), props);
    }();
    return info;
}

// Keeps the legacy FAlignment in step. Example: taCentered gives taCenter, while taFullJustified
// has no legacy match and falls to taLeftJustify, as taLeftJustified does.
void TppDrawText::SetTextAlignment(TppTextAlignment alignment) {
    FTextAlignment = alignment;
    switch (alignment) {
    case TppTextAlignment::taRightJustified:
        FAlignment = TAlignment::taRightJustify;
        break;
    case TppTextAlignment::taCentered:
        FAlignment = TAlignment::taCenter;
        break;
    default:
        FAlignment = TAlignment::taLeftJustify;
        break;
    }
}

void TppDrawText::DefineProperties(TFiler& filer) {
    TppDrawCommand::DefineProperties(filer);
    // Alignment is an older property that is only read, since the writer is nullptr and the stored
    // flag is false. Its identifier is turned into the new alignment through SetTextAlignment, and
    // an unknown identifier leaves the alignment unchanged.
    filer.DefineProperty(
        "Alignment",
        [this](TReader& r) {
            const std::string ident = r.ReadIdent();
            if (SameText(ident, "taLeftJustify"))
                SetTextAlignment(TppTextAlignment::taLeftJustified);
            else if (SameText(ident, "taCenter"))
                SetTextAlignment(TppTextAlignment::taCentered);
            else if (SameText(ident, "taRightJustify"))
                SetTextAlignment(TppTextAlignment::taRightJustified);
        },
        nullptr, false);
    // The rotated origin is written only for rotated text, that is when FAngle is not 0.
    filer.DefineProperty(
        "RotatedOriginLeft", [this](TReader& r) { FRotatedOriginLeft = int32_t(r.ReadInteger()); },
        [this](TWriter& w) { w.WriteInteger(FRotatedOriginLeft); }, FAngle != 0);
    filer.DefineProperty(
        "RotatedOriginTop", [this](TReader& r) { FRotatedOriginTop = int32_t(r.ReadInteger()); },
        [this](TWriter& w) { w.WriteInteger(FRotatedOriginTop); }, FAngle != 0);
    // FormField, FormFieldTitle and FormFieldType are read-only older forms of the form-field
    // settings. A true FormField becomes fftText and a false one becomes fftNone.
    filer.DefineProperty(
        "FormField",
        [this](TReader& r) {
            FFormFieldSettings.FFormFieldType =
                r.ReadBoolean() ? TppPDFFormFieldType::fftText : TppPDFFormFieldType::fftNone;
        },
        nullptr, false);
    filer.DefineProperty(
        "FormFieldTitle", [this](TReader& r) { FFormFieldSettings.FFieldTitle = r.ReadString(); },
        nullptr, false);
    filer.DefineProperty(
        "FormFieldType",
        [this](TReader& r) {
            const int index = kFormFieldTypeNames.IndexOf(r.ReadIdent());
            FFormFieldSettings.FFormFieldType = TppPDFFormFieldType(index); // -1 when unknown
        },
        nullptr, false);
}

// Copies the base part first; when the source is not a TppDrawText, nothing more is copied. The
// text goes through GetText, so for a TppDrawVar source a copy-number text built by TextRef
// becomes plain stored text here. FWritingToStream is not copied.
void TppDrawText::Assign(const TppDrawCommand& source) {
    TppDrawCommand::Assign(source);
    const auto* s = dynamic_cast<const TppDrawText*>(&source);
    if (!s)
        return;
    FAngle = s->FAngle;
    FAutoSize = s->FAutoSize;
    FColor = s->FColor;
    FFont.Assign(s->FFont);
    FForceJustifyLastLine = s->FForceJustifyLastLine;
    FHyperlink = s->GetHyperLink();
    FHyperlinkHint = s->GetHyperLinkHint();
    FIsMemo = s->FIsMemo;
    FLeading = s->FLeading;
    FRTLReading = s->FRTLReading;
    FTabStopPositions.Assign(s->FTabStopPositions);
    FText = s->GetText();
    FTextAlignment = s->FTextAlignment;
    FAlignment = s->FAlignment;
    FTransparent = s->FTransparent;
    FWordWrap = s->FWordWrap;
    FWrappedText.Assign(s->FWrappedText);
    FVerticalAlignment = s->FVerticalAlignment;
    FFormFieldSettings.Assign(s->FFormFieldSettings);
    FRotatedOriginLeft = s->FRotatedOriginLeft;
    FRotatedOriginTop = s->FRotatedOriginTop;
    FDeviceFontHeight = s->FDeviceFontHeight;
    FDeviceLineHeight = s->FDeviceLineHeight;
    FDeviceLineWidth = s->FDeviceLineWidth;
}

// Fails for anything that is not a TppDrawText. The font is compared with SameFace. Color,
// Transparent, AutoSize, ForceJustifyLastLine, the hyperlink hint and the rotated-origin and
// device fields are not compared.
bool TppDrawText::EqualTo(const TppDrawCommand& other) const {
    const auto* o = dynamic_cast<const TppDrawText*>(&other);
    return o && TppDrawCommand::EqualTo(other) && FAlignment == o->FAlignment &&
           FAngle == o->FAngle && FTextAlignment == o->FTextAlignment && FFont.SameFace(o->FFont) &&
           FIsMemo == o->FIsMemo && FLeading == o->FLeading && GetText() == o->GetText() &&
           FTabStopPositions == o->FTabStopPositions && FWordWrap == o->FWordWrap &&
           FWrappedText == o->FWrappedText && GetHyperLink() == o->GetHyperLink() &&
           FVerticalAlignment == o->FVerticalAlignment && FRTLReading == o->FRTLReading &&
           FFormFieldSettings == o->FFormFieldSettings;
}

// For character, string and memo data with an empty stored value, the value is made from the text:
// the wrapped lines when multi-line, else GetText. While FWritingToStream is set the stored value
// is returned instead, so the made text is not written in its place.
Variant TppDrawText::GetValue() const {
    if ((FDataType == TppDataType::dtChar || FDataType == TppDataType::dtString ||
         FDataType == TppDataType::dtMemo) &&
        FValue.ToString().empty() && !FWritingToStream) {
        return Variant::String(IsMultiLine() ? FWrappedText.Text() : GetText());
    }
    return FValue;
}

// IsMultiLine ensures at least one wrapped line, so the division never divides by zero. Example:
// FHeight 3000 with 3 lines gives Round(1000 − 1) = 999, and a single-line text keeps 3000; both
// stay below the 12-point estimate of 4868.
int32_t TppDrawText::GetLineHeight() const {
    int32_t height = FHeight;
    if (IsMultiLine())
        height = int32_t(Round(double(FHeight) / FWrappedText.Count() - 1));
    const int32_t letter = FontLetterHeightInMicrons(FFont);
    return std::min(height, letter);
}

// ---- Variables ---------------------------------------------------------------------------

const TClassInfo& TppDrawVariable::StaticClassInfo() {
    // Adds no stored properties; the look-ahead fields are runtime state copied by Assign.
    static const TClassInfo info("TppDrawVariable", &TppDrawText::StaticClassInfo(), {});
    return info;
}

// The look-ahead state is copied only from another TppDrawVariable; any other text source gives
// just its TppDrawText part.
void TppDrawVariable::Assign(const TppDrawCommand& source) {
    TppDrawText::Assign(source);
    if (const auto* s = dynamic_cast<const TppDrawVariable*>(&source)) {
        FLookAhead = s->FLookAhead;
        FLookAheadKey = s->FLookAheadKey;
        FTraversalCount = s->FTraversalCount;
        FListening = s->FListening;
    }
}

// Ignored unless look-ahead is on and the variable is still listening. The look-ahead key stops
// listening, after which Update reports true. Any other key replaces the text only when its
// traversal count is higher than the last one taken, so counts 2 then 1 keep the text from 2.
void TppDrawVariable::ValueChanged(const std::string& key, int32_t traversalCount,
                                   const std::string& text) {
    if (!FLookAhead || !FListening)
        return;
    if (key == FLookAheadKey) {
        FListening = false;
    } else if (traversalCount > FTraversalCount) {
        FTraversalCount = traversalCount;
        FText = text;
    }
}

// The date and time kinds other than vtPrintDateTime read the current clock. Example: vtPageSet
// for page 3 of 10 gives "3", a space, resource string 16, a space and "10". languageIndex is not
// used, and kinds without a case, such as vtDocumentName or vtCopyNo, give an empty text.
std::string ppGetVariableText(TppVarType varType, int32_t pageNo, int32_t pageCount,
                              double printDateTime, int32_t /*languageIndex*/) {
    switch (varType) {
    case TppVarType::vtDate:
        return FormatShortDate(NowAsDateTime());
    case TppVarType::vtDateTime:
        return FormatShortDateTime(NowAsDateTime());
    case TppVarType::vtPrintDateTime:
        return FormatShortDateTime(printDateTime);
    case TppVarType::vtPageCount:
        return IntToStr(pageCount);
    case TppVarType::vtPageSet:
        return IntToStr(pageNo) + " " + ppLoadStr(16) + " " + IntToStr(pageCount);
    case TppVarType::vtPageSetDesc:
        return ppLoadStr(18) + " " + IntToStr(pageNo) + " " + ppLoadStr(16) + " " +
               IntToStr(pageCount);
    case TppVarType::vtPageNo:
        return IntToStr(pageNo);
    case TppVarType::vtPageNoDesc:
        return ppLoadStr(18) + " " + IntToStr(pageNo);
    case TppVarType::vtTime:
        return FormatShortTime(NowAsDateTime());
    default:
        return {};
    }
}

const TClassInfo& TppDrawVar::StaticClassInfo() {
    static const TClassInfo info(
        "TppDrawVar", &TppDrawText::StaticClassInfo(),
        {EnumProp<&TppDrawVar::FVarType>("VarType", kVarTypeNames, int(TppVarType::vtDate))});
    return info;
}

void TppDrawVar::Assign(const TppDrawCommand& source) {
    TppDrawText::Assign(source);
    if (const auto* s = dynamic_cast<const TppDrawVar*>(&source)) {
        FVarType = s->FVarType;
        FComponentDisplayFormat = s->FComponentDisplayFormat;
        FHasComponent = s->FHasComponent;
    }
}

// Any two time kinds compare equal right after the type check, with no text or base comparison;
// other kinds need equal TppDrawText parts and the same FVarType.
bool TppDrawVar::EqualTo(const TppDrawCommand& other) const {
    const auto* o = dynamic_cast<const TppDrawVar*>(&other);
    if (!o)
        return false;
    if (IsTimeKind(FVarType) && IsTimeKind(o->FVarType))
        return true;
    return TppDrawText::EqualTo(other) && FVarType == o->FVarType;
}

// Only the page-number kinds are reported as updateable; copy numbers are built in TextRef
// instead.
bool TppDrawVar::IsUpdateable() const {
    return FVarType == TppVarType::vtPageCount || FVarType == TppVarType::vtPageSet ||
           FVarType == TppVarType::vtPageSetDesc || FVarType == TppVarType::vtPageNo ||
           FVarType == TppVarType::vtPageNoDesc;
}

// Returns false and leaves the text when there is no page. With a producing component, page number
// and page count become the bare number; every other case goes through ppGetVariableText.
bool TppDrawVar::Update() {
    const TppPage* page = Page();
    if (!page)
        return false;
    if (FHasComponent &&
        (FVarType == TppVarType::vtPageNo || FVarType == TppVarType::vtPageCount)) {
        FText = IntToStr(FVarType == TppVarType::vtPageNo ? page->FPageNo : page->FPageCount);
    } else {
        FText = ppGetVariableText(FVarType, page->FPageNo, page->FPageCount, page->FPrintDateTime,
                                  page->FLanguageIndex);
    }
    return true;
}

// Only vtCopyNo and vtCopyNoDesc are built here, from the page's current copy, on every call. No
// page, or copy 0, gives an empty text. Example: copy 2 as vtCopyNo gives "2"; as vtCopyNoDesc it
// gives resource string 1099 alone when the printer setup has 2 copies, and otherwise that string,
// a space and "2".
const std::string& TppDrawVar::TextRef(std::string& scratch) const {
    if (FVarType != TppVarType::vtCopyNo && FVarType != TppVarType::vtCopyNoDesc)
        return FText;
    const TppPage* page = Page();
    if (!page || page->FCopyNo == 0)
        scratch.clear();
    else if (FVarType == TppVarType::vtCopyNo)
        scratch = IntToStr(page->FCopyNo);
    else if (page->PrinterSetup().FCopies == 2)
        scratch = ppLoadStr(1099);
    else
        scratch = ppLoadStr(1099) + " " + IntToStr(page->FCopyNo);
    return scratch;
}

const TClassInfo& TppDrawCalc::StaticClassInfo() {
    static const TClassInfo info(
        "TppDrawCalc", &TppDrawText::StaticClassInfo(),
        {EnumProp<&TppDrawCalc::FCalcType>("CalcType", kCalcTypeNames, int(TppCalcType::ctDate))});
    return info;
}

void TppDrawCalc::Assign(const TppDrawCommand& source) {
    TppDrawText::Assign(source);
    if (const auto* s = dynamic_cast<const TppDrawCalc*>(&source))
        FCalcType = s->FCalcType;
}

// Maps the page-number calc kinds to variable kinds. ctDate, ctDateTime, ctPrintDateTime, ctTime
// and ctCustom return false and leave the stored text, as a missing page does, even though
// IsUpdateable always says true.
bool TppDrawCalc::Update() {
    const TppPage* page = Page();
    if (!page)
        return false;
    TppVarType kind;
    switch (FCalcType) {
    case TppCalcType::ctPageCount:
        kind = TppVarType::vtPageCount;
        break;
    case TppCalcType::ctPageSet:
        kind = TppVarType::vtPageSet;
        break;
    case TppCalcType::ctPageSetDesc:
        kind = TppVarType::vtPageSetDesc;
        break;
    // The page number texts are refreshed too: a merged or re-read archive numbers its pages
    // anew, and a stale stored number would contradict the page count beside it.
    case TppCalcType::ctPageNo:
        kind = TppVarType::vtPageNo;
        break;
    case TppCalcType::ctPageNoDesc:
        kind = TppVarType::vtPageNoDesc;
        break;
    default:
        return false;
    }
    FText = ppGetVariableText(kind, page->FPageNo, page->FPageCount, page->FPrintDateTime,
                              page->FLanguageIndex);
    return true;
}

} // namespace korvex
