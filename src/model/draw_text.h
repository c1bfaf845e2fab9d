#pragma once

#include "model/draw_command.h"

#include "stream/strings.h"

namespace korvex {

enum class TppTextAlignment { taLeftJustified, taRightJustified, taCentered, taFullJustified };
enum class TppPDFFormFieldType {
    fftNone,
    fftText,
    fftSignature,
    fftSubmit,
    fftReset,
    fftCheck,
    fftX,
    fftCheckInBox,
    fftXInBox
};
enum class TppVarType {
    vtDate,
    vtDateTime,
    vtDocumentName,
    vtPrintDateTime,
    vtPageCount,
    vtPageSet,
    vtPageSetDesc,
    vtPageNo,
    vtPageNoDesc,
    vtTime,
    vtCopyNo,
    vtCopyNoDesc,
    vtSearchDesc
};
enum class TppCalcType {
    ctDate,
    ctDateTime,
    ctPrintDateTime,
    ctPageCount,
    ctPageSet,
    ctPageSetDesc,
    ctPageNo,
    ctPageNoDesc,
    ctTime,
    ctCustom
};

extern const TEnumNames kTextAlignmentNames;
extern const TEnumNames kFormFieldTypeNames;
extern const TEnumNames kVarTypeNames;
extern const TEnumNames kCalcTypeNames;

// How a PDF form's data is submitted.
class TppFormSubmitInfo final : public TPersistent {
    KORVEX_PERSISTENT(TppFormSubmitInfo)
public:
    void DefineProperties(TFiler& filer) override;
    void Assign(const TppFormSubmitInfo& source);
    bool operator==(const TppFormSubmitInfo& o) const {
        return FJavaScript == o.FJavaScript && FSubmitMethod == o.FSubmitMethod && FURL == o.FURL;
    }

    TStringList FJavaScript;
    std::string FSubmitMethod; // the stored identifier; empty for the default
    std::string FURL;
};

// PDF form-field settings of a text.
class TppFormFieldTextSettings final : public TPersistent {
    KORVEX_PERSISTENT(TppFormFieldTextSettings)
public:
    void Assign(const TppFormFieldTextSettings& source);
    bool operator==(const TppFormFieldTextSettings& o) const;
    bool IsFormField() const { return FFormFieldType != TppPDFFormFieldType::fftNone; }

    void SetFieldCharacterSeparator(bool value);
    void SetFieldMultiLine(bool value);

    int32_t FFieldMaxLength = 0;
    bool FFieldMultiLine = false;
    bool FFieldPassword = false;
    bool FFieldCharacterSeparator = false;
    TppFormSubmitInfo FFormSubmitInfo;
    TppPDFFormFieldType FFormFieldType = TppPDFFormFieldType::fftNone;
    bool FFieldReadOnly = false;
    bool FFieldRequired = false;
    std::string FFieldTitle;
    bool FExport = true; // not stored
};

// Measures the height of the letter "O" of a font in microns; the graphics layer installs the
// real one. Without it an estimate from the point size is used.
using TFontHeightProvider = int32_t (*)(const TppFont& font);
void SetFontHeightProvider(TFontHeightProvider provider);
int32_t FontLetterHeightInMicrons(const TppFont& font);

// A text in a rectangle.
class TppDrawText : public TppDrawCommand {
    KORVEX_DRAW_COMMAND(TppDrawText)
public:
    void Assign(const TppDrawCommand& source) override;
    bool EqualTo(const TppDrawCommand& other) const override;
    Variant GetValue() const override;
    bool HyperlinkPresent() const override { return !GetHyperLink().empty(); }
    std::string GetHyperLink() const override { return FHyperlink; }
    std::string GetHyperLinkHint() const override { return FHyperlinkHint; }
    void DefineProperties(TFiler& filer) override;

    // The text to draw: the stored text itself, or, for a value that is made when drawn
    // (TppDrawVar), one built in `scratch`. Drawing a page then copies none of its texts.
    virtual const std::string& TextRef(std::string& /*scratch*/) const { return FText; }
    std::string GetText() const {
        std::string scratch;
        const std::string& text = TextRef(scratch);
        return &text == &scratch ? std::move(scratch) : text;
    }
    void SetText(std::string text) { FText = std::move(text); }
    bool IsMultiLine() const { return !FWrappedText.Empty(); }
    bool GetHasTabStopPositions() const { return !FTabStopPositions.Empty(); }
    TppDrawText* GetParentDrawText() const { return dynamic_cast<TppDrawText*>(Parent()); }
    bool GetIsParentMultiLine() const {
        const TppDrawText* p = GetParentDrawText();
        return p && p->IsMultiLine();
    }
    // With wrapped lines Round(Height / line count - 1), else Height; at most the height of "O".
    int32_t GetLineHeight() const;

    void SetTextAlignment(TppTextAlignment alignment);
    TppTextAlignment TextAlignment() const { return FTextAlignment; }
    TAlignment LegacyAlignment() const { return FAlignment; }

    int32_t FAngle = 0;
    bool FAutoSize = false;
    TColor FColor = clWhite;
    TppFont FFont;
    bool FForceJustifyLastLine = false;
    std::string FHyperlink;
    std::string FHyperlinkHint;
    bool FIsMemo = false;
    int32_t FLeading = 0;
    bool FRTLReading = false;
    TStringList FTabStopPositions;
    std::string FText;
    TppTextAlignment FTextAlignment = TppTextAlignment::taLeftJustified;
    bool FTransparent = false;
    bool FWordWrap = false;
    TStringList FWrappedText;
    TppAlignVerticalType FVerticalAlignment = TppAlignVerticalType::avTop;
    TppFormFieldTextSettings FFormFieldSettings;

    // Not stored as published properties
    TAlignment FAlignment = TAlignment::taLeftJustify; // legacy, kept in step
    int32_t FRotatedOriginLeft = 0, FRotatedOriginTop = 0;
    int32_t FDeviceFontHeight = 0, FDeviceLineHeight = 0, FDeviceLineWidth = 0;
    bool FWritingToStream = false;
};

// A text whose value may be replaced by a later value notification (look-ahead).
class TppDrawVariable final : public TppDrawText {
    KORVEX_DRAW_COMMAND(TppDrawVariable)
public:
    void Assign(const TppDrawCommand& source) override;
    bool IsUpdateable() const override { return FLookAhead; }
    bool Update() override { return FLookAhead && !FListening; }
    // A value notification: the key ending look-ahead, or a newer text.
    void ValueChanged(const std::string& key, int32_t traversalCount, const std::string& text);

    bool FLookAhead = false;
    std::string FLookAheadKey;
    int32_t FTraversalCount = 0;
    bool FListening = true;
};

// A system variable (date, page number, ...) rendered as text.
class TppDrawVar final : public TppDrawText {
    KORVEX_DRAW_COMMAND(TppDrawVar)
public:
    void Assign(const TppDrawCommand& source) override;
    bool EqualTo(const TppDrawCommand& other) const override;
    bool IsUpdateable() const override;
    bool Update() override;
    const std::string& TextRef(std::string& scratch) const override;

    TppVarType FVarType = TppVarType::vtDate;
    // The producing component's display format, when known.
    std::string FComponentDisplayFormat;
    bool FHasComponent = false;
};

// The legacy calculated value.
class TppDrawCalc final : public TppDrawText {
    KORVEX_DRAW_COMMAND(TppDrawCalc)
public:
    void Assign(const TppDrawCommand& source) override;
    bool IsUpdateable() const override { return true; }
    bool Update() override;

    TppCalcType FCalcType = TppCalcType::ctDate;
};

// The text of a system variable for a page's numbers.
std::string ppGetVariableText(TppVarType varType, int32_t pageNo, int32_t pageCount,
                              double printDateTime, int32_t languageIndex);

} // namespace korvex
