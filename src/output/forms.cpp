/*
 * Builds dialogs through the factories held in the process-wide form registry; each Create call
 * returns null when no factory fills its role, so callers must check.
 */
#include "output/forms.h"

namespace korvex {

TppFormRegistry& TppFormRegistry::Instance() {
    static TppFormRegistry registry;
    return registry;
}

std::unique_ptr<TppCustomCancelDialog> TppFormRegistry::CreateCancelDialog() const {
    return FCancelDialog ? FCancelDialog() : nullptr;
}

std::unique_ptr<TppCustomPreviewer> TppFormRegistry::CreatePreviewer() const {
    return FPreviewer ? FPreviewer() : nullptr;
}

std::unique_ptr<TppCustomPrintDialog> TppFormRegistry::CreatePrintDialog() const {
    return FPrintDialog ? FPrintDialog() : nullptr;
}

} // namespace korvex
