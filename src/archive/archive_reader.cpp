/*
 * Reads report archives and sends their pages to the producer's publisher. OpenArchive picks a
 * stream: an external one, a descendant one or the file, which it reads through page and index
 * windows. It then reads the header for the format and page count, clones the outline of the last
 * page and reads the first requested page. RequestPage walks the page numbers given by FirstPageNo
 * and NextPageNo. LoopPage reuses an unchanged decoded page, ReadPage decodes a page or takes one
 * read ahead, and ReadAhead queues the following pages on another thread. FBusy blocks nested
 * requests and file name changes while a request runs.
 */
#include "archive/archive_reader.h"

#include "archive/page_read_ahead.h"
#include "archive/raf_merge.h"

#include "output/device.h"
#include "output/file_path_variables.h"

#include "resources/messages.h"

#include "stream/object_reader.h"

#include "platform/core/errors.h"
#include "platform/core/system.h"
#include "platform/core/text.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace korvex {

namespace {

// Below this many pages, reading ahead on a thread of its own costs more than it gains: the
// thread's start and the hand-over of every page outweigh the decoding it takes off the main
// thread (measured on 10 to 100-page archives).
constexpr int32_t kReadAheadMinPages = 100;

// Little-endian: bytes 0x39 0x30 0x00 0x00 give 12345.
int32_t Int32At(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                   uint32_t(p[3]) << 24);
}

int64_t Int64At(const uint8_t* p) {
    uint64_t v = 0;
    // Little-endian as well: the byte at p[7] ends up highest.
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return int64_t(v);
}

// Reads up to count bytes at a position; the rest of buffer stays zero.
size_t ReadAt(TStream& stream, int64_t position, uint8_t* buffer, size_t count) {
    // Zero-filled first so a short read leaves zeros, not stale bytes. Callers that need every
    // byte compare the returned count.
    std::memset(buffer, 0, count);
    stream.SetPosition(position);
    return stream.Read(buffer, count);
}

} // namespace

TppArchiveReader::TppArchiveReader() = default;

TppArchiveReader::~TppArchiveReader() {
    CloseArchive();
}

void TppArchiveReader::SetArchiveFileName(const std::string& fileName) {
    // The file name stays as it is while a request runs.
    if (FBusy)
        return;
    TppProducer::SetArchiveFileName(fileName);
}

void TppArchiveReader::SetDeviceType(const std::string& name) {
    // The archive device is never taken here; the current device type stays.
    if (SameText(name, "ArchiveFile"))
        return;
    TppProducer::SetDeviceType(name);
}

TppRAFMerge& TppArchiveReader::MergeUtility() {
    // Created on first use and kept for the reader's lifetime.
    if (!FMergeUtility)
        FMergeUtility = std::make_unique<TppRAFMerge>();
    return *FMergeUtility;
}

void TppArchiveReader::Cancel() {
    // Checked by the RequestPage loop, which stops before the next page.
    FStopPrinting = true;
    TppProducer::Cancel();
}

void TppArchiveReader::Print() {
    // Returns without work while the publisher is busy. The printer setup is taken from the
    // archive before the base class prints.
    if (Publisher().Busy())
        return;
    InitializePrinterSetup();
    TppProducer::Print();
}

void TppArchiveReader::PrintToDevices() {
    InitializePrinterSetup();
    TppProducer::PrintToDevices();
}

void TppArchiveReader::SetArchiveStream(TStream* stream) {
    // The current archive is closed first, so pages are never read from the old stream. A null
    // stream returns the reader to file mode.
    CloseArchive();
    FExternalStream = stream;
    FStreamType = stream ? TppArchiveStreamType::asExternal : TppArchiveStreamType::asFile;
}

void TppArchiveReader::Reset() {
    TppProducer::Reset();
    FPrinterSetupInitialized = false;
    FFirstPageRead = false;
    FOutlineDrawCommand.reset();
    CloseArchive();
}

void TppArchiveReader::CloseArchive() {
    if (FArchiveStream) {
        if (FStreamType == TppArchiveStreamType::asDescendant)
            CloseDescendantStream(FArchiveStream);
        // The read-ahead is released before the streams it was built over.
        FReadAhead.reset();
        FHeldLastPage.reset();
        FPristinePageNo = 0;
        FPageWindow.reset();
        FIndexWindow.reset();
        FOwnedStream.reset();
        FOwnedFile = nullptr;
        FArchiveStream = nullptr;
        FIndexStream = nullptr;
    }
    // Descendant mode falls back to file mode even when no stream was open.
    if (FStreamType == TppArchiveStreamType::asDescendant)
        FStreamType = TppArchiveStreamType::asFile;
    FPrinterSetupInitialized = false;
    FFirstPageRead = false;
}

void TppArchiveReader::Open() {
    if (!FArchiveStream)
        OpenArchive();
}

void TppArchiveReader::OpenArchive() {
    FGenerateCompleted = false;
    FStopPrinting = false;
    CloseArchive();
    try {
        // Order of choice: a set external stream, then a descendant stream, then the file named by
        // ArchiveFileName.
        if (FStreamType == TppArchiveStreamType::asExternal && FExternalStream) {
            FArchiveStream = FExternalStream;
        } else if (TStream* descendant = OpenDescendantStream()) {
            FArchiveStream = descendant;
            FStreamType = TppArchiveStreamType::asDescendant;
        } else {
            const std::string fileName = TppFilePathVariables::Resolve(ArchiveFileName());
            std::unique_ptr<TFileStream> file = TryOpenFileForRead(fileName);
            if (!file)
                throw EPrintError(ppFormatMessage(67, {fileName}));
            FOwnedFile = file.get();
            FOwnedStream = std::move(file);
            // Two windows over the same file: pages are read through one, and index records
            // through a second of 4096 bytes.
            FPageWindow = std::make_unique<TReadWindowStream>(*FOwnedStream);
            FIndexWindow = std::make_unique<TReadWindowStream>(*FOwnedStream, 4096);
            FArchiveStream = FPageWindow.get();
            FStreamType = TppArchiveStreamType::asFile;
        }
        // An external or descendant stream serves both index and pages.
        FIndexStream = FIndexWindow ? FIndexWindow.get() : FArchiveStream;
        ReadHeader();
        TakeOutlineFromLastPage();
        const int32_t first = FirstPageNo();
        FPageNo = first;
        // False when the request has no first page (0) or it cannot be read; RequestPage then
        // sends nothing.
        FFirstPageRead = first > 0 && LoopPage(first);
    } catch (...) {
        // A partly opened archive is closed before the error goes on.
        CloseArchive();
        throw;
    }
}

void TppArchiveReader::ReadHeader() {
    FPageNo = 0;
    uint8_t head[9];
    ReadAt(*FArchiveStream, 0, head, 9);
    // A RAF64 header is "RAF64" plus a 4-byte header size. Otherwise the older form holds the
    // header size in its first 4 bytes, with 8-byte entries.
    if (std::memcmp(head, "RAF64", 5) == 0) {
        FArchiveFormat = TppArchiveFormat::afRAF64;
        FHeaderSize = Int32At(head + 5);
        FOffset = 9;
        FPageEntrySize = 16;
    } else {
        FArchiveFormat = TppArchiveFormat::afRAF32;
        FHeaderSize = Int32At(head);
        FOffset = 4;
        FPageEntrySize = 8;
    }
    // Truncating division; a nonsensical header gives no pages. An index cannot reach past the
    // end of the file, so a header size larger than the file counts only the records that fit
    // (otherwise a damaged header would have us try billions of pages).
    int64_t count = (int64_t(FHeaderSize) - FOffset) / FPageEntrySize;
    // Example: a 1000-byte RAF64 file claiming header size 2147483647 still counts only (1000 - 9)
    // / 16 = 61 pages.
    const int64_t fitting = (FArchiveStream->Size() - FOffset) / FPageEntrySize;
    count = std::min(count, fitting);
    // A header size smaller than the offset gives a negative count, taken as 0.
    FArchivePageCount = count > 0 ? int32_t(count) : 0;
}

void TppArchiveReader::TakeOutlineFromLastPage() {
    const int32_t saved = FPageNo;
    if (FArchivePageCount > 0 && ReadPage(FArchivePageCount)) {
        if (TppOutlineDrawCommand* outline = FPage->GetOutlineDrawCommand())
            FOutlineDrawCommand = outline->CloneOutline();
        // The loop reaches this page last; it need not be decoded twice.
        if (FArchivePageCount > 1) {
            // Only kept aside with two or more pages; a one-page archive leaves it as the pristine
            // FPage, which LoopPage reuses for page 1. FPristinePageNo is cleared because FPage is
            // now empty.
            FHeldLastPage = std::move(FPage);
            FHeldLastPosition = FPristinePosition;
            FPristinePageNo = 0;
        }
    }
    FPageNo = saved;
    if (FSuppressOutline)
        FOutlineDrawCommand.reset();
}

bool TppArchiveReader::PagePosition(int32_t pageNo, int64_t& position) {
    if (!FArchiveStream)
        return false;
    if (pageNo < 1 || pageNo > FArchivePageCount)
        return false;
    // Example for RAF64 page 3: the record is at 16 * 2 + 9 = 41, and it must lie before the end
    // of the header.
    const int64_t indexPosition = int64_t(FPageEntrySize) * (pageNo - 1) + FOffset;
    if (indexPosition >= FHeaderSize)
        return false;
    uint8_t record[16];
    if (ReadAt(*FIndexStream, indexPosition, record, size_t(FPageEntrySize)) !=
        size_t(FPageEntrySize))
        return false;
    int64_t pagePosition;
    if (FArchiveFormat == TppArchiveFormat::afRAF64) {
        const int64_t offset = Int64At(record);
        // Rejects negative offsets and any offset whose sum with the header size would overflow
        // int64.
        if (offset < 0 || offset > INT64_MAX - FHeaderSize)
            return false;
        pagePosition = int64_t(FHeaderSize) + offset;
    } else {
        // The older form adds in 32 bits.
        pagePosition = int32_t(uint32_t(FHeaderSize) + uint32_t(Int32At(record)));
    }
    // A page may start at most at the end of the stream.
    if (pagePosition < 0 || pagePosition > FArchiveStream->Size())
        return false;
    position = pagePosition;
    return true;
}

void TppArchiveReader::ConfigureFileDevice(TppFileDevice& device) {
    TppProducer::ConfigureFileDevice(device);
    // With two or more threads and an archive file of its own, the file device gets one thread
    // fewer than configured.
    if (FileDeviceThreads() >= 2 && FOwnedFile)
        device.SetThreads(FileDeviceThreads() - 1);
}

void TppArchiveReader::ReadAhead() {
    const TppPageSettingType setting = FPageRequest.FPageSetting;
    // Only the settings that walk the pages in order read ahead.
    if (setting != TppPageSettingType::psAll && setting != TppPageSettingType::psIncremental)
        return;
    if (FileDeviceThreads() < 2 || !FOwnedFile || FArchivePageCount < kReadAheadMinPages)
        return;
    if (!FReadAhead) {
        try {
            FReadAhead = std::make_unique<TPageReadAhead>(*FOwnedFile);
        } catch (const std::system_error&) {
            return; // no thread to be had: the pages are read one after the other
        }
        // When the reading thread is ahead, it helps the file being written.
        if (auto* device = dynamic_cast<TppFileDevice*>(FileDevice()))
            FReadAhead->Lend(device->LendThread());
    }
    // The pages that follow, asked for a few at a time once half of those asked for are taken.
    const auto depth = int32_t(TPageReadAhead::kDepth);
    // With depth d, new pages are asked for only once at most d / 2 are outstanding. Requests go
    // on from the highest page already asked for, up to FPageNo + d.
    if (FReadAhead->Outstanding() > size_t(depth / 2))
        return;
    for (int32_t pageNo = std::max(FReadAhead->LastRequested(), FPageNo) + 1;
         pageNo <= FPageNo + depth; ++pageNo) {
        // The held last page was decoded at open and is never queued.
        if (FHeldLastPage && pageNo == FArchivePageCount)
            break; // decoded already
        int64_t position;
        // Stops at the first page without a valid position.
        if (!PagePosition(pageNo, position))
            break;
        FReadAhead->Request(pageNo, position);
    }
}

bool TppArchiveReader::LoopPage(int32_t pageNo) {
    // A page handed to a callback may have been changed there, so with callbacks every page
    // is decoded afresh.
    int64_t position;
    // Reuse needs no callbacks and a valid position for the page; otherwise the page is read
    // again.
    if (!OnReadPage && !OnInitializePrinterSetup && PagePosition(pageNo, position)) {
        // The same page at the same position, decoded and not changed since, is sent again without
        // reading.
        if (FPage && FPristinePageNo == pageNo && FPristinePosition == position)
            return true;
        if (FHeldLastPage && pageNo == FArchivePageCount && FHeldLastPosition == position) {
            // The current page goes back to the read-ahead pool before the held page takes its
            // place.
            if (FReadAhead)
                FReadAhead->Recycle(std::move(FPage));
            FPage = std::move(FHeldLastPage);
            FPristinePageNo = pageNo;
            FPristinePosition = position;
            return true;
        }
    }
    return ReadPage(pageNo);
}

bool TppArchiveReader::ReadPage(int32_t pageNo) {
    // Cleared first, so a failed read leaves no page marked as reusable.
    FPristinePageNo = 0;
    int64_t pagePosition;
    if (!PagePosition(pageNo, pagePosition))
        return false;

    if (FReadAhead) {
        // Take may give no page for this number and position; the page is then decoded below.
        FReadAhead->Recycle(std::move(FPage));
        FPage = FReadAhead->Take(pageNo, pagePosition);
    } else {
        FPage.reset();
    }
    if (!FPage) {
        const TPageStorage::TScope storage;
        FPage = std::make_unique<TppPage>();
        // Read straight from the archive stream at its position.
        FArchiveStream->SetPosition(pagePosition);
        ReadComponentFromStream(*FArchiveStream, *FPage);
    }
    FPage->SetCurrentPPI(CurrentPPI());
    if (OnReadPage)
        OnReadPage(*this, *FPage);
    for (int i = 0; i < FPage->GetDrawCommandCount(); ++i) {
        TppDrawCommand* command = FPage->GetDrawCommandForIndex(i);
        if (command->Clickable())
            command->SetOnClick([this](TppDrawCommand& c) {
                if (OnDrawCommandClick)
                    OnDrawCommandClick(*this, c);
            });
    }
    // These fields are set after OnReadPage, so anything a callback writes there is overwritten.
    FPage->FFirstPage = pageNo == 1;
    FPage->FLastPage = pageNo == FArchivePageCount;
    FPage->FAbsolutePageNo = pageNo;
    FPage->FAbsolutePageCount = FArchivePageCount;
    FPage->FCalculation = false;
    FPage->FFinal = true;
    // Calculated page numbers are stored as placeholders; every device gets them filled in.
    FPage->RefreshUpdateables();
    // Marks the page as reusable by LoopPage until RequestPage changes it.
    FPristinePageNo = pageNo;
    FPristinePosition = pagePosition;
    return true;
}

int32_t TppArchiveReader::ArchivePageCount() {
    try {
        Open();
    } catch (const EKorvexError&) {
        // An error on opening is not passed on. The count is returned only while a stream is still
        // open, otherwise 0.
        return FArchiveStream ? FArchivePageCount : 0;
    }
    return FArchivePageCount;
}

bool TppArchiveReader::OutlineExists() {
    try {
        // An error on opening is not passed on; an archive that cannot be opened reports no
        // outline.
        Open();
    } catch (const EKorvexError&) {
    }
    return FOutlineDrawCommand != nullptr;
}

int32_t TppArchiveReader::NextListEntry() {
    const auto& list = FPageRequest.FPageList.Lines();
    while (FPageListIndex < int(list.size())) {
        // Text that is not a number becomes 0, which ends the walk. Numbers beyond the last page
        // are skipped: "5", "50", "7" in a 20-page archive give 5, then 7, then 0.
        const int64_t n = StrToIntDef(list[size_t(FPageListIndex)], 0);
        ++FPageListIndex;
        if (n <= FArchivePageCount)
            return int32_t(n);
    }
    return 0;
}

int32_t TppArchiveReader::FirstPageNo() {
    switch (FPageRequest.FPageSetting) {
    case TppPageSettingType::psAll:
        // An increment of -1 starts at the requested page; otherwise at page 1.
        return FPageRequest.FPageIncrement == -1 ? FPageRequest.FPageRequested : 1;
    case TppPageSettingType::psPageList:
        FPageListIndex = 0;
        return NextListEntry();
    case TppPageSettingType::psSinglePage:
        // A single page beyond the end becomes the last page.
        return std::min(FPageRequest.FPageRequested, FArchivePageCount);
    case TppPageSettingType::psFirstPage:
        return 1;
    case TppPageSettingType::psLastPage:
        return FArchivePageCount;
    case TppPageSettingType::psIncremental:
        return FPageRequest.FPageRequested;
    default:
        return 0; // page ranges and "none" have no first page here: the request ends
    }
}

int32_t TppArchiveReader::NextPageNo(const TppPage* pageSent) {
    switch (FPageRequest.FPageSetting) {
    case TppPageSettingType::psAll:
        return FPageNo < FArchivePageCount ? FPageNo + 1 : 0;
    case TppPageSettingType::psPageList:
        return NextListEntry();
    case TppPageSettingType::psIncremental:
        // Ends once the request reports every page received; otherwise it goes on to the last
        // page.
        if (pageSent && FPageRequest.AllPagesReceived(*pageSent))
            return 0;
        return FPageNo < FArchivePageCount ? FPageNo + 1 : 0;
    default:
        return 0;
    }
}

void TppArchiveReader::RequestPage(const TppPageRequest& request) {
    // A call made while a request runs is ignored.
    if (FBusy)
        return;
    FBusy = true;
    FPrinting = true;
    // Clears both flags on every exit, including exceptions.
    struct ClearBusy {
        bool& Flag;
        bool& Printing;
        ~ClearBusy() { Flag = Printing = false; }
    } clearBusy{FBusy, FPrinting};

    FPageRequest.Assign(request);
    FGenerateCompleted = false;
    FStopPrinting = false;
    if (!FArchiveStream)
        OpenArchive();
    // If the first page was not read, nothing is sent.
    FGenerateCompleted = !FFirstPageRead;
    if (FArchivePageCount == 0)
        Publisher().CancelJob();
    if (FGenerateCompleted)
        return;

    FPageNo = FirstPageNo();
    FGenerateCompleted = FPageNo == 0;
    try {
        while (!FGenerateCompleted && !FStopPrinting) {
            const TppPage* sent = nullptr;
            if (LoopPage(FPageNo)) {
                // The page is about to be changed by the printer setup, the outline and callbacks,
                // so a later request must decode it afresh.
                FPristinePageNo = 0; // changed and sent from here on
                ReadAhead();
                if (!FPage->PrinterSetup().IsEqual(PrinterSetup()))
                    FPage->PrinterSetup().AssignJobDef(PrinterSetup());
                // Each page without an outline gets its own clone of the archive's outline.
                if (!FSuppressOutline && FOutlineDrawCommand && !FPage->GetOutlineDrawCommand())
                    FPage->AddDrawCommand(FOutlineDrawCommand->CloneOutline());
                // OnReceivePage sees the page before the publisher does.
                if (OnReceivePage)
                    OnReceivePage(*FPage);
                Publisher().ReceivePage(*FPage);
                sent = FPage.get();
            }
            // When the page could not be read, sent stays null and the incremental setting does
            // not ask the request whether everything arrived.
            const int32_t next = NextPageNo(sent);
            if (next == 0) {
                FGenerateCompleted = true;
            } else {
                FPageNo = next;
            }
            // Pending events run between pages; FStopPrinting is tested afterwards by the loop.
            ProcessMessages();
        }
    } catch (...) {
        // Reset also closes the archive, so the next request opens it again.
        Reset();
        throw;
    }
}

void TppArchiveReader::InitializePrinterSetup() {
    // With FSavePrinterSetup, a setup once taken stays until Reset or CloseArchive clears the
    // flag.
    if (FPrinterSetupInitialized && FSavePrinterSetup)
        return;
    Open();
    if (FFirstPageRead && FPage) {
        FPrinterSetupInitialized = true;
        // The reader's setup is taken from the first page that was read.
        PrinterSetup().Assign(FPage->PrinterSetup());
    }
    // The callback runs on each call that is not skipped, even when no page was read.
    if (OnInitializePrinterSetup)
        OnInitializePrinterSetup(*this);
}

} // namespace korvex
