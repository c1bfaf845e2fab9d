/*
 * Holds the search bar's state and logic without widgets, driving a search engine for a page
 * viewer. Front-end input arrives as plain fields and method calls, and results go back through
 * callbacks. PerformAction is the single entry for user actions: it guards against re-entry and
 * preview commands, marks the bar busy, and maps search errors to a cleared state. Searches that
 * find nothing ask the viewer for more pages, and GenerationComplete resumes them. The state bits,
 * FNavigated and FSettingsChanged decide whether Search starts over or only returns to the first
 * hit.
 */
#include "preview/search/text_search_preview.h"

#include "model/page.h"
#include "platform/core/errors.h"
#include "platform/core/text.h"
#include "resources/messages.h"

namespace korvex {

TppCustomSearchPreview::TppCustomSearchPreview() = default;
TppCustomSearchPreview::~TppCustomSearchPreview() = default;

// Also passes the viewer to an engine already made; BeforePreview hands the stored viewer to each
// new engine.
void TppCustomSearchPreview::SetViewer(TppTextSearchViewer* viewer) {
    FViewer = viewer;
    if (FEngine)
        FEngine->SetViewer(viewer);
}

// Makes a fresh engine on every call, replacing the old one and its hits. The bar is on only when
// the settings are both enabled and visible. Turning it off with a search active cancels that
// search; otherwise the states are zeroed.
void TppCustomSearchPreview::BeforePreview() {
    FEngine = TppTextSearchEngineRegistry::Instance().CreateEngine("Full Search");
    FEngine->SetViewer(FViewer);
    FEngine->SetTextSearchSettings(FSettings);
    FEngine->OnPageSearched = [this] { StatusChange(); };
    FEngine->OnStepComplete = [this] { StatusChange(); };
    Exclude(TppTextSearchStateType::seCancelled);
    FEnabled = FSettings->Enabled && FSettings->Visible();
    if (OnVisibleChange)
        OnVisibleChange(FEnabled);
    if (!FEnabled && ActiveSearch())
        Clear();
    else
        ResetState();
    EditText = FSettings->DefaultString;
    ShowAllChecked = FSettings->ShowAll;
    CaseSensitiveChecked = FSettings->CaseSensitive;
    WholeWordChecked = FSettings->WholeWord;
    FromCurrentPageChecked = FSettings->SearchFromCurrentPage;
    StatusChange();
}

void TppCustomSearchPreview::AfterPreview() {
    ResetState();
    TakeSettingsFromControls();
    StatusChange();
}

void TppCustomSearchPreview::TakeSettingsFromControls() {
    FSettings->ShowAll = ShowAllChecked;
    FSettings->CaseSensitive = CaseSensitiveChecked;
    FSettings->WholeWord = WholeWordChecked;
    FSettings->SearchFromCurrentPage = FromCurrentPageChecked;
    FSettings->DefaultString = EditText;
}

// Makes the next Search start over instead of returning to the first hit.
void TppCustomSearchPreview::MenuChanged() {
    FSettingsChanged = true;
    StatusChange();
}

// Hiding the bar cancels an active search and erases the engine's highlights.
void TppCustomSearchPreview::ToggleSearch() {
    FEnabled = !FEnabled;
    FSettings->SetVisible(FEnabled);
    if (OnVisibleChange)
        OnVisibleChange(FEnabled);
    if (FEnabled) {
        ResetState();
    } else {
        if (ActiveSearch())
            Clear();
        else
            ResetState();
        if (FEngine)
            FEngine->EraseHighlights();
    }
    StatusChange();
}

void TppCustomSearchPreview::ResetState() {
    FStates = 0;
    FWaitingForPages = false;
}

// Leaves Cancelled as the only state, which ends ActiveSearch. The page is redrawn only once a
// page exists.
void TppCustomSearchPreview::Clear() {
    FStates = uint8_t(TppTextSearchStateType::seCancelled);
    FWaitingForPages = false;
    if (FEngine)
        FEngine->CancelSearch();
    StatusChange();
    if (FViewer && FViewer->PagesGenerated() > 0)
        FViewer->RefreshPage(FViewer->CurrentPageNo());
}

void TppCustomSearchPreview::SetBusy(bool busy) {
    FBusy = busy;
    if (OnBusyChange)
        OnBusyChange(busy);
}

void TppCustomSearchPreview::PerformAction(TppTextSearchAction action) {
    // One action at a time, and none while a preview command runs; clearing always goes
    // through, so that the busy done button stops a running search.
    if ((FActionRunning || FPreviewCommandRunning) && action != TppTextSearchAction::saClear)
        return;
    // A clear that arrives while another action runs, a nested call, cancels the engine so the
    // running action unwinds.
    if (action == TppTextSearchAction::saClear && FActionRunning) {
        Clear();
        return;
    }
    if (!FEngine)
        return;
    const auto start = std::chrono::steady_clock::now();
    FActionRunning = true;
    // saCancel also sets ActiveSearch here, but its Clear then leaves Cancelled as the only state.
    if (!ActiveSearch() && action != TppTextSearchAction::saClear)
        Include(TppTextSearchStateType::seActiveSearch);
    SetBusy(true);
    try {
        RunAction(action);
    } catch (const ESearchError& e) {
        if (OnShowError)
            OnShowError(e.what());
        Clear();
        EditText = FLastSearchText;
    }
    FElapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    // An action cancelled midway ends with all states zeroed; clear and cancel keep Cancelled for
    // the status text.
    if (Cancelled() && action != TppTextSearchAction::saClear &&
        action != TppTextSearchAction::saCancel)
        ResetState();
    FActionRunning = false;
    StatusChange();
    SetBusy(false);
}

void TppCustomSearchPreview::RunAction(TppTextSearchAction action) {
    switch (action) {
    case TppTextSearchAction::saSearch:
        Search();
        break;
    case TppTextSearchAction::saFirst:
        FEngine->FirstDrawCommand();
        break;
    case TppTextSearchAction::saNext:
        FEngine->NextDrawCommand();
        break;
    case TppTextSearchAction::saPrior:
        FEngine->PriorDrawCommand();
        break;
    case TppTextSearchAction::saLast:
        FEngine->LastDrawCommand();
        break;
    case TppTextSearchAction::saRefreshHighlight:
        if (FViewer)
            FEngine->HighlightPage(FViewer->CurrentPageNo());
        break;
    case TppTextSearchAction::saClear:
    case TppTextSearchAction::saCancel:
        Clear();
        break;
    }
}

// Any of these makes Search start over; otherwise it only returns to the first hit.
bool TppCustomSearchPreview::NewSearchNeeded() const {
    return FSettingsChanged || FNavigated || FSettings->SearchWhenPreview() ||
           EditText != FLastSearchText || FEngine->GetTotalFound() == 0;
}

void TppCustomSearchPreview::Search() {
    if (!NewSearchNeeded()) {
        FEngine->FirstDrawCommand();
        return;
    }
    // Settings are taken from the controls before the engine gets them, and FLastSearchText is
    // fixed here for later page searches. The search starts at the current page only when
    // from-current-page is set and a viewer exists; otherwise it starts at page 1.
    Include(TppTextSearchStateType::seSearchingPage);
    TakeSettingsFromControls();
    FLastSearchText = EditText;
    FEngine->Reset();
    FNavigated = false;
    FEngine->SetTextSearchSettings(FSettings);
    FEngine->SetViewer(FViewer);
    FEngine->StartingPage =
        FSettings->SearchFromCurrentPage && FViewer ? FViewer->CurrentPageNo() : 1;
    FEngine->Search(FLastSearchText);
    FSettingsChanged = false;
    Exclude(TppTextSearchStateType::seSearchingPage);
    if (FEngine->Cancelled())
        return;
    if (FEngine->GetTotalFound() > 0) {
        FEngine->FirstDrawCommand();
        return;
    }
    if (FViewer && FViewer->PagesGenerated() > 0)
        FViewer->RefreshPage(FViewer->CurrentPageNo());
    // Nothing in the pages so far: more are generated, and searched when they are there.
    if (FViewer && !FViewer->LastPageGenerated()) {
        FWaitingForPages = true;
        FViewer->GenerateMore();
    }
}

// An engine waiting for pages gets the event first. Otherwise, if Search asked for pages, the
// search is repeated. While there is still no hit and pages remain, more are requested, so
// generation goes on until a hit or the last page.
void TppCustomSearchPreview::GenerationComplete() {
    if (!FEngine || !ActiveSearch() || Cancelled())
        return;
    if (FEngine->WaitingForPages()) {
        FEngine->GenerationComplete();
        StatusChange();
        return;
    }
    if (!FWaitingForPages)
        return;
    FWaitingForPages = false;
    FEngine->Search(FLastSearchText, false);
    if (FEngine->GetTotalFound() > 0) {
        FEngine->FirstDrawCommand();
    } else if (FViewer && !FViewer->LastPageGenerated()) {
        FWaitingForPages = true;
        FViewer->GenerateMore();
    }
    StatusChange();
}

// FPreviewCommandRunning blocks PerformAction until the matching After call. Navigation commands
// set FNavigated so the next Search starts over. pcLast at or past the highest searched page also
// erases highlights and searches forward to the last hit.
void TppCustomSearchPreview::BeforePreviewActionPerformed(TppSearchPreviewCommand command) {
    FPreviewCommandRunning = true;
    if (!ActiveSearch()) {
        Exclude(TppTextSearchStateType::seCancelled);
        return;
    }
    switch (command) {
    case TppSearchPreviewCommand::pcAutoSearch:
    case TppSearchPreviewCommand::pcCancel:
    case TppSearchPreviewCommand::pcClose:
        Clear();
        break;
    case TppSearchPreviewCommand::pcFirst:
    case TppSearchPreviewCommand::pcPrior:
    case TppSearchPreviewCommand::pcNext:
        FNavigated = true;
        break;
    case TppSearchPreviewCommand::pcLast:
        FNavigated = true;
        if (FViewer && FEngine && FViewer->CurrentPageNo() >= FEngine->HighestPageSearched()) {
            FEngine->EraseHighlights();
            FEngine->NavigateForwardToLastOccurrence(FLastSearchText);
        }
        break;
    case TppSearchPreviewCommand::pcOther:
        break;
    }
}

void TppCustomSearchPreview::AfterPreviewActionPerformed(TppSearchPreviewCommand) {
    FPreviewCommandRunning = false;
    StatusChange();
}

void TppCustomSearchPreview::BeforePageJump(int32_t pageNo) {
    if (!ActiveSearch() || !FEngine)
        return;
    FNavigated = true;
    FEngine->BeforePageJump(pageNo);
    StatusChange();
}

// Auto search runs once per object, on the first page shown while the bar is enabled. In show-all
// mode, a page beyond those searched, and not before the starting page, causes every page up to it
// to be searched from the viewer's cache. Pages missing from the cache are skipped.
void TppCustomSearchPreview::PageShown(int32_t pageNo) {
    if (!FEngine || !FViewer)
        return;
    if (FSettings->SearchWhenPreview() && !FAutoSearchDone && FEnabled) {
        FAutoSearchDone = true;
        PerformAction(TppTextSearchAction::saSearch);
        return;
    }
    if (!ActiveSearch() || FEngine->GetTotalFound() == 0 || FActionRunning)
        return;
    if (FSettings->ShowAll && pageNo > FEngine->HighestPageSearched() &&
        pageNo >= FEngine->StartingPage) {
        for (int32_t n = FEngine->HighestPageSearched() + 1; n <= pageNo; ++n)
            if (std::unique_ptr<TppPage> page = FViewer->PageFromCache(n))
                FEngine->SearchPage(*page, FLastSearchText);
        if (FEngine->PageList().FindPage(pageNo))
            FEngine->HighlightPage(pageNo);
    }
    StatusChange();
}

// Show-all mode only: each visible page with hits is highlighted again.
void TppCustomSearchPreview::VisiblePagesChanged() {
    if (!FEngine || !FViewer || !ActiveSearch() || !FSettings->ShowAll || FActionRunning)
        return;
    for (int32_t pageNo : FViewer->VisiblePages())
        if (FEngine->PageList().FindPage(pageNo))
            FEngine->HighlightPage(pageNo);
}

void TppCustomSearchPreview::ViewerReset() {
    ResetState();
    if (FEngine)
        FEngine->Reset();
    StatusChange();
}

// 0-based position of the current hit, or -1 without an engine; StatusText shows it plus one.
int32_t TppCustomSearchPreview::SearchIndex() const {
    return FEngine ? FEngine->GetCurrentSearchIndex() : -1;
}

// In show-all mode the total is shown; otherwise the position and the total, so index 2 of 7 hits
// reads 3 and 7. A suffix follows while pages remain unsearched, and each option that is on is
// appended after ten spaces.
std::string TppCustomSearchPreview::StatusText() const {
    if (Cancelled())
        return ppLoadStr(1051);
    if (!ActiveSearch() || !FEngine)
        return {};
    const int32_t total = FEngine->GetTotalFound();
    std::string text = ppLoadStr(1048) + " ";
    if (FSettings->ShowAll)
        text += IntToStr(total);
    else
        text += IntToStr(SearchIndex() + 1) + " " + ppLoadStr(16) + " " + IntToStr(total);
    if (!FEngine->AllPagesSearched())
        text += ppLoadStr(1045);
    const std::string gap(10, ' ');
    if (FSettings->ShowAll)
        text += gap + ppLoadStr(1062);
    if (FSettings->CaseSensitive)
        text += gap + ppLoadStr(1063);
    if (FSettings->WholeWord)
        text += gap + ppLoadStr(1064);
    return text;
}

// In show-all mode, or with no search, only Done can be on, while the search is active or busy.
// Otherwise Prior needs a hit before the current one, and Next needs unsearched pages or hits past
// the current one; First and Last mirror them.
TppTextSearchControlStates TppCustomSearchPreview::ControlStates() const {
    TppTextSearchControlStates states;
    states.DoneCaption = ppLoadStr(FBusy ? 5 : 1046);
    states.DoneHint = ppLoadStr(FBusy ? 5 : 1049);
    if (FSettings->ShowAll || !ActiveSearch() || !FEngine) {
        states.Done = ActiveSearch() || FBusy;
    } else if (FEngine->GetTotalFound() > 0 || SearchingPage()) {
        const int32_t index = SearchIndex();
        states.Prior = index > 0;
        states.Next = !FEngine->AllPagesSearched() || !FEngine->PageList().AtLast();
        states.Done = true;
    } else {
        states.Done = FBusy;
    }
    states.First = states.Prior;
    states.Last = states.Next;
    return states;
}

void TppCustomSearchPreview::StatusChange() {
    if (OnStatusChange)
        OnStatusChange();
}

} // namespace korvex
