#pragma once

#include "model/outline.h"
#include "model/page.h"
#include "output/page_request.h"

#include "platform/core/streams.h"

#include <functional>
#include <memory>
#include <string>

namespace korvex {

enum class TppArchiveFormat { afRAF32, afRAF64 };
enum class TppArchiveStreamType { asFile, asDescendant, asExternal };

// Reads report archives: a header, an index of page offsets and the pages as object streams.
// The archive is opened lazily by the first call that needs it. The reader owns exactly one
// decoded page at a time (each read frees the previous one) plus the outline taken from the
// last page; whoever keeps a page copies it.
//
// Pages that a request selects are handed to OnReceivePage, the place where the publisher
// takes them. Errors: an archive that cannot be opened raises EPrintError with message 67;
// a page stream that cannot be decoded raises the object stream's error (and resets the
// reader when it happens while a request is served).
class TppArchiveReader {
public:
    TppArchiveReader();
    virtual ~TppArchiveReader();
    TppArchiveReader(const TppArchiveReader&) = delete;
    TppArchiveReader& operator=(const TppArchiveReader&) = delete;

    const std::string& ArchiveFileName() const { return FArchiveFileName; }
    // Resets the reader and so closes the archive.
    void SetArchiveFileName(const std::string& fileName);
    // Reads from the given stream from now on; the caller keeps ownership.
    void SetArchiveStream(TStream* stream);

    bool SuppressOutline() const { return FSuppressOutline; }
    void SetSuppressOutline(bool suppress) { FSuppressOutline = suppress; }
    bool SavePrinterSetup() const { return FSavePrinterSetup; }
    void SetSavePrinterSetup(bool save) { FSavePrinterSetup = save; }
    bool SuppressThumbnails() const { return FSuppressThumbnails; }
    void SetSuppressThumbnails(bool suppress) { FSuppressThumbnails = suppress; }

    // Open the archive if needed (errors while opening are swallowed).
    int32_t ArchivePageCount();
    bool OutlineExists();
    // Opens the archive if needed; errors are raised.
    void Open();
    bool IsOpen() const { return FArchiveStream != nullptr; }
    TppArchiveFormat ArchiveFormat() const { return FArchiveFormat; }

    // Serves one page request; the pages go to OnReceivePage. Ignored while a request is
    // being served.
    void RequestPage(const TppPageRequest& request);
    void Cancel() { FStopPrinting = true; }
    void Reset();
    bool Busy() const { return FBusy; }

    // Takes the job's page setup from the archive's first page (unless already done and
    // SavePrinterSetup is set).
    void InitializePrinterSetup();
    TppPrinterSetup& PrinterSetup() { return FPrinterSetup; }

    // The page read last (owned by the reader) and the kept outline.
    TppPage* Page() const { return FPage.get(); }
    TppOutlineDrawCommand* OutlineDrawCommand() const { return FOutlineDrawCommand.get(); }

    // A page number kept for subclasses; the reader itself does not use it.
    int32_t ArchivePageNo() const { return FArchivePageNo; }
    void SetArchivePageNo(int32_t pageNo) { FArchivePageNo = pageNo; }

    // Resolution given to every page read.
    int32_t CurrentPPI() const { return FCurrentPPI; }
    void SetCurrentPPI(int32_t ppi) { FCurrentPPI = ppi; }

    std::function<void(TppArchiveReader&, TppPage&)> OnReadPage;
    std::function<void(TppArchiveReader&, TppDrawCommand&)> OnDrawCommandClick;
    std::function<void(TppArchiveReader&)> OnInitializePrinterSetup;
    std::function<void(TppPage&)> OnReceivePage;
    // Called when a job finds no pages to send (the publisher cancels its job).
    std::function<void()> OnCancelJob;
    // Called after every page so that a user interface can process its messages.
    std::function<void()> OnProcessMessages;

    // Reads page n (1-based); false when the index or position is out of range. Raises the
    // object stream's error for a page that cannot be decoded.
    bool ReadPage(int32_t pageNo);

protected:
    // A subclass may supply the stream to read instead of the file, and gets it back here.
    virtual TStream* OpenDescendantStream() { return nullptr; }
    virtual void CloseDescendantStream(TStream* stream) {}

private:
    void OpenArchive();
    void CloseArchive();
    void ReadHeader();
    void TakeOutlineFromLastPage();
    // First page of the request and the next after each page; 0 when complete.
    int32_t FirstPageNo();
    int32_t NextPageNo(const TppPage* pageSent);
    int32_t NextListEntry();

    std::string FArchiveFileName = "($MyDocuments)\\ReportArchive.raf";
    bool FSuppressOutline = false;
    bool FSavePrinterSetup = false;
    bool FSuppressThumbnails = false;

    TStream* FArchiveStream = nullptr;
    std::unique_ptr<TStream> FOwnedStream;
    TStream* FExternalStream = nullptr;
    TppArchiveStreamType FStreamType = TppArchiveStreamType::asFile;
    TppArchiveFormat FArchiveFormat = TppArchiveFormat::afRAF64;
    int32_t FHeaderSize = 0;
    int32_t FOffset = 0;
    int32_t FPageEntrySize = 8;
    int32_t FArchivePageCount = 0;
    int32_t FPageNo = 0;
    int32_t FArchivePageNo = 0;
    std::unique_ptr<TppPage> FPage;
    std::unique_ptr<TppOutlineDrawCommand> FOutlineDrawCommand;
    TppPageRequest FPageRequest;
    int FPageListIndex = 0;
    bool FFirstPageRead = false;
    bool FGenerateCompleted = false;
    bool FStopPrinting = false;
    bool FPrinterSetupInitialized = false;
    bool FBusy = false;
    int32_t FCurrentPPI;
    TppPrinterSetup FPrinterSetup;
};

} // namespace korvex
