#include "support/tool_runner.h"

#include <gtest/gtest-spi.h>

namespace korvex::test {
namespace {

// A tool that is not installed fails the test and names the package to install; it is never
// taken for a tool that ran and found nothing.
TEST(ToolRunner, MissingToolFailsTheTestNamingItsPackage) {
    EXPECT_NONFATAL_FAILURE(RunTool({"/nonexistent/qpdf", "--check", "x.pdf"}),
                            "Debian package: qpdf");
    const TToolRun run = RunProgram({"/nonexistent/pdftotext"});
    EXPECT_NE(run.Problem, "");
    EXPECT_FALSE(run.Ok());
}

// Arguments reach the program as they are (no shell between), standard input is fed, and the
// two outputs and the exit status come back apart.
TEST(ToolRunner, ArgumentsInputOutputsAndStatus) {
    TToolSetup setup;
    setup.Input = "erste\nzweite\n";
    setup.Env = {{"KORVEX_PROBE", "a 'b' $c"}};
    const TToolRun run = RunTool({"sh", "-c", "cat; echo \"$1|$KORVEX_PROBE\" >&2; exit 3", "sh",
                                  "Datei mit 'Anführung' und $HOME;"},
                                 setup);
    EXPECT_EQ(run.Out, "erste\nzweite\n");
    EXPECT_EQ(run.Err, "Datei mit 'Anführung' und $HOME;|a 'b' $c\n");
    EXPECT_EQ(run.ExitCode, 3);
}

// A program that does not end is killed after the timeout, and the test says so.
TEST(ToolRunner, HangingProgramIsKilledAfterTheTimeout) {
    TToolSetup setup;
    setup.Timeout = std::chrono::milliseconds(200);
    const auto start = std::chrono::steady_clock::now();
    TToolRun run;
    EXPECT_NONFATAL_FAILURE(run = RunTool({"sleep", "30"}, setup), "was killed");
    EXPECT_TRUE(run.TimedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

} // namespace
} // namespace korvex::test
