/*
 * Registers three factories with the form registry. Each factory builds a new preview window,
 * progress dialog or print dialog, parented to whichever window is active when that form is
 * created rather than when registration runs.
 */
#include "ui/registration.h"

#include "ui/print_dialog.h"
#include "ui/print_preview.h"
#include "ui/progress_dialog.h"

#include "output/forms.h"

#include <QApplication>

namespace korvex {

void RegisterDesktopForms(UiDispatcher& dispatcher) {
    TppFormRegistry& registry = TppFormRegistry::Instance();
    // The lambda holds the dispatcher by reference, so every preview built later shares that one
    // dispatcher.
    registry.RegisterPreviewer([&dispatcher] {
        return std::unique_ptr<TppCustomPreviewer>(
            new TwkPrintPreview(dispatcher, QApplication::activeWindow()));
    });
    registry.RegisterCancelDialog([] {
        return std::unique_ptr<TppCustomCancelDialog>(
            new TProgressDialog(QApplication::activeWindow()));
    });
    registry.RegisterPrintDialog([] {
        return std::unique_ptr<TppCustomPrintDialog>(
            new TPrintDialog(QApplication::activeWindow()));
    });
}

} // namespace korvex
