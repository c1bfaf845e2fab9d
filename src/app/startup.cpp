#include "app/startup.h"

#include "model/registration.h"

#include "resources/messages.h"

#if KORVEX_HAVE_BARCODE
#include "barcode/registration.h"
#endif
#if KORVEX_HAVE_RICHTEXT
#include "richtext/registration.h"
#endif

#include <mutex>

namespace korvex {

void InitializeKorvex() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterResourceModules();
        RegisterModelClasses();
#if KORVEX_HAVE_BARCODE
        RegisterBarcodeClasses();
#endif
#if KORVEX_HAVE_RICHTEXT
        RegisterRichTextClasses();
#endif
    });
}

} // namespace korvex
