// The graphics device and renderers are added to this folder; this file keeps the target
// valid until they are.
namespace korvex {
int RenderLibraryPresent() { return 1; }
} // namespace korvex
