#include "platform/print/cups_library.h"

#include "platform/core/errors.h"

#include <dlfcn.h>

#include <string>

namespace korvex {

namespace {

constexpr const char* kCupsLibrary = "libcups.so.2";

void* OpenCups() {
    void* handle = ::dlopen(kCupsLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = ::dlerror();
        throw EKorvexError(std::string("Die CUPS-Bibliothek ") + kCupsLibrary +
                           " lässt sich nicht laden: " + (reason ? reason : "unbekannter Fehler") +
                           " (Debian-Paket libcups2)");
    }
    return handle;
}

} // namespace

void* CupsSymbol(const char* name) {
    static void* const library = OpenCups();
    ::dlerror();
    void* symbol = ::dlsym(library, name);
    if (!symbol)
        throw EKorvexError(std::string("Die CUPS-Bibliothek ") + kCupsLibrary +
                           " kennt die Funktion " + name + " nicht (zu alt?)");
    return symbol;
}

} // namespace korvex
