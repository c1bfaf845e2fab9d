// korvex-cli functions and call, run as a user runs them.
#include "cli/run_cli.h"

#include "script_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace korvex {
namespace {

namespace fs = std::filesystem;
using korvex::testing::RunCli;
using korvex::testing::TRunResult;

class CliCall : public ::testing::Test {
protected:
    void SetUp() override {
        FDir = fs::temp_directory_path() / ("cli-call-" + std::to_string(getpid()));
        fs::create_directories(FDir);
    }
    void TearDown() override { fs::remove_all(FDir); }
    TRunResult Run(const std::vector<std::string>& arguments) { return RunCli(arguments, FDir); }
    fs::path FDir;
};

TEST_F(CliCall, FunctionsListsTheRegistryInOrder) {
    const TRunResult r = Run({"functions"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(std::count(r.Out.begin(), r.Out.end(), '\n'), 40);
    EXPECT_EQ(r.Out.substr(0, r.Out.find('\n')),
              "AufzaehlungRTF\tZOD-Allgemein\tfunction AufzaehlungRTF(aRichtext: String; const "
              "aLabel: String; aListe: TStrings): String;");
    EXPECT_NE(r.Out.find("\nKalenderwoche\tDatumZeit\tfunction Kalenderwoche(aDatum: Datetime): "
                         "Integer;\n"),
              std::string::npos);
    EXPECT_TRUE(r.Out.ends_with(
        "UeberspringeRecord\tHilfsfunktionen\tProcedure UeberspringeRecord(aDatapipeline: "
        "TppDatapipeline);\n"));
}

struct TCallCase {
    const char* Name;
    std::vector<std::string> Arguments;
    int ExitCode;
    const char* Out;     // the whole standard output
    const char* ErrPart; // a part of standard error
};
void PrintTo(const TCallCase& c, std::ostream* os) {
    *os << c.Name;
}

class CliCallCase : public CliCall, public ::testing::WithParamInterface<TCallCase> {};

TEST_P(CliCallCase, PrintsTheResultOrAMessage) {
    const TCallCase& c = GetParam();
    std::vector<std::string> arguments{"call"};
    arguments.insert(arguments.end(), c.Arguments.begin(), c.Arguments.end());
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    const TRunResult r = Run(arguments);
    unsetenv("LC_ALL");
    EXPECT_EQ(r.ExitCode, c.ExitCode) << r.Err;
    EXPECT_EQ(r.Out, c.Out);
    EXPECT_NE(r.Err.find(c.ErrPart), std::string::npos) << r.Err;
}

INSTANTIATE_TEST_SUITE_P(
    Calls, CliCallCase,
    ::testing::Values(
        TCallCase{"Zahlwort", {"Zahlwort", "3.5"}, 0, " Drei Komma Fünf\n", ""},
        TCallCase{"NegativeNumberIsAnArgument", {"zahlwort", "-1"}, 0, " Eins Komma Null\n", ""},
        TCallCase{
            "DoubleDashBeforeArguments", {"Zahlwort", "--", "-3"}, 0, " Drei Komma Null\n", ""},
        TCallCase{"Schuljahr", {"SchuljahrToStr", "2019", "2"}, 0, "2019/20.2\n", ""},
        TCallCase{"Boolean",
                  {"SchuljahrToStrEx", "2019", "2", "%d. Halbjahr %d/%d", "true"},
                  0,
                  "2. Halbjahr 2019/20\n",
                  ""},
        TCallCase{"IsoDate", {"Kalenderwoche", "2027-01-03"}, 0, "53\n", ""},
        TCallCase{"IsoDateTime", {"Kalenderwoche", "2027-01-04T08:00"}, 0, "1\n", ""},
        TCallCase{"BooleanResult", {"FileExists", "/nonexistent"}, 0, "false\n", ""},
        TCallCase{"Procedure", {"DebugMsg", "x"}, 0, "", ""},
        TCallCase{"DayName", {"LongDayNames", "1"}, 0, "Sonntag\n", ""},
        TCallCase{"RangeCheck", {"LongDayNames", "8"}, 1, "", "Bereichsprüfung"},
        TCallCase{"FormatError",
                  {"SchuljahrToStrEx", "2019", "2", "%d %d %d %d", "true"},
                  1,
                  "",
                  "mehr Umwandlungen als Argumente"},
        TCallCase{"MissingFileMessage",
                  {"LoadFromFile", "/nonexistent/a.txt"},
                  0,
                  "\n",
                  "Datei /nonexistent/a.txt nicht gefunden"},
        TCallCase{"DialogNeedsAWindow", {"StringInput", "Name?", "x"}, 1, "", "keine Fenster"},
        TCallCase{"ObjectParameter", {"SetFont", "x", "Arial"}, 2, "", "Berichtsobjekt"},
        TCallCase{"UnknownFunction", {"Gibtsnicht"}, 2, "", "Unbekannte Funktion"},
        TCallCase{"WrongCount", {"Zahlwort"}, 2, "", "erwartet 1 Argument"},
        TCallCase{"NotAnInteger", {"SchuljahrToStr", "20x", "1"}, 2, "", "Ganzzahl"},
        TCallCase{"IntegerOutOfRange", {"SchuljahrToStr", "2147483648", "1"}, 2, "", "Ganzzahl"},
        TCallCase{"NotABoolean", {"WaehleDatumStr", "x", "ja"}, 2, "", "true oder false"},
        TCallCase{"NotADate", {"Kalenderwoche", "2026-02-30"}, 2, "", "ISO 8601"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(CliCall, DateTimeResultsComeInIso8601) {
    // FileAge's packed form is no date and stays the number it is; the year-2026 file gives one.
    const fs::path file = FDir / "a.txt";
    std::ofstream(file) << "x";
    const TRunResult r = Run({"call", "FileAge", file.string()});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_GT(std::stod(r.Out), double(46 << 25));
    const TRunResult none = Run({"call", "FileAge", (FDir / "none").string()});
    EXPECT_EQ(none.Out, "1899-12-29\n");
}

} // namespace
} // namespace korvex
