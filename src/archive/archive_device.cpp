/*
 * Writes an archive from two streams. Index records go straight to the output stream from offset
 * 9, while page bodies go to a temporary page file whose position gives each record's offset.
 * EndJob copies the page file behind the index and writes the 9-byte header at offset 0, holding
 * the end of the index as header size. CancelJob, a failed write and the destructor delete the
 * page file. StartJob must precede SavePageToFile, which skips pages while no page file exists.
 */
#include "archive/archive_device.h"

#include "model/outline.h"

#include "resources/messages.h"

#include "stream/object_writer.h"

#include "platform/core/errors.h"

namespace korvex {

TppArchiveDevice::TppArchiveDevice() = default;

TppArchiveDevice::~TppArchiveDevice() {
    ReleasePageFile();
}

std::string TppArchiveDevice::DeviceDescription() const {
    return ppLoadStr(34);
}

void TppArchiveDevice::StartJob() {
    // With StartPrintJob off only the base job starts, and no page file is made.
    if (!StartPrintJob) {
        TppFileDevice::StartJob();
        return;
    }
    // A page file left from an earlier job is deleted before the counter restarts.
    ReleasePageFile();
    FPagesWritten = 0;
    TppFileDevice::StartJob();
    try {
        FPageFile = CreateTempFile("arc");
        FPageFileName = FPageFile->FileName();
    } catch (const EKorvexError&) {
        // The pattern only names the folder in the error message.
        const std::string tempName = TempFolder() + "/arc*.tmp";
        CancelJob();
        throw EPrintError(ppFormatMessage(67, {tempName}));
    }
    // Leaves room at the front for "RAF64" and the 4-byte header size, written in EndJob.
    OutputStream()->SetPosition(9);
}

void TppArchiveDevice::SavePageToFile(TppPage& page) {
    if (!OutputStream() || !FPageFile)
        return;
    try {
        // Pages other than the last carry no outline when only the complete one is kept. The
        // page belongs to the caller, so the outline is taken out only while the page is written.
        TppOutlineDrawCommand* outline =
            !page.FLastPage && FSaveCompleteOutlineOnly ? page.GetOutlineDrawCommand() : nullptr;
        int outlineIndex = -1;
        std::unique_ptr<TppDrawCommand> detached;
        if (outline) {
            outlineIndex = page.IndexOfDrawCommand(outline);
            detached = page.RemoveDrawCommand(outline);
        }
        // The destructor puts the detached outline back at its old index when the block ends, also
        // when writing throws, so the caller's page is left as it came.
        struct Restore {
            TppPage& Page;
            std::unique_ptr<TppDrawCommand>& Detached;
            int Index;
            ~Restore() {
                if (Detached) {
                    TppDrawCommand* back = Page.AddDrawCommand(std::move(Detached));
                    Page.SetChildOrder(back, Index);
                }
            }
        } restore{page, detached, outlineIndex};

        // Each record is 16 bytes: the page's 8-byte offset in the page file and its 4-byte page
        // number, both little-endian, then 4 zero bytes. This matches the reader's RAF64 entry
        // size.
        uint8_t record[16] = {};
        const int64_t offset = FPageFile->Position();
        for (int i = 0; i < 8; ++i)
            record[i] = uint8_t(uint64_t(offset) >> (8 * i));
        for (int i = 0; i < 4; ++i)
            record[8 + i] = uint8_t(uint32_t(page.FAbsolutePageNo) >> (8 * i));
        OutputStream()->Write(record, sizeof record);
        WriteComponentToStream(*FPageFile, page);
        ++FPagesWritten;
    } catch (const EKorvexError&) {
        CancelJob();
        throw;
    }
}

void TppArchiveDevice::EndJob() {
    if (!EndPrintJob) {
        TppFileDevice::EndJob();
        return;
    }
    try {
        // A job without pages copies nothing and writes no header.
        if (OutputStream() && FPageFile && FPagesWritten > 0) {
            TStream& archive = *OutputStream();
            // Example: three pages end the index at 9 + 3 * 16 = 57, which becomes the header
            // size. A page at page-file offset 1200 then lies at 1257 in the archive.
            const int64_t headerSize = archive.Position();
            FPageFile->SetPosition(0);
            archive.CopyFrom(*FPageFile, FPageFile->Size(), 1048576);
            archive.SetPosition(0);
            const uint8_t header[9] = {'R',
                                       'A',
                                       'F',
                                       '6',
                                       '4',
                                       uint8_t(headerSize),
                                       uint8_t(headerSize >> 8),
                                       uint8_t(headerSize >> 16),
                                       uint8_t(headerSize >> 24)};
            archive.Write(header, sizeof header);
        }
        // The page file is deleted before the base job ends. A failure in either step cancels the
        // job, which releases it too.
        ReleasePageFile();
        TppFileDevice::EndJob();
    } catch (const EKorvexError&) {
        CancelJob();
        throw;
    }
}

void TppArchiveDevice::CancelJob() {
    ReleasePageFile();
    TppFileDevice::CancelJob();
}

void TppArchiveDevice::ReleasePageFile() {
    FPageFile.reset();
    if (!FPageFileName.empty()) {
        DeleteFile(FPageFileName);
        FPageFileName.clear();
    }
}

} // namespace korvex
