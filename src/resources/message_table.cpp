#include "resources/message_table.h"

#include "platform/core/text.h"

#include <cstdint>

namespace korvex {

namespace {

constexpr int kMaxIdentifier = 65535;

// Cuts text to kMaxMessageLength UTF-16 code units without splitting a surrogate pair.
std::string LimitLength(std::string_view text) {
    if (text.size() <= kMaxMessageLength)
        return std::string(text); // bytes >= code units
    std::u16string units = Utf8ToUtf16(text);
    if (units.size() <= kMaxMessageLength)
        return std::string(text);
    size_t keep = kMaxMessageLength;
    if (units[keep - 1] >= 0xD800 && units[keep - 1] <= 0xDBFF)
        --keep;
    units.resize(keep);
    return Utf16ToUtf8(units);
}

// Parses the identifier in front of the tab; false when the line is not "<digits><TAB>...".
bool ParseNumber(std::string_view line, size_t& tab, int& number) {
    tab = line.find('\t');
    if (tab == std::string_view::npos || tab == 0 || tab > 9)
        return false;
    int value = 0;
    for (size_t i = 0; i < tab; ++i) {
        const char c = line[i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0'); // at most nine digits: no overflow
    }
    number = value;
    return true;
}

} // namespace

TMessageParseResult ParseMessageLines(std::string_view data, int identifierOffset) {
    TMessageParseResult result;
    if (data.substr(0, 3) == "\xEF\xBB\xBF")
        data.remove_prefix(3);
    while (!data.empty()) {
        const size_t end = data.find('\n');
        std::string_view line = data.substr(0, end);
        data.remove_prefix(end == std::string_view::npos ? data.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;

        size_t tab = 0;
        int number = 0;
        if (!ParseNumber(line, tab, number)) {
            ++result.RejectedLines;
            continue;
        }
        const int64_t identifier = int64_t(number) + identifierOffset;
        const std::string_view text = line.substr(tab + 1);
        if (identifier < 0 || identifier > kMaxIdentifier || !IsValidUtf8(text) ||
            !result.Entries.emplace(int(identifier), LimitLength(text)).second) {
            ++result.RejectedLines;
        }
    }
    return result;
}

const TMessageMap& OwnMessageTable() {
    // The build checked the data's lines; nothing here depends on run-time input.
    static const TMessageMap table =
        ParseMessageLines(EmbeddedMessagesDe(), kMessageIdentifierBase).Entries;
    return table;
}

} // namespace korvex
