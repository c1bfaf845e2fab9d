// korvex: the desktop program. Without arguments it opens the main window; with archive files
// ("open with") it opens the main window with those files picked and previews them.

#include "ui/icons.h"
#include "ui/main_window.h"
#include "ui/print_preview.h"
#include "ui/qt_dispatcher.h"
#include "ui/qt_script_dialogs.h"
#include "ui/registration.h"

#include "app/startup.h"
#include "platform/core/startup_globals.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("korvex");
    QApplication::setApplicationDisplayName("Korvex");
    QApplication::setDesktopFileName("korvex");
    QApplication::setWindowIcon(korvex::ApplicationIcon());

    korvex::InitializeStartupGlobals();
    korvex::InitializeKorvex();
    korvex::TQtDispatcher dispatcher;
    korvex::InitializeKorvexPreview(dispatcher);
    korvex::RegisterDesktopForms(dispatcher);

    korvex::TArchiveMainfrm window;
    window.show();
    // Report scripts run in this process ask the user through these dialogs.
    korvex::TQtScriptDialogs scriptDialogs(&window);
    korvex::SetScriptDialogs(&scriptDialogs);
    // One preview window exists from the start and stays hidden; each preview opens its own.
    korvex::TwkPrintPreview hiddenPreview(dispatcher);

    const QStringList files = QApplication::arguments().mid(1);
    if (!files.isEmpty()) {
        window.FilesPicked(files);
        QTimer::singleShot(0, &window, [&window] { window.ErstVorschau1Click(); });
    }
    const int status = application.exec();
    korvex::SetScriptDialogs(nullptr);
    korvex::ShutdownStartupGlobals();
    return status;
}
