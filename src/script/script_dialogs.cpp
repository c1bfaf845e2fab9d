#include "script/script_dialogs.h"

#include <atomic>

namespace korvex {

namespace {

// Stands in while no user interface has installed its dialogs.
TWindowlessScriptDialogs gNoDialogs("Es kann kein Dialog gezeigt werden.");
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
