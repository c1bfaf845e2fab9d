/*
 * Registers each script function class under the name that scripts call it by, in three groups
 * that RegisterScriptFunctions runs in a fixed order. Several script names differ from the class
 * names; for example WindowsTempDir is served by TTempDirFunction and SelectFont by
 * TGetFontNameFunction. Within these lists each class and each name appears once.
 */
#include "script/registration.h"

#include "script/script_functions.h"

namespace korvex {

namespace {

void RegisterGlobFunctions(TraFunctionRegistry& registry) {
    // The first group holds five registrations.
    registry.Register<TInsertAufzaehlungFunction>("AufzaehlungRTF");
    registry.Register<TSetNewFontFunction>("SetFont");
    registry.Register<TSetNewFontSizeFunction>("IncFontSize");
    // SelectFont gives the chosen font name, or empty text when the dialog is cancelled.
    registry.Register<TGetFontNameFunction>("SelectFont");
    // WindowsTempDir returns TMPDIR, or /tmp, ending in exactly one slash.
    registry.Register<TTempDirFunction>("WindowsTempDir");
}

void RegisterInputFunctions(TraFunctionRegistry& registry) {
    // ReadDateTime writes the date and both times back only when the dialog ends with OK.
    registry.Register<TReadDateTimeFunction>("ReadDateTime");
    registry.Register<TPickDateTimeFunction>("WaehleDatumUndZeit");
    // WaehleDatumStr returns the date the dialog showed, however the dialog was closed.
    registry.Register<TPickDateStrFunction>("WaehleDatumStr");
}

void RegisterUtilityFunctions(TraFunctionRegistry& registry) {
    registry.Register<TKalenderwochefunction>("Kalenderwoche");
    registry.Register<TDebugMsgFunction>("DebugMsg");
    // FileAge returns PackedFileAge's packed DOS time as a double, or -1 for a missing file or a
    // folder.
    registry.Register<TFileAgeFunction>("FileAge");
    registry.Register<TFileExistsFunction>("FileExists");
    registry.Register<TQuotedStrFunction>("QuotedStr");
    registry.Register<TMyStrInputFunction>("StringInput");
    registry.Register<TZensurKlarTextFunction>("ZensurToStr");
    registry.Register<TReplaceTextfunction>("ReplaceText");
    registry.Register<TReplaceTextExfunction>("ReplaceTextEx");
    registry.Register<TEditRichtextFunction>("EditRichText");
    registry.Register<TEditRichtextFunction1>("EditRichTextEx");
    registry.Register<TLongDaynamesFunction>("LongDayNames");
    registry.Register<TShortDaynamesFunction>("ShortDayNames");
    registry.Register<TAnredeFunction>("Anrede");
    registry.Register<TZahlwortFunction>("Zahlwort");
    registry.Register<TSchuljahrFunction>("SchuljahrToStr");
    registry.Register<TSchuljahrFunctionEx>("SchuljahrToStrEx");
    registry.Register<TRtfToPlaintextFunction>("RtfToPlaintext");
    // LoadFromFile shows an error and returns empty text for a missing file; otherwise it returns
    // LoadTextLines's CR LF lines.
    registry.Register<TLoadFromFileFunction>("LoadFromFile");
    registry.Register<TOpenDlgFunction>("FileOpenDlg");
    registry.Register<TSaveDlgFunction>("FileSaveDlg");
    registry.Register<TConfirmDlgFunction>("Bestaetigung");
    registry.Register<TRtfFormatTextFunction>("SetTextAttributes");
    registry.Register<TRtfAssignFontFunction>("AssignFont");
    registry.Register<TRtfFormatiereTextFunction>("FormatRTF");
    registry.Register<TGeschlechtToStringFunction>("GeschlechtToString");
    registry.Register<TPickDateFunction>("PickDatum");
    registry.Register<TForceDirFunction>("VerzeichnisseErzeugen");
    registry.Register<TCrosstabSpaltenLoeschenfunction>("KreuzabellenSpaltenLoeschen");
    registry.Register<TCrosstabZeilenLoeschenfunction>("KreuzabellenZeilenLoeschen");
    // SaveToFile writes text that starts with a byte order mark and has CR LF lines, through a
    // temporary file that is renamed into place.
    registry.Register<TSaveStringListFunction>("SaveToFile");
    registry.Register<TSkipRecordFunction>("UeberspringeRecord");
}

} // namespace

void RegisterScriptFunctions(TraFunctionRegistry& registry) {
    // The order of these three calls fixes the order in which the registry receives the functions:
    // five, then three, then thirty-two.
    RegisterGlobFunctions(registry);
    RegisterInputFunctions(registry);
    RegisterUtilityFunctions(registry);
}

} // namespace korvex
