/*
 * Drives the search bar TppCustomSearchPreview the way a user would: TBar builds a report on a
 * fake viewer, wires settings, viewer and an error sink and calls BeforePreview, and its Search
 * types a text into the edit and performs saSearch. The tests then read the status text, the
 * enable states and captions of the buttons, the viewer's current page and the engine's result and
 * marks. Each option is set on the bar and followed by MenuChanged before the search runs.
 */
#include "preview/search/text_search_preview.h"

#include "search_fixture.h"

#include <gtest/gtest.h>

namespace korvex::test {
namespace {

// A bar on a fake viewer with the report's pages, shown, with the given text in its edit.
struct TBar {
    TFakeViewer Viewer;
    TppTextSearchSettings Settings;
    TppCustomSearchPreview Bar;
    // Messages the bar passes to OnShowError, collected so a test can check that none occurred.
    std::vector<std::string> Errors;

    // A negative generated count means all pages are generated; every page listed in hits holds
    // "Lena Schmidt".
    TBar(int32_t pages, const std::vector<int32_t>& hits, int32_t generated = -1) {
        FillReport(Viewer, pages, hits, "Lena Schmidt");
        Viewer.Generated = generated < 0 ? pages : generated;
        Settings.SetVisible(true);
        Bar.SetTextSearchSettings(&Settings);
        Bar.SetViewer(&Viewer);
        Bar.OnShowError = [this](const std::string& message) { Errors.push_back(message); };
        Bar.BeforePreview();
    }
    // Mimics typing into the edit and pressing the search button.
    void Search(const std::string& text) {
        Bar.EditText = text;
        Bar.PerformAction(TppTextSearchAction::saSearch);
    }
};

// A fresh bar is enabled with the placeholder text, shows no status, and enables neither a step
// button nor the done button.
TEST(SearchBar, StartsWithTheDefaultTextAndNoStatus) {
    TBar bar(3, {2});
    EXPECT_TRUE(bar.Bar.Enabled());
    EXPECT_EQ(bar.Bar.EditText, "<Suchtext>");
    EXPECT_EQ(bar.Bar.StatusText(), "");
    const TppTextSearchControlStates states = bar.Bar.ControlStates();
    EXPECT_FALSE(states.First || states.Prior || states.Next || states.Last || states.Done);
    EXPECT_EQ(states.DoneCaption, "Fertig");
    EXPECT_EQ(states.DoneHint, "Suche löschen");
}

// PageShown is the viewer page after the search; Status is the expected status text.
struct TFirstHitCase {
    const char* Name;
    bool FromCurrentPage;
    int32_t PageShown;
    const char* Status;
};

class SearchBarFirstHit : public ::testing::TestWithParam<TFirstHitCase> {};

// Hits on pages 2 and 5 with the viewer on page 3.
TEST_P(SearchBarFirstHit, ShowsTheFirstHitOfTheResult) {
    const TFirstHitCase& c = GetParam();
    TBar bar(6, {2, 5});
    bar.Viewer.Current = 3;
    // From page 3 the hit on page 2 is skipped, so the status counts only one hit.
    bar.Bar.FromCurrentPageChecked = c.FromCurrentPage;
    bar.Bar.MenuChanged();
    bar.Search("schmidt");
    EXPECT_EQ(bar.Viewer.Current, c.PageShown);
    EXPECT_EQ(bar.Bar.StatusText(), c.Status);
    EXPECT_EQ(bar.Bar.SearchIndex(), 0);
    // Without Show All only the current hit carries a mark.
    EXPECT_EQ(bar.Bar.Engine()->MarkCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    TextSearch, SearchBarFirstHit,
    ::testing::Values(TFirstHitCase{"FromFirstPage", false, 2, "Gefunden 1 von 2"},
                      TFirstHitCase{"FromCurrentPage", true, 5, "Gefunden 1 von 1"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(SearchBar, StatusNamesMorePagesAndTheOptionsInForce) {
    struct TCase {
        const char* Name;
        bool ShowAll, CaseSensitive, WholeWord;
        int32_t Generated;
        const char* Status;
    };
    // Each option in force follows the count after a gap of ten spaces.
    const std::string gap(10, ' ');
    // With 4 of 6 pages generated only the hits on pages 1 and 3 are counted and "...mehr..." is
    // appended; Show All drops the "1 von" part and gives the plain total.
    const TCase cases[] = {
        {"AllPagesPlain", false, false, false, 6, "Gefunden 1 von 3"},
        {"MorePagesToCome", false, false, false, 4, "Gefunden 1 von 2...mehr..."},
        {"ShowAllCountsOnly", true, false, false, 6, "Gefunden 3          Zeige alle"},
        {"CaseAndWord", false, true, true, 6,
         "Gefunden 1 von 3          Groß-/Kleinschreibung beachten          Ganzes Wort"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TBar bar(6, {1, 3, 5}, c.Generated);
        bar.Bar.ShowAllChecked = c.ShowAll;
        bar.Bar.CaseSensitiveChecked = c.CaseSensitive;
        bar.Bar.WholeWordChecked = c.WholeWord;
        bar.Bar.MenuChanged();
        bar.Search("Schmidt");
        EXPECT_EQ(bar.Bar.StatusText(), c.Status);
    }
}

TEST(SearchBar, StepButtonsFollowTheCurrentHit) {
    // Hits on pages 1, 3 and 5: First and Prior are off on the first hit, Next and Last on the
    // last, and Done is on while a result exists.
    TBar bar(6, {1, 3, 5});
    bar.Search("lena");
    auto enabled = [&] {
        const TppTextSearchControlStates s = bar.Bar.ControlStates();
        return std::vector<bool>{s.First, s.Prior, s.Next, s.Last, s.Done};
    };
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, true, true, true}));
    bar.Bar.PerformAction(TppTextSearchAction::saNext);
    EXPECT_EQ(bar.Bar.StatusText(), "Gefunden 2 von 3");
    EXPECT_EQ(bar.Viewer.Current, 3);
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true, true, true}));
    bar.Bar.PerformAction(TppTextSearchAction::saLast);
    EXPECT_EQ(bar.Bar.StatusText(), "Gefunden 3 von 3");
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, false, false, true}));
    bar.Bar.PerformAction(TppTextSearchAction::saFirst);
    EXPECT_EQ(bar.Viewer.Current, 1);
    // Nothing found: only the search button stays.
    bar.Search("Niemand");
    // An empty result still gets a status, with both counts 0.
    EXPECT_EQ(bar.Bar.StatusText(), "Gefunden 0 von 0");
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false, false, false}));
}

TEST(SearchBar, ClosingTheBarRemovesTheMarksAndEndsTheSearch) {
    TBar bar(6, {2, 5});
    bar.Search("lena");
    ASSERT_EQ(bar.Bar.Engine()->MarkCount(), 1);
    // Only refreshes caused by closing are seen; page 2 holds the marked hit and must be redrawn
    // without it.
    bar.Viewer.Refreshed.clear();
    bar.Bar.ToggleSearch();
    EXPECT_FALSE(bar.Bar.Enabled());
    EXPECT_FALSE(bar.Settings.Visible());
    EXPECT_EQ(bar.Bar.Engine()->MarkCount(), 0);
    EXPECT_EQ(bar.Bar.Engine()->GetTotalFound(), 0);
    EXPECT_EQ(bar.Bar.StatusText(), "Textsuche beendet");
    EXPECT_NE(std::find(bar.Viewer.Refreshed.begin(), bar.Viewer.Refreshed.end(), 2),
              bar.Viewer.Refreshed.end());
    // Reopening enables the bar again with an empty status.
    bar.Bar.ToggleSearch();
    EXPECT_TRUE(bar.Bar.Enabled());
    EXPECT_EQ(bar.Bar.StatusText(), "");
}

// While an action runs only a clear gets through: a second search started from inside the
// running one is ignored, the done button's clear stops it.
TEST(SearchBar, OnlyClearEntersARunningAction) {
    TBar bar(40, {2, 30});
    bool busyCaptionSeen = false;
    int nested = 0;
    // Called from inside the running search: on the second call the done button reads "Abbrechen"
    // and a nested search with another text is tried; on the fifth the clear action is performed.
    bar.Viewer.OnProcessMessages = [&] {
        if (++nested == 2) {
            busyCaptionSeen = bar.Bar.ControlStates().DoneCaption == "Abbrechen";
            bar.Bar.EditText = "Seite";
            bar.Bar.PerformAction(TppTextSearchAction::saSearch);
        }
        if (nested == 5)
            bar.Bar.PerformAction(TppTextSearchAction::saClear);
    };
    bar.Search("lena");
    EXPECT_TRUE(busyCaptionSeen);
    // No sixth call comes, so the clear ended the loop; the nested search was ignored and reported
    // no error.
    EXPECT_EQ(nested, 5);
    // The stopped action ends with the search reset.
    EXPECT_FALSE(bar.Bar.ActiveSearch());
    EXPECT_EQ(bar.Bar.StatusText(), "");
    EXPECT_EQ(bar.Bar.Engine()->GetTotalFound(), 0);
    EXPECT_EQ(bar.Bar.ControlStates().DoneCaption, "Fertig");
    EXPECT_TRUE(bar.Errors.empty());
}

// Nothing in the pages generated so far: the bar asks for more and searches them when they
// arrive.
TEST(SearchBar, SearchGoesOnIntoPagesGeneratedLater) {
    // Only 10 of 60 pages exist and the hit is on page 45, so the first search finds nothing and
    // asks the viewer for more pages once.
    TBar bar(60, {45}, 10);
    bar.Search("lena");
    EXPECT_EQ(bar.Bar.Engine()->GetTotalFound(), 0);
    EXPECT_EQ(bar.Viewer.GenerateRequests, 1);
    int rounds = 0;
    // Each GenerationComplete lets the bar search the newly made pages; the loop stops at the
    // first hit, when all pages exist, or after 20 rounds.
    while (bar.Viewer.Generated < 60 && bar.Bar.Engine()->GetTotalFound() == 0 && rounds++ < 20)
        bar.Bar.GenerationComplete();
    EXPECT_EQ(bar.Bar.Engine()->GetTotalFound(), 1);
    EXPECT_EQ(bar.Viewer.Current, 45);
    // The hit is shown with "...mehr..." in the status, as in the MorePagesToCome case.
    EXPECT_EQ(bar.Bar.StatusText(), "Gefunden 1 von 1...mehr...");
}

TEST(SearchBar, SameTextAgainShowsTheFirstHitWithoutSearchingAnew) {
    TBar bar(6, {2, 5});
    bar.Search("lena");
    bar.Bar.PerformAction(TppTextSearchAction::saNext);
    ASSERT_EQ(bar.Viewer.Current, 5);
    // The occurrence of the second hit, kept to compare against after the repeated search.
    TppTextSearchOccurrence* before = bar.Bar.Engine()->PageList().CurrentOccurrence();
    bar.Search("lena");
    EXPECT_EQ(bar.Viewer.Current, 2);
    EXPECT_EQ(bar.Bar.SearchIndex(), 0);
    // The same result list: its occurrences were not made again.
    bar.Bar.PerformAction(TppTextSearchAction::saNext);
    // Pointer equality shows that the repeat kept the old result list rather than searching anew.
    EXPECT_EQ(bar.Bar.Engine()->PageList().CurrentOccurrence(), before);
}

} // namespace
} // namespace korvex::test
