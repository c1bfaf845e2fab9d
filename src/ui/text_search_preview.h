#pragma once

#include "preview/search/screen_search_viewer.h"
#include "preview/search/text_search_preview.h"

#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;

namespace korvex {

class TppViewer;

// The search bar under the preview's toolbar: the search edit, the four step buttons, "Suche
// Text", "Fertig" (or "Abbrechen" while a search runs) and a popup menu with the options. The
// logic is TppCustomSearchPreview's; this widget only shows it and feeds it the user's input.
// The marks are laid over the pages the viewer's screen device draws.
class TppTextSearchPreview : public QWidget {
    Q_OBJECT
public:
    TppTextSearchPreview(TppViewer& viewer, TppTextSearchSettings& settings, QWidget* parent);
    ~TppTextSearchPreview() override;

    TppCustomSearchPreview& Search() { return FSearch; }
    // Sets the controls from the settings (each time a preview starts).
    void BeforePreview();
    void AfterPreview();
    void ToggleSearch();
    // Lets go of the viewer's screen device before the window goes.
    void Detach();

    QLineEdit* Edit() const { return FEdit; }
    QToolButton* FirstButton() const { return FFirst; }
    QToolButton* PriorButton() const { return FPrior; }
    QToolButton* NextButton() const { return FNext; }
    QToolButton* LastButton() const { return FLast; }
    QPushButton* SearchButton() const { return FSearchButton; }
    QPushButton* DoneButton() const { return FDone; }
    QMenu* PopupMenu() const { return FMenu; }

    // Keys the edit does not use go to the preview.
    std::function<bool(int key, Qt::KeyboardModifiers modifiers)> OnKeyDown;
    // The search status for the preview's status bar (its second panel).
    std::function<void(const QString& status)> OnStatus;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void LanguageChanged();
    void ShowState();
    void MenuClicked();

    TppViewer& FViewer;
    TppTextSearchSettings& FSettings;
    TppScreenSearchViewer FSearchViewer;
    TppCustomSearchPreview FSearch;
    QLineEdit* FEdit = nullptr;
    QToolButton* FFirst = nullptr;
    QToolButton* FPrior = nullptr;
    QToolButton* FNext = nullptr;
    QToolButton* FLast = nullptr;
    QPushButton* FSearchButton = nullptr;
    QPushButton* FDone = nullptr;
    QMenu* FMenu = nullptr;
    QAction* FShowAll = nullptr;
    QAction* FCaseSensitive = nullptr;
    QAction* FWholeWord = nullptr;
    QAction* FFromFirstPage = nullptr;
    QAction* FFromCurrentPage = nullptr;
    bool FDetached = false;
};

} // namespace korvex
