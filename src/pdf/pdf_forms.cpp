/*
 * Turns a text marked as a form field into a widget annotation and the form XObjects that draw it.
 * CreateFormField works out the field's rectangle, flags, default appearance and value, and builds
 * the appearance operators with TAppearance. It registers each appearance with the cross-reference
 * table before the field, and the field keeps their object numbers. Check kinds get an on look
 * with a ZapfDingbats mark and an off look that shares the same background and frame; every other
 * kind gets one Helvetica look. Before SaveAction writes the dictionaries, Fields collects the
 * registered widgets and MakeNamesUnique rewrites their names.
 */
#include "pdf/pdf_forms.h"

#include "pdf/fonts/pdf_font_manager.h"

#include "model/own_commands.h"
#include "platform/core/errors.h"
#include "platform/core/text.h"
#include "platform/font/font_face.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>

namespace korvex {

namespace {

using U = TppPDFUtils;

// ISO 32000-1, 12.7.3.1 and 12.7.4: field flags.
constexpr int32_t kFlagReadOnly = 1;
constexpr int32_t kFlagRequired = 1 << 1;
constexpr int32_t kFlagMultiline = 1 << 12;
constexpr int32_t kFlagPassword = 1 << 13;
constexpr int32_t kFlagPushButton = 1 << 16;
constexpr int32_t kFlagComb = 1 << 24;
// 12.7.5.2, table 237: submit-form flags.
constexpr int32_t kSubmitExportFormat = 1 << 2;
constexpr int32_t kSubmitGetMethod = 1 << 3;
constexpr int32_t kSubmitXFDF = 1 << 5;
constexpr int32_t kSubmitPDF = 1 << 8;

// Helvetica's ascender and descender in ems, as its font metrics give them.
constexpr double kHelveticaAscent = 0.718;
constexpr double kHelveticaDescent = 0.207;
// Space between the field's edge and its text, in points.
constexpr double kTextPadding = 2.0;
// Widths in ems of the ZapfDingbats check "4" (a20) and cross "8" (a24).
constexpr double kCheckWidth = 0.846;
constexpr double kCrossWidth = 0.759;
// Height of those marks above the baseline, as a share of the size.
constexpr double kMarkHeight = 0.705;
// The longest text a field's value or look takes; longer texts are cut there.
constexpr size_t kMaxValueBytes = 64 * 1024;
// Caps the number of comb cells; a MaxLength above it drops the comb flag rather than dividing the
// width into more cells.
constexpr int32_t kMaxCombCells = 1000;

// Every coordinate and size that this file's appearance code writes goes through here, with two
// decimal places.
std::string Real(double value) {
    return U::FormatReal(value, 2);
}

// The bytes of a literal string in a content stream.
std::string Literal(std::string_view bytes) {
    std::string out = "(";
    // Brackets and backslashes are escaped so the string cannot end early; line breaks are dropped
    // rather than escaped, so a multi-line caption shows on one line.
    for (const char ch : bytes) {
        if (ch == '(' || ch == ')' || ch == '\\')
            out += '\\';
        if (ch == '\r' || ch == '\n')
            continue;
        out += ch;
    }
    return out + ")";
}

// Width of Windows-1252 bytes in Helvetica at one point. The installed face that stands in
// for Helvetica has its widths (Liberation Sans and Arimo are metric-compatible).
double HelveticaWidth(std::string_view bytes) {
    // The face is looked up once per process, at a height of -1000 so that its widths come in
    // thousandths of an em. If the lookup throws, each byte counts as 556, so every byte measures
    // 0.556 points at a size of one.
    static const std::shared_ptr<const FontFace> face = []() -> std::shared_ptr<const FontFace> {
        try {
            TLogFont font;
            font.Height = -1000;
            font.FaceName = "Helvetica";
            return FontFace::Get(font);
        } catch (const EKorvexError&) {
            return nullptr;
        }
    }();
    double width = 0;
    for (const char ch : bytes)
        width += face ? face->AnsiCharWidth(uint8_t(ch)) : 556;
    return width / 1000.0;
}

// Splits on CR, LF or CRLF, a CRLF counting as one break; there is always at least one line, so an
// empty text gives one empty line and "a\r\n" gives "a" and "".
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            lines.emplace_back();
        } else
            lines.back() += text[i];
    }
    return lines;
}

// At most kMaxValueBytes, never ending inside a UTF-8 sequence.
std::string Cut(std::string text) {
    if (text.size() <= kMaxValueBytes)
        return text;
    size_t end = kMaxValueBytes;
    // Steps back over continuation bytes (10xxxxxx) so the cut falls at the start of a sequence;
    // text[end] is in range because the size is larger than end here.
    while (end > 0 && (uint8_t(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

// The appearance builder: operators of one form XObject.
class TAppearance {
public:
    TAppearance(double width, double height) : FWidth(width), FHeight(height) {}

    void Background(bool has, TColor color) {
        if (has)
            FOut += "q " + U::ConvertRGB(color) + " rg 0 0 " + Real(FWidth) + " " + Real(FHeight) +
                    " re f Q\r\n";
    }
    // A one-point line stroked along a path inset by half a point lies wholly inside the box.
    void Frame(TColor color) {
        FOut += "q " + U::ConvertRGB(color) + " RG 1 w 0.5 0.5 " + Real(FWidth - 1) + " " +
                Real(FHeight - 1) + " re S Q\r\n";
    }
    // Everything after BeginText is marked content /Tx, clipped to the box inset by one point so
    // that text never draws over the frame; the clip is left out when the box is too small for it.
    // EndText must follow to balance the q and the BMC.
    void BeginText() {
        FOut += "/Tx BMC\r\nq\r\n";
        if (FWidth > 2 * kTextPadding && FHeight > 2)
            FOut += "1 1 " + Real(FWidth - 2) + " " + Real(FHeight - 2) + " re W n\r\n";
    }
    void EndText() { FOut += "Q\r\nEMC\r\n"; }
    // Each call is its own BT/ET block that sets font, size and colour again and then moves to (x,
    // y) from the box's lower-left corner; the bytes must already be Windows-1252.
    void Show(const std::string& font, double size, TColor color, double x, double y,
              std::string_view bytes) {
        FOut += "BT\r\n/" + font + " " + Real(size) + " Tf\r\n" + U::ConvertRGB(color) + " rg\r\n" +
                Real(x) + " " + Real(y) + " Td\r\n" + Literal(bytes) + " Tj\r\nET\r\n";
    }
    // Hands the operators over by moving the buffer out; in this file each builder is taken from
    // once.
    std::string Take() { return std::move(FOut); }

private:
    double FWidth, FHeight;
    std::string FOut;
};

// Wraps an appearance stream in a form XObject the size of the field and registers it. The
// widget's /AP points to the returned object's reference number, and the field must still be owned
// by the caller because its rectangle is read here.
TppPDFXObjectForm& AddAppearance(TppPDFXref& xref, const TppPDFActionForm& field,
                                 std::string stream,
                                 std::vector<std::pair<std::string, int32_t>> fonts,
                                 TCompressionLevel level) {
    auto object = std::make_unique<TppPDFXObjectForm>();
    object->Width = field.Right - field.Left;
    object->Height = field.Bottom - field.Top;
    object->AppearanceStream = std::move(stream);
    object->Fonts = std::move(fonts);
    object->CompressionLevel = level;
    // The name comes from the count of objects so far plus one, e.g. "Fm8" when that count is
    // seven.
    object->Name = "Fm" + U::IntToStr(xref.PDFObjectCount() + 1);
    // Reached through the widget only, never through a page's resources.
    object->PageIndex = -1;
    return xref.Add(std::move(object));
}

// Maps the stored submit method to /Flags by case-insensitive substring search, checking XFDF
// first, then HTML, then PDF. For example "HTML Get" gives 4 | 8 = 12, "html post" gives 4, and a
// text that names none of them gives 0.
int32_t SubmitFlags(const std::string& method) {
    // The stored identifier names the format and, for HTML forms, the HTTP method.
    const auto has = [&](std::string_view part) {
        return std::search(method.begin(), method.end(), part.begin(), part.end(),
                           [](char a, char b) {
                               return std::tolower(uint8_t(a)) == std::tolower(uint8_t(b));
                           }) != method.end();
    };
    if (has("XFDF"))
        return kSubmitXFDF;
    if (has("HTML"))
        return kSubmitExportFormat | (has("Get") ? kSubmitGetMethod : 0);
    if (has("PDF"))
        return kSubmitPDF;
    return 0;
}

} // namespace

// Compresses and then encrypts the operators before the dictionary is written, so /Length states
// the size of the bytes actually written; each entry of Fonts becomes one font resource reference.
void TppPDFXObjectForm::SaveXObject() {
    TMemoryStream content;
    U::WriteMem(content, AppearanceStream);
    U::CompressStream(content, CompressionLevel);
    EncryptStream(content);
    TStream& stream = *FOutputStream;
    WriteObjectStart(stream);
    U::WriteLine(stream, "<< /Type /XObject");
    U::WriteLine(stream, "/Subtype /Form");
    U::WriteLine(stream, "/BBox[0 0 " + U::FormatReal(Width) + " " + U::FormatReal(Height) + "]");
    U::WriteLine(stream, "/Resources <<");
    U::WriteLine(stream, "/ProcSet[/PDF/Text]");
    U::WriteLine(stream, "/Font <<");
    for (const auto& [name, number] : Fonts)
        U::WriteLine(stream, "/" + name + " " + U::IntToStr(number) + " 0 R");
    U::WriteLine(stream, ">>");
    U::WriteLine(stream, ">>");
    U::WriteLine(stream, "/Filter /FlateDecode");
    U::WriteLine(stream, "/Length " + U::IntToStr(content.Size()));
    U::WriteLine(stream, ">>");
    U::WriteLine(stream, "stream");
    const auto& bytes = content.Bytes();
    if (!bytes.empty())
        stream.Write(bytes.data(), bytes.size());
    U::WriteLine(stream, "");
    U::WriteLine(stream, "endstream");
    WriteObjectEnd(stream);
}

// The four kinds with an on and an off state; SaveAction and CreateFormField both branch on this.
bool TppPDFActionForm::IsCheckKind() const {
    switch (FieldType) {
    case TppPDFFormFieldType::fftCheck:
    case TppPDFFormFieldType::fftX:
    case TppPDFFormFieldType::fftCheckInBox:
    case TppPDFFormFieldType::fftXInBox:
        return true;
    default:
        return false;
    }
}

// Writes the merged field and widget dictionary. Strings that can hold any text go through
// TextStringBytes and hex encoding, so brackets or non-ASCII characters in names, values and
// captions need no escaping.
void TppPDFActionForm::SaveAction(TppPDFXref&) {
    TStream& stream = *FOutputStream;
    const auto text = [this](const std::string& utf8) {
        return HexString(U::TextStringBytes(utf8));
    };
    WriteObjectStart(stream);
    U::WriteLine(stream, "<< /Type /Annot");
    U::WriteLine(stream, "/Subtype /Widget");
    // Top and Bottom count down from the top of the page while PDF counts up: with PageHeight 842,
    // Top 100 and Bottom 120, the rectangle runs from y 722 to y 742.
    U::WriteLine(stream, "/Rect[" + U::FormatReal(Left) + " " + U::FormatReal(PageHeight - Bottom) +
                             " " + U::FormatReal(Right) + " " + U::FormatReal(PageHeight - Top) +
                             "]");
    // Printed.
    U::WriteLine(stream, "/F 4");
    const bool signature = FieldType == TppPDFFormFieldType::fftSignature;
    const bool textField = FieldType == TppPDFFormFieldType::fftText;
    // Only the signature and text kinds get their own field type; check kinds and push buttons are
    // all button fields, told apart by /Ff.
    U::WriteLine(stream, signature ? "/FT /Sig" : textField ? "/FT /Tx" : "/FT /Btn");
    U::WriteLine(stream, "/T " + text(FieldName));
    if (FieldFlags != 0)
        U::WriteLine(stream, "/Ff " + U::IntToStr(FieldFlags));
    if (textField && !Value.empty())
        U::WriteLine(stream, "/V " + text(Value));
    // The value and the appearance state must name one of the keys of /AP /N written below, /Yes
    // or /Off.
    if (IsCheckKind()) {
        U::WriteLine(stream, Checked ? "/V /Yes" : "/V /Off");
        U::WriteLine(stream, Checked ? "/AS /Yes" : "/AS /Off");
    }
    if (MaxLength > 0)
        U::WriteLine(stream, "/MaxLen " + U::IntToStr(MaxLength));
    if (Quadding != 0)
        U::WriteLine(stream, "/Q " + U::IntToStr(Quadding));
    U::WriteLine(stream, "/DA " + HexString(DefaultAppearance));
    std::string mk = "/MK <<";
    if (HasBackground)
        mk += " /BG [" + U::ConvertRGB(Background) + "]";
    if (!Caption.empty())
        mk += " /CA " + text(Caption);
    U::WriteLine(stream, mk + " >>");
    if (IsCheckKind())
        U::WriteLine(stream, "/AP << /N << /Yes " + U::IntToStr(NormalAppearance) + " 0 R /Off " +
                                 U::IntToStr(OffAppearance) + " 0 R >> >>");
    else
        U::WriteLine(stream, "/AP << /N " + U::IntToStr(NormalAppearance) + " 0 R >>");
    if (FieldType == TppPDFFormFieldType::fftReset)
        U::WriteLine(stream, "/A << /Type /Action /S /ResetForm >>");
    // A script, when present, runs first and chains the submit through /Next; with no URL the
    // button only runs the script, and with neither it gets no action.
    if (FieldType == TppPDFFormFieldType::fftSubmit) {
        const std::string submit = "<< /Type /Action /S /SubmitForm /F << /FS /URL /F " +
                                   HexString(U::Utf8ToCP1252(SubmitURL)) + " >> /Flags " +
                                   U::IntToStr(SubmitFlags) + " >>";
        if (!SubmitJavaScript.empty())
            U::WriteLine(stream, "/A << /Type /Action /S /JavaScript /JS " +
                                     text(SubmitJavaScript) +
                                     (SubmitURL.empty() ? "" : " /Next " + submit) + " >>");
        else if (!SubmitURL.empty())
            U::WriteLine(stream, "/A " + submit);
    }
    U::WriteLine(stream, ">>");
    WriteObjectEnd(stream);
}

// Relies on the enum's order: every kind after fftNone up to and including fftXInBox counts, so a
// kind placed beyond fftXInBox is not a field.
bool TppPDFFormFields::IsFieldKind(TppPDFFormFieldType type) {
    const auto value = int32_t(type);
    return value > int32_t(TppPDFFormFieldType::fftNone) &&
           value <= int32_t(TppPDFFormFieldType::fftXInBox);
}

// Trims blanks, tabs and line breaks before comparing, so " False " reads as unchecked and " 1 "
// as checked.
bool TppPDFFormFields::TextMeansChecked(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return false;
    const std::string trimmed = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    return trimmed != "0" && !SameText(trimmed, "False") && trimmed != "\xC2\xA8";
}

// Without a cross-reference table or a font manager this returns without registering anything.
void TppPDFFormFields::CreateFormField(const TppDrawText& text,
                                       const TppPDFRenderContext& context) {
    if (!context.XRef || !context.Fonts)
        return;
    TppPDFXref& xref = *context.XRef;
    const TppFormFieldTextSettings& settings = text.FFormFieldSettings;
    const TCompressionLevel level =
        context.Settings ? context.Settings->CompressionLevel() : TCompressionLevel::clDefault;

    auto field = std::make_unique<TppPDFActionForm>();
    field->FieldType = settings.FFormFieldType;
    field->FieldName = Cut(settings.FFieldTitle);
    field->Left = U::MicronsToPoints(text.Left());
    field->Top = U::MicronsToPoints(text.Top());
    // A negative width or height is clamped to an empty box rather than turning the rectangle
    // around.
    field->Right = field->Left + std::max(0.0, U::MicronsToPoints(text.Width()));
    field->Bottom = field->Top + std::max(0.0, U::MicronsToPoints(text.Height()));
    field->PageHeight = context.PageHeight;
    // The widget is tied to the page index equal to the number of pages counted so far.
    field->PageIndex = xref.PageCount();
    field->HasBackground = !text.FTransparent;
    field->Background = text.FColor;
    const double width = field->Right - field->Left;
    const double height = field->Bottom - field->Top;
    const TColor color = text.FFont.FColor;
    // The size as the archive gives it, in points; none means the usual 10 points.
    const double storedSize = std::fabs(double(text.FFont.FSize));
    // A negative size counts by its magnitude, and the result is held to 1..300: -12 gives 12 and
    // 500 gives 300.
    const double size = storedSize > 0 ? std::clamp(storedSize, 1.0, 300.0) : 10.0;
    if (settings.FFieldReadOnly)
        field->FieldFlags |= kFlagReadOnly;
    if (settings.FFieldRequired)
        field->FieldFlags |= kFlagRequired;
    // Only centred and right alignment change /Q; any other alignment stays left (0).
    switch (text.TextAlignment()) {
    case TppTextAlignment::taCentered:
        field->Quadding = 1;
        break;
    case TppTextAlignment::taRightJustified:
        field->Quadding = 2;
        break;
    default:
        break;
    }

    TAppearance look(width, height);
    look.Background(field->HasBackground, field->Background);
    if (field->IsCheckKind()) {
        const TppPDFFont& dingbats = context.Fonts->AddType1Font("ZapfDingbats", xref);
        const bool cross = field->FieldType == TppPDFFormFieldType::fftX ||
                           field->FieldType == TppPDFFormFieldType::fftXInBox;
        const bool inBox = field->FieldType == TppPDFFormFieldType::fftCheckInBox ||
                           field->FieldType == TppPDFFormFieldType::fftXInBox;
        const auto* checkBox = dynamic_cast<const TmyDrawCheckBox*>(&text);
        // A check box object carries its own state; any other text marked as a check kind is
        // judged by its text.
        field->Checked = checkBox ? checkBox->FChecked : TextMeansChecked(text.GetText());
        // In ZapfDingbats, "4" is the check and "8" the cross; the same byte serves as the /MK
        // caption and as the drawn mark.
        field->Caption = cross ? "8" : "4";
        // The mark is four points smaller than the field's font, and no larger than the box.
        double markSize = std::max(size - 4.0, 4.0);
        // Worked case: size 10 in a 12 by 12 check box gives 6 from the first rule, and the fit
        // limit is min(12/0.846, 12/0.705) * 0.9, about 12.8, so 6 stays.
        markSize = std::min(
            markSize,
            std::min(width / (cross ? kCrossWidth : kCheckWidth), height / kMarkHeight) * 0.9);
        markSize = std::max(markSize, 1.0);
        field->DefaultAppearance =
            "/ZapfDingbats " + Real(markSize) + " Tf " + U::ConvertRGB(color) + " rg";
        if (inBox)
            look.Frame(color);
        // The background and frame are taken once and put in front of both looks, so the on and
        // off looks differ only in the mark.
        const std::string frame = look.Take();
        TAppearance on(width, height);
        on.BeginText();
        const double markWidth = markSize * (cross ? kCrossWidth : kCheckWidth);
        // Centres the mark: for the 6-point check in a 12-point box, x = (12 - 5.08) / 2, about
        // 3.46, and y = (12 - 4.23) / 2, about 3.89.
        on.Show(dingbats.ResourceName(), markSize, color, (width - markWidth) / 2,
                (height - markSize * kMarkHeight) / 2, field->Caption);
        on.EndText();
        const std::vector<std::pair<std::string, int32_t>> fonts{
            {dingbats.ResourceName(), dingbats.ReferenceNumber()}};
        field->NormalAppearance =
            AddAppearance(xref, *field, frame + on.Take(), fonts, level).ReferenceNumber();
        // The off look is the shared background and frame followed by an empty marked-content
        // block, with no mark.
        field->OffAppearance =
            AddAppearance(xref, *field, frame + "/Tx BMC\r\nEMC\r\n", fonts, level)
                .ReferenceNumber();
        // Both appearances are registered before the field, and the field is moved into the table
        // only after its last use here.
        xref.Add(std::move(field));
        return;
    }

    // Every kind that is not a check kind uses Helvetica, including a signature field that draws
    // no text.
    const TppPDFFont& helvetica = context.Fonts->AddType1Font("Helvetica", xref);
    const std::string& fontName = helvetica.ResourceName();
    field->DefaultAppearance =
        "/" + fontName + " " + Real(size) + " Tf " + U::ConvertRGB(color) + " rg";
    // Centres the span from descender to ascender in the box: size 10 in a 20-point box gives (20
    // - 9.25) / 2 + 2.07 = 7.445.
    const double baseline =
        (height - size * (kHelveticaAscent + kHelveticaDescent)) / 2 + size * kHelveticaDescent;
    // Gives a line's x offset from /Q: with width 100 and a text 30 wide, centred gives 35, right
    // gives 100 - 2 - 30 = 68, and left gives the 2-point padding.
    const auto place = [&](const std::string& bytes, int32_t quadding) {
        const double textWidth = HelveticaWidth(bytes) * size;
        return quadding == 1   ? (width - textWidth) / 2
               : quadding == 2 ? width - kTextPadding - textWidth
                               : kTextPadding;
    };

    look.BeginText();
    switch (field->FieldType) {
    case TppPDFFormFieldType::fftText: {
        if (settings.FFieldMultiLine)
            field->FieldFlags |= kFlagMultiline;
        if (settings.FFieldPassword)
            field->FieldFlags |= kFlagPassword;
        field->MaxLength = std::max(settings.FFieldMaxLength, 0);
        // Comb cells need a positive MaxLength no greater than kMaxCombCells and a single-line,
        // non-password field; otherwise the separator setting is dropped.
        const bool comb = settings.FFieldCharacterSeparator && field->MaxLength > 0 &&
                          field->MaxLength <= kMaxCombCells && !settings.FFieldPassword &&
                          !settings.FFieldMultiLine;
        if (comb)
            field->FieldFlags |= kFlagComb;
        // A password is never stored in the file: the field starts empty.
        if (settings.FFieldPassword)
            break;
        field->Value = Cut(text.GetText());
        // Each Windows-1252 byte is centred in its own cell of width / MaxLength, e.g. five cells
        // of 20 points in a 100-point box; bytes beyond MaxLength are not drawn.
        if (comb) {
            const std::string bytes = U::Utf8ToCP1252(field->Value);
            const double cell = width / field->MaxLength;
            for (size_t i = 0; i < bytes.size() && i < size_t(field->MaxLength); ++i) {
                const std::string one(1, bytes[i]);
                look.Show(fontName, size, color, i * cell + (cell - HelveticaWidth(one) * size) / 2,
                          baseline, one);
            }
        } else if (settings.FFieldMultiLine || text.IsMultiLine()) {
            const std::vector<std::string> lines =
                text.IsMultiLine() ? text.FWrappedText.Lines() : SplitLines(field->Value);
            const double leading = size * 1.15;
            // The first baseline sits one ascender below the padded top, and each next line is
            // 1.15 times the size lower. Drawing stops once a line would lie wholly below the box;
            // the clip from BeginText hides whatever still overflows.
            double y = height - kTextPadding - size * kHelveticaAscent;
            for (const std::string& line : lines) {
                if (y < -leading)
                    break;
                const std::string bytes = U::Utf8ToCP1252(Cut(line));
                look.Show(fontName, size, color, place(bytes, field->Quadding), y, bytes);
                y -= leading;
            }
        } else {
            const std::string bytes = U::Utf8ToCP1252(field->Value);
            look.Show(fontName, size, color, place(bytes, field->Quadding), baseline, bytes);
        }
        break;
    }
    case TppPDFFormFieldType::fftSubmit:
    case TppPDFFormFieldType::fftReset: {
        field->FieldFlags |= kFlagPushButton;
        // Push buttons draw their caption centred whatever the alignment, while /Q still records
        // that alignment.
        field->Caption = Cut(text.GetText());
        const std::string bytes = U::Utf8ToCP1252(field->Caption);
        look.Show(fontName, size, color, place(bytes, 1), baseline, bytes);
        if (field->FieldType == TppPDFFormFieldType::fftSubmit) {
            const TppFormSubmitInfo& submit = settings.FFormSubmitInfo;
            field->SubmitURL = Cut(submit.FURL);
            field->SubmitFlags = SubmitFlags(submit.FSubmitMethod);
            // Script lines are joined with CRLF, and then the whole script is cut to
            // kMaxValueBytes.
            const std::vector<std::string>& script = submit.FJavaScript.Lines();
            for (size_t i = 0; i < script.size(); ++i)
                field->SubmitJavaScript += (i > 0 ? "\r\n" : "") + script[i];
            field->SubmitJavaScript = Cut(field->SubmitJavaScript);
        }
        break;
    }
    default: // an unsigned signature field shows only its background
        break;
    }
    look.EndText();
    // The single look lists Helvetica as its only font.
    field->NormalAppearance =
        AddAppearance(xref, *field, look.Take(), {{fontName, helvetica.ReferenceNumber()}}, level)
            .ReferenceNumber();
    xref.Add(std::move(field));
}

// Scans every registered action and keeps only the form widgets, in table order.
std::vector<TppPDFActionForm*> TppPDFFormFields::Fields(TppPDFXref& xref) {
    std::vector<TppPDFActionForm*> fields;
    for (int32_t i = 0; i < xref.PDFActionCount(); ++i)
        if (auto* field = dynamic_cast<TppPDFActionForm*>(&xref.GetPDFActionForIndex(i)))
            fields.push_back(field);
    return fields;
}

// Names are handled in field order, so an earlier field keeps a name and a later one gets the
// suffix. Three fields named "A" with nothing reserved become "A", "A_2" and "A_3"; a later fourth
// "A" starts at 4, because nextSuffix remembers where the search stopped.
void TppPDFFormFields::MakeNamesUnique(const std::vector<TppPDFActionForm*>& fields,
                                       const std::vector<std::string>& reserved) {
    std::set<std::string> taken(reserved.begin(), reserved.end());
    // The next suffix to try per name, so that many fields of one name cost no more than few.
    std::map<std::string, int64_t> nextSuffix;
    for (TppPDFActionForm* field : fields) {
        std::string name = field->FieldName;
        // The cleaned name can itself collide, e.g. "A.B" becomes "A_B", and the taken set then
        // treats it like any other name.
        std::replace(name.begin(), name.end(), '.', '_');
        if (name.empty())
            name = "Feld";
        std::string unique = name;
        if (taken.count(unique)) {
            // Suffixes are keyed by the cleaned base name and begin at 2; the loop also skips a
            // suffixed name that is reserved or already handed out.
            int64_t& n = nextSuffix.try_emplace(name, 2).first->second;
            do
                unique = name + "_" + U::IntToStr(n++);
            while (taken.count(unique));
        }
        taken.insert(unique);
        field->FieldName = unique;
    }
}

} // namespace korvex
