#pragma once

#include "model/graphics.h"
#include "output/pdf_settings.h"
#include "pdf/pdf_writer.h"
#include "platform/font/font_face.h"
#include "platform/font/shaper.h"

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <vector>

// The fonts of one PDF document. The text operators ask the font manager for the font of every
// text (CreateFont), which classifies it, names it and registers it on first use; the text
// then adds its characters to the font (AddUsedText) and is encoded for "Tj" by the font
// (EncodeText). At the end of the job SaveFonts writes every font with its companion objects,
// so widths, subsets, ToUnicode maps and CIDSets cover the characters of all pages.
//
// Measuring happens at the 600-dpi reference resolution: the face handed back with a
// selection is the installed face that stands in for the requested one, at the font's size in
// pixels of 600 dpi. The PDF font name is made from the face name the document asked for.

namespace korvex {

enum class TppPDFFontType { pfType0, pfType1, pfTrueType, pfCID };

// The reference resolution of all text measuring in PDF output.
inline constexpr int32_t kPDFReferenceResolution = 600;

class TppPDFFont;
class TppPDFFontManager;

// What the text operators need about the font of one text.
struct TppPDFFontSelection {
    // The resource name: written after "/" in "Tf" and in the page's font dictionary.
    std::string FontName;
    // The registered font; owned by the object registry.
    TppPDFFont* Font = nullptr;
    // No real bold face is used for a bold font: the text is drawn four times, offset by
    // font size / 100.
    bool SyntheticBold = false;
    // No real italic face is used for an italic font: the text matrix gets the slant 0.325.
    bool SyntheticItalic = false;
    // Ascent in points at the font's size.
    double TextHeight = 0.0;
    // The face that measures this text at 600 dpi (heights and widths in pixels of 600 dpi).
    std::shared_ptr<const FontFace> Face;
};

// One PDF font and its companion objects (encoding, descriptor, widths, font file, ToUnicode,
// CID descendant, CIDSet). Companions are registered right after the font, so their numbers
// follow the font's own number in a fixed order; everything is written by SaveFont at the end.
class TppPDFFont : public TppPDFObject {
public:
    struct TParams {
        TParams() = default;
        TParams(const TParams& other) { *this = other; }
        TParams& operator=(const TParams& other);

        TppFont Font; // a copy of the text font (style as used, see CreateFont)
        TppPDFFontType FontType = TppPDFFontType::pfTrueType;
        std::string FontName;     // PDF name, with subset tag when subset
        std::string ResourceName; // name on the page when it differs from FontName
        std::string RawFontName;  // processed name without tag: the manager's key
        TTextMetric TextMetric;   // at height -1000 (thousandths of an em)
        bool IsEmbedded = false;
        bool UseSubset = false; // the efUseSubset option
        TCompressionLevel CompressionLevel = TCompressionLevel::clDefault;
        bool PDFA = false;
        std::shared_ptr<const FontFace> Face; // the installed face at height -1000
    };

    explicit TppPDFFont(const TParams& params);
    ~TppPDFFont() override;

    // Records the number only; the text is written by SaveFont.
    void Write(TStream& stream, int32_t number) override;

    TppPDFFontType FontType() const { return FParams.FontType; }
    const std::string& FontName() const { return FParams.FontName; }
    // The name in "Tf" and in the page's font dictionary.
    const std::string& ResourceName() const {
        return FParams.ResourceName.empty() ? FParams.FontName : FParams.ResourceName;
    }
    const std::string& RawFontName() const { return FParams.RawFontName; }
    const TppFont& Font() const { return FParams.Font; }
    const TTextMetric& TextMetric() const { return FParams.TextMetric; }
    bool IsEmbedded() const { return FParams.IsEmbedded; }
    bool GetUseSubset() const { return FParams.IsEmbedded && FParams.UseSubset; }
    // Type0 fonts take glyph ids ("<hex>"); the other kinds take bytes ("(text)").
    bool IsUnicode() const { return FParams.FontType == TppPDFFontType::pfType0; }
    // Characters of the symbol character set are written as their low byte.
    bool IsSymbolFont() const;
    // The face stands in for a Windows symbol font (Wingdings, Symbol, ...): its codes are
    // written as the glyphs of the signs they stand for, from an embedded subset.
    bool IsMappedSymbolFont() const {
        return FParams.Face && FParams.Face->Location().SymbolFont != TSymbolFont::sfNone;
    }
    bool IsUsed() const { return FIsUsed; }
    void SetIsUsed(bool value) { FIsUsed = value; }

    // Adds the characters of a text (UTF-8) to the used-character list: each character once,
    // a right-to-left text whole with a trailing blank.
    void AddUsedText(std::string_view utf8);
    // Glyph-input mode (metafile text given as glyph indexes): the ids are used as given.
    void AddUsedGlyphs(std::span<const uint16_t> glyphs);
    // The string operand of "Tj" for a text, delimiters included: "<hex glyph ids>" for a Type0
    // font (right-to-left text in visual order), "(escaped bytes)" otherwise. CR and LF are
    // removed. With glyph input the text's characters are taken as glyph ids.
    std::string EncodeText(std::string_view utf8, bool glyphInput = false,
                           TReadingOrder readingOrder = TReadingOrder::roAuto) const;
    // EncodeText appended to a string.
    void AppendEncodedText(std::string& out, std::string_view utf8, bool glyphInput = false,
                           TReadingOrder readingOrder = TReadingOrder::roAuto) const;

    const std::vector<std::u32string>& CharList() const { return FCharList; }
    const std::vector<uint16_t>& GlyphList() const { return FGlyphList; }

    // Writes the font and its companions at the current position of the output stream.
    // Throws EKorvexError when the font program cannot be subset.
    void SaveFont();

    // Registers the companions of this font (called by the manager right after the font).
    void RegisterCompanions(TppPDFXref& xref);

private:
    friend class TppPDFFontManager;
    struct TCompanions;

    // Glyph ids of the used characters in list order (right-to-left entries shaped), ids 0
    // dropped; with characters, the character each glyph stands for.
    void MapCharList(std::vector<uint16_t>& glyphs, std::u32string* chars) const;

    // Adds one character (not a line break) unless it is listed already.
    void AddUsedChar(char32_t ch);

    TParams FParams;
    bool FIsUsed = false;
    std::vector<std::u32string> FCharList;
    std::vector<uint16_t> FGlyphList;
    // What FCharList holds, for cheap look-ups: single characters below 256 as bits, the other
    // single characters and the right-to-left runs in hash sets.
    uint64_t FUsedLow[4] = {};
    std::unordered_set<char32_t> FUsedChars;
    std::unordered_set<std::u32string> FUsedRuns;
    std::vector<bool> FUsedGlyphs;
    std::unique_ptr<TCompanions> FCompanions;
};

// The ordered fonts of one document. Names are compared exactly (case-sensitive) with the
// fonts' raw names. Fonts are owned by the object registry; the manager keeps them in order.
class TppPDFFontManager {
public:
    TppPDFFontManager();
    ~TppPDFFontManager();
    TppPDFFontManager(const TppPDFFontManager&) = delete;
    TppPDFFontManager& operator=(const TppPDFFontManager&) = delete;

    // Classifies the font of a text (UTF-8), names it and registers it with its companions on
    // first use. The text decides the stand-in face under Unicode encoding and is not added to
    // the used characters (AddUsedText does that).
    TppPDFFontSelection CreateFont(const TppFont& font, std::string_view text,
                                   const TppPDFSettings& settings, TppPDFXref& xref);
    // Registers a standard Type 1 font under exactly this name when it does not exist.
    TppPDFFont& AddType1Font(std::string_view name, TppPDFXref& xref);

    int32_t IndexOf(std::string_view rawName) const;
    bool FontExists(std::string_view rawName) const { return IndexOf(rawName) >= 0; }
    TppPDFFont* GetFontForName(std::string_view rawName) const;
    // The PDF name (with tag) of the font of this raw name; empty when there is none.
    std::string GetSubNameForFontName(std::string_view rawName) const;
    void AddFont(TppPDFFont& font);
    void Clear();
    int32_t GetPDFFontCount() const { return int32_t(FFonts.size()); }
    TppPDFFont& GetPDFFontForIndex(int32_t index) const { return *FFonts.at(size_t(index)); }

    // Writes every font in order at the output stream's position (end of the job).
    void SaveFonts();

    // Subset tags are drawn from this generator; tests seed it for repeatable names.
    void SetRandomSeed(uint32_t seed) { FRandom.seed(seed); }

private:
    std::string NewSubsetTag();
    // Steps of CreateFont.
    TppPDFFont& RegisterFont(const TppPDFFont::TParams& params, TppPDFXref& xref);
    // Whether the face covers more than 255 glyphs (remembered per face).
    bool IsUnicodeFont(const std::string& face, const FontFace& metricFace);
    // The tagged name of an embedded subset: the existing font's, or a tag no font has yet.
    std::string SubsetFontName(const std::string& rawName, const TppPDFFont* existing);

    std::vector<TppPDFFont*> FFonts;
    // Selections that do not depend on the text (no Unicode encoding), by face, style, size and
    // character set: most texts of a document reuse a handful of fonts.
    using TSelectionKey = std::tuple<std::string, int32_t, int32_t, int32_t>;
    std::map<TSelectionKey, TppPDFFontSelection> FSelections;
    // The selection found last: texts come in runs of the same font.
    const TSelectionKey* FLastKey = nullptr;
    const TppPDFFontSelection* FLastSelection = nullptr;
    std::vector<std::string> FUnicodeFontList; // faces known to cover more than 255 glyphs
    std::mt19937 FRandom;
};

} // namespace korvex
