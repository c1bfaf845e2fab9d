#pragma once

// Shared libraries that only some runs need (printing, encryption, signatures, e-invoices,
// drawing into bitmaps) are opened on the first call into them instead of at program start:
// each one, with what it loads in turn, costs milliseconds at every start, and most runs never
// call it.
//
// A library's wrapper header, included after the library's own headers, defines each function
// name it uses as KORVEX_LATE_CALL(library, name): the call then goes through a pointer that
// is looked up once per call site, with the type the library's header declares.

namespace korvex {

struct TLateLibrary {
    const char* FileName; // the soname, e.g. "libcups.so.2"
    const char* Title;    // for messages, e.g. "Die CUPS-Bibliothek"
    const char* Package;  // the Debian package that ships it
};

// The address of `name` in `library`; opens the library on first use. Throws EKorvexError
// when the library cannot be opened or lacks the function.
void* LateSymbol(const TLateLibrary& library, const char* name);

} // namespace korvex

#define KORVEX_LATE_CALL(library, name)                                                            \
    ([] {                                                                                          \
        static const auto function =                                                               \
            reinterpret_cast<decltype(&::name)>(::korvex::LateSymbol(library, #name));             \
        return function;                                                                           \
    }())
