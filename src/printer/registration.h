#pragma once

namespace korvex {

// Registers the printer device ("Printer") in the device registry.
void RegisterPrinterDevices();

} // namespace korvex
