// The progress dialog of printing and PDF jobs on the offscreen platform: the run's figures in
// the words of the command line's progress line, next to the device's own text.
#include "ui/progress_dialog.h"

#include "app/runs.h"
#include "app/startup.h"
#include "archive/archive_reader.h"
#include "output/forms.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace korvex {

namespace {

struct TFeed {
    size_t File;
    size_t FileCount;
    int32_t Pages;     // pages output, numbered from 1
    int32_t PageCount; // the job's page count, 0 when not known
    double Seconds;    // on the dialog's clock after the last page
};

// Keeps every figures line the dialog showed, since the producer frees its dialog with the job.
std::vector<std::string> gShown;

class TRecordingDialog final : public TProgressDialog {
public:
    void PageProgress(int32_t page, int32_t pageCount) override {
        TProgressDialog::PageProgress(page, pageCount);
        gShown.push_back(FiguresText());
    }
};

} // namespace

class ProgressDialogTest : public QObject {
    Q_OBJECT
private slots:
    void showsTheFiguresOfTheRun_data() {
        QTest::addColumn<int>("file");
        QTest::addColumn<int>("fileCount");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("pageCount");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("expected");
        // No rate in the first half second: it would jump about.
        QTest::newRow("first page") << 1 << 1 << 1 << 10 << 0.2 << "Datei 1 von 1, Seite 1 von 10";
        QTest::newRow("one file") << 1 << 1 << 20 << 100 << 4.0
                                  << "Datei 1 von 1, Seite 20 von 100, 5,0 Seiten/s, noch 0:16";
        // Files still to come may have any number of pages: no time left.
        QTest::newRow("more files to come")
            << 2 << 3 << 20 << 100 << 4.0 << "Datei 2 von 3, Seite 20 von 100, 5,0 Seiten/s";
        QTest::newRow("last file") << 3 << 3 << 45 << 3645 << 6.0
                                   << "Datei 3 von 3, Seite 45 von 3645, 7,5 Seiten/s, noch 8:00";
        QTest::newRow("page count not known")
            << 1 << 1 << 5 << 0 << 2.0 << "Datei 1 von 1, 2,5 Seiten/s";
        QTest::newRow("over an hour")
            << 1 << 1 << 2 << 10000 << 2.0
            << "Datei 1 von 1, Seite 2 von 10000, 1,0 Seiten/s, noch 2:46:38";
    }

    void showsTheFiguresOfTheRun() {
        QFETCH(int, file);
        QFETCH(int, fileCount);
        QFETCH(int, pages);
        QFETCH(int, pageCount);
        QFETCH(double, seconds);
        QFETCH(QString, expected);
        TProgressDialog dialog;
        double now = 0;
        dialog.Clock = [&now] { return now; };
        dialog.SetRunFile(size_t(file), size_t(fileCount));
        for (int page = 1; page <= pages; ++page) {
            now = seconds * page / pages;
            dialog.PageProgress(page, pageCount);
        }
        QCOMPARE(QString::fromStdString(dialog.FiguresText()), expected);
        auto* figures = dialog.findChild<QLabel*>("figures");
        QVERIFY(figures);
        QCOMPARE(figures->text(), expected);
    }

    // The device's own text ("Drucke Seite ...") keeps a line of its own.
    void keepsTheDeviceTextApart() {
        TProgressDialog dialog;
        dialog.Clock = [] { return 0.1; };
        dialog.SetRunFile(1, 2);
        dialog.PrintProgress("Drucke Seite 3 für Bericht Probe auf a.pdf");
        dialog.PageProgress(3, 9);
        QCOMPARE(QString::fromStdString(dialog.ProgressText()),
                 QStringLiteral("Drucke Seite 3 für Bericht Probe auf a.pdf"));
        QCOMPARE(QString::fromStdString(dialog.FiguresText()),
                 QStringLiteral("Datei 1 von 2, Seite 3 von 9"));
    }

    // A real PDF run of two archives feeds the dialog of each job with its file and pages.
    void aPdfRunFeedsTheDialog() {
        InitializeKorvex();
        const std::filesystem::path samples = std::filesystem::path(KORVEX_SOURCE_DIR) / "samples";
        const std::filesystem::path out =
            std::filesystem::temp_directory_path() / "korvex-progress-dialog";
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        TppFormRegistry::Instance().RegisterCancelDialog(
            [] { return std::make_unique<TRecordingDialog>(); });
        gShown.clear();
        TppArchiveReader reader;
        TKorvexRuns runs(reader);
        runs.SetPickedFiles(
            {(samples / "brief.raf").string(), (samples / "querformat.raf").string()});
        runs.SetOutputDir(out.string());
        runs.PdfOutput();
        TppFormRegistry::Instance().RegisterCancelDialog(nullptr);
        QCOMPARE(runs.Log().size(), size_t(2));
        QVERIFY(!gShown.empty());
        QVERIFY2(gShown.front().rfind("Datei 1 von 2, Seite 1 von ", 0) == 0,
                 gShown.front().c_str());
        QVERIFY2(gShown.back().rfind("Datei 2 von 2, Seite ", 0) == 0, gShown.back().c_str());
    }
};

} // namespace korvex

int main(int argc, char* argv[]) {
    // The offscreen platform, whatever the environment says; QApplication aborts the test
    // when Qt cannot load it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    korvex::ProgressDialogTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "progress_dialog_test.moc"
