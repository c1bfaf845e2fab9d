/*
 * Turns numbered messages into display text. A message number is offset into a string identifier
 * and looked up through the resource manager singleton. The placeholder words in the text are
 * rewritten to "%s", and those slots are then filled from a parameter list in order.
 */
#include "resources/messages.h"

#include <array>
#include <limits>

namespace korvex {

namespace {

// The parameter words a message text may hold, in the order they are converted.
constexpr std::array<std::string_view, 16> kPlaceholders = {
    "<page>",        "<pagecount>",   "<documentname>", "<printername>", "<columnno>", "<filename>",
    "<minbarwidth>", "<maxbarwidth>", "<character>",    "<identifier>",  "<name>",     "<count>",
    "<message>",     "<length>",      "<no>",           "<paramname>"};

// Fills each "%s" of format with the next parameter; other '%' signs are kept as they are.
std::string FillParameters(std::string_view format, const std::vector<std::string>& params) {
    std::string result;
    result.reserve(format.size());
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        // With params {"3"}, "Page %s of %s" gives "Page 3 of ": the second slot has no parameter
        // left and stays empty.
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
            if (next < params.size())
                result += params[next];
            ++next;
            ++i;
        } else {
            result += format[i];
        }
    }
    return result;
}

} // namespace

std::string LoadStr(int identifier) {
    return TppResourceManager::Instance().LoadStr(identifier);
}

std::string ppLoadStr(int messageNo) {
    // Only the upper end is guarded, so that adding the base cannot overflow int; such numbers
    // give an empty text.
    if (messageNo > std::numeric_limits<int>::max() - kMessageIdentifierBase)
        return {};
    return LoadStr(kMessageIdentifierBase + messageNo);
}

std::string ppConvertPlaceholders(std::string_view text) {
    std::string result(text);
    for (const std::string_view placeholder : kPlaceholders) {
        // Searching again from at + 2 steps past the "%s" just written, so the next match starts
        // after it.
        for (size_t at = result.find(placeholder); at != std::string::npos;
             at = result.find(placeholder, at + 2)) {
            result.replace(at, placeholder.size(), "%s");
        }
    }
    return result;
}

std::string ppFormatMessage(int messageNo, const std::vector<std::string>& params) {
    return FillParameters(ppConvertPlaceholders(ppLoadStr(messageNo)), params);
}

void RegisterResourceModules() {
    TppResourceManager::Instance().RegisterFileName("kxPrint");
}

} // namespace korvex
