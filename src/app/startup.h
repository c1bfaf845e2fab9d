#pragma once

namespace korvex {

// Registers everything the program looks up by name at run time: message texts, the classes
// of pages and draw commands, barcodes and rich text. Safe to call more than once and from
// several threads; the registrations run once, in that order.
void InitializeKorvex();

} // namespace korvex
