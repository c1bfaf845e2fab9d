/*
 * Maps the face names that documents ask for to installed font files through fontconfig, and keeps
 * the answers in memory and in a cache file. Locate is the main path: ResolveFamilyLocked picks a
 * family (the face itself, a symbol face, a table substitute or a generic family), fontconfig
 * matches it with the wanted weight and slant, and the result records whether bold or italic must
 * be synthesized. IsInstalled, HasStandIn and InstalledStyles share the cached installed answers.
 * The queries take FLock, and the *Locked helpers and Config expect it held. The fontconfig
 * configuration loads only on the first question the cache cannot answer.
 */
#include "platform/font/font_catalog.h"

#include "platform/font/font_location_cache.h"

#include "platform/core/errors.h"
#include "platform/core/text.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <initializer_list>

namespace korvex {

namespace {

// A Windows face with its installed candidates, tried in order; faces are compared with SameText.
struct TSubstitution {
    std::string_view WindowsFace;
    std::initializer_list<std::string_view> Installed; // first installed one wins
};

// Faces with the same metrics first; where there is none, a face of the same kind.
const TSubstitution kSubstitutions[] = {
    {"Arial", {"Liberation Sans", "Arimo"}},
    {"Helvetica", {"Liberation Sans", "Arimo"}},
    {"MS Sans Serif", {"Liberation Sans", "Arimo"}},
    {"Microsoft Sans Serif", {"Liberation Sans", "Arimo"}},
    {"Arial Unicode MS", {"DejaVu Sans", "Liberation Sans"}},
    {"Fixedsys", {"Liberation Sans"}},
    {"Modern", {"Liberation Sans"}},
    {"Small Fonts", {"Liberation Sans"}},
    {"System", {"Liberation Sans"}},
    {"Terminal", {"Liberation Mono"}},
    {"Times New Roman", {"Liberation Serif", "Tinos"}},
    {"Times", {"Liberation Serif", "Tinos"}},
    {"MS Serif", {"Liberation Serif", "Tinos"}},
    {"Courier New", {"Liberation Mono", "Cousine"}},
    {"Courier", {"Liberation Mono", "Cousine"}},
    {"Calibri", {"Carlito"}},
    {"Cambria", {"Caladea"}},
    {"Tahoma", {"DejaVu Sans"}},
    {"Verdana", {"DejaVu Sans"}},
    {"Segoe UI", {"DejaVu Sans"}},
    {"Consolas", {"DejaVu Sans Mono", "Liberation Mono"}},
    {"Lucida Console", {"DejaVu Sans Mono", "Liberation Mono"}},
    {"Georgia", {"DejaVu Serif", "Liberation Serif"}},
    // East Asian faces: one face with Chinese, Japanese and Korean characters stands in.
    {"SimSun", {"WenQuanYi Micro Hei"}},
    {"NSimSun", {"WenQuanYi Micro Hei"}},
    {"SimHei", {"WenQuanYi Micro Hei"}},
    {"Microsoft YaHei", {"WenQuanYi Micro Hei"}},
    {"PMingLiU", {"WenQuanYi Micro Hei"}},
    {"MingLiU", {"WenQuanYi Micro Hei"}},
    {"MS UI Gothic", {"WenQuanYi Micro Hei"}},
    {"MS Gothic", {"WenQuanYi Micro Hei"}},
    {"MS Mincho", {"WenQuanYi Micro Hei"}},
    {"Meiryo", {"WenQuanYi Micro Hei"}},
    {"Batang", {"WenQuanYi Micro Hei"}},
    {"Malgun Gothic", {"WenQuanYi Micro Hei"}},
};

// Faces that carry the signs of the symbol fonts, best coverage first.
constexpr std::array<std::string_view, 3> kSymbolFaces = {"Symbola", "DejaVu Sans", "OpenSymbol"};

// Casts to unsigned char before tolower, since a negative char would be undefined input.
std::string Lower(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

// Only the haystack is lowered, so the needle must already be lowercase, as every caller's literal
// is.
bool Contains(std::string_view haystack, std::string_view needle) {
    return Lower(haystack).find(needle) != std::string::npos;
}

// The generic fontconfig family closest to an unknown face: by the pitch and family bits when
// the document gave them, else by words in the name.
const char* GenericFamily(std::string_view faceName, uint8_t pitchAndFamily) {
    // The family sits in the high nibble and the pitch in the low two bits; fixed pitch or the
    // modern family gives monospace whatever the name says.
    uint8_t family = pitchAndFamily & 0xF0;
    if ((pitchAndFamily & 0x03) == kFixedPitch || family == kFfModern)
        return "monospace";
    if (family == kFfRoman)
        return "serif";
    if (family == kFfSwiss)
        return "sans-serif";
    if (Contains(faceName, "mono") || Contains(faceName, "courier") ||
        Contains(faceName, "console") || Contains(faceName, "typewriter"))
        return "monospace";
    // "serif" counts only without "sans": "Microsoft Sans Serif" falls through to sans-serif,
    // while "Book Antiqua" gives serif.
    if ((Contains(faceName, "serif") && !Contains(faceName, "sans")) ||
        Contains(faceName, "times") || Contains(faceName, "roman") ||
        Contains(faceName, "garamond") || Contains(faceName, "book"))
        return "serif";
    return "sans-serif";
}

// Copies the string, so the result outlives the pattern; a missing value gives an empty string.
std::string PatternString(FcPattern* pattern, const char* object) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) == FcResultMatch && value)
        return reinterpret_cast<const char*>(value);
    return {};
}

int PatternInt(FcPattern* pattern, const char* object, int fallback) {
    int value = 0;
    return FcPatternGetInteger(pattern, object, 0, &value) == FcResultMatch ? value : fallback;
}

} // namespace

// A function-local static, built once on first call with the cache file chosen by the environment.
FontCatalog& FontCatalog::Instance() {
    static FontCatalog catalog(TFontLocationCache::FileForEnvironment());
    return catalog;
}

// When the cache file loads, its maps move into the live caches; FSaved keeps the file's stamp for
// later saves. If loading fails, both caches start empty.
FontCatalog::FontCatalog(std::string cacheFile)
    : FCacheFile(std::move(cacheFile)), FSaved(std::make_unique<TFontLocationCache>()) {
    if (FSaved->Load(FCacheFile)) {
        FLocations = std::move(FSaved->Locations);
        FInstalled = std::move(FSaved->Installed);
    }
}

FontCatalog::~FontCatalog() {
    if (FConfig)
        FcConfigDestroy(static_cast<FcConfig*>(FConfig));
}

// Loads lazily and throws if fontconfig cannot load, so every query that reaches fontconfig may
// throw.
void* FontCatalog::Config() {
    if (!FConfig) {
        FConfig = FcInitLoadConfigAndFonts();
        if (!FConfig)
            throw EKorvexError("Die Schriftkonfiguration (fontconfig) ist nicht zu laden");
    }
    return FConfig;
}

bool FontCatalog::ConfigLoaded() {
    std::lock_guard lock(FLock);
    return FConfig != nullptr;
}

// Skips when nothing is new, when the process added its own fonts, or when there is no cache file.
// The maps are copied in for Save and cleared afterwards, so FSaved does not keep a second copy.
void FontCatalog::SaveAnswers() {
    if (!FNewAnswers || FOwnFonts || FCacheFile.empty())
        return;
    FNewAnswers = false;
    // Answers that came from a file hold under its stamp; fresh ones under the configuration
    // that gave them.
    if (FSaved->Stamp.empty())
        FSaved->Stamp = TFontLocationCache::StampOf(Config());
    FSaved->Locations = FLocations;
    FSaved->Installed = FInstalled;
    FSaved->Save(FCacheFile);
    FSaved->Locations.clear();
    FSaved->Installed.clear();
}

bool FontCatalog::IsInstalled(std::string_view family) {
    std::lock_guard lock(FLock);
    const bool installed = IsInstalledLocked(family);
    SaveAnswers();
    return installed;
}

// True when the face itself or one of its table candidates is installed; unlike
// ResolveFamilyLocked, symbol faces and generic families do not count.
bool FontCatalog::HasStandIn(std::string_view faceName) {
    std::lock_guard lock(FLock);
    bool standIn = IsInstalledLocked(faceName);
    for (const TSubstitution& substitution : kSubstitutions)
        if (!standIn && SameText(substitution.WindowsFace, faceName))
            for (std::string_view face : substitution.Installed)
                if (IsInstalledLocked(face)) {
                    standIn = true;
                    break;
                }
    SaveAnswers();
    return standIn;
}

// The key is lowercased, so "Arial" and "arial" share one answer; false answers are cached too, so
// a missing face reaches fontconfig only once.
bool FontCatalog::IsInstalledLocked(std::string_view family) {
    std::string key = Lower(family);
    if (auto it = FInstalled.find(key); it != FInstalled.end())
        return it->second;
    std::string name(family);
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    // Any listed font with that family counts as installed; only the family object is requested.
    FcFontSet* set = FcFontList(static_cast<FcConfig*>(Config()), pattern, objects);
    bool installed = set && set->nfont > 0;
    if (set)
        FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    FInstalled.emplace(key, installed);
    FNewAnswers = true;
    return installed;
}

// Tries, in order: the face, a symbol face for a symbol font, the substitution table, a generic
// family. For example, with "Arial" and "Liberation Sans" missing but "Arimo" installed, the
// result is "Arimo".
std::string FontCatalog::ResolveFamilyLocked(std::string_view faceName, uint8_t pitchAndFamily,
                                             TSymbolFont& symbolFont) {
    symbolFont = TSymbolFont::sfNone;
    // A document may ask for a face with a leading '@' (vertical writing); the face is the same.
    if (!faceName.empty() && faceName.front() == '@')
        faceName.remove_prefix(1);
    // An empty name skips the installed check and goes on to the symbol faces, the table and the
    // generic family.
    if (!faceName.empty() && IsInstalledLocked(faceName))
        return std::string(faceName);
    TSymbolFont symbol = SymbolFontOf(faceName);
    if (symbol != TSymbolFont::sfNone) {
        for (std::string_view face : kSymbolFaces)
            if (IsInstalledLocked(face)) {
                symbolFont = symbol;
                return std::string(face);
            }
    }
    for (const TSubstitution& substitution : kSubstitutions)
        if (SameText(substitution.WindowsFace, faceName))
            for (std::string_view face : substitution.Installed)
                if (IsInstalledLocked(face))
                    return std::string(face);
    return GenericFamily(faceName, pitchAndFamily);
}

TFontLocation FontCatalog::Locate(std::string_view faceName, int32_t weight, bool italic,
                                  uint8_t pitchAndFamily) {
    std::lock_guard lock(FLock);
    // Unlike FInstalled, this key keeps the face name as given, case and any '@' included.
    auto key = std::make_tuple(std::string(faceName), weight, italic, pitchAndFamily);
    if (auto it = FLocations.find(key); it != FLocations.end())
        return it->second;

    TFontLocation location;
    location.RequestedName = std::string(faceName);
    std::string family = ResolveFamilyLocked(faceName, pitchAndFamily, location.SymbolFont);

    // Unset weight means normal; others are clamped to 1..1000 before conversion to fontconfig's
    // scale, so 1200 asks for 1000.
    int wantedWeight = weight == kFwDontCare ? kFwNormal : std::clamp(weight, 1, 1000);
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(wantedWeight));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddInteger(pattern, FC_WIDTH, FC_WIDTH_NORMAL);
    // Asks fontconfig to prefer scalable fonts over bitmap ones.
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfig* config = static_cast<FcConfig*>(Config());
    // The configuration's rules and the defaults must fill the pattern before FcFontMatch.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    // A match may belong to another family than the one asked for; only a null result throws.
    if (!match)
        throw EKorvexError("Keine Schrift für \"" + std::string(faceName) + "\" gefunden");

    location.FamilyName = PatternString(match, FC_FAMILY);
    location.FilePath = PatternString(match, FC_FILE);
    // The low 16 bits are the face inside a collection; the high bits name a named instance.
    location.FaceIndex = PatternInt(match, FC_INDEX, 0) & 0xFFFF;
    int foundWeight = FcWeightToOpenType(PatternInt(match, FC_WEIGHT, FC_WEIGHT_REGULAR));
    int foundSlant = PatternInt(match, FC_SLANT, FC_SLANT_ROMAN);
    // fontconfig's own rules may already have marked the match for synthetic emboldening and
    // slanting (and rewritten weight and slant accordingly).
    FcBool embolden = FcFalse;
    bool fakeBold = FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden) == FcResultMatch && embolden;
    FcMatrix* matrix = nullptr;
    // A nonzero xy term is a shear, fontconfig's sign of a synthetic slant.
    bool fakeSlant = FcPatternGetMatrix(match, FC_MATRIX, 0, &matrix) == FcResultMatch && matrix &&
                     matrix->xy != 0;
    FcPatternDestroy(match);
    // The strings were copied out before the match was destroyed, so the check stays valid here.
    if (location.FilePath.empty())
        throw EKorvexError("Keine Schriftdatei für \"" + std::string(faceName) + "\" gefunden");
    // Bold is synthesized when semibold or heavier is wanted and the face is lighter or fontconfig
    // already emboldens it: 700 wanted, 400 found gives true. Italic likewise needs an italic
    // request and an upright face or a shear.
    location.SyntheticBold = wantedWeight >= kFwSemiBold && (fakeBold || foundWeight < kFwSemiBold);
    location.SyntheticItalic = italic && (fakeSlant || foundSlant == FC_SLANT_ROMAN);

    // Only successful lookups are cached; a face that threw is asked again next time.
    FLocations.emplace(std::move(key), location);
    FNewAnswers = true;
    SaveAnswers();
    return location;
}

// Gives the family of the actual match for a normal upright request, which may differ from the
// family ResolveFamilyLocked chose.
std::string FontCatalog::SubstituteFamily(std::string_view faceName, uint8_t pitchAndFamily) {
    return Locate(faceName, kFwNormal, false, pitchAndFamily).FamilyName;
}

TFontStyles FontCatalog::InstalledStyles(std::string_view faceName) {
    // Runs before taking FLock, since Locate takes FLock itself.
    std::string family = SubstituteFamily(faceName);
    std::lock_guard lock(FLock);
    TFontStyles styles;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_WEIGHT, FC_SLANT, nullptr);
    FcFontSet* set = FcFontList(static_cast<FcConfig*>(Config()), pattern, objects);
    for (int i = 0; set && i < set->nfont; ++i) {
        int weight = FcWeightToOpenType(PatternInt(set->fonts[i], FC_WEIGHT, FC_WEIGHT_REGULAR));
        bool slanted = PatternInt(set->fonts[i], FC_SLANT, FC_SLANT_ROMAN) != FC_SLANT_ROMAN;
        // Any weight above normal counts as bold, so a medium face sets Bold; several fonts may
        // set the same flag.
        bool bold = weight > kFwNormal;
        if (slanted)
            (bold ? styles.BoldItalic : styles.Italic) = true;
        else
            (bold ? styles.Bold : styles.Regular) = true;
    }
    if (set)
        FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return styles;
}

// FOwnFonts is set before the attempt, so even a file that fails to load stops later saves. Both
// caches are cleared because the new font may change any earlier answer.
void FontCatalog::AddFontFile(const std::string& path) {
    std::lock_guard lock(FLock);
    // The process's own fonts change its answers, which are then not for other runs.
    FOwnFonts = true;
    if (!FcConfigAppFontAddFile(static_cast<FcConfig*>(Config()),
                                reinterpret_cast<const FcChar8*>(path.c_str())))
        throw EKorvexError("Die Schriftdatei \"" + path + "\" ist nicht zu lesen");
    FLocations.clear();
    FInstalled.clear();
}

} // namespace korvex
