/*
 * Puts a Qt bar in front of a TppCustomSearchPreview. The constructor connects the search's
 * callbacks to the cursor, the bar's visibility, an error box and ShowState, and hooks the
 * viewer's screen device so that every prepared page gets the engine's marks. User input flows
 * from the edit, buttons and menu into the search's fields and actions, while ShowState reads
 * ControlStates back into enabled flags, captions and the status callback. BeforePreview and
 * AfterPreview copy the edit text and options between the widgets and the search; Detach unhooks
 * the screen device and stops page notifications, and the destructor calls it.
 */
#include "ui/text_search_preview.h"

#include "ui/icons.h"
#include "ui/viewer.h"

#include "resources/messages.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace korvex {

namespace {

QString Msg(int messageNo) {
    // Texts are loaded by number on every call, so LanguageChanged picks up whatever language is
    // current.
    return QString::fromStdString(ppLoadStr(messageNo));
}

} // namespace

TppTextSearchPreview::TppTextSearchPreview(TppViewer& viewer, TppTextSearchSettings& settings,
                                           QWidget* parent)
    : QWidget(parent), FViewer(viewer), FSettings(settings), FSearchViewer(viewer.ScreenDevice()) {
    setObjectName("TextSearchBar");
    setAutoFillBackground(true);
    FSearch.SetTextSearchSettings(&FSettings);
    FSearch.SetViewer(&FSearchViewer);
    // Long searches let the window's events through between pages, so that "Abbrechen" works.
    FSearchViewer.OnProcessMessages = [] { QCoreApplication::processEvents(); };
    // This replaces any earlier OnPreparePage of the screen device. Because the lambda holds this,
    // Detach clears it again.
    viewer.ScreenDevice().OnPreparePage = [this](TppPage& page) {
        if (TppTextSearchCustomEngine* engine = FSearch.Engine())
            engine->ApplyMarks(page);
    };
    FSearch.OnStatusChange = [this] { ShowState(); };
    FSearch.OnVisibleChange = [this](bool visible) {
        if (parentWidget())
            parentWidget()->setVisible(visible);
        setVisible(visible);
        if (visible)
            FEdit->setFocus();
    };
    FSearch.OnBusyChange = [this](bool busy) {
        // Qt stacks override cursors, so each busy true needs exactly one busy false before the
        // normal cursor returns.
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
        ShowState();
    };
    FSearch.OnShowError = [this](const std::string& message) {
        QMessageBox::critical(this, QApplication::applicationDisplayName(),
                              QString::fromStdString(message));
    };
    // The controls must exist before LanguageChanged sets their texts; ShowState returns early
    // when callbacks fire before that point.
    CreateControls();
    LanguageChanged();
    connect(&viewer, &TppViewer::PageChanged, this, [this] {
        if (FDetached)
            return;
        // The search is told the new absolute page first, then that the visible pages changed.
        FSearch.PageShown(FViewer.AbsolutePageNo());
        FSearch.VisiblePagesChanged();
    });
    connect(&viewer, &TppViewer::GenerationComplete, this, [this] {
        if (!FDetached)
            FSearch.GenerationComplete();
    });
}

TppTextSearchPreview::~TppTextSearchPreview() {
    Detach();
}

void TppTextSearchPreview::Detach() {
    if (FDetached)
        return;
    FDetached = true;
    FSearch.SetViewer(nullptr);
    FViewer.ScreenDevice().OnPreparePage = nullptr;
}

void TppTextSearchPreview::CreateControls() {
    const double s = logicalDpiX() > 0 ? logicalDpiX() / 96.0 : 1.0;
    // Rounds to the nearest pixel. At 144 dpi s is 1.5, so px(23) = int(34.5 + 0.5) = 35 and px(5)
    // = int(7.5 + 0.5) = 8.
    auto px = [s](int value) { return int(value * s + 0.5); };
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(px(5), px(2), px(5), px(2));
    layout->setSpacing(px(5));

    FEdit = new QLineEdit(this);
    FEdit->setObjectName("SearchEdit");
    FEdit->setMinimumWidth(px(180));
    FEdit->installEventFilter(this);
    layout->addWidget(FEdit);

    auto addStep = [&](const char* name, const char* icon, TppTextSearchAction action) {
        auto* button = new QToolButton(this);
        button->setObjectName(name);
        button->setAutoRaise(true);
        button->setIcon(PreviewIcon(icon));
        button->setFixedSize(px(23), px(22));
        button->setEnabled(false);
        connect(button, &QToolButton::clicked, this,
                [this, action] { FSearch.PerformAction(action); });
        layout->addWidget(button);
        return button;
    };
    FFirst = addStep("SearchFirst", "PPFIRSTPAGE", TppTextSearchAction::saFirst);
    FPrior = addStep("SearchPrior", "PPPRIORPAGE", TppTextSearchAction::saPrior);
    FNext = addStep("SearchNext", "PPNEXTPAGE", TppTextSearchAction::saNext);
    FLast = addStep("SearchLast", "PPLASTPAGE", TppTextSearchAction::saLast);

    FSearchButton = new QPushButton(this);
    FSearchButton->setObjectName("SearchButton");
    FSearchButton->setMinimumSize(px(55), px(23));
    connect(FSearchButton, &QPushButton::clicked, this, [this] {
        // The search receives the edit's current text before the action runs.
        FSearch.EditText = FEdit->text().toStdString();
        FSearch.PerformAction(TppTextSearchAction::saSearch);
    });
    layout->addWidget(FSearchButton);

    FDone = new QPushButton(this);
    FDone->setObjectName("DoneButton");
    FDone->setMinimumSize(px(55), px(23));
    FDone->setEnabled(false);
    // "Fertig" clears the search; "Abbrechen" (while a search runs) stops it.
    connect(FDone, &QPushButton::clicked, this,
            [this] { FSearch.PerformAction(TppTextSearchAction::saClear); });
    layout->addWidget(FDone);
    layout->addStretch(1);

    FMenu = new QMenu(this);
    FShowAll = FMenu->addAction(QString());
    FCaseSensitive = FMenu->addAction(QString());
    FWholeWord = FMenu->addAction(QString());
    FMenu->addSeparator();
    FFromFirstPage = FMenu->addAction(QString());
    FFromCurrentPage = FMenu->addAction(QString());
    // The group makes the two start-point actions exclusive; the other three actions stay
    // independent check items.
    auto* pair = new QActionGroup(FMenu);
    pair->setExclusive(true);
    pair->addAction(FFromFirstPage);
    pair->addAction(FFromCurrentPage);
    for (QAction* action :
         {FShowAll, FCaseSensitive, FWholeWord, FFromFirstPage, FFromCurrentPage}) {
        action->setCheckable(true);
        // Any toggle copies all the checks into the search at once through MenuClicked.
        connect(action, &QAction::triggered, this, [this] { MenuClicked(); });
    }
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { FMenu->popup(mapToGlobal(at)); });
}

void TppTextSearchPreview::LanguageChanged() {
    FEdit->setToolTip(Msg(1052));
    FFirst->setToolTip(Msg(1058));
    FPrior->setToolTip(Msg(1061));
    FNext->setToolTip(Msg(1060));
    FLast->setToolTip(Msg(1059));
    FSearchButton->setText(Msg(1072));
    FSearchButton->setToolTip(Msg(1053));
    FShowAll->setText(Msg(1062));
    FCaseSensitive->setText(Msg(1063));
    FWholeWord->setText(Msg(1064));
    FFromFirstPage->setText(Msg(1057));
    FFromCurrentPage->setText(Msg(1056));
    ShowState();
}

void TppTextSearchPreview::MenuClicked() {
    FSearch.ShowAllChecked = FShowAll->isChecked();
    FSearch.CaseSensitiveChecked = FCaseSensitive->isChecked();
    FSearch.WholeWordChecked = FWholeWord->isChecked();
    // FFromFirstPage is not read here: the exclusive group makes it the opposite of
    // FFromCurrentPage.
    FSearch.FromCurrentPageChecked = FFromCurrentPage->isChecked();
    FSearch.MenuChanged();
    // After an option changes, the search button is enabled so the search can be run again with
    // the new options.
    FSearchButton->setEnabled(true);
}

void TppTextSearchPreview::BeforePreview() {
    FSearch.BeforePreview();
    // FSearch.BeforePreview runs first, so its fields already hold their start values when they
    // are copied into the widgets.
    FEdit->setText(QString::fromStdString(FSearch.EditText));
    FShowAll->setChecked(FSearch.ShowAllChecked);
    FCaseSensitive->setChecked(FSearch.CaseSensitiveChecked);
    FWholeWord->setChecked(FSearch.WholeWordChecked);
    FFromCurrentPage->setChecked(FSearch.FromCurrentPageChecked);
    // Both start-point actions are set explicitly, so the exclusive group starts with exactly one
    // of them checked.
    FFromFirstPage->setChecked(!FSearch.FromCurrentPageChecked);
    ShowState();
}

void TppTextSearchPreview::AfterPreview() {
    // The edit's text goes back into the search before AfterPreview, so text typed but never
    // searched for is still kept.
    FSearch.EditText = FEdit->text().toStdString();
    FSearch.AfterPreview();
}

void TppTextSearchPreview::ToggleSearch() {
    FSearch.ToggleSearch();
}

void TppTextSearchPreview::ShowState() {
    if (!FDone)
        return;
    const TppTextSearchControlStates states = FSearch.ControlStates();
    FFirst->setEnabled(states.First);
    FPrior->setEnabled(states.Prior);
    FNext->setEnabled(states.Next);
    FLast->setEnabled(states.Last);
    FDone->setEnabled(states.Done);
    FDone->setText(QString::fromStdString(states.DoneCaption));
    FDone->setToolTip(QString::fromStdString(states.DoneHint));
    if (OnStatus)
        OnStatus(QString::fromStdString(FSearch.StatusText()));
}

bool TppTextSearchPreview::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FEdit && event->type() == QEvent::FocusIn) {
        // Deferred with a zero timer, because selecting inside FocusIn would be undone when the
        // focusing mouse click places the cursor.
        QTimer::singleShot(0, FEdit, [edit = FEdit] { edit->selectAll(); });
    } else if (watched == FEdit && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            FSearch.EditText = FEdit->text().toStdString();
            FSearch.MenuChanged();
            // Enter also calls MenuChanged so the current options apply to this search. The key is
            // consumed so nothing else handles it.
            FSearch.PerformAction(TppTextSearchAction::saSearch);
            return true;
        }
        // Keys with Ctrl, and Escape, PageUp and PageDown, are offered to OnKeyDown; when it
        // returns true they are consumed, otherwise the edit gets them. Example: Ctrl+F goes to
        // the preview first, while a plain F is typed.
        const bool editKey = !(key->modifiers() & Qt::ControlModifier) &&
                             key->key() != Qt::Key_Escape && key->key() != Qt::Key_PageUp &&
                             key->key() != Qt::Key_PageDown;
        if (!editKey && OnKeyDown && OnKeyDown(key->key(), key->modifiers()))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace korvex
