#pragma once

namespace korvex {

// Registers the PDF device under "PDF" and the standard PDF renderers. Safe to call more than
// once.
void RegisterPDFDevices();

} // namespace korvex
