/*
 * Searches the text of cached preview pages for a string, keeps the hits of each page in a result
 * list, steps through them and lays highlight marks over pages as they are drawn. Search and
 * SearchPages walk the viewer's cached pages through SearchPage, which matches text and rich-text
 * draw commands and records occurrences. Stepping methods move the list's current hit, and
 * ShowCurrent moves the viewer and calls HighlightPage. A step that needs pages not yet generated
 * stores a pending step and asks the viewer for pages, and GenerationComplete resumes it. Marks
 * keep pointers into the result list and are remade by ApplyMarks for every drawing.
 */
#include "preview/search/text_search_engine.h"

#include "preview/search/text_search_toolbox.h"

#include "render/page_model.h"
#include "richtext/draw_rich_text.h"
#include "richtext/rich_document.h"

#include "platform/canvas/raster_canvas.h"
#include "platform/core/errors.h"
#include "platform/core/text.h"
#include "resources/messages.h"

#include <algorithm>

namespace korvex {

namespace {

constexpr std::string_view kEndOfParagraph = "$\xC2\xB6";

// Searches again from the start after each erase, so every kEndOfParagraph in the line is removed,
// including one formed by joining the text around an erased one.
std::string WithoutEndOfParagraph(std::string line) {
    for (size_t pos; (pos = line.find(kEndOfParagraph)) != std::string::npos;)
        line.erase(pos, kEndOfParagraph.size());
    return line;
}

} // namespace

TppTextSearchSettings::TppTextSearchSettings() {
    // Loads DefaultString at construction, so it is filled before any language change is reported.
    LanguageChanged();
}

void TppTextSearchSettings::SetSearchWhenPreview(bool value) {
    FSearchWhenPreview = value;
    // Turning the option on forces FVisible on; turning it off leaves FVisible as it was.
    if (value)
        FVisible = true;
}

void TppTextSearchSettings::LanguageChanged() {
    DefaultString = ppLoadStr(1069);
}

// ---- engine -------------------------------------------------------------------------------

TppTextSearchCustomEngine::TppTextSearchCustomEngine() = default;
TppTextSearchCustomEngine::~TppTextSearchCustomEngine() = default;

TppTextSearchMarkContext TppTextSearchCustomEngine::MarkContext() {
    // Without assigned settings, the engine's own default settings decide whole-word and case
    // matching.
    const TppTextSearchSettings& settings = FSettings ? *FSettings : FDefaultSettings;
    TppTextSearchMarkContext context;
    // Without a viewer the context falls back to 96 pixels per inch and a scale of 1.0.
    context.PixelsPerInch = FViewer ? FViewer->PixelsPerInch() : 96;
    context.Scale = FViewer ? FViewer->Scale() : 1.0;
    if (context.Scale <= 0)
        context.Scale = 1.0;
    // The 1×1 scratch canvas is kept between calls and rebuilt only when the resolution changes,
    // so a context's ScratchCanvas pointer stays valid until a later call with another resolution
    // replaces it.
    if (!FScratchCanvas || FScratchCanvas->DeviceCaps().PixelsPerInchY != context.PixelsPerInch)
        FScratchCanvas =
            std::make_unique<RasterCanvas>(1, 1, context.PixelsPerInch, context.PixelsPerInch);
    context.ScratchCanvas = FScratchCanvas.get();
    context.WholeWord = settings.WholeWord ? TppWholeWord::wwOn : TppWholeWord::wwOff;
    context.CaseSensitive =
        settings.CaseSensitive ? TppCaseSensitive::csOn : TppCaseSensitive::csOff;
    return context;
}

bool TppTextSearchCustomEngine::Matchable(const TppDrawCommand& command) const {
    // The highlight registry is checked first, so a command type without a registered highlighter
    // is never matched, even if it is text.
    if (!TppTextSearchDrawCommandHighlightRegistry::Instance().Searchable(command.ClassInfo()))
        return false;
    if (dynamic_cast<const TppDrawRichText*>(&command))
        return SearchesRichText();
    return dynamic_cast<const TppDrawText*>(&command) != nullptr;
}

void TppTextSearchCustomEngine::CheckCancel() {
    // A cancel handled among these messages sets FCancelled, which the search loops test before
    // their next page or command.
    if (FViewer)
        FViewer->ProcessMessages();
}

bool TppTextSearchCustomEngine::SearchPage(const TppPage& page, const std::string& text) {
    const int32_t pageNo = page.FAbsolutePageNo;
    // A page already in the result list returns true at once, without changing the highest page
    // searched.
    if (FPageList.FindPage(pageNo))
        return true;
    // The highest page and the last-page flag are recorded even when the page turns out to have no
    // hits.
    FHighestPageSearched = std::max(FHighestPageSearched, pageNo);
    if (page.FLastPage)
        FLastPageSearched = true;
    // The UTF-16 copy is rebuilt only when the text changed or the copy is empty.
    if (text != FSearchText || FSearchText16.empty()) {
        FSearchText = text;
        FSearchText16 = Utf8ToUtf16(text);
    }
    // An empty search text finds nothing, but the page still counts as searched.
    if (FSearchText16.empty())
        return false;
    const TppTextSearchMarkContext context = MarkContext();
    auto found = std::make_unique<TppTextSearchPage>(pageNo);
    for (int i = 0; i < page.GetDrawCommandCount() && !FCancelled; ++i) {
        const TppDrawCommand& command = *page.GetDrawCommandForIndex(i);
        if (!Matchable(command))
            continue;
        if (auto* rich = dynamic_cast<const TppDrawRichText*>(&command)) {
            // Computed in 64 bits so that subtracting two 32-bit positions cannot overflow; ranges
            // of one character or fewer are skipped.
            const int64_t length = int64_t(rich->FEndCharPos) - rich->FStartCharPos;
            if (length <= 1)
                continue;
            TRichDocument document;
            try {
                document = rich->LoadDocument();
            } catch (const std::exception&) {
                continue; // RTF that cannot be read has no text to find
            }
            const TppRichTextFindOptions options{context.WholeWord, context.CaseSensitive};
            std::vector<TppTextSearchOccurrence*> hits;
            int32_t from = std::max(0, rich->FStartCharPos);
            const int32_t end = rich->FEndCharPos;
            while (from < end && !FCancelled) {
                // The remaining count is end - from; a negative result means no further hit in the
                // range.
                const int32_t at = TppTextSearchToolbox::SearchRichText(document, FSearchText16,
                                                                        options, end - from, from);
                if (at < 0)
                    break;
                auto occurrence = std::make_unique<TppTextSearchOccurrence>();
                occurrence->FOccuranceIndex = int32_t(hits.size());
                occurrence->FDrawCommandIndex = i;
                occurrence->FLineNumber = 0;
                occurrence->FStartCharPosition = at;
                occurrence->FLength = int32_t(FSearchText16.size());
                occurrence->FTop = command.Top();
                // Hits of one command get lefts that differ by their index, so each hit of a
                // command has its own left.
                occurrence->FLeft = command.Left() + int32_t(hits.size());
                hits.push_back(occurrence.get());
                found->Add(std::move(occurrence));
                // The next search starts one character past this hit's start, so a hit overlapping
                // it can still be found.
                from = at + 1;
            }
            if (hits.size() >= 2) {
                // The command's height is shared out evenly: a height of 1000 with 4 hits gives a
                // step of 250 and tops at +0, +250, +500 and +750.
                const int32_t step = command.Height() / int32_t(hits.size());
                for (size_t h = 0; h < hits.size(); ++h)
                    hits[h]->FTop = command.Top() + step * int32_t(h);
            }
            continue;
        }
        // Safe to cast only because Matchable admits no other non-rich command type than
        // TppDrawText.
        const auto& drawText = static_cast<const TppDrawText&>(command);
        std::vector<std::string> lines;
        if (drawText.IsMultiLine()) {
            for (const std::string& line : drawText.FWrappedText.Lines())
                lines.push_back(WithoutEndOfParagraph(line));
        } else {
            lines.push_back(drawText.GetText());
        }
        // Measured once, on the first hit; a single-line command gets 0, so all its hits share the
        // command's top.
        int32_t lineHeight = -1; // measured on the first hit of a multi-line text
        int32_t lineOffset = 0;
        for (size_t lineIndex = 0; lineIndex < lines.size() && !FCancelled; ++lineIndex) {
            const std::u16string line = Utf8ToUtf16(lines[lineIndex]);
            int32_t occurrenceIndex = 0;
            int32_t position = 0; // sum of the hit positions found so far in the line
            while (size_t(position) < line.size()) {
                const int32_t at = TppTextSearchToolbox::SearchLine(
                    std::u16string_view(line).substr(size_t(position)), FSearchText16,
                    context.WholeWord, context.CaseSensitive);
                // SearchLine returns a position relative to the view it is given, and 0 for no
                // hit; returns of 3 and then 5 put the hits at 3 and 8.
                if (at == 0)
                    break;
                position += at;
                ++occurrenceIndex;
                if (lineHeight < 0)
                    lineHeight = lines.size() > 1
                                     ? TppTextSearchToolbox::CalculateLineHeight(
                                           drawText, *context.ScratchCanvas, context.Scale)
                                     : 0;
                auto occurrence = std::make_unique<TppTextSearchOccurrence>();
                occurrence->FOccuranceIndex = occurrenceIndex;
                occurrence->FDrawCommandIndex = i;
                occurrence->FLineNumber = int32_t(lineIndex) + 1;
                // lineOffset adds the UTF-16 lengths of earlier lines: lines of 10 and 12 units
                // with a hit at 4 in the second give 14.
                occurrence->FStartCharPosition = lineOffset + position;
                occurrence->FTop = command.Top() + int32_t(lineIndex) * lineHeight;
                occurrence->FLeft = command.Left() + occurrenceIndex;
                found->Add(std::move(occurrence));
            }
            lineOffset += int32_t(line.size());
        }
    }
    // A page without hits is not added to the list, and OnPageSearched is not raised for it.
    if (found->Count() == 0)
        return false;
    found->Sort();
    FPageList.Add(std::move(found));
    if (OnPageSearched)
        OnPageSearched();
    return true;
}

bool TppTextSearchCustomEngine::AllPagesSearched() {
    // All pages count as searched once the last page was searched, or once generation is finished
    // and the highest page searched reaches the number of pages generated.
    if (FLastPageSearched)
        return true;
    return FViewer && FViewer->LastPageGenerated() &&
           FHighestPageSearched >= FViewer->PagesGenerated();
}

void TppTextSearchCustomEngine::SearchPages(int32_t firstPage) {
    // Starts at page 1 at the earliest and stops at a cancel, after the last page, or at the first
    // page missing from the cache.
    for (int32_t pageNo = std::max(1, firstPage); !FCancelled && !FLastPageSearched; ++pageNo) {
        std::unique_ptr<TppPage> page = FViewer->PageFromCache(pageNo);
        if (!page)
            break;
        SearchPage(*page, FSearchText);
        CheckCancel();
    }
}

void TppTextSearchCustomEngine::Search(const std::string& text, bool reset) {
    if (!FViewer)
        throw ESearchError("TppTextSearchCustomEngine.Search: Must assign a non-nil viewer from "
                           "the device in order to search.");
    FCancelled = false;
    FSearchText = text;
    FSearchText16 = Utf8ToUtf16(text);
    // With reset the search starts again from StartingPage; without it, it goes on from the page
    // after the highest one searched.
    int32_t first = StartingPage;
    if (reset) {
        Reset();
        FCancelled = false;
    } else {
        first = std::max(first, FHighestPageSearched + 1);
    }
    SearchPages(first);
    // With no hit, or after a cancel, the viewer stays where it is.
    if (FPageList.Empty() || FCancelled)
        return;
    // The page chosen: the first with a hit from the current page on, else the last before it.
    const int32_t current = FViewer->CurrentPageNo();
    int32_t chosen = -1;
    // With hits on pages 2, 5 and 9, a current page of 6 chooses 9, and a current page of 10 finds
    // none and falls back to 9.
    for (int32_t i = 0; i < FPageList.Count() && chosen < 0; ++i)
        if (FPageList.Page(i).PageNo() >= current)
            chosen = i;
    if (chosen < 0)
        chosen = FPageList.Count() - 1;
    // Only the list's current page is set here; no marks are drawn until a stepping method calls
    // ShowCurrent.
    FPageList.GotoPage(FPageList.Page(chosen).PageNo());
    if (FPageList.Page(chosen).PageNo() != current)
        FViewer->GotoPage(FPageList.Page(chosen).PageNo());
}

void TppTextSearchCustomEngine::Reset() {
    // Marks hold pointers to occurrences in the page list, so they are dropped before the list is
    // cleared.
    EraseHighlights();
    FPageList.Clear();
    FHighestPageSearched = 0;
    FLastPageSearched = false;
    FPendingStep = TPendingStep::psNone;
}

void TppTextSearchCustomEngine::CancelSearch() {
    // FCancelled stays set after the reset, so running loops stop; only the next Search clears it.
    FCancelled = true;
    Reset();
}

int32_t TppTextSearchCustomEngine::GetCurrentPageNo() {
    TppTextSearchPage* page = FPageList.CurrentPage();
    // 0 stands for no current page.
    return page ? page->PageNo() : 0;
}

void TppTextSearchCustomEngine::ResetSearchIndex(int32_t index) {
    FPageList.ResetSearchIndex(index);
}

void TppTextSearchCustomEngine::GoToPage(int32_t pageNo) {
    FPageList.GotoPage(pageNo);
    ShowCurrent();
}

void TppTextSearchCustomEngine::ShowCurrent() {
    TppTextSearchPage* page = FPageList.CurrentPage();
    if (!page || !FViewer)
        return;
    // The marks of the page being left are erased before the viewer moves.
    if (page->PageNo() != FViewer->CurrentPageNo()) {
        EraseHighlights();
        FViewer->GotoPage(page->PageNo());
    }
    HighlightPage(page->PageNo());
}

bool TppTextSearchCustomEngine::FirstDrawCommand() {
    if (!FPageList.First())
        return false;
    ShowCurrent();
    return true;
}

bool TppTextSearchCustomEngine::PriorDrawCommand() {
    // The step is refused when the current index is 0 or below, even if the list could still move
    // back.
    if (FPageList.CurrentSearchIndex() <= 0 || !FPageList.Prior())
        return false;
    ShowCurrent();
    return true;
}

bool TppTextSearchCustomEngine::NextDrawCommand() {
    // The list is at its last hit while unsearched pages may remain.
    if (FPageList.AtLast() && FViewer && !AllPagesSearched()) {
        // More pages may hold more hits: they are generated first.
        const int32_t before = FPageList.TotalCount();
        SearchPages(FHighestPageSearched + 1);
        if (FCancelled)
            return false;
        if (FPageList.TotalCount() > before) {
            FPageList.Next();
            ShowCurrent();
            return true;
        }
        if (!AllPagesSearched()) {
            // True is returned before any hit is selected; GenerationComplete finishes the step
            // once the pages exist.
            FPendingStep = TPendingStep::psNext;
            FViewer->GenerateMore();
            return true;
        }
    }
    if (!FPageList.Next())
        return false;
    ShowCurrent();
    return true;
}

bool TppTextSearchCustomEngine::LastDrawCommand() {
    // Every cached page is searched first; if generation is not finished, the device is told to
    // generate all pages and the step waits as psLast.
    if (FViewer && !AllPagesSearched()) {
        SearchPages(FHighestPageSearched + 1);
        if (FCancelled)
            return false;
        if (!AllPagesSearched()) {
            FPendingStep = TPendingStep::psLast;
            FViewer->LastPage();
            return true;
        }
    }
    if (!FPageList.Last())
        return false;
    ShowCurrent();
    return true;
}

bool TppTextSearchCustomEngine::NavigateForwardToNextOccurrence(const std::string& text) {
    // The text is replaced without a reset, so hits already found stay in the list.
    FSearchText = text;
    FSearchText16 = Utf8ToUtf16(text);
    return NextDrawCommand();
}

bool TppTextSearchCustomEngine::NavigateForwardToLastOccurrence(const std::string& text) {
    FSearchText = text;
    FSearchText16 = Utf8ToUtf16(text);
    return LastDrawCommand();
}

void TppTextSearchCustomEngine::BeforePageJump(int32_t pageNo) {
    // Acts only for a jump beyond the pages searched, and only when the view is not already back
    // before the highest page searched.
    if (!FViewer || pageNo <= FHighestPageSearched ||
        FViewer->CurrentPageNo() < FHighestPageSearched)
        return;
    const int32_t index = FPageList.CurrentSearchIndex();
    for (int32_t n = FHighestPageSearched + 1; n < pageNo && !FCancelled && !FLastPageSearched;
         ++n) {
        std::unique_ptr<TppPage> page = FViewer->PageFromCache(n);
        if (!page)
            break;
        SearchPage(*page, FSearchText);
        CheckCancel();
    }
    // The selection index read before the new pages were added is put back afterwards.
    if (index >= 0)
        FPageList.ResetSearchIndex(index);
}

void TppTextSearchCustomEngine::GenerationComplete() {
    if (FPendingStep == TPendingStep::psNone || !FViewer)
        return;
    const TPendingStep step = FPendingStep;
    // Cleared before searching, so that a further request below can set a new pending step.
    FPendingStep = TPendingStep::psNone;
    const int32_t before = FPageList.TotalCount();
    SearchPages(FHighestPageSearched + 1);
    if (FCancelled)
        return;
    if (step == TPendingStep::psNext) {
        if (FPageList.TotalCount() > before) {
            FPageList.Next();
        } else if (!AllPagesSearched()) {
            FPendingStep = TPendingStep::psNext;
            FViewer->GenerateMore();
            return;
        } else {
            // Nothing further: the search is made again over every page, ending on its last hit.
            const std::string text = FSearchText;
            // Search with reset clears the list and marks, and Last then selects the final hit of
            // the new results.
            Search(text, true);
            FPageList.Last();
        }
    } else {
        if (!AllPagesSearched()) {
            FPendingStep = TPendingStep::psLast;
            FViewer->LastPage();
            return;
        }
        FPageList.Last();
    }
    ShowCurrent();
    // Raised only after a waiting step has selected and shown its hit.
    if (OnStepComplete)
        OnStepComplete();
}

// ---- marks --------------------------------------------------------------------------------

void TppTextSearchCustomEngine::HighlightPage(int32_t pageNo) {
    if (!FViewer)
        return;
    TppTextSearchPage* page = FPageList.FindPage(pageNo);
    if (!page)
        return;
    const bool showAll = FSettings && FSettings->ShowAll;
    TppTextSearchOccurrence* current = FPageList.CurrentOccurrence();
    std::vector<TppTextSearchOccurrence*> wanted;
    for (int32_t i = 0; i < page->Count(); ++i) {
        TppTextSearchOccurrence* occurrence = &page->Occurrence(i);
        if (showAll || occurrence == current)
            wanted.push_back(occurrence);
    }
    // With nothing to mark, the page's existing marks are left in place.
    if (wanted.empty())
        return;
    // Without ShowAll the page shows one mark: the one of the current hit.
    std::erase_if(FMarks, [&](const TMark& mark) { return mark.PageNo == pageNo; });
    std::unique_ptr<TppPage> cached = FViewer->PageFromCache(pageNo);
    if (!cached)
        return;
    // The cached copy is set to the viewer's resolution before highlights are made from it.
    cached->SetCurrentPPI(FViewer->PixelsPerInch());
    const TppTextSearchMarkContext context = MarkContext();
    int32_t firstTop = -1;
    for (TppTextSearchOccurrence* occurrence : wanted) {
        // A hit whose command index is past the cached page's commands gets no mark.
        if (occurrence->FDrawCommandIndex >= cached->GetDrawCommandCount())
            continue;
        TppDrawCommand& command = *cached->GetDrawCommandForIndex(occurrence->FDrawCommandIndex);
        TppTextSearchDrawCommandHighlighter* highlighter =
            TppTextSearchDrawCommandHighlightRegistry::Instance().HighlighterFor(
                command.ClassInfo());
        if (!highlighter)
            continue;
        TMark mark;
        mark.PageNo = pageNo;
        mark.DrawCommandIndex = occurrence->FDrawCommandIndex;
        mark.Occurrence = occurrence;
        mark.Highlighter = highlighter;
        // Made once here for where the view has to scroll; drawn from ApplyMarks.
        const std::unique_ptr<TppDrawCommand> made =
            highlighter->CreateHighlight(command, *occurrence, context, FSearchText);
        // The scroll target is the top of the first mark made, or the hit's own top when the
        // highlighter made no command.
        if (firstTop < 0)
            firstTop = made ? made->Top() : occurrence->FTop;
        FMarks.push_back(mark);
    }
    FViewer->RefreshPage(pageNo);
    // Scrolling happens only when a single hit is marked; with ShowAll the view stays put.
    if (!showAll && firstTop >= 0)
        FViewer->ScrollToMark(pageNo, firstTop);
}

void TppTextSearchCustomEngine::EraseHighlights() {
    if (FMarks.empty())
        return;
    std::vector<int32_t> pages;
    for (const TMark& mark : FMarks)
        if (std::find(pages.begin(), pages.end(), mark.PageNo) == pages.end())
            pages.push_back(mark.PageNo);
    // Marks are cleared before the pages are refreshed, so that the redraw through ApplyMarks
    // finds none for them.
    FMarks.clear();
    if (FViewer)
        for (int32_t pageNo : pages)
            FViewer->RefreshPage(pageNo);
}

void TppTextSearchCustomEngine::ApplyMarks(TppPage& page) {
    if (FMarks.empty())
        return;
    const int32_t pageNo = page.FAbsolutePageNo;
    const int commandCount = page.GetDrawCommandCount();
    // Made anew for every drawing, at the zoom it is drawn at, so that a mark stays on its
    // letters whatever the zoom.
    const TppTextSearchMarkContext context = MarkContext();
    for (TMark& mark : FMarks) {
        // Marks of other pages, and marks whose command index is out of range for this copy, are
        // skipped.
        if (mark.PageNo != pageNo || mark.DrawCommandIndex >= commandCount)
            continue;
        std::unique_ptr<TppDrawCommand> made =
            mark.Highlighter->CreateHighlight(*page.GetDrawCommandForIndex(mark.DrawCommandIndex),
                                              *mark.Occurrence, context, FSearchText);
        if (made)
            page.AddDrawCommand(std::move(made));
    }
}

// ---- registries ---------------------------------------------------------------------------

TppTextSearchEngineRegistry& TppTextSearchEngineRegistry::Instance() {
    // A function-local static, created on first use and shared by every caller.
    static TppTextSearchEngineRegistry registry;
    return registry;
}

void TppTextSearchEngineRegistry::Register(const std::string& description, TFactory factory) {
    // A description already registered gets the new factory in its existing place; a new one is
    // appended, so Descriptions keeps registration order.
    for (auto& [name, existing] : FEngines) {
        if (name == description) {
            existing = std::move(factory);
            return;
        }
    }
    FEngines.emplace_back(description, std::move(factory));
}

std::unique_ptr<TppTextSearchCustomEngine>
TppTextSearchEngineRegistry::CreateEngine(const std::string& description) const {
    // The requested description is tried first, then "Full Search"; when the request already is
    // "Full Search", the same name is simply tried twice.
    for (const std::string& wanted : {description, std::string("Full Search")})
        for (const auto& [name, factory] : FEngines)
            if (name == wanted)
                return factory();
    throw ESearchError("TppCustomSearchPreview.CreateSearchEngine: Text search engine not found "
                       "in registry: " +
                       description);
}

std::vector<std::string> TppTextSearchEngineRegistry::Descriptions() const {
    std::vector<std::string> names;
    for (const auto& entry : FEngines)
        names.push_back(entry.first);
    return names;
}

TppTextSearchToolboxRegistry& TppTextSearchToolboxRegistry::Instance() {
    static TppTextSearchToolboxRegistry registry;
    return registry;
}

void RegisterTextSearch() {
    // "Full Search" is registered first because CreateEngine falls back to it.
    TppTextSearchEngineRegistry::Instance().Register(
        "Full Search", [] { return std::make_unique<TppTextSearchRichTextEngine>(); });
    TppTextSearchEngineRegistry::Instance().Register(
        "Standard Search", [] { return std::make_unique<TppTextSearchEngine>(); });
    auto& highlighters = TppTextSearchDrawCommandHighlightRegistry::Instance();
    highlighters.Register(TppDrawText::StaticClassInfo(), "TppTextSearchSelectionHighlighter",
                          [] { return std::make_unique<TppTextSearchSelectionHighlighter>(); });
    highlighters.Register(TppDrawRichText::StaticClassInfo(), "TppTextSearchRichTextHighlighter",
                          [] { return std::make_unique<TppTextSearchRichTextHighlighter>(); });
    TppTextSearchToolboxRegistry::Instance().Register("TppTextSearchToolbox");
}

} // namespace korvex
