#pragma once

// What the input and file functions ask of a user interface. The functions decide what a
// dialog's answer means; an implementation only shows the dialog and reports how it was closed
// and what its fields held. The desktop program installs its Qt dialogs; the command line
// installs one that cannot show windows.

#include "script/script_host.h"

#include <string>
#include <utility>

namespace korvex {

// How a modal dialog was closed: OK, Abort, or otherwise (window closed, Escape).
enum class TModalResult { mrNone, mrOk, mrCancel, mrAbort };

struct TTextInputAnswer {
    TModalResult Result = TModalResult::mrNone;
    std::string Text; // the edit field as it was when the dialog closed
};

// Date-times are days since 30 December 1899 with the time of day as the fraction.
struct TDateTimeFields {
    double Date = 0;
    double Time1 = 0;
    double Time2 = 0;
};

struct TDatePickerAnswer {
    TModalResult Result = TModalResult::mrNone;
    double Date = 0; // the date field's day (a whole number)
    double Time = 0; // the time field's time of day (a fraction of a day)
};

class IScriptDialogs {
public:
    virtual ~IScriptDialogs() = default;

    // The text input dialog with the prompt, the edit field preset to the text.
    virtual TTextInputAnswer TextInput(const std::string& prompt, const std::string& text) = 0;
    // The font chooser, preset to the name when not empty; true and the chosen name on OK.
    virtual bool ChooseFont(const std::string& preset, std::string& chosen) = 0;
    // The date-and-time dialog; on OK the fields are read back and the result is true.
    virtual bool DateTimeRange(const std::string& prompt, bool timeInterval,
                               TDateTimeFields& fields) = 0;
    // The date picker preset to the date and time, with or without its time field.
    virtual TDatePickerAnswer PickDate(const std::string& hint, bool withTime, double date,
                                       double time) = 0;
    // A question with Yes and No; true for Yes.
    virtual bool Confirm(const std::string& question) = 0;
    // The open-file and save-file dialogs; filter in the form "Name (*.txt)|*.txt|...". The
    // chosen file name, or an empty text when cancelled.
    virtual std::string OpenFileName(const std::string& fileName, const std::string& initialDir,
                                     const std::string& filter) = 0;
    virtual std::string SaveFileName(const std::string& fileName, const std::string& initialDir,
                                     const std::string& filter) = 0;
    // An error message box with an OK button.
    virtual void ShowError(const std::string& message) = 0;
};

// Raised by an implementation that cannot show windows at all: the dialog functions let it
// through instead of treating it as a dialog that was cancelled.
class EScriptDialogsUnavailable : public EScriptError {
    using EScriptError::EScriptError;
};

// The dialogs of a program that shows no windows: every dialog raises
// EScriptDialogsUnavailable with the given message; so does ShowError unless a subclass shows
// the message some other way.
class TWindowlessScriptDialogs : public IScriptDialogs {
public:
    explicit TWindowlessScriptDialogs(std::string message) : FMessage(std::move(message)) {}

    TTextInputAnswer TextInput(const std::string&, const std::string&) override { Fail(); }
    bool ChooseFont(const std::string&, std::string&) override { Fail(); }
    bool DateTimeRange(const std::string&, bool, TDateTimeFields&) override { Fail(); }
    TDatePickerAnswer PickDate(const std::string&, bool, double, double) override { Fail(); }
    bool Confirm(const std::string&) override { Fail(); }
    std::string OpenFileName(const std::string&, const std::string&, const std::string&) override {
        Fail();
    }
    std::string SaveFileName(const std::string&, const std::string&, const std::string&) override {
        Fail();
    }
    void ShowError(const std::string&) override { Fail(); }

private:
    [[noreturn]] void Fail() const { throw EScriptDialogsUnavailable(FMessage); }
    std::string FMessage;
};

// The dialogs the functions use. Until one is installed, every dialog raises
// EScriptDialogsUnavailable. The dialogs must outlive their use; nullptr removes them.
void SetScriptDialogs(IScriptDialogs* dialogs);
IScriptDialogs& ScriptDialogs();

} // namespace korvex
