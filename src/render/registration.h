#pragma once

namespace korvex {

// Registers the renderers of every draw-command class (text, line, shape, image, generic, then
// the table-grid cell) and installs the text measurements the page model asks for. Called once
// at start-up, before any page is drawn.
void RegisterRenderers();

} // namespace korvex
