#pragma once

#include "script/script_host.h"

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace korvex {

// Writes one line per registered script function, in registration order: name, category and
// signature text, separated by tabs.
void WriteFunctionList(std::ostream& out, const TraFunctionRegistry& registry);

// The argument for a parameter from its command-line text: integers in decimal, Booleans as
// true or false, date-times in ISO 8601 (2026-12-31, 2026-12-31T08:00, 08:00). Raises
// EScriptError for text that does not fit the parameter's kind and for object parameters.
TScriptValue ArgumentFromText(const TParamDeclaration& param, const std::string& text);

// A value as the command line prints it; date-times from 30 December 1899 to the year 9999 in
// ISO 8601, others (FileAge's -1 and packed form) as the plain number.
std::string ValueAsText(const TScriptValue& value);

// Adds "functions" (the list above) and "call NAME ARG..." (calls one function, prints its
// result and the values of its var parameters) to the program. Each returned run gives -1
// when another command was given, else the exit status.
std::function<int()> AddFunctionsCommand(CLI::App& app);
std::function<int()> AddCallCommand(CLI::App& app);

} // namespace korvex
