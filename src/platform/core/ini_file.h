#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace korvex {

// Settings files are small; a larger file is not read (every value reads as its default) and
// is not rewritten.
inline constexpr int64_t kMaxIniFileSize = 1 << 20;

// A settings file in the usual Windows INI form:
//
//   ; comment
//   [Section]
//   Key=Value
//
// Sections and keys are found without regard to ASCII case; the first occurrence counts. Lines
// may end in CR LF or LF. Blanks around names and values are ignored, and a value enclosed in a
// pair of matching quotes loses them. Lines that are none of the above are ignored when reading
// and kept when writing, as are comments, entries before the first section and every other
// section.
//
// Every read looks at the file afresh, so that several programs may share it; a missing file
// reads as empty. Every write rewrites the whole file under a temporary name and renames it into
// place, so a failed or interrupted write leaves the previous file as it was. The rewritten file
// ends every line with CR LF, the form other Windows-era tools sharing the file expect. Nothing is
// created on disk until the first write. Writes fail with EKorvexError (the file or its folder
// cannot be written, the file is too large, or a name or value would break the line structure).
//
// One object may be used from several threads; its calls are serialised.
class TIniFile {
public:
    explicit TIniFile(std::string fileName);
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    const std::string& FileName() const { return FFileName; }

    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    // Decimal, or hexadecimal with "$" or "0x"; anything else, or a number outside 32 bits,
    // gives the default.
    int32_t ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const;
    bool ValueExists(std::string_view section, std::string_view key) const;

    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int32_t value);

private:
    std::string FFileName;
    mutable std::mutex FLock;
};

} // namespace korvex
