// korvex: the desktop program. Without arguments it opens the main window; with archive files
// ("open with") it opens the main window with those files picked and previews them. With
// --call NAME ARG... it calls one report script function, showing its dialog, and prints the
// result like korvex-cli call (which starts it so for the dialog functions).

#include "ui/icons.h"
#include "ui/main_window.h"
#include "ui/print_preview.h"
#include "ui/qt_dispatcher.h"
#include "ui/qt_script_dialogs.h"
#include "ui/registration.h"

#include "app/startup.h"
#include "platform/core/startup_globals.h"
#include "script/script_call.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

// The program speaks German whatever the session's language: Qt's own texts too (the buttons
// of message boxes, the file dialogs).
void InstallGermanQtTexts(QApplication& application) {
    static QTranslator translator;
    if (translator.load(QStringLiteral("qtbase_de"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        application.installTranslator(&translator);
}

// The words are taken before Qt sees them, so that no argument of the function is read as one
// of Qt's own options.
int CallScriptFunction(char* program, std::vector<std::string> words) {
    int qtArgc = 1;
    char* qtArgv[] = {program, nullptr};
    QApplication application(qtArgc, qtArgv);
    QApplication::setApplicationName("korvex");
    QApplication::setApplicationDisplayName("Korvex");
    InstallGermanQtTexts(application);
    korvex::InitializeStartupGlobals();
    korvex::InitializeKorvex();
    korvex::TQtScriptDialogs dialogs(nullptr);
    korvex::SetScriptDialogs(&dialogs);
    const int status = korvex::CallScriptFunctionFromWords(std::move(words), std::cout, std::cerr,
                                                           "korvex --call");
    korvex::SetScriptDialogs(nullptr);
    korvex::ShutdownStartupGlobals();
    return status;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc >= 2 && std::strcmp(argv[1], "--call") == 0)
        return CallScriptFunction(argv[0], std::vector<std::string>(argv + 2, argv + argc));
    QApplication application(argc, argv);
    QApplication::setApplicationName("korvex");
    QApplication::setApplicationDisplayName("Korvex");
    QApplication::setDesktopFileName("korvex");
    InstallGermanQtTexts(application);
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
