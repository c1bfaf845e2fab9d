// The PDF writer is added to this folder; this file keeps the target valid until it is.
namespace korvex {
int PdfLibraryPresent() { return 1; }
} // namespace korvex
