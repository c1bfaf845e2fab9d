#pragma once

namespace korvex {

// Registers everything the program looks up by name at run time: message texts, the classes
// of pages and draw commands, barcodes and rich text, devices, the report-script functions.
// Safe to call more than once and from several threads; the registrations run once, in that
// order.
void InitializeKorvex();

class UiDispatcher;
// Registers the screen device of the preview, whose page thread reaches the user-interface
// thread through the dispatcher (which must live until the program ends). Only programs with a
// user interface call it.
void InitializeKorvexPreview(UiDispatcher& dispatcher);

} // namespace korvex
