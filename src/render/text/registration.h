#pragma once

namespace korvex {

// Adds the text renderer to the renderer registry (once per process, at start-up).
void RegisterTextRenderer();

} // namespace korvex
