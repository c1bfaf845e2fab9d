#pragma once

#include "preview/search/text_search_highlighter.h"
#include "preview/search/text_search_results.h"
#include "preview/search/text_search_settings.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace korvex {

class RasterCanvas;
class TppPage;

// What the search needs of the viewer and its screen device. Page numbers are absolute.
class TppTextSearchViewer {
public:
    virtual ~TppTextSearchViewer() = default;
    virtual int32_t CurrentPageNo() = 0;
    virtual void GotoPage(int32_t pageNo) = 0;
    // A page read from the page cache (owned by the caller), or null when it is not there.
    virtual std::unique_ptr<TppPage> PageFromCache(int32_t pageNo) = 0;
    virtual int32_t PagesGenerated() = 0;
    virtual bool LastPageGenerated() = 0;
    virtual double Scale() = 0;
    virtual int32_t PixelsPerInch() = 0;
    // Makes the device generate further pages (the view moves to the last generated page);
    // the search hears of them through GenerationComplete.
    virtual void GenerateMore() = 0;
    // Makes the device generate all pages and show the last one.
    virtual void LastPage() = 0;
    // Draws a page again, with the marks the search lays over it.
    virtual void RefreshPage(int32_t pageNo) = 0;
    virtual std::vector<int32_t> VisiblePages() = 0;
    // Scrolls so that a position of a page (microns from its top) is in view.
    virtual void ScrollToMark(int32_t pageNo, int32_t topMicrons) = 0;
    // Lets pending window messages through (a cancel among them).
    virtual void ProcessMessages() {}
};

// The search over the pages of the screen device's cache, the hits found, stepping through
// them and the marks on the pages shown. Everything runs on the user-interface thread; the
// loops let window messages through between pages and commands and stop at the next check
// once CancelSearch was called.
class TppTextSearchCustomEngine {
public:
    TppTextSearchCustomEngine();
    virtual ~TppTextSearchCustomEngine();
    TppTextSearchCustomEngine(const TppTextSearchCustomEngine&) = delete;
    TppTextSearchCustomEngine& operator=(const TppTextSearchCustomEngine&) = delete;

    virtual std::string Description() const = 0;

    void SetViewer(TppTextSearchViewer* viewer) { FViewer = viewer; }
    TppTextSearchViewer* Viewer() const { return FViewer; }
    void SetTextSearchSettings(const TppTextSearchSettings* settings) { FSettings = settings; }
    // The first page searched.
    int32_t StartingPage = 1;

    // Searches the generated pages from the starting page (reset: anew, else on from the
    // highest page searched) and goes to the chosen page. Raises ESearchError without a viewer.
    void Search(const std::string& text, bool reset = true);
    // Searches one page; true when it has hits. A page already in the result list is not
    // searched again. Needs no viewer (the command line uses it on its own).
    bool SearchPage(const TppPage& page, const std::string& text);
    // Marks the page's hits (all with ShowAll, else the current one) and draws it again.
    void HighlightPage(int32_t pageNo);
    void EraseHighlights();
    // Drops marks and results.
    void Reset();
    void ResetSearchIndex(int32_t index);
    bool FirstDrawCommand();
    bool PriorDrawCommand();
    bool NextDrawCommand();
    bool LastDrawCommand();
    void GoToPage(int32_t pageNo);
    int32_t GetTotalFound() const { return FPageList.TotalCount(); }
    int32_t GetCurrentSearchIndex() const { return FPageList.CurrentSearchIndex(); }
    int32_t GetCurrentPageNo();
    void CancelSearch();
    bool Cancelled() const { return FCancelled; }
    // Searches the pages after the last hit found until the next hit; false when none.
    bool NavigateForwardToNextOccurrence(const std::string& text);
    // Searches every remaining page and selects the last hit.
    bool NavigateForwardToLastOccurrence(const std::string& text);
    // A page jump beyond the pages searched: the pages before it are searched first.
    void BeforePageJump(int32_t pageNo);
    // The screen device finished generating pages: a step that waited for more pages goes on.
    void GenerationComplete();
    bool WaitingForPages() const { return FPendingStep != TPendingStep::psNone; }

    TppTextSearchPageList& PageList() { return FPageList; }
    int32_t HighestPageSearched() const { return FHighestPageSearched; }
    bool AllPagesSearched();
    const std::string& SearchText() const { return FSearchText; }

    // Lays the marks of a page over a copy of it that is about to be drawn; they are made anew
    // for each drawing, at the zoom of that drawing.
    void ApplyMarks(TppPage& page);
    int32_t MarkCount() const { return int32_t(FMarks.size()); }

    // A page was searched and added to the result list.
    std::function<void()> OnPageSearched;
    // A step that waited for pages has selected its hit.
    std::function<void()> OnStepComplete;

protected:
    virtual bool SearchesRichText() const { return false; }

private:
    enum class TPendingStep { psNone, psNext, psLast, psSearch };
    struct TMark {
        int32_t PageNo = 0;
        int32_t DrawCommandIndex = 0;
        TppTextSearchOccurrence* Occurrence = nullptr;
        TppTextSearchDrawCommandHighlighter* Highlighter = nullptr;
    };
    TppTextSearchMarkContext MarkContext();
    void SearchPages(int32_t firstPage);
    // Shows the current hit: the viewer goes to its page, which is then marked.
    void ShowCurrent();
    bool Matchable(const TppDrawCommand& command) const;
    void CheckCancel();

    TppTextSearchViewer* FViewer = nullptr;
    const TppTextSearchSettings* FSettings = nullptr;
    TppTextSearchSettings FDefaultSettings;
    TppTextSearchPageList FPageList;
    std::string FSearchText;
    std::u16string FSearchText16;
    int32_t FHighestPageSearched = 0;
    bool FLastPageSearched = false;
    std::atomic<bool> FCancelled{false};
    std::vector<TMark> FMarks;
    std::unique_ptr<RasterCanvas> FScratchCanvas;
    TPendingStep FPendingStep = TPendingStep::psNone;
    int32_t FPendingFrom = 0;
};

// Text commands only ("Standard Search").
class TppTextSearchEngine : public TppTextSearchCustomEngine {
public:
    std::string Description() const override { return "Standard Search"; }
};

// Text and rich text ("Full Search"), the engine the preview uses.
class TppTextSearchRichTextEngine : public TppTextSearchEngine {
public:
    std::string Description() const override { return "Full Search"; }

protected:
    bool SearchesRichText() const override { return true; }
};

// Engines by description.
class TppTextSearchEngineRegistry {
public:
    using TFactory = std::function<std::unique_ptr<TppTextSearchCustomEngine>()>;
    static TppTextSearchEngineRegistry& Instance();
    void Register(const std::string& description, TFactory factory);
    void Clear() { FEngines.clear(); }
    // The engine of that description, else "Full Search"; raises ESearchError when neither
    // is registered.
    std::unique_ptr<TppTextSearchCustomEngine> CreateEngine(const std::string& description) const;
    std::vector<std::string> Descriptions() const;

private:
    std::vector<std::pair<std::string, TFactory>> FEngines;
};

// The one toolbox class (its operations are all class operations).
class TppTextSearchToolboxRegistry {
public:
    static TppTextSearchToolboxRegistry& Instance();
    void Register(const std::string& className) { FClassName = className; }
    const std::string& ToolboxClassName() const { return FClassName; }

private:
    std::string FClassName;
};

// Fills the search's registries, in their fixed order: engines, highlighters, toolbox. The
// search bar class is registered by the front end that has one.
void RegisterTextSearch();

} // namespace korvex
