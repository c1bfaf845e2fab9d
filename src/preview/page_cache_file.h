#pragma once

#include "output/page_request.h"

#include "platform/core/streams.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace korvex {

class TppPage;

// Finished pages kept on disk in two temporary files, so that memory does not grow with the
// number of pages of a report:
//
//   directory file ("rsd..."): 4 bytes highest page number (int32 LE), then one 16-byte entry
//                              per cached page in the order cached: 8 bytes position in the page
//                              file (int64 LE), 4 bytes absolute page number (int32 LE), 4 zero
//                              bytes;
//   page file ("rsp..."):      the pages one after another, each as a component stream of the
//                              page with its draw commands.
//
// The files are created on the first added page in the temporary folder and deleted by Clear
// and by the destructor. Used on one thread at a time (the threaded cache holds its lock).
class TppPageCacheFile {
public:
    // A cache in temporary mode; an empty directory means the system's temporary folder.
    explicit TppPageCacheFile(std::string directory = {});
    ~TppPageCacheFile();
    TppPageCacheFile(const TppPageCacheFile&) = delete;
    TppPageCacheFile& operator=(const TppPageCacheFile&) = delete;

    bool FinalPagesOnly() const { return FFinalPagesOnly; }
    void SetFinalPagesOnly(bool value) { FFinalPagesOnly = value; }
    bool ReportCompleted() const { return FReportCompleted; }

    // Stores a copy of the page. Calculation pages are ignored, non-final ones too when only
    // final pages are kept; the first final page after non-final ones empties the cache first.
    // A short write raises EWriteError "Stream-Schreibfehler".
    void AddPage(TppPage& page);
    // A new page object owned by the caller, or null when page n is not cached.
    std::unique_ptr<TppPage> GetPageForPageNo(int32_t pageNo);
    // Pages of a request as far as they are cached; true when the request is fully served.
    // For psIncremental the request's next page moves to the first missing page.
    bool GetPagesForRequest(TppPageRequest& request, std::vector<std::unique_ptr<TppPage>>& pages);
    // Cuts the cache before page n: the pages 1 to n - 1 remain.
    void ClearFromPageNo(int32_t pageNo);
    // Empties the cache and deletes both files.
    void Clear();

    int32_t Count() const { return FCount; }
    int32_t HighestPageNo() const { return FHighestPageNo; }
    bool LastPageCached() const { return FLastPageCached; }
    bool Active() const { return FDirectoryStream != nullptr; }
    const std::string& DirectoryFileName() const { return FDirectoryFileName; }
    const std::string& PageFileName() const { return FPageFileName; }

    static constexpr int32_t kPageEntrySize = 16;
    static constexpr int32_t kDirectoryOffset = 4;

private:
    void OpenStreams();
    void WriteHeader();
    // The page file position of page n, or -1.
    int64_t FindPagePosition(int32_t pageNo, int32_t* entryIndex = nullptr);

    std::string FCacheDirectory;
    std::unique_ptr<TFileStream> FDirectoryStream;
    std::unique_ptr<TFileStream> FPageStream;
    std::string FDirectoryFileName;
    std::string FPageFileName;
    int32_t FHighestPageNo = 0;
    int32_t FCount = 0;
    // The directory's first entry for each page number, kept in memory so that reading a page
    // does not scan the directory file entry by entry.
    struct TDirectoryEntry {
        int64_t Position = 0;
        int32_t Index = 0;
    };
    std::unordered_map<int32_t, TDirectoryEntry> FFirstEntries;
    bool FFinalPagesOnly = true;
    bool FContainsIncompletePages = false;
    bool FLastPageCached = false;
    bool FReportCompleted = false;
};

} // namespace korvex
