/*
 * Implements the stored side of a rich-text draw command: its class description, the "RTFStream"
 * binary property, copying and comparison, and reading the RTF bytes into a document with the
 * colour marks laid over it. PlainText and CreateCompatibleDrawText turn that document into plain
 * text for text output, the latter through Lines().
 */
#include "richtext/draw_rich_text.h"

#include "richtext/rtf_reader.h"

#include "model/draw_text.h"
#include "platform/core/errors.h"
#include "platform/core/units.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace korvex {

const TClassInfo& TppDrawRichText::StaticClassInfo() {
    using C = TppDrawRichText;
    // The property table is built once, on the first call, by the immediately invoked lambda; Font
    // is appended after the save-order properties.
    static const TClassInfo info = [] {
        std::vector<TPropInfo> props = {
            IntProp<&C::FColor>("Color", std::nullopt, &ColorIdents()),
            EnumProp<&TppDrawCommand::FDataType>("DataType", kDataTypeNames,
                                                 int(TppDataType::dtBLOB)),
            IntProp<&C::FEndCharPos>("EndCharPos", std::nullopt),
            IntProp<&C::FLeftMargin>("LeftMargin", std::nullopt),
            IntProp<&C::FStartCharPos>("StartCharPos", std::nullopt),
            BoolProp<&C::FTransparent>("Transparent", false),
            BoolProp<&C::FRemoveEmptyLines>("RemoveEmptyLines", false),
            BoolProp<&C::FExportRTFAsBitmap>("ExportRTFAsBitmap", false)};
        for (const TPropInfo& p : SaveOrderProperties())
            props.push_back(p);
        props.push_back(ObjectProp<&C::FFont>("Font"));
        return TClassInfo("TppDrawRichText", &TppDrawCommand::StaticClassInfo(), props);
    }();
    return info;
}

TppDrawRichText::TppDrawRichText() {
    FDataType = TppDataType::dtBLOB;
}

std::string_view TppDrawRichText::RTFText() const {
    const std::vector<uint8_t>& bytes = FRichTextStream.Bytes();
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

void TppDrawRichText::SetRTFText(std::string_view rtf) {
    FRichTextStream.Clear();
    FRichTextStream.Write(rtf.data(), rtf.size());
}

void TppDrawRichText::DefineProperties(TFiler& filer) {
    TppDrawCommand::DefineProperties(filer);
    filer.DefineBinaryProperty(
        "RTFStream",
        [this](TStream& data) {
            uint8_t raw[4];
            data.ReadBuffer(raw, 4);
            const uint32_t count = uint32_t(raw[0]) | uint32_t(raw[1]) << 8 |
                                   uint32_t(raw[2]) << 16 | uint32_t(raw[3]) << 24;
            // The count is checked against the bytes left before any allocation, so a damaged
            // count such as 0xFFFFFFFF raises the read error instead of reserving 4 GiB. Example:
            // the bytes 10 00 00 00 give 16.
            if (count > uint64_t(data.Size() - data.Position()))
                throw EReadError("Stream-Lesefehler");
            std::vector<uint8_t> bytes(count);
            data.ReadBuffer(bytes.data(), count);
            FRichTextStream.Clear();
            FRichTextStream.Write(bytes.data(), bytes.size());
        },
        [this](TStream& data) {
            // Writes the layout the reader expects: the size cut to 32 bits as four little-endian
            // bytes, then the stream's bytes.
            const uint32_t count = uint32_t(FRichTextStream.Size());
            const uint8_t raw[4] = {uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16),
                                    uint8_t(count >> 24)};
            data.Write(raw, 4);
            data.Write(FRichTextStream.Bytes().data(), FRichTextStream.Bytes().size());
        },
        true);
}

void TppDrawRichText::Assign(const TppDrawCommand& source) {
    TppDrawCommand::Assign(source);
    const auto* s = dynamic_cast<const TppDrawRichText*>(&source);
    // The base part is copied from any source; the rich-text fields only come from another
    // TppDrawRichText, and copying from itself is skipped.
    if (!s || s == this)
        return;
    FColor = s->FColor;
    FFont.Assign(s->FFont);
    FEndCharPos = s->FEndCharPos;
    FStartCharPos = s->FStartCharPos;
    FTransparent = s->FTransparent;
    FLeftMargin = s->FLeftMargin;
    FRemoveEmptyLines = s->FRemoveEmptyLines;
    FExportRTFAsBitmap = s->FExportRTFAsBitmap;
    FColorMarks = s->FColorMarks;
    SetRTFText(s->RTFText());
}

std::vector<std::string_view> SplitTextLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        lines.push_back(text.substr(start, i - start));
        ++i;
        // CR LF counts as one break: "a\r\nb\n" gives "a" and "b", while "a\n\nb" keeps the empty
        // middle line.
        if (c == '\r' && i < text.size() && text[i] == '\n')
            ++i;
        start = i;
    }
    // Only text after the last break forms a final line, so a trailing break adds no empty line
    // and an empty text gives no lines.
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

bool TppDrawRichText::EqualTo(const TppDrawCommand& other) const {
    const auto* o = dynamic_cast<const TppDrawRichText*>(&other);
    if (!o || !TppDrawCommand::EqualTo(other) || FColor != o->FColor ||
        FEndCharPos != o->FEndCharPos || FStartCharPos != o->FStartCharPos ||
        FTransparent != o->FTransparent)
        return false;
    // Differing byte counts settle inequality without splitting. Equal counts are then compared
    // line by line, so "a\rb\n" and "a\nb\r" count as equal.
    if (FRichTextStream.Size() != o->FRichTextStream.Size())
        return false;
    return SplitTextLines(RTFText()) == SplitTextLines(o->RTFText());
}

TRichDocument TppDrawRichText::LoadDocument() const {
    if (FRichTextStream.Size() == 0) {
        TRichDocument empty;
        empty.Finish({});
        return empty;
    }
    TRichDocument document = ReadRtf(RTFText());
    for (const TColorMark& mark : FColorMarks) {
        // A mark with a negative start or no positive length is skipped. The end is summed in 64
        // bits and capped at INT32_MAX, so Start + Length cannot overflow. Example: Start 5 and
        // Length 3 ask for characters 5 up to 8.
        if (mark.Start < 0 || mark.Length <= 0)
            continue;
        const int64_t end = int64_t(mark.Start) + mark.Length;
        const TCharRange range =
            document.ClampRange(mark.Start, int32_t(std::min<int64_t>(end, INT32_MAX)));
        // A range the clamp leaves empty is skipped.
        if (range.Min >= range.Max)
            continue;
        document.SetTextColor(range.Min, range.Max, mark.TextColor);
        document.SetBackColor(range.Min, range.Max, mark.BackColor);
    }
    return document;
}

std::string TppDrawRichText::PlainText() const {
    try {
        const TRichDocument document = LoadDocument();
        return document.PlainText(FStartCharPos, FEndCharPos);
    } catch (const ERichTextError&) {
        return {};
    }
}

std::unique_ptr<TppDrawText> TppDrawRichText::CreateCompatibleDrawText() const {
    auto text = std::make_unique<TppDrawText>();
    text->TppDrawCommand::Assign(*this);
    text->FFont.Assign(FFont);
    text->FWordWrap = true;
    text->FDataType = TppDataType::dtString;
    text->FTransparent = FTransparent;
    text->FColor = FColor;
    // The font's cell height at the screen's 96 pixels per inch.
    const int32_t pixels = MulDiv(FFont.FSize, 96, 72);
    // Example: a 12-point font gives 16 pixels, about 4,233 microns. abs covers a negative font
    // size, and max keeps the divisor below at 1 or more.
    const int32_t lineHeight = std::max(1, int32_t(PixelsToMicrons(std::abs(pixels), 96)));
    int32_t position = FTop;
    for (const TppDrawRichTextLine& line : Lines()) {
        // A gap of at least one line height becomes that many empty lines by integer division:
        // 9,000 microns at 4,233 gives two.
        if (line.Top - position >= lineHeight)
            for (int32_t i = 0; i < (line.Top - position) / lineHeight; ++i)
                text->FWrappedText.Add("");
        std::string joined;
        for (const auto& item : line.Items)
            joined += item->GetText();
        text->FWrappedText.Add(joined);
        position = line.Top + line.Height;
    }
    return text;
}

} // namespace korvex

#ifdef KORVEX_RICHTEXT_NO_GRAPHICS
namespace korvex {
// Without graphics there is no picture and no layout: both return empty, so
// CreateCompatibleDrawText yields no lines.
std::vector<uint8_t> TppDrawRichText::AsMetaFile() const {
    return {};
}
std::vector<TppDrawRichTextLine> TppDrawRichText::Lines() const {
    return {};
}
} // namespace korvex
#endif
