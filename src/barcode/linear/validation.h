#pragma once

#include "barcode/draw_barcode.h"

#include <functional>
#include <string>
#include <string_view>

namespace korvex {

// Receives the information messages of barcode drawing (a Code 128 symbol that cannot be
// encoded). The desktop program shows them in a message box, the command line prints them as
// warnings. One handler for the whole process; it may be called from any drawing thread.
using TBarCodeMessageHandler = std::function<void(const std::string& message)>;

// Installs the handler (an empty one silences the messages) and returns the previous one.
TBarCodeMessageHandler SetBarCodeMessageHandler(TBarCodeMessageHandler handler);
// Hands a message to the installed handler.
void NotifyBarCodeMessage(const std::string& message);

// Checks data against the rules of its symbology, as done when a command is produced; the
// result is the command's CodeOK. Empty data fails without a message; otherwise a failure sets
// `message` to the text of the running language, or the English text without one.
bool ValidateBarCodeData(TppBarCodeType type, std::string_view data, bool calcCheckDigit,
                         std::string& message);

} // namespace korvex
