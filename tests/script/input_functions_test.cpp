// The input and file-dialog functions decide what a dialog's answer means; the dialogs here
// answer as each test tells them.
#include "script/script_dates.h"

#include "platform/core/system.h"

#include "fake_dialogs.h"
#include "script_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace korvex {
namespace {

using testing::Call;
using testing::CallText;
using testing::TFakeDialogs;
using testing::TScopedLocale;
using enum TModalResult;

// Wraps a literal as std::string, the alternative that script values hold text in, so each text
// argument takes that type.
std::string S(const char* text) {
    return text;
}

struct TStringInputCase {
    const char* Name;
    TModalResult Result;
    const char* Edited;
    const char* Expected;
};
void PrintTo(const TStringInputCase& c, std::ostream* os) {
    *os << c.Name;
}

class StringInput : public ::testing::TestWithParam<TStringInputCase> {};

// The prompt and the default text reach the dialog unchanged, and exactly one dialog is shown
// whatever the answer.
TEST_P(StringInput, OkGivesTheTextAbortGivesExitElseTheDefault) {
    TFakeDialogs dialogs;
    dialogs.TextAnswer = {GetParam().Result, GetParam().Edited};
    EXPECT_EQ(CallText("StringInput", {S("Name?"), S("Vorgabe")}), GetParam().Expected);
    ASSERT_EQ(dialogs.Shown, std::vector<std::string>{"TextInput:Name?:Vorgabe"});
}

// Only mrOk yields the edited text, even an empty one; mrAbort yields the word "Exit", and every
// other result falls back to the default, "Vorgabe".
INSTANTIATE_TEST_SUITE_P(Results, StringInput,
                         ::testing::Values(TStringInputCase{"Ok", mrOk, "Neu", "Neu"},
                                           TStringInputCase{"OkEmpty", mrOk, "", ""},
                                           TStringInputCase{"Abort", mrAbort, "Neu", "Exit"},
                                           TStringInputCase{"Closed", mrCancel, "Neu", "Vorgabe"},
                                           TStringInputCase{"None", mrNone, "Neu", "Vorgabe"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(SelectFont, GivesTheChosenNameOnlyOnOk) {
    TFakeDialogs dialogs;
    dialogs.FontName = "Liberation Serif";
    dialogs.FontOk = true;
    EXPECT_EQ(CallText("SelectFont", {S("Arial")}), "Liberation Serif");
    dialogs.FontOk = false;
    // On cancel the result is empty, not the preset, even though the fake still holds a font name.
    EXPECT_EQ(CallText("SelectFont", {S("")}), "");
    EXPECT_EQ(dialogs.Shown, (std::vector<std::string>{"ChooseFont:Arial", "ChooseFont:"}));
}

// ReadDateTime takes the prompt, the day, two times and the interval flag. It goes through
// CallScriptFunction with a named vector because the function writes the chosen values back into
// arguments 1 to 3, and only a vector the test keeps shows that write-back.
TEST(ReadDateTime, PresetsAnEightHourIntervalAndWritesBackOnOk) {
    TFakeDialogs dialogs;
    const double day = EncodeDate(2026, 12, 13), eight = EncodeTime(8, 0, 0);
    dialogs.RangeOk = true;
    dialogs.RangeAnswer = {day + 1, EncodeTime(9, 0, 0), EncodeTime(17, 30, 0)};
    std::vector<TScriptValue> arguments{S("Wann?"), day, eight, eight, true};
    const TraFunctionRegistry& registry = testing::ScriptRegistry();
    EXPECT_TRUE(std::get<bool>(CallScriptFunction(registry, "ReadDateTime", arguments)));
    EXPECT_TRUE(dialogs.IntervalShown);
    // With the interval flag set, the second time is preset to eight hours after the first: 08:00
    // becomes 16:00.
    EXPECT_DOUBLE_EQ(dialogs.RangeShown.Time2, EncodeTime(16, 0, 0));
    EXPECT_EQ(std::get<double>(arguments[1]), day + 1);
    EXPECT_EQ(std::get<double>(arguments[2]), EncodeTime(9, 0, 0));
    EXPECT_EQ(std::get<double>(arguments[3]), EncodeTime(17, 30, 0));
}

TEST(ReadDateTime, KeepsTheValuesWhenNotConfirmedAndPresetsNothingWithoutInterval) {
    TFakeDialogs dialogs;
    const double day = EncodeDate(2026, 1, 2), eight = EncodeTime(8, 0, 0);
    dialogs.RangeOk = false;
    dialogs.RangeAnswer = {1, 2, 3};
    std::vector<TScriptValue> arguments{S("Wann?"), day, eight, eight, false};
    const TraFunctionRegistry& registry = testing::ScriptRegistry();
    EXPECT_FALSE(std::get<bool>(CallScriptFunction(registry, "ReadDateTime", arguments)));
    EXPECT_FALSE(dialogs.IntervalShown);
    // Without the interval flag, the second time is shown as passed, and after a cancel none of
    // the three arguments changes.
    EXPECT_EQ(dialogs.RangeShown.Time2, eight);
    EXPECT_EQ(std::get<double>(arguments[1]), day);
    EXPECT_EQ(std::get<double>(arguments[2]), eight);
    EXPECT_EQ(std::get<double>(arguments[3]), eight);
}

// The date and time passed in (1.0 and 0.5) are not what the picker shows; it opens at the current
// moment.
TEST(WaehleDatumUndZeit, StartsAtNowAndWritesTheChoiceOnOk) {
    TFakeDialogs dialogs;
    dialogs.DateAnswer = {mrOk, EncodeDate(2027, 5, 1), EncodeTime(7, 45, 0)};
    std::vector<TScriptValue> arguments{S("Termin"), 1.0, 0.5};
    const double before = NowAsDateTime();
    const TraFunctionRegistry& registry = testing::ScriptRegistry();
    EXPECT_TRUE(std::get<bool>(CallScriptFunction(registry, "WaehleDatumUndZeit", arguments)));
    EXPECT_TRUE(dialogs.WithTimeShown);
    // The shown date plus the shown time must lie within five seconds of the moment taken just
    // before the call.
    EXPECT_NEAR(dialogs.DateShown + dialogs.TimeShown, before, 5.0 / 86400);
    EXPECT_EQ(std::get<double>(arguments[1]), EncodeDate(2027, 5, 1));
    EXPECT_EQ(std::get<double>(arguments[2]), EncodeTime(7, 45, 0));

    // After a cancel the arguments keep their values, even though the fake still holds a date and
    // time.
    dialogs.DateAnswer.Result = mrCancel;
    std::vector<TScriptValue> again{S("Termin"), 1.0, 0.5};
    EXPECT_FALSE(std::get<bool>(CallScriptFunction(registry, "WaehleDatumUndZeit", again)));
    EXPECT_EQ(std::get<double>(again[1]), 1.0);
    EXPECT_EQ(std::get<double>(again[2]), 0.5);
}

struct TDateStrCase {
    const char* Name;
    const char* Locale;
    TModalResult Result;
    bool Long;
    const char* Expected;
};
void PrintTo(const TDateStrCase& c, std::ostream* os) {
    *os << c.Name;
}

class WaehleDatumStr : public ::testing::TestWithParam<TDateStrCase> {};

// The picker's date is returned whatever result closed the dialog, formatted by the scoped locale,
// and the picker never asks for a time.
TEST_P(WaehleDatumStr, GivesTheShownDateInTheLocalesFormatWhateverClosedTheDialog) {
    const TDateStrCase& c = GetParam();
    TScopedLocale locale(c.Locale);
    TFakeDialogs dialogs;
    dialogs.DateAnswer = {c.Result, EncodeDate(2026, 12, 13), 0};
    EXPECT_EQ(CallText("WaehleDatumStr", {S("Datum"), c.Long}), c.Expected);
    EXPECT_FALSE(dialogs.WithTimeShown);
}

INSTANTIATE_TEST_SUITE_P(
    Locales, WaehleDatumStr,
    ::testing::Values(
        TDateStrCase{"GermanShortOk", "de_DE.UTF-8", mrOk, false, "13.12.2026"},
        TDateStrCase{"GermanShortClosed", "de_DE.UTF-8", mrCancel, false, "13.12.2026"},
        TDateStrCase{"GermanLong", "de_DE.UTF-8", mrCancel, true, "Sonntag, 13. Dezember 2026"},
        TDateStrCase{"EnglishShort", "en_US.UTF-8", mrOk, false, "12/13/2026"},
        TDateStrCase{"EnglishLong", "en_US.UTF-8", mrOk, true, "Sunday, 13. December 2026"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Only a true answer from Confirm gives true.
TEST(Bestaetigung, IsTrueOnlyForYes) {
    TFakeDialogs dialogs;
    dialogs.ConfirmAnswer = true;
    EXPECT_TRUE(std::get<bool>(Call("Bestaetigung", {S("Sicher?")})));
    dialogs.ConfirmAnswer = false;
    EXPECT_FALSE(std::get<bool>(Call("Bestaetigung", {S("Sicher?")})));
}

TEST(FileDialogs, PassTheirArgumentsAndGiveNothingWhenTheDialogFails) {
    TFakeDialogs dialogs;
    dialogs.FileAnswer = [] { return std::string("/home/a/b.txt"); };
    EXPECT_EQ(CallText("FileOpenDlg", {S("b.txt"), S("/home/a"), S("Text (*.txt)|*.txt")}),
              "/home/a/b.txt");
    EXPECT_EQ(CallText("FileSaveDlg", {S("c.txt"), S("/tmp"), S("")}), "/home/a/b.txt");
    EXPECT_EQ(dialogs.Shown, (std::vector<std::string>{"Open:b.txt:/home/a:Text (*.txt)|*.txt",
                                                       "Save:c.txt:/tmp:"}));
    // An exception thrown by the dialog does not reach the script; both file functions then return
    // an empty name.
    dialogs.FileAnswer = []() -> std::string { throw EScriptError("Dialog kaputt"); };
    EXPECT_EQ(CallText("FileOpenDlg", {S(""), S(""), S("")}), "");
    EXPECT_EQ(CallText("FileSaveDlg", {S(""), S(""), S("")}), "");
}

// Without a user interface no dialog function pretends to have an answer.
TEST(DialogFunctions, FailClearlyWhenNoDialogCanBeShown) {
    // With no dialogs registered, each function that would show a dialog throws
    // EScriptDialogsUnavailable. This includes LoadFromFile on a missing file, since it would need
    // ShowError for its message.
    SetScriptDialogs(nullptr);
    const std::vector<std::pair<const char*, std::vector<TScriptValue>>> calls = {
        {"StringInput", {S("a"), S("b")}},
        {"SelectFont", {S("")}},
        {"ReadDateTime", {S(""), 0.0, 0.0, 0.0, false}},
        {"WaehleDatumUndZeit", {S(""), 0.0, 0.0}},
        {"WaehleDatumStr", {S(""), false}},
        {"Bestaetigung", {S("")}},
        {"FileOpenDlg", {S(""), S(""), S("")}},
        {"FileSaveDlg", {S(""), S(""), S("")}},
        {"LoadFromFile", {S("/nonexistent/file")}},
    };
    for (const auto& [name, arguments] : calls) {
        SCOPED_TRACE(name);
        EXPECT_THROW(Call(name, arguments), EScriptDialogsUnavailable);
    }
}

} // namespace
} // namespace korvex
