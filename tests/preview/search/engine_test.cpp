/*
 * Checks the text search engines at three levels: single pages built with the fixture's AddText
 * and AddRichText, where hit numbering, character offsets, line numbers and reading order are
 * asserted; the engine and highlighter registries; and whole reports on a TFakeViewer, where
 * Search, the First/Next/Prior/Last steps, generation of further pages on demand, page jumps and
 * cancelling are driven. Each test builds its own page or viewer and its own engine.
 */
#include "preview/search/text_search_engine.h"

#include "search_fixture.h"

#include "platform/core/errors.h"

#include <gtest/gtest.h>

namespace korvex::test {
namespace {

// Lists the page number of each entry in the engine's page list, in list order, so a test can
// compare the pages that got hits against an expected vector.
std::vector<int32_t> PagesWithHits(TppTextSearchCustomEngine& engine) {
    std::vector<int32_t> pages;
    for (int32_t i = 0; i < engine.PageList().Count(); ++i)
        pages.push_back(engine.PageList().Page(i).PageNo());
    return pages;
}

TEST(TextSearchEngine, TwoHitsOnOneLineAreNumberedAndSortedLeftToRight) {
    InitializeKorvex();
    auto page = SearchPage(1);
    AddText(*page, "Anna", 20000, 50000);
    AddText(*page, "Meier Meier", 60000, 20000);
    TppTextSearchRichTextEngine engine;
    // A lower-case term finds "Meier", so matching ignores case unless an option says otherwise.
    ASSERT_TRUE(engine.SearchPage(*page, "meier"));
    const TppTextSearchPage& found = *engine.PageList().FindPage(1);
    ASSERT_EQ(found.Count(), 2);
    EXPECT_EQ(found.Occurrence(0).FOccuranceIndex, 1);
    EXPECT_EQ(found.Occurrence(1).FOccuranceIndex, 2);
    // Plain-text positions count from 1: the hits start at offsets 0 and 6 of "Meier Meier",
    // giving 1 and 7.
    EXPECT_EQ(found.Occurrence(0).FStartCharPosition, 1);
    EXPECT_EQ(found.Occurrence(1).FStartCharPosition, 7);
    // Command 0 is "Anna", so both hits belong to command index 1.
    EXPECT_EQ(found.Occurrence(0).FDrawCommandIndex, 1);
    EXPECT_LT(found.Occurrence(0).FLeft, found.Occurrence(1).FLeft);
    // The total counts hits over all searched pages, here the two on page 1.
    EXPECT_EQ(engine.GetTotalFound(), 2);
}

TEST(TextSearchEngine, WrappedLinesGiveTheirLineAndCharacterOffset) {
    InitializeKorvex();
    auto page = SearchPage(1);
    // The command's own text is empty and word wrap is on, so every hit comes from the lines in
    // FWrappedText.
    TppDrawText& memo = AddText(*page, "", 20000, 20000, 120000, 30000);
    memo.FWordWrap = true;
    for (const char* line : {"Lena ist eine", "fleißige Schülerin,$\xC2\xB6", "fleißig im Sport."})
        memo.FWrappedText.Add(line);
    TppTextSearchEngine engine;
    // The term also matches inside "fleißige", so by default a hit need not be a whole word.
    ASSERT_TRUE(engine.SearchPage(*page, "fleißig"));
    const TppTextSearchPage& found = *engine.PageList().FindPage(1);
    ASSERT_EQ(found.Count(), 2);
    // Line 2 starts after the 13 characters of line 1; line 3 after 13 + 19 (without the
    // paragraph mark).
    EXPECT_EQ(found.Occurrence(0).FLineNumber, 2);
    EXPECT_EQ(found.Occurrence(0).FStartCharPosition, 14);
    EXPECT_EQ(found.Occurrence(1).FLineNumber, 3);
    EXPECT_EQ(found.Occurrence(1).FStartCharPosition, 33);
    EXPECT_GT(found.Occurrence(1).FTop, found.Occurrence(0).FTop);
    EXPECT_GT(found.Occurrence(0).FTop, memo.Top());
}

// Top and left are each zero-padded to eight digits and joined, so string order equals
// top-then-left order; a value wider than eight digits keeps only its last eight, as 123456789
// gives 23456789.
TEST(TextSearchEngine, SortKeyIsTopThenLeftInEightDigitsEach) {
    struct TCase {
        int32_t Top, Left;
        const char* Key;
    };
    for (const TCase c :
         {TCase{123, 45, "0000012300000045"}, TCase{123456789, 7, "2345678900000007"},
          TCase{0, 99999999, "0000000099999999"}}) {
        TppTextSearchOccurrence occurrence;
        occurrence.FTop = c.Top;
        occurrence.FLeft = c.Left;
        EXPECT_EQ(occurrence.SortKey(), c.Key);
    }
}

// Commands are added as 0, 1, 2 but the hits come back as 2, 1, 0: command 2 has the smallest
// fourth argument (10000), and commands 1 and 0 share 80000 and are split by the third, 20000
// before 100000, which matches the top-then-left sort key.
TEST(TextSearchEngine, HitsInReadingOrderRegardlessOfCommandOrder) {
    InitializeKorvex();
    auto page = SearchPage(1);
    AddText(*page, "Note: Mathe", 100000, 80000);
    AddText(*page, "Mathe", 20000, 80000);
    AddText(*page, "Mathe oben", 150000, 10000);
    TppTextSearchEngine engine;
    ASSERT_TRUE(engine.SearchPage(*page, "mathe"));
    const TppTextSearchPage& found = *engine.PageList().FindPage(1);
    ASSERT_EQ(found.Count(), 3);
    EXPECT_EQ(found.Occurrence(0).FDrawCommandIndex, 2);
    EXPECT_EQ(found.Occurrence(1).FDrawCommandIndex, 1);
    EXPECT_EQ(found.Occurrence(2).FDrawCommandIndex, 0);
}

// Calc and Variable commands are searchable while shapes are not; Calc shares the very same
// highlighter object as Text, a selection highlighter, and rich text gets the rich-text
// highlighter.
TEST(TextSearchEngine, DescendantsOfTextAreSearchedAndShapesAreNot) {
    InitializeKorvex();
    auto& registry = TppTextSearchDrawCommandHighlightRegistry::Instance();
    EXPECT_TRUE(registry.Searchable(TppDrawCalc::StaticClassInfo()));
    EXPECT_TRUE(registry.Searchable(TppDrawVariable::StaticClassInfo()));
    EXPECT_FALSE(registry.Searchable(TppDrawShape::StaticClassInfo()));
    EXPECT_NE(dynamic_cast<TppTextSearchSelectionHighlighter*>(
                  registry.HighlighterFor(TppDrawCalc::StaticClassInfo())),
              nullptr);
    EXPECT_EQ(registry.HighlighterFor(TppDrawCalc::StaticClassInfo()),
              registry.HighlighterFor(TppDrawText::StaticClassInfo()));
    EXPECT_NE(dynamic_cast<TppTextSearchRichTextHighlighter*>(
                  registry.HighlighterFor(TppDrawRichText::StaticClassInfo())),
              nullptr);
}

TEST(TextSearchEngine, StandardSearchLeavesRichTextAndFullSearchFindsIt) {
    InitializeKorvex();
    auto page = SearchPage(1);
    AddRichText(*page, R"({\rtf1 Bemerkung: Lena hilft gern.})", 0, 30);
    TppTextSearchEngine standard;
    TppTextSearchRichTextEngine full;
    EXPECT_FALSE(standard.SearchPage(*page, "Lena"));
    ASSERT_TRUE(full.SearchPage(*page, "Lena"));
    const TppTextSearchOccurrence& hit = full.PageList().FindPage(1)->Occurrence(0);
    EXPECT_EQ(hit.FStartCharPosition, 11);
    EXPECT_EQ(hit.FLineNumber, 0);
    EXPECT_EQ(hit.FOccuranceIndex, 0);
}

// The shared registry turns an unknown description into the "Full Search" engine; a registry
// constructed here has no such fallback, so the same name throws an ESearchError that names it.
TEST(TextSearchEngine, RegistryFallsBackToFullSearchAndNamesAMissingEngine) {
    InitializeKorvex();
    auto& registry = TppTextSearchEngineRegistry::Instance();
    EXPECT_EQ(registry.CreateEngine("Standard Search")->Description(), "Standard Search");
    EXPECT_EQ(registry.CreateEngine("Unbekannt")->Description(), "Full Search");
    TppTextSearchEngineRegistry empty;
    try {
        empty.CreateEngine("Unbekannt");
        FAIL() << "no error";
    } catch (const ESearchError& e) {
        EXPECT_STREQ(e.what(), "TppCustomSearchPreview.CreateSearchEngine: Text search engine not "
                               "found in registry: Unbekannt");
    }
}

// With no viewer set, Search throws, and ResetSearchIndex throws for an index outside the still
// empty result, quoting that index in the message.
TEST(TextSearchEngine, SearchWithoutViewerAndBadIndexAreSearchErrors) {
    TppTextSearchEngine engine;
    try {
        engine.Search("x");
        FAIL() << "no error";
    } catch (const ESearchError& e) {
        EXPECT_STREQ(e.what(), "TppTextSearchCustomEngine.Search: Must assign a non-nil viewer "
                               "from the device in order to search.");
    }
    try {
        engine.ResetSearchIndex(3);
        FAIL() << "no error";
    } catch (const ESearchError& e) {
        EXPECT_STREQ(e.what(), "TppTextSearchPageList.ResetSearchIndex: Cannot find the search "
                               "index in the page range: 3");
    }
}

// One start mode: the pages expected to hold hits, the viewer page right after Search, and the
// page after FirstDrawCommand.
struct TStartCase {
    const char* Name;
    bool FromCurrentPage;
    std::vector<int32_t> PagesFound;
    int32_t PageShownByEngine;
    int32_t PageOfFirstHit;
};

class SearchStart : public ::testing::TestWithParam<TStartCase> {};

// Hits on pages 2 and 5, the viewer on page 3.
TEST_P(SearchStart, StartsAtPageOneOrTheCurrentPage) {
    const TStartCase& c = GetParam();
    TFakeViewer viewer;
    FillReport(viewer, 6, {2, 5}, "Lena");
    viewer.Generated = 6;
    viewer.Current = 3;
    TppTextSearchRichTextEngine engine;
    engine.SetViewer(&viewer);
    // Starting from the current page 3 skips page 2, so only page 5 is found; starting from page 1
    // finds both.
    engine.StartingPage = c.FromCurrentPage ? viewer.CurrentPageNo() : 1;
    engine.Search("lena");
    EXPECT_EQ(PagesWithHits(engine), c.PagesFound);
    // In both modes Search leaves the viewer on page 5, and only FirstDrawCommand moves it to the
    // first hit.
    EXPECT_EQ(viewer.Current, c.PageShownByEngine);
    ASSERT_TRUE(engine.FirstDrawCommand());
    EXPECT_EQ(viewer.Current, c.PageOfFirstHit);
    // The first hit has search index 0, and with all six pages generated AllPagesSearched holds.
    EXPECT_EQ(engine.GetCurrentSearchIndex(), 0);
    EXPECT_TRUE(engine.AllPagesSearched());
}

INSTANTIATE_TEST_SUITE_P(TextSearch, SearchStart,
                         ::testing::Values(TStartCase{"FromFirstPage", false, {2, 5}, 5, 2},
                                           TStartCase{"FromCurrentPage", true, {5}, 5, 5}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(TextSearchEngine, StepsAcrossPagesAndStopsAtTheEnds) {
    TFakeViewer viewer;
    // Each hit page holds "Lena Lena", so pages 2, 5 and 7 give six hits, indexed 0 to 5 across
    // pages in page order.
    FillReport(viewer, 8, {2, 5, 7}, "Lena Lena");
    viewer.Generated = 8;
    TppTextSearchRichTextEngine engine;
    engine.SetViewer(&viewer);
    engine.Search("lena");
    ASSERT_EQ(engine.GetTotalFound(), 6);
    ASSERT_TRUE(engine.FirstDrawCommand());
    std::vector<std::pair<int32_t, int32_t>> visited = {
        {viewer.Current, engine.GetCurrentSearchIndex()}};
    // NextDrawCommand returns false once the last hit is current, which ends the loop.
    while (engine.NextDrawCommand())
        visited.emplace_back(viewer.Current, engine.GetCurrentSearchIndex());
    const std::vector<std::pair<int32_t, int32_t>> expected = {{2, 0}, {2, 1}, {5, 2},
                                                               {5, 3}, {7, 4}, {7, 5}};
    EXPECT_EQ(visited, expected);
    // Prior from index 5 reaches 4, and a second Prior reaches 3, which is still on page 5.
    ASSERT_TRUE(engine.PriorDrawCommand());
    EXPECT_EQ(engine.GetCurrentSearchIndex(), 4);
    ASSERT_TRUE(engine.PriorDrawCommand());
    EXPECT_EQ(viewer.Current, 5);
    ASSERT_TRUE(engine.LastDrawCommand());
    EXPECT_EQ(engine.GetCurrentSearchIndex(), 5);
    // After a reset to index 0, Prior finds nothing before the first hit and leaves the index
    // unchanged.
    engine.ResetSearchIndex(0);
    EXPECT_FALSE(engine.PriorDrawCommand());
    EXPECT_EQ(engine.GetCurrentSearchIndex(), 0);
}

// Only 10 of 300 pages are generated: next on the last known hit has more pages generated and
// goes on with the next hit, far beyond them.
TEST(TextSearchEngine, NextOnTheLastKnownHitGeneratesMorePages) {
    // Hits on pages 5 and 150 of 300, but only pages 1 to 10 exist, so the first Search counts
    // just the hit on page 5.
    TFakeViewer viewer;
    FillReport(viewer, 300, {5, 150}, "Lena");
    viewer.Generated = 10;
    TppTextSearchRichTextEngine engine;
    engine.SetViewer(&viewer);
    engine.Search("lena");
    ASSERT_EQ(engine.GetTotalFound(), 1);
    ASSERT_TRUE(engine.FirstDrawCommand());
    EXPECT_FALSE(engine.AllPagesSearched());
    bool stepped = false;
    // OnStepComplete reports the end of a step that had to wait for generation.
    engine.OnStepComplete = [&] { stepped = true; };
    // NextDrawCommand returns true at once; the step itself finishes only after the viewer has
    // made the pages up to the next hit.
    ASSERT_TRUE(engine.NextDrawCommand());
    int rounds = 0;
    // Each GenerationComplete stands for the viewer finishing a batch; the 100-round cap stops the
    // test if the engine never stops waiting.
    while (engine.WaitingForPages() && rounds++ < 100)
        engine.GenerationComplete();
    EXPECT_TRUE(stepped);
    EXPECT_EQ(viewer.Current, 150);
    EXPECT_EQ(engine.GetCurrentSearchIndex(), 1);
    EXPECT_EQ(engine.GetTotalFound(), 2);
    // Generation stops at the hit's page 150, and the 140 pages beyond the first 10 took at least
    // 14 requests.
    EXPECT_EQ(viewer.Generated, 150);
    EXPECT_GE(viewer.GenerateRequests, 14);
}

TEST(TextSearchEngine, LastBeforeAllPagesAreGeneratedWaitsForTheLastPage) {
    TFakeViewer viewer;
    // Hits on pages 5, 150 and 299, with only 10 pages generated when LastDrawCommand is called.
    FillReport(viewer, 300, {5, 150, 299}, "Lena");
    viewer.Generated = 10;
    TppTextSearchRichTextEngine engine;
    engine.SetViewer(&viewer);
    engine.Search("lena");
    ASSERT_TRUE(engine.FirstDrawCommand());
    ASSERT_TRUE(engine.LastDrawCommand());
    // Last asks the viewer once for the last page and waits; one GenerationComplete then lands on
    // the third hit, index 2.
    EXPECT_EQ(viewer.LastPageRequests, 1);
    ASSERT_TRUE(engine.WaitingForPages());
    engine.GenerationComplete();
    EXPECT_FALSE(engine.WaitingForPages());
    EXPECT_EQ(viewer.Current, 299);
    EXPECT_EQ(engine.GetCurrentSearchIndex(), 2);
    EXPECT_TRUE(engine.AllPagesSearched());
}

TEST(TextSearchEngine, JumpBeyondTheSearchedPagesSearchesThePagesBefore) {
    TFakeViewer viewer;
    FillReport(viewer, 40, {3, 12, 25}, "Lena");
    viewer.Generated = 10;
    TppTextSearchRichTextEngine engine;
    engine.SetViewer(&viewer);
    engine.Search("lena");
    ASSERT_TRUE(engine.FirstDrawCommand());
    // All 40 pages become available and the viewer stands on page 10 before the jump to page 30.
    viewer.Generated = 40;
    viewer.Current = 10;
    // The jump first searches the pages before its target, so page 25 joins the list and page 29
    // becomes the highest searched, while the current hit stays at index 0.
    engine.BeforePageJump(30);
    EXPECT_EQ(PagesWithHits(engine), (std::vector<int32_t>{3, 12, 25}));
    EXPECT_EQ(engine.HighestPageSearched(), 29);
    EXPECT_EQ(engine.GetCurrentSearchIndex(), 0);
}

TEST(TextSearchEngine, CancelStopsThePageLoopAtItsNextCheck) {
    TFakeViewer viewer;
    FillReport(viewer, 50, {2, 40}, "Lena");
    viewer.Generated = 50;
    TppTextSearchRichTextEngine engine;
    engine.SetViewer(&viewer);
    int pagesDone = 0;
    // OnProcessMessages runs during the page loop; its third call cancels the search.
    viewer.OnProcessMessages = [&] {
        if (++pagesDone == 3)
            engine.CancelSearch();
    };
    engine.Search("lena");
    EXPECT_TRUE(engine.Cancelled());
    // No fourth call follows, so the loop stops at its first check after the cancel, and the
    // cancelled search leaves no hits and no marks.
    EXPECT_EQ(pagesDone, 3);
    EXPECT_EQ(engine.GetTotalFound(), 0);
    EXPECT_EQ(engine.MarkCount(), 0);
}

} // namespace
} // namespace korvex::test
