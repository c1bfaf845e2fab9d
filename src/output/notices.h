#pragma once

#include <functional>
#include <string>

namespace korvex {

// What an output device worked around instead of failing the page: a picture that does not
// decode, a barcode its encoder refused. Devices report each such notice here; the program
// decides how to show them (the command line prints them as warnings). Without a handler the
// notices are dropped.
using TOutputNoticeHandler = std::function<void(const std::string& message)>;

// Installs the handler and returns the previous one. Callable from any thread.
TOutputNoticeHandler SetOutputNoticeHandler(TOutputNoticeHandler handler);

// "Seite <page>: <source>: <reason>", or without the page part when page is 0.
void NotifyOutputNotice(int32_t page, const std::string& source, const std::string& reason);

} // namespace korvex
