#pragma once

#include "platform/font/font_catalog.h"
#include "platform/font/log_font.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korvex {

// The text metric of a font at one size, with the fields and meaning of the Windows
// TEXTMETRICW record. All lengths are in pixels.
struct TTextMetric {
    int32_t tmHeight = 0;
    int32_t tmAscent = 0;
    int32_t tmDescent = 0;
    int32_t tmInternalLeading = 0;
    int32_t tmExternalLeading = 0;
    int32_t tmAveCharWidth = 0;
    int32_t tmMaxCharWidth = 0;
    int32_t tmWeight = 0;
    int32_t tmOverhang = 0;
    int32_t tmDigitizedAspectX = 0;
    int32_t tmDigitizedAspectY = 0;
    char16_t tmFirstChar = 0;
    char16_t tmLastChar = 0;
    char16_t tmDefaultChar = 0;
    char16_t tmBreakChar = 0;
    uint8_t tmItalic = 0;
    uint8_t tmUnderlined = 0;
    uint8_t tmStruckOut = 0;
    uint8_t tmPitchAndFamily = 0;
    uint8_t tmCharSet = 0;

    bool operator==(const TTextMetric&) const = default;
};

// Receives the outline of a glyph. Coordinates are pixels relative to the glyph origin on the
// baseline, x to the right and y downward (device orientation).
class TOutlineSink {
public:
    virtual ~TOutlineSink() = default;
    virtual void MoveTo(double x, double y) = 0;
    virtual void LineTo(double x, double y) = 0;
    virtual void QuadTo(double cx, double cy, double x, double y) = 0;
    virtual void CubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y) = 0;
    virtual void ClosePath() = 0;
};

// Marks glyphs that the face lacks in GlyphIndices.
enum class TMissingGlyph { mgAsZero, mgAsFFFF };

class TFontFile;

// A font at one size: a logical font resolved to an installed face, measured the way GDI
// measures TrueType fonts from the face's own tables.
//
// Objects are immutable after construction and every member is safe to call from several
// threads at once. Get() caches them process-wide, so callers keep no cache of their own.
// Glyph widths are the face's hmtx advances scaled to the pixel size and rounded to whole
// pixels per glyph, as GDI does; at height -1000 they are thousandths of an em. Kerning is not
// applied (GDI's default).
class FontFace {
public:
    static constexpr uint16_t kMissingGlyph = 0xFFFF;

    // The face for a logical font; resolution (pixels per inch) only fills the aspect fields of
    // the text metric, since heights are pixels already. Throws EKorvexError when no font file
    // can be found or read.
    static std::shared_ptr<const FontFace> Get(const TLogFont& font, int32_t resolution = 96);
    // A face from a given font file (no substitution, no symbol mapping).
    static std::shared_ptr<const FontFace> FromFile(const std::string& path, int faceIndex,
                                                    const TLogFont& font, int32_t resolution = 96);

    FontFace(std::shared_ptr<const TFontFile> file, TFontLocation location, const TLogFont& font,
             int32_t resolution);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    const TLogFont& LogFont() const { return FLogFont; }
    const TFontLocation& Location() const { return FLocation; }
    const TTextMetric& TextMetric() const { return FMetric; }
    // Em height in pixels (the FreeType ppem).
    int32_t EmPixels() const { return FEmPixels; }
    int32_t UnitsPerEm() const;

    // Applies the symbol-font mapping (if the face stands in for one) to one character.
    char32_t MapChar(char32_t ch) const;
    // Glyph of a character, 0 when the face lacks it.
    uint32_t GlyphIndex(char32_t ch) const;
    std::vector<uint16_t> GlyphIndices(std::u32string_view text, TMissingGlyph missing) const;
    std::vector<uint16_t> GlyphIndices(std::string_view utf8, TMissingGlyph missing) const;
    // True when the face has a glyph for every character (line breaks, tabs and U+FEFF aside).
    bool HasAllGlyphs(std::string_view utf8) const;

    // Advance widths in pixels.
    int32_t CharWidth(char32_t ch) const;
    int32_t GlyphWidth(uint32_t glyph) const;
    int32_t TextWidth(std::u32string_view text) const;
    int32_t TextWidth(std::string_view utf8) const;
    // The extent GDI gives for a single line: the width, and the cell height as height.
    struct TTextExtent {
        int32_t cx = 0;
        int32_t cy = 0;
    };
    TTextExtent TextExtent(std::string_view utf8) const {
        return {TextWidth(utf8), FMetric.tmHeight};
    }
    // Width of a character given as a byte of a Windows code page (1252 unless a font of
    // another character set says otherwise), as simple PDF fonts index their widths; for a
    // symbol character set the byte is the symbol code itself.
    int32_t AnsiCharWidth(uint8_t code, int32_t codePage = 1252) const;
    // Scales a length in font units to pixels along x or y, rounding as the metrics do.
    int32_t ScaleX(int64_t units) const;
    int32_t ScaleY(int64_t units) const;

    // Face-wide facts, independent of the size.
    uint32_t GlyphCount() const;
    uint32_t UnicodeCoverageCount() const;     // characters the cmap maps to a glyph
    std::span<const uint8_t> FontData() const; // the whole file (the whole collection)
    int FaceIndex() const { return FLocation.FaceIndex; }
    bool IsCollection() const;
    std::string FamilyName() const;
    const TFontFile& File() const { return *FFile; }

    // Outline of a glyph at this size (synthetic bold and slant applied). Throws EKorvexError
    // for a glyph id outside the face.
    void GlyphOutline(uint32_t glyph, TOutlineSink& sink) const;

private:
    std::shared_ptr<const TFontFile> FFile;
    TFontLocation FLocation;
    TLogFont FLogFont;
    TTextMetric FMetric;
    int32_t FEmPixels = 0;
    // Horizontal and vertical scale as exact fractions: pixels = units * num / den.
    int64_t FXNum = 1, FXDen = 1, FYNum = 1, FYDen = 1;
};

// One font file (or one face of a collection), mapped or loaded into memory, shared by every
// size.
// Immutable after construction except for the FreeType face, which only GlyphOutline touches,
// under FOutlineLock. Open() caches files process-wide.
class TFontFile {
public:
    static std::shared_ptr<const TFontFile> Open(const std::string& path, int faceIndex);

    // data stays valid as long as storage lives (a mapping of the file, or a copy of it).
    TFontFile(std::span<const uint8_t> data, std::shared_ptr<const void> storage, int faceIndex,
              std::string path);
    ~TFontFile();
    TFontFile(const TFontFile&) = delete;
    TFontFile& operator=(const TFontFile&) = delete;

    uint32_t GlyphIndex(char32_t ch) const {
        if (ch < 0x10000)
            return FBmp[ch];
        auto it = FAstral.find(ch);
        return it == FAstral.end() ? 0 : it->second;
    }
    int32_t Advance(uint32_t glyph) const {
        return glyph < FAdvances.size() ? FAdvances[glyph] : 0;
    }

    std::span<const uint8_t> Data() const { return FData; }
    const std::string& Path() const { return FPath; }
    int FaceIndex() const { return FFaceIndex; }
    void* HarfBuzzFont() const { return FHbFont; } // hb_font_t*, immutable, scale = units per em

    // Table values, in font units.
    int32_t UnitsPerEm = 0;
    int32_t WinAscent = 0, WinDescent = 0;
    int32_t HheaAscender = 0, HheaDescender = 0, HheaLineGap = 0;
    int32_t AvgCharWidth = 0;
    // The average character width by the older OS/2 definition: the lower-case letters and
    // the space weighted by their frequency in English text.
    int32_t WeightedAvgCharWidth = 0;
    int32_t XMin = 0, XMax = 0;
    int32_t WeightClass = 400;
    char16_t FirstChar = 0, LastChar = 0, DefaultChar = 0, BreakChar = 0x20;
    uint8_t Panose[10] = {};
    bool HasOs2 = false;
    bool IsFixedPitch = false;
    bool IsItalic = false;
    bool IsSfnt = false;
    bool IsPostScriptOutlines = false;
    bool IsCollection = false;
    bool HasSymbolCmap = false;
    uint32_t GlyphCount = 0;
    uint32_t CoverageCount = 0;
    std::string FamilyName;

    // Decomposes a glyph's unscaled outline (font units, y up).
    void Outline(uint32_t glyph, bool embolden, bool slant,
                 const std::function<void(int op, const double* points)>& emit) const;

private:
    std::span<const uint8_t> FData;
    std::shared_ptr<const void> FStorage;
    int FFaceIndex = 0;
    std::string FPath;
    std::vector<uint16_t> FBmp;
    std::unordered_map<char32_t, uint16_t> FAstral;
    std::vector<uint16_t> FAdvances;
    void* FLibrary = nullptr; // FT_Library
    void* FFace = nullptr;    // FT_Face
    void* FHbBlob = nullptr;  // hb_blob_t*
    void* FHbFace = nullptr;  // hb_face_t*
    void* FHbFont = nullptr;  // hb_font_t*
    mutable std::mutex FOutlineLock;
};

} // namespace korvex
