/*
 * Defines the late-opened libcups library behind the CUPS call macros.
 */
#include "platform/print/cups_library.h"

namespace korvex {

const TLateLibrary kCupsLibrary{"libcups.so.2", "Die CUPS-Bibliothek", "libcups2"};

} // namespace korvex
