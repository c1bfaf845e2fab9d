#pragma once

// Runs outside programs for the tests: the independent readers that check our output (qpdf,
// poppler, zbar, ZXing, libdmtx, xmllint, emf2svg), the CUPS tools, and the built korvex-cli.
//
// A program is started with an argument vector, never through a shell, so file names need no
// quoting. Standard output and standard error are captured separately; the run ends after a
// timeout (the program is killed and the run says so). A program that is not installed fails
// the test with the Debian package to install: the suite never skips a check because a tool
// is missing.

#include "support/run_program.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace korvex::test {

// Runs a program the test needs. A program that cannot be started (not installed) or does not
// end within the timeout fails the test, naming the package to install; whether its exit
// status is right is the caller's check.
inline TToolRun RunTool(const std::vector<std::string>& argv, const TToolSetup& setup = {}) {
    TToolRun run = RunProgram(argv, setup);
    if (!run.Problem.empty())
        ADD_FAILURE() << "cannot run " << (argv.empty() ? "" : argv[0]) << " (" << run.Problem
                      << "); Debian package: " << PackageOfTool(argv.empty() ? "" : argv[0]);
    if (run.TimedOut)
        ADD_FAILURE() << argv[0] << " did not finish within " << setup.Timeout.count()
                      << " ms and was killed";
    return run;
}

// Runs a program that must succeed and returns its standard output; anything else fails the
// test with what the program said.
inline std::string ToolOutput(const std::vector<std::string>& argv, const TToolSetup& setup = {}) {
    const TToolRun run = RunTool(argv, setup);
    if (run.Problem.empty() && !run.TimedOut) {
        EXPECT_EQ(run.ExitCode, 0) << argv[0] << " failed: " << run.Err;
    }
    return run.Out;
}

// Splits a command line written the way a shell would quote it ('single', "double", \x) into
// its words, for tests that build their command lines as text. Nothing is expanded and no
// shell runs: pipes, redirections, variables and globs are not supported and fail the test.
inline std::vector<std::string> SplitCommandLine(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord)
                words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else if (c == '\'') {
            const size_t end = line.find('\'', i + 1);
            if (end == std::string_view::npos) {
                ADD_FAILURE() << "unterminated quote in: " << line;
                return {};
            }
            word.append(line.substr(i + 1, end - i - 1));
            inWord = true;
            i = end;
        } else if (c == '"') {
            size_t j = i + 1;
            for (; j < line.size() && line[j] != '"'; ++j) {
                if (line[j] == '\\' && j + 1 < line.size())
                    ++j;
                if (line[j] == '$' || line[j] == '`') {
                    ADD_FAILURE() << "no shell expansion here: " << line;
                    return {};
                }
                word += line[j];
            }
            if (j == line.size()) {
                ADD_FAILURE() << "unterminated quote in: " << line;
                return {};
            }
            inWord = true;
            i = j;
        } else if (c == '\\' && i + 1 < line.size()) {
            word += line[++i];
            inWord = true;
        } else if (std::string_view("|&;<>()$`*?[]{}~").find(c) != std::string_view::npos) {
            ADD_FAILURE() << "shell syntax is not supported (no shell runs): " << line;
            return {};
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(std::move(word));
    return words;
}

} // namespace korvex::test
