/*
 * Drives the print preview's text search on the offscreen platform, as a user would. The sample
 * archive is read twice: once directly, to count a word in its page texts, and once through the
 * screen device, which opens the preview. A polling timer waits until the preview has generated
 * pages and is idle, runs the test's script against it and then closes it. Search results are
 * checked by the status text, the page shown, which step buttons are enabled, and the number of
 * highlight-coloured pixels in the viewer's page image.
 */
#include "ui/print_preview.h"
#include "ui/qt_dispatcher.h"
#include "ui/registration.h"
#include "ui/text_search_preview.h"
#include "ui/viewer.h"

#include "app/startup.h"
#include "archive/archive_reader.h"
#include "cli/text_command.h"
#include "model/page.h"
#include "platform/core/ini_file.h"
#include "stream/idents.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>

namespace korvex {

namespace {

using enum TppPreviewActionType;

// KORVEX_SOURCE_DIR is set at build time, so the archives come from the source tree's samples
// folder.
QString Sample(const char* name) {
    return QString(KORVEX_SOURCE_DIR) + "/samples/" + name;
}

// How often a word stands in the archive's texts, counted on the `text` listing's lines.
int CountInTexts(const QString& file, const std::string& word) {
    TppArchiveReader reader;
    reader.SetArchiveFileName(file.toStdString());
    reader.InitializePrinterSetup();
    int count = 0;
    // Lower-cases each line byte by byte; the cast to unsigned char keeps non-ASCII bytes valid
    // for tolower. Overlapping occurrences count too, since each search starts one byte after the
    // last hit: "aa" in "aaa" counts 2. The word must already be lower case.
    reader.OnReceivePage = [&](TppPage& page) {
        for (std::string line : PageTexts(page)) {
            std::transform(line.begin(), line.end(), line.begin(),
                           [](unsigned char c) { return char(std::tolower(c)); });
            for (size_t at = line.find(word); at != std::string::npos; at = line.find(word, at + 1))
                ++count;
        }
    };
    TppPageRequest request;
    // psAll asks for every page. count is returned right after RequestPage, so the pages arrive
    // during that call.
    request.FPageSetting = TppPageSettingType::psAll;
    reader.RequestPage(request);
    return count;
}

// Pixels of a colour (0xAARRGGBB) in what the viewer shows.
int PixelsOf(TwkPrintPreview& preview, uint32_t argb) {
    // Reads the viewer's current page image; only an exact ARGB match, alpha included, counts.
    const Bitmap& image = preview.Viewer().ScreenDevice().PageImage();
    int count = 0;
    for (int32_t y = 0; y < image.Height(); ++y)
        for (int32_t x = 0; x < image.Width(); ++x)
            count += image.Pixel(x, y) == argb;
    return count;
}

// Pixels of the selection colour.
int MarkPixels(TwkPrintPreview& preview) {
    // ColorToRGB gives 0x00BBGGRR. The expression swaps red and blue and adds full alpha to match
    // the image's 0xAARRGGBB, so 0x00332211 becomes 0xFF112233.
    const uint32_t rgb = uint32_t(ColorToRGB(clHighlight));
    return PixelsOf(preview,
                    0xFF000000u | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
}

// Opens the archive in the preview and runs the script once all pages are read.
bool RunPreview(const QString& file, const std::function<void(TwkPrintPreview&)>& script) {
    // Print below blocks while the preview is open, and the 10 ms timer's checks run inside it;
    // ran is read only after Print returns.
    bool ran = false;
    QTimer timer;
    QElapsedTimer waited;
    waited.start();
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // Each tick scans the top-level widgets for the visible preview; ran keeps the script to a
        // single run.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* preview = qobject_cast<TwkPrintPreview*>(w);
            if (!preview || !preview->isVisible() || ran)
                continue;
            TppScrollableScreenDevice& device = preview->Viewer().ScreenDevice();
            // Ready means at least one page generated and the viewer not busy. Until then the
            // lambda returns and waits for the next tick, for up to 30 s.
            const bool ready = device.PagesGenerated() > 0 && !preview->Viewer().Busy();
            if (!ready && waited.elapsed() < 30000)
                return;
            ran = true;
            // After 30 s the script is skipped, but the preview is still closed, so Print returns
            // instead of hanging.
            if (ready)
                script(*preview);
            // Closes through the preview's close action unless the script already closed it; this
            // is what ends Print.
            if (preview->isVisible())
                preview->PerformPreviewAction(paClose);
        }
    });
    timer.start();
    TppArchiveReader reader;
    reader.SetArchiveFileName(file.toStdString());
    // With the screen device type, Print shows the preview window that the timer looks for.
    reader.SetDeviceType("Screen");
    reader.Print();
    return ran;
}

} // namespace

class TextSearchTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Checks the platform first. It then points the preview's settings store at an ini file in the
    // temporary directory before any preview opens, so saved search options stay out of the user's
    // settings.
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QString("offscreen"));
        QVERIFY(FDir.isValid());
        FStore = std::make_unique<TIniFile>((FDir.path() + "/Einstellungen.ini").toStdString());
        TwkPrintPreview::SetSettingsStore(FStore.get());
        QDir().mkpath(KORVEX_SCREENSHOT_DIR);
    }

    // The school report: the toolbar shows the bar, Enter finds the pupil's name, the step
    // buttons go through the hits, hiding the bar ends the search and takes the marks away.
    void wholeSearchOnTheSchoolReport() {
        const QString file = Sample("schulzeugnis.raf");
        // expected is counted without the preview. At least two hits are needed so that Next, Last
        // and First move between distinct hits.
        const int expected = CountInTexts(file, "lena");
        QVERIFY(expected >= 2);
        const QString total = QString::number(expected);
        const bool ran = RunPreview(file, [&](TwkPrintPreview& preview) {
            TppTextSearchPreview* bar = preview.SearchBar();
            QVERIFY(bar != nullptr);
            QVERIFY(!preview.SearchBarSlot()->isVisible());
            QAction* toggle = preview.Action(paTextSearch);
            QVERIFY(toggle->isVisible() && toggle->isEnabled());
            QCOMPARE(toggle->toolTip(), QString("Zeige Suchttext "));
            toggle->trigger();
            QVERIFY(preview.SearchBarSlot()->isVisible());
            QVERIFY(toggle->isChecked());
            QCOMPARE(toggle->toolTip(), QString("Suchtext Toolbar ausblenden"));
            QCOMPARE(bar->Edit()->text(), QString("<Suchtext>"));
            QCOMPARE(bar->SearchButton()->text(), QString("Suche Text"));
            QCOMPARE(bar->DoneButton()->text(), QString("Fertig"));
            QVERIFY(!bar->NextButton()->isEnabled());
            QCOMPARE(MarkPixels(preview), 0);

            bar->Edit()->selectAll();
            // Typed in upper case while the search ignores case by default, so it finds all the
            // hits that were counted in lower case.
            QTest::keyClicks(bar->Edit(), "LENA");
            QTest::keyClick(bar->Edit(), Qt::Key_Return);
            QCOMPARE(preview.SearchStatusText(), "Gefunden 1 von " + total);
            QCOMPARE(preview.Viewer().AbsolutePageNo(), 1);
            QVERIFY(MarkPixels(preview) > 20);
            QVERIFY(bar->NextButton()->isEnabled() && bar->LastButton()->isEnabled());
            QVERIFY(!bar->PriorButton()->isEnabled());
            QVERIFY(bar->DoneButton()->isEnabled());
            // A fixed window size keeps the screenshots comparable; processEvents lets the resize
            // and repaint finish before grab.
            preview.resize(1000, 900);
            QCoreApplication::processEvents();
            preview.grab().save(QString(KORVEX_SCREENSHOT_DIR) + "/vorschau-suche.png");
            // Another zoom draws the page anew, with the mark.
            const int at100 = MarkPixels(preview);
            // Doubling the zoom doubles each mark's width and height, so it covers about four
            // times the pixels; the test asks for more than three.
            preview.Viewer().SetZoomPercentage(200);
            QCoreApplication::processEvents();
            QVERIFY(MarkPixels(preview) > at100 * 3);
            // Back to 100 % so the later checks run at the same scale as before.
            preview.Viewer().SetZoomPercentage(100);

            QTest::mouseClick(bar->NextButton(), Qt::LeftButton);
            QCOMPARE(preview.SearchStatusText(), "Gefunden 2 von " + total);
            QVERIFY(bar->PriorButton()->isEnabled());
            QTest::mouseClick(bar->LastButton(), Qt::LeftButton);
            QCOMPARE(preview.SearchStatusText(), "Gefunden " + total + " von " + total);
            // The last hit is on page 2 and the first on page 1, so the step buttons also change
            // the page shown.
            QCOMPARE(preview.Viewer().AbsolutePageNo(), 2);
            QVERIFY(!bar->NextButton()->isEnabled());
            QVERIFY(MarkPixels(preview) > 20);
            preview.grab().save(QString(KORVEX_SCREENSHOT_DIR) + "/vorschau-suche-letzter.png");
            QTest::mouseClick(bar->FirstButton(), Qt::LeftButton);
            QCOMPARE(preview.SearchStatusText(), "Gefunden 1 von " + total);
            QCOMPARE(preview.Viewer().AbsolutePageNo(), 1);

            // The same text with the case option: the upper-case search finds nothing.
            bar->PopupMenu()->actions().at(1)->trigger();
            // The popup's second action switches case matching on. The upper-case text then finds
            // nothing, and the status line names the option. Triggering it again switches matching
            // off.
            QTest::mouseClick(bar->SearchButton(), Qt::LeftButton);
            QCOMPARE(preview.SearchStatusText(),
                     "Gefunden 0 von 0          Groß-/Kleinschreibung beachten");
            QCOMPARE(MarkPixels(preview), 0);
            bar->PopupMenu()->actions().at(1)->trigger();
            QTest::keyClick(bar->Edit(), Qt::Key_Return);
            QCOMPARE(preview.SearchStatusText(), "Gefunden 1 von " + total);

            // The toolbar's command hides the bar: the search ends, the marks go.
            toggle->trigger();
            QVERIFY(!preview.SearchBarSlot()->isVisible());
            QCOMPARE(preview.SearchStatusText(), QString("Textsuche beendet"));
            QCOMPARE(MarkPixels(preview), 0);

            // A word of the rich text: its characters are recoloured on the page shown.
            toggle->trigger();
            // Showing the bar again starts with an empty status.
            QCOMPARE(preview.SearchStatusText(), QString());
            bar->Edit()->setText("Robotik");
            QTest::keyClick(bar->Edit(), Qt::Key_Return);
            QCOMPARE(preview.SearchStatusText(), QString("Gefunden 1 von 1"));
            QCOMPARE(preview.Viewer().AbsolutePageNo(), 2);
            // Rich-text hits are counted by a fixed colour rather than the selection colour. Done
            // removes them just as hiding the bar did.
            QVERIFY(PixelsOf(preview, 0xFF0A246Au) > 20);
            preview.grab().save(QString(KORVEX_SCREENSHOT_DIR) + "/vorschau-suche-rtf.png");
            QTest::mouseClick(bar->DoneButton(), Qt::LeftButton);
            QCOMPARE(preview.SearchStatusText(), QString("Textsuche beendet"));
            QCOMPARE(PixelsOf(preview, 0xFF0A246Au), 0);
        });
        QVERIFY(ran);
        // The menu's options and the edit's text are kept for the next preview.
        QCOMPARE(QString::fromStdString(TwkPrintPreview::TextSearchSettings().DefaultString),
                 QString("Robotik"));
    }

private:
    // FStore is declared after FDir, so it is destroyed first, while the ini file's directory
    // still exists.
    QTemporaryDir FDir;
    std::unique_ptr<TIniFile> FStore;
};

} // namespace korvex

// Start-up order: application, display name, library start-up, dispatcher, preview start-up, then
// the desktop forms registered with that dispatcher. The dispatcher lives on the stack through
// qExec.
int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setApplicationDisplayName("Korvex");
    korvex::InitializeKorvex();
    korvex::TQtDispatcher dispatcher;
    korvex::InitializeKorvexPreview(dispatcher);
    korvex::RegisterDesktopForms(dispatcher);
    korvex::TextSearchTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "text_search_test.moc"
