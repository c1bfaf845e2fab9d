#pragma once

// Runs the built korvex-cli as a user would, with its output captured.

#include "support/tool_runner.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace korvex::testing {

using TRunResult = test::TToolRun;

inline std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs korvex-cli with the arguments; folder is where the test keeps its files.
inline TRunResult RunCli(const std::vector<std::string>& arguments,
                         const std::filesystem::path& /*folder*/,
                         const test::TToolSetup& setup = {}) {
    std::vector<std::string> argv{KORVEX_CLI_PROGRAM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return test::RunTool(argv, setup);
}
} // namespace korvex::testing
