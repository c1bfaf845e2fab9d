#pragma once

namespace korvex {

// Registers the barcode draw commands with the class registry, so that page streams naming
// them can be read.
void RegisterBarcodeClasses();

} // namespace korvex
