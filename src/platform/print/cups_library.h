#pragma once

// libcups, with what it loads in turn (GnuTLS, Kerberos, Avahi, D-Bus), takes longer to load
// than a small export takes to run, and most runs never print. So the library is opened on the
// first call into it instead of at program start (late_library.h).
//
// Include this after <cups/cups.h> in the one file that talks to CUPS. When the library cannot
// be opened, a call throws EKorvexError with the reason.

#include "platform/core/late_library.h"

namespace korvex {

extern const TLateLibrary kCupsLibrary;

} // namespace korvex

#define KORVEX_CUPS_CALL(name) KORVEX_LATE_CALL(::korvex::kCupsLibrary, name)

#define cupsAddOption KORVEX_CUPS_CALL(cupsAddOption)
#define cupsCancelDestJob KORVEX_CUPS_CALL(cupsCancelDestJob)
#define cupsCopyDestInfo KORVEX_CUPS_CALL(cupsCopyDestInfo)
#define cupsCreateDestJob KORVEX_CUPS_CALL(cupsCreateDestJob)
#define cupsDoRequest KORVEX_CUPS_CALL(cupsDoRequest)
#define cupsEncryption KORVEX_CUPS_CALL(cupsEncryption)
#define cupsFindDestDefault KORVEX_CUPS_CALL(cupsFindDestDefault)
#define cupsFindDestSupported KORVEX_CUPS_CALL(cupsFindDestSupported)
#define cupsFinishDestDocument KORVEX_CUPS_CALL(cupsFinishDestDocument)
#define cupsFreeDestInfo KORVEX_CUPS_CALL(cupsFreeDestInfo)
#define cupsFreeDests KORVEX_CUPS_CALL(cupsFreeDests)
#define cupsFreeOptions KORVEX_CUPS_CALL(cupsFreeOptions)
#define cupsGetDestMediaByIndex KORVEX_CUPS_CALL(cupsGetDestMediaByIndex)
#define cupsGetDestMediaCount KORVEX_CUPS_CALL(cupsGetDestMediaCount)
#define cupsGetDestMediaDefault KORVEX_CUPS_CALL(cupsGetDestMediaDefault)
#define cupsGetDests2 KORVEX_CUPS_CALL(cupsGetDests2)
#define cupsGetNamedDest KORVEX_CUPS_CALL(cupsGetNamedDest)
#define cupsGetOption KORVEX_CUPS_CALL(cupsGetOption)
#define cupsLastError KORVEX_CUPS_CALL(cupsLastError)
#define cupsLastErrorString KORVEX_CUPS_CALL(cupsLastErrorString)
#define cupsLocalizeDestMedia KORVEX_CUPS_CALL(cupsLocalizeDestMedia)
#define cupsLocalizeDestValue KORVEX_CUPS_CALL(cupsLocalizeDestValue)
#define cupsServer KORVEX_CUPS_CALL(cupsServer)
#define cupsSetServer KORVEX_CUPS_CALL(cupsSetServer)
#define cupsStartDestDocument KORVEX_CUPS_CALL(cupsStartDestDocument)
#define cupsWriteRequestData KORVEX_CUPS_CALL(cupsWriteRequestData)
#define httpAssembleURIf KORVEX_CUPS_CALL(httpAssembleURIf)
#define httpClose KORVEX_CUPS_CALL(httpClose)
#define httpConnect2 KORVEX_CUPS_CALL(httpConnect2)
#define httpError KORVEX_CUPS_CALL(httpError)
#define httpSetTimeout KORVEX_CUPS_CALL(httpSetTimeout)
#define httpStatus KORVEX_CUPS_CALL(httpStatus)
#define ippAddString KORVEX_CUPS_CALL(ippAddString)
#define ippAddStrings KORVEX_CUPS_CALL(ippAddStrings)
#define ippDelete KORVEX_CUPS_CALL(ippDelete)
#define ippErrorString KORVEX_CUPS_CALL(ippErrorString)
#define ippFindAttribute KORVEX_CUPS_CALL(ippFindAttribute)
#define ippGetBoolean KORVEX_CUPS_CALL(ippGetBoolean)
#define ippGetCount KORVEX_CUPS_CALL(ippGetCount)
#define ippGetInteger KORVEX_CUPS_CALL(ippGetInteger)
#define ippGetResolution KORVEX_CUPS_CALL(ippGetResolution)
#define ippGetString KORVEX_CUPS_CALL(ippGetString)
#define ippGetValueTag KORVEX_CUPS_CALL(ippGetValueTag)
#define ippNewRequest KORVEX_CUPS_CALL(ippNewRequest)
#define ippPort KORVEX_CUPS_CALL(ippPort)
