/*
 * Keeps finished report pages in a directory file and a page file, both created lazily by
 * OpenStreams on the first stored page. AddPage appends each page to the page file, writes its
 * 16-byte entry at the next directory slot, and records the first entry per page number in
 * FFirstEntries. Reads go through FindPagePosition, which uses only that in-memory map, never the
 * directory file. ClearFromPageNo truncates both files at one entry, and Clear deletes them and
 * resets every counter and flag.
 */
#include "preview/page_cache_file.h"

#include "model/page.h"
#include "stream/object_reader.h"
#include "stream/object_writer.h"

#include "platform/core/errors.h"
#include "platform/core/text.h"

#include <cstdio>
#include <filesystem>

namespace korvex {

namespace {

// Little-endian, lowest byte first: 0x01020304 is stored as 04 03 02 01.
void PutInt32(uint8_t* p, int32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(uint32_t(v) >> (8 * i));
}
void PutInt64(uint8_t* p, int64_t v) {
    for (int i = 0; i < 8; ++i)
        p[i] = uint8_t(uint64_t(v) >> (8 * i));
}

// Any EKorvexError from the stream becomes the EWriteError that AddPage's callers are told to
// expect.
void WriteExactly(TStream& stream, const void* data, size_t count) {
    try {
        stream.Write(data, count);
    } catch (const EKorvexError&) {
        throw EWriteError("Stream-Schreibfehler");
    }
}

// Resizes the file by name while the stream stays open, then moves the stream's position to the
// new end so later writes continue there.
void Truncate(TFileStream& stream, int64_t size) {
    std::error_code error;
    std::filesystem::resize_file(stream.FileName(), uint64_t(size), error);
    if (error)
        throw EWriteError("Stream-Schreibfehler");
    stream.SetPosition(size);
}

} // namespace

TppPageCacheFile::TppPageCacheFile(std::string directory) : FCacheDirectory(std::move(directory)) {}

TppPageCacheFile::~TppPageCacheFile() {
    Clear();
}

void TppPageCacheFile::OpenStreams() {
    if (FDirectoryStream)
        return;
    // If the page file cannot be created, Clear below closes and deletes the directory file
    // created here.
    FDirectoryStream = CreateTempFile("rsd", FCacheDirectory);
    FDirectoryFileName = FDirectoryStream->FileName();
    try {
        FPageStream = CreateTempFile("rsp", FCacheDirectory);
    } catch (...) {
        Clear();
        throw;
    }
    FPageFileName = FPageStream->FileName();
    FHighestPageNo = 0;
    FCount = 0;
    FFirstEntries.clear();
    // Writes the header with highest page 0 so the directory file is valid before its first entry.
    WriteHeader();
}

void TppPageCacheFile::WriteHeader() {
    uint8_t header[kDirectoryOffset];
    PutInt32(header, FHighestPageNo);
    FDirectoryStream->SetPosition(0);
    WriteExactly(*FDirectoryStream, header, sizeof header);
}

void TppPageCacheFile::AddPage(TppPage& page) {
    if (page.FCalculation)
        return;
    if (FFinalPagesOnly && !page.FFinal)
        return;
    // The first final page discards every non-final page cached so far.
    if (page.FFinal && FContainsIncompletePages)
        Clear();
    OpenStreams();
    if (!page.FFinal)
        FContainsIncompletePages = true;

    // Pages are only ever appended: the new page starts at the page file's current size.
    const int64_t position = FPageStream->Size();
    uint8_t entry[kPageEntrySize] = {};
    PutInt64(entry, position);
    PutInt32(entry + 8, page.FAbsolutePageNo);
    FDirectoryStream->SetPosition(kDirectoryOffset + int64_t(FCount) * kPageEntrySize);
    WriteExactly(*FDirectoryStream, entry, sizeof entry);
    // The header is rewritten only when the highest page number rises, not for every page.
    if (page.FAbsolutePageNo > FHighestPageNo) {
        FHighestPageNo = page.FAbsolutePageNo;
        WriteHeader();
    }
    FPageStream->SetPosition(position);
    WriteComponentToStream(*FPageStream, page);
    // try_emplace keeps the earliest entry for a page number, so a later copy of the same page is
    // stored in both files but never read back.
    FFirstEntries.try_emplace(page.FAbsolutePageNo, TDirectoryEntry{position, FCount});
    ++FCount;
    if (page.FLastPage) {
        FLastPageCached = true;
        FReportCompleted = true;
    }
}

int64_t TppPageCacheFile::FindPagePosition(int32_t pageNo, int32_t* entryIndex) {
    if (!FDirectoryStream || pageNo < 1 || pageNo > FHighestPageNo)
        return -1;
    const auto it = FFirstEntries.find(pageNo);
    if (it == FFirstEntries.end())
        return -1;
    const int64_t position = it->second.Position;
    // A stored position at or beyond the page file's end is treated as not cached.
    if (position < 0 || position >= FPageStream->Size())
        return -1;
    if (entryIndex)
        *entryIndex = it->second.Index;
    return position;
}

std::unique_ptr<TppPage> TppPageCacheFile::GetPageForPageNo(int32_t pageNo) {
    const int64_t position = FindPagePosition(pageNo);
    if (position < 0)
        return nullptr;
    auto page = std::make_unique<TppPage>();
    FPageStream->SetPosition(position);
    ReadComponentFromStream(*FPageStream, *page);
    return page;
}

bool TppPageCacheFile::GetPagesForRequest(TppPageRequest& request,
                                          std::vector<std::unique_ptr<TppPage>>& pages) {
    using enum TppPageSettingType;
    auto take = [&](int32_t pageNo) {
        std::unique_ptr<TppPage> page = GetPageForPageNo(pageNo);
        const bool found = page != nullptr;
        if (found)
            pages.push_back(std::move(page));
        return found;
    };
    switch (request.FPageSetting) {
    case psAll: {
        bool last = false;
        for (int32_t n = 1; n <= FHighestPageNo; ++n)
            if (take(n))
                last = last || pages.back()->FLastPage;
        // Gaps are skipped, but the request counts as fully served only when the report is
        // completed and one of the taken pages is flagged as the last page.
        return FReportCompleted && last;
    }
    case psPageList: {
        auto& lines = request.FPageList.Lines();
        // Lines are consumed from the front while each page is found, so the list keeps only what
        // is still missing; a non-numeric line becomes 0, which is never found, and stops the
        // loop.
        while (!lines.empty() && take(int32_t(StrToIntDef(lines.front(), 0))))
            lines.erase(lines.begin());
        return lines.empty();
    }
    case psSinglePage:
        return take(request.FPageRequested);
    case psFirstPage:
        return take(1);
    case psLastPage:
        return take(FHighestPageNo) && pages.back()->FLastPage;
    case psIncremental: {
        const int32_t first = request.FPageRequested;
        // Computed in 64 bits so a large increment cannot overflow. Example: first 5, increment 3
        // gives last 7; if 5 and 6 are cached but 7 is not, the request moves to 7 and false is
        // returned.
        const int64_t last = int64_t(first) + request.FPageIncrement - 1;
        int32_t n = first;
        for (; n <= last; ++n) {
            if (!take(n))
                break;
            if (pages.back()->FLastPage)
                return true;
        }
        if (n > last)
            return true;
        request.FPageRequested = n;
        return false;
    }
    default:
        return false;
    }
}

void TppPageCacheFile::ClearFromPageNo(int32_t pageNo) {
    // Cutting before page 1 or below leaves nothing, so the whole cache is dropped.
    if (pageNo <= 1) {
        Clear();
        return;
    }
    int32_t index = 0;
    const int64_t position = FindPagePosition(pageNo, &index);
    if (position < 0)
        return;
    // Both files are cut at the first entry of the page, which also drops every page cached after
    // it, whatever its number.
    Truncate(*FPageStream, position);
    Truncate(*FDirectoryStream, kDirectoryOffset + int64_t(index) * kPageEntrySize);
    FCount = index;
    std::erase_if(FFirstEntries,
                  [index](const auto& entry) { return entry.second.Index >= index; });
    FHighestPageNo = pageNo - 1;
    WriteHeader();
    FLastPageCached = false;
    FReportCompleted = false;
}

void TppPageCacheFile::Clear() {
    // The streams are closed before their files are removed by name; a failed remove is ignored.
    FDirectoryStream.reset();
    FPageStream.reset();
    for (const std::string* name : {&FDirectoryFileName, &FPageFileName})
        if (!name->empty())
            std::remove(name->c_str());
    FDirectoryFileName.clear();
    FPageFileName.clear();
    FHighestPageNo = 0;
    FCount = 0;
    FFirstEntries.clear();
    FContainsIncompletePages = false;
    FLastPageCached = false;
    FReportCompleted = false;
}

} // namespace korvex
