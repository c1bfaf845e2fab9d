#include "cli/functions_command.h"

#include "script/script_dates.h"
#include "script/script_dialogs.h"

#include "platform/core/text.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <iostream>

namespace korvex {

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The command line shows no windows: a dialog function fails with a clear message, and the
// one message box that only informs (LoadFromFile's missing file) goes to standard error.
class TCommandLineDialogs final : public TWindowlessScriptDialogs {
public:
    TCommandLineDialogs()
        : TWindowlessScriptDialogs(
              "Diese Funktion zeigt einen Dialog, korvex-cli zeigt aber keine Fenster. Sie ist "
              "nur in Berichten verfügbar, die im Programm korvex laufen.") {}
    void ShowError(const std::string& message) override { std::cerr << message << '\n'; }
};

const char* TypeText(TParamKind kind) {
    switch (kind) {
    case TParamKind::pkString:
        return "einen Text";
    case TParamKind::pkInteger:
        return "eine Ganzzahl";
    case TParamKind::pkBoolean:
        return "true oder false";
    case TParamKind::pkDateTime:
        return "ein Datum nach ISO 8601 (2026-12-31 oder 2026-12-31T08:00)";
    case TParamKind::pkObject:
        return "ein Objekt";
    }
    return "";
}

int RunCall(std::vector<std::string> words) {
    const TraFunctionRegistry& registry = TraFunctionRegistry::Instance();
    if (words.empty()) {
        std::cerr << "korvex-cli call: Es fehlt der Name der Funktion.\n";
        return kExitUsage;
    }
    // "--" may separate the name from arguments that look like options.
    if (words.size() > 1 && words[1] == "--")
        words.erase(words.begin() + 1);
    const TRegisteredFunction* entry = registry.Find(words[0]);
    if (!entry) {
        std::cerr << "korvex-cli call: Unbekannte Funktion " << words[0]
                  << " (die Liste zeigt korvex-cli functions).\n";
        return kExitUsage;
    }
    const std::vector<TParamDeclaration>& params = entry->Signature.Params;
    std::vector<TScriptValue> arguments;
    try {
        for (const TParamDeclaration& param : params)
            if (param.Kind == TParamKind::pkObject)
                throw EScriptError(entry->Name + " arbeitet mit einem Berichtsobjekt (" +
                                   param.Name + ": " + param.TypeName +
                                   ") und kann nur aus einem Bericht aufgerufen werden.");
        if (words.size() - 1 != params.size())
            throw EScriptError(entry->Name + " erwartet " + IntToStr(int64_t(params.size())) +
                               " Argument(e), nicht " + IntToStr(int64_t(words.size() - 1)) + ": " +
                               std::string(entry->Function->GetSignature()));
        for (size_t i = 0; i < params.size(); ++i)
            arguments.push_back(ArgumentFromText(params[i], words[i + 1]));
    } catch (const EScriptError& e) {
        std::cerr << "korvex-cli call: " << e.what() << '\n';
        return kExitUsage;
    }
    TCommandLineDialogs dialogs;
    SetScriptDialogs(&dialogs);
    try {
        const TScriptValue result = CallScriptFunction(registry, entry->Name, arguments);
        SetScriptDialogs(nullptr);
        if (entry->Signature.IsFunction)
            std::cout << ValueAsText(result) << '\n';
        for (size_t i = 0; i < params.size(); ++i)
            if (params[i].Mode == TParamMode::pmVar)
                std::cout << params[i].Name << " = " << ValueAsText(arguments[i]) << '\n';
        return 0;
    } catch (const std::exception& e) {
        SetScriptDialogs(nullptr);
        std::cerr << "korvex-cli call: " << entry->Name << ": " << e.what() << '\n';
        return kExitFailed;
    }
}

} // namespace

void WriteFunctionList(std::ostream& out, const TraFunctionRegistry& registry) {
    for (const TRegisteredFunction& entry : registry.List())
        out << entry.Name << '\t' << entry.Function->Category() << '\t'
            << entry.Function->GetSignature() << '\n';
}

TScriptValue ArgumentFromText(const TParamDeclaration& param, const std::string& text) {
    const auto wrong = [&] {
        return EScriptError("Für " + param.Name + " ist „" + text + "“ nicht " +
                            "passend, erwartet wird " + TypeText(param.Kind) + ".");
    };
    switch (param.Kind) {
    case TParamKind::pkString:
        return text;
    case TParamKind::pkInteger: {
        std::string_view digits = text;
        if (!digits.empty() && digits.front() == '+')
            digits.remove_prefix(1);
        int32_t value = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
            throw wrong();
        return value;
    }
    case TParamKind::pkBoolean:
        if (SameText(text, "true"))
            return true;
        if (SameText(text, "false"))
            return false;
        throw wrong();
    case TParamKind::pkDateTime:
        if (const std::optional<double> value = ParseIsoDateTime(text))
            return *value;
        throw wrong();
    case TParamKind::pkObject:
        break;
    }
    throw wrong();
}

std::string ValueAsText(const TScriptValue& value) {
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    if (const auto* number = std::get_if<int32_t>(&value))
        return IntToStr(*number);
    if (const auto* flag = std::get_if<bool>(&value))
        return *flag ? "true" : "false";
    if (const auto* dateTime = std::get_if<double>(&value)) {
        // Negative values and values beyond the year 9999 are not dates that scripts use:
        // FileAge's -1 for a missing file and its packed form stay numbers.
        if (*dateTime >= 0 && IsValidDateTime(*dateTime))
            return FormatIsoDateTime(*dateTime);
        char buffer[32];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, *dateTime);
        return std::string(buffer, result.ptr);
    }
    return {};
}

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
                    "2026-12-31T08:00, 08:00).");
    // Everything after "call" belongs to the function, "-1" included.
    command->prefix_command();
    return [command] {
        if (!command->parsed())
            return -1;
        return RunCall(command->remaining());
    };
}

} // namespace korvex
