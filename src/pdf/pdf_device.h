#pragma once

#include "pdf/pdf_objects.h"
#include "pdf/pdf_renderers.h"
#include "pdf/pdf_writer.h"

#include "output/device.h"
#include "output/pdf_settings.h"
#include "output/producer.h"

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvex {

class TppPDFFontManager;
class TppPDFEncrypt;
class TppPDFMetaData;
struct TppPDFAttachment;
class TppPDFSigner;
class TppPDFSignatureField;
class TppPDFDigitalSignature;

// The device behind the device type "PDF": one PDF file per job, written in one forward pass
// over the output stream. Stream lengths are patched into reserved blanks; the page tree,
// fonts and annotations are numbered when they first appear and written at the end of the
// job, and the cross-reference table records where each object really starts.
//
// The clock and the file identifier can be replaced, so that a job's output is the same bytes
// every time. A page that fails leaves the job to the producer, whose cancel drops the
// unfinished file.
//
// With more than one thread (Threads()), a page is drawn on the caller's thread and its
// content is compressed and encrypted on a worker while the caller goes on with the next
// page; the page's bytes are written in page order once both are done. The page dictionary is
// built when the page is drawn, so the file is the same bytes for every thread count. A
// failure on a worker is raised by a later SavePageToFile or by EndJob, with its message.
// With one thread, a thread lent to the job (LendThread) takes that part on when it can.
class TppPDFDevice : public TppFileDevice, public TppPDFSettingsTarget {
public:
    TppPDFDevice();
    ~TppPDFDevice() override;

    std::string DeviceName() const override { return "PDF"; }
    std::string DefaultExt() const override { return "pdf"; }
    std::string DefaultExtFilter() const override { return "PDF files|*.pdf"; }
    std::string DeviceDescription() const override;

    bool AddFileID() const { return FAddFileID; }
    void SetAddFileID(bool value) { FAddFileID = value; }
    bool AddDate() const { return FAddDate; }
    void SetAddDate(bool value) { FAddDate = value; }
    // 36 characters: a GUID in registry form without braces.
    const std::string& FileID() const { return FFileID; }
    void SetFileID(const std::string& fileID) { FFileID = fileID; }
    // The moment a job starts; the system clock unless replaced.
    std::function<std::time_t()> Clock;
    // Called before the XMP metadata is written; may change its lines.
    std::function<void(TppPDFMetaData&, std::vector<std::string>&)> OnGetPDFMetaData;
    // Called before the certificate is opened, with the stored password; may replace it.
    std::function<void(TppPDFDevice&, std::string& password)> OnGetPDFSignaturePassword;

    const TppPDFSettings& PDFSettings() const { return FPDFSettings; }
    // Copies the settings; the file identifier and date follow UniqueFile.
    void SetPDFSettings(const TppPDFSettings& settings) override;

    TppPDFXref& XRef() { return FPDFXRef; }
    // What the current or last job skipped or drew only in part (pictures that do not decode);
    // emptied when a job starts.
    const std::vector<TppPDFNotice>& Notices() const { return FNotices; }
    TppPDFFontManager& FontManager() { return *FFontManager; }

    void StartJob() override;
    void EndJob() override;
    void CancelJob() override;
    void SavePageToFile(TppPage& page) override;
    std::shared_ptr<TSpareWork> LendThread() override;

    // A new random identifier in 8-4-4-4-12 form.
    static std::string NewFileID();

private:
    // What a page leaves to be written once its content is compressed.
    struct TPendingPage {
        TMemoryStream Content;
        TMemoryStream Dictionary;
    };
    void WritePendingPage(TppPDFContent& contentObject, TppPDFPage& pageObject,
                          const std::shared_ptr<TPendingPage>& pending);
    void FinishDocument();
    // Registers the embedded files, their specifications and the names dictionary.
    void AddAttachments(const std::vector<TppPDFAttachment>& attachments);
    void ClearDocument();

    bool FAddFileID = true;
    bool FAddDate = true;
    std::string FFileID;
    TppPDFSettings FPDFSettings;
    TppPDFXref FPDFXRef;
    TppPDFRendererManager FPDFRendererManager;
    std::unique_ptr<TppPDFFontManager> FFontManager;
    TppPDFEncrypt* FPDFEncrypt = nullptr;
    TppPDFInfo* FPDFInfo = nullptr;
    TppPDFObject* FPDFMetadata = nullptr;
    TppPDFObject* FPDFOutputIntent = nullptr;
    TppPDFObject* FPDFNames = nullptr;
    std::vector<int32_t> FFileSpecReferences;
    std::unique_ptr<TppPDFSigner> FSigner;
    TppPDFSignatureField* FSignatureField = nullptr;
    TppPDFDigitalSignature* FPDFDigitalSignature = nullptr;
    TppPDFProcSet* FPDFProcSet = nullptr;
    TppPDFGState* FPDFGState = nullptr;
    TppPDFPageTree* FPDFPageTree = nullptr;
    TppPDFCatalog* FPDFCatalog = nullptr;
    // Everything of the document is written through this buffer over the file.
    std::unique_ptr<TppPDFBufferedStream> FBuffer;
    // A page's content before it is compressed; kept so that its storage serves every page.
    TMemoryStream FPageContent;
    // Only while a job runs with more than one thread or with a thread lent to it
    // (LendThread), which shares it and may hold it a little longer.
    std::shared_ptr<TppPDFPageQueue> FPageQueue;
    // Storage of written pages, lent to the next ones.
    std::vector<std::shared_ptr<TPendingPage>> FSparePages;
    int64_t FXRefPos = 0;
    bool FDocumentOpen = false;
    std::vector<TppPDFNotice> FNotices;
};

} // namespace korvex
