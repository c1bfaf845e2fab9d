#include "script/rtf_to_plaintext.h"

#include "platform/core/text.h"

namespace korvex {

namespace {

void AppendCodePoint(std::string& out, char32_t cp) {
    out += Utf16ToUtf8(std::u16string(1, char16_t(cp)));
}

bool IsLower(char c) {
    return c >= 'a' && c <= 'z';
}
bool IsLetter(char c) {
    return IsLower(c) || (c >= 'A' && c <= 'Z');
}
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Length of the UTF-8 sequence starting at i (one for a stray byte), so that a skipped
// "character" is never half a character.
size_t CharLength(std::string_view text, size_t i) {
    size_t next = i;
    DecodeUtf8(text, next);
    return next - i;
}

class TRtfTextReader {
public:
    // The text is read as one group that starts after its opening brace.
    explicit TRtfTextReader(std::string_view text) : FText(text) {}

    // Reads the group whose content starts at FPos up to and including its closing brace (or
    // the end of the text). Returns false when the groups nest too deep.
    bool ReadGroup(std::string& out, int depth) {
        if (depth > kMaxRtfTextDepth)
            return false;
        while (FPos < FText.size()) {
            const char c = FText[FPos];
            if (c == '}') {
                ++FPos;
                return true;
            }
            if (c == '{') {
                ++FPos;
                if (!ReadGroup(out, depth + 1))
                    return false;
                continue;
            }
            if (c != '\\') {
                const size_t length = CharLength(FText, FPos);
                out.append(FText.substr(FPos, length));
                FPos += length;
                continue;
            }
            ++FPos; // the backslash
            if (FPos >= FText.size())
                return true;
            const char next = FText[FPos];
            if (next == '\'' && FPos + 2 < FText.size() && HexValue(FText[FPos + 1]) >= 0 &&
                HexValue(FText[FPos + 2]) >= 0) {
                AppendCodePoint(
                    out, char32_t(HexValue(FText[FPos + 1]) * 16 + HexValue(FText[FPos + 2])));
                FPos += 3;
            } else if (next == '*') {
                SkipToGroupEnd();
                return true;
            } else if (next == '~') {
                out += ' ';
                ++FPos;
            } else if (!IsLetter(next)) {
                const size_t length = CharLength(FText, FPos);
                out.append(FText.substr(FPos, length));
                FPos += length;
            } else if (!ReadControlWord(out, depth)) {
                return false;
            }
        }
        return true;
    }

private:
    // After "\*": skips to the brace that closes the current group, and past it.
    void SkipToGroupEnd() {
        int level = 0;
        while (FPos < FText.size()) {
            const char c = FText[FPos++];
            if (c == '\\') {
                if (FPos < FText.size())
                    ++FPos;
            } else if (c == '{') {
                ++level;
            } else if (c == '}') {
                if (level == 0)
                    return;
                --level;
            }
        }
    }

    bool ReadControlWord(std::string& out, int depth) {
        const size_t nameStart = FPos;
        while (FPos < FText.size() && IsLower(FText[FPos]))
            ++FPos;
        const std::string_view name = FText.substr(nameStart, FPos - nameStart);
        bool negative = false;
        if (FPos < FText.size() && FText[FPos] == '-') {
            negative = true;
            ++FPos;
        }
        // The parameter saturates: only "u" looks at it, and only for a small range.
        int64_t parameter = 0;
        while (FPos < FText.size() && FText[FPos] >= '0' && FText[FPos] <= '9') {
            if (parameter < 1000000000)
                parameter = parameter * 10 + (FText[FPos] - '0');
            ++FPos;
        }
        if (negative)
            parameter = -parameter;
        if (FPos < FText.size() && FText[FPos] == '{') {
            ++FPos;
            std::string discarded;
            if (!ReadGroup(discarded, depth + 1))
                return false;
        }
        std::string trailing;
        bool endsTableEntry = false;
        if (FPos < FText.size()) {
            const char c = FText[FPos];
            if (c != '\\' && !IsLower(c) && c != '{' && c != '}') {
                FPos += CharLength(FText, FPos); // the delimiter
                const size_t start = FPos;
                while (FPos < FText.size() && FText[FPos] != '\\' && FText[FPos] != '{' &&
                       FText[FPos] != '}')
                    ++FPos;
                trailing = FText.substr(start, FPos - start);
                endsTableEntry = !trailing.empty() && trailing.back() == ';' &&
                                 FPos < FText.size() && FText[FPos] == '}';
            }
        }
        if (name == "par" || name == "line") {
            out += "\r\n";
        } else if (name == "tab") {
            out += '\t';
        } else if (name == "u") {
            if (parameter >= 1040 && parameter <= 1103)
                AppendCodePoint(out, char32_t(parameter - 1040 + 192));
            else
                out += '?';
        } else if (name == "colortbl") {
            trailing.clear();
        }
        if (!endsTableEntry)
            out += trailing;
        return true;
    }

    std::string_view FText;
    size_t FPos = 1;
};

// The working copy: CR becomes a blank and swallows the character after it, a lone LF goes.
// Returns false when the braces do not balance.
bool NormalisedCopy(std::string_view text, std::string& copy) {
    copy.reserve(text.size());
    int64_t level = 0;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '\r') {
            copy += ' ';
            ++i;
            if (i < text.size())
                i += CharLength(text, i);
            continue;
        }
        ++i;
        if (c == '\n')
            continue;
        const bool escaped = !copy.empty() && copy.back() == '\\';
        if (!escaped && c == '{')
            ++level;
        else if (!escaped && c == '}' && --level < 0)
            return false;
        copy += c;
    }
    return level == 0;
}

} // namespace

std::string RtfToPlaintext(std::string_view rtf) {
    if (rtf.substr(0, 5) != "{\\rtf")
        return std::string(rtf);
    std::string copy;
    if (!NormalisedCopy(rtf, copy))
        return std::string(rtf);
    TRtfTextReader reader(copy);
    std::string out;
    if (!reader.ReadGroup(out, 0))
        return std::string(rtf);
    return out;
}

} // namespace korvex
