/*
 * A modal print preview built around a TppViewer, with a toolbar, an outline tree, a text-search
 * bar and a status bar. Toolbar actions, keys and the popup menu all run through
 * PerformPreviewAction, which notifies the search bar before and after each action; UpdateToolbar
 * then reads the viewer's state again. Viewer signals for page changes, print state, status and
 * errors drive the toolbar, outline and status updates. ShowModal restores the stored zoom, starts
 * the caller's job once the event loop runs, and shuts the viewer down after exec returns. Only a
 * close by command stores the zoom.
 */
#include "ui/print_preview.h"

#include "ui/icons.h"
#include "ui/text_search_preview.h"
#include "ui/viewer.h"

#include "model/outline.h"
#include "output/device_registry.h"
#include "output/producer.h"
#include "resources/messages.h"

#include "platform/core/startup_globals.h"
#include "platform/core/streams.h"
#include "platform/core/text.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace korvex {

namespace {

// When set, this store overrides SettingsStore(). It is global to the process, so every preview
// window reads and writes the same one.
TIniFile* GSettingsStore = nullptr;

TIniFile& Store() {
    return GSettingsStore ? *GSettingsStore : SettingsStore();
}

QString Msg(int messageNo) {
    return QString::fromStdString(ppLoadStr(messageNo));
}

// The zoom setting is stored as an ordinal under this section and key. Activate reads it with 2 as
// the default, and CloseByCommand writes it.
constexpr const char* kSection = "Druckvorschau";
constexpr const char* kZoomKey = "Zoom";

} // namespace

void TwkPrintPreview::SetSettingsStore(TIniFile* store) {
    GSettingsStore = store;
}

TwkPrintPreview::TwkPrintPreview(UiDispatcher& dispatcher, QWidget* parent) : QDialog(parent) {
    setWindowTitle("Print Preview");
    setWindowIcon(ApplicationIcon());
    setSizeGripEnabled(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    // The size never falls below 492 x 574. On a 1920 x 1080 available area it grows to 1152 x
    // 918, that is 60 % of the width and 85 % of the height.
    QSize size(492, 574);
    if (const QScreen* screen = QApplication::primaryScreen()) {
        const QSize available = screen->availableSize();
        size = size.expandedTo(QSize(available.width() * 6 / 10, available.height() * 85 / 100));
    }
    resize(size);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FToolBar = new QToolBar(this);
    FToolBar->setIconSize(QSize(24, 24));
    FToolBar->setFloatable(false);
    FToolBar->setMovable(false);
    layout->addWidget(FToolBar);
    FSearchBarSlot = new QWidget(this);
    FSearchBarSlot->setObjectName("SearchBarSlot");
    FSearchBarSlot->hide();
    layout->addWidget(FSearchBarSlot);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setChildrenCollapsible(false);
    splitter->setHandleWidth(2);
    FOutline = new QTreeWidget(splitter);
    FOutline->setObjectName("Outline");
    FOutline->setHeaderHidden(true);
    // The 125 logical pixels scale with DPI: at 144 dpi this gives 125 * 144 / 96 = 187.
    FOutline->setMinimumWidth(125 * logicalDpiX() / 96);
    FOutline->hide();
    FViewer = new TppViewer(dispatcher, splitter);
    FViewer->setContentsMargins(2, 2, 2, 2);
    splitter->addWidget(FOutline);
    splitter->addWidget(FViewer);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({125 * logicalDpiX() / 96, width()});
    layout->addWidget(splitter, 1);
    // Each outline item carries its page number as user data. A value of 0 or less means no page,
    // and the click is ignored.
    connect(FOutline, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        const int page = item->data(0, Qt::UserRole).toInt();
        if (page > 0)
            FViewer->GotoPage(page);
    });
    FStatusBar = new QStatusBar(this);
    FStatusPanel = new QLabel(FStatusBar);
    FStatusPanel->setMinimumWidth(275 * logicalDpiX() / 96);
    FStatusPanel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    FStatusBar->addWidget(FStatusPanel);
    FSearchStatusPanel = new QLabel(FStatusBar);
    FSearchStatusPanel->setObjectName("SearchStatus");
    FStatusBar->addWidget(FSearchStatusPanel, 1);
    layout->addWidget(FStatusBar);

    BuildToolbar();
    // The text search bar, hidden until the toolbar's text-search command shows it.
    auto* slotLayout = new QVBoxLayout(FSearchBarSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    FSearchBar = new TppTextSearchPreview(*FViewer, TextSearchSettings(), FSearchBarSlot);
    slotLayout->addWidget(FSearchBar);
    // Keys typed in the search bar reach the same handler as the viewer's, so page keys and Escape
    // work there too.
    FSearchBar->OnKeyDown = [this](int key, Qt::KeyboardModifiers modifiers) {
        return KeyDown(key, modifiers);
    };
    FSearchBar->OnStatus = [this](const QString& status) { FSearchStatusPanel->setText(status); };
    // The filter lets KeyDown see key presses on the viewer and its viewport before the viewer
    // handles them itself.
    FViewer->installEventFilter(this);
    FViewer->viewport()->installEventFilter(this);
    FViewer->setFocus();

    // The outline loads lazily here, because page 1 exists only once generation has produced it.
    connect(FViewer, &TppViewer::PageChanged, this, [this] {
        UpdateToolbar();
        LoadOutline();
        FollowOutline();
    });
    // restoreOverrideCursor pops one override cursor. The viewport shows a busy cursor for as long
    // as the viewer is busy.
    connect(FViewer, &TppViewer::PrintStateChanged, this, [this] {
        UpdateToolbar();
        QApplication::restoreOverrideCursor();
        FViewer->viewport()->setCursor(FViewer->Busy() ? Qt::BusyCursor : Qt::ArrowCursor);
    });
    connect(FViewer, &TppViewer::StatusChanged, this, [this] { UpdateStatus(); });
    // Only the first generation error in the window's life is shown. Later ones just refresh the
    // toolbar.
    connect(FViewer, &TppViewer::GenerateError, this, [this](const QString& message) {
        UpdateToolbar();
        if (FErrorShown)
            return;
        FErrorShown = true;
        if (ShowError)
            ShowError(this, message);
        else
            QMessageBox::critical(this, QApplication::applicationDisplayName(), message);
    });
    // These run last because they read FActions, filled by BuildToolbar, and the search bar
    // created after it.
    LanguageChanged();
    UpdateToolbar();
}

TwkPrintPreview::~TwkPrintPreview() {
    FSearchBar->Detach();
    FViewer->Shutdown();
}

// A function-local static, so every preview window in the process shares one set of search
// settings.
TppTextSearchSettings& TwkPrintPreview::TextSearchSettings() {
    static TppTextSearchSettings settings;
    return settings;
}

QString TwkPrintPreview::SearchStatusText() const {
    return FSearchStatusPanel->text();
}

void TwkPrintPreview::BuildToolbar() {
    // Each action is stored in FActions under its type, and its trigger goes through
    // PerformPreviewAction. Texts stay empty until LanguageChanged fills them.
    auto add = [this](TppPreviewActionType type, const QString& image) {
        QAction* action = FToolBar->addAction(PreviewIcon(image), QString());
        connect(action, &QAction::triggered, this, [this, type] { PerformPreviewAction(type); });
        FActions[type] = action;
        return action;
    };
    using enum TppPreviewActionType;
    add(paPrint, "PPPRINT");
    add(paExport, "PPEXPORT");
    // Email stays registered in FActions so that LanguageChanged can set its text; it is only
    // hidden.
    add(paEmail, "PPEMAIL")->setVisible(false); // no mail service is set up in this program
    add(paAutoSearch, "PPAUTOSEARCH")->setVisible(false);
    add(paTextSearch, "PPTEXTSEARCH")->setCheckable(true);
    FToolBar->addSeparator();
    // An action group is exclusive by default, so at most one zoom action is checked;
    // UpdateToolbar checks it from the viewer.
    auto* zoomGroup = new QActionGroup(this);
    for (auto [type, image] :
         {std::pair{paWholePage, "PPZOOMWHOLEPAGE"}, std::pair{paPageWidth, "PPZOOMPAGEWIDTH"},
          std::pair{pa100Percent, "PPZOOM100PERCENT"}}) {
        QAction* action = add(type, image);
        action->setCheckable(true);
        zoomGroup->addAction(action);
    }
    FZoomEdit = new QLineEdit(FToolBar);
    FZoomEdit->setObjectName("ZoomEdit");
    // The width fits "0000 %", and the extra 16 px leave room for the frame.
    FZoomEdit->setFixedWidth(fontMetrics().horizontalAdvance("0000 %") + 16);
    FZoomEdit->setAlignment(Qt::AlignRight);
    connect(FZoomEdit, &QLineEdit::returnPressed, this, [this] { ZoomEditDone(); });
    FToolBar->addWidget(FZoomEdit);
    FToolBar->addSeparator();
    add(paFirst, "PPFIRSTPAGE");
    add(paPrior, "PPPRIORPAGE");
    FPageEdit = new QLineEdit(FToolBar);
    FPageEdit->setObjectName("PageEdit");
    FPageEdit->setFixedWidth(fontMetrics().horizontalAdvance("000000") + 16);
    FPageEdit->setAlignment(Qt::AlignRight);
    connect(FPageEdit, &QLineEdit::returnPressed, this, [this] { PageEditDone(); });
    FToolBar->addWidget(FPageEdit);
    add(paNext, "PPNEXTPAGE");
    add(paLast, "PPLASTPAGE");
    FToolBar->addSeparator();
    auto* displayGroup = new QActionGroup(this);
    for (auto [type, image] :
         {std::pair{paSingle, "PPPAGESINGLE"}, std::pair{paContinuous, "PPPAGECONTINUOUS"},
          std::pair{paTwoUp, "PPPAGETWOUP"},
          std::pair{paContinuousTwoUp, "PPPAGECONTINUOUSTWOUP"}}) {
        QAction* action = add(type, image);
        action->setCheckable(true);
        displayGroup->addAction(action);
    }
    FToolBar->addSeparator();
    FCloseButton = new QToolButton(FToolBar);
    FCloseButton->setObjectName("CloseButton");
    FCloseButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FCloseButton->setIcon(PreviewIcon("PPCLOSE"));
    // The close button also cancels: while the viewer or the search is busy it sends paCancel
    // instead of paClose.
    connect(FCloseButton, &QToolButton::clicked, this, [this] {
        if (FViewer->Busy() || FSearchBar->Search().Busy())
            PerformPreviewAction(TppPreviewActionType::paCancel);
        else
            PerformPreviewAction(TppPreviewActionType::paClose);
    });
    FToolBar->addWidget(FCloseButton);

    // The viewer's popup menu.
    FPopupMenu = new QMenu(this);
    // Scroll and zoom tools form an exclusive pair, starting on scroll. The print entry reuses the
    // toolbar action, so its enabled state stays in step with the toolbar.
    auto* tools = new QActionGroup(FPopupMenu);
    FScrollTool = FPopupMenu->addAction(QString());
    FZoomTool = FPopupMenu->addAction(QString());
    for (QAction* a : {FScrollTool, FZoomTool}) {
        a->setCheckable(true);
        tools->addAction(a);
    }
    FScrollTool->setChecked(true);
    connect(FScrollTool, &QAction::triggered, this,
            [this] { FViewer->SetMouseMode(TppViewerMouseMode::vmmScroll); });
    connect(FZoomTool, &QAction::triggered, this,
            [this] { FViewer->SetMouseMode(TppViewerMouseMode::vmmZoom); });
    FPopupMenu->addSeparator();
    FPopupMenu->addAction(FActions[paPrint]);
    QAction* find = FPopupMenu->addAction(Msg(1071));
    find->setObjectName("PreviewFind");
    connect(find, &QAction::triggered, this, [this] { PerformPreviewAction(paTextSearch); });
    FViewer->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FViewer, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { FPopupMenu->popup(FViewer->mapToGlobal(at)); });
}

void TwkPrintPreview::LanguageChanged() {
    using enum TppPreviewActionType;
    // Each action's text and tooltip come from one message number. Cancel and close have no action
    // and so no entry.
    const std::map<TppPreviewActionType, int> hints = {
        {paPrint, 22},        {paExport, 2040},     {paEmail, 1093},   {paAutoSearch, 1021},
        {paTextSearch, 1054}, {paWholePage, 30},    {paPageWidth, 31}, {pa100Percent, 1},
        {paFirst, 13},        {paPrior, 29},        {paNext, 15},      {paLast, 14},
        {paSingle, 2002},     {paContinuous, 2004}, {paTwoUp, 2003}};
    for (auto [type, message] : hints) {
        FActions[type]->setText(Msg(message));
        FActions[type]->setToolTip(Msg(message));
    }
    // Continuous two-up has no message of its own, so its text joins the continuous and two-up
    // texts.
    const QString continuousTwoUp = Msg(2004) + " " + Msg(2003);
    FActions[paContinuousTwoUp]->setText(continuousTwoUp);
    FActions[paContinuousTwoUp]->setToolTip(continuousTwoUp);
    FScrollTool->setText(Msg(2034));
    FZoomTool->setText(Msg(2033));
    // Without a registered "Printer" device, printing is disabled and the tooltip says why.
    if (!TppDeviceRegistry::Instance().Find("Printer")) {
        FActions[paPrint]->setEnabled(false);
        FActions[paPrint]->setToolTip(Msg(22) + " – nicht verfügbar: in diesem Programm ist keine "
                                                "Druckausgabe eingerichtet.");
    }
    QString title = QApplication::applicationDisplayName();
    if (title.isEmpty())
        title = "Korvex";
    setWindowTitle(title + " - " + Msg(23));
}

void TwkPrintPreview::LoadOutline() {
    // This loads at most once per window, and only once a page exists. The flag is set before any
    // check that follows, so an archive without an outline is never read again and the tree stays
    // hidden.
    if (FOutlineLoaded || FViewer->ScreenDevice().PagesGenerated() == 0)
        return;
    FOutlineLoaded = true;
    // The outline tree is read from the draw command on page 1 only.
    const std::unique_ptr<TppPage> first = FViewer->ScreenDevice().PageFromCache(1);
    const TppOutlineDrawCommand* outline = first ? first->GetOutlineDrawCommand() : nullptr;
    const TppOutlineNode* root = outline ? outline->RootNode() : nullptr;
    if (!root || root->NodeCount() == 0)
        return;
    // Archives come from outside: the tree is followed only so deep.
    constexpr int kMaxDepth = 32;
    // Recursive lambda: the root's children are depth 1, and items at depth 32 are added without
    // their children, so the tree shows at most 32 levels.
    std::function<void(const TppOutlineNode&, QTreeWidgetItem*, int)> add =
        [&](const TppOutlineNode& node, QTreeWidgetItem* parent, int depth) {
            for (int i = 0; i < node.NodeCount(); ++i) {
                const TppOutlineNode& child = *node.Node(i);
                auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(FOutline);
                item->setText(0, QString::fromStdString(child.FCaption));
                item->setData(0, Qt::UserRole, child.FPageReference);
                if (depth < kMaxDepth)
                    add(child, item, depth + 1);
            }
        };
    add(*root, nullptr, 1);
    FOutline->expandAll();
    FOutline->show();
}

void TwkPrintPreview::FollowOutline() {
    // Selects the first item whose page matches the current one. If no item matches, the selection
    // stays as it is.
    if (!FOutline->isVisible())
        return;
    const int page = FViewer->AbsolutePageNo();
    QTreeWidgetItem* current = FOutline->currentItem();
    // If the current item already points at this page, it is kept, so a clicked item stays
    // selected even when an earlier item shares its page.
    if (current && current->data(0, Qt::UserRole).toInt() == page)
        return;
    for (QTreeWidgetItemIterator it(FOutline); *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).toInt() == page) {
            FOutline->setCurrentItem(*it);
            return;
        }
    }
}

void TwkPrintPreview::SetReport(TppProducer* producer) {
    FReport = producer;
    FViewer->SetReport(producer);
    // A null producer clears the viewer without telling the search bar a preview begins.
    if (producer)
        FSearchBar->BeforePreview();
    UpdateToolbar();
}

void TwkPrintPreview::Activate() {
    int32_t stored = 2;
    try {
        stored = Store().ReadInteger(kSection, kZoomKey, 2);
    } catch (const std::exception&) {
        stored = 2; // an unreadable store gives the default
    }
    // The stored ordinal is turned back into a zoom setting. An unreadable store gives 2 instead,
    // as the catch above shows.
    FViewer->SetZoomSetting(ZoomSettingFromOrdinal(stored));
    QString title = QApplication::applicationDisplayName();
    if (title.isEmpty())
        title = "Korvex";
    FEmailPreset.ShowEmailDialog = true;
    FEmailPreset.Enabled = true;
    FEmailPreset.Subject = title + " - Formularversand";
    // Set afresh on each activation, so that the lines are never there twice.
    FEmailPreset.Body = {"Hallo,", "", "hier ist das gewünschte Formular\n\n",
                         "",       "", "Mit freundlichen Grüßen"};
    UpdateToolbar();
}

void TwkPrintPreview::ShowModal(const std::function<void()>& firstActivation) {
    Activate();
    std::exception_ptr failure;
    // The job is queued with a zero timer so it starts inside exec's event loop, after the window
    // is shown. The lambda's reference captures stay valid because exec has not returned yet.
    QTimer::singleShot(0, this, [&] {
        try {
            firstActivation();
        } catch (...) {
            // The job could not start: no window stays open without pages; the caller shows
            // the error.
            failure = std::current_exception();
            // Rejecting ends exec at once, and the failure is rethrown below.
            done(QDialog::Rejected);
            return;
        }
        UpdateToolbar();
    });
    exec();
    // Nothing may read pages for this window once it is closed.
    FViewer->Shutdown();
    // The rethrow comes after Shutdown, so the caller's error handling finds the viewer already
    // stopped.
    if (failure)
        std::rethrow_exception(failure);
}

QAction* TwkPrintPreview::Action(TppPreviewActionType action) const {
    // Returns null for types never added, such as paCancel and paClose.
    auto it = FActions.find(action);
    return it == FActions.end() ? nullptr : it->second;
}

QString TwkPrintPreview::StatusText() const {
    return FStatusPanel->text();
}

void TwkPrintPreview::UpdateStatus() {
    FStatusPanel->setText(FViewer->Status());
}

void TwkPrintPreview::UpdateToolbar() {
    using enum TppPreviewActionType;
    const int32_t page = FViewer->AbsolutePageNo();
    const bool havePages = FViewer->ScreenDevice().PagesGenerated() > 0;
    FPageEdit->setText(QString::number(page));
    FZoomEdit->setText(QString::number(FViewer->CalculatedZoom()) + "%");
    // With no pages, both first and last are true, so all four page actions are off. On page 1 of
    // 5, only first and prior are off.
    const bool first = !havePages || page <= 1;
    const bool last = !havePages || FViewer->IsLastPage();
    FActions[paFirst]->setEnabled(!first);
    FActions[paPrior]->setEnabled(!first);
    FActions[paNext]->setEnabled(!last);
    FActions[paLast]->setEnabled(!last);
    // Export needs a registered PDF device, an idle viewer and at least one page.
    FActions[paExport]->setEnabled(TppDeviceRegistry::Instance().Find("PDF") != nullptr &&
                                   !FViewer->Busy() && havePages);
    FActions[paWholePage]->setChecked(FViewer->ZoomSetting() == TppZoomSettingType::zsWholePage);
    FActions[paPageWidth]->setChecked(FViewer->ZoomSetting() == TppZoomSettingType::zsPageWidth);
    FActions[pa100Percent]->setChecked(FViewer->ZoomSetting() == TppZoomSettingType::zs100Percent);
    const TppPageDisplayType display = FViewer->PageDisplay();
    FActions[paSingle]->setChecked(display == TppPageDisplayType::pdSingle);
    FActions[paTwoUp]->setChecked(display == TppPageDisplayType::pdTwoUp);
    FActions[paContinuous]->setChecked(display == TppPageDisplayType::pdContinuous);
    FActions[paContinuousTwoUp]->setChecked(display == TppPageDisplayType::pdContinuousTwoUp);
    // The text follows only the viewer's busy state, even though a busy search also makes the
    // button cancel.
    FCloseButton->setText(Msg(FViewer->Busy() ? 5 : 6));
    const bool searchShown = FSearchBar->Search().Enabled();
    FActions[paTextSearch]->setChecked(searchShown);
    FActions[paTextSearch]->setToolTip(Msg(searchShown ? 1055 : 1054));
    // A search bar that is already shown stays enabled while busy, so it can still be closed.
    FActions[paTextSearch]->setEnabled(!FViewer->Busy() || searchShown);
}

namespace {

// Maps an action to the command the search bar expects; every other action becomes pcOther.
TppSearchPreviewCommand SearchCommand(TppPreviewActionType action) {
    using enum TppPreviewActionType;
    switch (action) {
    case paAutoSearch:
        return TppSearchPreviewCommand::pcAutoSearch;
    case paCancel:
        return TppSearchPreviewCommand::pcCancel;
    case paClose:
        return TppSearchPreviewCommand::pcClose;
    case paFirst:
        return TppSearchPreviewCommand::pcFirst;
    case paPrior:
        return TppSearchPreviewCommand::pcPrior;
    case paNext:
        return TppSearchPreviewCommand::pcNext;
    case paLast:
        return TppSearchPreviewCommand::pcLast;
    default:
        return TppSearchPreviewCommand::pcOther;
    }
}

} // namespace

void TwkPrintPreview::PerformPreviewAction(TppPreviewActionType action) {
    // OnPreviewAction is called with false before the action and with true after it, except after
    // a close.
    if (OnPreviewAction)
        OnPreviewAction(action, false);
    using enum TppPreviewActionType;
    // Toggling the search skips the search-command notifications entirely.
    if (action == paTextSearch) {
        FSearchBar->ToggleSearch();
        UpdateToolbar();
        if (OnPreviewAction)
            OnPreviewAction(action, true);
        return;
    }
    const TppSearchPreviewCommand searchCommand = SearchCommand(action);
    FSearchBar->Search().BeforePreviewActionPerformed(searchCommand);
    // The search bar is told the preview ends before the close runs.
    if (action == paClose)
        FSearchBar->AfterPreview();
    switch (action) {
    case paPrint:
        // A printer that refuses the job (no server, a stopped queue) is reported once; the
        // preview stays open and usable.
        try {
            FViewer->Print();
        } catch (const std::exception& e) {
            const QString message = QString::fromStdString(e.what());
            if (ShowError)
                ShowError(this, message);
            else
                QMessageBox::critical(this, QApplication::applicationDisplayName(), message);
        }
        break;
    case paWholePage:
        FViewer->SetZoomSetting(TppZoomSettingType::zsWholePage);
        break;
    case paPageWidth:
        FViewer->SetZoomSetting(TppZoomSettingType::zsPageWidth);
        break;
    case pa100Percent:
        FViewer->SetZoomSetting(TppZoomSettingType::zs100Percent);
        break;
    case paFirst:
        FViewer->FirstPage();
        break;
    case paPrior:
        FViewer->PriorPage();
        break;
    case paNext:
        FViewer->NextPage();
        break;
    case paLast:
        FViewer->LastPage();
        break;
    case paCancel:
        FViewer->Cancel();
        if (OnCancel)
            OnCancel();
        break;
    case paClose:
        // Returns instead of breaking: after done(), the closing window gets no search
        // notification, toolbar refresh or after-action callback.
        CloseByCommand();
        return;
    case paSingle:
        FViewer->SetPageDisplay(TppPageDisplayType::pdSingle);
        break;
    case paTwoUp:
        FViewer->SetPageDisplay(TppPageDisplayType::pdTwoUp);
        break;
    case paContinuous:
        FViewer->SetPageDisplay(TppPageDisplayType::pdContinuous);
        break;
    case paContinuousTwoUp:
        FViewer->SetPageDisplay(TppPageDisplayType::pdContinuousTwoUp);
        break;
    case paExport:
        ExportToFile();
        break;
    default:
        break; // e-mail, cloud drives and the auto search are not part of this program yet
    }
    // Every other action, a failed print included, gets here, so the search bar's before and after
    // calls always come in pairs.
    FSearchBar->Search().AfterPreviewActionPerformed(searchCommand);
    UpdateToolbar();
    if (OnPreviewAction)
        OnPreviewAction(action, true);
}

void TwkPrintPreview::CloseByCommand() {
    try {
        // This is the only place the zoom is stored. A title-bar close or a cancelled ShowModal
        // skips it.
        Store().WriteInteger(kSection, kZoomKey, int32_t(FViewer->ZoomSetting()));
    } catch (const std::exception&) {
        // A store that cannot be written keeps its previous value; closing goes on.
    }
    if (OnClose)
        OnClose();
    FViewer->Shutdown();
    // Accepting ends exec in ShowModal, which then calls Shutdown once more.
    done(QDialog::Accepted);
}

void TwkPrintPreview::ExportToFile() {
    if (!FReport || FViewer->Busy())
        return;
    // The suggested name is the archive's name with .pdf in place of its extension. A cancelled
    // save dialog returns an empty name.
    const QString suggestion =
        QString::fromStdString(ChangeFileExt(FReport->ArchiveFileName(), ".pdf"));
    const QString name = QFileDialog::getSaveFileName(this, Msg(2040), suggestion,
                                                      "PDF-Dateien (*.pdf);;Alle Dateien (*)");
    if (name.isEmpty())
        return;
    try {
        FViewer->ExportToFile("PDF", name.toStdString());
    } catch (const std::exception& e) {
        QMessageBox::critical(this, QApplication::applicationDisplayName(),
                              QString::fromStdString(e.what()));
    }
}

void TwkPrintPreview::PageEditDone() {
    // Unreadable text or 0 becomes 0 and moves nothing; the UpdateToolbar call at the end then
    // writes the current page back into the field.
    const int64_t value = StrToIntDef(FPageEdit->text().toStdString(), 0);
    // A negative entry goes to page 1.
    if (value < 0) {
        FViewer->GotoPage(1);
    } else if (value > 0) {
        // Large entries are capped: "99999999999" becomes 2147483647 before GotoPage. Only
        // positive jumps are reported to the search.
        const int32_t page = int32_t(std::min<int64_t>(value, INT32_MAX));
        FSearchBar->Search().BeforePageJump(page);
        FViewer->GotoPage(page);
    }
    UpdateToolbar();
}

void TwkPrintPreview::ZoomEditDone() {
    // "150%" becomes "150", and that number is the zoom asked for.
    const QString text = FZoomEdit->text().remove('%');
    const int64_t value = StrToIntDef(text.toStdString(), 0);
    // Values above 1000 are capped at 1000, and 0 or unreadable text is ignored.
    if (value > 0)
        FViewer->SetZoomPercentage(int(std::min<int64_t>(value, 1000)));
    UpdateToolbar();
}

bool TwkPrintPreview::KeyDown(int key, Qt::KeyboardModifiers modifiers) {
    using enum TppPreviewActionType;
    // With Ctrl held, only the four page-jump keys count. Every other Ctrl combination returns
    // false, so it is passed on.
    if (modifiers & Qt::ControlModifier) {
        switch (key) {
        case Qt::Key_PageUp:
            PerformPreviewAction(paPrior);
            return true;
        case Qt::Key_PageDown:
            PerformPreviewAction(paNext);
            return true;
        case Qt::Key_End:
            PerformPreviewAction(paLast);
            return true;
        case Qt::Key_Home:
            PerformPreviewAction(paFirst);
            return true;
        default:
            return false;
        }
    }
    // Up keys, down keys, left and right each pass their own code to Scroll.
    switch (key) {
    case Qt::Key_Escape:
        PerformPreviewAction(paClose);
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_Up:
        FViewer->Scroll(0);
        return true;
    case Qt::Key_PageDown:
    case Qt::Key_Down:
        FViewer->Scroll(1);
        return true;
    case Qt::Key_Left:
        FViewer->Scroll(2);
        return true;
    case Qt::Key_Right:
        FViewer->Scroll(3);
        return true;
    default:
        return false;
    }
}

void TwkPrintPreview::keyPressEvent(QKeyEvent* event) {
    if (KeyDown(event->key(), event->modifiers())) {
        event->accept();
        return;
    }
    // QDialog would reject on Escape, but Escape is handled above as a close by command, so the
    // zoom is stored.
    QDialog::keyPressEvent(event);
}

bool TwkPrintPreview::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Handled keys are consumed here, so the viewer never scrolls them a second time.
        if (KeyDown(key->key(), key->modifiers()))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TwkPrintPreview::closeEvent(QCloseEvent* event) {
    // The title bar's close button: the window closes, the zoom is not stored.
    FViewer->Shutdown();
    // QDialog's close event rejects the dialog, which ends exec in ShowModal.
    QDialog::closeEvent(event);
}

} // namespace korvex
