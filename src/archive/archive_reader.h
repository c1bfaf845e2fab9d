#pragma once

#include "model/outline.h"
#include "model/page.h"
#include "output/page_request.h"
#include "output/producer.h"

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
class TppRAFMerge;
class TPageReadAhead;

class TppArchiveReader : public TppProducer {
public:
    TppArchiveReader();
    ~TppArchiveReader() override;

    // Resets the reader and so closes the archive (ignored while a request is served).
    void SetArchiveFileName(const std::string& fileName) override;
    // Every registered device except "ArchiveFile": an archive is never printed into an archive.
    void SetDeviceType(const std::string& name) override;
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

    // Serves one page request; the pages go to the publisher (and to OnReceivePage). Ignored
    // while a request is being served.
    void RequestPage(const TppPageRequest& request);
    void RequestPage(TppPublisher& publisher, TppPageRequest& request) override {
        RequestPage(request);
    }
    void Print() override;
    void PrintToDevices() override;
    // Stops the page loop after the current page.
    void Cancel() override;
    void Reset() override;
    bool Busy() const { return FBusy; }
    // The merge utility, created on first use.
    TppRAFMerge& MergeUtility();

    // Takes the job's page setup from the archive's first page (unless already done and
    // SavePrinterSetup is set).
    void InitializePrinterSetup();

    // The page read last (owned by the reader) and the kept outline.
    TppPage* Page() const { return FPage.get(); }
    TppOutlineDrawCommand* OutlineDrawCommand() const { return FOutlineDrawCommand.get(); }

    // A page number kept for subclasses; the reader itself does not use it.
    int32_t ArchivePageNo() const { return FArchivePageNo; }
    void SetArchivePageNo(int32_t pageNo) { FArchivePageNo = pageNo; }

    std::function<void(TppArchiveReader&, TppPage&)> OnReadPage;
    std::function<void(TppArchiveReader&, TppDrawCommand&)> OnDrawCommandClick;
    std::function<void(TppArchiveReader&)> OnInitializePrinterSetup;
    // Sees every page before the publisher does.
    std::function<void(TppPage&)> OnReceivePage;

    // Reads page n (1-based); false when the index or position is out of range. Raises the
    // object stream's error for a page that cannot be decoded.
    bool ReadPage(int32_t pageNo);

protected:
    // A file archive read with more than one thread decodes its pages ahead on one of them;
    // the file device gets the others.
    void ConfigureFileDevice(TppFileDevice& device) override;
    // A subclass may supply the stream to read instead of the file, and gets it back here.
    virtual TStream* OpenDescendantStream() { return nullptr; }
    virtual void CloseDescendantStream(TStream* stream) {}

private:
    void OpenArchive();
    void CloseArchive();
    void ReadHeader();
    void TakeOutlineFromLastPage();
    // ReadPage for the page loop, which may take a page decoded before and not touched since.
    bool LoopPage(int32_t pageNo);
    // Where page pageNo is stored, from the index; false when the index has no such page.
    bool PagePosition(int32_t pageNo, int64_t& position);
    // Asks the read-ahead for the pages after FPageNo when the request takes pages in order.
    void ReadAhead();
    // First page of the request and the next after each page; 0 when complete.
    int32_t FirstPageNo();
    int32_t NextPageNo(const TppPage* pageSent);
    int32_t NextListEntry();

    bool FSuppressOutline = false;
    bool FSavePrinterSetup = false;
    bool FSuppressThumbnails = false;

    TStream* FArchiveStream = nullptr;
    std::unique_ptr<TStream> FOwnedStream;
    // An archive file is read through two windows of its bytes, one over the page index and
    // one over the pages, so that a page costs about one read of the file instead of one per
    // few kilobytes and per index record.
    std::unique_ptr<TStream> FPageWindow;
    // With more than one thread for file output, the next page is decoded while one is output.
    std::unique_ptr<TPageReadAhead> FReadAhead;
    TFileStream* FOwnedFile = nullptr; // FOwnedStream when it is a file
    std::unique_ptr<TStream> FIndexWindow;
    TStream* FIndexStream = nullptr;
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
    // FPage as ReadPage left it, untouched since: its number and position (0: none such).
    int32_t FPristinePageNo = 0;
    int64_t FPristinePosition = -1;
    // The last page, decoded at the start for its outline, until the loop reaches it.
    std::unique_ptr<TppPage> FHeldLastPage;
    int64_t FHeldLastPosition = -1;
    std::unique_ptr<TppOutlineDrawCommand> FOutlineDrawCommand;
    TppPageRequest FPageRequest;
    int FPageListIndex = 0;
    bool FFirstPageRead = false;
    bool FGenerateCompleted = false;
    bool FStopPrinting = false;
    bool FPrinterSetupInitialized = false;
    bool FBusy = false;
    std::unique_ptr<TppRAFMerge> FMergeUtility;
};

} // namespace korvex
