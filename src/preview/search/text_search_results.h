#pragma once

#include "stream/idents.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korvex {

// One hit. For text FOccuranceIndex is the 1-based number of the hit within its wrapped line
// and FLineNumber that line (1 for single-line text); for rich text the index counts from 0
// within the command and the line is 0. FLeft/FTop (microns) only order the hits of a page.
class TppTextSearchOccurrence {
public:
    // The reading-order key: the last 8 digits of FTop, zero-padded, then those of FLeft.
    std::string SortKey() const;

    int32_t FOccuranceIndex = 0;
    int32_t FDrawCommandIndex = 0;
    int32_t FLeft = 0;
    int32_t FTop = 0;
    int32_t FStartCharPosition = 0;
    int32_t FLineNumber = 0;
    // The marked command's colours, -1 until a mark was made; the system window colour is
    // kept as white.
    TColor FOriginalBackgroundColor = -1;
    TColor FOriginalTextColor = -1;
    // Rich text only: the hit's length in characters.
    int32_t FLength = 0;
};

// The hits of one page, in reading order. Owns its occurrences.
class TppTextSearchPage {
public:
    explicit TppTextSearchPage(int32_t pageNo) : FPageNo(pageNo) {}

    int32_t PageNo() const { return FPageNo; }
    int32_t Count() const { return int32_t(FOccurrences.size()); }
    TppTextSearchOccurrence& Occurrence(int32_t index) { return *FOccurrences.at(size_t(index)); }
    const TppTextSearchOccurrence& Occurrence(int32_t index) const {
        return *FOccurrences.at(size_t(index));
    }
    void Add(std::unique_ptr<TppTextSearchOccurrence> occurrence);
    // Orders the hits by their sort keys (stable for equal keys).
    void Sort();

private:
    int32_t FPageNo;
    std::vector<std::unique_ptr<TppTextSearchOccurrence>> FOccurrences;
};

// The pages with hits, in the order they were searched, and the current hit. Steps report
// false when there is no hit to go to; the current hit stays then.
class TppTextSearchPageList {
public:
    int32_t Count() const { return int32_t(FPages.size()); }
    TppTextSearchPage& Page(int32_t index) { return *FPages.at(size_t(index)); }
    const TppTextSearchPage& Page(int32_t index) const { return *FPages.at(size_t(index)); }
    // The list entry of an absolute page number, or null.
    TppTextSearchPage* FindPage(int32_t pageNo);
    void Add(std::unique_ptr<TppTextSearchPage> page);
    void Clear();

    int32_t TotalCount() const { return FTotalCount; }
    bool Empty() const { return FPages.empty(); }
    int32_t CurrentPageIndex() const { return FCurrentPageIndex; }
    int32_t CurrentOccurrenceIndex() const { return FCurrentOccurrenceIndex; }
    TppTextSearchPage* CurrentPage();
    TppTextSearchOccurrence* CurrentOccurrence();
    // The overall index of the current hit (0-based), -1 without one.
    int32_t CurrentSearchIndex() const;

    bool First();
    bool Next();
    bool Prior();
    bool Last();
    // Makes the index-th hit overall current; raises ESearchError when there are fewer.
    void ResetSearchIndex(int32_t index);
    // Makes the first hit of an absolute page current; raises ESearchError when the page has
    // no entry.
    void GotoPage(int32_t pageNo);
    // Whether the current hit is the last one found.
    bool AtLast() const;

private:
    std::vector<std::unique_ptr<TppTextSearchPage>> FPages;
    int32_t FCurrentPageIndex = -1;
    int32_t FCurrentOccurrenceIndex = -1;
    int32_t FTotalCount = 0;
};

} // namespace korvex
