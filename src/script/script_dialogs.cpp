#include "script/script_dialogs.h"

#include <atomic>

namespace korvex {

namespace {

// Stands in while no user interface has installed its dialogs.
class TNoScriptDialogs final : public IScriptDialogs {
public:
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
    [[noreturn]] static void Fail() {
        throw EScriptDialogsUnavailable("Es kann kein Dialog gezeigt werden.");
    }
};

TNoScriptDialogs gNoDialogs;
std::atomic<IScriptDialogs*> gDialogs{nullptr};

} // namespace

void SetScriptDialogs(IScriptDialogs* dialogs) {
    gDialogs.store(dialogs);
}

IScriptDialogs& ScriptDialogs() {
    IScriptDialogs* dialogs = gDialogs.load();
    return dialogs ? *dialogs : gNoDialogs;
}

} // namespace korvex
