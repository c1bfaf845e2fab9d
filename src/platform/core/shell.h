#pragma once

#include <string>

namespace korvex {

// Opens a file with the program the desktop associates with it (xdg-open), with the file's
// folder as working folder. The name is passed as one argument, never through a shell.
// Returns false when the opener could not be started.
bool ShellExec(const std::string& fileName);

} // namespace korvex
