#include "platform/core/late_library.h"

#include "platform/core/errors.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <string>

namespace korvex {

namespace {

void* Open(const TLateLibrary& library) {
    void* handle = ::dlopen(library.FileName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = ::dlerror();
        throw EKorvexError(std::string(library.Title) + " " + library.FileName +
                           " lässt sich nicht laden: " + (reason ? reason : "unbekannter Fehler") +
                           " (Debian-Paket " + library.Package + ")");
    }
    return handle;
}

// Handles are kept until the program ends: function pointers handed out stay valid.
void* Handle(const TLateLibrary& library) {
    // Never destroyed: a thread may still look up a function while the program ends.
    static auto* const lock = new std::mutex;
    static auto* const handles = new std::map<const TLateLibrary*, void*>;
    std::lock_guard<std::mutex> guard(*lock);
    auto found = handles->find(&library);
    if (found == handles->end())
        found = handles->emplace(&library, Open(library)).first;
    return found->second;
}

} // namespace

void* LateSymbol(const TLateLibrary& library, const char* name) {
    void* handle = Handle(library);
    ::dlerror();
    void* symbol = ::dlsym(handle, name);
    if (!symbol)
        throw EKorvexError(std::string(library.Title) + " " + library.FileName +
                           " kennt die Funktion " + name + " nicht (zu alt?)");
    return symbol;
}

} // namespace korvex
