#pragma once

#include "platform/font/log_font.h"
#include "platform/font/symbol_map.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>

namespace korvex {

class TFontLocationCache;

// Where the installed face that stands in for a requested face lives.
struct TFontLocation {
    std::string RequestedName; // the face name the document asked for (kept for PDF naming)
    std::string FamilyName;    // the installed family that supplies metrics, glyphs and data
    std::string FilePath;
    int FaceIndex = 0; // index of the face inside a TrueType collection, else 0
    // Codes of a Windows symbol font are mapped to Unicode before they reach this face.
    TSymbolFont SymbolFont = TSymbolFont::sfNone;
    bool SyntheticBold = false;   // bold was asked for and the face found is not bold
    bool SyntheticItalic = false; // italic was asked for and the face found is upright

    bool operator==(const TFontLocation&) const = default;
};

// The styles installed for a family.
struct TFontStyles {
    bool Regular = false;
    bool Bold = false;
    bool Italic = false;
    bool BoldItalic = false;
};

// Maps face names to installed font files through fontconfig. Windows faces that are not
// installed are replaced by metric-compatible faces (Arial by Liberation Sans, Calibri by
// Carlito, ...), other unknown faces by the nearest sans, serif or monospace face. Symbol fonts
// go to a face that has the signs their codes stand for (see symbol_map.h).
//
// One instance per process; every member is safe to call from any thread. Results are cached,
// so asking again for the same face is cheap, and kept from run to run (font_location_cache.h):
// fontconfig's configuration is loaded only for a face that no earlier run asked for. Locate
// throws EKorvexError only when fontconfig finds no font file at all.
class FontCatalog {
public:
    static FontCatalog& Instance();
    // A catalog of its own that keeps its answers in cacheFile (none when empty).
    explicit FontCatalog(std::string cacheFile);
    ~FontCatalog();

    FontCatalog(const FontCatalog&) = delete;
    FontCatalog& operator=(const FontCatalog&) = delete;

    TFontLocation Locate(std::string_view faceName, int32_t weight, bool italic,
                         uint8_t pitchAndFamily = 0);
    TFontLocation Locate(const TLogFont& font) {
        return Locate(font.FaceName, font.Weight, font.Italic, font.PitchAndFamily);
    }

    // The installed family that a face name resolves to (regular style).
    std::string SubstituteFamily(std::string_view faceName, uint8_t pitchAndFamily = 0);

    // Whether a family of exactly this name (case-insensitive) is installed.
    // Whether the face is installed or has an installed face of its kind standing in for it
    // (not merely the generic family every unknown face falls back to).
    bool HasStandIn(std::string_view faceName);
    bool IsInstalled(std::string_view family);

    // Styles installed for the family that stands in for a face name.
    TFontStyles InstalledStyles(std::string_view faceName);

    // Makes a font file known to the catalog for the rest of the process (fonts shipped with a
    // document or a test). Throws EKorvexError when fontconfig cannot read it.
    void AddFontFile(const std::string& path);

    // Whether fontconfig's configuration has been loaded: false while every answer came from
    // the answers of earlier runs.
    bool ConfigLoaded();

private:
    // fontconfig's configuration, loaded on first need; called with the lock held.
    void* Config();
    // Writes the answers to the cache file when a new one was added; called with the lock held.
    void SaveAnswers();

    // The family to ask fontconfig for, without taking the lock.
    std::string ResolveFamilyLocked(std::string_view faceName, uint8_t pitchAndFamily,
                                    TSymbolFont& symbolFont);
    bool IsInstalledLocked(std::string_view family);

    std::mutex FLock;
    void* FConfig = nullptr; // FcConfig*, private to this catalog
    std::map<std::tuple<std::string, int32_t, bool, uint8_t>, TFontLocation> FLocations;
    std::map<std::string, bool> FInstalled;
    std::string FCacheFile;
    std::unique_ptr<TFontLocationCache> FSaved; // the stamp the answers hold under
    bool FNewAnswers = false;
    bool FOwnFonts = false; // fonts added by the process: its answers are its own
};

} // namespace korvex
