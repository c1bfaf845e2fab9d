#pragma once

#include "pdf/pdf_writer.h"

#include "output/pdf_settings.h"

#include <cstdint>
#include <string>
#include <vector>

// The document-level objects: information dictionary, procedure set, graphics state, page
// tree, content streams, pages and the catalog.

namespace korvex {

// Information dictionary, written at registration.
class TppPDFInfo final : public TppPDFObject {
public:
    std::string Creator, Author, Keywords, Subject, Title;
    TppPDFDateTime CreationDate;
    bool AddDate = true;
    // The producer entry.
    static constexpr const char* kProducer = "Korvex";

    void Write(TStream& stream, int32_t number) override;
    // The hex body of one entry: UTF-16 big endian with byte order mark for a text with a
    // character above U+00FF (upper case; lower case when encrypted), else Windows-1252 (lower
    // case). Encrypted documents hold the encrypted bytes.
    std::string HexText(const std::string& utf8) const;
};

class TppPDFProcSet final : public TppPDFObject {
public:
    void Write(TStream& stream, int32_t number) override;
};

// Graphics state, referenced from every page as GS1.
class TppPDFGState final : public TppPDFObject {
public:
    void Write(TStream& stream, int32_t number) override;
};

// Numbered at registration; the kids are collected in memory and the object is written by
// EndPageTree.
class TppPDFPageTree final : public TppPDFObject {
public:
    void StartPageTree();
    void AddPageChild(int32_t pageReference);
    // Writes the whole dictionary at the output stream's position.
    void EndPageTree();
    int32_t PageCount() const { return FPageCount; }

private:
    TMemoryStream FMemoryStream;
    int32_t FPageCount = 0;
};

// A page's content stream: the header at StartContentStream, the compressed operators and the
// trailer at EndContentStream. The memory stream belongs to the caller.
class TppPDFContent final : public TppPDFObject {
public:
    void SetMemoryStream(TMemoryStream* stream) { FMemoryStream = stream; }
    void SetCompressionLevel(TCompressionLevel level) { FCompressionLevel = level; }
    void StartContentStream();
    // Compresses and encrypts the memory stream in place. Reads nothing else that changes after
    // registration, so it may run on another thread while the document goes on.
    void PrepareContent() const;
    enum class TContentState { csPlain, csPrepared };
    // Prepares the memory stream unless that was done already, writes it and patches the
    // length.
    void EndContentStream(TContentState state = TContentState::csPlain);

private:
    TMemoryStream* FMemoryStream = nullptr;
    TCompressionLevel FCompressionLevel = TCompressionLevel::clDefault;
    int64_t FLengthPosition = 0;
};

// A page dictionary, written by CreatePage right after registration, or made by
// CreateDictionary as the document stands then and written later by WritePage.
class TppPDFPage final : public TppPDFObject {
public:
    int32_t PageTreeReference = 0;
    int32_t ProcSetReference = 0;
    int32_t GStateReference = 0;
    int32_t ContentReference = 0;
    int32_t PageWidth = 0;   // points, rounded
    double PageHeight = 0.0; // points
    int32_t PageNo = 0;      // absolute page number
    int32_t PageIndex = 0;   // the registry's page counter for this page

    void CreatePage(TppPDFXref& xref);
    // Writes the dictionary alone into another stream, as the document stands now, and makes
    // the page known to the registry under its number.
    void CreateDictionary(TppPDFXref& xref, TStream& dictionary);
    // Writes the object at the output stream's position around a dictionary made before.
    void WritePage(const TMemoryStream& dictionary);
};

// A link annotation; registered while its page is drawn and written by SaveAction at the end
// of the job.
class TppPDFAction : public TppPDFObject {
public:
    bool IsAction() const override { return true; }
    // The registry's page counter of the page that shows the annotation.
    int32_t PageIndex = 0;
    virtual void SaveAction(TppPDFXref& xref) = 0;
};

// An external object shown on one page (under its name in the page's /XObject resources);
// registered while its page is drawn and written by SaveXObject at the end of the job.
class TppPDFXObject : public TppPDFObject {
public:
    bool IsXObject() const override { return true; }
    std::string Name;
    int32_t PageIndex = 0;
    virtual void SaveXObject() = 0;
    // A pattern is listed under /Pattern on every page from its registration on, never under
    // /XObject.
    virtual bool IsPattern() const { return false; }
};

class TppPDFCatalog final : public TppPDFObject {
public:
    int32_t PageTreeReference = 0;
    TppPDFPageLayoutType PageLayout = TppPDFPageLayoutType::pplDefault;
    TppPDFPageModeType PageMode = TppPDFPageModeType::ppmDefault;
    bool PrintScaling = true;
    int32_t MetadataReference = 0;     // 0: none
    int32_t OutputIntentReference = 0; // PDF/A only
    std::string JavaScript;            // run when the document opens; empty: none
    int32_t AcroFormReference = 0;     // 0: no form fields
    int32_t NamesReference = 0;        // 0: no attachments
    std::vector<int32_t> AFReferences; // file specifications associated with the document

    void Write(TStream& stream, int32_t number) override;
};

} // namespace korvex
