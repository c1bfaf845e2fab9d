/*
 * Turns the attachment list from the settings into embedded-file objects for the PDF.
 * PrepareAttachments drops missing files. In the ZUGFeRD PDF/A-3 variant it takes the first XML
 * file as the invoice and reads its guideline identifier through ParseInvoiceProfile and the
 * kGuidelines prefix table. It also keeps names unique. TppPDFFileContent then streams each file
 * into an EmbeddedFile object, leaving room for /DL, /Size, /Length and /CheckSum and filling them
 * in once the data is written. TppPDFFileSpec points at that object, and TppPDFNames lists the
 * file specifications in a sorted name tree.
 */
#include "pdf/pdf_attachments.h"

#include "pdf/pdf_encrypt.h"

#include "output/notices.h"
#include "platform/core/errors.h"
#include "platform/core/text.h"

#include <libxml/xmlreader.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <zlib.h>

// After the headers: calls to the functions they declare go through the libraries
// opened on first use.
#include "pdf/late_libraries.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>

namespace korvex {

namespace {

using U = TppPDFUtils;
namespace fs = std::filesystem;

// Indexed by TppAFRelationship in TppPDFFileSpec::Write; the index is clamped to the last entry,
// so any value past the end writes "Supplement".
const char* const kRelationshipNames[] = {"Unspecified", "Data", "Source", "Alternative",
                                          "Supplement"};

// Returns the last extension with its dot, lower-cased byte by byte: "Rechnung.XML" gives ".xml",
// and a name without an extension gives "".
std::string LowerExtension(const std::string& fileName) {
    std::string extension = fs::path(fileName).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

// One row of the guideline table: the identifier prefix it matches and the attachment name,
// namespace prefix, version and conformance level used for it.
struct TGuideline {
    const char* Prefix; // of the guideline identifier
    const char* FileName;
    const char* NamespacePrefix;
    const char* Version;
    const char* ConformanceLevel;
};

constexpr const char* kFacturXNamespace = "urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#";
constexpr const char* kZugferd2Namespace = "urn:zugferd:pdfa:CrossIndustryDocument:invoice:2p0#";
constexpr const char* kZugferd1Namespace = "urn:ferd:pdfa:CrossIndustryDocument:invoice:1p0#";

// Longest identifiers first: the first prefix that matches decides.
const TGuideline kGuidelines[] = {
    {"urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung", "xrechnung.xml", "fx",
     "1.0", "XRECHNUNG"},
    {"urn:cen.eu:en16931:2017#compliant#urn:xoev-de:kosit:standard:xrechnung", "xrechnung.xml",
     "fx", "1.0", "XRECHNUNG"},
    {"urn:cen.eu:en16931:2017#conformant#urn:factur-x.eu:1p0:extended", "factur-x.xml", "fx", "1.0",
     "EXTENDED"},
    {"urn:cen.eu:en16931:2017#compliant#urn:factur-x.eu:1p0:basic", "factur-x.xml", "fx", "1.0",
     "BASIC"},
    {"urn:cen.eu:en16931:2017#conformant#urn:zugferd.de:2p0:extended", "zugferd-invoice.xml", "zf",
     "2p0", "EXTENDED"},
    {"urn:cen.eu:en16931:2017#compliant#urn:zugferd.de:2p0:basic", "zugferd-invoice.xml", "zf",
     "2p0", "BASIC"},
    {"urn:cen.eu:en16931:2017", "factur-x.xml", "fx", "1.0", "EN 16931"},
    {"urn:factur-x.eu:1p0:basicwl", "factur-x.xml", "fx", "1.0", "BASIC WL"},
    {"urn:factur-x.eu:1p0:minimum", "factur-x.xml", "fx", "1.0", "MINIMUM"},
    {"urn:zugferd.de:2p0:basicwl", "zugferd-invoice.xml", "zf", "2p0", "BASIC WL"},
    {"urn:zugferd.de:2p0:minimum", "zugferd-invoice.xml", "zf", "2p0", "MINIMUM"},
    {"urn:ferd:CrossIndustryDocument:invoice:1p0:basic", "ZUGFeRD-invoice.xml", "ferd", "1.0",
     "BASIC"},
    {"urn:ferd:CrossIndustryDocument:invoice:1p0:comfort", "ZUGFeRD-invoice.xml", "ferd", "1.0",
     "COMFORT"},
    {"urn:ferd:CrossIndustryDocument:invoice:1p0:extended", "ZUGFeRD-invoice.xml", "ferd", "1.0",
     "EXTENDED"},
};

// The namespace URI follows the namespace prefix: "fx" gives Factur-X, "zf" ZUGFeRD 2, and any
// other prefix (in the table only "ferd") the ZUGFeRD 1 namespace.
TppPDFInvoiceInfo InfoOf(const TGuideline& g) {
    TppPDFInvoiceInfo info;
    info.DocumentFileName = g.FileName;
    info.NamespacePrefix = g.NamespacePrefix;
    info.NamespaceURI = info.NamespacePrefix == "fx"   ? kFacturXNamespace
                        : info.NamespacePrefix == "zf" ? kZugferd2Namespace
                                                       : kZugferd1Namespace;
    info.Version = g.Version;
    info.ConformanceLevel = g.ConformanceLevel;
    return info;
}

// Error handler for the reader; target is the std::string handed to xmlTextReaderSetErrorHandler.
// Only the first message of error severity is kept, trimmed, with " (Zeile n)" appended when a
// locator is given. Warnings and later errors are ignored, so the notice names the first fault.
void CollectXmlError(void* target, const char* message, xmlParserSeverities severity,
                     xmlTextReaderLocatorPtr locator) {
    auto& text = *static_cast<std::string*>(target);
    if (severity != XML_PARSER_SEVERITY_ERROR || !text.empty())
        return;
    text = Trim(message ? message : "");
    if (locator)
        text += " (Zeile " + IntToStr(xmlTextReaderLocatorLineNumber(locator)) + ")";
}

// Lets unique_ptr free the digest context on every way out of Write, including its throws.
struct TMDFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// In an encrypted document the date string goes through the object's HexString; otherwise it is
// written as a literal in parentheses. A time of 0, from a failed fstat, is converted like any
// other.
void WriteDate(TStream& stream, const TppPDFObject& object, const char* key, std::time_t time) {
    const std::string date = "D:" + U::DateToPDF(TppPDFDateTime::FromTime(time));
    U::WriteLine(stream, std::string(key) +
                             (object.Encrypted() ? object.HexString(date) : "(" + date + ")"));
}

} // namespace

// Scans the table in order, and the first matching prefix wins. compare(0, n, prefix) on a shorter
// guideline compares only the characters present and is then unequal, so short input simply fails
// to match. For example, "urn:cen.eu:en16931:2017#compliant#urn:factur-x.eu:1p0:basic" hits the
// BASIC row before the generic "urn:cen.eu:en16931:2017" row. On false, info is left untouched.
bool InvoiceProfileForGuideline(const std::string& guideline, TppPDFInvoiceInfo& info) {
    for (const TGuideline& g : kGuidelines) {
        const std::string_view prefix = g.Prefix;
        if (guideline.compare(0, prefix.size(), prefix) == 0) {
            info = InfoOf(g);
            return true;
        }
    }
    return false;
}

TppPDFInvoiceInfo ParseInvoiceProfile(const std::string& xmlFile, bool autoParse,
                                      std::string& warning) {
    warning.clear();
    // Returned unchanged on every path that ends with a warning, and with warning empty when
    // autoParse is off.
    TppPDFInvoiceInfo info = InfoOf(kGuidelines[6]); // Factur-X, EN 16931
    if (!autoParse)
        return info;
    // Read as a stream: no document tree, no network, no external entities or DTDs; libxml2's
    // own limits bound names, text nodes and nesting depth.
    std::unique_ptr<xmlTextReader, void (*)(xmlTextReaderPtr)> reader(
        xmlReaderForFile(xmlFile.c_str(), nullptr, XML_PARSE_NONET), xmlFreeTextReader);
    // A null reader means the file could not be opened for reading; the default profile is kept.
    if (!reader) {
        warning = "Die Rechnung \"" + xmlFile + "\" ist nicht zu lesen.";
        return info;
    }
    std::string error;
    xmlTextReaderSetErrorHandler(reader.get(), &CollectXmlError, &error);
    std::string guideline;
    // guidelineDepth is the depth of the open GuidelineSpecifiedDocumentContextParameter element,
    // or -1 outside it. inId is true from the start tag of its direct ID child to the next end
    // tag.
    int guidelineDepth = -1;
    bool inId = false;
    int status = 0;
    while ((status = xmlTextReaderRead(reader.get())) == 1) {
        const int type = xmlTextReaderNodeType(reader.get());
        const int depth = xmlTextReaderDepth(reader.get());
        const auto* name = reinterpret_cast<const char*>(xmlTextReaderConstLocalName(reader.get()));
        const std::string_view localName = name ? name : "";
        if (type == XML_READER_TYPE_ELEMENT) {
            // Once text has been collected, later parameter elements are not entered, so the first
            // non-empty identifier wins.
            if (localName == "GuidelineSpecifiedDocumentContextParameter" && guideline.empty())
                guidelineDepth = depth;
            else if (guidelineDepth >= 0 && depth == guidelineDepth + 1 && localName == "ID")
                inId = true;
        } else if (type == XML_READER_TYPE_END_ELEMENT) {
            // Leaving the parameter element stops the search for ID, and any end tag closes inId.
            if (depth == guidelineDepth)
                guidelineDepth = -1;
            inId = false;
        } else if (inId && (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA) &&
                   guideline.size() < 1024) {
            const auto* value =
                reinterpret_cast<const char*>(xmlTextReaderConstValue(reader.get()));
            guideline += value ? value : "";
        }
    }
    // xmlTextReaderRead returns 1 per node, 0 at the end of the document and -1 on error. Anything
    // but 0 means the document was not read to its end, and error then holds the first message
    // CollectXmlError kept.
    if (status != 0) {
        warning = "Die Rechnung \"" + xmlFile + "\" ist kein wohlgeformtes XML" +
                  (error.empty() ? std::string(".") : ": " + error) +
                  " Sie wird als Factur-X (EN 16931) eingebettet.";
        return info;
    }
    // Whitespace around the ID text, such as line breaks and indentation, is removed before the
    // prefix match.
    guideline = Trim(guideline);
    if (guideline.empty()) {
        warning = "Die Rechnung \"" + xmlFile +
                  "\" nennt kein Rechnungsprofil (ram:GuidelineSpecifiedDocumentContextParameter)."
                  " Sie wird als Factur-X (EN 16931) eingebettet.";
        return info;
    }
    // On no match, info still holds the default set above, because InvoiceProfileForGuideline
    // leaves it untouched on false.
    if (!InvoiceProfileForGuideline(guideline, info))
        warning = "Das Rechnungsprofil \"" + guideline + "\" der Rechnung \"" + xmlFile +
                  "\" ist unbekannt. Sie wird als Factur-X (EN 16931) eingebettet.";
    return info;
}

std::vector<TppPDFAttachment> PrepareAttachments(const TppPDFSettings& settings,
                                                 std::optional<TppPDFInvoiceInfo>& invoice) {
    // Cleared first so that a profile from an earlier call never survives into this one.
    invoice.reset();
    std::vector<TppPDFAttachment> attachments;
    const auto& files = settings.Attachments().Lines();
    // PDF/A-1 allows no embedded files: one notice if any were listed, then an empty list.
    if (settings.PDFAFormat() == TppPDFAFormatType::pafPDFA1) {
        if (!files.empty())
            NotifyOutputNotice(0, "PDF/A-1", "erlaubt keine Anhänge; sie entfallen.");
        return attachments;
    }
    for (const std::string& file : files) {
        std::error_code error;
        // The error_code overload of is_regular_file does not throw. Missing paths, directories
        // and unreadable entries all lead to the notice. An empty name is dropped too, and its
        // notice carries the empty name.
        if (file.empty() || !fs::is_regular_file(file, error)) {
            NotifyOutputNotice(0, file, "Anhang nicht gefunden; er entfällt.");
            continue;
        }
        // The name inside the document starts as the bare file name, and the description starts
        // empty.
        attachments.push_back({file, fs::path(file).filename().string(), ""});
    }
    // Only the first attachment whose extension is .xml in any case becomes the invoice; further
    // XML files stay plain attachments. It is renamed to the profile's file name, such as
    // "factur-x.xml", and its description carries the conformance level.
    if (settings.PDFAFormat() == TppPDFAFormatType::pafPDFA3_ZUGFeRD) {
        for (TppPDFAttachment& attachment : attachments) {
            if (LowerExtension(attachment.FileName) != ".xml")
                continue;
            std::string warning;
            invoice = ParseInvoiceProfile(attachment.FileName, settings.AutoParseZFXML(), warning);
            if (!warning.empty())
                NotifyOutputNotice(0, attachment.FileName, warning);
            attachment.Name = invoice->DocumentFileName;
            attachment.Description = "Rechnungsdaten (" + invoice->ConformanceLevel + ")";
            break;
        }
        // No XML attachment: a notice, and invoice stays empty.
        if (!invoice)
            NotifyOutputNotice(0, "PDF/A-3 ZUGFeRD", "Es ist keine XML-Rechnung angehängt.");
    }
    // Names in the name tree must differ.
    for (size_t i = 0; i < attachments.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (attachments[j].Name == attachments[i].Name) {
                // A clash with an earlier name prefixes the 1-based position. Setting j to
                // size_t(-1) wraps to 0 at ++j, so the scan restarts and the new name is checked
                // against all earlier ones again. Example: names "3-a.xml", "a.xml", "a.xml". The
                // third first becomes "3-a.xml", then clashes with the first and becomes
                // "3-3-a.xml".
                attachments[i].Name = IntToStr(int64_t(i + 1)) + "-" + attachments[i].Name;
                j = size_t(-1);
            }
    return attachments;
}

// Looks up the lower-cased extension, so case does not matter. Only the last extension counts:
// "a.tar.gz" gives ".gz" and thus application/octet-stream.
std::string MimeTypeForFile(const std::string& fileName) {
    static const std::pair<const char*, const char*> kTypes[] = {
        {".xml", "text/xml"},
        {".txt", "text/plain"},
        {".csv", "text/csv"},
        {".htm", "text/html"},
        {".html", "text/html"},
        {".pdf", "application/pdf"},
        {".json", "application/json"},
        {".zip", "application/zip"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".tif", "image/tiff"},
        {".tiff", "image/tiff"},
        {".rtf", "application/rtf"},
        {".odt", "application/vnd.oasis.opendocument.text"},
        {".ods", "application/vnd.oasis.opendocument.spreadsheet"},
        {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    };
    const std::string extension = LowerExtension(fileName);
    for (const auto& [ext, type] : kTypes)
        if (extension == ext)
            return type;
    return "application/octet-stream";
}

// Bytes from 0x21 to 0x7E are copied, except the PDF delimiters and '#'. Everything else,
// including space and bytes above 0x7E, becomes '#' and two upper-case hex digits. For example, "a
// b" gives "/a#20b": 0x20 >> 4 is 2 and 0x20 & 0xF is 0.
std::string MimeTypeName(const std::string& mimeType) {
    // ISO 32000-1, 7.3.5: characters outside the regular ones are written #xx.
    std::string name = "/";
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (const char c : mimeType) {
        const auto b = uint8_t(c);
        if (b > 0x20 && b < 0x7F && !std::strchr("()<>[]{}/%#", c)) {
            name += c;
        } else {
            name += '#';
            name += kDigits[b >> 4];
            name += kDigits[b & 0xF];
        }
    }
    return name;
}

TppPDFFileContent::TppPDFFileContent(std::string fileName, TCompressionLevel level)
    : FFileName(std::move(fileName)), FLevel(level) {}

// Closes the file when Write never ran or threw before closing it itself.
TppPDFFileContent::~TppPDFFileContent() {
    if (FFile)
        std::fclose(FFile);
}

// Must succeed before Write, which throws when no file is open.
bool TppPDFFileContent::Open() {
    FFile = std::fopen(FFileName.c_str(), "rb");
    return FFile != nullptr;
}

void TppPDFFileContent::Write(TStream& stream, int32_t number) {
    TppPDFObject::Write(stream, number);
    if (!FFile)
        throw EPrintError("Datei : " + FFileName + " ist nicht zu öffnen.");
    struct stat status {};
    // The file's modification time serves as both /CreationDate and /ModDate; it is 0 when fstat
    // fails.
    const std::time_t modified = fstat(fileno(FFile), &status) == 0 ? status.st_mtime : 0;
    // Encrypted, a 16-byte checksum string grows by the initialisation vector and padding.
    const size_t checkSumWidth = EncryptBytes(std::string(16, '\0')).size() * 2;

    WriteObjectStart(stream);
    U::WriteLine(stream, "<< /Type /EmbeddedFile");
    U::WriteLine(stream, "/Subtype " + MimeTypeName(MimeTypeForFile(FFileName)));
    U::WriteMem(stream, "/DL ");
    // A placeholder whose position is kept. PatchLength overwrites it once the uncompressed size
    // is known after streaming.
    const int64_t dlPosition = U::WriteReservedLength(stream);
    U::WriteLine(stream, "");
    U::WriteLine(stream, "/Params <<");
    U::WriteMem(stream, "/CheckSum <");
    // The checksum is filled in later at this offset. The blanks must be exactly as wide as the
    // hex text written then, for example 32 when EncryptBytes returns 16 bytes.
    const int64_t checkSumPosition = stream.Position();
    U::WriteLine(stream, std::string(checkSumWidth, ' ') + ">");
    U::WriteMem(stream, "/Size ");
    const int64_t sizePosition = U::WriteReservedLength(stream);
    U::WriteLine(stream, "");
    WriteDate(stream, *this, "/CreationDate ", modified);
    WriteDate(stream, *this, "/ModDate ", modified);
    U::WriteLine(stream, ">>");
    U::WriteMem(stream, "/Length ");
    // /Length counts the bytes that actually reach the stream, after compression and any
    // encryption; it is patched from written.
    const int64_t lengthPosition = U::WriteReservedLength(stream);
    U::WriteLine(stream, "");
    U::WriteLine(stream, "/Filter /FlateDecode");
    U::WriteLine(stream, ">>");
    U::WriteLine(stream, "stream");

    // The MD5 covers the file's original bytes, not the compressed or encrypted stream.
    std::unique_ptr<EVP_MD_CTX, TMDFree> md5(EVP_MD_CTX_new());
    if (!md5 || EVP_DigestInit_ex(md5.get(), EVP_md5(), nullptr) != 1)
        throw EPrintError("Prüfsumme MD5 nicht verfügbar");
    std::unique_ptr<TppPDFStreamEncryptor> encryptor;
    // Only when the document has security settings: each piece is encrypted with this object's
    // reference number.
    if (Security())
        encryptor = std::make_unique<TppPDFStreamEncryptor>(*Security(), FReferenceNumber);
    z_stream z{};
    // windowBits 15 and memLevel 8 produce the zlib-wrapped format that /FlateDecode expects, not
    // raw deflate.
    if (deflateInit2(&z, U::ZlibLevel(FLevel), Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw EWriteError("Stream-Schreibfehler");
    // Calls deflateEnd on every exit, including the throws below.
    std::unique_ptr<z_stream, decltype(&deflateEnd)> zGuard(&z, &deflateEnd);
    // Fixed 64 KiB buffers keep memory use the same whatever the file size.
    std::vector<char> input(size_t(1) << 16);
    std::vector<char> output(size_t(1) << 16);
    int64_t written = 0;
    // Every compressed chunk passes through here; written adds up what is actually written, which
    // becomes /Length.
    const auto emit = [&](std::string_view bytes) {
        if (encryptor) {
            const std::string encrypted = encryptor->Update(bytes);
            U::WriteMem(stream, encrypted);
            written += int64_t(encrypted.size());
        } else {
            U::WriteMem(stream, bytes);
            written += int64_t(bytes.size());
        }
    };
    // FSize counts uncompressed bytes and supplies both /DL and /Size.
    FSize = 0;
    for (bool finished = false; !finished;) {
        const size_t read = std::fread(input.data(), 1, input.size(), FFile);
        // A short read with the error flag set is a read failure; a short read without it is the
        // end of the file.
        if (read < input.size() && std::ferror(FFile))
            throw EPrintError("Datei : " + FFileName + " ist nicht zu öffnen.");
        // A short read marks the last round. A file whose size is a multiple of 65536, or an empty
        // file, ends with a zero-byte read, which still passes Z_FINISH and closes the zlib
        // stream.
        finished = read < input.size();
        FSize += int64_t(read);
        EVP_DigestUpdate(md5.get(), input.data(), read);
        z.next_in = reinterpret_cast<Bytef*>(input.data());
        z.avail_in = uInt(read);
        int result = Z_OK;
        // Repeats while deflate fills the whole output buffer, since more output may be pending.
        // In the last round it also repeats until Z_STREAM_END, so the zlib trailer is written.
        // Only Z_STREAM_ERROR is fatal.
        do {
            z.next_out = reinterpret_cast<Bytef*>(output.data());
            z.avail_out = uInt(output.size());
            result = deflate(&z, finished ? Z_FINISH : Z_NO_FLUSH);
            if (result == Z_STREAM_ERROR)
                throw EWriteError("Stream-Schreibfehler");
            emit(std::string_view(output.data(), output.size() - z.avail_out));
        } while (z.avail_out == 0 || (finished && result != Z_STREAM_END));
    }
    // Writes whatever the encryptor still holds after the last Update and counts it into written.
    if (encryptor) {
        const std::string last = encryptor->Final();
        U::WriteMem(stream, last);
        written += int64_t(last.size());
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestSize = 0;
    EVP_DigestFinal_ex(md5.get(), digest, &digestSize);
    FCheckSum.assign(reinterpret_cast<const char*>(digest), digestSize);
    // Closed here and set to null, so the destructor does not close the file a second time.
    std::fclose(FFile);
    FFile = nullptr;

    U::WriteLine(stream, "");
    U::WriteLine(stream, "endstream");
    WriteObjectEnd(stream);
    // The positions are absolute offsets in the stream, so patching works after the object has
    // been ended.
    U::PatchLength(stream, dlPosition, FSize);
    U::PatchLength(stream, sizePosition, FSize);
    U::PatchLength(stream, lengthPosition, written);
    const int64_t end = stream.Position();
    // Jumps back to the reserved blanks and writes the hex checksum, encrypted when the document
    // is. It then returns to the end so that the next object follows this one.
    stream.SetPosition(checkSumPosition);
    U::WriteMem(stream, U::BytesToHex(EncryptBytes(FCheckSum)));
    stream.SetPosition(end);
}

// ContentReference must already hold the content object's number. /F carries the name in CP1252
// and /UF as a PDF text string. The description falls back to the name, and /EF points both keys
// at the same content object.
void TppPDFFileSpec::Write(TStream& stream, int32_t number) {
    TppPDFObject::Write(stream, number);
    WriteObjectStart(stream);
    const std::string content = U::IntToStr(ContentReference) + " 0 R";
    U::WriteLine(stream, "<< /Type /Filespec");
    U::WriteLine(stream, "/F " + HexString(U::Utf8ToCP1252(Name)));
    U::WriteLine(stream, "/UF " + HexString(U::TextStringBytes(Name)));
    U::WriteLine(
        stream, "/Desc " + HexString(U::TextStringBytes(Description.empty() ? Name : Description)));
    U::WriteLine(stream, std::string("/AFRelationship /") +
                             kRelationshipNames[std::clamp(size_t(Relationship), size_t(0),
                                                           std::size(kRelationshipNames) - 1)]);
    U::WriteLine(stream, "/EF << /F " + content + " /UF " + content + " >>");
    U::WriteLine(stream, ">>");
    WriteObjectEnd(stream);
}

// The keys are converted to the bytes that are written and then sorted by those bytes, so the
// order matches the written strings. Ties are ordered by reference number. The copy leaves
// EmbeddedFiles unchanged.
void TppPDFNames::Write(TStream& stream, int32_t number) {
    TppPDFObject::Write(stream, number);
    // A name tree's keys are sorted by their bytes (ISO 32000-1, 7.9.6).
    auto sorted = EmbeddedFiles;
    for (auto& entry : sorted)
        entry.first = U::TextStringBytes(entry.first);
    std::sort(sorted.begin(), sorted.end());
    WriteObjectStart(stream);
    U::WriteLine(stream, "<< /EmbeddedFiles << /Names [");
    for (const auto& [name, reference] : sorted)
        U::WriteLine(stream, HexString(name) + " " + U::IntToStr(reference) + " 0 R");
    U::WriteLine(stream, "] >> >>");
    WriteObjectEnd(stream);
}

} // namespace korvex
