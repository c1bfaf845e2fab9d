/*
 * Qt tests for the desktop program's main window, preview window and print dialog, run on the
 * offscreen platform. A preview opens inside a print call, so each preview test goes through
 * Preview(): it makes an archive reader for the screen device, and a TPreviewDriver polls the
 * top-level widgets until the preview window has its first page and is idle, runs the test's
 * script on it, and closes it. The suite shares a temporary folder, a settings store in it that
 * the preview reads and writes its zoom to, and a list that catches the preview's error messages
 * instead of boxes. init() clears both before each test. main() forces the offscreen platform,
 * sets up the program and its dispatcher, and then runs the suite.
 */
#include "ui/main_window.h"
#include "ui/print_dialog.h"
#include "ui/print_preview.h"
#include "ui/qt_dispatcher.h"
#include "ui/registration.h"
#include "ui/viewer.h"

#include "preview/preview_archives.h"
#include "support/run_program.h"

#include "app/startup.h"
#include "output/device_registry.h"
#include "output/producer.h"
#include "platform/core/ini_file.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>

#include <filesystem>
#include <memory>

namespace korvex {

namespace fs = std::filesystem;
using enum TppPreviewActionType;

namespace {

// The preview window on screen that no script has handled yet.
TwkPrintPreview* OpenPreview() {
    // Takes the first visible window of that type; a window the driver has marked "handled" is
    // skipped, so one that stays visible after its script (or while a second one is opening) is
    // not run twice.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* preview = qobject_cast<TwkPrintPreview*>(w);
        if (preview && preview->isVisible() && !preview->property("handled").toBool())
            return preview;
    }
    return nullptr;
}

// Runs script on each preview window that opens, once its first page is shown and no pages
// are being read any more, then closes the window through its close command unless the script
// closed it. A watchdog closes a window that never gets ready, so that a fault fails the test
// instead of hanging it.
class TPreviewDriver : public QObject {
public:
    // Polls every 10 ms rather than waiting on a signal, so it also finds a window opened from
    // inside a blocking call such as Print(); waitForMs is how long one window may take to become
    // ready (30 s by default).
    explicit TPreviewDriver(std::function<void(TwkPrintPreview&)> script, int waitForMs = 30000)
        : FScript(std::move(script)) {
        FTimer.setInterval(10);
        QObject::connect(&FTimer, &QTimer::timeout, [this, waitForMs] {
            TwkPrintPreview* preview = OpenPreview();
            if (!preview)
                return;
            // The clock starts when a window is first seen, not when the driver is made, so time
            // spent before the window opens does not count against it.
            if (!FWaiting.isValid())
                FWaiting.start();
            // Ready means at least one page has been generated for the screen and the viewer is no
            // longer reading pages; both are needed because the first page can be shown while
            // later pages are still being read.
            const bool ready =
                preview->Viewer().ScreenDevice().PagesGenerated() > 0 && !preview->Viewer().Busy();
            if (!ready && FWaiting.elapsed() < waitForMs)
                return;
            // Invalidated so that the next window, such as the second archive of a preview run,
            // gets its own full wait.
            FWaiting.invalidate();
            // Marked before the script runs, so that OpenPreview() called inside the script no
            // longer returns this window and only sees a second one if it has opened.
            preview->setProperty("handled", true);
            // Example: with waitForMs 30000, a window that has no page after 30 s is counted in
            // TimedOut and closed without running the script, so the test fails on the count
            // instead of hanging.
            if (!ready) {
                ++TimedOut;
            } else {
                ++Handled;
                FScript(*preview);
            }
            // Closed through the window's own close command, so the code that runs on closing
            // (such as opening the next archive) runs just as it does for a user.
            if (preview->isVisible())
                preview->PerformPreviewAction(paClose);
        });
        FTimer.start();
    }
    // Number of windows the script ran on; Preview() expects exactly one.
    int Handled = 0;
    // Number of windows closed because they never became ready; every caller expects zero.
    int TimedOut = 0;

private:
    std::function<void(TwkPrintPreview&)> FScript;
    // A member, so the polling stops when the driver goes out of scope and cannot act on windows
    // from a later test.
    QTimer FTimer;
    QElapsedTimer FWaiting;
};

// configure runs first, so it can change reader settings such as ShowPrintDialog before the
// archive and the screen device are set.
void Preview(const fs::path& file, std::function<void(TwkPrintPreview&)> script,
             const std::function<void(TppArchiveReader&)>& configure = nullptr) {
    TppArchiveReader reader;
    if (configure)
        configure(reader);
    reader.SetArchiveFileName(file.string());
    reader.SetDeviceType("Screen");
    // The driver is made before Print(), because the counts checked just after Print() can only
    // have been set by a driver whose timer was already running during the call.
    TPreviewDriver driver(std::move(script));
    reader.Print();
    // QCOMPARE here returns from Preview() on failure, not from the test slot, so code after a
    // Preview() call (such as putting a device registration back) still runs.
    QCOMPARE(driver.TimedOut, 0);
    QCOMPARE(driver.Handled, 1);
}

// Path of a demo archive in the source tree's samples folder.
QString Sample(const char* name) {
    return QString(KORVEX_SOURCE_DIR) + "/samples/" + name;
}

// Stands in for the printer device: counts the pages it is given.
struct TCountingPrinter final : TppDevice {
    std::string DeviceName() const override { return "Printer"; }
    void ReceivePage(TppPage& page) override {
        TppDevice::ReceivePage(page);
        if (IsRequestedPage() && !IsMessagePage())
            ++Printed;
    }
    static inline int Printed = 0;
};

} // namespace

class DesktopTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        // Guards against running on a real display, which main() already rules out by setting
        // QT_QPA_PLATFORM before QApplication is made.
        QCOMPARE(QGuiApplication::platformName(), QString("offscreen"));
        QVERIFY(FDir.isValid());
        // The settings file lives in the temporary folder, so the tests never read or change the
        // user's own settings.
        FStore = std::make_unique<TIniFile>(Path("Einstellungen.ini"));
        TwkPrintPreview::SetSettingsStore(FStore.get());
        // Error messages are collected instead of shown in a box; a box would block the offscreen
        // test, and the tests count the messages.
        TwkPrintPreview::ShowError = [this](QWidget*, const QString& message) {
            FPreviewErrors << message;
        };
        // One 12-page archive is shared by most preview tests; the page numbers they expect (12
        // for last, 3 as a start page) come from this count.
        WritePreviewArchive(Path("zwoelf.raf"), 12);
        QDir().mkpath(KORVEX_SCREENSHOT_DIR);
    }
    void init() {
        // Removes the zoom stored by an earlier test, so that each preview starts at the default
        // zoom unless the test writes the file itself.
        std::filesystem::remove(Path("Einstellungen.ini"));
        FPreviewErrors.clear();
    }

    void mainWindowShowsTheRunsInGerman() {
        TArchiveMainfrm window;
        QCOMPARE(window.windowTitle(), QString("Korvex"));
        QCOMPARE(window.Button1->text(), QString("Archivdateien wählen"));
        QCOMPARE(window.Button2->text(), QString("Ausgabeverzeichnis"));
        QCOMPARE(window.Button3->text(), QString("Drucken"));
        QCOMPARE(window.Button3->popupMode(), QToolButton::MenuButtonPopup);
        QStringList items;
        for (QAction* a : window.PopupMenu1->actions())
            items << a->text();
        QCOMPARE(items, QStringList({"Erst Vorschau", "PDF-Ausgabe", "Direkt zum Drucker"}));
        // The face of the split button starts nothing.
        window.FilesPicked({Sample("querformat.raf")});
        window.ListBox1->addItem("alt");
        // The log entry added just before shows whether a run happened: a run would have cleared
        // or written the log, so a count still at 1 means that clicking the face of the split
        // button started nothing.
        QTest::mouseClick(window.Button3, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(window.ListBox1->count(), 1);
    }

    void droppedFilesArePickedLikeTheFileDialogs() {
        TArchiveMainfrm window;
        QVERIFY(window.acceptDrops());
        QMimeData data;
        data.setUrls(
            {QUrl("https://example.org/x.raf"), QUrl::fromLocalFile(Path("fehlt.raf").c_str())});
        // A remote URL and a local file that does not exist give nothing to pick, so the drop is
        // refused and the runs stay disabled.
        QVERIFY(!window.FilesDropped(data));
        QVERIFY(!window.Runs().CanPrint());
        data.setUrls({QUrl::fromLocalFile(Sample("querformat.raf")),
                      QUrl::fromLocalFile(Sample("klassenliste.raf")),
                      QUrl("https://example.org/x.raf")});
        // In a mixed drop the remote URL is left out and the local files are kept in the order
        // they were dropped.
        QVERIFY(window.FilesDropped(data));
        QVERIFY(window.Runs().CanPrint());
        std::vector<std::string> expected = {Sample("querformat.raf").toStdString(),
                                             Sample("klassenliste.raf").toStdString()};
        QCOMPARE(window.Runs().PickedFiles(), expected);
    }

    void cancelledPickDisablesTheRuns() {
        TArchiveMainfrm window;
        std::optional<QStringList> answer = QStringList{Sample("querformat.raf")};
        // The pickers are replaced so that no file dialog opens; answer is captured by reference,
        // so resetting it makes the next pick look cancelled.
        window.FilePicker = [&] { return answer; };
        window.FolderPicker = [&](const QString&) {
            return std::optional<QString>(Path("aus").c_str());
        };
        QDir().mkpath(Path("aus").c_str());
        window.Button1Click();
        QVERIFY(window.Runs().CanPrint());
        answer.reset();
        window.Button1Click();
        // A cancelled pick clears the earlier choice, so the PDF run that follows writes neither a
        // log line nor a file.
        QVERIFY(!window.Runs().CanPrint());
        window.ListBox1->addItem("alt");
        window.PDFAusgabe1Click();
        QCOMPARE(window.ListBox1->count(), 1);
        QVERIFY(!fs::exists(Path("aus/querformat.pdf")));
    }

    void pdfRunNamesFilesAndKeepsTheFallbackFolder() {
        // Two archives of the same name in different folders, one without extension and one
        // with several dots.
        for (const char* f : {"a/x.raf", "b/x.raf", "b/zeugnis.2026.raf", "b/ohne"}) {
            fs::create_directories(fs::path(Path(f)).parent_path());
            WritePreviewArchive(Path(f), 2);
        }
        TArchiveMainfrm window;
        std::vector<std::string> errors;
        window.ShowError = [&](const QString& m) { errors.push_back(m.toStdString()); };
        window.FilesPicked({Path("a/x.raf").c_str(), Path("b/x.raf").c_str(),
                            Path("b/zeugnis.2026.raf").c_str(), Path("b/ohne").c_str()});
        // Every PDF goes to the folder of the first archive (a/), so the second x.raf overwrites
        // the first x.pdf and nothing is written next to the archives in b/. The last extension is
        // replaced ("zeugnis.2026.raf" gives "zeugnis.2026.pdf"), and a name without an extension
        // gets ".pdf" added.
        window.PDFAusgabe1Click();
        QVERIFY2(errors.empty(), errors.empty() ? "" : errors.front().c_str());
        QStringList log;
        for (int i = 0; i < window.ListBox1->count(); ++i)
            log << window.ListBox1->item(i)->text();
        QCOMPARE(log, QStringList({"x.raf -> x.pdf", "x.raf -> x.pdf",
                                   "zeugnis.2026.raf -> zeugnis.2026.pdf", "ohne -> ohne.pdf"}));
        for (const char* f : {"a/x.pdf", "a/zeugnis.2026.pdf", "a/ohne.pdf"})
            QVERIFY2(fs::exists(Path(f)), f);
        QVERIFY(!fs::exists(Path("b/x.pdf")));
        // The chosen output folder ends in a slash.
        QCOMPARE(window.Runs().OutputDir(), Path("a") + "/");
        // The next run keeps that folder.
        window.FilesPicked({Path("b/ohne").c_str()});
        // Removed first, so that the file existing afterwards proves the second run wrote it into
        // a/ again and not next to b/ohne.
        fs::remove(Path("a/ohne.pdf"));
        window.PDFAusgabe1Click();
        QVERIFY(fs::exists(Path("a/ohne.pdf")));
        QCOMPARE(window.ListBox1->count(), 1);
    }

    void runStopsAtAnArchiveThatCannotBeOpened() {
        WritePreviewArchive(Path("gut.raf"), 1);
        TArchiveMainfrm window;
        QStringList errors;
        window.ShowError = [&](const QString& m) { errors << m; };
        window.FilesPicked(
            {Path("gut.raf").c_str(), Path("fehlt.raf").c_str(), Path("gut.raf").c_str()});
        window.PDFAusgabe1Click();
        // The run reports the missing file once and stops there: the third entry, gut.raf again,
        // is not converted, so the log holds only the first line.
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.front().contains("fehlt.raf") &&
                     errors.front().contains("ist nicht zu öffnen"),
                 qPrintable(errors.front()));
        QCOMPARE(window.ListBox1->count(), 1);
        QCOMPARE(window.ListBox1->item(0)->text(), QString("gut.raf -> gut.pdf"));
    }

    // The whole run through the real main window: pick two demo archives, start "Erst
    // Vorschau", the first preview shows page 1, closing it opens the second.
    void previewRunShowsEachArchiveInTurn() {
        TArchiveMainfrm window;
        // Shown and exposed so that grab() takes a real screenshot of the main window.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A log entry made up beforehand; the checks after the run show that the preview run
        // leaves the log alone.
        window.ListBox1->addItem("x.raf -> x.pdf");
        window.FilePicker = [] {
            return std::optional<QStringList>(
                {Sample("schulzeugnis.raf"), Sample("klassenliste.raf")});
        };
        window.Button1Click();
        window.grab().save(QString(KORVEX_SCREENSHOT_DIR) + "/hauptfenster.png");
        QStringList shown;
        // Records the file name without its folder and the page shown, for example
        // "schulzeugnis.raf:1", for each window in the order the windows open.
        TPreviewDriver driver([&](TwkPrintPreview& preview) {
            shown << QString::fromStdString(preview.Viewer().Report()->ArchiveFileName())
                             .section('/', -1) +
                         ":" + QString::number(preview.Viewer().AbsolutePageNo());
            QVERIFY(!preview.Viewer().ScreenDevice().PageImage().Empty());
            // The school report carries an outline, the class list none.
            QCOMPARE(preview.OutlineTree()->isVisible(), shown.size() == 1);
            if (shown.size() == 1) {
                QTreeWidgetItem* last = nullptr;
                for (QTreeWidgetItemIterator it(preview.OutlineTree()); *it; ++it)
                    last = *it;
                QVERIFY(last != nullptr);
                // The outline item keeps its target page in Qt::UserRole; clicking the last item
                // must take the viewer to that page.
                const int target = last->data(0, Qt::UserRole).toInt();
                QVERIFY(target >= 1);
                Q_EMIT preview.OutlineTree()->itemClicked(last, 0);
                QCOMPARE(preview.Viewer().AbsolutePageNo(), target);
                preview.Viewer().GotoPage(1);
                preview.resize(1000, 1000);
                QCoreApplication::processEvents();
                preview.Viewer().SetZoomSetting(TppZoomSettingType::zsWholePage);
                QCoreApplication::processEvents(); // scroll bars that are no longer needed go
                preview.grab().save(QString(KORVEX_SCREENSHOT_DIR) + "/vorschau-schulzeugnis.png");
                QVERIFY(OpenPreview() == nullptr); // the second waits for this one
            }
            // Closing with Esc ends this window's turn, and the run then opens the next archive,
            // which the driver picks up on a later poll.
            QTest::keyClick(&preview, Qt::Key_Escape);
            QVERIFY(!preview.isVisible());
        });
        window.ErstVorschau1Click();
        // Handled is not compared with a number here; the two entries in shown prove that both
        // windows ran.
        QCOMPARE(driver.TimedOut, 0);
        QCOMPARE(shown, QStringList({"schulzeugnis.raf:1", "klassenliste.raf:1"}));
        // The preview run neither clears nor writes the log.
        QCOMPARE(window.ListBox1->count(), 1);
        QCOMPARE(window.ListBox1->item(0)->text(), QString("x.raf -> x.pdf"));
    }

    void previewKeys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("page");
        // Each row starts on page 3 of the 12-page archive: Ctrl+End goes to 12, End alone stays
        // on 3, Ctrl+Home goes to 1, and Ctrl+PageDown and Ctrl+PageUp step to 4 and 2.
        QTest::newRow("Strg+Ende") << int(Qt::Key_End) << int(Qt::ControlModifier) << 3 << 12;
        QTest::newRow("Ende allein") << int(Qt::Key_End) << 0 << 3 << 3;
        QTest::newRow("Strg+Pos1") << int(Qt::Key_Home) << int(Qt::ControlModifier) << 3 << 1;
        QTest::newRow("Strg+Bild ab")
            << int(Qt::Key_PageDown) << int(Qt::ControlModifier) << 3 << 4;
        QTest::newRow("Strg+Bild auf") << int(Qt::Key_PageUp) << int(Qt::ControlModifier) << 3 << 2;
    }
    void previewKeys() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, start);
        QFETCH(int, page);
        Preview(Path("zwoelf.raf"), [&](TwkPrintPreview& preview) {
            preview.Viewer().GotoPage(start);
            // The key and modifiers are kept as int in the data table and cast back to the Qt enum
            // types here.
            QTest::keyClick(&preview, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            QCOMPARE(preview.Viewer().AbsolutePageNo(), page);
            QCOMPARE(preview.PageEdit()->text(), QString::number(page));
        });
    }

    void escapeClosesAndStoresTheZoomTitleBarDoesNot() {
        // Closed by the title bar after choosing "Ganze Seite": nothing stored.
        Preview(Path("zwoelf.raf"), [](TwkPrintPreview& preview) {
            QCOMPARE(preview.Viewer().ZoomSetting(), TppZoomSettingType::zs100Percent);
            preview.Action(paWholePage)->trigger();
            // Closing through close() stands for the title bar here; the check after this
            // Preview() shows that this way of closing stores no zoom.
            preview.close();
        });
        QVERIFY(!FStore->ValueExists("Druckvorschau", "Zoom"));
        // Closed with Esc: stored, and the next preview opens at whole page.
        Preview(Path("zwoelf.raf"), [](TwkPrintPreview& preview) {
            QCOMPARE(preview.Viewer().ZoomSetting(), TppZoomSettingType::zs100Percent);
            preview.Action(paWholePage)->trigger();
            QTest::keyClick(&preview, Qt::Key_Escape);
        });
        // Esc stores whole page as 0, and the next preview opens with it; the third preview shows
        // that page width, closed with the close button, is stored as 1.
        QCOMPARE(FStore->ReadInteger("Druckvorschau", "Zoom", -1), 0);
        Preview(Path("zwoelf.raf"), [](TwkPrintPreview& preview) {
            QCOMPARE(preview.Viewer().ZoomSetting(), TppZoomSettingType::zsWholePage);
            QVERIFY(preview.Action(paWholePage)->isChecked());
            preview.Action(paPageWidth)->trigger();
            preview.CloseButton()->click();
        });
        QCOMPARE(FStore->ReadInteger("Druckvorschau", "Zoom", -1), 1);
    }

    void garbledSettingsStoreGivesTheDefaultZoom_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("kein Eintrag") << QByteArray("[Druckvorschau]\r\n");
        QTest::newRow("Buchstaben") << QByteArray("[Druckvorschau]\r\nZoom=abc\r\n");
        QTest::newRow("zu gross") << QByteArray("[Druckvorschau]\r\nZoom=7\r\n");
        QTest::newRow("negativ") << QByteArray("[Druckvorschau]\r\nZoom=-1\r\n");
        // The length is given because the bytes hold zeros; without it QByteArray would stop at
        // the first zero byte.
        QTest::newRow("Binärmüll") << QByteArray("\x00\xff[Druck\x01\nZoom\x00=1", 16);
    }
    void garbledSettingsStoreGivesTheDefaultZoom() {
        QFETCH(QByteArray, content);
        // Written after init() has removed the file, so each row's content is the only thing the
        // preview reads; each row must still give 100 %.
        QFile file(Path("Einstellungen.ini").c_str());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        Preview(Path("zwoelf.raf"), [](TwkPrintPreview& preview) {
            QCOMPARE(preview.Viewer().ZoomSetting(), TppZoomSettingType::zs100Percent);
            QCOMPARE(preview.Viewer().CalculatedZoom(), 100);
        });
    }

    void pageEdit_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("page");
        // Each row starts on page 3 of 12: a number in range is taken, a negative one becomes page
        // 1, letters and 0 leave the page as it is, and 99 becomes the last page, 12; the field
        // then shows the page actually reached.
        QTest::newRow("Zahl") << "7" << 7;
        QTest::newRow("negativ") << "-4" << 1;
        QTest::newRow("Buchstaben") << "abc" << 3;
        QTest::newRow("null") << "0" << 3;
        QTest::newRow("zu gross") << "99" << 12;
    }
    void pageEdit() {
        QFETCH(QString, typed);
        QFETCH(int, page);
        Preview(Path("zwoelf.raf"), [&](TwkPrintPreview& preview) {
            preview.Viewer().GotoPage(3);
            preview.PageEdit()->setText(typed);
            QTest::keyClick(preview.PageEdit(), Qt::Key_Return);
            QCOMPARE(preview.Viewer().AbsolutePageNo(), page);
            QCOMPARE(preview.PageEdit()->text(), QString::number(page));
        });
    }

    void zoomEdit_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("zoom");
        // Zoom is held between 25 and 250: 10 becomes 25 and "400 %" becomes 250, a percent sign
        // with or without a space is accepted, and text that is not a number leaves the default of
        // 100.
        QTest::newRow("mit Prozent") << "50%" << 50;
        QTest::newRow("ohne Prozent") << "150" << 150;
        QTest::newRow("zu klein") << "10" << 25;
        QTest::newRow("zu gross") << "400 %" << 250;
        QTest::newRow("Buchstaben") << "viel" << 100;
    }
    void zoomEdit() {
        QFETCH(QString, typed);
        QFETCH(int, zoom);
        Preview(Path("zwoelf.raf"), [&](TwkPrintPreview& preview) {
            preview.ZoomEdit()->setText(typed);
            QTest::keyClick(preview.ZoomEdit(), Qt::Key_Return);
            QCOMPARE(preview.Viewer().CalculatedZoom(), zoom);
            QCOMPARE(preview.ZoomEdit()->text(), QString::number(zoom) + "%");
        });
    }

    void mouseOnThePage_data() {
        QTest::addColumn<bool>("zoomTool");
        QTest::addColumn<QString>("link");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("zoom");
        QTest::addColumn<QString>("offered");
        // onLink is a point expected to lie on the link that WritePreviewArchive puts on the page;
        // beside is a corner point away from it.
        const QPoint onLink(200, 120), beside(10, 10);
        QTest::newRow("Seitenzahl") << false << "5" << 0 << onLink << 5 << 100 << "";
        QTest::newRow("Datei-Link")
            << false << "file://Zeugnis 9b.pdf" << 0 << onLink << 1 << 100 << "Zeugnis 9b.pdf";
        QTest::newRow("Webseite") << false << "https://example.org/a b" << 0 << onLink << 1 << 100
                                  << "https://example.org/a b";
        QTest::newRow("neben dem Link") << false << "5" << 0 << beside << 1 << 100 << "";
        QTest::newRow("Zoomwerkzeug") << true << "5" << 0 << beside << 1 << 120 << "";
        QTest::newRow("Zoomwerkzeug mit Umschalt")
            << true << "5" << int(Qt::ShiftModifier) << beside << 1 << 80 << "";
        QTest::newRow("Zoomwerkzeug auf Link") << true << "5" << 0 << onLink << 5 << 100 << "";
    }
    void mouseOnThePage() {
        QFETCH(bool, zoomTool);
        QFETCH(QString, link);
        QFETCH(int, modifiers);
        QFETCH(QPoint, at);
        QFETCH(int, page);
        QFETCH(int, zoom);
        QFETCH(QString, offered);
        // Written again for each row, since the link text is part of the archive; 6 pages, so that
        // page 5 can be reached.
        WritePreviewArchive(Path("link.raf"), 6, 210000, 297000, link.toStdString());
        Preview(Path("link.raf"), [&](TwkPrintPreview& preview) {
            TppViewer& viewer = preview.Viewer();
            QString seen;
            viewer.OnHyperlinkClick = [&](TppViewer&, std::string& l, bool& handled) {
                seen = QString::fromStdString(l);
                handled = true; // nothing is started
            };
            if (zoomTool)
                viewer.SetMouseMode(TppViewerMouseMode::vmmZoom);
            QTest::mouseClick(viewer.viewport(), Qt::LeftButton, Qt::KeyboardModifiers(modifiers),
                              at);
            QCOMPARE(viewer.AbsolutePageNo(), page);
            QCOMPARE(viewer.CalculatedZoom(), zoom);
            QCOMPARE(seen, offered);
        });
    }

    void exportWritesPdfAndGivesTheReportBackToTheScreen() {
        Preview(Path("zwoelf.raf"), [&](TwkPrintPreview& preview) {
            TppProducer& report = *preview.Viewer().Report();
            // Exporting borrows the report for the PDF device; the checks that follow show that it
            // goes back to the screen device afterwards and that the preview can still change
            // pages.
            preview.Viewer().ExportToFile("PDF", Path("export.pdf"));
            QCOMPARE(QString::fromStdString(report.DeviceType()), QString("Screen"));
            QVERIFY(report.Publisher().DeviceCount() >= 1);
            QVERIFY(report.Publisher().GetDevice(0) == &preview.Viewer().ScreenDevice());
            // The preview still pages.
            preview.Viewer().LastPage();
            QCOMPARE(preview.Viewer().AbsolutePageNo(), 12);
        });
        // poppler's pdfinfo reads the file; the test fails when it is not installed.
        const test::TToolRun pdfinfo = test::RunProgram({"pdfinfo", Path("export.pdf")});
        QVERIFY2(pdfinfo.Problem.empty(),
                 qPrintable(QString::fromStdString("pdfinfo: " + pdfinfo.Problem + ", Paket " +
                                                   test::PackageOfTool("pdfinfo"))));
        QVERIFY2(!pdfinfo.TimedOut, "pdfinfo hängt");
        QCOMPARE(pdfinfo.ExitCode, 0);
        const QString info = QString::fromStdString(pdfinfo.Out);
        QVERIFY2(info.contains(QRegularExpression("Pages:\\s+12\\n")), qPrintable(info));
    }

    void printingFromThePreviewUsesThePrinterDevice() {
        // The program's own printer device stands aside for one that counts pages.
        const TppDeviceClass* registered = TppDeviceRegistry::Instance().Find("Printer");
        QVERIFY(registered);
        // Copied before Unregister, so that the program's own printer device can be registered
        // again at the end from this copy rather than through the registry's pointer.
        const TppDeviceClass real = *registered;
        TppDeviceRegistry::Instance().Unregister("Printer");
        TppDeviceClass printer;
        printer.DeviceName = "Printer";
        printer.Create = [] { return std::unique_ptr<TppDevice>(new TCountingPrinter()); };
        TppDeviceRegistry::Instance().Register(printer);
        TCountingPrinter::Printed = 0;
        Preview(
            Path("zwoelf.raf"),
            [&](TwkPrintPreview& preview) {
                QVERIFY(preview.Action(paPrint)->isEnabled());
                preview.Action(paPrint)->trigger();
                // All 12 pages reach the counting device while the report still belongs to the
                // screen, and paging goes on afterwards.
                QCOMPARE(TCountingPrinter::Printed, 12);
                QCOMPARE(QString::fromStdString(preview.Viewer().Report()->DeviceType()),
                         QString("Screen"));
                preview.Viewer().LastPage();
                QCOMPARE(preview.Viewer().AbsolutePageNo(), 12);
            },
            [](TppArchiveReader& reader) { reader.ShowPrintDialog = false; });
        TppDeviceRegistry::Instance().Unregister("Printer");
        TppDeviceRegistry::Instance().Register(real);
    }

    void aPrinterThatFailsIsReportedOnceAndThePreviewGoesOn() {
        // The real printer device with no print server to reach.
        qputenv("CUPS_SERVER", QByteArray("/nonexistent/korvex-test/cups.sock"));
        Preview(
            Path("zwoelf.raf"),
            [&](TwkPrintPreview& preview) {
                preview.Action(paPrint)->trigger();
                QCOMPARE(FPreviewErrors.size(), 1);
                preview.Viewer().LastPage();
                QCOMPARE(preview.Viewer().AbsolutePageNo(), 12);
                QCOMPARE(QString::fromStdString(preview.Viewer().Report()->DeviceType()),
                         QString("Screen"));
            },
            [](TppArchiveReader& reader) { reader.ShowPrintDialog = false; });
        qunsetenv("CUPS_SERVER");
    }

    void toolbarFollowsThePage() {
        // Printing is checked without a printer device; the program's own is put back after.
        const TppDeviceClass* registered = TppDeviceRegistry::Instance().Find("Printer");
        QVERIFY(registered);
        const TppDeviceClass real = *registered;
        TppDeviceRegistry::Instance().Unregister("Printer");
        Preview(Path("zwoelf.raf"), [](TwkPrintPreview& preview) {
            auto enabled = [&](TppPreviewActionType a) { return preview.Action(a)->isEnabled(); };
            // On page 1 of 12, first and previous are off; after one step all four are on; on the
            // last page, next and last are off again.
            QVERIFY(!enabled(paFirst) && !enabled(paPrior));
            QVERIFY(enabled(paNext) && enabled(paLast));
            QCOMPARE(preview.CloseButton()->text(), QString("Schließen"));
            preview.Action(paNext)->trigger();
            QVERIFY(enabled(paFirst) && enabled(paPrior) && enabled(paNext) && enabled(paLast));
            preview.Action(paLast)->trigger();
            QCOMPARE(preview.PageEdit()->text(), QString("12"));
            QVERIFY(enabled(paFirst) && !enabled(paNext) && !enabled(paLast));
            QVERIFY(preview.StatusText().contains("12"));
            // Hints are the message texts.
            QCOMPARE(preview.Action(paWholePage)->toolTip(), QString("Ganze Seite"));
            QCOMPARE(preview.Action(paNext)->toolTip(), QString("Nächste"));
            QCOMPARE(preview.Action(paContinuousTwoUp)->toolTip(),
                     QString("Fortlaufend 2 Nebeneinander"));
            // Without a printer device printing is off, with a hint saying why.
            QVERIFY(!enabled(paPrint));
            QVERIFY(preview.Action(paPrint)->toolTip().startsWith("Drucken"));
        });
        TppDeviceRegistry::Instance().Register(real);
    }

    void emailPresetTexts() {
        Preview(Path("zwoelf.raf"), [](TwkPrintPreview& preview) {
            const TEmailPreset& mail = preview.EmailPreset();
            QCOMPARE(mail.Subject, QString("Korvex - Formularversand"));
            QCOMPARE(mail.Body, QStringList({"Hallo,", "", "hier ist das gewünschte Formular\n\n",
                                             "", "", "Mit freundlichen Grüßen"}));
            QVERIFY(mail.Enabled && mail.ShowEmailDialog);
        });
    }

    void failingArchiveShowsWhatItHasAndOneErrorBox() {
        WritePreviewArchive(Path("kaputt.raf"), 10);
        // The archive is damaged at its sixth page stream, so only the five pages before it can be
        // shown.
        SpoilPageStream(Path("kaputt.raf"), 6);
        Preview(Path("kaputt.raf"), [&](TwkPrintPreview& preview) {
            // Asking for the last page reads the rest again and fails again; QTRY_VERIFY waits
            // until that reading has ended, and the count afterwards must still be one error.
            preview.Action(paLast)->trigger(); // asks for the rest: fails again, no second box
            QTRY_VERIFY(!preview.Viewer().Busy());
            QCoreApplication::processEvents();
            QCOMPARE(preview.Viewer().ScreenDevice().PagesGenerated(), 5);
            preview.Viewer().GotoPage(5);
            QCOMPARE(preview.Viewer().AbsolutePageNo(), 5);
        });
        // One box for the whole window, although reading failed twice.
        QCOMPARE(FPreviewErrors.size(), 1);
        QVERIFY(!FPreviewErrors.front().isEmpty());
        // The program goes on: the next preview works.
        Preview(Path("zwoelf.raf"), [](TwkPrintPreview& preview) {
            QCOMPARE(preview.Viewer().ScreenDevice().PagesGenerated(), 12);
        });
    }

    void printDialogTurnsTheRangeIntoTheDevicesRequest() {
        TppArchiveReader reader;
        // Values in the reader's printer setup are what the dialog shows when it loads.
        reader.PrinterSetup().FCopies = 2;
        reader.PrinterSetup().FPrinterName = "Buero";
        bool previousCalled = false;
        reader.OnPrinterDeviceCreate = [&](TppDevice&) { previousCalled = true; };
        {
            TPrintDialog dialog;
            dialog.Load(reader);
            QCOMPARE(dialog.Copies()->value(), 2);
            QCOMPARE(dialog.Printer()->currentText(), QString("Buero"));
            dialog.Copies()->setValue(3);
            dialog.FromPage()->setValue(4);
            // From 4 to 2 is a reversed range; the request below holds the pages 2, 3 and 4 in
            // rising order.
            dialog.ToPage()->setValue(2);
            // The second radio button next to the page fields selects the range.
            qobject_cast<QRadioButton*>(
                dialog.ToPage()->parentWidget()->findChildren<QRadioButton*>().at(1))
                ->setChecked(true);
            // Apply puts in its own OnPrinterDeviceCreate handler, which first calls the one it
            // replaces (previousCalled shows that it did) and then sets the device's page request.
            dialog.Apply(reader);
            QCOMPARE(reader.PrinterSetup().FCopies, 3);
            TStandInPrinter device;
            reader.OnPrinterDeviceCreate(device);
            QVERIFY(previousCalled);
            QCOMPARE(device.PageRequest().FPageSetting, TppPageSettingType::psPageList);
            QCOMPARE(device.PageRequest().FPageList.Lines(),
                     std::vector<std::string>({"2", "3", "4"}));
        }
        // The dialog gives the producer's handler back when it goes.
        previousCalled = false;
        // With the dialog gone, the producer's handler is back: it still runs, and the device is
        // left with its default request for all pages.
        TStandInPrinter device;
        reader.OnPrinterDeviceCreate(device);
        QVERIFY(previousCalled);
        QCOMPARE(device.PageRequest().FPageSetting, TppPageSettingType::psAll);
    }

private:
    // A printer device that does nothing but carry a page request, so the handlers can be called
    // without a print server.
    class TStandInPrinter final : public TppDevice {
    public:
        std::string DeviceName() const override { return "Printer"; }
    };
    // A file or folder name inside the suite's temporary folder.
    std::string Path(const char* name) const {
        return (fs::path(FDir.path().toStdString()) / name).string();
    }

    // Made with the test object and removed with it, taking every file the tests wrote along with
    // it.
    QTemporaryDir FDir;
    // Handed to the preview as its settings store in initTestCase; it must outlive every preview.
    std::unique_ptr<TIniFile> FStore;
    // Filled by the preview's ShowError hook and emptied by init() before each test.
    QStringList FPreviewErrors;
};

} // namespace korvex

int main(int argc, char* argv[]) {
    // The offscreen platform, whatever the environment says; QApplication aborts the test
    // when Qt cannot load it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setApplicationDisplayName("Korvex");
    // The program is set up as the desktop program does it: the preview is given the Qt
    // dispatcher, and the desktop forms are registered with it before any test runs; the
    // dispatcher lives until qExec returns.
    korvex::InitializeKorvex();
    korvex::TQtDispatcher dispatcher;
    korvex::InitializeKorvexPreview(dispatcher);
    korvex::RegisterDesktopForms(dispatcher);
    korvex::DesktopTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "desktop_test.moc"
