#pragma once

namespace korvex {

class UiDispatcher;

// Makes the desktop program's windows the producer's dialogs: the preview window, the progress
// dialog and the print dialog. The dispatcher must live until the program ends.
void RegisterDesktopForms(UiDispatcher& dispatcher);

} // namespace korvex
