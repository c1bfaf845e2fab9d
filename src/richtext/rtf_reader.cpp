/*
 * Parses RTF bytes into a TRichDocument with a stack of group states: each opening brace copies
 * the top state, and each closing brace pops it and finishes whatever the closed group was
 * collecting, such as a font entry, picture, label or numbering. Control words are dispatched by
 * the current destination, so the same word can be a table setting, a picture setting or text
 * formatting. Bytes from \'hh escapes and non-ASCII characters gather in FBytes and are decoded by
 * code page only when flushed. Every other kind of text input flushes first, so order holds.
 * Limits from TRtfLimits are enforced by throwing ERichTextError, which ends the read with no
 * partial document.
 */
#include "richtext/rtf_reader.h"

#include "platform/core/text.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvex {

namespace {

constexpr int32_t kSymbolCodePage = 42;

// Maps an RTF font charset to a Windows code page. Charset 1 and any charset not listed give the
// document's code page, so charset 204 gives 1251 while charset 5 gives whatever \ansicpg set.
int32_t CodePageOfCharset(int32_t charset, int32_t documentCodePage) {
    switch (charset) {
    case 0:
        return 1252;
    case 1:
        return documentCodePage;
    case 2:
        return kSymbolCodePage;
    case 77:
        return 10000;
    case 128:
        return 932;
    case 129:
        return 949;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 255:
        return 437;
    default:
        return documentCodePage;
    }
}

// Bytes of a Windows code page to UTF-16. Code page 1252 and the symbol fonts are converted
// here; the others through iconv, with U+FFFD for what it cannot convert.
std::u16string DecodeBytes(std::string_view bytes, int32_t codePage) {
    std::u16string out;
    // Symbol fonts keep control bytes as they are and move every other byte into the private-use
    // block at U+F000, so byte 0x41 becomes U+F041.
    if (codePage == kSymbolCodePage) {
        for (unsigned char b : bytes)
            out.push_back(b < 0x20 ? char16_t(b) : char16_t(0xF000 + b));
        return out;
    }
    // A zero or negative code page is read as 1252, as is any code page iconv cannot open below.
    if (codePage == 1252 || codePage <= 0)
        return Utf8ToUtf16(Cp1252ToUtf8(bytes));
    const std::string name = codePage == 10000 ? "MACINTOSH" : "CP" + std::to_string(codePage);
    iconv_t cd = iconv_open("UTF-16LE", name.c_str());
    if (cd == iconv_t(-1))
        return Utf8ToUtf16(Cp1252ToUtf8(bytes));
    std::string input(bytes);
    // Four output bytes per input byte plus slack. The loop still stops on E2BIG or when fewer
    // than two bytes of room remain.
    std::string output(input.size() * 4 + 8, '\0');
    char* in = input.data();
    size_t inLeft = input.size();
    char* o = output.data();
    size_t outLeft = output.size();
    // A call that does not fail has consumed all remaining input, so it ends the loop.
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &o, &outLeft) != size_t(-1))
            break;
        if (errno == E2BIG || outLeft < 2)
            break;
        // An invalid or incomplete byte: one replacement character, then go on.
        *o++ = char(0xFD);
        *o++ = char(0xFF);
        outLeft -= 2;
        ++in;
        --inLeft;
    }
    iconv_close(cd);
    const size_t produced = output.size() - outLeft;
    // The output is UTF-16LE, so each pair of bytes forms one unit, low byte first. An odd
    // trailing byte is dropped.
    for (size_t i = 0; i + 1 < produced; i += 2)
        out.push_back(char16_t(uint8_t(output[i]) | uint8_t(output[i + 1]) << 8));
    return out;
}

// Where the text of the current group goes. dSkip discards everything until the group that set it
// closes.
enum class TDestination : uint8_t {
    dText,
    dSkip,
    dFontTable,
    dFontEntry,
    dColorTable,
    dPicture,
    dLabel,       // \pntext, \listtext: the bullet or number of the paragraph
    dNumbering,   // \pn: numbering settings
    dNumberText,  // \pntxtb inside \pn: text before the number
    dNumberAfter, // \pntxta inside \pn: text after the number
};

// Formatting and reading state of one brace group. It is copied into each new group, so inner
// groups inherit it and changes inside them vanish when they close.
struct TGroupState {
    TDestination Destination = TDestination::dText;
    TRichCharFormat Char;
    TRichParaFormat Para;
    // -1 until a font has been applied in this group or an outer one.
    int32_t FontIndex = -1;
    int32_t UnicodeSkip = 1;
    // Code page for \'hh and high bytes, taken from the font's charset or from \ansicpg.
    int32_t CodePage = 1252;
};

struct TFontEntry {
    std::string Name;
    int32_t CharSet = 0;
    // Pitch-and-family byte, set by \froman through \fdecor.
    uint8_t Family = 0;
};

class RtfReader {
public:
    RtfReader(std::string_view data, const TRtfLimits& limits) : FData(data), FLimits(limits) {}

    TRichDocument Read();

private:
    // Every limit or syntax failure ends the whole read through this exception.
    [[noreturn]] static void Fail(const std::string& reason) { throw ERichTextError(reason); }

    TGroupState& State() { return FStack.back(); }
    std::string PictureTooLarge() const {
        return "Ein Bild in den RTF-Daten ist größer als " +
               std::to_string(FLimits.MaxPictureBytes) + " Bytes.";
    }
    void PushGroup();
    void PopGroup();
    void ControlWord(std::string_view word, bool hasParameter, int32_t parameter);
    void ControlSymbol(char symbol);
    void Character(char c);
    void Hex(uint8_t value);
    void Unicode(int32_t value);
    void FlushBytes();
    void AddText(std::u16string_view text);
    void EndParagraph();
    void ApplyFont(int32_t index);
    uint32_t ColorAt(int32_t index) const;
    void PictureEnd(TGroupState& closing);
    void FontEntryEnd();
    void CheckLength(size_t more);

    std::string_view FData;
    TRtfLimits FLimits;
    size_t FPos = 0;
    std::vector<TGroupState> FStack;
    TRichDocument FDocument;
    // Keyed by the \f number written in the table, not by position.
    std::map<int32_t, TFontEntry> FFonts;
    // The font entry being read. FontEntryEnd stores it under FFontEntryIndex and clears it.
    TFontEntry FFontEntry;
    int32_t FFontEntryIndex = 0;
    std::vector<uint32_t> FColors;
    // Components of the colour entry being read. FColorSet tells an entry with components from a
    // bare ';', which becomes kAutoColor.
    std::array<int32_t, 3> FColor{0, 0, 0};
    bool FColorSet = false;
    int32_t FDefaultFont = 0;
    int32_t FDocumentCodePage = 1252;
    int32_t FSkipCount = 0; // characters still to skip after \uN
    std::string FBytes;     // \'hh bytes not yet decoded
    // Code page the pending FBytes are to be decoded with.
    int32_t FBytesCodePage = 1252;
    // Alignment of the next \tx or \tb stop. It returns to left after each stop.
    TTabKind FNextTabKind = TTabKind::tkLeft;
    std::u16string FLabel;
    std::u16string FNumberBefore, FNumberAfter;
    bool FNumberBullet = false;
    int32_t FNumberStyle = 0; // 0 none, 1 decimal
    // Last number given to a generated label. It carries over from paragraph to paragraph.
    int32_t FNumberCounter = 0;
    // Right cell edges of the current table row from \cellx. \trowd clears them.
    std::vector<int32_t> FRowEdges;
    bool FRowBorders = false;
    int32_t FRowLeft = 0;
    // Picture being read.
    TRichPicture FPicture;
    std::vector<uint8_t> FPictureBytes;
    // A hex digit waiting for its partner, or -1 when none is pending.
    int32_t FPictureHalfByte = -1;
    int32_t FPicW = 0, FPicH = 0, FPicScaleX = 100, FPicScaleY = 100;
};

// Called with the count of characters about to be added, so the limit is checked before it would
// be passed.
void RtfReader::CheckLength(size_t more) {
    if (size_t(FDocument.TextLength()) + more > FLimits.MaxTextLength)
        Fail("Der RTF-Text ist länger als " + std::to_string(FLimits.MaxTextLength) + " Zeichen.");
}

void RtfReader::PushGroup() {
    // Checked before the push, so the stack can hold one state more than MaxDepth.
    if (int32_t(FStack.size()) > FLimits.MaxDepth)
        Fail("Die RTF-Gruppen sind tiefer als " + std::to_string(FLimits.MaxDepth) +
             " Ebenen verschachtelt.");
    // Pending bytes are decoded under the outer group's destination and format before the new
    // group can change them.
    FlushBytes();
    FStack.push_back(FStack.back());
    FSkipCount = 0;
}

void RtfReader::PopGroup() {
    // Flushing before the pop sends pending bytes to the closing group's destination.
    FlushBytes();
    FSkipCount = 0;
    TGroupState closing = FStack.back();
    FStack.pop_back();
    const TDestination outer = FStack.back().Destination;
    // A font table that closes back into text also finishes its last entry. If the text has no
    // font yet, the \deff font is applied now that the table exists; for example, {\fonttbl{\f0
    // Arial;}} with \deff0 makes Arial the text font.
    if ((closing.Destination == TDestination::dFontEntry ||
         closing.Destination == TDestination::dFontTable) &&
        outer == TDestination::dText) {
        FontEntryEnd();
        if (FStack.back().FontIndex < 0)
            ApplyFont(FDefaultFont);
    } else if (closing.Destination == TDestination::dFontEntry ||
               (closing.Destination == TDestination::dFontTable &&
                outer == TDestination::dFontTable))
        FontEntryEnd();
    else if (closing.Destination == TDestination::dPicture && outer != TDestination::dPicture)
        PictureEnd(closing);
    else if (closing.Destination == TDestination::dLabel && outer != TDestination::dLabel) {
        // The closing group's state is discarded, so the collected label and the format it was
        // written in are copied into the enclosing paragraph state.
        FStack.back().Para.Label = FLabel;
        FStack.back().Para.LabelFormat = closing.Char;
    } else if (closing.Destination == TDestination::dNumbering &&
               outer != TDestination::dNumbering && outer != TDestination::dNumberText &&
               outer != TDestination::dNumberAfter) {
        // \pn without a \pntext of its own: the label is built from its settings.
        TRichParaFormat& para = FStack.back().Para;
        // A label already set by \pntext takes precedence over one built from the settings.
        if (para.Label.empty()) {
            if (FNumberBullet)
                para.Label = FNumberBefore.empty() ? std::u16string(1, u'\u2022') : FNumberBefore;
            else if (FNumberStyle > 0)
                para.Label =
                    FNumberBefore + Utf8ToUtf16(std::to_string(++FNumberCounter)) + FNumberAfter;
            // A tab separates the label from the paragraph text. With \pndec, \pnstart3 and
            // \pntxta . the label becomes "3." followed by a tab.
            if (!para.Label.empty()) {
                para.Label += kTab;
                para.LabelFormat = closing.Char;
            }
        }
    }
}

void RtfReader::FontEntryEnd() {
    // Skips an entry with neither name nor charset, such as an empty group in the table.
    if (FFontEntry.Name.empty() && FFontEntry.CharSet == 0)
        return;
    std::string name = FFontEntry.Name;
    // Trailing separators are trimmed, so "Arial; " becomes "Arial".
    while (!name.empty() && (name.back() == ';' || name.back() == ' '))
        name.pop_back();
    // Redefining an index already present is allowed at the limit; only a new index beyond it
    // fails.
    if (int32_t(FFonts.size()) >= FLimits.MaxTableEntries && !FFonts.contains(FFontEntryIndex))
        Fail("Die RTF-Schrifttabelle hat mehr als " + std::to_string(FLimits.MaxTableEntries) +
             " Einträge.");
    FFonts[FFontEntryIndex] = {name, FFontEntry.CharSet, FFontEntry.Family};
    FFontEntry = {};
}

void RtfReader::PictureEnd(TGroupState& closing) {
    // A picture with no recognised format or no data adds nothing to the document.
    if (FPicture.Kind.empty() || FPictureBytes.empty())
        return;
    // Size: the goal size in twips, scaled; metafiles without one give \picw/\pich in
    // hundredths of a millimetre, bitmaps in pixels (taken at 96 per inch).
    int32_t w = FPicture.Width, h = FPicture.Height;
    if (w <= 0 || h <= 0) {
        const bool meta = FPicture.Kind == "emf" || FPicture.Kind == "wmf";
        // A metafile with \picw2540 (one inch in hundredths of a millimetre) gives 1440 twips; a
        // bitmap 100 pixels wide gives 1500.
        w = meta ? int32_t(int64_t(FPicW) * 1440 / 2540) : FPicW * 15;
        h = meta ? int32_t(int64_t(FPicH) * 1440 / 2540) : FPicH * 15;
    }
    // \picscalex and \picscaley arrive unclamped; here the scale is held to 1 to 1000 percent and
    // the result to 1 to 31680 twips, so a 2000-twip goal at \picscalex50 becomes 1000.
    w = int32_t(std::clamp<int64_t>(int64_t(w) * std::clamp(FPicScaleX, 1, 1000) / 100, 1, 31680));
    h = int32_t(std::clamp<int64_t>(int64_t(h) * std::clamp(FPicScaleY, 1, 1000) / 100, 1, 31680));
    FPicture.Width = w;
    FPicture.Height = h;
    FPicture.Data = std::move(FPictureBytes);
    // The picture takes one character of text, so it counts toward the length limit.
    CheckLength(1);
    FDocument.AddPicture(std::move(FPicture), closing.Char);
    FPicture = {};
    FPictureBytes.clear();
}

uint32_t RtfReader::ColorAt(int32_t index) const {
    // Index 0 and any index past the table give kAutoColor.
    if (index <= 0 || index >= int32_t(FColors.size()))
        return kAutoColor;
    return FColors[size_t(index)];
}

void RtfReader::ApplyFont(int32_t index) {
    TGroupState& s = State();
    s.FontIndex = index;
    auto it = FFonts.find(index);
    // An unknown font index changes only the code page, to the document's; the character format
    // keeps its font.
    if (it == FFonts.end()) {
        s.CodePage = FDocumentCodePage;
        return;
    }
    // An entry without a name keeps the current font name but still sets charset and family.
    if (!it->second.Name.empty())
        s.Char.FontName = it->second.Name;
    s.Char.CharSet = uint8_t(it->second.CharSet);
    s.Char.PitchAndFamily = it->second.Family;
    s.CodePage = CodePageOfCharset(it->second.CharSet, FDocumentCodePage);
}

void RtfReader::FlushBytes() {
    if (FBytes.empty())
        return;
    // The pending bytes decode as one run, so multi-byte sequences of double-byte code pages stay
    // together.
    std::u16string text = DecodeBytes(FBytes, FBytesCodePage);
    FBytes.clear();
    AddText(text);
}

// Routes text by destination to the document, the label, the number's before or after text, or the
// font name. Other destinations drop it.
void RtfReader::AddText(std::u16string_view text) {
    TGroupState& s = State();
    switch (s.Destination) {
    case TDestination::dText:
        CheckLength(text.size());
        FDocument.Append(text, s.Char);
        break;
    case TDestination::dLabel:
        FLabel.append(text);
        break;
    case TDestination::dNumberText:
        FNumberBefore.append(text);
        break;
    case TDestination::dNumberAfter:
        FNumberAfter.append(text);
        break;
    case TDestination::dFontEntry:
    case TDestination::dFontTable:
        // The name stops growing once it reaches 256 bytes, though the last append may pass that.
        if (FFontEntry.Name.size() < 256)
            FFontEntry.Name += Utf16ToUtf8(text);
        break;
    default:
        break;
    }
}

void RtfReader::Hex(uint8_t value) {
    if (FSkipCount > 0) {
        --FSkipCount;
        return;
    }
    // A change of code page in the middle of a run flushes first, so each run decodes with its own
    // code page.
    if (!FBytes.empty() && FBytesCodePage != State().CodePage)
        FlushBytes();
    FBytesCodePage = State().CodePage;
    FBytes.push_back(char(value));
}

void RtfReader::Unicode(int32_t value) {
    FlushBytes();
    if (value < 0)
        value += 65536;
    const char16_t c = char16_t(std::clamp(value, 0, 0xFFFF));
    AddText(std::u16string_view(&c, 1));
    FSkipCount = State().UnicodeSkip;
}

void RtfReader::Character(char c) {
    // Line ends in RTF source are not text, and they do not count as skipped fallback characters.
    if (c == '\r' || c == '\n')
        return;
    if (FSkipCount > 0) {
        --FSkipCount;
        return;
    }
    const TDestination d = State().Destination;
    if (d == TDestination::dPicture) {
        // Picture data is hex text: two digits make one byte, and any other character is ignored.
        int32_t v = -1;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        if (v < 0)
            return;
        if (FPictureHalfByte < 0) {
            FPictureHalfByte = v;
        } else {
            if (FPictureBytes.size() >= FLimits.MaxPictureBytes)
                Fail(PictureTooLarge());
            FPictureBytes.push_back(uint8_t(FPictureHalfByte << 4 | v));
            FPictureHalfByte = -1;
        }
        return;
    }
    if (d == TDestination::dColorTable) {
        // A ';' closes a colour entry. Components pack as red | green << 8 | blue << 16, so
        // \red255 alone gives 0x0000FF.
        if (c == ';') {
            if (int32_t(FColors.size()) >= FLimits.MaxTableEntries)
                Fail("Die RTF-Farbtabelle hat mehr als " + std::to_string(FLimits.MaxTableEntries) +
                     " Einträge.");
            FColors.push_back(FColorSet ? uint32_t(FColor[0] | FColor[1] << 8 | FColor[2] << 16)
                                        : kAutoColor);
            FColor = {0, 0, 0};
            FColorSet = false;
        }
        return;
    }
    if (d == TDestination::dSkip || d == TDestination::dNumbering)
        return;
    // Bytes from 0x80 up are code-page bytes, like \'hh escapes, and take the same decoding path.
    if (static_cast<unsigned char>(c) >= 0x80) {
        Hex(uint8_t(c));
        return;
    }
    // Plain ASCII is added directly, after any pending bytes so the order holds.
    FlushBytes();
    const char16_t u = char16_t(static_cast<unsigned char>(c));
    AddText(std::u16string_view(&u, 1));
}

void RtfReader::EndParagraph() {
    FlushBytes();
    TGroupState& s = State();
    // Paragraph marks outside the document text are ignored.
    if (s.Destination != TDestination::dText)
        return;
    CheckLength(1);
    TRichParaFormat para = s.Para;
    FDocument.EndParagraph(s.Char, para);
    // The label and a page break belong only to the paragraph just ended. The other paragraph
    // settings stay until \pard.
    s.Para.Label.clear();
    s.Para.PageBreakBefore = false;
}

void RtfReader::ControlSymbol(char symbol) {
    auto put = [this](char16_t c) {
        FlushBytes();
        if (FSkipCount > 0) {
            --FSkipCount;
            return;
        }
        AddText(std::u16string_view(&c, 1));
    };
    switch (symbol) {
    case '\\':
    case '{':
    case '}':
        put(char16_t(symbol));
        break;
    case '~':
        // \~ is a non-breaking space and \_ a non-breaking hyphen.
        put(u'\u00A0');
        break;
    case '_':
        put(u'\u2011');
        break;
    case '-':
        break; // optional hyphen: not shown
    case '\r':
    // A backslash before a raw line end is a paragraph mark.
    case '\n':
        EndParagraph();
        break;
    case '*':
        break; // handled where the group opens
    default:
        break;
    }
}

// Lengths that are used in layout are kept within 22 inches either way.
int32_t Twips(int32_t value) {
    // 31680 twips are 22 inches.
    return std::clamp(value, -31680, 31680);
}

void RtfReader::ControlWord(std::string_view w, bool hasParameter, int32_t p) {
    TGroupState& s = State();
    // A word without a parameter or with a nonzero one switches on, so \b gives true and \b0
    // false.
    const bool on = !hasParameter || p != 0;

    // Destinations.
    static const std::map<std::string_view, TDestination, std::less<>> kDestinations = {
        {"fonttbl", TDestination::dFontTable},
        {"colortbl", TDestination::dColorTable},
        {"stylesheet", TDestination::dSkip},
        {"info", TDestination::dSkip},
        {"header", TDestination::dSkip},
        {"headerl", TDestination::dSkip},
        {"headerr", TDestination::dSkip},
        {"headerf", TDestination::dSkip},
        {"footer", TDestination::dSkip},
        {"footerl", TDestination::dSkip},
        {"footerr", TDestination::dSkip},
        {"footerf", TDestination::dSkip},
        {"footnote", TDestination::dSkip},
        {"annotation", TDestination::dSkip},
        {"fldinst", TDestination::dSkip},
        {"listtable", TDestination::dSkip},
        {"listoverridetable", TDestination::dSkip},
        {"revtbl", TDestination::dSkip},
        {"filetbl", TDestination::dSkip},
        {"nonshppict", TDestination::dSkip},
        {"objdata", TDestination::dSkip},
        {"xe", TDestination::dSkip},
        {"tc", TDestination::dSkip},
        {"pict", TDestination::dPicture},
        {"pntext", TDestination::dLabel},
        {"listtext", TDestination::dLabel},
        {"pn", TDestination::dNumbering},
        {"pntxtb", TDestination::dNumberText},
        {"pntxta", TDestination::dNumberAfter},
    };
    // A destination word changes the current group, normally one just opened by '{', so the change
    // ends when that group closes. Inside a skipped group it changes nothing.
    if (auto it = kDestinations.find(w); it != kDestinations.end()) {
        FlushBytes();
        if (s.Destination == TDestination::dSkip)
            return;
        s.Destination = it->second;
        switch (it->second) {
        case TDestination::dPicture:
            // Picture settings start fresh for each \pict, so one picture's size or scale does not
            // carry into the next.
            FPicture = {};
            FPictureBytes.clear();
            FPictureHalfByte = -1;
            FPicW = FPicH = 0;
            FPicScaleX = FPicScaleY = 100;
            break;
        case TDestination::dLabel:
            FLabel.clear();
            break;
        case TDestination::dNumbering:
            FNumberBefore.clear();
            FNumberAfter.clear();
            FNumberBullet = false;
            FNumberStyle = 0;
            break;
        case TDestination::dNumberText:
            FNumberBefore.clear();
            break;
        case TDestination::dNumberAfter:
            FNumberAfter.clear();
            break;
        default:
            break;
        }
        return;
    }

    if (s.Destination == TDestination::dSkip)
        return;
    if (FSkipCount > 0 && w != "u") {
        --FSkipCount;
        return;
    }

    if (s.Destination == TDestination::dFontTable || s.Destination == TDestination::dFontEntry) {
        // \f starts a new entry: the previous one is stored before its index is replaced.
        if (w == "f") {
            FontEntryEnd();
            FFontEntryIndex = p;
            s.Destination = TDestination::dFontEntry;
        } else if (w == "fcharset") {
            FFontEntry.CharSet = std::clamp(p, 0, 255);
            // The charset also sets the group's code page, so \'hh bytes in the font name decode
            // in that charset.
            s.CodePage = CodePageOfCharset(FFontEntry.CharSet, FDocumentCodePage);
        } else if (w == "froman") {
            FFontEntry.Family = 0x10;
        } else if (w == "fswiss") {
            FFontEntry.Family = 0x20;
        } else if (w == "fmodern") {
            FFontEntry.Family = 0x30;
        } else if (w == "fscript") {
            FFontEntry.Family = 0x40;
        } else if (w == "fdecor") {
            FFontEntry.Family = 0x50;
        } else if (w == "u") {
            Unicode(p);
        }
        return;
    }
    if (s.Destination == TDestination::dColorTable) {
        if (w == "red" || w == "green" || w == "blue") {
            FColor[w == "red" ? 0 : w == "green" ? 1 : 2] = std::clamp(p, 0, 255);
            FColorSet = true;
        }
        return;
    }
    if (s.Destination == TDestination::dPicture) {
        if (w == "pngblip")
            FPicture.Kind = "png";
        else if (w == "jpegblip")
            FPicture.Kind = "jpeg";
        else if (w == "emfblip")
            FPicture.Kind = "emf";
        else if (w == "wmetafile")
            FPicture.Kind = "wmf";
        else if (w == "dibitmap")
            FPicture.Kind = "dib";
        else if (w == "picwgoal")
            FPicture.Width = Twips(p);
        else if (w == "pichgoal")
            FPicture.Height = Twips(p);
        else if (w == "picw")
            FPicW = std::clamp(p, 0, 100000);
        else if (w == "pich")
            FPicH = std::clamp(p, 0, 100000);
        else if (w == "picscalex")
            FPicScaleX = p;
        else if (w == "picscaley")
            FPicScaleY = p;
        return;
    }
    if (s.Destination == TDestination::dNumbering || s.Destination == TDestination::dNumberText ||
        s.Destination == TDestination::dNumberAfter) {
        // \pnstart sets the counter one below its value because each generated label increments it
        // before use.
        if (w == "pnlvlblt")
            FNumberBullet = true;
        else if (w == "pndec" || w == "pnlvlbody")
            FNumberStyle = 1;
        else if (w == "pnstart")
            FNumberCounter = std::clamp(p, 1, 100000) - 1;
        else if (w == "pnf")
            ApplyFont(p);
        else if (w == "u")
            Unicode(p);
        return;
    }

    // Text: special characters.
    auto put = [this](char16_t c) {
        FlushBytes();
        AddText(std::u16string_view(&c, 1));
    };
    // \sect is taken as a plain paragraph end.
    if (w == "par" || w == "sect") {
        EndParagraph();
    } else if (w == "page") {
        EndParagraph();
        // Set after the paragraph has ended, so the page break applies to the next paragraph.
        State().Para.PageBreakBefore = true;
    } else if (w == "line") {
        put(kLineBreak);
    } else if (w == "tab") {
        put(kTab);
    } else if (w == "cell" || w == "nestcell") {
        put(kCellEnd);
    } else if (w == "row" || w == "nestrow") {
        // Pending text goes into the row before its settings are attached.
        FlushBytes();
        // The row's last cell mark becomes the row's paragraph end.
        s.Para.CellEdges = FRowEdges;
        s.Para.CellBorders = FRowBorders;
        s.Para.RowLeft = FRowLeft;
        EndParagraph();
        // Cell edges are cleared so that following paragraphs are not laid out as table rows.
        State().Para.CellEdges.clear();
    } else if (w == "u") {
        Unicode(p);
    } else if (w == "uc") {
        s.UnicodeSkip = std::clamp(p, 0, 10);
    } else if (w == "bullet") {
        put(u'\u2022');
    } else if (w == "emdash") {
        put(u'\u2014');
    } else if (w == "endash") {
        put(u'\u2013');
    } else if (w == "lquote") {
        put(u'\u2018');
    } else if (w == "rquote") {
        put(u'\u2019');
    } else if (w == "ldblquote") {
        put(u'\u201C');
    } else if (w == "rdblquote") {
        put(u'\u201D');
    } else if (w == "emspace" || w == "enspace" || w == "qmspace") {
        put(u' ');
    }
    // Document.
    else if (w == "ansicpg") {
        // A missing code page, or one outside 1 to 99999, falls back to 1252.
        FDocumentCodePage = p > 0 && p < 100000 ? p : 1252;
        s.CodePage = FDocumentCodePage;
    } else if (w == "deff") {
        FDefaultFont = p;
    } else if (w == "deftab") {
        FDocument.SetDefaultTab(std::clamp(p, 10, 31680));
    }
    // Character formatting.
    else if (w == "plain") {
        // Character formatting is reset and the \deff font applied again, so text after \plain
        // still has a font from the table.
        FlushBytes();
        s.Char = TRichCharFormat{};
        ApplyFont(FDefaultFont);
    } else if (w == "f") {
        FlushBytes();
        ApplyFont(p);
    } else if (w == "fs") {
        // Without a parameter the size is 24 half points, which is 12 points.
        s.Char.HalfPoints = std::clamp(hasParameter ? p : 24, 2, 3276);
    } else if (w == "b") {
        s.Char.Bold = on;
    } else if (w == "i") {
        s.Char.Italic = on;
    } else if (w == "strike" || w == "striked") {
        s.Char.StrikeOut = on;
    } else if (w == "v") {
        s.Char.Hidden = on;
    } else if (w == "ul" || w == "ulth" || w == "ulw") {
        s.Char.Underline = on ? TUnderlineKind::ulSingle : TUnderlineKind::ulNone;
    } else if (w == "uldb") {
        s.Char.Underline = on ? TUnderlineKind::ulDouble : TUnderlineKind::ulNone;
    } else if (w == "uld" || w == "ulthd") {
        s.Char.Underline = on ? TUnderlineKind::ulDotted : TUnderlineKind::ulNone;
    } else if (w == "uldash" || w == "ulthdash" || w == "uldashd" || w == "uldashdd" ||
               w == "ulldash") {
        s.Char.Underline = on ? TUnderlineKind::ulDash : TUnderlineKind::ulNone;
    } else if (w == "ulwave" || w == "ululdbwave" || w == "ulhwave") {
        s.Char.Underline = on ? TUnderlineKind::ulWave : TUnderlineKind::ulNone;
    } else if (w == "ulnone") {
        s.Char.Underline = TUnderlineKind::ulNone;
    } else if (w == "cf") {
        s.Char.Color = ColorAt(p);
    } else if (w == "cb" || w == "highlight" || w == "chcbpat") {
        s.Char.BackColor = ColorAt(p);
    } else if (w == "super") {
        s.Char.Script = 1;
    } else if (w == "sub") {
        s.Char.Script = -1;
    } else if (w == "nosupersub") {
        s.Char.Script = 0;
        s.Char.Offset = 0;
    } else if (w == "up") {
        // Without a parameter the shift is 6. \dn stores it negated, so raised and lowered text
        // share one field.
        s.Char.Offset = std::clamp(hasParameter ? p : 6, -3276, 3276);
    } else if (w == "dn") {
        s.Char.Offset = -std::clamp(hasParameter ? p : 6, -3276, 3276);
    }
    // Paragraph formatting.
    else if (w == "pard") {
        const std::u16string label = s.Para.Label;
        s.Para = TRichParaFormat{};
        s.Para.Label = label; // a \pntext before \pard still belongs to this paragraph
        FNextTabKind = TTabKind::tkLeft;
    } else if (w == "ql") {
        s.Para.Alignment = TRichAlignment::raLeft;
    } else if (w == "qc") {
        s.Para.Alignment = TRichAlignment::raCenter;
    } else if (w == "qr") {
        s.Para.Alignment = TRichAlignment::raRight;
    } else if (w == "qj" || w == "qd") {
        s.Para.Alignment = TRichAlignment::raJustify;
    } else if (w == "li") {
        s.Para.LeftIndent = Twips(p);
    } else if (w == "ri") {
        s.Para.RightIndent = Twips(p);
    } else if (w == "fi") {
        s.Para.FirstIndent = Twips(p);
    } else if (w == "sb") {
        s.Para.SpaceBefore = std::clamp(p, 0, 31680);
    } else if (w == "sa") {
        s.Para.SpaceAfter = std::clamp(p, 0, 31680);
    } else if (w == "sl") {
        s.Para.LineSpacing = hasParameter ? Twips(p) : 0;
    } else if (w == "slmult") {
        s.Para.LineMultiple = on;
    } else if (w == "tqr") {
        FNextTabKind = TTabKind::tkRight;
    } else if (w == "tqc") {
        FNextTabKind = TTabKind::tkCenter;
    } else if (w == "tqdec") {
        FNextTabKind = TTabKind::tkDecimal;
    } else if (w == "tx" || w == "tb") {
        // Stops past MaxTabStops are ignored. The list stays sorted by position, and a second stop
        // at a position already present is dropped, keeping the first.
        if (int32_t(s.Para.Tabs.size()) < FLimits.MaxTabStops) {
            const TTabStop stop{std::clamp(p, 0, 31680), FNextTabKind};
            auto at = std::lower_bound(
                s.Para.Tabs.begin(), s.Para.Tabs.end(), stop,
                [](const TTabStop& a, const TTabStop& b) { return a.Position < b.Position; });
            if (at == s.Para.Tabs.end() || at->Position != stop.Position)
                s.Para.Tabs.insert(at, stop);
        }
        // Reset whether or not the stop was added.
        FNextTabKind = TTabKind::tkLeft;
    } else if (w == "pagebb") {
        s.Para.PageBreakBefore = true;
    }
    // Tables.
    else if (w == "trowd") {
        FRowEdges.clear();
        FRowBorders = false;
        FRowLeft = 0;
    } else if (w == "trleft") {
        FRowLeft = Twips(p);
    } else if (w == "cellx") {
        if (int32_t(FRowEdges.size()) < FLimits.MaxCells)
            FRowEdges.push_back(Twips(p));
    } else if (w.starts_with("clbrdr") || w.starts_with("trbrdr")) {
        // Any cell or row border word turns borders on for the whole row.
        FRowBorders = true;
    }
}

TRichDocument RtfReader::Read() {
    // Leading whitespace is allowed before the signature.
    size_t start = 0;
    while (start < FData.size() && (FData[start] == ' ' || FData[start] == '\r' ||
                                    FData[start] == '\n' || FData[start] == '\t'))
        ++start;
    if (FData.substr(start, 5) != "{\\rtf")
        Fail("Die Daten sind kein RTF-Text: sie beginnen nicht mit \"{\\rtf\".");
    FPos = start;
    // This base state sits under the document group that "{\rtf" opens, so a stack of two means
    // the top level of the document.
    FStack.push_back({});
    FStack.back().Destination = TDestination::dText;
    // Set by \* and applied to the next control word only.
    bool ignorableNext = false;
    while (FPos < FData.size()) {
        const char c = FData[FPos++];
        if (c == '{') {
            PushGroup();
            ignorableNext = false;
            continue;
        }
        if (c == '}') {
            // With only the base state and the document group left, this brace closes the document
            // group. It is not popped, so Finish below reads its paragraph format.
            if (FStack.size() <= 2) {
                // The document's own group ends; what follows is not part of it.
                FlushBytes();
                break;
            }
            PopGroup();
            continue;
        }
        if (c != '\\') {
            Character(c);
            continue;
        }
        if (FPos >= FData.size())
            break;
        const char next = FData[FPos];
        if (next == '\'') {
            // \'hh
            ++FPos;
            auto hexValue = [](char h) {
                return h >= '0' && h <= '9'   ? h - '0'
                       : h >= 'a' && h <= 'f' ? h - 'a' + 10
                       : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                              : -1;
            };
            const int hi = FPos < FData.size() ? hexValue(FData[FPos]) : -1;
            const int lo = FPos + 1 < FData.size() ? hexValue(FData[FPos + 1]) : -1;
            if (hi < 0 || lo < 0)
                continue; // malformed: the escape is dropped
            FPos += 2;
            const TDestination d = State().Destination;
            // Escaped bytes count only where text is collected; elsewhere, such as in a picture or
            // colour table, they are dropped.
            if (d == TDestination::dText || d == TDestination::dLabel ||
                d == TDestination::dNumberText || d == TDestination::dNumberAfter ||
                d == TDestination::dFontEntry || d == TDestination::dFontTable)
                Hex(uint8_t(hi << 4 | lo));
            continue;
        }
        if (!((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z'))) {
            ++FPos;
            if (next == '*') {
                ignorableNext = true;
                continue;
            }
            ControlSymbol(next);
            continue;
        }
        size_t wordStart = FPos;
        // Control word names are cut at 32 letters.
        while (FPos < FData.size() && FPos - wordStart < 32 &&
               ((FData[FPos] >= 'a' && FData[FPos] <= 'z') ||
                (FData[FPos] >= 'A' && FData[FPos] <= 'Z')))
            ++FPos;
        const std::string_view word = FData.substr(wordStart, FPos - wordStart);
        // Skip the rest of an over-long word.
        while (FPos < FData.size() && ((FData[FPos] >= 'a' && FData[FPos] <= 'z') ||
                                       (FData[FPos] >= 'A' && FData[FPos] <= 'Z')))
            ++FPos;
        bool hasParameter = false;
        bool negative = false;
        int64_t value = 0;
        if (FPos < FData.size() && FData[FPos] == '-' && FPos + 1 < FData.size() &&
            FData[FPos + 1] >= '0' && FData[FPos + 1] <= '9') {
            negative = true;
            ++FPos;
        }
        while (FPos < FData.size() && FData[FPos] >= '0' && FData[FPos] <= '9') {
            hasParameter = true;
            // Absurdly long numbers saturate instead of overflowing.
            value = std::min<int64_t>(value * 10 + (FData[FPos] - '0'), int64_t(INT32_MAX));
            ++FPos;
        }
        // The single space that delimits a control word belongs to the word, not to the text.
        if (FPos < FData.size() && FData[FPos] == ' ')
            ++FPos;
        const int32_t parameter = int32_t(negative ? -value : value);

        if (word == "bin") {
            FlushBytes();
            // \bin takes the next count bytes raw, whatever they contain. A missing or
            // non-positive count reads nothing.
            const uint64_t count = hasParameter && parameter > 0 ? uint64_t(parameter) : 0;
            // FPos is at most FData.size() here, so the subtraction cannot wrap.
            if (count > FData.size() - FPos)
                Fail("Binärdaten (\\bin" + std::to_string(count) +
                     ") reichen über das Ende der RTF-Daten hinaus.");
            // Binary data is kept only inside a picture; elsewhere it is stepped over.
            if (State().Destination == TDestination::dPicture) {
                if (FPictureBytes.size() + count > FLimits.MaxPictureBytes)
                    Fail(PictureTooLarge());
                FPictureBytes.insert(FPictureBytes.end(), FData.begin() + ptrdiff_t(FPos),
                                     FData.begin() + ptrdiff_t(FPos + count));
            }
            FPos += count;
            ignorableNext = false;
            continue;
        }
        if (ignorableNext) {
            ignorableNext = false;
            // An unknown \* destination is skipped with its whole group. \*\shppict has no entry
            // in ControlWord, so its contents are read in the enclosing destination and a \pict
            // inside it is taken, while the \nonshppict alternative is skipped.
            static const std::array<std::string_view, 2> kKnownStarred = {"pn", "shppict"};
            if (std::find(kKnownStarred.begin(), kKnownStarred.end(), word) ==
                    kKnownStarred.end() &&
                word != "pict") {
                FlushBytes();
                State().Destination = TDestination::dSkip;
                continue;
            }
        }
        ControlWord(word, hasParameter, parameter);
    }
    FlushBytes();
    // Unterminated groups are closed where the data ends.
    while (FStack.size() > 2)
        PopGroup();
    // The document group's paragraph format finishes the last paragraph.
    FDocument.Finish(FStack.back().Para);
    return std::move(FDocument);
}

} // namespace

TRichDocument ReadRtf(std::string_view data, const TRtfLimits& limits) {
    // Each call reads with a fresh reader, so no state carries over between documents.
    return RtfReader(data, limits).Read();
}

} // namespace korvex
