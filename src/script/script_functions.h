/*
 * Declares the report library's script functions. Each class pairs a category with a signature
 * text and an ExecuteFunction; the category comes from one of three intermediate classes or, for
 * the week function, from TraDateTimeFunction. ParseSignature reads the signature text when the
 * class is registered. Its name must then match the registered name apart from case, and every
 * type must be one ParseSignature knows, or registration raises EScriptError. ExecuteFunction
 * reads its arguments by position from the TraParamList built from that signature and, for a
 * function, writes the result into the last slot. Var parameters are copied back to the caller
 * after it returns.
 */
#pragma once

// The script functions of the report library, one class each, and their categories.

#include "script/script_host.h"

namespace korvex {

// The three categories of the library; the date-and-time function uses the host's own.
class TNRWGlobFunction : public TraSystemFunction {
public:
    std::string_view Category() const override { return "ZOD-Allgemein"; }
};
class TMyInputFunction : public TraSystemFunction {
public:
    std::string_view Category() const override { return "Eingabe und Auswahl"; }
};
class TMyUtilityFunction : public TraUtilityFunction {
public:
    std::string_view Category() const override { return "Hilfsfunktionen"; }
};

class TInsertAufzaehlungFunction : public TNRWGlobFunction {
public:
    // Parsed as three parameters: aRichtext by value, aLabel const and aListe of the object kind
    // (TStrings). The String result goes in slot 3. A const applies only to the group of names it
    // precedes.
    std::string_view GetSignature() const override {
        return "function AufzaehlungRTF(aRichtext: String; const aLabel: String; aListe: "
               "TStrings): String;";
    }
    // TraParamList raises EScriptError when a slot is read or written as a kind other than the
    // declared one, or when its index is out of range.
    void ExecuteFunction(TraParamList& params) const override;
};
class TSetNewFontFunction : public TNRWGlobFunction {
public:
    std::string_view GetSignature() const override {
        // As a procedure its list has no result slot, so Count() is 2. TppReport is of the object
        // kind, which ArgumentFromText refuses, so the command line cannot supply it.
        return "procedure SetFont(aReport: TppReport; const aFontname: String);";
    }
    void ExecuteFunction(TraParamList& params) const override;
};
class TSetNewFontSizeFunction : public TNRWGlobFunction {
public:
    std::string_view GetSignature() const override {
        // The const Integer increment is slot 1, of kind pkInteger.
        return "procedure IncFontSize(aReport: TppReport; const aIncrement: Integer);";
    }
    void ExecuteFunction(TraParamList& params) const override;
};
class TGetFontNameFunction : public TMyInputFunction {
public:
    std::string_view GetSignature() const override {
        // A parameter named Default is accepted, since ParseSignature only needs identifiers; the
        // result is slot 1.
        return "function Selectfont(const Default: String): String;";
    }
    void ExecuteFunction(TraParamList& params) const override;
};
class TTempDirFunction : public TMyUtilityFunction {
public:
    // Without parentheses the signature declares no parameters, so the list holds only the result
    // slot, index 0.
    std::string_view GetSignature() const override { return "function WindowsTempDir: String;"; }
    void ExecuteFunction(TraParamList& params) const override;
};
class TReadDateTimeFunction : public TMyInputFunction {
public:
    std::string_view GetSignature() const override {
        // Five parameters: D, T1 and T2 share the var mode and the TDateTime type. Slots 1 to 3
        // are pkDateTime and are copied back to the caller's arguments, and the Boolean result is
        // slot 5.
        return "function ReadDateTime(aPrompt: String; var D,T1,T2: TDateTime; IsIntervall: "
               "Boolean): Boolean;";
    }
    void ExecuteFunction(TraParamList& params) const override;
};
class TPickDateTimeFunction : public TMyInputFunction {
public:
    std::string_view GetSignature() const override {
        // "Var" and "Datetime" match the keyword and the known type apart from case. Datum and
        // Uhrzeit are var date-times in slots 1 and 2, and the result is slot 3.
        return "function WaehleDatumUndZeit(Hinweis: String; Var Datum, Uhrzeit: Datetime): "
               "Boolean;";
    }
    void ExecuteFunction(TraParamList& params) const override;
};
class TPickDateStrFunction : public TMyInputFunction {
public:
    std::string_view GetSignature() const override {
        // Two const parameters of different types, so they are two groups split by the semicolon;
        // the String result is slot 2.
        return "function WaehleDatumStr(const Hinweis: String; const LangFormat: Boolean): String;";
    }
    void ExecuteFunction(TraParamList& params) const override;
};
class TKalenderwochefunction : public TraDateTimeFunction {
public:
    std::string_view GetSignature() const override {
        // A single date-time in slot 0, read as a double of days since 30 December 1899, and an
        // Integer result in slot 1.
        return "function Kalenderwoche(aDatum: Datetime): Integer;";
    }
    void ExecuteFunction(TraParamList& params) const override;
};
class TDebugMsgFunction : public TMyUtilityFunction {
public:
    std::string_view GetSignature() const override {
        // One const String and no result slot, so Count() is 1.
        return "procedure DebugMsg(const aMessage: String);";
    }
    void ExecuteFunction(TraParamList& params) const override;
};
class TFileAgeFunction : public TMyUtilityFunction {
public:
    std::string_view GetSignature() const override {
        // The DateTime result in slot 1 has the same kind, pkDateTime, as TDateTime parameters.
        return "function FileAge(const aFilename: String): DateTime;";
    }
    void ExecuteFunction(TraParamList& params) const override;
};
class TFileExistsFunction : public TMyUtilityFunction {
public:
    std::string_view GetSignature() const override {
        return "function FileExists(const aFilename: String): Boolean;";
    }
    void ExecuteFunction(TraParamList& params) const override;
};
class TQuotedStrFunction : public TMyUtilityFunction {
public:
    std::string_view GetSignature() const override {
        // "Const" is matched apart from case like every keyword.
        return "function QuotedStr(Const Value: String): String;";
    }
    void ExecuteFunction(TraParamList& params) const override;
};
class TMyStrInputFunction : public TMyInputFunction {
public:
    std::string_view GetSignature() const override {
        // aPrompt and Default share the String type by value. The lower-case result type "string"
        // matches the known type.
        return "function StringInput(aPrompt, Default: String): string;";
    }
    void ExecuteFunction(TraParamList& params) const override;
};
class TZensurKlarTextFunction : public TNRWGlobFunction {
public:
    std::string_view GetSignature() const override {
        return "function ZensurToStr(aZensur: String): String;";
    }
    void ExecuteFunction(TraParamList& params) const override;
};
class TReplaceTextfunction : public TNRWGlobFunction {
public:
    std::string_view GetSignature() const override {
        // Three value Strings in one group, slots 0 to 2, with the result in slot 3; ReplaceTextEx
        // below has the same layout.
        return "function ReplaceText(aSourceText, aSearchText, aReplaceText: String): String;";
    }
    void ExecuteFunction(TraParamList& params) const override;
};
class TReplaceTextExfunction : public TNRWGlobFunction {
public:
    std::string_view GetSignature() const override {
        return "function ReplaceTextEx(aSourceText, aSearchText, aReplaceText: String): String;";
    }
    void ExecuteFunction(TraParamList& params) const override;
};
class TEditRichtextFunction : public TMyInputFunction {
public:
    std::string_view GetSignature() const override {
        return "function EditRichText(Const Default: String): String;";
    }
    void ExecuteFunction(TraParamList& params) const override;
};
class TEditRichtextFunction1 : public TMyInputFunction {
public:
    std::string_view GetSignature() const override {
        // Two const Strings in separate groups, slots 0 and 1, with the result in slot 2.
        return "function EditRichTextEx(const Default: String; const aCaption: String): String;";
    }
    void ExecuteFunction(TraParamList& params) const override;
};
class TLongDaynamesFunction : public TNRWGlobFunction {
public:
    std::string_view GetSignature() const override {
        // aTag is an integer in slot 0 and the result is in slot 1; ShortDayNames below has the
        // same layout.
        return "function LongDayNames(aTag: Integer): String;";
    }
    void ExecuteFunction(TraParamList& params) const override;
};
class TShortDaynamesFunction : public TNRWGlobFunction {
public:
    std::string_view GetSignature() const override {
        return "function ShortDayNames(aTag: Integer): String;";
    }
    void ExecuteFunction(TraParamList& params) const override;
};
class TAnredeFunction : public TNRWGlobFunction {
public:
    std::string_view GetSignature() const override {
        // Six Strings in one group, slots 0 to 5, with the result in slot 6.
        return "function Anrede(aAnrede1,aTitel1,aName1,aAnrede2,aTitel2,aName2: String): String;";
    }
    void ExecuteFunction(TraParamList& params) const override;
};
class TZahlwortFunction : public TNRWGlobFunction {
public:
    std::string_view GetSignature() const override {
        return "function Zahlwort(aZahl: String): String;";
    }
    void ExecuteFunction(TraParamList& params) const override;
};
class TSchuljahrFunction : public TNRWGlobFunction {
public:
    std::string_view GetSignature() const override {
        // The lower-case "integer" is accepted, and both parameters take pkInteger.
        return "function SchuljahrToStr(aJahr, aAbschnitt: integer): String;";
    }
    void ExecuteFunction(TraParamList& params) const override;
};
class TSchuljahrFunctionEx : public TNRWGlobFunction {
public:
    std::string_view GetSignature() const override {
        // Four parameters in three groups. Format is an ordinary parameter name here, and the
        // result is slot 4.
        return "function SchuljahrToStrEx(aJahr, aAbschnitt: integer; Format: String; "
               "AbschnittVorn: Boolean): String;";
    }
    void ExecuteFunction(TraParamList& params) const override;
};
class TRtfToPlaintextFunction : public TNRWGlobFunction {
public:
    std::string_view GetSignature() const override {
        return "function RtfToPlaintext(aRtfText: String): String;";
    }
    void ExecuteFunction(TraParamList& params) const override;
};
class TLoadFromFileFunction : public TNRWGlobFunction {
public:
    std::string_view GetSignature() const override {
        return "function LoadFromFile(aFilename: String): String;";
    }
    void ExecuteFunction(TraParamList& params) const override;
};
class TOpenDlgFunction : public TMyUtilityFunction {
public:
    std::string_view GetSignature() const override {
        // One const group gives three const Strings; FileSaveDlg below has the same layout.
        return "function FileOpenDlg(const aFilename, aInitialDir, aFilter: String): String;";
    }
    void ExecuteFunction(TraParamList& params) const override;
};
class TSaveDlgFunction : public TMyUtilityFunction {
public:
    std::string_view GetSignature() const override {
        return "function FileSaveDlg(const aFilename, aInitialDir, aFilter: String): String;";
    }
    void ExecuteFunction(TraParamList& params) const override;
};
class TConfirmDlgFunction : public TMyUtilityFunction {
public:
    std::string_view GetSignature() const override {
        // A const String in slot 0 and a Boolean result in slot 1.
        return "function Bestaetigung(const aFrage: String): Boolean;";
    }
    void ExecuteFunction(TraParamList& params) const override;
};
class TRtfFormatTextFunction : public TNRWGlobFunction {
public:
    std::string_view GetSignature() const override {
        // The only parameter is of the object kind, so this procedure cannot be called from
        // command-line words.
        return "procedure SetTextAttributes(aText: TppCustomRichText);";
    }
    void ExecuteFunction(TraParamList& params) const override;
};
class TRtfAssignFontFunction : public TNRWGlobFunction {
public:
    std::string_view GetSignature() const override {
        // TFont is of the object kind as well, so both slots hold TScriptObject pointers.
        return "procedure AssignFont(aText: TppCustomRichText; aFont: TFont);";
    }
    void ExecuteFunction(TraParamList& params) const override;
};
class TRtfFormatiereTextFunction : public TNRWGlobFunction {
public:
    std::string_view GetSignature() const override {
        // Eight parameters and no result slot. "Integer;Fett" parses without a blank, because
        // blanks are only skipped, never required. TColor maps to pkInteger, so Farbe in slot 7 is
        // read as an int32_t.
        return "procedure FormatRTF(aRichtext: TppcustomRichtext; aFontname: String; Groesse: "
               "Integer;Fett: Boolean; Kursiv: Boolean; Unterstrichen: Boolean; Gestrichen: "
               "Boolean; Farbe: TColor);";
    }
    void ExecuteFunction(TraParamList& params) const override;
};
class TGeschlechtToStringFunction : public TNRWGlobFunction {
public:
    std::string_view GetSignature() const override {
        return "function GeschlechtToString(aGeschlecht: integer; aMaennl_Form, aWeibl_Form: "
               "String): String;";
    }
    void ExecuteFunction(TraParamList& params) const override;
};
class TPickDateFunction : public TMyInputFunction {
public:
    std::string_view GetSignature() const override {
        // aDate is declared as a String, not as a date-time, so its slot holds text.
        return "function PickDatum(aCaption, aDate: String): String;";
    }
    void ExecuteFunction(TraParamList& params) const override;
};
class TForceDirFunction : public TMyUtilityFunction {
public:
    std::string_view GetSignature() const override {
        // The blank before the colon is allowed, since the reader skips blanks before every token.
        return "function VerzeichnisseErzeugen(const aVerzeichnis : String): Boolean;";
    }
    void ExecuteFunction(TraParamList& params) const override;
};
class TCrosstabSpaltenLoeschenfunction : public TMyUtilityFunction {
public:
    std::string_view GetSignature() const override {
        // aStartCol and aEndCol are integers in slots 1 and 2 after the object in slot 0; the row
        // variant below has the same layout.
        return "procedure KreuzabellenSpaltenLoeschen(aCrosstab: TppCrosstab; aStartCol, aEndCol: "
               "Integer);";
    }
    void ExecuteFunction(TraParamList& params) const override;
};
class TCrosstabZeilenLoeschenfunction : public TMyUtilityFunction {
public:
    std::string_view GetSignature() const override {
        return "procedure KreuzabellenZeilenLoeschen(aCrosstab: TppCrosstab; aStartRow, aEndRow: "
               "Integer);";
    }
    void ExecuteFunction(TraParamList& params) const override;
};
class TSaveStringListFunction : public TMyUtilityFunction {
public:
    std::string_view GetSignature() const override {
        return "procedure SaveToFile(aStringList: TStringList; aFilename: String);";
    }
    void ExecuteFunction(TraParamList& params) const override;
};
class TSkipRecordFunction : public TMyUtilityFunction {
public:
    std::string_view GetSignature() const override {
        // "Procedure" with a capital letter is accepted, since keywords are compared apart from
        // case.
        return "Procedure UeberspringeRecord(aDatapipeline: TppDatapipeline);";
    }
    void ExecuteFunction(TraParamList& params) const override;
};

} // namespace korvex
