#pragma once

// Calling one registered script function from words typed by a user (korvex-cli call, and the
// desktop program's --call mode that shows the dialogs): arguments converted by the parsed
// signature, the result and the var parameters printed as text.

#include "script/script_host.h"

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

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

// Exit statuses of a call.
constexpr int kCallExitFailed = 1; // the function raised an error
constexpr int kCallExitUsage = 2;  // unknown function, wrong arguments

// Calls words[0] with the arguments words[1..] ("--" after the name is dropped) through the
// installed script dialogs, prints the result and the var parameters to `out`, messages
// prefixed with `program` to `err`, and returns the exit status. When the function needs a
// dialog that the installed dialogs cannot show and `withWindows` is set, the call is left
// to it (it gets the same words) and its status is returned.
int CallScriptFunctionFromWords(
    std::vector<std::string> words, std::ostream& out, std::ostream& err,
    const std::string& program,
    const std::function<int(const std::vector<std::string>&)>& withWindows = {});

} // namespace korvex
