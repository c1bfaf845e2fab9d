/*
 * Builds the archive main window and forwards its commands to the run object. The constructor lays
 * out the log list and the button panel and wires the buttons and the split button's menu to the
 * click handlers. It also configures the shared archive reader and routes the runs' log callbacks
 * to the list. Picking by dialog, by drop or by an outside call to FilesPicked all ends in
 * SetPickedFiles with absolute paths. The three menu entries go through Run, which refuses
 * re-entry and turns exceptions into an error box.
 */
#include "ui/main_window.h"

#include "ui/icons.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace korvex {

TArchiveMainfrm::TArchiveMainfrm(QWidget* parent) : QWidget(parent) {
    setObjectName("ArchiveMainfrm");
    setWindowTitle("Korvex");
    setWindowIcon(ApplicationIcon());
    setAcceptDrops(true);
    QFont font("Segoe UI");
    font.setPixelSize(12);
    setFont(font);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 0);
    layout->setSpacing(0);
    // With stretch factor 1, the list takes all the height left over by the 41 px panel.
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName("ListBox1");
    layout->addWidget(ListBox1, 1);

    auto* panel = new QWidget(this);
    panel->setObjectName("Panel1");
    panel->setFixedHeight(41);
    auto* buttons = new QHBoxLayout(panel);
    buttons->setContentsMargins(0, 8, 0, 8);
    buttons->setSpacing(6);
    Button1 = new QPushButton("Archivdateien wählen", panel);
    Button1->setObjectName("Button1");
    Button1->setMinimumSize(145, 25);
    Button2 = new QPushButton("Ausgabeverzeichnis", panel);
    Button2->setObjectName("Button2");
    Button2->setMinimumSize(122, 25);
    // A split button: its face does nothing, its arrow opens the menu of the runs.
    Button3 = new QToolButton(panel);
    Button3->setObjectName("Button3");
    Button3->setText("Drucken");
    Button3->setMinimumSize(98, 25);
    Button3->setPopupMode(QToolButton::MenuButtonPopup);
    Button3->setToolButtonStyle(Qt::ToolButtonTextOnly);
    PopupMenu1 = new QMenu(Button3);
    ErstVorschau1 = PopupMenu1->addAction("Erst Vorschau");
    PDFAusgabe1 = PopupMenu1->addAction("PDF-Ausgabe");
    DirektzumDrucker1 = PopupMenu1->addAction("Direkt zum Drucker");
    Button3->setMenu(PopupMenu1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addWidget(Button3);
    buttons->addStretch(1);
    layout->addWidget(panel);
    resize(396, 359);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(ErstVorschau1, &QAction::triggered, this, [this] { ErstVorschau1Click(); });
    connect(PDFAusgabe1, &QAction::triggered, this, [this] { PDFAusgabe1Click(); });
    connect(DirektzumDrucker1, &QAction::triggered, this, [this] { DirektzumDrucker1Click(); });

    // The stored settings of the reader that the runs depend on.
    FArchiveReader.SetDeviceType("Screen");
    FArchiveReader.SetDefaultFileDeviceType("PDF");
    FArchiveReader.OpenFile = false;
    FArchiveReader.SetSuppressOutline(false);
    FArchiveReader.SetSuppressThumbnails(false);
    FArchiveReader.PDFSettings().SetImageCompressionLevel(25);
    // The reader calls this during long work. Processing events keeps the window painted, but it
    // also lets clicks arrive mid-run, which Run's FRunning check turns away.
    FArchiveReader.OnProcessMessages = [] { QCoreApplication::processEvents(); };

    // The list shows only what FRuns sends; the window itself never writes to it.
    FRuns.OnLog = [this](const std::string& line) {
        ListBox1->addItem(QString::fromStdString(line));
    };
    FRuns.OnLogCleared = [this] { ListBox1->clear(); };

    // The default picker allows several existing files and offers the .raf filter first.
    // Cancelling gives nullopt.
    FilePicker = [this]() -> std::optional<QStringList> {
        QFileDialog dialog(this);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setNameFilters({"Archiv-Dateien (*.raf)", "Alle Dateien (*)"});
        dialog.selectFile("*.raf");
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.selectedFiles();
    };
    // An empty result from getExistingDirectory is taken as a cancelled dialog.
    FolderPicker = [this](const QString& title) -> std::optional<QString> {
        const QString folder = QFileDialog::getExistingDirectory(this, title, QString());
        if (folder.isEmpty())
            return std::nullopt;
        return folder;
    };
    ShowError = [this](const QString& message) {
        QMessageBox::critical(this, QApplication::applicationDisplayName(), message);
    };
}

TArchiveMainfrm::~TArchiveMainfrm() = default;

// Paths are made absolute so they no longer depend on the working directory: "a.raf" picked while
// in /home/x becomes "/home/x/a.raf".
void TArchiveMainfrm::FilesPicked(const QStringList& files) {
    std::vector<std::string> picked;
    for (const QString& file : files)
        picked.push_back(QFileInfo(file).absoluteFilePath().toStdString());
    FRuns.SetPickedFiles(std::move(picked));
}

void TArchiveMainfrm::Button1Click() {
    const std::optional<QStringList> files = FilePicker();
    // A cancelled dialog still reaches FilesPicked, with an empty list, so the runs' state is
    // updated either way.
    FilesPicked(files ? *files : QStringList());
}

void TArchiveMainfrm::Button2Click() {
    // The picker always starts without a folder of its own.
    const std::optional<QString> folder = FolderPicker("Verzeichnis wählen");
    // A cancelled folder pick keeps the output folder chosen earlier.
    if (folder)
        FRuns.SetOutputDir(folder->toStdString());
}

// FRunning is set for the length of the run. An exception derived from std::exception is passed to
// ShowError, and the flag is cleared afterwards.
void TArchiveMainfrm::Run(const std::function<void()>& run) {
    if (FRunning)
        return; // the window is disabled while a run shows its dialogs
    FRunning = true;
    try {
        run();
    } catch (const std::exception& e) {
        ShowError(QString::fromStdString(e.what()));
    }
    FRunning = false;
}

void TArchiveMainfrm::ErstVorschau1Click() {
    Run([this] { FRuns.Preview(); });
}

void TArchiveMainfrm::PDFAusgabe1Click() {
    Run([this] { FRuns.PdfOutput(); });
}

void TArchiveMainfrm::DirektzumDrucker1Click() {
    Run([this] { FRuns.PrintDirect(); });
}

// Any drag carrying URLs is accepted here; dropEvent does the filtering.
void TArchiveMainfrm::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

// Only local URLs that name existing regular files count, so folders and remote URLs are dropped.
// When nothing is left, the earlier pick stays and the drop is refused.
bool TArchiveMainfrm::FilesDropped(const QMimeData& data) {
    QStringList files;
    for (const QUrl& url : data.urls())
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile())
            files << url.toLocalFile();
    if (files.isEmpty())
        return false;
    FilesPicked(files);
    return true;
}

void TArchiveMainfrm::dropEvent(QDropEvent* event) {
    if (FilesDropped(*event->mimeData()))
        event->acceptProposedAction();
}

} // namespace korvex
