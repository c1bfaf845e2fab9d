/*
 * Implements TIniFile by reading the whole file into lines on every call and searching those
 * lines. Load splits the text at line feeds and drops a trailing CR. SectionName and Entry
 * classify a line, FindSection and FindKey locate the first matching section and key, and Lookup
 * returns the value with one pair of quotes removed. WriteString edits the loaded lines, adding
 * the key or the section where needed, and writes everything back through TAtomicFile. The
 * object's mutex covers each load together with the write that follows it.
 */
#include "platform/core/ini_file.h"

#include "platform/core/errors.h"
#include "platform/core/streams.h"
#include "platform/core/text.h"

#include <charconv>
#include <optional>
#include <vector>

namespace korvex {

namespace {

struct Contents {
    std::vector<std::string> Lines; // without line ends
    // Set instead of loading lines when the file exceeds kMaxIniFileSize, so readers see an empty
    // file and writers can refuse.
    bool TooLarge = false;
};

Contents Load(const std::string& fileName) {
    Contents c;
    auto stream = TryOpenFileForRead(fileName);
    // A file that cannot be opened gives no lines and no TooLarge flag: reads see an empty file,
    // and a write creates it.
    if (!stream)
        return c;
    const int64_t size = stream->Size();
    if (size > kMaxIniFileSize) {
        c.TooLarge = true;
        return c;
    }
    std::string text(size_t(size), '\0');
    // The string is shrunk to the number of bytes Read actually delivered.
    text.resize(stream->Read(text.data(), text.size()));
    size_t start = 0;
    // A final line feed ends the loop without adding an empty line: "a\nb\n" gives the lines a and
    // b, while "a\n\n" gives a and an empty line.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        c.Lines.push_back(std::move(line));
        start = end + 1;
    }
    return c;
}

// The section a header line names, or none when the line is no header.
std::optional<std::string> SectionName(const std::string& line) {
    const std::string t = Trim(line);
    // A header needs a leading '[' and a ']' somewhere. Text after the ']' is ignored, so "[Main]
    // ; note" names Main.
    if (t.size() < 2 || t.front() != '[')
        return std::nullopt;
    const size_t close = t.find(']');
    if (close == std::string::npos)
        return std::nullopt;
    return Trim(std::string_view(t).substr(1, close - 1));
}

// Splits "key=value"; none for comments and lines without "=".
std::optional<std::pair<std::string, std::string>> Entry(const std::string& line) {
    const std::string t = Trim(line);
    if (t.empty() || t.front() == ';')
        return std::nullopt;
    // Only the first '=' splits the line, so "Path=a=b" gives the key Path and the value a=b.
    const size_t eq = t.find('=');
    if (eq == std::string::npos)
        return std::nullopt;
    return std::pair{Trim(std::string_view(t).substr(0, eq)),
                     Trim(std::string_view(t).substr(eq + 1))};
}

// Where a section's lines are: its header and the end of its lines.
struct Span {
    size_t Header = 0, End = 0;
};

// Takes the first header whose name matches without regard to case. The span runs to the next
// header or to the end of the file, so trailing blank lines and comments belong to it.
std::optional<Span> FindSection(const std::vector<std::string>& lines, std::string_view section) {
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto name = SectionName(lines[i]);
        if (!name || !SameText(*name, section))
            continue;
        size_t end = i + 1;
        while (end < lines.size() && !SectionName(lines[end]))
            ++end;
        return Span{i, end};
    }
    return std::nullopt;
}

std::optional<size_t> FindKey(const std::vector<std::string>& lines, Span span,
                              std::string_view key) {
    // Looks only between the header and the span's end, and returns the first matching key.
    for (size_t i = span.Header + 1; i < span.End; ++i)
        if (const auto entry = Entry(lines[i]); entry && SameText(entry->first, key))
            return i;
    return std::nullopt;
}

std::optional<std::string> Lookup(const std::vector<std::string>& lines, std::string_view section,
                                  std::string_view key) {
    const auto span = FindSection(lines, section);
    if (!span)
        return std::nullopt;
    const auto at = FindKey(lines, *span, key);
    if (!at)
        return std::nullopt;
    std::string value = Entry(lines[*at])->second;
    // The quotes are removed only when the same character opens and closes the value: 'x' gives x,
    // while a double quote closed by a single quote is kept as it is.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

} // namespace

TIniFile::TIniFile(std::string fileName) : FFileName(std::move(fileName)) {}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const {
    std::lock_guard lock(FLock);
    // The file is loaded afresh under the lock, so changes by other programs are seen. A file that
    // is too large has no lines, so the default is returned.
    const auto value = Lookup(Load(FFileName).Lines, section, key);
    return value ? *value : std::string(defaultValue);
}

int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key,
                              int32_t defaultValue) const {
    const std::string text = ReadString(section, key, "");
    std::string_view digits = text;
    int base = 10;
    bool negative = false;
    // The sign is read before the hex prefix, so "-$10" gives -16, while "$-10" fails in
    // from_chars and gives the default.
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.starts_with('$')) {
        base = 16;
        digits.remove_prefix(1);
    } else if (digits.starts_with("0x") || digits.starts_with("0X")) {
        base = 16;
        digits.remove_prefix(2);
    }
    if (digits.empty())
        return defaultValue;
    uint64_t magnitude = 0;
    // from_chars must consume every remaining character, so "12abc" or "1 2" gives the default. A
    // value beyond 64 bits fails with an error code.
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    if (r.ec != std::errc() || r.ptr != digits.data() + digits.size())
        return defaultValue;
    // Hexadecimal numbers may spell a negative value in its 32-bit form ("$FFFFFFFF" = -1).
    if (base == 16 && !negative && magnitude <= UINT32_MAX)
        return int32_t(uint32_t(magnitude));
    // The magnitude may reach 2147483648 only when negative: "-2147483648" gives INT32_MIN, while
    // "2147483648" gives the default.
    if (magnitude > uint64_t(INT32_MAX) + (negative ? 1 : 0))
        return defaultValue;
    return negative ? int32_t(-int64_t(magnitude)) : int32_t(magnitude);
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
    std::lock_guard lock(FLock);
    return Lookup(Load(FFileName).Lines, section, key).has_value();
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    // Refuses anything that would change the line structure when written back: an empty key, line
    // breaks anywhere, a key containing '=' or starting with ';' or '[', and a section name
    // containing ']'.
    const std::string name = Trim(key);
    if (name.empty() || HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value) ||
        name.find('=') != std::string::npos || name.front() == ';' || name.front() == '[' ||
        section.find(']') != std::string_view::npos)
        throw EKorvexError("Ungültiger Eintrag für die Einstellungsdatei " + FFileName);

    std::lock_guard lock(FLock);
    Contents c = Load(FFileName);
    // A file too large to load is never rewritten, because writing back its empty line list would
    // lose its content.
    if (c.TooLarge)
        throw EKorvexError("Einstellungsdatei zu groß: " + FFileName);
    std::vector<std::string>& lines = c.Lines;
    const std::string entry = name + "=" + std::string(value);
    if (const auto span = FindSection(lines, section)) {
        if (const auto at = FindKey(lines, *span, key)) {
            lines[*at] = Entry(lines[*at])->first + "=" + std::string(value); // keeps its spelling
        } else {
            // After the section's last non-blank line, so blank separators stay in front of
            // the next section.
            size_t insert = span->End;
            // With the lines "[A]", "x=1", "" and "[B]", End is 3; the loop steps back to 2, so
            // the new entry lands between x=1 and the blank line.
            while (insert > span->Header + 1 && Trim(lines[insert - 1]).empty())
                --insert;
            lines.insert(lines.begin() + std::ptrdiff_t(insert), entry);
        }
    } else {
        // A new section goes at the end, after dropping trailing lines that are exactly empty and
        // adding one blank separator when anything comes before it.
        while (!lines.empty() && lines.back().empty())
            lines.pop_back();
        if (!lines.empty())
            lines.emplace_back();
        lines.push_back("[" + std::string(section) + "]");
        lines.push_back(entry);
    }

    // Every line, including the last, gets CR LF, whatever line ends the file had before.
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    TAtomicFile file(FFileName);
    file.Stream().Write(text.data(), text.size());
    // Commit is reached only after the whole text has been written to the stream.
    file.Commit();
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
    // Writes the value in decimal, which ReadInteger reads back.
    WriteString(section, key, IntToStr(value));
}

} // namespace korvex
