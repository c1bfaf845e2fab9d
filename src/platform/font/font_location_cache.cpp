/*
 * Keeps fontconfig's earlier answers in a text file and decides when they may be reused.
 * FileForEnvironment names the file from a hash of the environment records. StampOf stats what
 * fontconfig read. Save writes a magic line, the environment records, the stamp and the Locations
 * and Installed maps as length-prefixed records. Load accepts a file only when its magic and
 * environment match this process byte for byte, every record parses, and re-statting each stamped
 * path gives the same entry. Stamp must be filled before Save, which writes nothing without it.
 */
#include "platform/font/font_location_cache.h"

#include "platform/core/errors.h"
#include "platform/core/streams.h"

#include <fontconfig/fontconfig.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string_view>
#include <sys/stat.h>

namespace korvex {

namespace {

// Load compares this line byte for byte, so changing its text makes every existing file unreadable
// until the next Save replaces it.
constexpr std::string_view kMagic = "korvex-font-cache 1\n";
// 4 MiB; Load refuses larger files before reading them, and Save drops text that would exceed it.
constexpr size_t kMaxFileSize = 4 << 20;
// 64 KiB; a longer field makes TRecordReader::Field fail, and with it the whole file.
constexpr size_t kMaxField = 64 << 10;
// A document may name any face; the file stays small however many it named.
constexpr size_t kMaxLocations = 4096;

// The environment that fontconfig reads: where its configuration is, the user's folders, and
// the languages that decide between faces of a generic family.
constexpr std::array<const char*, 11> kEnvironment = {"FONTCONFIG_FILE",
                                                      "FONTCONFIG_PATH",
                                                      "FONTCONFIG_SYSROOT",
                                                      "FC_LANG",
                                                      "LC_ALL",
                                                      "LC_CTYPE",
                                                      "LANG",
                                                      "HOME",
                                                      "XDG_CONFIG_HOME",
                                                      "XDG_DATA_HOME",
                                                      "XDG_CACHE_HOME"};

// Records are a kind letter, then fields written as "<length>:<bytes>", then a line end: face
// names come from documents and may hold any byte.
void AddField(std::string& out, std::string_view field) {
    // The byte count comes first, so a field may hold ':' or a line end; "Arial" becomes
    // "5:Arial".
    out += std::to_string(field.size());
    out += ':';
    out += field;
}

void AddField(std::string& out, int64_t value) {
    AddField(out, std::to_string(value));
}

class TRecordReader {
public:
    explicit TRecordReader(std::string_view text) : FText(text) {}

    bool AtEnd() const { return FPos >= FText.size(); }

    // The next record's kind; 0 when the text is broken.
    char Begin() {
        if (AtEnd())
            return 0;
        return FText[FPos++];
    }
    // The length needs one to six decimal digits, at most kMaxField and no more than the text left
    // after the colon. With "5:Arial3:..." it yields "Arial" and leaves the position on the '3';
    // on failure the position does not move.
    bool Field(std::string& out) {
        const size_t colon = FText.find(':', FPos);
        if (colon == std::string_view::npos || colon == FPos || colon - FPos > 6)
            return false;
        size_t length = 0;
        const auto [end, error] =
            std::from_chars(FText.data() + FPos, FText.data() + colon, length);
        if (error != std::errc() || end != FText.data() + colon || length > kMaxField ||
            length > FText.size() - colon - 1)
            return false;
        out.assign(FText.substr(colon + 1, length));
        FPos = colon + 1 + length;
        return true;
    }
    // A number is a whole field that must parse completely as T; "2:7x" fails, as does a value
    // outside T's range.
    template <typename T> bool Number(T& out) {
        std::string text;
        if (!Field(text))
            return false;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
        return error == std::errc() && end == text.data() + text.size();
    }
    bool End() {
        if (AtEnd() || FText[FPos] != '\n')
            return false;
        ++FPos;
        return true;
    }

private:
    std::string_view FText;
    size_t FPos = 0;
};

// HOME=/home/u gives "E4:HOME1:17:/home/u\n" and unset HOME gives "E4:HOME1:00:\n", so the flag
// tells unset from set-but-empty. The text is both hashed for the file name and stored after the
// magic line for an exact comparison.
std::string EnvironmentRecords() {
    std::string out;
    out += 'V';
    AddField(out, FcGetVersion());
    out += '\n';
    for (const char* name : kEnvironment) {
        const char* value = std::getenv(name);
        out += 'E';
        AddField(out, name);
        AddField(out, value ? "1" : "0");
        AddField(out, value ? value : "");
        out += '\n';
    }
    return out;
}

// The hash only names the file; the stored environment records catch two environments that hash
// alike.
uint64_t Fnv1a(std::string_view text) {
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (char c : text) {
        hash ^= uint8_t(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

void AddList(std::set<std::string>& paths, FcStrList* list) {
    if (!list)
        return;
    while (FcChar8* path = FcStrListNext(list))
        paths.insert(reinterpret_cast<const char*>(path));
    FcStrListDone(list);
}

} // namespace

// KORVEX_FONT_CACHE is taken as the folder whenever non-empty; XDG_CACHE_HOME and HOME count only
// when they start with '/'.
std::string TFontLocationCache::FileForEnvironment() {
    std::string folder;
    const char* own = std::getenv("KORVEX_FONT_CACHE");
    if (own && *own) {
        if (std::string_view(own) == "off")
            return {};
        folder = own;
    } else if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/') {
        folder = std::string(cache) + "/korvex";
    } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
        folder = std::string(home) + "/.cache/korvex";
    } else {
        return {};
    }
    // "/fonts-", 16 hex digits and ".cache" take 29 bytes with the terminator; a hash of 0x1f
    // gives "/fonts-000000000000001f.cache".
    char name[40];
    std::snprintf(name, sizeof name, "/fonts-%016llx.cache",
                  static_cast<unsigned long long>(Fnv1a(EnvironmentRecords())));
    return folder + name;
}

TFontLocationCache::TStampEntry TFontLocationCache::StampEntryOf(const std::string& path) {
    TStampEntry entry;
    entry.Path = path;
    // A path that cannot be stat'ed keeps Exists false and all numbers zero, so a place that stays
    // missing compares equal and one that appears does not.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return entry;
    entry.Exists = true;
    entry.Modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    entry.Changed = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    // Folders record size 0, so for them only the times, device and inode are compared.
    entry.Size = S_ISDIR(st.st_mode) ? 0 : int64_t(st.st_size);
    entry.Device = uint64_t(st.st_dev);
    entry.Inode = uint64_t(st.st_ino);
    return entry;
}

// Sets keep each path once, since a folder may come from more than one fontconfig list.
std::vector<TFontLocationCache::TStampEntry> TFontLocationCache::StampOf(void* fcConfig) {
    auto* config = static_cast<FcConfig*>(fcConfig);
    std::set<std::string> paths;
    std::set<std::string> files;
    AddList(files, FcConfigGetConfigFiles(config));
    for (const std::string& file : files) {
        // A file added to or removed from a folder of configuration changes the folder.
        paths.insert(file);
        paths.insert(ExtractFileDir(file));
    }
    AddList(paths, FcConfigGetConfigDirs(config));
    AddList(paths, FcConfigGetFontDirs(config));
    // The user's own configuration counts from the moment it is created; fontconfig reads it
    // from these places when they exist.
    std::string configHome;
    // XDG_CONFIG_HOME wins over HOME/.config, and either counts only when absolute; the
    // ~/.fonts.conf places below depend on HOME alone.
    const char* xdgConfig = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (xdgConfig && *xdgConfig == '/')
        configHome = xdgConfig;
    else if (home && *home == '/')
        configHome = std::string(home) + "/.config";
    if (!configHome.empty()) {
        paths.insert(configHome + "/fontconfig");
        paths.insert(configHome + "/fontconfig/conf.d");
        paths.insert(configHome + "/fontconfig/fonts.conf");
    }
    if (home && *home == '/') {
        paths.insert(std::string(home) + "/.fonts.conf");
        paths.insert(std::string(home) + "/.fonts.conf.d");
    }
    std::vector<TStampEntry> stamp;
    stamp.reserve(paths.size());
    for (const std::string& path : paths)
        stamp.push_back(StampEntryOf(path));
    return stamp;
}

// An empty fileName, a missing file, an oversized one or a short read all return false before
// anything is parsed.
bool TFontLocationCache::Load(const std::string& fileName) {
    std::string text;
    try {
        std::unique_ptr<TFileStream> file =
            fileName.empty() ? nullptr : TryOpenFileForRead(fileName);
        const int64_t size = file ? file->Size() : -1;
        if (size < 0 || size > int64_t(kMaxFileSize))
            return false;
        text.resize(size_t(size));
        if (file->Read(text.data(), text.size()) != text.size())
            return false;
    } catch (const EKorvexError&) {
        return false;
    }
    // Another fontconfig version or any changed environment value rejects the file here.
    const std::string environment = EnvironmentRecords();
    if (!text.starts_with(kMagic) ||
        std::string_view(text).substr(kMagic.size(), environment.size()) != environment)
        return false;
    TRecordReader reader(std::string_view(text).substr(kMagic.size() + environment.size()));
    std::vector<TStampEntry> stamp;
    std::map<TLocationKey, TFontLocation> locations;
    std::map<std::string, bool> installed;
    // An unknown record letter leaves ok false, so one bad record rejects the whole file rather
    // than being skipped.
    while (!reader.AtEnd()) {
        const char kind = reader.Begin();
        bool ok = false;
        if (kind == 'S') {
            TStampEntry entry;
            int exists = 0;
            ok = reader.Field(entry.Path) && reader.Number(exists) &&
                 reader.Number(entry.Modified) && reader.Number(entry.Changed) &&
                 reader.Number(entry.Size) && reader.Number(entry.Device) &&
                 reader.Number(entry.Inode);
            entry.Exists = exists != 0;
            stamp.push_back(std::move(entry));
        } else if (kind == 'L') {
            std::string face;
            int32_t weight = 0;
            int italic = 0, pitch = 0, symbol = 0, bold = 0, slanted = 0;
            TFontLocation location;
            // pitch must fit the uint8_t of the key and symbol the TSymbolFont range; an empty
            // FilePath or a map already holding kMaxLocations entries also rejects the file.
            ok = reader.Field(face) && reader.Number(weight) && reader.Number(italic) &&
                 reader.Number(pitch) && reader.Field(location.RequestedName) &&
                 reader.Field(location.FamilyName) && reader.Field(location.FilePath) &&
                 reader.Number(location.FaceIndex) && reader.Number(symbol) &&
                 reader.Number(bold) && reader.Number(slanted) && pitch >= 0 && pitch <= 255 &&
                 symbol >= 0 && symbol <= int(TSymbolFont::sfSymbol) &&
                 !location.FilePath.empty() && locations.size() < kMaxLocations;
            location.SymbolFont = TSymbolFont(symbol);
            location.SyntheticBold = bold != 0;
            location.SyntheticItalic = slanted != 0;
            // emplace keeps the first record for a key, so a repeated key is ignored rather than
            // rejected.
            if (ok)
                locations.emplace(
                    TLocationKey(std::move(face), weight, italic != 0, uint8_t(pitch)),
                    std::move(location));
        } else if (kind == 'I') {
            std::string family;
            int yes = 0;
            ok = reader.Field(family) && reader.Number(yes) && installed.size() < kMaxLocations;
            if (ok)
                installed.emplace(std::move(family), yes != 0);
        }
        if (!ok || !reader.End())
            return false;
    }
    if (stamp.empty())
        return false;
    // Each stamped path is stat'ed again now; one changed field rejects the file.
    for (const TStampEntry& entry : stamp)
        if (!(StampEntryOf(entry.Path) == entry))
            return false;
    // The members change only after every check passed, so a false return leaves them as they
    // were.
    Stamp = std::move(stamp);
    Locations = std::move(locations);
    Installed = std::move(installed);
    return true;
}

void TFontLocationCache::Save(const std::string& fileName) const {
    if (fileName.empty() || Stamp.empty())
        return;
    std::string text(kMagic);
    text += EnvironmentRecords();
    for (const TStampEntry& entry : Stamp) {
        text += 'S';
        AddField(text, entry.Path);
        AddField(text, entry.Exists ? 1 : 0);
        AddField(text, entry.Modified);
        AddField(text, entry.Changed);
        AddField(text, entry.Size);
        // Device and Inode are unsigned 64-bit, so they go out as their own decimal text rather
        // than through the int64_t overload.
        AddField(text, std::to_string(entry.Device));
        AddField(text, std::to_string(entry.Inode));
        text += '\n';
    }
    size_t count = 0;
    for (const auto& [key, location] : Locations) {
        // Save stops at kMaxLocations entries per map, the most Load accepts, so a larger map is
        // cut rather than making the file unloadable.
        if (++count > kMaxLocations)
            break;
        text += 'L';
        AddField(text, std::get<0>(key));
        AddField(text, std::get<1>(key));
        AddField(text, std::get<2>(key) ? 1 : 0);
        AddField(text, std::get<3>(key));
        AddField(text, location.RequestedName);
        AddField(text, location.FamilyName);
        AddField(text, location.FilePath);
        AddField(text, location.FaceIndex);
        AddField(text, int(location.SymbolFont));
        AddField(text, location.SyntheticBold ? 1 : 0);
        AddField(text, location.SyntheticItalic ? 1 : 0);
        text += '\n';
    }
    count = 0;
    for (const auto& [family, yes] : Installed) {
        if (++count > kMaxLocations)
            break;
        text += 'I';
        AddField(text, family);
        AddField(text, yes ? 1 : 0);
        text += '\n';
    }
    if (text.size() > kMaxFileSize)
        return;
    // The folder is the user's own cache; made on first use, readable by the user alone.
    const std::string folder = ExtractFileDir(fileName);
    ::mkdir(ExtractFileDir(folder).c_str(), 0700);
    ::mkdir(folder.c_str(), 0700);
    // Any error while writing is swallowed; no exception leaves Save.
    try {
        TAtomicFile file(fileName);
        file.Stream().Write(text.data(), text.size());
        file.Commit();
    } catch (const EKorvexError&) {
        // Not kept this time; the next run asks fontconfig again.
    }
}

} // namespace korvex
