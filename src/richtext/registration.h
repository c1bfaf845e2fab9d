#pragma once

namespace korvex {

// Registers the rich text draw command with the class registry, so that page streams naming
// it can be read.
void RegisterRichTextClasses();

} // namespace korvex
