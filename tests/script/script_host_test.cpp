/*
 * Checks the script host. ParseSignature turns Pascal-style routine headers into a name, a
 * function flag, parameter names, modes and kinds, and a result kind, or raises EScriptError.
 * TraFunctionRegistry registers function classes under names it checks against their own
 * signatures and finds them ignoring case. CallScriptFunction runs a call through a TraParamList
 * whose slots hold the arguments followed by the result. The registry filled by
 * RegisterScriptFunctions is checked for its full list, order and categories, and small probe
 * classes check the slot layout and var write-back.
 */
#include "script/script_functions.h"
#include "script/script_host.h"

#include "platform/core/text.h"

#include "script_test_support.h"

#include <gtest/gtest.h>

namespace korvex {
namespace {

using testing::Call;
using testing::ScriptRegistry;
using enum TParamKind;
using enum TParamMode;

// Expected parse of one signature text. Name doubles as the gtest case name and must equal the
// parsed routine name.
struct TSignatureCase {
    const char* Name;
    const char* Text;
    bool IsFunction;
    std::vector<TParamDeclaration> Params;
    TParamKind Result;
};
void PrintTo(const TSignatureCase& c, std::ostream* os) {
    *os << c.Name;
}

class SignatureParser : public ::testing::TestWithParam<TSignatureCase> {};

TEST_P(SignatureParser, YieldsNamesModesAndKinds) {
    const TSignatureCase& c = GetParam();
    const TSignature s = ParseSignature(c.Text);
    EXPECT_EQ(s.Name, c.Name);
    EXPECT_EQ(s.IsFunction, c.IsFunction);
    // The sizes are asserted first so the loop never indexes past the shorter list.
    ASSERT_EQ(s.Params.size(), c.Params.size());
    for (size_t i = 0; i < s.Params.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.Params[i].Name, c.Params[i].Name);
        EXPECT_EQ(s.Params[i].Mode, c.Params[i].Mode);
        EXPECT_EQ(s.Params[i].Kind, c.Params[i].Kind);
    }
    // Only functions carry a result kind, so it is compared only when the case is a function.
    if (c.IsFunction) {
        EXPECT_EQ(s.ResultKind, c.Result);
    }
}

// Mode keywords and type names match regardless of case ("Var", "Const", "Datetime"). Names listed
// with commas share one mode and type, so D, T1 and T2 are all var DateTime. TColor reads as an
// integer, TppcustomRichtext and TppDatapipeline read as pkObject, and a missing blank after a
// semicolon is accepted.
INSTANTIATE_TEST_SUITE_P(
    Signatures, SignatureParser,
    ::testing::Values(
        TSignatureCase{"WindowsTempDir", "function WindowsTempDir: String;", true, {}, pkString},
        TSignatureCase{"ReadDateTime",
                       "function ReadDateTime(aPrompt: String; var D,T1,T2: TDateTime; "
                       "IsIntervall: Boolean): Boolean;",
                       true,
                       {{"aPrompt", pmValue, pkString, ""},
                        {"D", pmVar, pkDateTime, ""},
                        {"T1", pmVar, pkDateTime, ""},
                        {"T2", pmVar, pkDateTime, ""},
                        {"IsIntervall", pmValue, pkBoolean, ""}},
                       pkBoolean},
        TSignatureCase{"WaehleDatumUndZeit",
                       "function WaehleDatumUndZeit(Hinweis: String; Var Datum, Uhrzeit: "
                       "Datetime): Boolean;",
                       true,
                       {{"Hinweis", pmValue, pkString, ""},
                        {"Datum", pmVar, pkDateTime, ""},
                        {"Uhrzeit", pmVar, pkDateTime, ""}},
                       pkBoolean},
        TSignatureCase{"FormatRTF",
                       "procedure FormatRTF(aRichtext: TppcustomRichtext; aFontname: String; "
                       "Groesse: Integer;Fett: Boolean; Kursiv: Boolean; Unterstrichen: Boolean; "
                       "Gestrichen: Boolean; Farbe: TColor);",
                       false,
                       {{"aRichtext", pmValue, pkObject, ""},
                        {"aFontname", pmValue, pkString, ""},
                        {"Groesse", pmValue, pkInteger, ""},
                        {"Fett", pmValue, pkBoolean, ""},
                        {"Kursiv", pmValue, pkBoolean, ""},
                        {"Unterstrichen", pmValue, pkBoolean, ""},
                        {"Gestrichen", pmValue, pkBoolean, ""},
                        {"Farbe", pmValue, pkInteger, ""}},
                       pkString},
        TSignatureCase{"QuotedStr",
                       "function QuotedStr(Const Value: String): String;",
                       true,
                       {{"Value", pmConst, pkString, ""}},
                       pkString},
        TSignatureCase{"VerzeichnisseErzeugen",
                       "function VerzeichnisseErzeugen(const aVerzeichnis : String): Boolean;",
                       true,
                       {{"aVerzeichnis", pmConst, pkString, ""}},
                       pkBoolean},
        TSignatureCase{"UeberspringeRecord",
                       "Procedure UeberspringeRecord(aDatapipeline: TppDatapipeline);",
                       false,
                       {{"aDatapipeline", pmValue, pkObject, ""}},
                       pkString},
        TSignatureCase{"FileAge",
                       "function FileAge(const aFilename: String): DateTime;",
                       true,
                       {{"aFilename", pmConst, pkString, ""}},
                       pkDateTime}),
    [](const auto& info) { return std::string(info.param.Name); });

struct TBadSignature {
    const char* Name;
    const char* Text;
};
void PrintTo(const TBadSignature& c, std::ostream* os) {
    *os << c.Name;
}

class BadSignature : public ::testing::TestWithParam<TBadSignature> {};

// Each bad text must raise EScriptError rather than yield a partial signature.
TEST_P(BadSignature, IsRefused) {
    EXPECT_THROW(ParseSignature(GetParam().Text), EScriptError);
}

// DuplicateParameter shows that parameter names clash regardless of case, and TextAfterEnd shows
// that nothing may follow the closing semicolon.
INSTANTIATE_TEST_SUITE_P(
    Signatures, BadSignature,
    ::testing::Values(TBadSignature{"NoKeyword", "Foo(a: String): String;"},
                      TBadSignature{"FunctionWithoutResult", "function Foo(a: String);"},
                      TBadSignature{"UnknownType", "function Foo(a: Strin): String;"},
                      TBadSignature{"MissingSemicolon", "procedure Foo(a: String)"},
                      TBadSignature{"UnclosedList", "procedure Foo(a: String;"},
                      TBadSignature{"MissingType", "procedure Foo(a, b);"},
                      TBadSignature{"TextAfterEnd", "procedure Foo; begin"},
                      TBadSignature{"DuplicateParameter", "procedure Foo(a: String; A: Integer);"},
                      TBadSignature{"Empty", ""}),
    [](const auto& info) { return std::string(info.param.Name); });

// Every registered function's signature parsed and its declared name is the registered one.
TEST(ScriptRegistry, HoldsTheFortyFunctionsInTheirOrderWithCategories) {
    // Pairs of registered name and category, in the order RegisterScriptFunctions adds them; List
    // must return this same order, 40 entries in all.
    const char* const kExpected[][2] = {
        {"AufzaehlungRTF", "ZOD-Allgemein"},
        {"SetFont", "ZOD-Allgemein"},
        {"IncFontSize", "ZOD-Allgemein"},
        {"SelectFont", "Eingabe und Auswahl"},
        {"WindowsTempDir", "Hilfsfunktionen"},
        {"ReadDateTime", "Eingabe und Auswahl"},
        {"WaehleDatumUndZeit", "Eingabe und Auswahl"},
        {"WaehleDatumStr", "Eingabe und Auswahl"},
        {"Kalenderwoche", "DatumZeit"},
        {"DebugMsg", "Hilfsfunktionen"},
        {"FileAge", "Hilfsfunktionen"},
        {"FileExists", "Hilfsfunktionen"},
        {"QuotedStr", "Hilfsfunktionen"},
        {"StringInput", "Eingabe und Auswahl"},
        {"ZensurToStr", "ZOD-Allgemein"},
        {"ReplaceText", "ZOD-Allgemein"},
        {"ReplaceTextEx", "ZOD-Allgemein"},
        {"EditRichText", "Eingabe und Auswahl"},
        {"EditRichTextEx", "Eingabe und Auswahl"},
        {"LongDayNames", "ZOD-Allgemein"},
        {"ShortDayNames", "ZOD-Allgemein"},
        {"Anrede", "ZOD-Allgemein"},
        {"Zahlwort", "ZOD-Allgemein"},
        {"SchuljahrToStr", "ZOD-Allgemein"},
        {"SchuljahrToStrEx", "ZOD-Allgemein"},
        {"RtfToPlaintext", "ZOD-Allgemein"},
        {"LoadFromFile", "ZOD-Allgemein"},
        {"FileOpenDlg", "Hilfsfunktionen"},
        {"FileSaveDlg", "Hilfsfunktionen"},
        {"Bestaetigung", "Hilfsfunktionen"},
        {"SetTextAttributes", "ZOD-Allgemein"},
        {"AssignFont", "ZOD-Allgemein"},
        {"FormatRTF", "ZOD-Allgemein"},
        {"GeschlechtToString", "ZOD-Allgemein"},
        {"PickDatum", "Eingabe und Auswahl"},
        {"VerzeichnisseErzeugen", "Hilfsfunktionen"},
        {"KreuzabellenSpaltenLoeschen", "Hilfsfunktionen"},
        {"KreuzabellenZeilenLoeschen", "Hilfsfunktionen"},
        {"SaveToFile", "Hilfsfunktionen"},
        {"UeberspringeRecord", "Hilfsfunktionen"},
    };
    const std::vector<TRegisteredFunction> list = ScriptRegistry().List();
    // The count is asserted first so the loop never reads past kExpected.
    ASSERT_EQ(list.size(), std::size(kExpected));
    for (size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(list[i].Name);
        EXPECT_EQ(list[i].Name, kExpected[i][0]);
        EXPECT_EQ(list[i].Function->Category(), kExpected[i][1]);
        // The name inside the signature text need only match the registered name ignoring case.
        EXPECT_TRUE(SameText(list[i].Signature.Name, list[i].Name));
    }
}

TEST(ScriptRegistry, FindsNamesWithoutRegardToCase) {
    const TRegisteredFunction* entry = ScriptRegistry().Find("zahlWORT");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Name, "Zahlwort");
    // A prefix does not match: lookup compares whole names and ignores only case.
    EXPECT_EQ(ScriptRegistry().Find("Zahlwor"), nullptr);
}

// The signature names the unknown type Strng, which registration must reject.
class TBrokenSignature : public TNRWGlobFunction {
public:
    std::string_view GetSignature() const override { return "function Broken(a: Strng): String;"; }
    void ExecuteFunction(TraParamList&) const override {}
};
// The signature parses but names Other, so registering it as Misnamed must fail.
class TMisnamedSignature : public TNRWGlobFunction {
public:
    std::string_view GetSignature() const override { return "function Other: String;"; }
    void ExecuteFunction(TraParamList&) const override {}
};

TEST(ScriptRegistry, RefusesBadSignaturesOtherNamesAndDuplicates) {
    TraFunctionRegistry registry;
    EXPECT_THROW(registry.Register<TBrokenSignature>("Broken"), EScriptError);
    EXPECT_THROW(registry.Register<TMisnamedSignature>("Misnamed"), EScriptError);
    registry.Register<TQuotedStrFunction>("QuotedStr");
    // This name differs from the first registration only by case, which counts as a duplicate.
    EXPECT_THROW(registry.Register<TQuotedStrFunction>("quotedstr"), EScriptError);
    // Both failed registrations left nothing behind; only the first QuotedStr remains.
    EXPECT_EQ(registry.List().size(), 1u);
}

// A function that reports where the host put its arguments, to check slots and var write-back.
class TSlotProbe : public TNRWGlobFunction {
public:
    std::string_view GetSignature() const override {
        return "function Probe(a: Integer; var b: String; c: Boolean): Integer;";
    }
    // With a = 21 and b = "x", the probe writes "x!" into the var slot and 42 into the result
    // slot.
    void ExecuteFunction(TraParamList& params) const override {
        int32_t a = 0;
        params.GetParamValue(0, a);
        std::string b;
        params.GetParamValue(1, b);
        params.SetParamValue(1, b + "!");
        params.SetParamValue(params.Count() - 1, a * 2);
    }
};

TEST(ScriptParamList, ResultGoesAfterTheParametersAndVarParametersComeBack) {
    TraFunctionRegistry registry;
    registry.Register<TSlotProbe>("Probe");
    const TSignature& signature = registry.Find("Probe")->Signature;
    // A parameter list built from a signature holds one slot per parameter plus one for the
    // result, whose kind comes from the declared result type.
    TraParamList params(signature);
    EXPECT_EQ(params.Count(), 4);
    EXPECT_EQ(params.KindOf(3), pkInteger);

    // CallScriptFunction must copy the var slot's new value back into arguments[1], while the
    // value parameter at index 0 keeps 21.
    std::vector<TScriptValue> arguments{int32_t(21), std::string("x"), true};
    // The lower-case name shows that calls also look functions up ignoring case.
    const TScriptValue result = CallScriptFunction(registry, "probe", arguments);
    EXPECT_EQ(std::get<int32_t>(result), 42);
    EXPECT_EQ(std::get<std::string>(arguments[1]), "x!");
    EXPECT_EQ(std::get<int32_t>(arguments[0]), 21);
}

TEST(ScriptParamList, RefusesSlotsOfAnotherKindOrOutOfRange) {
    // Slot 0 is the Integer a and slot 1 the String result. Reading slot 0 as text and writing an
    // integer into slot 1 are kind mismatches, while 2 and -1 lie outside the two slots.
    TraParamList params(ParseSignature("function F(a: Integer): String;"));
    std::string text;
    EXPECT_THROW(params.GetParamValue(0, text), EScriptError);
    EXPECT_THROW(params.SetParamValue(1, int32_t(1)), EScriptError);
    EXPECT_THROW(params.SetParamValue(2, std::string("x")), EScriptError);
    EXPECT_THROW(params.SetParamValue(-1, std::string("x")), EScriptError);

    // Calls are refused for a wrong argument count, for text where SchuljahrToStr takes an
    // integer, and for an unknown name.
    std::vector<TScriptValue> wrongCount{std::string("a")};
    EXPECT_THROW(Call("Zahlwort", {}), EScriptError);
    EXPECT_THROW(Call("SchuljahrToStr", {std::string("2019"), int32_t(1)}), EScriptError);
    EXPECT_THROW(Call("NoSuchFunction", wrongCount), EScriptError);
}

} // namespace
} // namespace korvex
