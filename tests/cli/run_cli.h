#pragma once

// Runs the built korvex-cli as a user would, with its output captured in files.

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace korvex::testing {

struct TRunResult {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

inline std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string Quoted(const std::string& argument) {
    std::string quoted = "'";
    for (char c : argument)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

inline TRunResult RunCli(const std::vector<std::string>& arguments,
                         const std::filesystem::path& folder) {
    std::string command = Quoted(KORVEX_CLI_PROGRAM);
    for (const std::string& argument : arguments)
        command += " " + Quoted(argument);
    command += " >" + Quoted((folder / "out.txt").string()) + " 2>" +
               Quoted((folder / "err.txt").string());
    const int status = std::system(command.c_str());
    TRunResult result;
    if (status != -1 && WIFEXITED(status))
        result.ExitCode = WEXITSTATUS(status);
    result.Out = ReadText(folder / "out.txt");
    result.Err = ReadText(folder / "err.txt");
    return result;
}
} // namespace korvex::testing
