/*
 * Expands a pattern's %d and %s conversions, each with an optional '-' for left alignment, a width
 * and a '.precision', taking the arguments in order; %% gives a literal percent and leftover
 * arguments are ignored. A malformed conversion, a type mismatch, too few arguments or a width
 * over the limit throws EScriptError with a German message quoting the pattern. Widths and text
 * precision count UTF-8 characters, not bytes.
 */
#include "script/delphi_format.h"

#include "script/script_host.h"

#include "platform/core/text.h"

namespace korvex {

namespace {

// Caps width and precision so a pattern cannot ask for unbounded padding.
constexpr int kMaxWidth = 4096;

[[noreturn]] void FormatFailure(std::string_view pattern, const std::string& why) {
    throw EScriptError("Format „" + std::string(pattern) + "“ ist ungültig: " + why);
}

size_t CharacterCount(std::string_view text) {
    size_t count = 0;
    // The loop has no increment of its own; DecodeUtf8 moves i past one whole character.
    for (size_t i = 0; i < text.size();) {
        DecodeUtf8(text, i);
        ++count;
    }
    return count;
}

// The first count characters of the text.
std::string_view FirstCharacters(std::string_view text, size_t count) {
    // Stops early when the text is shorter, returning all of it.
    size_t i = 0;
    for (size_t n = 0; n < count && i < text.size(); ++n)
        DecodeUtf8(text, i);
    return text.substr(0, i);
}

// Returns 0 when no digit follows, so a missing width means no padding.
int ReadNumber(std::string_view pattern, size_t& pos) {
    int value = 0;
    while (pos < pattern.size() && pattern[pos] >= '0' && pattern[pos] <= '9') {
        value = value * 10 + (pattern[pos] - '0');
        // Checked after each digit, which also keeps value from overflowing int; "5000" fails once
        // it reaches 5000.
        if (value > kMaxWidth)
            FormatFailure(pattern, "Breite oder Genauigkeit über " + IntToStr(kMaxWidth));
        ++pos;
    }
    return value;
}

} // namespace

std::string DelphiFormat(std::string_view pattern, const std::vector<TFormatArgument>& arguments) {
    std::string out;
    size_t next = 0;
    size_t pos = 0;
    while (pos < pattern.size()) {
        const char c = pattern[pos++];
        if (c != '%') {
            out += c;
            continue;
        }
        if (pos < pattern.size() && pattern[pos] == '%') {
            out += '%';
            ++pos;
            continue;
        }
        const bool leftAligned = pos < pattern.size() && pattern[pos] == '-';
        if (leftAligned)
            ++pos;
        const int width = ReadNumber(pattern, pos);
        int precision = -1;
        if (pos < pattern.size() && pattern[pos] == '.') {
            ++pos;
            precision = ReadNumber(pattern, pos);
        }
        if (pos >= pattern.size())
            FormatFailure(pattern, "Umwandlung ohne Buchstaben am Ende");
        // Setting bit 0x20 lowercases ASCII letters, so %D and %S work like %d and %s.
        const char conversion = char(pattern[pos++] | 0x20);
        if (conversion != 'd' && conversion != 's')
            FormatFailure(pattern, std::string("Umwandlung %") + pattern[pos - 1] +
                                       " wird nicht unterstützt");
        if (next >= arguments.size())
            FormatFailure(pattern, "mehr Umwandlungen als Argumente (" +
                                       IntToStr(int64_t(arguments.size())) + ")");
        const TFormatArgument& argument = arguments[next++];
        std::string field;
        if (conversion == 'd') {
            const int64_t* number = std::get_if<int64_t>(&argument);
            if (!number)
                FormatFailure(pattern, "%d erwartet eine Zahl, Argument " +
                                           IntToStr(int64_t(next)) + " ist ein Text");
            std::string digits = IntToStr(*number);
            // The sign is stripped before zero padding and put back afterwards, so -42 with %.4d
            // gives -0042, not 00-42.
            if (*number < 0)
                digits.erase(0, 1);
            if (precision > 0 && digits.size() < size_t(precision))
                digits.insert(0, size_t(precision) - digits.size(), '0');
            field = (*number < 0 ? "-" : "") + digits;
        } else {
            const std::string* text = std::get_if<std::string>(&argument);
            if (!text)
                FormatFailure(pattern, "%s erwartet einen Text, Argument " +
                                           IntToStr(int64_t(next)) + " ist eine Zahl");
            // Precision cuts the text to that many characters; %.0s yields an empty field.
            field = precision >= 0 ? std::string(FirstCharacters(*text, size_t(precision))) : *text;
        }
        const size_t length = CharacterCount(field);
        // A field longer than the width is kept whole, never cut.
        if (length < size_t(width)) {
            const std::string padding(size_t(width) - length, ' ');
            field = leftAligned ? field + padding : padding + field;
        }
        out += field;
    }
    return out;
}

} // namespace korvex
