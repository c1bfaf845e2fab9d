/*
 * Parses the input as a settings block and stops quietly on EReadError. Otherwise it applies the
 * block to a page setup, converts that setup back, and derives job options from both the converted
 * block and the original one.
 */
#include "dev_mode_fuzz_entry.h"

#include "printer/dev_mode.h"
#include "printer/printer.h"

#include "platform/core/errors.h"

namespace korvex {

void FuzzDevMode(const uint8_t* data, size_t size) {
    TDevMode dm;
    try {
        dm = TDevMode::Read(std::vector<uint8_t>(data, data + size));
    } catch (const EReadError&) {
        return;
    }
    // Static, so the screen capabilities are built once per process rather than once per input.
    static const TppPrinterCapabilities caps = TppPrinterCapabilities::ScreenCapabilities();
    TppPrinterSetup setup;
    TppPrinterSetupOps::FromDevMode(dm, setup, caps);
    TppPrinterSetupOps::JobOptions(TppPrinterSetupOps::ToDevMode(setup, caps), caps);
    TppPrinterSetupOps::JobOptions(dm, caps);
}

} // namespace korvex
