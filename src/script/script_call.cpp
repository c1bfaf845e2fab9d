/*
 * Runs one registered script function from command-line words. It finds the function by name,
 * turns each word into the value its parameter kind needs, calls it, and prints the result and the
 * var parameters as text. WriteFunctionList prints the registry's listing, ArgumentFromText parses
 * one word, and ValueAsText formats a value back. Bad words return kCallExitUsage and failed calls
 * kCallExitFailed; a call that needs windows is handed to withWindows when one is given.
 */
#include "script/script_call.h"

#include "script/script_dates.h"
#include "script/script_dialogs.h"

#include "platform/core/text.h"

#include <charconv>
#include <ostream>

namespace korvex {

namespace {

// Says what a parameter kind expects, for ArgumentFromText's error message.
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

} // namespace

// Writes one line per function: the name, category and signature, separated by tabs.
void WriteFunctionList(std::ostream& out, const TraFunctionRegistry& registry) {
    for (const TRegisteredFunction& entry : registry.List())
        out << entry.Name << '\t' << entry.Function->Category() << '\t'
            << entry.Function->GetSignature() << '\n';
}

TScriptValue ArgumentFromText(const TParamDeclaration& param, const std::string& text) {
    // Builds the error without throwing it, so each branch can throw the same message naming the
    // parameter, the text and the expected kind.
    const auto wrong = [&] {
        return EScriptError("Für " + param.Name + " ist „" + text + "“ nicht " +
                            "passend, erwartet wird " + TypeText(param.Kind) + ".");
    };
    switch (param.Kind) {
    case TParamKind::pkString:
        return text;
    case TParamKind::pkInteger: {
        // One leading plus is removed because from_chars does not accept it. "+42" gives 42; "42x"
        // fails because end stops before the x; "3000000000" fails as out of range; "++1" fails.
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
        // Only the two words true and false, compared with SameText, are accepted.
        if (SameText(text, "true"))
            return true;
        if (SameText(text, "false"))
            return false;
        throw wrong();
    case TParamKind::pkDateTime:
        // ParseIsoDateTime gives an empty optional for text it does not accept.
        if (const std::optional<double> value = ParseIsoDateTime(text))
            return *value;
        throw wrong();
    case TParamKind::pkObject:
        // Objects cannot be made from text, so this kind falls through to the error below.
        break;
    }
    throw wrong();
}

std::string ValueAsText(const TScriptValue& value) {
    // Checks the alternatives in turn; a value holding none of these four gives empty text.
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
        // to_chars without a format writes the shortest exact form, so -1 gives "-1" and 2162688
        // gives "2162688".
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, *dateTime);
        return std::string(buffer, result.ptr);
    }
    return {};
}

int CallScriptFunctionFromWords(
    std::vector<std::string> words, std::ostream& out, std::ostream& err,
    const std::string& program,
    const std::function<int(const std::vector<std::string>&)>& withWindows) {
    const TraFunctionRegistry& registry = TraFunctionRegistry::Instance();
    // Having no words at all is a usage error.
    if (words.empty()) {
        err << program << ": Es fehlt der Name der Funktion.\n";
        return kCallExitUsage;
    }
    // "--" may separate the name from arguments that look like options.
    if (words.size() > 1 && words[1] == "--")
        words.erase(words.begin() + 1);
    // Find returns nullptr for a name that is not registered.
    const TRegisteredFunction* entry = registry.Find(words[0]);
    if (!entry) {
        err << program << ": Unbekannte Funktion " << words[0]
            << " (die Liste zeigt korvex-cli functions).\n";
        return kCallExitUsage;
    }
    const std::vector<TParamDeclaration>& params = entry->Signature.Params;
    std::vector<TScriptValue> arguments;
    try {
        // Object parameters are refused before the count check, so such a function gets the object
        // message even when the number of words is wrong.
        for (const TParamDeclaration& param : params)
            if (param.Kind == TParamKind::pkObject)
                throw EScriptError(entry->Name + " arbeitet mit einem Berichtsobjekt (" +
                                   param.Name + ": " + param.TypeName +
                                   ") und kann nur aus einem Bericht aufgerufen werden.");
        // words[0] is the name, so words.size() - 1 is the number of arguments; words is not empty
        // at this point.
        if (words.size() - 1 != params.size())
            throw EScriptError(entry->Name + " erwartet " + IntToStr(int64_t(params.size())) +
                               " Argument(e), nicht " + IntToStr(int64_t(words.size() - 1)) + ": " +
                               std::string(entry->Function->GetSignature()));
        // Arguments are parsed in order, and the first one that fails raises, which ends in
        // kCallExitUsage.
        for (size_t i = 0; i < params.size(); ++i)
            arguments.push_back(ArgumentFromText(params[i], words[i + 1]));
    } catch (const EScriptError& e) {
        err << program << ": " << e.what() << '\n';
        return kCallExitUsage;
    }
    try {
        const TScriptValue result = CallScriptFunction(registry, entry->Name, arguments);
        // Procedures print no result line. Var parameters follow as "name = value" lines read from
        // arguments after the call.
        if (entry->Signature.IsFunction)
            out << ValueAsText(result) << '\n';
        for (size_t i = 0; i < params.size(); ++i)
            if (params[i].Mode == TParamMode::pmVar)
                out << params[i].Name << " = " << ValueAsText(arguments[i]) << '\n';
        return 0;
    } catch (const EScriptDialogsUnavailable& e) {
        // The dialog functions ask before they change anything, so the call can be made again
        // where windows can be shown.
        if (withWindows) {
            // Output already written is flushed before withWindows runs, so it appears first. The
            // words passed on no longer contain a "--" separator.
            out.flush();
            return withWindows(words);
        }
        err << program << ": " << entry->Name << ": " << e.what() << '\n';
        // Without withWindows, the unavailable dialog is reported as a failed call.
        return kCallExitFailed;
    } catch (const std::exception& e) {
        err << program << ": " << entry->Name << ": " << e.what() << '\n';
        return kCallExitFailed;
    }
}

} // namespace korvex
