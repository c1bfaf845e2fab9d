#include "cli/functions_command.h"

#include "script/script_dialogs.h"

#include <CLI/CLI.hpp>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

namespace korvex {

namespace {

namespace fs = std::filesystem;

// Without a display the command line shows no windows: a dialog function fails with a clear
// message, and the one message box that only informs (LoadFromFile's missing file) goes to
// standard error.
class TCommandLineDialogs final : public TWindowlessScriptDialogs {
public:
    TCommandLineDialogs()
        : TWindowlessScriptDialogs(
              "Diese Funktion zeigt einen Dialog, korvex-cli zeigt aber keine Fenster. Sie ist "
              "nur in Berichten verfügbar, die im Programm korvex laufen.") {}
    void ShowError(const std::string& message) override { std::cerr << message << '\n'; }
};

// Whether this session can show windows: an X or Wayland display is named.
bool DisplayAvailable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = std::getenv(name); value && *value)
            return true;
    return false;
}

// The desktop program: beside this program once installed, in its build folder during
// development, else wherever PATH finds it.
std::string DesktopProgram() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        const fs::path beside = self.parent_path() / "korvex";
        if (access(beside.c_str(), X_OK) == 0)
            return beside.string();
    }
#ifdef KORVEX_BUILD_DESKTOP_PROGRAM
    if (access(KORVEX_BUILD_DESKTOP_PROGRAM, X_OK) == 0)
        return KORVEX_BUILD_DESKTOP_PROGRAM;
#endif
    return "korvex";
}

// Leaves a dialog function to the desktop program, which shows the dialog and prints what
// this program would print. Returns only when it cannot be started.
int CallWithWindows(const std::vector<std::string>& words) {
    const std::string program = DesktopProgram();
    std::vector<std::string> arguments{"korvex", "--call"};
    arguments.insert(arguments.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::cout.flush();
    std::cerr.flush();
    execvp(program.c_str(), argv.data());
    std::cerr << "korvex-cli call: " << words[0]
              << " zeigt einen Dialog, aber das Programm korvex lässt sich nicht starten ("
              << program << ": " << std::strerror(errno) << ").\n";
    return kCallExitFailed;
}

int RunCall(const std::vector<std::string>& words) {
    TCommandLineDialogs dialogs;
    SetScriptDialogs(&dialogs);
    const int status = CallScriptFunctionFromWords(words, std::cout, std::cerr, "korvex-cli call",
                                                   DisplayAvailable() ? CallWithWindows : nullptr);
    SetScriptDialogs(nullptr);
    return status;
}

} // namespace

std::function<int()> AddFunctionsCommand(CLI::App& app) {
    CLI::App* command = app.add_subcommand(
        "functions", "Die Skriptfunktionen für Berichte auflisten: Name, Kategorie, Signatur");
    command->group("Befehle");
    command->set_help_flag("-h,--help", "Diese Hilfe anzeigen und beenden");
    return [command] {
        if (!command->parsed())
            return -1;
        WriteFunctionList(std::cout, TraFunctionRegistry::Instance());
        return 0;
    };
}

std::function<int()> AddCallCommand(CLI::App& app) {
    CLI::App* command = app.add_subcommand(
        "call", "Eine Skriptfunktion aufrufen und ihr Ergebnis ausgeben: call NAME ARGUMENT...");
    command->group("Befehle");
    command->set_help_flag("-h,--help", "Diese Hilfe anzeigen und beenden");
    command->footer("Aufruf: korvex-cli call NAME [ARGUMENT...]\n"
                    "Argumente nach der Signatur (korvex-cli functions): Ganzzahlen dezimal, "
                    "Wahrheitswerte true/false, Datum und Uhrzeit nach ISO 8601 (2026-12-31, "
                    "2026-12-31T08:00, 08:00).\n"
                    "Funktionen mit Dialog (StringInput, Bestaetigung, PickDatum …) zeigen ihn "
                    "über das Programm korvex, wenn eine Anzeige da ist (DISPLAY oder "
                    "WAYLAND_DISPLAY).");
    // Everything after "call" belongs to the function, "-1" included.
    command->prefix_command();
    return [command] {
        if (!command->parsed())
            return -1;
        return RunCall(command->remaining());
    };
}

} // namespace korvex
