#pragma once

#include "pdf/pdf_objects.h"
#include "pdf/pdf_renderers.h"

#include "model/draw_text.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Interactive form fields: a text marked as a form field becomes a widget annotation that is
// also the field (text field, check box, push button or signature field), with its looks as
// form XObjects so that a reader that does not build appearances itself still shows it.
//
// The appearances use the standard fonts Helvetica (texts, WinAnsiEncoding) and ZapfDingbats
// (the check marks), the fonts a reader also uses when the user edits the field; characters
// that Windows-1252 lacks show as "?" in the appearance, while the field's value keeps them.

namespace korvex {

// The look of a field in one state: a form XObject drawn into the field's rectangle. Written
// at the end of the job; not listed in any page's resources.
class TppPDFXObjectForm final : public TppPDFXObject {
public:
    double Width = 0, Height = 0; // points
    std::string AppearanceStream; // the operators, uncompressed
    // Resource name and object number of each font the operators use.
    std::vector<std::pair<std::string, int32_t>> Fonts;
    TCompressionLevel CompressionLevel = TCompressionLevel::clDefault;

    void SaveXObject() override;
};

// A widget annotation merged with its field. Registered while its page is drawn; the device
// gives it a unique name before SaveAction.
class TppPDFActionForm final : public TppPDFAction {
public:
    TppPDFFormFieldType FieldType = TppPDFFormFieldType::fftText;
    std::string FieldName;                                           // UTF-8
    std::string Value;                                               // UTF-8; text fields only
    double Left = 0, Top = 0, Right = 0, Bottom = 0, PageHeight = 0; // points
    std::string DefaultAppearance;                                   // the /DA operators
    int32_t FieldFlags = 0;                                          // /Ff
    int32_t MaxLength = 0;                                           // /MaxLen when above 0
    int32_t Quadding = 0; // /Q: 0 left, 1 centred, 2 right
    bool Checked = false; // check kinds
    bool HasBackground = false;
    TColor Background = clWhite;
    std::string Caption;          // /MK /CA: the check character or the button's text
    int32_t NormalAppearance = 0; // form XObject; for check kinds the checked look
    int32_t OffAppearance = 0;    // check kinds: the unchecked look
    std::string SubmitURL;        // submit buttons
    int32_t SubmitFlags = 0;      // /Flags of the submit action
    std::string SubmitJavaScript; // run before the form is submitted
    bool IsCheckKind() const;

    void SaveAction(TppPDFXref& xref) override;
};

class TppPDFFormFields {
public:
    // The field kinds this writer knows; a text of another (unknown) kind is drawn as text.
    static bool IsFieldKind(TppPDFFormFieldType type);
    // Registers the widget and its appearances for a text marked as a form field, on the
    // current page.
    static void CreateFormField(const TppDrawText& text, const TppPDFRenderContext& context);
    // Every form field of the document, in registration order.
    static std::vector<TppPDFActionForm*> Fields(TppPDFXref& xref);
    // Field names must differ, and a full stop would make a name a path of parent fields:
    // full stops become "_", an empty name becomes "Feld", and a name already taken (also by
    // one of reserved) gets "_2", "_3", ... appended.
    static void MakeNamesUnique(const std::vector<TppPDFActionForm*>& fields,
                                const std::vector<std::string>& reserved);
    // Whether a check kind's text says "checked": anything but empty, blanks, "0", "False"
    // (any case) and the empty-box character U+00A8.
    static bool TextMeansChecked(const std::string& text);
};

} // namespace korvex
