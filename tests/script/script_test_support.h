#pragma once

// Calls into the script library as the host does: a registry filled by the library's own
// registration, a parameter list per call.

#include "script/registration.h"
#include "script/script_host.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace korvex::testing {

inline const TraFunctionRegistry& ScriptRegistry() {
    static const TraFunctionRegistry& registry = []() -> const TraFunctionRegistry& {
        static TraFunctionRegistry r;
        RegisterScriptFunctions(r);
        return r;
    }();
    return registry;
}

inline TScriptValue Call(const std::string& name, std::vector<TScriptValue> arguments) {
    return CallScriptFunction(ScriptRegistry(), name, arguments);
}

inline std::string CallText(const std::string& name, std::vector<TScriptValue> arguments) {
    return std::get<std::string>(Call(name, std::move(arguments)));
}

// Sets LC_ALL for the test's lifetime; the script functions read the locale from the
// environment on each call.
class TScopedLocale {
public:
    explicit TScopedLocale(const char* locale) {
        if (const char* old = std::getenv("LC_ALL"))
            FOld = old, FHadOld = true;
        setenv("LC_ALL", locale, 1);
    }
    ~TScopedLocale() {
        if (FHadOld)
            setenv("LC_ALL", FOld.c_str(), 1);
        else
            unsetenv("LC_ALL");
    }

private:
    std::string FOld;
    bool FHadOld = false;
};

} // namespace korvex::testing
