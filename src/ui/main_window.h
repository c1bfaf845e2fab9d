#pragma once

#include "app/runs.h"
#include "archive/archive_reader.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QMimeData;
class QListWidget;
class QMenu;
class QPushButton;
class QToolButton;

namespace korvex {

// The program's main window: pick archives, optionally an output folder, and start one of the
// three runs over all picked files. One archive reader does the work; the log list shows one
// line per file for the printing and PDF runs. Errors of a run stop it at that file and are
// shown in an error box; lines already logged stay.
class TArchiveMainfrm : public QWidget {
    Q_OBJECT
public:
    explicit TArchiveMainfrm(QWidget* parent = nullptr);
    ~TArchiveMainfrm() override;

    TppArchiveReader& ArchiveReader() { return FArchiveReader; }
    TKorvexRuns& Runs() { return FRuns; }

    // "Archivdateien wählen": the file picker; its result enables or disables the runs.
    void Button1Click();
    // "Ausgabeverzeichnis": the folder picker.
    void Button2Click();
    void ErstVorschau1Click();
    void PDFAusgabe1Click();
    void DirektzumDrucker1Click();
    // The picker's result: files picked (an empty list counts as a cancelled pick).
    void FilesPicked(const QStringList& files);
    // Files dropped on the window are picked like the file dialog's; only local files count.
    // False when the data held none.
    bool FilesDropped(const QMimeData& data);

    // Dialogs, replaceable so that tests run without a person. An empty optional is a
    // cancelled dialog.
    std::function<std::optional<QStringList>()> FilePicker;
    std::function<std::optional<QString>(const QString& title)> FolderPicker;
    std::function<void(const QString& message)> ShowError;

    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QToolButton* Button3 = nullptr;
    QListWidget* ListBox1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* ErstVorschau1 = nullptr;
    QAction* PDFAusgabe1 = nullptr;
    QAction* DirektzumDrucker1 = nullptr;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void Run(const std::function<void()>& run);

    TppArchiveReader FArchiveReader;
    TKorvexRuns FRuns{FArchiveReader};
    bool FRunning = false;
};

} // namespace korvex
