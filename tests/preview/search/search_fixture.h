/*
 * Builds finished report pages in memory for the text search tests and serves them through a fake
 * viewer. SearchPage makes an A4 page with no margins, AddText and AddRichText append draw
 * commands to it, and FillReport fills a TFakeViewer's Pages with numbered pages, some of them
 * holding a search word. The viewer exposes only the first Generated pages; GenerateMore and
 * LastPage raise that count and tally the requests, so a test can check how far a search made the
 * report grow. PageFromCache hands out a copy of a page rather than the stored one.
 */
#pragma once

// Pages built in memory and a viewer that serves them as the screen device's cache would.

#include "preview/search/text_search_engine.h"

#include "app/startup.h"
#include "render/page_model.h"
#include "richtext/draw_rich_text.h"
#include "richtext/rich_document.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvex::test {

// Sizes are in microns, so 210000 x 297000 is A4. A pageCount of 0 leaves the count unknown and
// never marks the page as last; with pageCount 5, only page 5 gets FLastPage.
inline std::unique_ptr<TppPage> SearchPage(int32_t pageNo, int32_t pageCount = 0) {
    auto page = std::make_unique<TppPage>();
    TppPageDef& def = page->PrinterSetup().PageDefRef();
    def.FmmWidth = 210000;
    def.FmmHeight = 297000;
    def.FmmMarginLeft = def.FmmMarginTop = def.FmmMarginRight = def.FmmMarginBottom = 0;
    page->FFinal = true;
    page->FAbsolutePageNo = pageNo;
    page->FAbsolutePageCount = pageCount;
    page->FLastPage = pageCount > 0 && pageNo == pageCount;
    return page;
}

// The defaults place a 120 x 6 mm box 20 mm from the top left. The returned reference lets a test
// change the command after it is on the page, as the line height test does with word wrap.
inline TppDrawText& AddText(TppPage& page, const std::string& text, int32_t left = 20000,
                            int32_t top = 20000, int32_t width = 120000, int32_t height = 6000) {
    auto command = std::make_unique<TppDrawText>();
    command->SetBounds(left, top, width, height);
    command->SetText(text);
    command->FTransparent = true;
    command->FFont.FName = "Arial";
    command->FFont.FSize = 12;
    return static_cast<TppDrawText&>(*page.AddDrawCommand(std::move(command)));
}

// start and end give the character range of the document that this command draws; the box is
// always 150 x 30 mm at 20 mm from the left.
inline TppDrawRichText& AddRichText(TppPage& page, const std::string& rtf, int32_t start,
                                    int32_t end, int32_t top = 60000) {
    auto command = std::make_unique<TppDrawRichText>();
    command->SetBounds(20000, top, 150000, 30000);
    command->SetRTFText(rtf);
    command->FStartCharPos = start;
    command->FEndCharPos = end;
    return static_cast<TppDrawRichText&>(*page.AddDrawCommand(std::move(command)));
}

// Serves pages 1..generated of a report of `total` pages; GenerateMore adds `step` pages, as
// the screen device's next request would.
class TFakeViewer final : public TppTextSearchViewer {
public:
    // Index is page number minus 1; it holds every page, whether or not it counts as generated
    // yet.
    std::vector<std::unique_ptr<TppPage>> Pages; // the whole report
    // Starts at 0, so nothing is served from the cache until GenerateMore or LastPage runs.
    int32_t Generated = 0;
    int32_t Step = 10;
    int32_t Current = 1;
    int32_t GenerateRequests = 0;
    int32_t LastPageRequests = 0;
    // Each page number passed to RefreshPage, in call order and with repeats.
    std::vector<int32_t> Refreshed;

    int32_t CurrentPageNo() override { return Current; }
    void GotoPage(int32_t pageNo) override {
        // With nothing generated the upper bound is held at 1, which keeps std::clamp's low <=
        // high precondition.
        Current = std::clamp(pageNo, 1, std::max(1, Generated));
    }
    std::unique_ptr<TppPage> PageFromCache(int32_t pageNo) override {
        if (pageNo < 1 || pageNo > Generated)
            return nullptr;
        auto copy = std::make_unique<TppPage>();
        // Assign into a fresh page, so whatever the search does to the copy leaves Pages
        // untouched.
        copy->Assign(*Pages[size_t(pageNo - 1)]);
        return copy;
    }
    int32_t PagesGenerated() override { return Generated; }
    // Also true for an empty Pages, where Generated stays 0.
    bool LastPageGenerated() override { return Generated == int32_t(Pages.size()); }
    double Scale() override { return 1.0; }
    int32_t PixelsPerInch() override { return 96; }
    void GenerateMore() override {
        ++GenerateRequests;
        // With Step 10 on a 25-page report, calls give 10, 20, 25 and then stay at 25 while still
        // counting requests.
        Generated = std::min<int32_t>(Generated + Step, int32_t(Pages.size()));
    }
    void LastPage() override {
        ++LastPageRequests;
        Generated = int32_t(Pages.size());
    }
    void RefreshPage(int32_t pageNo) override { Refreshed.push_back(pageNo); }
    std::vector<int32_t> VisiblePages() override { return {Current}; }
    void ScrollToMark(int32_t, int32_t) override {}
    void ProcessMessages() override {
        if (OnProcessMessages)
            OnProcessMessages();
    }
    // Lets a test act in the middle of a search, whenever the engine yields; left empty,
    // ProcessMessages does nothing.
    std::function<void()> OnProcessMessages;
};

// A report of `count` pages, "Seite n" on each, with `word` added on the listed pages.
inline void FillReport(TFakeViewer& viewer, int32_t count, const std::vector<int32_t>& hits,
                       const std::string& word) {
    // Called before any page is built.
    InitializeKorvex();
    for (int32_t n = 1; n <= count; ++n) {
        auto page = SearchPage(n, count);
        AddText(*page, "Seite " + std::to_string(n));
        if (std::find(hits.begin(), hits.end(), n) != hits.end())
            AddText(*page, "Schülerin " + word, 20000, 40000);
        viewer.Pages.push_back(std::move(page));
    }
}

} // namespace korvex::test
