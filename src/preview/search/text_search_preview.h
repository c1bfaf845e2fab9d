#pragma once

#include "preview/search/text_search_engine.h"
#include "preview/search/text_search_settings.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace korvex {

enum class TppTextSearchStateType : uint8_t {
    seSearchingPage = 1,
    seCancelled = 2,
    seActiveSearch = 4
};

// What the buttons, the Enter key and the menu ask of the search.
enum class TppTextSearchAction : uint8_t {
    saSearch,
    saFirst,
    saNext,
    saPrior,
    saLast,
    saRefreshHighlight,
    saClear,
    saCancel
};

// The preview commands the search reacts to; the front end maps its own commands to these.
enum class TppSearchPreviewCommand : uint8_t {
    pcAutoSearch,
    pcCancel,
    pcClose,
    pcFirst,
    pcPrior,
    pcNext,
    pcLast,
    pcOther
};

// Enabled flags and texts of the search bar's controls.
struct TppTextSearchControlStates {
    bool First = false;
    bool Prior = false;
    bool Next = false;
    bool Last = false;
    bool Done = false;
    bool Search = true;
    std::string DoneCaption;
    std::string DoneHint;
};

// The search bar without its widgets: the edit's text and the menu's checks as plain values,
// the search states, the one action dispatcher, the status text and the buttons' states. A
// front end builds the widgets, feeds their input in here and shows what comes back through
// the callbacks. Everything runs on the user-interface thread.
class TppCustomSearchPreview {
public:
    TppCustomSearchPreview();
    virtual ~TppCustomSearchPreview();
    TppCustomSearchPreview(const TppCustomSearchPreview&) = delete;
    TppCustomSearchPreview& operator=(const TppCustomSearchPreview&) = delete;

    void SetViewer(TppTextSearchViewer* viewer);
    void SetTextSearchSettings(TppTextSearchSettings* settings) { FSettings = settings; }
    TppTextSearchSettings& TextSearchSettings() { return *FSettings; }

    // Creates the engine ("Full Search") and sets the bar up from the settings.
    void BeforePreview();
    // Copies the edit and the menu back into the settings.
    void AfterPreview();
    // The toolbar's text-search command: shows or hides the bar.
    void ToggleSearch();
    bool Enabled() const { return FEnabled; }

    // The edit and the menu.
    std::string EditText;
    bool ShowAllChecked = false;
    bool CaseSensitiveChecked = false;
    bool WholeWordChecked = false;
    bool FromCurrentPageChecked = false;
    // A menu item was clicked (its check is already flipped).
    void MenuChanged();

    void PerformAction(TppTextSearchAction action);
    // Every preview command passes here before and after it runs.
    void BeforePreviewActionPerformed(TppSearchPreviewCommand command);
    void AfterPreviewActionPerformed(TppSearchPreviewCommand command);
    void BeforePageJump(int32_t pageNo);

    // Events of the viewer and its screen device.
    void PageShown(int32_t pageNo);
    void VisiblePagesChanged();
    void ViewerReset();
    void GenerationComplete();

    bool ActiveSearch() const { return Has(TppTextSearchStateType::seActiveSearch); }
    bool SearchingPage() const { return Has(TppTextSearchStateType::seSearchingPage); }
    bool Cancelled() const { return Has(TppTextSearchStateType::seCancelled); }
    bool Busy() const { return FBusy; }
    std::string StatusText() const;
    TppTextSearchControlStates ControlStates() const;
    int32_t SearchIndex() const;
    TppTextSearchCustomEngine* Engine() const { return FEngine.get(); }
    // How long the last action took.
    std::chrono::milliseconds LastElapsed() const { return FElapsed; }

    // The status or the buttons' states changed.
    std::function<void()> OnStatusChange;
    // The bar was shown or hidden.
    std::function<void(bool visible)> OnVisibleChange;
    // A search error, shown as the program shows exceptions.
    std::function<void(const std::string& message)> OnShowError;
    // Busy turned on or off (hourglass, the done button's caption).
    std::function<void(bool busy)> OnBusyChange;

private:
    bool Has(TppTextSearchStateType state) const { return (FStates & uint8_t(state)) != 0; }
    void Include(TppTextSearchStateType state) { FStates |= uint8_t(state); }
    void Exclude(TppTextSearchStateType state) { FStates &= uint8_t(~uint8_t(state)); }
    void ResetState();
    void Clear();
    void RunAction(TppTextSearchAction action);
    void Search();
    bool NewSearchNeeded() const;
    void TakeSettingsFromControls();
    void StatusChange();
    void SetBusy(bool busy);

    TppTextSearchSettings FOwnSettings;
    TppTextSearchSettings* FSettings = &FOwnSettings;
    TppTextSearchViewer* FViewer = nullptr;
    std::unique_ptr<TppTextSearchCustomEngine> FEngine;
    uint8_t FStates = 0;
    bool FEnabled = false;
    bool FBusy = false;
    bool FActionRunning = false;
    bool FPreviewCommandRunning = false;
    bool FSettingsChanged = false;
    bool FNavigated = false;
    bool FWaitingForPages = false;
    bool FAutoSearchDone = false;
    std::string FLastSearchText;
    std::chrono::milliseconds FElapsed{0};
};

} // namespace korvex
