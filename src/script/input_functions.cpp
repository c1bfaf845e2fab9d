/*
 * Implements the script functions that ask the user through ScriptDialogs: text input, font
 * choice, date and time pickers, confirmation and file dialogs. Each one reads its arguments,
 * shows one dialog and writes the answer with SetResult. The date functions also write into their
 * var parameters, and only when the dialog ended with OK.
 */
#include "script/param_access.h"
#include "script/script_dates.h"
#include "script/script_dialogs.h"
#include "script/script_functions.h"

#include "platform/core/system.h"

#include <cmath>

namespace korvex {

void TMyStrInputFunction::ExecuteFunction(TraParamList& params) const {
    const std::string defaultText = StringParam(params, 1);
    const TTextInputAnswer answer = ScriptDialogs().TextInput(StringParam(params, 0), defaultText);
    // OK gives the typed text and Abort the fixed text "Exit". Any other way of closing gives back
    // the default that was passed in.
    switch (answer.Result) {
    case TModalResult::mrOk:
        SetResult(params, answer.Text);
        break;
    case TModalResult::mrAbort:
        SetResult(params, std::string("Exit"));
        break;
    default:
        SetResult(params, defaultText);
        break;
    }
}

void TGetFontNameFunction::ExecuteFunction(TraParamList& params) const {
    std::string chosen;
    const bool ok = ScriptDialogs().ChooseFont(StringParam(params, 0), chosen);
    // A cancelled choice gives empty text, not the font name passed in.
    SetResult(params, ok ? chosen : std::string());
}

void TReadDateTimeFunction::ExecuteFunction(TraParamList& params) const {
    const bool interval = BooleanParam(params, 4);
    TDateTimeFields fields{DateTimeParam(params, 1), DateTimeParam(params, 2),
                           DateTimeParam(params, 3)};
    // An interval without its end starts as a working day of eight hours.
    if (interval && fields.Time2 == fields.Time1)
        fields.Time2 = fields.Time1 + 480.0 / 1440.0;
    const bool ok = ScriptDialogs().DateTimeRange(StringParam(params, 0), interval, fields);
    // The var parameters change only on OK, so a cancel leaves the script's values untouched.
    if (ok) {
        params.SetParamValue(1, fields.Date);
        params.SetParamValue(2, fields.Time1);
        params.SetParamValue(3, fields.Time2);
    }
    SetResult(params, ok);
}

void TPickDateTimeFunction::ExecuteFunction(TraParamList& params) const {
    const double now = NowAsDateTime();
    const TDatePickerAnswer answer = ScriptDialogs().PickDate(
        StringParam(params, 0), true, std::floor(now), now - std::floor(now));
    const bool ok = answer.Result == TModalResult::mrOk;
    if (ok) {
        params.SetParamValue(1, answer.Date);
        params.SetParamValue(2, answer.Time);
    }
    SetResult(params, ok);
}

void TPickDateStrFunction::ExecuteFunction(TraParamList& params) const {
    const double now = NowAsDateTime();
    // Whatever closed the dialog, the date it showed is the answer.
    const TDatePickerAnswer answer = ScriptDialogs().PickDate(
        StringParam(params, 0), false, std::floor(now), now - std::floor(now));
    SetResult(params, FormatLocaleDate(answer.Date, BooleanParam(params, 1)));
}

void TConfirmDlgFunction::ExecuteFunction(TraParamList& params) const {
    SetResult(params, ScriptDialogs().Confirm(StringParam(params, 0)));
}

namespace {

// The file dialogs hand back what they have even when the dialog fails; a user interface that
// cannot show dialogs at all is not such a failure and is reported.
template <class Show> std::string FileDialogResult(Show&& show) {
    std::string result;
    try {
        // EScriptDialogsUnavailable passes on, so a caller can retry where windows exist. Any
        // other exception leaves result as the empty string it started as.
        result = show();
    } catch (const EScriptDialogsUnavailable&) {
        throw;
    } catch (const std::exception&) {
    }
    return result;
}

} // namespace

void TOpenDlgFunction::ExecuteFunction(TraParamList& params) const {
    SetResult(params, FileDialogResult([&] {
                  return ScriptDialogs().OpenFileName(
                      StringParam(params, 0), StringParam(params, 1), StringParam(params, 2));
              }));
}

void TSaveDlgFunction::ExecuteFunction(TraParamList& params) const {
    SetResult(params, FileDialogResult([&] {
                  return ScriptDialogs().SaveFileName(
                      StringParam(params, 0), StringParam(params, 1), StringParam(params, 2));
              }));
}

} // namespace korvex
