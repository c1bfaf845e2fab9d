#pragma once

namespace korvex {

class TraFunctionRegistry;

// Registers the forty script functions of the report library with the registry, in their fixed
// order and in three steps (five, three, thirty-two). Raises EScriptError when the registry
// refuses one (a signature that does not parse, a name already registered).
void RegisterScriptFunctions(TraFunctionRegistry& registry);

} // namespace korvex
