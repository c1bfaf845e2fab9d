/*
 * Registers the program's name-lookup tables once per process. Optional parts (renderers, PDF and
 * printer devices, text search, the preview) join only when their build flag is set and their
 * header exists. Each such case defines a KORVEX_REGISTER_* macro that the registration code
 * tests. The preview's registration has its own entry point, because it needs a dispatcher.
 */
#include "app/startup.h"

#include "archive/registration.h"
#include "barcode/registration.h"
#include "model/registration.h"
#include "richtext/registration.h"
#include "script/registration.h"
#include "script/script_host.h"

#include "resources/messages.h"

#if KORVEX_HAVE_RENDER && __has_include("render/registration.h")
#include "render/registration.h"
#define KORVEX_REGISTER_RENDERERS 1
#endif
#if KORVEX_HAVE_PDF && __has_include("pdf/registration.h")
#include "pdf/registration.h"
#define KORVEX_REGISTER_PDF 1
#endif

#if KORVEX_HAVE_PRINTER && __has_include("printer/registration.h")
#include "printer/registration.h"
#define KORVEX_REGISTER_PRINTER 1
#endif
#if KORVEX_HAVE_PREVIEW && __has_include("preview/registration.h")
#include "preview/registration.h"
#define KORVEX_REGISTER_PREVIEW 1
#endif

#if KORVEX_HAVE_SEARCH && __has_include("preview/search/text_search_engine.h")
#include "preview/search/text_search_engine.h"
#define KORVEX_REGISTER_SEARCH 1
#endif

#include <mutex>

namespace korvex {

void InitializeKorvex() {
    static std::once_flag once;
    // std::call_once runs the lambda once across threads, and other callers wait for it. If a
    // registration throws, the flag stays unset and the next call runs the lambda again.
    std::call_once(once, [] {
        RegisterResourceModules();
        RegisterModelClasses();
        RegisterBarcodeClasses();
        RegisterRichTextClasses();
        RegisterArchiveDevices();
        RegisterScriptFunctions(TraFunctionRegistry::Instance());
#if KORVEX_REGISTER_RENDERERS
        RegisterRenderers();
#endif
#if KORVEX_REGISTER_PDF
        RegisterPDFDevices();
#endif
#if KORVEX_REGISTER_PRINTER
        RegisterPrinterDevices();
#endif
#if KORVEX_REGISTER_SEARCH
        RegisterTextSearch();
#endif
    });
}

void InitializeKorvexPreview(UiDispatcher& dispatcher) {
    // The base registrations come first, so the preview devices find them in place.
    InitializeKorvex();
#if KORVEX_REGISTER_PREVIEW
    static std::once_flag once;
    // A flag of its own: only the first call's dispatcher is registered. Later calls with another
    // dispatcher do nothing.
    std::call_once(once, [&dispatcher] { RegisterPreviewDevices(dispatcher); });
#endif
}

} // namespace korvex
