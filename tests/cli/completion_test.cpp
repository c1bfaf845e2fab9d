// The bash completion and the man page that are installed with korvex-cli.

#include "run_cli.h"
#include "test_archive.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>

namespace korvex {
namespace {

namespace fs = std::filesystem;

// Runs bash with the completion loaded and the built program on the PATH, completing `line`
// (the word under the cursor is the last one, "" for a fresh word); the candidates, sorted.
std::set<std::string> Complete(const std::vector<std::string>& words, const fs::path& folder) {
    // The words reach bash as its positional parameters, so none of them is quoted or expanded.
    const std::string script = "PATH=$KORVEX_BIN:$PATH && source \"$KORVEX_COMPLETION\" && "
                               "COMP_WORDS=(\"$@\") && COMP_CWORD=$(($# - 1)) && _korvex_cli && "
                               "printf '%s\\n' \"${COMPREPLY[@]}\"";
    // The extra "bash" becomes $0, so the words start at $1 and COMP_CWORD = $# - 1 points at the
    // last one. For example, {"korvex-cli", "p"} gives $# = 2 and COMP_CWORD = 1, so "p" is the
    // word being completed.
    std::vector<std::string> argv{"bash", "-c", script, "bash"};
    argv.insert(argv.end(), words.begin(), words.end());
    test::TToolSetup setup;
    setup.WorkingDirectory = folder;
    // KORVEX_BIN is the folder of the built program. The script puts it first on PATH, so the
    // completion reaches this build before any other program of that name.
    setup.Env = {{"KORVEX_BIN", fs::path(KORVEX_CLI_PROGRAM).parent_path()},
                 {"KORVEX_COMPLETION", KORVEX_COMPLETION_FILE}};
    const test::TToolRun run = test::RunTool(argv, setup);
    // EXPECT rather than ASSERT because the function returns a value. A bash failure is recorded,
    // but whatever was printed is still returned, so the caller's comparison shows it too.
    EXPECT_EQ(run.ExitCode, 0) << "bash failed: " << run.Output();
    const std::string& output = run.Out;
    std::set<std::string> candidates;
    std::istringstream lines(output);
    // With an empty COMPREPLY, printf '%s\n' still prints one empty line. Skipping empty lines
    // turns that into an empty set, which is what JobsTakeANumber and ThreadsTakeANumber expect.
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            candidates.insert(line);
    return candidates;
}

// Words is the whole command line from the program name on, and its last word is the one
// completed. Expected is a set, so the order of COMPREPLY does not matter.
struct TCompletionCase {
    const char* Name;
    std::vector<std::string> Words;
    std::set<std::string> Expected;
};
// Lets gtest print a failing parameter as its name instead of the raw bytes of the struct.
void PrintTo(const TCompletionCase& c, std::ostream* os) {
    *os << c.Name;
}

class CompletionTest : public ::testing::TestWithParam<TCompletionCase> {};

TEST_P(CompletionTest, OffersWhatFitsThePosition) {
    const fs::path folder = testing::FreshFolder("completion");
    // Archives, another file and a folder to choose from.
    fs::create_directories(folder / "archiv");
    // One archive is ".raf" and one is ".RAF". ArchivesAndFolders expects both, so the extension
    // matches in any case, and the ".txt" file is offered only where any file fits.
    std::ofstream(folder / "zeugnis.raf") << "x";
    std::ofstream(folder / "ZWEITES.RAF") << "x";
    std::ofstream(folder / "zettel.txt") << "x";
    EXPECT_EQ(Complete(GetParam().Words, folder), GetParam().Expected);
}

// "-j 2" consumes its value, so the next fresh word is an archive or a folder. "--out-dir" offers
// only the folder. "--files-from" takes any file starting with "ze". Options that take a number
// offer nothing. Each instance is named after its Name.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompletionTest,
    ::testing::Values(
        TCompletionCase{"Commands", {"korvex-cli", "p"}, {"pdf", "print", "printers"}},
        TCompletionCase{"ProgramOptions", {"korvex-cli", "--v"}, {"--version"}},
        TCompletionCase{"BatchOptions",
                        {"korvex-cli", "pdf", "--s"},
                        {"--sign", "--sign-password", "--stop-on-error", "--summary"}},
        TCompletionCase{
            "RenderOnlyOptions", {"korvex-cli", "render", "--d"}, {"--dpi", "--device-dpi"}},
        TCompletionCase{"SummaryFormats", {"korvex-cli", "pdf", "--summary", ""}, {"json"}},
        TCompletionCase{
            "OutputFolderOnlyFolders", {"korvex-cli", "pdf", "--out-dir", ""}, {"archiv"}},
        TCompletionCase{"ArchivesAndFolders",
                        {"korvex-cli", "pdf", "-j", "2", ""},
                        {"archiv", "zeugnis.raf", "ZWEITES.RAF"}},
        TCompletionCase{"FileListAnyFile",
                        {"korvex-cli", "print", "--files-from", "ze"},
                        {"zettel.txt", "zeugnis.raf"}},
        TCompletionCase{"JobsTakeANumber", {"korvex-cli", "render", "--jobs", ""}, {}},
        TCompletionCase{"PdfThreads", {"korvex-cli", "pdf", "--th"}, {"--threads"}},
        TCompletionCase{"ThreadsTakeANumber", {"korvex-cli", "pdf", "--threads", ""}, {}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ManPageTest, HasASectionForEveryCommandOfTheHelp) {
    const std::string page = testing::ReadText(KORVEX_MAN_PAGE);
    ASSERT_FALSE(page.empty()) << KORVEX_MAN_PAGE;
    const fs::path folder = testing::FreshFolder("manpage");
    const std::string help = testing::RunCli({"--help"}, folder).Out;
    // Matches a help line that starts with two spaces, has a lower-case command name, then two
    // more spaces. Group 1 is the name, which must head a ".SS" subsection of the man page.
    const std::regex command("\n  ([a-z][a-z-]*)  ");
    size_t commands = 0;
    for (std::sregex_iterator it(help.begin(), help.end(), command), end; it != end; ++it) {
        ++commands;
        EXPECT_NE(page.find(".SS " + (*it)[1].str() + "\n"), std::string::npos) << (*it)[1];
    }
    // Guards against the regex silently matching nothing, which would pass every per-command check
    // vacuously.
    EXPECT_GE(commands, 5u) << help;
    // Checks that the non-ASCII German text reaches the installed page intact.
    EXPECT_NE(page.find("zusammenführen"), std::string::npos) << "umlauts kept";
    EXPECT_NE(page.find(".SH RÜCKGABEWERT"), std::string::npos);
}

} // namespace
} // namespace korvex
