#pragma once

#include <CLI/CLI.hpp>

#include <functional>

namespace korvex {

// "printers": the spooler's printers with the default, their papers, bins, duplex and
// resolution. Returns the function that runs it (-1 when another command was given).
std::function<int()> AddPrintersCommand(CLI::App& app);

} // namespace korvex
