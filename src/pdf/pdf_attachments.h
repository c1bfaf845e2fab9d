#pragma once

#include "pdf/pdf_pdfa.h"
#include "pdf/pdf_writer.h"

#include "output/pdf_settings.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Embedded files: the file contents, their file specifications and the names dictionary that
// lists them, and the e-invoice that PDF/A-3 carries as an attachment.

namespace korvex {

// One file to embed, as the document will name it.
struct TppPDFAttachment {
    std::string FileName; // on disk
    std::string Name;     // inside the document
    std::string Description;
};

// The attachments that the settings ask for and that exist, in their order. Files that do not
// exist are dropped with a notice; PDF/A-1 takes none. In the invoice variant the first XML
// file is the invoice: it is renamed after its profile, and invoice receives the profile.
std::vector<TppPDFAttachment> PrepareAttachments(const TppPDFSettings& settings,
                                                 std::optional<TppPDFInvoiceInfo>& invoice);

// The invoice profile named by an invoice's guideline identifier (the ram:ID inside
// ram:GuidelineSpecifiedDocumentContextParameter). Without autoParse, and for XML that is not
// well-formed or names no known guideline, the Factur-X EN 16931 profile; warning then says
// why (empty when the identifier was read).
TppPDFInvoiceInfo ParseInvoiceProfile(const std::string& xmlFile, bool autoParse,
                                      std::string& warning);
// The profile of a guideline identifier; false for an unknown one.
bool InvoiceProfileForGuideline(const std::string& guideline, TppPDFInvoiceInfo& info);

// MIME type of a file name by its extension; application/octet-stream when unknown.
std::string MimeTypeForFile(const std::string& fileName);
// "/" and a MIME type as a PDF name ("/text#2Fxml").
std::string MimeTypeName(const std::string& mimeType);

// An embedded file stream, written at registration straight from the file: read, checked and
// compressed (and encrypted) piece by piece, so a large file never sits in memory. The file
// is opened by Open, before registration; a file that cannot be opened then is dropped.
class TppPDFFileContent final : public TppPDFObject {
public:
    TppPDFFileContent(std::string fileName, TCompressionLevel level);
    ~TppPDFFileContent() override;
    // False when the file cannot be opened.
    bool Open();
    void Write(TStream& stream, int32_t number) override;

private:
    std::string FFileName;
    TCompressionLevel FLevel;
    std::FILE* FFile = nullptr;
    int64_t FSize = 0;
    std::string FCheckSum;
};

class TppPDFFileSpec final : public TppPDFObject {
public:
    std::string Name;
    std::string Description;
    TppAFRelationship Relationship = TppAFRelationship::afrUnspecified;
    int32_t ContentReference = 0;
    void Write(TStream& stream, int32_t number) override;
};

// The names dictionary with the embedded-files name tree (one leaf, names sorted).
class TppPDFNames final : public TppPDFObject {
public:
    // (name, file specification number)
    std::vector<std::pair<std::string, int32_t>> EmbeddedFiles;
    void Write(TStream& stream, int32_t number) override;
};

} // namespace korvex
