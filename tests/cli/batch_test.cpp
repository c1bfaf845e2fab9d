// The file runs over many files, through the built program: -j keeps stdout, stderr and the exit
// status in file order, --files-from, --summary json, the progress modes, Ctrl-C and --version.

#include "run_cli.h"
#include "test_archive.h"

#include "pdf/writer/pdf_test_support.h"
#include "support/archive_builder.h"
#include "support/tool_runner.h"

#include "app/startup.h"
#include "archive/archive_device.h"
#include "model/draw_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

namespace korvex {
namespace {

namespace fs = std::filesystem;
using testing::ReadText;

// --- running the program ------------------------------------------------------------------

using test::TErrorOutput;
using TRun = test::TToolRun;
using TRunSetup = test::TToolSetup;

// Runs the built program with its output captured; folder is where the test keeps its files.
TRun RunProgram(const std::vector<std::string>& arguments, const fs::path& /*folder*/,
                const TRunSetup& setup = {}) {
    // The built program's path comes first so the child sees it as its own name, and the test's
    // arguments follow unchanged and in order; every run goes through test::RunTool, which returns
    // the exit status and the captured output.
    std::vector<std::string> argv{KORVEX_CLI_PROGRAM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return test::RunTool(argv, setup);
}

// Splits at each line feed, so text that ends in a line feed yields no empty last line, and empty
// text yields an empty vector; a carriage return before the line feed would stay part of the line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The next search starts one character after the last hit, so overlapping hits count: "aaa" holds
// "aa" twice.
size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// --- archives -----------------------------------------------------------------------------

enum class TKind { kBig, kSmall, kThree, kEmpty, kMissing, kBroken };

// The page count also becomes the number in each file's name, so missing, empty and broken inputs
// are all named "<letter>-0.raf", even though a broken archive is written with two pages.
int PagesOf(TKind kind) {
    switch (kind) {
    case TKind::kBig:
        return 300;
    case TKind::kSmall:
        return 1;
    case TKind::kThree:
        return 3;
    default:
        return 0;
    }
}

// Only big, small and three-page archives are expected to give an output file; empty, missing and
// broken ones must not.
bool Writes(TKind kind) {
    return PagesOf(kind) > 0;
}

// Each page carries its file's stem and page number as text; the last argument is the name the
// device's progress texts later show after "für Bericht".
void WriteArchive(const fs::path& file, int pages) {
    test::TArchiveBuilder::WritePages(
        file, pages,
        [&](TppPage& page, int32_t n) {
            test::TArchiveBuilder::AddText(
                page, file.stem().string() + " Seite " + std::to_string(n), 20000, 20000);
        },
        "Probe");
}

// A missing kind writes nothing, so the path passed on to the program names no file.
void MakeFile(const fs::path& file, TKind kind) {
    switch (kind) {
    case TKind::kMissing:
        return;
    case TKind::kEmpty: // the 9-byte header alone ("RAF64", index end 9)
        std::ofstream(file, std::ios::binary).write("RAF64\x09\x00\x00\x00", 9);
        return;
    case TKind::kBroken: // a good archive whose first page stream lost its signature
    {
        WriteArchive(file, 2);
        std::string bytes = ReadText(file);
        // Reads a little-endian 16-bit value from bytes 5 and 6 and uses it as the offset of the
        // byte to damage.
        const size_t headerSize = size_t(uint8_t(bytes[5]) | uint8_t(bytes[6]) << 8);
        bytes[headerSize] = 'X';
        // The string is written back whole, embedded zero bytes included, so the file keeps its
        // length and differs from a good archive in that one byte only.
        std::ofstream(file, std::ios::binary) << bytes;
        return;
    }
    default:
        WriteArchive(file, PagesOf(kind));
    }
}

// Gives every test its own folder with an output subfolder "aus", so runs of different tests never
// see each other's files.
class BatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitializeKorvex();
        // A fatal failure in SetUp keeps the test body from running, so a missing build ends the
        // test here with that message.
        ASSERT_TRUE(fs::exists(KORVEX_CLI_PROGRAM)) << "korvex-cli is not built";
        FFolder =
            testing::FreshFolder(std::string("batch-") +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(FFolder / "aus");
    }
    // Archives "<letter>-<n>.raf" in the folder, one per kind, in order.
    std::vector<std::string> MakeFiles(const std::vector<TKind>& kinds) {
        // Files are lettered by position and numbered by page count: {kBig, kMissing, kSmall}
        // gives a-300.raf, b-0.raf and c-1.raf, in that order, which is the order the tests pass
        // them on the command line.
        std::vector<std::string> files;
        for (size_t i = 0; i < kinds.size(); ++i) {
            const fs::path file = FFolder / (std::string(1, char('a' + i)) + "-" +
                                             std::to_string(PagesOf(kinds[i])) + ".raf");
            MakeFile(file, kinds[i]);
            files.push_back(file.string());
        }
        return files;
    }
    fs::path Out() const { return FFolder / "aus"; }
    fs::path FFolder;
};

// --- file order, exit status, failures ------------------------------------------------------

struct TOrderCase {
    // Name is only the case's label in test output and in PrintTo.
    const char* Name;
    const char* Command; // pdf or render
    std::vector<std::string> Options;
    std::vector<TKind> Files;
    int ExitCode;
    // With --stop-on-error a failure keeps later files from starting; without it every file runs
    // and this equals the file count.
    size_t FilesRun; // files at the front that are processed (the rest never start)
};
void PrintTo(const TOrderCase& c, std::ostream* os) {
    *os << c.Name;
}

class BatchOrderTest : public BatchTest, public ::testing::WithParamInterface<TOrderCase> {};

// Builds "<command> --out-dir <aus> <options> <files>" and derives, for each file, what stdout,
// stderr and the output folder must show, so one body checks every case.
TEST_P(BatchOrderTest, OutputKeepsFileOrderAndFailuresStopNothingElse) {
    const TOrderCase& c = GetParam();
    const std::vector<std::string> files = MakeFiles(c.Files);
    std::vector<std::string> arguments{c.Command, "--out-dir", Out().string()};
    arguments.insert(arguments.end(), c.Options.begin(), c.Options.end());
    arguments.insert(arguments.end(), files.begin(), files.end());
    const TRun run = RunProgram(arguments, FFolder);
    EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Err;

    std::vector<std::string> expectedOut, expectedErrors;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string name = fs::path(files[i]).filename().string();
        const std::string stem = fs::path(files[i]).stem().string();
        // Files past FilesRun may produce nothing at all: no line on either stream and no output
        // file.
        const bool runs = i < c.FilesRun;
        if (runs && c.Files[i] == TKind::kMissing)
            expectedErrors.push_back(files[i] + ": Datei : " + files[i] + " ist nicht zu öffnen.");
        if (runs && c.Files[i] == TKind::kBroken)
            expectedErrors.push_back(files[i] + ": Ungültiges Stream-Format");
        if (std::string(c.Command) == "pdf") {
            if (runs && Writes(c.Files[i]))
                expectedOut.push_back(name + " -> " + stem + ".pdf");
            if (runs && c.Files[i] == TKind::kEmpty)
                expectedOut.push_back(name + ": enthält keine Seiten – keine Datei geschrieben");
            // A PDF must exist exactly when the file ran and its kind writes one; an empty archive
            // reports on stdout but leaves no file.
            EXPECT_EQ(fs::exists(Out() / (stem + ".pdf")), runs && Writes(c.Files[i])) << stem;
        } else {
            // PNG pages are named "<stem>-<page>.png"; kinds with no pages run the loop zero
            // times, so nothing is checked for them here.
            for (int page = 1; page <= PagesOf(c.Files[i]); ++page)
                EXPECT_EQ(fs::exists(Out() / (stem + "-" + std::to_string(page) + ".png")), runs)
                    << stem << " page " << page;
        }
    }
    // Comparing whole lines in sequence is what checks the file order: with -j the big first file
    // finishes last, yet its line must still come first.
    EXPECT_EQ(Lines(run.Out), expectedOut);
    std::vector<std::string> errors;
    // Only lines that start with the test folder's path are kept, which drops the "Datei i von n"
    // progress lines and leaves the per-file failures.
    for (const std::string& line : Lines(run.Err))
        if (line.rfind(FFolder.string(), 0) == 0)
            errors.push_back(line);
    EXPECT_EQ(errors, expectedErrors) << run.Err;
    // Nothing half-written is left behind.
    for (const auto& entry : fs::directory_iterator(Out()))
        EXPECT_TRUE(entry.path().extension() == ".pdf" || entry.path().extension() == ".png")
            << entry.path();
}

// Every kind once, with the slow 300-page file first, so parallel workers finish out of order; the
// names are a-300, b-0, c-1, d-0, e-0 and f-3.
const std::vector<TKind> kMixed{TKind::kBig,   TKind::kMissing, TKind::kSmall,
                                TKind::kEmpty, TKind::kBroken,  TKind::kThree};

// Exit status 1 whenever a file fails; with --stop-on-error in parallel, the missing file fails
// while the big one runs, so two files run and the other two never start.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchOrderTest,
    ::testing::Values(TOrderCase{"OneAtATime", "pdf", {}, kMixed, 1, 6},
                      // The big first file finishes last; its line still comes first.
                      TOrderCase{"ThreeWorkers", "pdf", {"-j", "3"}, kMixed, 1, 6},
                      TOrderCase{"MoreWorkersThanFiles", "pdf", {"-j", "8"}, kMixed, 1, 6},
                      TOrderCase{"AllGoodInParallel",
                                 "pdf",
                                 {"-j", "2"},
                                 {TKind::kBig, TKind::kSmall, TKind::kThree},
                                 0,
                                 3},
                      TOrderCase{"StopOnErrorOneAtATime",
                                 "pdf",
                                 {"--stop-on-error"},
                                 {TKind::kSmall, TKind::kMissing, TKind::kSmall},
                                 1,
                                 2},
                      // The missing file fails while the big one still runs: no further file
                      // starts, the big one completes.
                      TOrderCase{"StopOnErrorInParallel",
                                 "pdf",
                                 {"-j", "2", "--stop-on-error"},
                                 {TKind::kMissing, TKind::kBig, TKind::kSmall, TKind::kThree},
                                 1,
                                 2},
                      TOrderCase{"RenderInParallel",
                                 "render",
                                 {"-j", "2"},
                                 {TKind::kThree, TKind::kMissing, TKind::kSmall, TKind::kBroken},
                                 1,
                                 4}),
    [](const auto& info) { return std::string(info.param.Name); });

// The same four files, among them a broken one, so both runs end with status 1, are written once
// by a single process into "eins" and once by three workers into "aus"; the outputs must exist for
// the same files and hold the same text.
TEST_F(BatchTest, WorkersWriteWhatOneProcessWrites) {
    const std::vector<std::string> files =
        MakeFiles({TKind::kThree, TKind::kBroken, TKind::kSmall, TKind::kThree});
    fs::create_directories(FFolder / "eins");
    std::vector<std::string> one{"pdf", "--quiet", "--out-dir", (FFolder / "eins").string()};
    std::vector<std::string> three{"pdf", "--quiet", "-j", "3", "--out-dir", Out().string()};
    one.insert(one.end(), files.begin(), files.end());
    three.insert(three.end(), files.begin(), files.end());
    ASSERT_EQ(RunProgram(one, FFolder).ExitCode, 1);
    ASSERT_EQ(RunProgram(three, FFolder).ExitCode, 1);
    for (const std::string& file : files) {
        const std::string pdf = fs::path(file).stem().string() + ".pdf";
        ASSERT_EQ(fs::exists(FFolder / "eins" / pdf), fs::exists(Out() / pdf)) << pdf;
        if (!fs::exists(Out() / pdf))
            continue;
        // Besides having the same text, each PDF from the workers must also pass the structural
        // check.
        pdftest::ExpectQpdfClean(Out() / pdf);
        EXPECT_EQ(pdftest::PdfToText(Out() / pdf), pdftest::PdfToText(FFolder / "eins" / pdf));
    }
}

// --- --files-from -------------------------------------------------------------------------

struct TListCase {
    const char* Name;
    // Written after every name, and twice between the first and second name, which leaves an empty
    // entry the program must skip, since the run must end with status 0.
    std::string Separator; // between the listed names
    bool FromStdin;
    bool LastWithoutSeparator;
};
void PrintTo(const TListCase& c, std::ostream* os) {
    *os << c.Name;
}

class FilesFromTest : public BatchTest, public ::testing::WithParamInterface<TListCase> {};

TEST_P(FilesFromTest, ListedFilesFollowTheArgumentsInListOrder) {
    const TListCase& c = GetParam();
    const std::vector<std::string> files = MakeFiles({TKind::kSmall, TKind::kThree, TKind::kSmall});
    // A name with a space; with NUL separators even one with a line break.
    const std::string odd = c.Separator == std::string("\0", 1)
                                ? (FFolder / "zwei\nzeilen.raf").string()
                                : (FFolder / "mit leerzeichen.raf").string();
    WriteArchive(odd, 1);
    // The list holds c-1, an empty entry, the odd name and b-3, in that order; the trailing
    // separator is left off in some cases to check that the last name is still read.
    std::string list = files[2] + c.Separator + c.Separator + odd + c.Separator + files[1];
    if (!c.LastWithoutSeparator)
        list += c.Separator;
    const fs::path listFile = FFolder / "liste.txt";
    // The list file is written in every case but only named on the command line when the list is
    // not read from stdin.
    std::ofstream(listFile, std::ios::binary) << list;

    TRunSetup setup;
    if (c.FromStdin)
        setup.Input = list;
    // "-" makes the program read the list from stdin; the file named as an argument (a-1) is
    // expected before every listed one.
    const TRun run = RunProgram({"pdf", "-j", "2", "--out-dir", Out().string(), "--files-from",
                                 c.FromStdin ? "-" : listFile.string(), files[0]},
                                FFolder, setup);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    const std::string oddName = fs::path(odd).filename().string();
    const std::string oddPdf = fs::path(odd).stem().string() + ".pdf";
    // Expected order: the argument a-1 first, then the list's own order c-1, the odd name, b-3,
    // regardless of -j 2.
    EXPECT_EQ(run.Out, "a-1.raf -> a-1.pdf\nc-1.raf -> c-1.pdf\n" + oddName + " -> " + oddPdf +
                           "\nb-3.raf -> b-3.pdf\n");
    EXPECT_TRUE(fs::exists(Out() / oddPdf));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FilesFromTest,
    ::testing::Values(TListCase{"Lines", "\n", false, false},
                      TListCase{"WindowsLines", "\r\n", false, true},
                      TListCase{"NulSeparated", std::string("\0", 1), false, false},
                      TListCase{"LinesFromStdin", "\n", true, true},
                      TListCase{"NulFromStdin", std::string("\0", 1), true, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// --- exit status 2: the run could not start -----------------------------------------------

struct TUsageCase {
    const char* Name;
    std::vector<std::string> Arguments;
    const char* Message;
};
void PrintTo(const TUsageCase& c, std::ostream* os) {
    *os << c.Name;
}

class UsageTest : public BatchTest, public ::testing::WithParamInterface<TUsageCase> {};

// "@" stands for the one small archive made here; every case must end with status 2, print nothing
// on stdout, name the problem on stderr and leave no a-1.pdf beside the input.
TEST_P(UsageTest, CouldNotStartIsTwoAndNothingIsWritten) {
    const TUsageCase& c = GetParam();
    MakeFiles({TKind::kSmall});
    std::vector<std::string> arguments;
    for (const std::string& argument : c.Arguments)
        arguments.push_back(argument == "@" ? (FFolder / "a-1.raf").string() : argument);
    const TRun run = RunProgram(arguments, FFolder);
    EXPECT_EQ(run.ExitCode, 2) << run.Err;
    EXPECT_EQ(run.Out, "");
    EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
    EXPECT_FALSE(fs::exists(FFolder / "a-1.pdf"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UsageTest,
    ::testing::Values(
        TUsageCase{"NoFile", {"pdf"}, "Es fehlt die Angabe DATEI."},
        TUsageCase{"NoFileRender", {"render", "--out-dir", "."}, "Es fehlt die Angabe DATEI."},
        TUsageCase{"ZeroJobs", {"pdf", "-j", "0", "@"}, "Fehler in der Befehlszeile"},
        TUsageCase{"ZeroThreads", {"pdf", "--threads", "0", "@"}, "Fehler in der Befehlszeile"},
        TUsageCase{
            "UnknownSummary", {"pdf", "--summary", "xml", "@"}, "Fehler in der Befehlszeile"},
        TUsageCase{"UnknownOption", {"pdf", "--schnell", "@"}, "Unerwartete Angabe: --schnell"},
        TUsageCase{"MissingList",
                   {"pdf", "--files-from", "/gibt/es/nicht.txt", "@"},
                   "Die Dateiliste /gibt/es/nicht.txt ist nicht zu öffnen."},
        TUsageCase{"MissingPdfFolder",
                   {"pdf", "--out-dir", "/gibt/es/nicht", "@"},
                   "Der Ausgabeordner \"/gibt/es/nicht\" existiert nicht."},
        TUsageCase{"MissingPngFolder",
                   {"render", "--out-dir", "/gibt/es/nicht", "@"},
                   "Der Ausgabeordner \"/gibt/es/nicht\" existiert nicht."}),
    [](const auto& info) { return std::string(info.param.Name); });

// --- --summary json -----------------------------------------------------------------------

TEST_F(BatchTest, JsonSummaryListsEveryFileInOrder) {
    // Two workers, a 300-page file, a missing one, an empty one and a three-page one, so every
    // status but cancelled appears in one summary.
    const std::vector<std::string> files =
        MakeFiles({TKind::kBig, TKind::kMissing, TKind::kEmpty, TKind::kThree});
    std::vector<std::string> arguments{"pdf",  "-j",        "2",           "--summary",
                                       "json", "--out-dir", Out().string()};
    arguments.insert(arguments.end(), files.begin(), files.end());
    const TRun run = RunProgram(arguments, FFolder);
    EXPECT_EQ(run.ExitCode, 1) << run.Err;
    // stdout carries the summary alone.
    const nlohmann::json summary = nlohmann::json::parse(run.Out);
    ASSERT_EQ(summary["files"].size(), 4u) << run.Out;

    struct TExpected {
        const char* Status;
        int Pages;
        const char* Output; // file name in the output folder; "" for none
    };
    // Per file in order: a-300 done, b-0 failed, c-0 empty, d-3 done; only done files name an
    // output.
    const TExpected expected[] = {
        {"done", 300, "a-300.pdf"}, {"failed", 0, ""}, {"empty", 0, ""}, {"done", 3, "d-3.pdf"}};
    for (size_t i = 0; i < 4; ++i) {
        const nlohmann::json& entry = summary["files"][i];
        SCOPED_TRACE(files[i]);
        EXPECT_EQ(entry["file"], files[i]);
        EXPECT_EQ(entry["status"], expected[i].Status);
        EXPECT_EQ(entry["pages"], expected[i].Pages);
        ASSERT_TRUE(entry["seconds"].is_number());
        EXPECT_GE(entry["seconds"].get<double>(), 0.0);
        // An empty Output string marks that no output path is expected.
        if (*expected[i].Output) {
            ASSERT_TRUE(entry["output"].is_string());
            // fs::equivalent compares the files the paths name, so a relative or differently
            // spelled path still passes as long as it names the written PDF.
            EXPECT_TRUE(
                fs::equivalent(entry["output"].get<std::string>(), Out() / expected[i].Output));
        } else {
            EXPECT_TRUE(entry["output"].is_null());
        }
    }
    // The summary keeps the reader's message without the leading path that the stderr line
    // carries.
    EXPECT_EQ(summary["files"][1]["message"], "Datei : " + files[1] + " ist nicht zu öffnen.");
    // The note an empty file prints in a normal run appears here in that file's log array instead.
    EXPECT_EQ(summary["files"][2]["log"][0],
              "c-0.raf: enthält keine Seiten – keine Datei geschrieben");
    // The totals count each status once per file: the empty file counts under empty, not failed.
    EXPECT_EQ(summary["done"], 2);
    EXPECT_EQ(summary["failed"], 1);
    EXPECT_EQ(summary["empty"], 1);
    EXPECT_EQ(summary["cancelled"], 0);
}

// --- progress on stderr -------------------------------------------------------------------

struct TProgressCase {
    const char* Name;
    std::vector<std::string> Options;
    TErrorOutput Errors;
    bool FileLines; // "Datei i von n: name" once per file
    bool PageTexts; // the device's text for every page
    bool Updating;  // one line rewritten in place
};
void PrintTo(const TProgressCase& c, std::ostream* os) {
    *os << c.Name;
}

class ProgressTest : public BatchTest, public ::testing::WithParamInterface<TProgressCase> {};

// One 300-page and one three-page file; stdout must be the same two lines in every mode, only
// stderr changes.
TEST_P(ProgressTest, StderrShowsWhatTheModeMeans) {
    const TProgressCase& c = GetParam();
    const std::vector<std::string> files = MakeFiles({TKind::kBig, TKind::kThree});
    std::vector<std::string> arguments{"pdf", "--out-dir", Out().string()};
    arguments.insert(arguments.end(), c.Options.begin(), c.Options.end());
    arguments.insert(arguments.end(), files.begin(), files.end());
    TRunSetup setup;
    setup.Errors = c.Errors;
    const TRun run = RunProgram(arguments, FFolder, setup);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, "a-300.raf -> a-300.pdf\nb-3.raf -> b-3.pdf\n");

    EXPECT_EQ(Count(run.Err, "Datei 1 von 2: " + files[0] + "\n"), c.FileLines ? 1u : 0u)
        << run.Err;
    EXPECT_EQ(Count(run.Err, "Datei 2 von 2: " + files[1] + "\n"), c.FileLines ? 1u : 0u)
        << run.Err;
    // The device's texts name the page and the file written.
    EXPECT_EQ(Count(run.Err, "Drucke Seite "), c.PageTexts ? 303u : 0u);
    // The text names the page, the report name given in WriteArchive and the output file.
    EXPECT_EQ(run.Err.find("Drucke Seite 300 für Bericht Probe auf ") != std::string::npos,
              c.PageTexts);
    // A carriage return followed by the ANSI erase-line sequence rewrites the current line, which
    // only the terminal cases expect.
    EXPECT_EQ(run.Err.find("\r\033[KDatei 1 von 2, Seite ") != std::string::npos, c.Updating)
        << run.Err;
    if (c.Updating) {
        EXPECT_NE(run.Err.find(" von 300"), std::string::npos) << run.Err;
        // A 300-page file shows its progress in place, not line by line.
        EXPECT_LT(Count(run.Err, "\n"), c.PageTexts ? 310u : 5u);
    }
    // Only the quiet cases check that stderr is wholly empty.
    if (c.Options == std::vector<std::string>{"--quiet"}) {
        EXPECT_EQ(run.Err, "");
    }
}

// Through a pipe each file gets one "Datei i von n" line; on a terminal those give way to the
// updating line, and --quiet turns off both kinds.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressTest,
    ::testing::Values(
        TProgressCase{"PipeOneLinePerFile", {}, TErrorOutput::eoCaptured, true, false, false},
        TProgressCase{"PipeVerbose", {"--verbose"}, TErrorOutput::eoCaptured, true, true, false},
        TProgressCase{"PipeQuiet", {"--quiet"}, TErrorOutput::eoCaptured, false, false, false},
        TProgressCase{"TerminalUpdatingLine", {}, TErrorOutput::eoTerminal, false, false, true},
        TProgressCase{
            "TerminalVerbose", {"--verbose"}, TErrorOutput::eoTerminal, false, true, true},
        TProgressCase{"TerminalQuiet", {"--quiet"}, TErrorOutput::eoTerminal, false, false, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// --- Ctrl-C -------------------------------------------------------------------------------

struct TInterruptCase {
    const char* Name;
    std::vector<std::string> Options;
};
void PrintTo(const TInterruptCase& c, std::ostream* os) {
    *os << c.Name;
}

class InterruptTest : public BatchTest, public ::testing::WithParamInterface<TInterruptCase> {};

// Two 3000-page files, the first listed twice, so three files are queued and the interrupt surely
// arrives while the first still runs.
TEST_P(InterruptTest, RunningFilesEndAsCancelledAndLeaveNoFile) {
    const fs::path big = FFolder / "gross.raf", next = FFolder / "danach.raf";
    WriteArchive(big, 3000);
    WriteArchive(next, 3000);
    std::vector<std::string> arguments{"pdf", "--verbose", "--out-dir", Out().string()};
    arguments.insert(arguments.end(), GetParam().Options.begin(), GetParam().Options.end());
    arguments.push_back(big.string());
    arguments.push_back(next.string());
    arguments.push_back(big.string());
    bool sent = false;
    TRunSetup setup;
    // Only the program itself is told, as `kill -INT` would; its workers must follow.
    setup.WhileRunning = [&](pid_t pid, const std::string& errors) {
        // The trailing space matches page 20 only, not 200 or 2000, and the flag sends the
        // interrupt just once.
        if (!sent && errors.find("Drucke Seite 20 ") != std::string::npos) {
            ::kill(pid, SIGINT);
            sent = true;
        }
    };
    const TRun run = RunProgram(arguments, FFolder, setup);
    ASSERT_TRUE(sent) << run.Err;
    // 130 is 128 plus the number of SIGINT, the status a shell reports for a program ended by
    // Ctrl-C.
    EXPECT_EQ(run.ExitCode, 130) << run.Err;
    EXPECT_EQ(run.Out.find("->"), std::string::npos) << run.Out;
    // The first file was running when the interrupt came, so its cancelled line comes first; no
    // line may report a written file.
    EXPECT_EQ(Lines(run.Out).front(), "gross.raf: abgebrochen – keine Datei geschrieben");
    for (const std::string& line : Lines(run.Out))
        EXPECT_NE(line.find(": abgebrochen – keine Datei geschrieben"), std::string::npos) << line;
    // The third file never starts.
    EXPECT_LE(Lines(run.Out).size(), 2u);
    EXPECT_EQ(Count(run.Err, "Datei 3 von 3"), 0u);
    // Cancelled files leave nothing in the output folder, not even a partial PDF.
    EXPECT_TRUE(fs::is_empty(Out()));
}

INSTANTIATE_TEST_SUITE_P(Cases, InterruptTest,
                         ::testing::Values(TInterruptCase{"OneAtATime", {}},
                                           TInterruptCase{"TwoWorkers", {"-j", "2"}},
                                           TInterruptCase{"FourThreads", {"--threads", "4"}}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A worker that dies in the middle of a file (here killed from outside, as a crash would end
// it): that file fails with how its worker ended, every other file is written as usual.
TEST_F(BatchTest, AWorkerThatDiesFailsOnlyItsFile) {
    // The 3000-page file runs long enough for the kill to land mid-file, while the three small
    // files go through the second worker.
    const fs::path big = FFolder / "gross.raf";
    WriteArchive(big, 3000);
    const std::vector<std::string> small = MakeFiles({TKind::kSmall, TKind::kThree, TKind::kSmall});
    bool killed = false;
    TRunSetup setup;
    setup.WhileRunning = [&](pid_t pid, const std::string& errors) {
        // Waits for page 20 of gross.pdf in particular, so the kill hits a worker that is writing
        // that file.
        if (killed || errors.find("Drucke Seite 20 für Bericht Probe auf " +
                                  (Out() / "gross.pdf").string()) == std::string::npos)
            return;
        // The first worker started holds the first file.
        const std::string children =
            ReadText("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
        const pid_t worker = pid_t(std::atoi(children.c_str()));
        // killed becomes true only once kill succeeds, so an empty or stale list makes the
        // callback try again on its next call.
        if (worker > 0)
            killed = ::kill(worker, SIGKILL) == 0;
    };
    const TRun run = RunProgram({"pdf", "--verbose", "-j", "2", "--out-dir", Out().string(),
                                 big.string(), small[0], small[1], small[2]},
                                FFolder, setup);
    ASSERT_TRUE(killed) << run.Err;
    EXPECT_EQ(run.ExitCode, 1);
    // The three small files still print their lines in file order; the killed file's only trace is
    // the stderr line with the signal number.
    EXPECT_EQ(run.Out, "a-1.raf -> a-1.pdf\nb-3.raf -> b-3.pdf\nc-1.raf -> c-1.pdf\n");
    EXPECT_NE(run.Err.find(big.string() + ": Verarbeitung abgebrochen (Signal 9)\n"),
              std::string::npos)
        << run.Err;
    EXPECT_FALSE(fs::exists(Out() / "gross.pdf"));
    for (const char* name : {"a-1.pdf", "b-3.pdf", "c-1.pdf"}) {
        pdftest::ExpectQpdfClean(Out() / name);
    }
}

// --- --version ----------------------------------------------------------------------------

TEST_F(BatchTest, VersionInGnuStyle) {
    // --version alone, with no command, must succeed and write only to stdout.
    const TRun run = RunProgram({"--version"}, FFolder);
    EXPECT_EQ(run.ExitCode, 0);
    const std::vector<std::string> lines = Lines(run.Out);
    ASSERT_EQ(lines.size(), 2u) << run.Out;
    // The expected version is joined to the fixed text as adjacent string literals, so the macro
    // must be a string literal.
    EXPECT_EQ(lines[0], "korvex-cli (Korvex) " KORVEX_TEST_VERSION);
    EXPECT_EQ(lines[1], KORVEX_TEST_LICENSE);
    EXPECT_EQ(run.Err, "");
}

} // namespace
} // namespace korvex
