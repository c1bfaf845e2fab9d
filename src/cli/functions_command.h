#pragma once

#include "script/script_call.h"

#include <functional>

namespace CLI {
class App;
}

namespace korvex {

// Adds "functions" (the list of WriteFunctionList) and "call NAME ARG..." (calls one function,
// prints its result and the values of its var parameters) to the program. Each returned run gives
// -1 when another command was given, else the exit status.
std::function<int()> AddFunctionsCommand(CLI::App& app);
std::function<int()> AddCallCommand(CLI::App& app);

} // namespace korvex
