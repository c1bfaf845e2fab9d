/*
 * Turns the report's fonts into PDF font objects in two phases. While pages are written,
 * CreateFont chooses the face, the font kind (simple Type1, simple TrueType or a composite Type0
 * with a CID descendant), embedding and subset naming for a text, and registers a TppPDFFont with
 * its companion objects in the xref. Selections for simple fonts are cached per name, style, size
 * and charset. Each font meanwhile collects the characters, right-to-left runs and glyphs it was
 * used with, and encodes texts for the content streams. SaveFonts then writes every font from that
 * usage (ToUnicode map, subset program, CIDSet and widths), so every use must be recorded before
 * it runs.
 */
#include "pdf/fonts/pdf_font_manager.h"
#include "platform/core/units.h"

#include "pdf/fonts/pdf_font_utils.h"
#include "platform/core/code_pages.h"
#include "platform/core/errors.h"
#include "platform/core/text.h"
#include "platform/font/font_catalog.h"
#include "platform/font/font_subsetter.h"
#include "stream/idents.h"

#include <algorithm>
#include <cmath>

namespace korvex {

namespace {

// A companion of a font: numbered at registration, written by its font's SaveFont.
class TppPDFFontCompanion : public TppPDFObject {
public:
    void Write(TStream& stream, int32_t number) override { TppPDFObject::Write(stream, number); }
};

// The companion kinds carry no data of their own; all of their content is written by SaveFont
// between WriteObjectStart and WriteObjectEnd.
class TppPDFEncoding final : public TppPDFFontCompanion {};
class TppPDFFontDescriptor final : public TppPDFFontCompanion {};
class TppPDFFontWidths final : public TppPDFFontCompanion {};
class TppPDFFontFile final : public TppPDFFontCompanion {};
class TppPDFToUnicode final : public TppPDFFontCompanion {};
class TppPDFCIDSet final : public TppPDFFontCompanion {};

// Faces tried in turn for a Unicode text that the requested face cannot show.
const char* const kUnicodeFallbackFaces[] = {"MS UI Gothic",     "Batang",        "PMingLiU",
                                             "SimSun",           "Leelawadee UI", "Nirmala UI",
                                             "Arial Unicode MS", "Arial"};

// Lines are compared without regard to case.
bool ContainsName(const TStringList& list, std::string_view name) {
    for (const std::string& line : list.Lines())
        if (SameText(line, name))
            return true;
    return false;
}

std::string Upper(std::string_view text) {
    // Only ASCII letters are raised; other bytes, including those of UTF-8 sequences, stay as they
    // are.
    std::string result(text);
    for (char& ch : result)
        if (ch >= 'a' && ch <= 'z')
            ch = char(ch - 'a' + 'A');
    return result;
}

// The logical font of a text font at a pixel height.
TLogFont LogFontOf(const TppFont& font, int32_t height) {
    // Callers pass -1000, which under the logical-font convention asks for a character height of
    // 1000 units, matching the 1000-unit text space of PDF font metrics.
    TLogFont logFont;
    logFont.Height = height;
    logFont.Weight = (font.FStyle & fsBold) ? kFwBold : kFwNormal;
    logFont.Italic = (font.FStyle & fsItalic) != 0;
    logFont.Underline = (font.FStyle & fsUnderline) != 0;
    logFont.StrikeOut = (font.FStyle & fsStrikeOut) != 0;
    logFont.CharSet = uint8_t(font.FCharset);
    logFont.FaceName = font.FName;
    return logFont;
}

// Kana and ideographs: listed again every time they are used.
bool IsRepeatedCharacter(char32_t ch) {
    return (ch >= 0x3040 && ch <= 0x30FF) || (ch >= 0x31F0 && ch <= 0x31FF) ||
           (ch >= 0xFF66 && ch <= 0xFF9F) || (ch >= 0x3400 && ch <= 0x4DBF) ||
           (ch >= 0x4E00 && ch <= 0x9FFF) || (ch >= 0xF900 && ch <= 0xFAFF) ||
           (ch >= 0x20000 && ch <= 0x3FFFF);
}

// The manager's key of a composite font that stands in for a simple one under ANSI encoding.
constexpr std::string_view kAnsiOverflowKeySuffix = "#Unicode";

// Whether a simple font can carry the text: every character has a byte in the font's code
// page. Symbol fonts take the low byte of every character.
bool FitsSimpleFont(const TppFont& font, uint8_t charset, std::string_view text) {
    // Pure ASCII always fits and symbol fonts always fit; otherwise the code page decides.
    // Example: Cyrillic text with an ANSI charset fails to encode, which makes CreateFont take the
    // composite path.
    if (std::all_of(text.begin(), text.end(),
                    [](char byte) { return static_cast<unsigned char>(byte) < 0x80; }))
        return true;
    if (font.FCharset == SYMBOL_CHARSET || SameText(font.FName, "Segoe UI Symbol"))
        return true;
    std::string bytes;
    return EncodeCodePage(text, TppPDFFontUtils::SimpleFontCodePage(charset), bytes);
}

std::u32string WithoutLineBreaks(std::u32string text) {
    // Line breaks never reach a PDF text string, so they are dropped before encoding and shaping.
    std::erase_if(text, [](char32_t ch) { return ch == U'\r' || ch == U'\n'; });
    return text;
}

void AppendHex4(std::string& out, uint32_t value) {
    static const char kDigits[] = "0123456789ABCDEF";
    // Writes the low 16 bits as four uppercase hex digits, most significant first: glyph 0x41
    // becomes "0041".
    for (int shift = 12; shift >= 0; shift -= 4)
        out += kDigits[(value >> shift) & 0xF];
}

// Writes a compressed stream object: the dictionary lines before "/Length", the reserved
// length, the dictionary lines after it, then the data.
void WriteStreamObject(TStream& stream, TppPDFObject& object, std::string_view lengthPrefix,
                       const std::vector<std::string>& linesAfterLength,
                       const std::vector<uint8_t>& data, TCompressionLevel level) {
    object.WriteObjectStart(stream);
    TppPDFUtils::WriteMem(stream, lengthPrefix);
    // The length is unknown until the data is compressed and encrypted, so a placeholder is
    // written now and patched with the final byte count after the object has ended.
    const int64_t reserved = TppPDFUtils::WriteReservedLength(stream);
    TppPDFUtils::WriteLine(stream, "");
    for (const std::string& line : linesAfterLength)
        TppPDFUtils::WriteLine(stream, line);
    TppPDFUtils::WriteLine(stream, ">>");
    TppPDFUtils::WriteLine(stream, "stream");
    TMemoryStream compressed(data);
    TppPDFUtils::CompressStream(compressed, level);
    object.EncryptStream(compressed);
    const std::vector<uint8_t>& bytes = compressed.Bytes();
    if (!bytes.empty())
        stream.Write(bytes.data(), bytes.size());
    TppPDFUtils::WriteLine(stream, "");
    TppPDFUtils::WriteLine(stream, "endstream");
    object.WriteObjectEnd(stream);
    TppPDFUtils::PatchLength(stream, reserved, int64_t(bytes.size()));
}

// Under Unicode encoding a face that cannot show the text gives way to the first installed
// fallback face that can.
void ChooseFaceForText(TppFont& current, std::string_view text) {
    if (current.FCharset != SYMBOL_CHARSET)
        current.FCharset = ANSI_CHARSET;
    // The requested face is kept when it has every glyph of the text; if no fallback face has them
    // all, it is kept as well.
    if (FontFace::Get(LogFontOf(current, -1000))->HasAllGlyphs(text))
        return;
    FontCatalog& catalog = FontCatalog::Instance();
    // Fallback faces are tried in list order, and the first that has every glyph wins.
    for (const char* face : kUnicodeFallbackFaces) {
        const std::string_view faceName(face);
        // A face counts when it or a face standing in for it is installed.
        if (!catalog.HasStandIn(faceName))
            continue;
        TppFont candidate;
        candidate.Assign(current);
        candidate.FName = face;
        if (FontFace::Get(LogFontOf(candidate, -1000))->HasAllGlyphs(text)) {
            current.FName = face;
            return;
        }
    }
}

// A bold or italic style that no installed face of the family has is dropped from the font; the
// caller draws it synthetically from the regular face.
void DropUninstalledStyles(TppFont& current, bool wantsBold, bool wantsItalic) {
    const TFontStyles styles = FontCatalog::Instance().InstalledStyles(current.FName);
    // Bold italic needs a BoldItalic face, bold alone a Bold face and italic alone an Italic face.
    // When it is missing, both bits are cleared. Example: bold italic requested from a family with
    // only a Bold face leaves the regular face, and CreateFont marks both styles synthetic.
    const bool available = wantsBold && wantsItalic ? styles.BoldItalic
                           : wantsBold              ? styles.Bold
                                                    : styles.Italic;
    if (!available)
        current.FStyle &= ~(fsBold | fsItalic);
}

TppPDFFontType FontTypeOf(const std::string& face, const TTextMetric& metric,
                          const FontFace& metricFace, bool isUnicode) {
    // A face counts as TrueType when it is not on the non-TrueType list and either its metric
    // flags or its font file say so. A standard font without Unicode stays Type1, and a
    // non-TrueType face is Type1 even for Unicode.
    const bool isTrueType =
        !TppPDFFontUtils::IsNonTrueTypeFace(face) &&
        ((metric.tmPitchAndFamily & kTmpfTrueType) != 0 || metricFace.File().IsSfnt);
    if (TppPDFFontUtils::IsStandardFont(face) && !isUnicode)
        return TppPDFFontType::pfType1;
    if (isTrueType && isUnicode)
        return TppPDFFontType::pfType0;
    if (isTrueType)
        return TppPDFFontType::pfTrueType;
    return TppPDFFontType::pfType1;
}

// A composite font is always embedded, a TrueType font when the settings ask for it.
bool IsEmbeddedFont(TppPDFFontType fontType, const TppPDFSettings& settings,
                    const std::string& face) {
    // Type1 fonts are never embedded; a TrueType face is embedded for all-fonts embedding, or for
    // list embedding when its face is on the list.
    if (fontType == TppPDFFontType::pfType0)
        return true;
    if (fontType != TppPDFFontType::pfTrueType)
        return false;
    const int32_t embedOptions = settings.EmbedFontOptions();
    return (embedOptions & efAllFonts) ||
           ((embedOptions & efFontList) && ContainsName(settings.EmbedFontList(), face));
}

} // namespace

// The pointers refer to objects that the xref owns; a companion stays null when the font kind has
// none. FontFileGlyphCount is read from the written font program and sizes the CIDSet.
struct TppPDFFont::TCompanions {
    TppPDFObject* Encoding = nullptr;
    TppPDFObject* ToUnicode = nullptr;
    TppPDFFont* CIDFont = nullptr;
    TppPDFObject* Descriptor = nullptr;
    TppPDFObject* Widths = nullptr;
    TppPDFObject* FontFile = nullptr;
    TppPDFObject* CIDSet = nullptr;
    uint32_t FontFileGlyphCount = 0;
};

TppPDFFont::TParams& TppPDFFont::TParams::operator=(const TParams& other) {
    if (this == &other)
        return *this;
    // The font is copied through Assign; the shared face pointer is copied, so both params use the
    // same face.
    Font.Assign(other.Font);
    FontType = other.FontType;
    FontName = other.FontName;
    ResourceName = other.ResourceName;
    RawFontName = other.RawFontName;
    TextMetric = other.TextMetric;
    IsEmbedded = other.IsEmbedded;
    UseSubset = other.UseSubset;
    CompressionLevel = other.CompressionLevel;
    PDFA = other.PDFA;
    Face = other.Face;
    return *this;
}

TppPDFFont::TppPDFFont(const TParams& params)
    : FParams(params), FCompanions(std::make_unique<TCompanions>()) {}

TppPDFFont::~TppPDFFont() = default;

void TppPDFFont::Write(TStream& stream, int32_t number) {
    TppPDFObject::Write(stream, number);
}

bool TppPDFFont::IsSymbolFont() const {
    return FParams.Font.FCharset == SYMBOL_CHARSET ||
           SameText(FParams.Font.FName, "Segoe UI Symbol");
}

// Companions are added right after the font itself, so they are numbered in this order and every
// reference SaveFont writes is valid. The descendant of a Type0 font reuses the params as pfCID, a
// kind that registers no companions of its own. A CIDSet exists only for an embedded subset.
void TppPDFFont::RegisterCompanions(TppPDFXref& xref) {
    TCompanions& c = *FCompanions;
    switch (FParams.FontType) {
    case TppPDFFontType::pfType1:
        c.Encoding = &xref.Add(std::make_unique<TppPDFEncoding>());
        break;
    case TppPDFFontType::pfTrueType:
        c.Encoding = &xref.Add(std::make_unique<TppPDFEncoding>());
        c.Descriptor = &xref.Add(std::make_unique<TppPDFFontDescriptor>());
        c.Widths = &xref.Add(std::make_unique<TppPDFFontWidths>());
        if (FParams.IsEmbedded)
            c.FontFile = &xref.Add(std::make_unique<TppPDFFontFile>());
        break;
    case TppPDFFontType::pfType0: {
        c.ToUnicode = &xref.Add(std::make_unique<TppPDFToUnicode>());
        TParams cidParams = FParams;
        cidParams.FontType = TppPDFFontType::pfCID;
        c.CIDFont = &xref.Add(std::make_unique<TppPDFFont>(cidParams));
        c.Descriptor = &xref.Add(std::make_unique<TppPDFFontDescriptor>());
        c.Widths = &xref.Add(std::make_unique<TppPDFFontWidths>());
        if (FParams.IsEmbedded)
            c.FontFile = &xref.Add(std::make_unique<TppPDFFontFile>());
        if (FParams.IsEmbedded && FParams.UseSubset)
            c.CIDSet = &xref.Add(std::make_unique<TppPDFCIDSet>());
        break;
    }
    case TppPDFFontType::pfCID:
        break;
    }
}

void TppPDFFont::AddUsedChar(char32_t ch) {
    // Codes below 256 are deduplicated through a 256-bit map. Example: 'A' (65) is bit 1 of word
    // 1. Other characters are deduplicated by the set, except kana and ideographs, which are
    // appended on every call.
    if (ch < 256) {
        uint64_t& word = FUsedLow[ch >> 6];
        const uint64_t bit = uint64_t(1) << (ch & 63);
        if (word & bit)
            return;
        word |= bit;
    } else if (IsRepeatedCharacter(ch)) {
        // Kana and ideographs are listed again on every use.
    } else if (!FUsedChars.insert(ch).second) {
        return;
    }
    FCharList.push_back(std::u32string(1, ch));
}

void TppPDFFont::AddUsedText(std::string_view utf8) {
    // Plain ASCII, the usual case: no decoding, no right-to-left run possible.
    bool ascii = true;
    for (char byte : utf8)
        if (static_cast<unsigned char>(byte) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) {
        for (char byte : utf8) {
            const auto ch = static_cast<unsigned char>(byte);
            // Most characters of a text are listed already: test their bit here.
            if ((FUsedLow[ch >> 6] >> (ch & 63)) & 1)
                continue;
            if (byte != '\r' && byte != '\n')
                AddUsedChar(char32_t(ch));
        }
        return;
    }
    const std::u32string text = TppPDFFontUtils::Utf8ToUtf32(utf8);
    if (text.empty())
        return;
    // A text holding right-to-left characters is stored whole, without line breaks and with a
    // trailing space, as one entry deduplicated by FUsedRuns; it is shaped later, in MapCharList.
    if (Shaper::HasRightToLeft(text)) {
        std::u32string run = WithoutLineBreaks(text) + U' ';
        if (FUsedRuns.insert(run).second)
            FCharList.push_back(std::move(run));
        return;
    }
    for (char32_t ch : text)
        if (ch != U'\r' && ch != U'\n')
            AddUsedChar(ch);
}

void TppPDFFont::AddUsedGlyphs(std::span<const uint16_t> glyphs) {
    // The flag vector grows to the highest glyph id seen; FGlyphList keeps each glyph once, in
    // order of first use.
    for (uint16_t glyph : glyphs) {
        if (glyph >= FUsedGlyphs.size())
            FUsedGlyphs.resize(size_t(glyph) + 1);
        if (!FUsedGlyphs[glyph]) {
            FUsedGlyphs[glyph] = true;
            FGlyphList.push_back(glyph);
        }
    }
}

std::string TppPDFFont::EncodeText(std::string_view utf8, bool glyphInput,
                                   TReadingOrder readingOrder) const {
    std::string result;
    AppendEncodedText(result, utf8, glyphInput, readingOrder);
    return result;
}

void TppPDFFont::AppendEncodedText(std::string& result, std::string_view utf8, bool glyphInput,
                                   TReadingOrder readingOrder) const {
    // Simple fonts get a literal string. Example: "a(b)" plus a line feed becomes "(a\(b\))", with
    // the parentheses escaped and the line break dropped.
    if (!IsUnicode()) {
        // Plain ASCII, the usual case: the bytes are the same in every single-byte encoding.
        if (std::all_of(utf8.begin(), utf8.end(),
                        [](char byte) { return static_cast<unsigned char>(byte) < 0x80; })) {
            result.reserve(result.size() + utf8.size() + 2);
            result += '(';
            // Runs of ordinary bytes are copied whole.
            size_t start = 0;
            for (size_t i = 0; i < utf8.size(); ++i) {
                const char byte = utf8[i];
                if (byte != '\r' && byte != '\n' && byte != '(' && byte != ')' && byte != '\\')
                    continue;
                // The run of ordinary bytes before the special byte is copied whole, then the byte
                // itself is escaped or, for a line break, skipped.
                result.append(utf8.data() + start, i - start);
                if (byte == '(' || byte == ')' || byte == '\\') {
                    result += '\\';
                    result += byte;
                }
                start = i + 1;
            }
            result.append(utf8.data() + start, utf8.size() - start);
            result += ')';
            return;
        }
        const std::u32string text = WithoutLineBreaks(TppPDFFontUtils::Utf8ToUtf32(utf8));
        // A symbol font's code is the low byte of each character.
        if (IsSymbolFont()) {
            std::string bytes;
            for (char32_t ch : text)
                bytes += char(ch & 0xFF);
            result += TppPDFFontUtils::EscapeLiteral(bytes);
            return;
        }
        const std::string withoutBreaks = TppPDFFontUtils::Utf32ToUtf8(text);
        const int32_t codePage =
            TppPDFFontUtils::SimpleFontCodePage(uint8_t(FParams.Font.FCharset));
        if (codePage == 1252) {
            result += TppPDFFontUtils::EscapeLiteral(TppPDFUtils::Utf8ToCP1252(withoutBreaks));
        } else {
            // The bytes of the code page whose Differences array the font's encoding carries.
            std::string bytes;
            EncodeCodePage(withoutBreaks, codePage, bytes);
            result += TppPDFFontUtils::EscapeLiteral(bytes);
        }
        return;
    }
    // Composite fonts get a hex string of 16-bit glyph ids; with Identity-H and an Identity
    // CIDToGIDMap each id is also the CID.
    const std::u32string text = WithoutLineBreaks(TppPDFFontUtils::Utf8ToUtf32(utf8));
    result += '<';
    // With glyph input, the text's code points already are glyph ids, so only their low 16 bits
    // are written.
    if (glyphInput) {
        for (char32_t ch : text)
            AppendHex4(result, ch & 0xFFFF);
    } else if (FParams.Face &&
               (readingOrder == TReadingOrder::roRightToLeft || Shaper::HasRightToLeft(text))) {
        for (const TShapedRun& run : Shaper::Shape(*FParams.Face, text, readingOrder))
            for (const TShapedGlyph& glyph : run.Glyphs)
                if (glyph.GlyphId != 0)
                    AppendHex4(result, glyph.GlyphId);
    } else if (FParams.Face) {
        for (uint16_t glyph : FParams.Face->GlyphIndices(text, TMissingGlyph::mgAsZero))
            if (glyph != 0)
                AppendHex4(result, glyph);
    }
    result += '>';
}

// Fills glyphs and, when asked, chars as parallel sequences: the glyph at each position stands for
// the character at the same position, which is the pairing the ToUnicode map needs.
void TppPDFFont::MapCharList(std::vector<uint16_t>& glyphs, std::u32string* chars) const {
    if (!FParams.Face)
        return;
    const FontFace& face = *FParams.Face;
    for (const std::u32string& entry : FCharList) {
        if (entry.size() == 1) {
            // A single character is first mapped through the face (MapChar) and then to its glyph;
            // a missing glyph or an id above 16 bits is skipped along with its character.
            const uint32_t glyph = face.GlyphIndex(face.MapChar(entry[0]));
            if (glyph == 0 || glyph > 0xFFFF)
                continue;
            glyphs.push_back(uint16_t(glyph));
            // A symbol font's code reads as the sign it shows.
            if (chars)
                *chars += face.MapChar(entry[0]);
            continue;
        }
        // A right-to-left run: its glyphs in visual order, each standing for the first
        // character of its cluster.
        for (const TShapedRun& run : Shaper::Shape(face, entry)) {
            for (const TShapedGlyph& glyph : run.Glyphs) {
                if (glyph.GlyphId == 0 || glyph.GlyphId > 0xFFFF)
                    continue;
                glyphs.push_back(uint16_t(glyph.GlyphId));
                if (chars)
                    *chars += glyph.Cluster < entry.size() ? entry[glyph.Cluster] : U' ';
            }
        }
    }
}

void TppPDFFont::SaveFont() {
    // SaveFont needs the output stream set beforehand; without it, it throws before writing
    // anything.
    if (!FOutputStream)
        throw EWriteError("Stream-Schreibfehler");
    TStream& stream = *FOutputStream;
    TCompanions& c = *FCompanions;
    auto line = [&stream](const std::string& text) { TppPDFUtils::WriteLine(stream, text); };
    auto ref = [](const TppPDFObject* object) {
        return TppPDFUtils::IntToStr(object->ReferenceNumber()) + " 0 R";
    };
    const std::string& name = FParams.FontName;
    const TTextMetric& metric = FParams.TextMetric;

    // The font dictionary.
    WriteObjectStart(stream);
    line("<< /Type /Font");
    switch (FParams.FontType) {
    case TppPDFFontType::pfType1:
        line("/Subtype /Type1");
        line("/Name /" + ResourceName());
        line("/BaseFont /" + name);
        line("/Encoding " + ref(c.Encoding));
        break;
    case TppPDFFontType::pfTrueType:
        line("/Subtype /TrueType");
        line("/Name /" + ResourceName());
        line("/BaseFont /" + name);
        // Codes of a simple font are single bytes, so the range stops at 255; the Widths array
        // below uses the same range. Example: tmFirstChar 32 and tmLastChar 65533 give 32–255, 224
        // widths.
        line("/FirstChar " + TppPDFUtils::IntToStr(std::min<int32_t>(metric.tmFirstChar, 255)));
        line("/LastChar " + TppPDFUtils::IntToStr(std::min<int32_t>(metric.tmLastChar, 255)));
        line("/FontDescriptor " + ref(c.Descriptor));
        line("/Widths " + ref(c.Widths));
        line("/Encoding " + ref(c.Encoding));
        break;
    case TppPDFFontType::pfType0:
        line("/Subtype /Type0");
        line("/BaseFont /" + name + "-WinCharSetFFFF");
        line("/Encoding /Identity-H");
        line("/DescendantFonts [" + ref(c.CIDFont) + "]");
        line("/ToUnicode " + ref(c.ToUnicode));
        break;
    case TppPDFFontType::pfCID:
        break;
    }
    line(">>");
    WriteObjectEnd(stream);

    std::vector<uint16_t> glyphs;
    std::u32string chars;

    // The ToUnicode map pairs each used glyph with the character it stands for, so text copied
    // from the PDF reads as the original.
    if (c.ToUnicode) {
        MapCharList(glyphs, &chars);
        const std::string cmap =
            TppPDFFontUtils::ToUnicodeCMap(c.ToUnicode->ReferenceNumber(), glyphs, chars);
        WriteStreamObject(stream, *c.ToUnicode, "<</Length ", {"/Filter /FlateDecode"},
                          std::vector<uint8_t>(cmap.begin(), cmap.end()), FParams.CompressionLevel);
    }

    if (c.CIDFont) {
        TppPDFFont& cid = *c.CIDFont;
        cid.WriteObjectStart(stream);
        line("<< /Type /Font");
        line("/Subtype /CIDFontType2");
        line("/BaseFont /" + name);
        line("/CIDSystemInfo <<");
        line("/Registry " + (cid.Encrypted() ? cid.HexString("Adobe") : "(Adobe)"));
        line("/Ordering " +
             (cid.Encrypted() ? cid.HexString("WinCharSetFFFF") : "(WinCharSetFFFF)"));
        line("/Supplement 0 >>");
        line("/FontDescriptor " + ref(c.Descriptor));
        line("/W " + ref(c.Widths));
        // DW gives 1000 units to any glyph the W array leaves out.
        line("/DW 1000");
        line("/CIDToGIDMap /Identity");
        line(">>");
        cid.WriteObjectEnd(stream);
    }

    if (c.Descriptor) {
        // The font program first: its glyph count sizes the CIDSet.
        std::vector<uint8_t> program;
        // Kept glyphs are those mapped from the character list plus those added directly; a subset
        // keeps just these. Subsetter errors are rethrown as print errors that name the font.
        if (c.FontFile && FParams.Face) {
            std::vector<uint16_t> keep;
            MapCharList(keep, nullptr);
            keep.insert(keep.end(), FGlyphList.begin(), FGlyphList.end());
            const std::span<const uint8_t> data = FParams.Face->FontData();
            if (GetUseSubset()) {
                const std::vector<uint32_t> keep32(keep.begin(), keep.end());
                try {
                    program =
                        FontSubsetter::Subset(data, unsigned(FParams.Face->FaceIndex()), keep32);
                } catch (const EKorvexError& error) {
                    throw EPrintError("Font subset error: " + FParams.Font.FName + ": " +
                                      error.what());
                }
            } else {
                program.assign(data.begin(), data.end());
            }
            // The glyph count is read from the written program, so a subset gives its reduced
            // count.
            c.FontFileGlyphCount = TppPDFFontUtils::MaxpGlyphCount(program);
        }

        c.Descriptor->WriteObjectStart(stream);
        line("<< /Type /FontDescriptor");
        line("/FontName /" + name);
        line("/Ascent " + TppPDFUtils::FormatReal(metric.tmAscent));
        line("/CapHeight " + TppPDFUtils::FormatReal(metric.tmAscent));
        line("/Descent " + TppPDFUtils::FormatReal(-metric.tmDescent));
        line("/Flags " + TppPDFUtils::IntToStr(TppPDFFontUtils::DescriptorFlags(metric)));
        line("/FontBBox [ " + TppPDFUtils::FormatReal(-250) + " " +
             TppPDFUtils::FormatReal(-metric.tmDescent) + " " +
             TppPDFUtils::FormatReal(metric.tmMaxCharWidth) + " " +
             TppPDFUtils::FormatReal(metric.tmAscent) + " ]");
        line("/ItalicAngle 0");
        line("/StemV 0");
        if (c.FontFile)
            line("/FontFile2 " + ref(c.FontFile));
        if (c.CIDSet)
            line("/CIDSet " + ref(c.CIDSet));
        line(">>");
        c.Descriptor->WriteObjectEnd(stream);

        if (c.FontFile)
            WriteStreamObject(stream, *c.FontFile, "<< /Filter /FlateDecode\r\n/Length ",
                              {"/Length1 " + TppPDFUtils::IntToStr(int64_t(program.size()))},
                              program, FParams.CompressionLevel);
        if (c.CIDSet) {
            // The sorted list stays sorted for the widths written next.
            std::sort(FCharList.begin(), FCharList.end());
            std::vector<uint16_t> used;
            MapCharList(used, nullptr);
            used.insert(used.end(), FGlyphList.begin(), FGlyphList.end());
            // The CIDSet marks the used glyphs within the glyph count of the written program.
            WriteStreamObject(
                stream, *c.CIDSet, "<</Length ", {"/Filter /FlateDecode"},
                TppPDFFontUtils::CIDSetBytes(c.FontFileGlyphCount, used, FParams.PDFA),
                FParams.CompressionLevel);
        }
    }

    if (c.Widths) {
        c.Widths->WriteObjectStart(stream);
        // A TrueType font gets one width per code from first to last, the width of that byte in
        // the font's code page, or 0 without a face.
        if (FParams.FontType == TppPDFFontType::pfTrueType) {
            line("[");
            std::string widths;
            const int32_t first = std::min<int32_t>(metric.tmFirstChar, 255);
            const int32_t last = std::min<int32_t>(metric.tmLastChar, 255);
            // Widths of the glyphs the encoding names: the code page of the font's Differences.
            const int32_t codePage =
                TppPDFFontUtils::SimpleFontCodePage(uint8_t(FParams.Font.FCharset));
            for (int32_t code = first; code <= last; ++code) {
                const int32_t width =
                    FParams.Face ? FParams.Face->AnsiCharWidth(uint8_t(code), codePage) : 0;
                widths += TppPDFUtils::FormatReal(width) + " ";
            }
            line(widths);
            line("]");
        } else {
            std::vector<uint16_t> used;
            MapCharList(used, nullptr);
            used.insert(used.end(), FGlyphList.begin(), FGlyphList.end());
            // The descendant font refers to this object whatever was used: without a glyph it
            // is an empty array.
            TppPDFUtils::WriteMem(stream, "[ ");
            // Each used glyph is written as "id [width]", so the array holds only the glyphs the
            // font's texts reached.
            for (uint16_t glyph : used)
                line(TppPDFUtils::IntToStr(glyph) + " [" +
                     TppPDFUtils::IntToStr(FParams.Face->GlyphWidth(glyph)) + "]");
            line("]");
        }
        c.Widths->WriteObjectEnd(stream);
    }

    if (c.Encoding) {
        c.Encoding->WriteObjectStart(stream);
        line("<< /Type /Encoding");
        // The standard symbol fonts keep their own encoding: under WinAnsiEncoding the codes
        // would name letters these fonts do not have.
        const bool standardSymbol = FParams.FontType == TppPDFFontType::pfType1 &&
                                    (name == "ZapfDingbats" || name == "Symbol");
        // All other encodings start from WinAnsiEncoding and list the charset's differences on top
        // of it.
        if (!standardSymbol)
            line("/BaseEncoding /WinAnsiEncoding");
        for (const std::string& difference : TppPDFFontUtils::DifferencesLines(
                 TppPDFFontUtils::EncodingCharset(uint8_t(FParams.Font.FCharset))))
            line(difference);
        line(">>");
        c.Encoding->WriteObjectEnd(stream);
    }
}

// Seeding from std::random_device gives subset tags that vary from run to run.
TppPDFFontManager::TppPDFFontManager() : FRandom(std::random_device{}()) {}

TppPDFFontManager::~TppPDFFontManager() = default;

// A linear search by raw name, the key under which CreateFont stores each variant; -1 when absent.
int32_t TppPDFFontManager::IndexOf(std::string_view rawName) const {
    for (size_t i = 0; i < FFonts.size(); ++i)
        if (FFonts[i]->RawFontName() == rawName)
            return int32_t(i);
    return -1;
}

TppPDFFont* TppPDFFontManager::GetFontForName(std::string_view rawName) const {
    const int32_t index = IndexOf(rawName);
    return index < 0 ? nullptr : FFonts[size_t(index)];
}

std::string TppPDFFontManager::GetSubNameForFontName(std::string_view rawName) const {
    const TppPDFFont* font = GetFontForName(rawName);
    return font ? font->FontName() : std::string();
}

void TppPDFFontManager::AddFont(TppPDFFont& font) {
    // The manager only lists fonts; the xref that registered them owns them.
    FFonts.push_back(&font);
}

void TppPDFFontManager::Clear() {
    FFonts.clear();
    FUnicodeFontList.clear();
    FSelections.clear();
    // FLastKey and FLastSelection point into FSelections, so they are cleared along with it.
    FLastKey = nullptr;
    FLastSelection = nullptr;
}

void TppPDFFontManager::SaveFonts() {
    for (TppPDFFont* font : FFonts)
        font->SaveFont();
}

std::string TppPDFFontManager::NewSubsetTag() {
    return TppPDFFontUtils::SubsetTag(FRandom);
}

TppPDFFont& TppPDFFontManager::AddType1Font(std::string_view name, TppPDFXref& xref) {
    // A font already registered under the name is returned instead of a second one; a new standard
    // Type1 font carries no metrics, face or embedding.
    if (TppPDFFont* existing = GetFontForName(name))
        return *existing;
    TppPDFFont::TParams params;
    params.Font.FName = std::string(name);
    params.FontType = TppPDFFontType::pfType1;
    params.FontName = std::string(name);
    params.RawFontName = std::string(name);
    return RegisterFont(params, xref);
}

TppPDFFont& TppPDFFontManager::RegisterFont(const TppPDFFont::TParams& params, TppPDFXref& xref) {
    // The font enters the xref before its companions, so its object number precedes theirs.
    TppPDFFont& font = xref.Add(std::make_unique<TppPDFFont>(params));
    font.RegisterCompanions(xref);
    AddFont(font);
    return font;
}

bool TppPDFFontManager::IsUnicodeFont(const std::string& face, const FontFace& metricFace) {
    // A face covering more than 255 code points counts as Unicode; only positive answers are
    // remembered, by uppercase name, so a negative one is worked out again on the next call.
    if (std::find(FUnicodeFontList.begin(), FUnicodeFontList.end(), Upper(face)) !=
        FUnicodeFontList.end())
        return true;
    if (metricFace.UnicodeCoverageCount() > 255) {
        FUnicodeFontList.push_back(Upper(face));
        return true;
    }
    return false;
}

std::string TppPDFFontManager::SubsetFontName(const std::string& rawName,
                                              const TppPDFFont* existing) {
    // An existing font keeps its name; otherwise tags are drawn until the tagged name matches no
    // registered font.
    if (existing)
        return existing->FontName();
    std::string pdfName;
    do {
        pdfName = NewSubsetTag() + "+" + rawName;
    } while (std::any_of(FFonts.begin(), FFonts.end(),
                         [&pdfName](const TppPDFFont* f) { return f->FontName() == pdfName; }));
    return pdfName;
}

TppPDFFontSelection TppPDFFontManager::CreateFont(const TppFont& font, std::string_view text,
                                                  const TppPDFSettings& settings,
                                                  TppPDFXref& xref) {
    const bool unicodeEncoding = settings.FontEncoding() == TppFontEncoding::feUnicode;
    // A text that the code page of its simple font cannot carry (a Polish or Cyrillic name
    // in an ANSI font) would lose its characters; it goes through the Unicode path instead,
    // as a composite font of its own, while the texts that fit keep the simple font.
    const bool ansiOverflow =
        !unicodeEncoding &&
        !FitsSimpleFont(font, settings.PDFA() ? uint8_t(ANSI_CHARSET) : uint8_t(font.FCharset),
                        text);
    const bool unicodePath = unicodeEncoding || ansiOverflow;
    const int32_t keyStyle = font.FStyle & (fsBold | fsItalic);
    // The most recent simple selection is checked before the map lookup. Selections on the Unicode
    // path are never cached, because their face and kind depend on the text.
    if (!unicodePath && FLastKey && std::get<0>(*FLastKey) == font.FName &&
        std::get<1>(*FLastKey) == keyStyle && std::get<2>(*FLastKey) == int32_t(font.FSize) &&
        std::get<3>(*FLastKey) == int32_t(font.FCharset))
        return *FLastSelection;
    // Only the bold and italic bits are part of the key, so underline and strikeout share a
    // selection.
    const TSelectionKey key(font.FName, keyStyle, int32_t(font.FSize), int32_t(font.FCharset));
    if (!unicodePath) {
        const auto cached = FSelections.find(key);
        if (cached != FSelections.end()) {
            FLastKey = &cached->first;
            FLastSelection = &cached->second;
            return cached->second;
        }
    }
    TppFont current;
    current.Assign(font);
    const int32_t requestedStyle = font.FStyle;
    // Forcing a face to ASCII is a choice under Unicode encoding; it never costs characters.
    const bool forceAscii = unicodeEncoding && ContainsName(settings.ForceAsciiFonts(), font.FName);
    // Only a TrueType face can be embedded for the composite font.
    if (ansiOverflow)
        current.FName = TppPDFFontUtils::TrueTypeEquivalent(current.FName);
    if (unicodePath && !forceAscii)
        ChooseFaceForText(current, text);

    // A Windows symbol font is not installed here: viewers would draw its codes as letters of
    // some substitute ("þ" for a checked box). Its text is written as glyph ids of the face
    // that stands in for it, embedded as a subset, with a ToUnicode map to the signs.
    const bool symbolFace =
        FontFace::Get(LogFontOf(current, -1000))->Location().SymbolFont != TSymbolFont::sfNone;

    // A style that no installed face has is drawn synthetically from the regular face.
    const int32_t embedOptions = settings.EmbedFontOptions();
    // Whether the face will be embedded is worked out before the font kind, because only then can
    // a missing bold or italic face be dropped; standard fonts are left as requested.
    const bool embedsFace =
        symbolFace || (unicodePath && !forceAscii) || (embedOptions & efAllFonts) ||
        ((embedOptions & efFontList) && ContainsName(settings.EmbedFontList(), current.FName));
    const bool wantsBold = (requestedStyle & fsBold) != 0;
    const bool wantsItalic = (requestedStyle & fsItalic) != 0;
    if (embedsFace && !TppPDFFontUtils::IsStandardFont(current.FName) && (wantsBold || wantsItalic))
        DropUninstalledStyles(current, wantsBold, wantsItalic);

    // Metrics: at height -1000 for the font objects, at the text's size for the canvas.
    const std::shared_ptr<const FontFace> metricFace = FontFace::Get(LogFontOf(current, -1000));
    // The point size becomes a negative pixel height at the reference resolution: size ×
    // resolution / 72, rounded. A size that rounds to 0 is asked for at height -1.
    const int32_t pixelHeight =
        -RoundToInt32(std::abs(double(current.FSize)) * kPDFReferenceResolution / 72.0);
    const std::shared_ptr<const FontFace> sizeFace = FontFace::Get(
        LogFontOf(current, pixelHeight == 0 ? -1 : pixelHeight), kPDFReferenceResolution);
    TTextMetric metric = metricFace->TextMetric();

    // Kind.
    const bool isUnicode =
        symbolFace || ansiOverflow ||
        (unicodeEncoding && !forceAscii && IsUnicodeFont(current.FName, *metricFace));
    const TppPDFFontType fontType = FontTypeOf(current.FName, metric, *metricFace, isUnicode);
    const bool isEmbedded = IsEmbeddedFont(fontType, settings, current.FName);
    // Symbol faces are always subset; other faces only when the embed options ask for it.
    const bool useSubset = symbolFace || (embedOptions & efUseSubset) != 0;

    // Name.
    const std::string rawName = TppPDFFontUtils::ProcessFontName(
        current.FName, (current.FStyle & fsBold) != 0, (current.FStyle & fsItalic) != 0,
        fontType == TppPDFFontType::pfType0 || fontType == TppPDFFontType::pfTrueType);
    // The composite stand-in of a simple font is a font of its own beside it, and so is a
    // simple font of another character set: its codes name other glyphs (Turkish 240 is ğ,
    // not ð), so it cannot share the font of the face's ANSI texts.
    const uint8_t simpleCharset =
        settings.PDFA() ? uint8_t(ANSI_CHARSET) : uint8_t(current.FCharset);
    // Only a simple, non-symbol font whose code page is not 1252 needs a variant per character
    // set.
    const bool otherCodePage = fontType != TppPDFFontType::pfType0 && !symbolFace &&
                               current.FCharset != SYMBOL_CHARSET &&
                               TppPDFFontUtils::SimpleFontCodePage(simpleCharset) != 1252;
    std::string fontKey = rawName;
    if (ansiOverflow)
        fontKey += kAnsiOverflowKeySuffix;
    else if (otherCodePage)
        fontKey += "#" + std::to_string(int(simpleCharset));
    TppPDFFont* existing = GetFontForName(fontKey);
    // Only an embedded subset gets a tagged name; an existing font keeps the name it was
    // registered with.
    const std::string pdfName =
        useSubset && isEmbedded ? SubsetFontName(rawName, existing) : rawName;

    if (!existing) {
        TppPDFFont::TParams params;
        params.Font.Assign(current);
        // Under PDF/A the font object is written as ANSI, matching the charset that FitsSimpleFont
        // and the key used.
        if (settings.PDFA())
            params.Font.FCharset = ANSI_CHARSET;
        params.FontType = fontType;
        params.FontName = pdfName;
        // The resource name tells the variants of one base font apart on a page.
        if (otherCodePage && pdfName == rawName)
            params.ResourceName = pdfName + "_" + std::to_string(int(simpleCharset));
        params.RawFontName = fontKey;
        params.TextMetric = metric;
        params.IsEmbedded = isEmbedded;
        params.UseSubset = useSubset;
        params.CompressionLevel = settings.CompressionLevel();
        params.PDFA = settings.PDFA();
        params.Face = metricFace;
        existing = &RegisterFont(params, xref);
    }

    TppPDFFontSelection selection;
    selection.FontName = existing->ResourceName();
    selection.Font = existing;
    // A style counts as synthetic when it was requested but dropped from the face.
    selection.SyntheticBold = wantsBold && (current.FStyle & fsBold) == 0;
    selection.SyntheticItalic = wantsItalic && (current.FStyle & fsItalic) == 0;
    // The text height is the ascent at the text's size, converted from pixels at the reference
    // resolution to points.
    selection.TextHeight = double(sizeFace->TextMetric().tmAscent) / kPDFReferenceResolution * 72.0;
    selection.Face = sizeFace;
    if (!unicodePath) {
        // Only simple selections are stored; pointers to entries of the std::map stay valid when
        // later entries are inserted.
        const auto stored = FSelections.insert_or_assign(key, selection).first;
        FLastKey = &stored->first;
        FLastSelection = &stored->second;
    }
    return selection;
}

} // namespace korvex
