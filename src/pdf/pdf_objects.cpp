/*
 * Writes the document-level PDF objects (information dictionary, procedure set, graphics state,
 * page tree, content streams, page dictionaries and catalog), each between WriteObjectStart and
 * WriteObjectEnd. The page tree and the content stream are written in two steps. The page tree
 * gathers its "n 0 R" kid lines in its own memory stream and emits them at EndPageTree. A content
 * stream reserves its /Length at StartContentStream and patches it with the byte count once
 * EndContentStream has written the data. Page dictionaries are built from the registry
 * (TppPDFXref), whose XObjects, patterns, fonts and link annotations they list.
 */
#include "pdf/pdf_objects.h"

#include "pdf/fonts/pdf_font_manager.h"
#include "platform/core/text.h"

#include <cctype>

namespace korvex {

namespace {

using U = TppPDFUtils;

// True when any UTF-16 code unit exceeds 0xFF. Surrogate halves are above it, so a character
// outside the Basic Multilingual Plane counts too. An empty text gives false.
bool HasCharAboveLatin1(const std::u16string& text) {
    for (const char16_t c : text)
        if (c > 0xFF)
            return true;
    return false;
}

} // namespace

std::string TppPDFInfo::HexText(const std::string& utf8) const {
    // Invalid UTF-8 yields an empty UTF-16 text, which has no character above 0xFF and so takes
    // the Windows-1252 branch below.
    const std::u16string utf16 = IsValidUtf8(utf8) ? Utf8ToUtf16(utf8) : std::u16string();
    // Example: "Müller" has ü = U+00FC, not above 0xFF, so it goes out as single Windows-1252
    // bytes; "Łódź" has Ł = U+0141 and goes through TextStringBytes.
    if (HasCharAboveLatin1(utf16)) {
        const std::string bytes = U::TextStringBytes(utf8);
        if (Encrypted())
            return U::BytesToHex(EncryptBytes(bytes));
        // Only this unencrypted path raises the hex digits to upper case. The encrypted branch and
        // the Windows-1252 branch keep BytesToHex's own output.
        std::string hex = U::BytesToHex(bytes);
        for (char& c : hex)
            c = char(std::toupper(uint8_t(c)));
        return hex;
    }
    // This path passes through EncryptBytes unconditionally, whereas the branch above calls it
    // only when Encrypted() is true.
    return U::BytesToHex(EncryptBytes(U::Utf8ToCP1252(utf8)));
}

// Every entry is a hex string, so parentheses and backslashes in the texts need no literal-string
// escaping. The closing ">>" rides on the /Subject line.
void TppPDFInfo::Write(TStream& stream, int32_t number) {
    TppPDFObject::Write(stream, number);
    WriteObjectStart(stream);
    U::WriteLine(stream, "<< /Creator <" + HexText(Creator) + ">");
    if (AddDate)
        U::WriteLine(stream, "/CreationDate <" + HexText("D:" + U::DateToPDF(CreationDate)) + ">");
    U::WriteLine(stream, "/Title <" + HexText(Title) + ">");
    U::WriteLine(stream, "/Author <" + HexText(Author) + ">");
    U::WriteLine(stream, "/Producer <" + HexText(kProducer) + ">");
    U::WriteLine(stream, "/Keywords <" + HexText(Keywords) + ">");
    U::WriteLine(stream, "/Subject <" + HexText(Subject) + "> >>");
    WriteObjectEnd(stream);
}

void TppPDFProcSet::Write(TStream& stream, int32_t number) {
    TppPDFObject::Write(stream, number);
    WriteObjectStart(stream);
    // A fixed array naming all five standard procedure sets; the object has no fields.
    U::WriteLine(stream, "[/PDF /Text /ImageB /ImageC /ImageI]");
    WriteObjectEnd(stream);
}

void TppPDFGState::Write(TStream& stream, int32_t number) {
    TppPDFObject::Write(stream, number);
    WriteObjectStart(stream);
    U::WriteLine(stream, "<< /Type /ExtGState");
    // /SA true turns on automatic stroke adjustment for pages that use GS1.
    U::WriteLine(stream, "/SA true");
    U::WriteLine(stream, ">>");
    WriteObjectEnd(stream);
}

void TppPDFPageTree::StartPageTree() {
    // Must run before the first AddPageChild, because EndPageTree writes whatever the buffer
    // holds.
    FMemoryStream.Clear();
    FPageCount = 0;
}

void TppPDFPageTree::AddPageChild(int32_t pageReference) {
    // Each kid becomes one "n 0 R" line in memory. The order of the calls is the order of the
    // pages in /Kids.
    U::WriteLine(FMemoryStream, U::IntToStr(pageReference) + " 0 R");
    ++FPageCount;
}

void TppPDFPageTree::EndPageTree() {
    TStream& stream = *FOutputStream;
    WriteObjectStart(stream);
    U::WriteLine(stream, "<< /Type /Pages");
    U::WriteLine(stream, "/Kids[");
    const auto& kids = FMemoryStream.Bytes();
    // The buffered kid lines go out verbatim inside /Kids. /Count is the number of AddPageChild
    // calls since StartPageTree.
    stream.Write(kids.data(), kids.size());
    U::WriteLine(stream, "]");
    U::WriteLine(stream, "/Count " + U::IntToStr(FPageCount));
    U::WriteLine(stream, ">>");
    WriteObjectEnd(stream);
    // Only the kid buffer is cleared; FPageCount keeps its value for PageCount().
    FMemoryStream.Clear();
}

void TppPDFContent::StartContentStream() {
    TStream& stream = *FOutputStream;
    WriteObjectStart(stream);
    U::WriteMem(stream, "<< /Length ");
    // The length is unknown until the data is compressed, so a slot is reserved here and its
    // position is kept for EndContentStream to patch.
    FLengthPosition = U::WriteReservedLength(stream);
    U::WriteLine(stream, "");
    // The filter is declared unconditionally, so the body must be Flate-compressed. Either
    // EndContentStream prepares it, or a caller has already run PrepareContent and passes
    // csPrepared.
    U::WriteLine(stream, "/Filter /FlateDecode");
    U::WriteLine(stream, ">>");
    U::WriteLine(stream, "stream");
}

void TppPDFContent::PrepareContent() const {
    // Without a memory stream there is nothing to prepare.
    if (!FMemoryStream)
        return;
    // Compression comes before encryption, matching a reader that decrypts first and then applies
    // the filter.
    U::CompressStream(*FMemoryStream, FCompressionLevel);
    EncryptStream(*FMemoryStream);
}

void TppPDFContent::EndContentStream(TContentState state) {
    TStream& stream = *FOutputStream;
    int64_t length = 0;
    if (FMemoryStream) {
        // csPrepared skips this step; preparing again would compress the already compressed bytes
        // a second time.
        if (state == TContentState::csPlain)
            PrepareContent();
        const auto& bytes = FMemoryStream->Bytes();
        stream.Write(bytes.data(), bytes.size());
        length = int64_t(bytes.size());
    }
    // This end of line is not counted: the patched /Length is the size of the data alone, and 0
    // without a memory stream.
    U::WriteLine(stream, "");
    U::WriteLine(stream, "endstream");
    WriteObjectEnd(stream);
    U::PatchLength(stream, FLengthPosition, length);
}

void TppPDFPage::CreatePage(TppPDFXref& xref) {
    TStream& stream = *FOutputStream;
    WriteObjectStart(stream);
    // The dictionary reflects the registry at this moment, so objects registered later for this
    // page are not listed.
    CreateDictionary(xref, stream);
    WriteObjectEnd(stream);
}

void TppPDFPage::WritePage(const TMemoryStream& dictionary) {
    TStream& stream = *FOutputStream;
    WriteObjectStart(stream);
    const auto& bytes = dictionary.Bytes();
    stream.Write(bytes.data(), bytes.size());
    WriteObjectEnd(stream);
}

void TppPDFPage::CreateDictionary(TppPDFXref& xref, TStream& stream) {
    U::WriteLine(stream, "<< /Type /Page");
    U::WriteLine(stream, "/Parent " + U::IntToStr(PageTreeReference) + " 0 R");
    // Width is written as an integer and height as a real, following the field types.
    U::WriteLine(stream, "/MediaBox [0 0 " + U::IntToStr(PageWidth) + " " +
                             U::FormatReal(PageHeight) + "]");
    U::WriteLine(stream, "/Resources <<");
    U::WriteLine(stream, "/XObject <<");
    bool patterns = false;
    for (int32_t i = 0; i < xref.PDFXObjectCount(); ++i) {
        const auto& object = static_cast<const TppPDFXObject&>(xref.GetPDFXObjectForIndex(i));
        // A single pass writes this page's non-pattern XObjects and notes whether any pattern
        // exists, so /Pattern is written only when needed.
        patterns = patterns || object.IsPattern();
        if (object.PageIndex == PageIndex && !object.IsPattern())
            U::WriteLine(stream, "/" + object.Name + " " + object.Reference());
    }
    U::WriteLine(stream, ">>");
    if (patterns) {
        U::WriteLine(stream, "/Pattern <<");
        for (int32_t i = 0; i < xref.PDFXObjectCount(); ++i) {
            const auto& object = static_cast<const TppPDFXObject&>(xref.GetPDFXObjectForIndex(i));
            // Patterns are not filtered by PageIndex: every registered pattern is listed on this
            // page.
            if (object.IsPattern())
                U::WriteLine(stream, "/" + object.Name + " " + object.Reference());
        }
        U::WriteLine(stream, ">>");
    }
    U::WriteLine(stream, "/Font <<");
    // A registry without a font manager still gets an empty /Font dictionary. Fonts are not
    // filtered by page; every font of the manager except pfCID ones is listed.
    if (const TppPDFFontManager* fonts = xref.FontManager()) {
        for (int32_t i = 0; i < fonts->GetPDFFontCount(); ++i) {
            const TppPDFFont& font = fonts->GetPDFFontForIndex(i);
            if (font.FontType() == TppPDFFontType::pfCID)
                continue;
            U::WriteLine(stream, "/" + font.ResourceName() + " " + font.Reference());
        }
    }
    U::WriteLine(stream, ">>");
    U::WriteLine(stream, "/ProcSet " + U::IntToStr(ProcSetReference) + " 0 R");
    U::WriteLine(stream, "/ExtGState << /GS1 " + U::IntToStr(GStateReference) + " 0 R >>");
    U::WriteLine(stream, ">>");
    // /Annots is always written; it stays empty when no action carries this page's index.
    U::WriteLine(stream, "/Annots [");
    for (int32_t i = 0; i < xref.PDFActionCount(); ++i) {
        const auto& action = static_cast<const TppPDFAction&>(xref.GetPDFActionForIndex(i));
        if (action.PageIndex == PageIndex)
            U::WriteLine(stream, action.Reference());
    }
    U::WriteLine(stream, "]");
    U::WriteLine(stream, "/Contents " + U::IntToStr(ContentReference) + " 0 R");
    U::WriteLine(stream, ">>");
    // Records this page's object number under its absolute page number after the dictionary text
    // is complete. This happens also when the dictionary goes into a separate stream for a later
    // WritePage.
    xref.SetPageRef(PageNo, FReferenceNumber);
}

void TppPDFCatalog::Write(TStream& stream, int32_t number) {
    TppPDFObject::Write(stream, number);
    WriteObjectStart(stream);
    U::WriteLine(stream, "<< /Type /Catalog");
    static const char* const kLayouts[] = {nullptr, "SinglePage", "TwoPageLeft", "OneColumn",
                                           "TwoColumnLeft"};
    static const char* const kModes[] = {nullptr,     "UseNone",    "UseOutlines",
                                         "UseThumbs", "FullScreen", "UseAttachments"};
    // The tables are indexed by the enum values. Index 0 (the default) and any value past the end
    // write no entry, which leaves the viewer's choice; for example, PageLayout 2 gives
    // /PageLayout /TwoPageLeft.
    const auto layout = size_t(PageLayout);
    if (layout < std::size(kLayouts) && kLayouts[layout])
        U::WriteLine(stream, std::string("/PageLayout /") + kLayouts[layout]);
    const auto mode = size_t(PageMode);
    if (mode < std::size(kModes) && kModes[mode])
        U::WriteLine(stream, std::string("/PageMode /") + kModes[mode]);
    // The script text is encoded by TextStringBytes and written as a hex string, so no escaping of
    // the script text is needed.
    if (!JavaScript.empty()) {
        U::WriteLine(stream, "/OpenAction <<");
        U::WriteLine(stream, "/Type /Action");
        U::WriteLine(stream, "/S /JavaScript");
        U::WriteLine(stream, "/JS " + HexString(U::TextStringBytes(JavaScript)));
        U::WriteLine(stream, ">>");
    }
    if (!PrintScaling)
        U::WriteLine(stream, "/ViewerPreferences << /PrintScaling /None >>");
    // A zero reference means the object does not exist, and the entry is left out.
    if (MetadataReference)
        U::WriteLine(stream, "/Metadata " + U::IntToStr(MetadataReference) + " 0 R");
    if (OutputIntentReference) {
        U::WriteLine(stream, "/OutputIntents [" + U::IntToStr(OutputIntentReference) + " 0 R]");
        // /MarkInfo is tied to the output intent: both appear only when an output intent reference
        // is set.
        U::WriteLine(stream, "/MarkInfo << /Marked true >>");
    }
    if (AcroFormReference)
        U::WriteLine(stream, "/AcroForm " + U::IntToStr(AcroFormReference) + " 0 R");
    if (NamesReference)
        U::WriteLine(stream, "/Names " + U::IntToStr(NamesReference) + " 0 R");
    if (!AFReferences.empty()) {
        U::WriteLine(stream, "/AF [");
        for (const int32_t reference : AFReferences)
            U::WriteLine(stream, U::IntToStr(reference) + " 0 R");
        U::WriteLine(stream, "]");
    }
    U::WriteLine(stream, "/Pages " + U::IntToStr(PageTreeReference) + " 0 R");
    U::WriteLine(stream, ">>");
    WriteObjectEnd(stream);
}

} // namespace korvex
