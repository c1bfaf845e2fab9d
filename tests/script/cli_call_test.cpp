// korvex-cli functions and call, run as a user runs them.
#include "cli/functions_command.h"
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

// Fixture for running korvex-cli as a separate invocation: each test gets a working folder of its
// own, made in SetUp and removed with its contents in TearDown.
class CliCall : public ::testing::Test {
protected:
    // Unsetting both display variables makes the run behave as on a headless server, so the dialog
    // cases below expect an error instead of a window.
    void SetUp() override {
        // Without a display, as on a server: dialog functions fail instead of opening a window.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        // The process id in the folder name keeps runs of the suite in parallel processes from
        // sharing one folder.
        FDir = fs::temp_directory_path() / ("cli-call-" + std::to_string(getpid()));
        fs::create_directories(FDir);
    }
    void TearDown() override { fs::remove_all(FDir); }
    // Hands the arguments and FDir to RunCli; the result carries the exit code and the captured
    // standard output and error.
    TRunResult Run(const std::vector<std::string>& arguments) { return RunCli(arguments, FDir); }
    fs::path FDir;
};

TEST_F(CliCall, FunctionsListsTheRegistryInOrder) {
    const TRunResult r = Run({"functions"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    // Counting newline characters counts the listed functions only because every line, the last
    // one included, ends in one; 40 is the number of registry entries.
    EXPECT_EQ(std::count(r.Out.begin(), r.Out.end(), '\n'), 40);
    // Each line is the function name, its group and its declaration, separated by tabs; checking
    // the first line here and the last line below pins the registry order, not just its content.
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

// One invocation of "call": the words after it, the expected exit code, the exact standard output
// and a piece that standard error must contain. An empty ErrPart is found in any text, so it
// checks nothing.
struct TCallCase {
    const char* Name;
    std::vector<std::string> Arguments;
    int ExitCode;
    const char* Out;     // the whole standard output
    const char* ErrPart; // a part of standard error
};
// Lets gtest show a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const TCallCase& c, std::ostream* os) {
    *os << c.Name;
}

class CliCallCase : public CliCall, public ::testing::WithParamInterface<TCallCase> {};

TEST_P(CliCallCase, PrintsTheResultOrAMessage) {
    const TCallCase& c = GetParam();
    std::vector<std::string> arguments{"call"};
    arguments.insert(arguments.end(), c.Arguments.begin(), c.Arguments.end());
    // The German locale makes messages, day names and number words come out in German; it is set
    // only around the run and removed afterwards, so later tests see no change.
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    const TRunResult r = Run(arguments);
    unsetenv("LC_ALL");
    EXPECT_EQ(r.ExitCode, c.ExitCode) << r.Err;
    EXPECT_EQ(r.Out, c.Out);
    EXPECT_NE(r.Err.find(c.ErrPart), std::string::npos) << r.Err;
}

// Exit codes follow the cases: 0 when the function ran, even if it printed a message to stderr as
// MissingFileMessage does; 1 when the function itself failed (range check, format error, no
// window); 2 when the call was refused before running (unknown name, wrong count, argument not
// convertible, object parameter). Names match regardless of case ("zahlwort"), "-1" counts as an
// argument rather than an option, and "--" ends the options. The last lambda turns each Name into
// the test's suffix, so names must stay unique.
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

TEST_F(CliCall, FileAgeStaysANumber) {
    // FileAge's packed form and its -1 for a missing file are no dates and stay numbers.
    const fs::path file = FDir / "a.txt";
    std::ofstream(file) << "x";
    const TRunResult r = Run({"call", "FileAge", file.string()});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    // 46 << 25 equals 1543503872, the packed DOS time whose only set field is a year value of 46.
    // A date text such as "2026-…" would make std::stod stop at the first dash and give 2026, far
    // below it, so this check also shows the output is a plain number.
    EXPECT_GT(std::stod(r.Out), double(46 << 25));
    const TRunResult none = Run({"call", "FileAge", (FDir / "none").string()});
    // A missing file prints its -1 as a number, not as a date before day zero.
    EXPECT_EQ(none.Out, "-1\n");
}

// What call prints for each kind of result; 46387 is 31 December 2026.
struct TPrintCase {
    const char* Name;
    TScriptValue Value;
    const char* Expected;
};
void PrintTo(const TPrintCase& c, std::ostream* os) {
    *os << c.Name;
}

class CliValueText : public ::testing::TestWithParam<TPrintCase> {};

// ValueAsText is the same conversion call uses for its output line, tested here without starting a
// process.
TEST_P(CliValueText, IsWhatCallPrints) {
    EXPECT_EQ(ValueAsText(GetParam().Value), GetParam().Expected);
}

// Day serials count from 1899-12-30, as DayZeroTime shows with serial 0. The fraction is the time
// of day: 0.75 of 24 hours is 18:00, and 0.5 is 12:00. The -1 and the packed value 1543503872 (the
// same as 46 << 25) stay numbers, even though both are doubles.
INSTANTIATE_TEST_SUITE_P(
    Values, CliValueText,
    ::testing::Values(TPrintCase{"Date", 46387.0, "2026-12-31"},
                      TPrintCase{"DateAndTime", 46387.75, "2026-12-31T18:00:00"},
                      TPrintCase{"DayZeroTime", 0.5, "1899-12-30T12:00:00"},
                      TPrintCase{"MinusOne", -1.0, "-1"},
                      TPrintCase{"PackedDosTime", 1543503872.0, "1543503872"},
                      TPrintCase{"Integer", int32_t(-7), "-7"}, TPrintCase{"True", true, "true"},
                      TPrintCase{"Text", std::string("ä b"), "ä b"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Arguments from the command line by the parameter's kind.
struct TArgumentCase {
    const char* Name;
    TParamKind Kind;
    const char* Text;
    // A monostate value marks a text that ArgumentFromText must refuse with EScriptError.
    TScriptValue Expected; // empty: refused
};
void PrintTo(const TArgumentCase& c, std::ostream* os) {
    *os << c.Name;
}

class CliArgument : public ::testing::TestWithParam<TArgumentCase> {};

TEST_P(CliArgument, IsConvertedOrRefused) {
    const TArgumentCase& c = GetParam();
    // A value parameter named "a" of the case's kind; only the kind matters for the conversion.
    const TParamDeclaration param{"a", TParamMode::pmValue, c.Kind, ""};
    if (std::holds_alternative<std::monostate>(c.Expected)) {
        EXPECT_THROW(ArgumentFromText(param, c.Text), EScriptError);
        return;
    }
    EXPECT_EQ(ArgumentFromText(param, c.Text), c.Expected);
}

// Dates are ISO only: 0.25 of a day gives 06:00, and a time alone gives just the fraction 0.5.
// 2024-02-29 exists, but 2026-02-29, hour 24, dotted German dates and trailing text are refused.
// Integers span exactly the int32_t range; a leading plus is accepted, while an empty text is
// refused. Booleans accept "true" and "false" in any case, and no text ever yields an object.
INSTANTIATE_TEST_SUITE_P(
    Kinds, CliArgument,
    ::testing::Values(
        TArgumentCase{"Date", TParamKind::pkDateTime, "2026-12-31", 46387.0},
        TArgumentCase{"DateHourMinute", TParamKind::pkDateTime, "2026-12-31T18:00", 46387.75},
        TArgumentCase{"DateWithSeconds", TParamKind::pkDateTime, "2026-12-31T06:00:00", 46387.25},
        TArgumentCase{"TimeAlone", TParamKind::pkDateTime, "12:00", 0.5},
        TArgumentCase{"LeapDay", TParamKind::pkDateTime, "2024-02-29", 45351.0},
        TArgumentCase{"NoLeapDay", TParamKind::pkDateTime, "2026-02-29", TScriptValue{}},
        TArgumentCase{"Hour24", TParamKind::pkDateTime, "2026-01-01T24:00", TScriptValue{}},
        TArgumentCase{"GermanDate", TParamKind::pkDateTime, "31.12.2026", TScriptValue{}},
        TArgumentCase{"TrailingText", TParamKind::pkDateTime, "2026-12-31x", TScriptValue{}},
        TArgumentCase{"Integer", TParamKind::pkInteger, "-2147483648", int32_t(INT32_MIN)},
        TArgumentCase{"PlusInteger", TParamKind::pkInteger, "+5", int32_t(5)},
        TArgumentCase{"IntegerTooLarge", TParamKind::pkInteger, "2147483648", TScriptValue{}},
        TArgumentCase{"IntegerEmpty", TParamKind::pkInteger, "", TScriptValue{}},
        TArgumentCase{"BooleanAnyCase", TParamKind::pkBoolean, "TRUE", true},
        TArgumentCase{"BooleanGerman", TParamKind::pkBoolean, "ja", TScriptValue{}},
        TArgumentCase{"ObjectRefused", TParamKind::pkObject, "x", TScriptValue{}}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace korvex
