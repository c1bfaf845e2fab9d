/*
 * Implements ReadArchivePages with a single reader. The page count is read first and the head is
 * reported; then either one request covers all pages or each range gets its own page-list request.
 */
#include "app/inspection_runs.h"

#include "model/page.h"

#include <algorithm>

namespace korvex {

void ReadArchivePages(const std::string& fileName, const TPageSelection& selection,
                      const std::function<void(const TArchiveHead& head)>& onHead,
                      const std::function<void(TppPage& page)>& onPage) {
    TppArchiveReader reader;
    reader.SetArchiveFileName(fileName);
    // The page setup is initialised before the count is read, so pages arrive with the print job's
    // setup.
    reader.InitializePrinterSetup();
    const int32_t pageCount = reader.ArchivePageCount();
    if (onHead)
        onHead(TArchiveHead{fileName, reader.ArchiveFormat(), pageCount});
    // onHead is optional, but onPage is called without a check, so it must be set.
    reader.OnReceivePage = [&](TppPage& page) { onPage(page); };

    TppPageRequest request;
    if (selection.empty()) {
        request.FPageSetting = TppPageSettingType::psAll;
        reader.RequestPage(request);
        return;
    }
    // One page list per range, cut at the last page.
    request.FPageSetting = TppPageSettingType::psPageList;
    for (const TPageRange& range : selection) {
        // Ranges that start past the last page are skipped, and each range's end is clamped. For
        // example, 1-2000000000 on a 12-page archive requests pages 1 to 12.
        if (range.First > pageCount)
            continue;
        request.FPageList.Clear();
        for (int32_t n = range.First; n <= std::min(range.Last, pageCount); ++n)
            request.FPageList.Add(std::to_string(n));
        reader.RequestPage(request);
    }
}

} // namespace korvex
