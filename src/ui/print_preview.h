#pragma once

#include "output/forms.h"
#include "preview/page_grid.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QStatusBar;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace korvex {

class TIniFile;
class TppTextSearchPreview;
class TppTextSearchSettings;
class TppViewer;
class UiDispatcher;

// The command numbers of the preview's buttons, keys and menus.
enum class TppPreviewActionType {
    paPrint,
    paEmail,
    paAutoSearch,
    paTextSearch,
    paWholePage,
    paPageWidth,
    pa100Percent,
    paFirst,
    paPrior,
    paNext,
    paLast,
    paCancel,
    paClose,
    paGoToPage,
    paSingle,
    paTwoUp,
    paContinuous,
    paContinuousTwoUp,
    paOneDrive,
    paGoogleDrive,
    paDropBox,
    paExport,
    paGmail,
    paOutlook365,
    paSMTP
};

// What the e-mail command would send; preset each time the window is activated.
struct TEmailPreset {
    bool ShowEmailDialog = false;
    bool Enabled = false;
    QString Subject;
    QStringList Body;
};

// The preview window: toolbar, viewer, status bar. Each preview of the archive reader is one
// of these, shown modally; it shows page 1 as soon as it is read while the rest is read in the
// background. The zoom setting is remembered in the settings store, but only when the window
// is closed through its own close command (Esc, the Close button).
class TwkPrintPreview : public QDialog, public TppCustomPreviewer {
    Q_OBJECT
public:
    TwkPrintPreview(UiDispatcher& dispatcher, QWidget* parent = nullptr);
    ~TwkPrintPreview() override;

    void SetReport(TppProducer* producer) override;
    void ShowModal(const std::function<void()>& firstActivation) override;

    TppViewer& Viewer() { return *FViewer; }
    void PerformPreviewAction(TppPreviewActionType action);
    // Keys of the window and of the viewer; true when the key was used.
    bool KeyDown(int key, Qt::KeyboardModifiers modifiers);
    // Reads the zoom setting and presets the e-mail texts.
    void Activate();
    const TEmailPreset& EmailPreset() const { return FEmailPreset; }
    QAction* Action(TppPreviewActionType action) const;
    QLineEdit* PageEdit() const { return FPageEdit; }
    QLineEdit* ZoomEdit() const { return FZoomEdit; }
    QToolButton* CloseButton() const { return FCloseButton; }
    QString StatusText() const;
    // The place of the text-search bar below the toolbar.
    QWidget* SearchBarSlot() const { return FSearchBarSlot; }
    TppTextSearchPreview* SearchBar() const { return FSearchBar; }
    // The text search's panel of the status bar.
    QString SearchStatusText() const;
    // The text search options of the program (kept between previews).
    static TppTextSearchSettings& TextSearchSettings();
    // The report's outline on the left, shown when the first page carries one.
    QTreeWidget* OutlineTree() const { return FOutline; }

    // The settings store used for the zoom (the program's store unless set, e.g. by tests).
    static void SetSettingsStore(TIniFile* store);
    // How page-production errors are shown (an error box unless set).
    static inline std::function<void(QWidget*, const QString&)> ShowError;
    // Told before (false) and after (true) every command.
    std::function<void(TppPreviewActionType, bool after)> OnPreviewAction;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildToolbar();
    void LanguageChanged();
    void UpdateToolbar();
    void UpdateStatus();
    void PageEditDone();
    void ZoomEditDone();
    void CloseByCommand();
    void LoadOutline();
    void FollowOutline();
    void ExportToFile();

    TppViewer* FViewer = nullptr;
    TppProducer* FReport = nullptr;
    QToolBar* FToolBar = nullptr;
    QWidget* FSearchBarSlot = nullptr;
    QStatusBar* FStatusBar = nullptr;
    QLabel* FStatusPanel = nullptr;
    QLabel* FSearchStatusPanel = nullptr;
    TppTextSearchPreview* FSearchBar = nullptr;
    QLineEdit* FPageEdit = nullptr;
    QLineEdit* FZoomEdit = nullptr;
    QToolButton* FCloseButton = nullptr;
    QMenu* FPopupMenu = nullptr;
    QTreeWidget* FOutline = nullptr;
    bool FOutlineLoaded = false;
    std::map<TppPreviewActionType, QAction*> FActions;
    QAction* FScrollTool = nullptr;
    QAction* FZoomTool = nullptr;
    TEmailPreset FEmailPreset;
    bool FErrorShown = false;
};

} // namespace korvex
