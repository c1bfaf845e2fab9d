#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <string>
#include <vector>

namespace korvex {

// The batch runs on the command line: "pdf", "print" and "merge". Each adds its subcommand
// to the application and returns the function that runs it once the command line is parsed
// (its result is the exit status: 0 only when every file was processed).
std::function<int()> AddPdfCommand(CLI::App& app);
std::function<int()> AddPrintCommand(CLI::App& app);
std::function<int()> AddMergeCommand(CLI::App& app);

} // namespace korvex
