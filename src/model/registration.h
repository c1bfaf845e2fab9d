#pragma once

namespace korvex {

// Registers every class of pages and draw commands of this folder with the class registry.
void RegisterModelClasses();

} // namespace korvex
