/*
 * Keeps the hits of a text search grouped by page, with a cursor over them. Each page owns its
 * occurrences and orders them by a text key built from their top and left positions. The list owns
 * the pages, keeps a running total of hits, and holds a current position made of a page index and
 * an occurrence index, both -1 while there is none. First, Next, Prior, Last, ResetSearchIndex and
 * GotoPage move that position, CurrentPage and CurrentOccurrence read it, and Clear returns to the
 * empty state.
 */
#include "preview/search/text_search_results.h"

#include "platform/core/errors.h"
#include "platform/core/text.h"

#include <algorithm>
#include <cstdio>

namespace korvex {

namespace {

// The last 8 decimal digits of a value, zero-padded (a negative value keeps its sign in
// front, as a decimal conversion writes it, and so sorts before every positive one).
std::string EightDigits(int32_t value) {
    // The magnitude is taken in 64 bits so that the smallest int32_t can be negated. Only the last
    // 8 digits are kept and the rest is padded, so each key part is 8 characters long and string
    // order follows numeric order for non-negative values: 1234 gives "00001234" and 123456789
    // gives "23456789".
    std::string digits = std::to_string(value < 0 ? -int64_t(value) : int64_t(value));
    if (digits.size() > 8)
        digits.erase(0, digits.size() - 8);
    digits.insert(0, 8 - digits.size(), '0');
    // For a negative value the first padded digit gives way to the sign, which keeps the length at
    // 8: -5 gives "-0000005".
    return value < 0 ? "-" + digits.substr(1) : digits;
}

} // namespace

std::string TppTextSearchOccurrence::SortKey() const {
    // Top comes first, so hits sort by row and then by column: top 1234 and left 56 give
    // "0000123400000056".
    return EightDigits(FTop) + EightDigits(FLeft);
}

void TppTextSearchPage::Add(std::unique_ptr<TppTextSearchOccurrence> occurrence) {
    FOccurrences.push_back(std::move(occurrence));
}

void TppTextSearchPage::Sort() {
    // The stable sort keeps the insertion order of hits with equal keys; each comparison builds
    // both keys anew.
    std::stable_sort(FOccurrences.begin(), FOccurrences.end(),
                     [](const auto& a, const auto& b) { return a->SortKey() < b->SortKey(); });
}

TppTextSearchPage* TppTextSearchPageList::FindPage(int32_t pageNo) {
    for (auto& page : FPages)
        if (page->PageNo() == pageNo)
            return page.get();
    return nullptr;
}

void TppTextSearchPageList::Add(std::unique_ptr<TppTextSearchPage> page) {
    // The total counts the page's hits at the moment it is added, so a page is filled before it is
    // handed to the list.
    FTotalCount += page->Count();
    FPages.push_back(std::move(page));
}

void TppTextSearchPageList::Clear() {
    FPages.clear();
    FTotalCount = 0;
    // -1 in both indexes means no current hit, which CurrentPage, CurrentOccurrence and
    // CurrentSearchIndex report as null or -1.
    FCurrentPageIndex = -1;
    FCurrentOccurrenceIndex = -1;
}

TppTextSearchPage* TppTextSearchPageList::CurrentPage() {
    if (FCurrentPageIndex < 0 || FCurrentPageIndex >= Count())
        return nullptr;
    return FPages[size_t(FCurrentPageIndex)].get();
}

TppTextSearchOccurrence* TppTextSearchPageList::CurrentOccurrence() {
    TppTextSearchPage* page = CurrentPage();
    if (!page || FCurrentOccurrenceIndex < 0 || FCurrentOccurrenceIndex >= page->Count())
        return nullptr;
    return &page->Occurrence(FCurrentOccurrenceIndex);
}

int32_t TppTextSearchPageList::CurrentSearchIndex() const {
    if (FCurrentPageIndex < 0 || FCurrentPageIndex >= Count())
        return -1;
    int32_t index = 0;
    for (int32_t i = 0; i < FCurrentPageIndex; ++i)
        index += FPages[size_t(i)]->Count();
    // The hits of all earlier pages are summed: with pages of 3 and 2 hits, page index 1 and
    // occurrence 1 give 3 + 1 = 4.
    return index + FCurrentOccurrenceIndex;
}

bool TppTextSearchPageList::First() {
    if (FPages.empty())
        return false;
    FCurrentPageIndex = 0;
    FCurrentOccurrenceIndex = 0;
    return true;
}

bool TppTextSearchPageList::Next() {
    TppTextSearchPage* page = CurrentPage();
    // Without a current hit, Next starts at the first hit.
    if (!page)
        return First();
    if (FCurrentOccurrenceIndex + 1 < page->Count()) {
        ++FCurrentOccurrenceIndex;
        return true;
    }
    // At the end of a page it moves to the first hit of the next entry; at the last hit of the
    // last page nothing changes and false comes back.
    if (FCurrentPageIndex + 1 < Count()) {
        ++FCurrentPageIndex;
        FCurrentOccurrenceIndex = 0;
        return true;
    }
    return false;
}

bool TppTextSearchPageList::Prior() {
    if (!CurrentPage())
        return false;
    if (FCurrentOccurrenceIndex > 0) {
        --FCurrentOccurrenceIndex;
        return true;
    }
    if (FCurrentPageIndex > 0) {
        --FCurrentPageIndex;
        // Stepping back across a page lands on that page's last hit.
        FCurrentOccurrenceIndex = CurrentPage()->Count() - 1;
        return true;
    }
    return false;
}

bool TppTextSearchPageList::Last() {
    if (FPages.empty())
        return false;
    FCurrentPageIndex = Count() - 1;
    FCurrentOccurrenceIndex = CurrentPage()->Count() - 1;
    return true;
}

bool TppTextSearchPageList::AtLast() const {
    // An empty list counts as being at its end.
    if (FPages.empty())
        return true;
    return FCurrentPageIndex == Count() - 1 &&
           FCurrentOccurrenceIndex == FPages.back()->Count() - 1;
}

void TppTextSearchPageList::ResetSearchIndex(int32_t index) {
    // Example with page counts 3 and 2 and index 4: 4 is not below 3, so 1 remains; 1 is below 2,
    // giving page index 1 and occurrence 1. A negative index, or one at least the total, reaches
    // the throw with the position unchanged.
    int32_t remaining = index;
    if (index >= 0) {
        for (int32_t i = 0; i < Count(); ++i) {
            const int32_t count = FPages[size_t(i)]->Count();
            if (remaining < count) {
                FCurrentPageIndex = i;
                FCurrentOccurrenceIndex = remaining;
                return;
            }
            remaining -= count;
        }
    }
    throw ESearchError("TppTextSearchPageList.ResetSearchIndex: Cannot find the search index in "
                       "the page range: " +
                       IntToStr(index));
}

void TppTextSearchPageList::GotoPage(int32_t pageNo) {
    // The first entry with that page number wins.
    for (int32_t i = 0; i < Count(); ++i) {
        if (FPages[size_t(i)]->PageNo() == pageNo) {
            FCurrentPageIndex = i;
            FCurrentOccurrenceIndex = 0;
            return;
        }
    }
    throw ESearchError("TppTextSearchPageList.GotoPage: Cannot find the page number " +
                       IntToStr(pageNo));
}

} // namespace korvex
