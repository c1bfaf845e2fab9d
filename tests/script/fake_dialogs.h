#pragma once

// Dialogs that answer as a test tells them and record what they were asked.

#include "script/script_dialogs.h"

#include <functional>
#include <string>
#include <vector>

namespace korvex::testing {

class TFakeDialogs : public IScriptDialogs {
public:
    TFakeDialogs() { SetScriptDialogs(this); }
    ~TFakeDialogs() override { SetScriptDialogs(nullptr); }

    TTextInputAnswer TextAnswer;
    bool FontOk = false;
    std::string FontName;
    bool RangeOk = false;
    TDateTimeFields RangeAnswer;
    TDatePickerAnswer DateAnswer;
    bool ConfirmAnswer = false;
    // When left empty, both file dialogs return an empty name; a test can also make it throw to
    // act as a failing dialog.
    std::function<std::string()> FileAnswer;

    // What the dialogs were shown with.
    std::vector<std::string> Shown;
    TDateTimeFields RangeShown;
    bool IntervalShown = false;
    bool WithTimeShown = false;
    double DateShown = 0, TimeShown = 0;

    TTextInputAnswer TextInput(const std::string& prompt, const std::string& text) override {
        Shown.push_back("TextInput:" + prompt + ":" + text);
        return TextAnswer;
    }
    bool ChooseFont(const std::string& preset, std::string& chosen) override {
        Shown.push_back("ChooseFont:" + preset);
        chosen = FontName;
        return FontOk;
    }
    bool DateTimeRange(const std::string& prompt, bool timeInterval,
                       TDateTimeFields& fields) override {
        Shown.push_back("DateTimeRange:" + prompt);
        // fields is both input and output, so the incoming preset is saved before the prepared
        // answer overwrites it.
        RangeShown = fields;
        IntervalShown = timeInterval;
        fields = RangeAnswer;
        return RangeOk;
    }
    TDatePickerAnswer PickDate(const std::string& hint, bool withTime, double date,
                               double time) override {
        Shown.push_back("PickDate:" + hint);
        WithTimeShown = withTime;
        DateShown = date;
        TimeShown = time;
        return DateAnswer;
    }
    bool Confirm(const std::string& question) override {
        Shown.push_back("Confirm:" + question);
        return ConfirmAnswer;
    }
    std::string OpenFileName(const std::string& fileName, const std::string& initialDir,
                             const std::string& filter) override {
        Shown.push_back("Open:" + fileName + ":" + initialDir + ":" + filter);
        return FileAnswer ? FileAnswer() : std::string();
    }
    std::string SaveFileName(const std::string& fileName, const std::string& initialDir,
                             const std::string& filter) override {
        Shown.push_back("Save:" + fileName + ":" + initialDir + ":" + filter);
        return FileAnswer ? FileAnswer() : std::string();
    }
    // Only records the message; tests read it back from Shown instead of seeing a window.
    void ShowError(const std::string& message) override { Shown.push_back("Error:" + message); }
};

} // namespace korvex::testing
