#pragma once

#include "archive/archive_reader.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The runs behind the inspection commands: an archive's pages read one at a time, for a
// description, a text listing or pictures of the pages.

namespace korvex {

class TppPage;

// A run of page numbers, both ends included.
struct TPageRange {
    int32_t First = 1;
    int32_t Last = 1;
    bool operator==(const TPageRange&) const = default;
};
// The pages asked for, in the order asked; empty means every page.
using TPageSelection = std::vector<TPageRange>;

// What is known of an archive before its first page is read.
struct TArchiveHead {
    std::string FileName;
    TppArchiveFormat Format = TppArchiveFormat::afRAF64;
    int32_t PageCount = 0;
};

// Opens one archive as a print job does (its page setup taken from the first page), tells
// `onHead`, then serves the selected pages in the order asked to `onPage`, one at a time: only
// one page is ever held, and a range such as 1-2000000000 costs no more than the pages that
// exist. Raises the reader's errors (EPrintError with the system's message for a file that
// cannot be opened, the object stream's errors for a page that cannot be decoded).
void ReadArchivePages(const std::string& fileName, const TPageSelection& selection,
                      const std::function<void(const TArchiveHead& head)>& onHead,
                      const std::function<void(TppPage& page)>& onPage);

} // namespace korvex
