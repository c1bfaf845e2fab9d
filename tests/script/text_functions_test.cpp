/*
 * Exercises the text and date functions through the registered script library, and DelphiFormat
 * directly. Table-driven cases call each function by name through CallText and compare its text
 * result. Locale-dependent cases set LC_ALL with TScopedLocale for the test's span, and Zahlwort
 * also clears the cached decimal separator before and after the call. The week number is checked
 * against the system date program, format errors must quote their pattern, and AufzaehlungRTF is
 * checked for how it replaces list markers in rich text.
 */
#include "script/delphi_format.h"
#include "script/script_objects.h"

#include "platform/core/system.h"

#include "script_test_support.h"
#include "support/tool_runner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>

namespace korvex {
namespace {

using testing::Call;
using testing::CallText;
using testing::TScopedLocale;

// One script call: the arguments are passed in order, and the text result must equal Expected.
struct TTextCase {
    const char* Name;
    const char* Function;
    std::vector<TScriptValue> Arguments;
    std::string Expected;
};
void PrintTo(const TTextCase& c, std::ostream* os) {
    *os << c.Name;
}

class TextFunction : public ::testing::TestWithParam<TTextCase> {};

TEST_P(TextFunction, GivesTheExpectedText) {
    const TTextCase& c = GetParam();
    EXPECT_EQ(CallText(c.Function, c.Arguments), c.Expected);
}

// Makes each text argument an explicit std::string, so the variant holds the string alternative
// and a literal can't end up as another one.
std::string S(const char* text) {
    return text;
}

// ZensurToStr maps only the bare digits 1 to 6; anything else, including a leading blank, gives
// dashes. SchuljahrToStr appends the next year's last two digits, so 2099 gives 00, and adds
// ".section" only when the section is positive. With an empty format, SchuljahrToStrEx yields a
// blank-padded year. An unrecognised salutation drops the greeting, leaving title and name.
// ReplaceText ignores case, umlauts included, and doesn't rescan inserted text ("aAa" becomes six
// a's). ReplaceTextEx matches case exactly.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextFunction,
    ::testing::Values(
        TTextCase{"ZensurOne", "ZensurToStr", {S("1")}, "sehr gut"},
        TTextCase{"ZensurSix", "ZensurToStr", {S("6")}, "ungenügend"},
        TTextCase{"ZensurSeven", "ZensurToStr", {S("7")}, "---------"},
        TTextCase{"ZensurEmpty", "ZensurToStr", {S("")}, "---------"},
        TTextCase{"ZensurWithBlank", "ZensurToStr", {S(" 1")}, "---------"},
        TTextCase{"Schuljahr2008", "SchuljahrToStr", {int32_t(2008), int32_t(1)}, "2008/09.1"},
        TTextCase{"Schuljahr2099", "SchuljahrToStr", {int32_t(2099), int32_t(0)}, "2099/00"},
        TTextCase{"Schuljahr2019", "SchuljahrToStr", {int32_t(2019), int32_t(2)}, "2019/20.2"},
        TTextCase{
            "SchuljahrNegativeSection", "SchuljahrToStr", {int32_t(2019), int32_t(-1)}, "2019/20"},
        TTextCase{"SchuljahrExEmptyFormatKeepsBlank",
                  "SchuljahrToStrEx",
                  {int32_t(2008), int32_t(0), S(""), false},
                  "2008/ 9"},
        TTextCase{"SchuljahrExSectionFirst",
                  "SchuljahrToStrEx",
                  {int32_t(2019), int32_t(2), S("%d. Halbjahr %d/%d"), true},
                  "2. Halbjahr 2019/20"},
        TTextCase{"SchuljahrExYearFirst",
                  "SchuljahrToStrEx",
                  {int32_t(2008), int32_t(1), S("%d/%.2d-%d %%"), false},
                  "2008/09-1 %"},
        TTextCase{"AnredeHerr",
                  "Anrede",
                  {S("Herr"), S(""), S("Müller"), S(""), S(""), S("")},
                  "Sehr geehrter Herr Müller,"},
        TTextCase{"AnredeFrauDr",
                  "Anrede",
                  {S("Frau"), S("Dr."), S("Meier"), S(""), S(""), S("")},
                  "Sehr geehrte Frau Dr. Meier,"},
        TTextCase{"AnredeTwoPersons",
                  "Anrede",
                  {S("Frau"), S("Dr."), S("Meier"), S("Herr"), S(""), S("Schulz")},
                  "Sehr geehrte Frau Dr. Meier, sehr geehrter Herr Schulz,"},
        TTextCase{"AnredeUnknownWord",
                  "Anrede",
                  {S("Divers"), S(""), S("Kim"), S("herr"), S("Prof."), S("Lee")},
                  "Kim, Prof. Lee,"},
        TTextCase{"GeschlechtMale",
                  "GeschlechtToString",
                  {int32_t(3), S("Schüler"), S("Schülerin")},
                  "Schüler"},
        TTextCase{"GeschlechtFour",
                  "GeschlechtToString",
                  {int32_t(4), S("Schüler"), S("Schülerin")},
                  "Schülerin"},
        TTextCase{"ReplaceIgnoringCase",
                  "ReplaceText",
                  {S("Äpfel und äPFEL"), S("äpfel"), S("Birnen")},
                  "Birnen und Birnen"},
        TTextCase{"ReplaceEmptySearch", "ReplaceText", {S("abc"), S(""), S("x")}, "abc"},
        TTextCase{"ReplaceLongerReplacement", "ReplaceText", {S("aAa"), S("a"), S("aa")}, "aaaaaa"},
        TTextCase{"ReplaceExCaseSensitive", "ReplaceTextEx", {S("Aa aA"), S("a"), S("-")}, "A- -A"},
        TTextCase{"QuotedPlain", "QuotedStr", {S("abc")}, "'abc'"},
        TTextCase{"QuotedInner", "QuotedStr", {S("it's")}, "'it''s'"},
        TTextCase{"QuotedEmpty", "QuotedStr", {S("")}, "''"},
        TTextCase{"EditRichTextGivesDefault", "EditRichText", {S("{\\rtf1 x}")}, "{\\rtf1 x}"},
        TTextCase{"EditRichTextExGivesDefault", "EditRichTextEx", {S("abc"), S("Titel")}, "abc"},
        TTextCase{"PickDatumGivesDate", "PickDatum", {S("Titel"), S("01.02.2026")}, "01.02.2026"}),
    [](const auto& info) { return std::string(info.param.Name); });

// One Zahlwort case: the number text is spelled under the given LC_ALL value.
struct TZahlwortCase {
    const char* Name;
    const char* Locale;
    const char* Number;
    const char* Expected;
};
void PrintTo(const TZahlwortCase& c, std::ostream* os) {
    *os << c.Name;
}

class Zahlwort : public ::testing::TestWithParam<TZahlwortCase> {};

TEST_P(Zahlwort, SpellsDigitsWithTheLocalesSeparator) {
    const TZahlwortCase& c = GetParam();
    TScopedLocale locale(c.Locale);
    // Zeroing the cached separator makes Zahlwort read it from the LC_ALL just set; the second
    // reset after the call keeps this locale's separator from reaching later tests.
    SetSystemDecimalSeparator('\0'); // read the locale anew
    EXPECT_EQ(CallText("Zahlwort", {S(c.Number)}), c.Expected);
    SetSystemDecimalSeparator('\0');
}

// Each digit becomes its German word with a leading blank. Both '.' and ',' count as separators in
// every locale here, and each one is spelled Komma, so "1.000,5" has two. A number without a
// separator gets " Komma Null" appended, and the minus sign is dropped, so "-1" gives " Eins Komma
// Null" and an empty text gives just " Komma Null".
INSTANTIATE_TEST_SUITE_P(
    Locales, Zahlwort,
    ::testing::Values(TZahlwortCase{"GermanPoint", "de_DE.UTF-8", "3.5", " Drei Komma Fünf"},
                      TZahlwortCase{"GermanComma", "de_DE.UTF-8", "3,5", " Drei Komma Fünf"},
                      TZahlwortCase{"GermanInteger", "de_DE.UTF-8", "12", " Eins Zwei Komma Null"},
                      TZahlwortCase{"GermanMinus", "de_DE.UTF-8", "-1", " Eins Komma Null"},
                      TZahlwortCase{"GermanTwoSeparators", "de_DE.UTF-8", "1.000,5",
                                    " Eins Komma Null Null Null Komma Fünf"},
                      TZahlwortCase{"GermanEmpty", "de_DE.UTF-8", "", " Komma Null"},
                      TZahlwortCase{"EnglishComma", "en_US.UTF-8", "3,5", " Drei Komma Fünf"},
                      TZahlwortCase{"EnglishInteger", "en_US.UTF-8", "907",
                                    " Neun Null Sieben Komma Null"},
                      TZahlwortCase{"CLocale", "C", "0.25", " Null Komma Zwei Fünf"}),
    [](const auto& info) { return std::string(info.param.Name); });

struct TDayNameCase {
    const char* Name;
    const char* Locale;
    int32_t Day;
    const char* Long;
    const char* Short;
};
void PrintTo(const TDayNameCase& c, std::ostream* os) {
    *os << c.Name;
}

class DayNames : public ::testing::TestWithParam<TDayNameCase> {};

TEST_P(DayNames, ComeFromTheUsersLocale) {
    const TDayNameCase& c = GetParam();
    TScopedLocale locale(c.Locale);
    EXPECT_EQ(CallText("LongDayNames", {c.Day}), c.Long);
    EXPECT_EQ(CallText("ShortDayNames", {c.Day}), c.Short);
}

// Day 1 is Sunday and 7 is Saturday; the names follow LC_ALL, and the C locale gives English
// names.
INSTANTIATE_TEST_SUITE_P(
    Locales, DayNames,
    ::testing::Values(TDayNameCase{"GermanSunday", "de_DE.UTF-8", 1, "Sonntag", "So"},
                      TDayNameCase{"GermanSaturday", "de_DE.UTF-8", 7, "Samstag", "Sa"},
                      TDayNameCase{"EnglishMonday", "en_US.UTF-8", 2, "Monday", "Mon"},
                      TDayNameCase{"CLocaleFriday", "C", 6, "Friday", "Fri"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(DayNames, RaiseTheRangeCheckErrorOutsideOneToSeven) {
    // Values just outside both ends and the largest int must raise ERangeError, the same error for
    // the long and short names.
    for (int32_t day : {0, 8, -1, INT32_MAX}) {
        SCOPED_TRACE(day);
        EXPECT_THROW(Call("LongDayNames", {day}), ERangeError);
        EXPECT_THROW(Call("ShortDayNames", {day}), ERangeError);
    }
}

// The week number against the system's own date program, over a range that crosses several
// year ends (years with 52 and 53 weeks, years starting on each weekday).
TEST(Kalenderwoche, AgreesWithTheDateProgramAcrossYearBoundaries) {
    std::string days;
    // Builds 8 years times 14 dates, from five days before to eight days after each 1 January, so
    // every year's cases cross a year end.
    for (int year : {2014, 2015, 2019, 2020, 2025, 2026, 2027, 2032})
        for (int day = -5; day <= 8; ++day)
            days += std::to_string(year) + "-01-01 " + std::to_string(day) + " days\n";
    // date reads one date a line from its standard input.
    test::TToolSetup setup;
    setup.Input = days;
    // -u keeps the date program in UTC to match timegm below, and "+%F %V" prints the ISO date and
    // ISO week number for each input line.
    const test::TToolRun run = test::RunTool({"date", "-u", "-f", "-", "+%F %V"}, setup);
    ASSERT_EQ(run.ExitCode, 0) << "the date program failed: " << run.Err;
    std::istringstream lines(run.Out);
    int checked = 0;
    for (std::string line; std::getline(lines, line);) {
        int year = 0, month = 0, day = 0, week = 0;
        // Each output line must yield all four numbers; otherwise the test stops here and shows
        // the line.
        ASSERT_EQ(std::sscanf(line.c_str(), "%d-%d-%d %d", &year, &month, &day, &week), 4) << line;
        double date = 0;
        {
            // Noon of the calendar day the date program printed.
            std::tm tm{};
            // timegm reads tm as UTC, so the day count doesn't shift with the machine's time zone.
            // Dividing by 86400 gives days, adding 25569.0 shifts them onto the scale
            // Kalenderwoche takes, and noon keeps the value away from the day's edges.
            tm.tm_year = year - 1900;
            tm.tm_mon = month - 1;
            tm.tm_mday = day;
            tm.tm_hour = 12;
            date = double(timegm(&tm)) / 86400.0 + 25569.0;
        }
        SCOPED_TRACE(line);
        EXPECT_EQ(std::get<int32_t>(Call("Kalenderwoche", {date})), week);
        ++checked;
    }
    // One check per printed line, so if the date program printed fewer lines the test fails here
    // instead of passing.
    EXPECT_EQ(checked, 8 * 14);
}

TEST(Kalenderwoche, RefusesValuesThatAreNoDate) {
    // 1e300 lies far outside any representable date and must raise ERangeError.
    EXPECT_THROW(Call("Kalenderwoche", {1e300}), ERangeError);
}

// One DelphiFormat case: a pattern, its arguments in order, and the exact expected text.
struct TFormatCase {
    const char* Name;
    const char* Pattern;
    std::vector<TFormatArgument> Arguments;
    const char* Expected;
};
void PrintTo(const TFormatCase& c, std::ostream* os) {
    *os << c.Name;
}

class DelphiFormatting : public ::testing::TestWithParam<TFormatCase> {};

TEST_P(DelphiFormatting, FormatsTheSubset) {
    const TFormatCase& c = GetParam();
    EXPECT_EQ(DelphiFormat(c.Pattern, c.Arguments), c.Expected);
}

// %.3d pads the digits with zeros after the sign, so -7 gives -007, and %-4d pads on the right.
// For strings, precision cuts and width pads by characters, not bytes, so "Jänner" cut to two
// keeps the whole ä. Upper-case conversion letters are accepted, and surplus arguments are
// ignored.
INSTANTIATE_TEST_SUITE_P(
    Patterns, DelphiFormatting,
    ::testing::Values(
        TFormatCase{"Decimal", "%d", {int64_t(42)}, "42"},
        TFormatCase{"Width", "%2d", {int64_t(9)}, " 9"},
        TFormatCase{"WidthTooSmall", "%2d", {int64_t(2019)}, "2019"},
        TFormatCase{"PrecisionZeros", "%.3d", {int64_t(7)}, "007"},
        TFormatCase{"NegativePrecision", "%.3d", {int64_t(-7)}, "-007"},
        TFormatCase{"LeftAligned", "[%-4d]", {int64_t(5)}, "[5   ]"},
        TFormatCase{"StringWidthPrecision", "%2.2s.", {std::string("1")}, " 1."},
        TFormatCase{"StringCut", "%.2s", {std::string("Jänner")}, "Jä"},
        TFormatCase{"StringWidthCountsCharacters", "%3s", {std::string("ä")}, "  ä"},
        TFormatCase{"Percent", "100%% %s", {std::string("sicher")}, "100% sicher"},
        TFormatCase{"UpperCaseConversion", "%D/%S", {int64_t(1), std::string("x")}, "1/x"},
        TFormatCase{"FewerConversionsThanArguments", "%d", {int64_t(1), int64_t(2)}, "1"}),
    [](const auto& info) { return std::string(info.param.Name); });

struct TBadFormatCase {
    const char* Name;
    const char* Pattern;
    std::vector<TFormatArgument> Arguments;
};
void PrintTo(const TBadFormatCase& c, std::ostream* os) {
    *os << c.Name;
}

class DelphiFormatErrors : public ::testing::TestWithParam<TBadFormatCase> {};

TEST_P(DelphiFormatErrors, RaiseAClearError) {
    const TBadFormatCase& c = GetParam();
    try {
        DelphiFormat(c.Pattern, c.Arguments);
        FAIL() << "no error";
    } catch (const EScriptError& e) {
        // The error text must contain the whole pattern.
        EXPECT_NE(std::string(e.what()).find(c.Pattern), std::string::npos) << e.what();
    }
}

// Refused inputs include too few or mismatched arguments, an unsupported conversion, a lone
// trailing percent and an oversized width.
INSTANTIATE_TEST_SUITE_P(
    Patterns, DelphiFormatErrors,
    ::testing::Values(TBadFormatCase{"MoreConversionsThanArguments",
                                     "%d %d %d %d",
                                     {int64_t(1), int64_t(2), int64_t(3)}},
                      TBadFormatCase{"NoArguments", "%s", {}},
                      TBadFormatCase{"TextForDecimal", "%d", {std::string("x")}},
                      TBadFormatCase{"NumberForString", "%s", {int64_t(1)}},
                      TBadFormatCase{"UnsupportedConversion", "%f", {int64_t(1)}},
                      TBadFormatCase{"DanglingPercent", "abc %", {int64_t(1)}},
                      TBadFormatCase{"HugeWidth", "%999999999d", {int64_t(1)}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Four conversions are more than the values SchuljahrToStrEx hands to the format, so the call must
// raise EScriptError rather than print garbage.
TEST(SchuljahrToStrEx, UserFormatWithTooManyConversionsIsAnError) {
    EXPECT_THROW(Call("SchuljahrToStrEx", {int32_t(2019), int32_t(2), S("%d %d %d %d"), true}),
                 EScriptError);
}

// Bullet and numbered lists put into rich text at their marker.
TEST(AufzaehlungRTF, ReplacesBulletMarkersIgnoringCase) {
    // Each <ul>Fach</ul> marker is matched ignoring case in both tag and text and replaced by the
    // same bullet block. The first item carries the list setup, later items carry only their
    // bullet text, and a closing \pard\par ends the list; the % in an item is copied literally.
    TScriptStrings list;
    list.Items = {"Mathe", "50% Deutsch"};
    const std::string result =
        CallText("AufzaehlungRTF", {S("A <UL>Fach</ul> B <ul>fach</ul>"), S("Fach"), &list});
    const std::string bullets =
        "\\pard{\\pntext\\f2\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf2\\pnindent0{\\pntxtb\\'B7}}"
        "\\fi-200\\li200 Mathe\\par\r\n"
        "{\\pntext\\f2\\'B7\\tab}50% Deutsch\\par\r\n"
        "\\pard\\par\r\n";
    EXPECT_EQ(result, "A " + bullets + " B " + bullets);
}

TEST(AufzaehlungRTF, NumbersWithAFieldAsWideAsTheCount) {
    TScriptStrings list;
    for (int i = 1; i <= 12; ++i)
        list.Items.push_back("P" + std::to_string(i));
    // With 12 items the number field is two characters wide, so 1 becomes " 1.". The list ends
    // with an empty \par line, which makes the final 12 characters two \par CRLF pairs.
    const std::string result = CallText("AufzaehlungRTF", {S("<ol>L</ol>"), S("L"), &list});
    EXPECT_EQ(result.substr(0, 16), " 1. P1\\par\r\n 2. ");
    EXPECT_NE(result.find("12. P12\\par\r\n\\par\r\n"), std::string::npos) << result;
    EXPECT_EQ(result.size() - result.rfind("\\par\r\n\\par\r\n"), 12u);
}

TEST(AufzaehlungRTF, LeavesTheTextAloneWithoutMarkerOrItems) {
    TScriptStrings empty, one;
    one.Items = {"x"};
    // An empty list, a marker for another text, or a null list pointer leave the text exactly as
    // given.
    EXPECT_EQ(CallText("AufzaehlungRTF", {S("<ul>L</ul>"), S("L"), &empty}), "<ul>L</ul>");
    EXPECT_EQ(CallText("AufzaehlungRTF", {S("<ul>M</ul>"), S("L"), &one}), "<ul>M</ul>");
    EXPECT_EQ(
        CallText("AufzaehlungRTF", {S("<ul>L</ul>"), S("L"), static_cast<TScriptObject*>(nullptr)}),
        "<ul>L</ul>");
}

} // namespace
} // namespace korvex
