#pragma once

#include "model/draw_command.h"

#include "platform/core/streams.h"

#include <memory>
#include <string_view>
#include <vector>

namespace korvex {

class TppDrawText;
class TRichDocument;

// One line of a rich text as text fragments, in microns on the page.
struct TppDrawRichTextLine {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<std::unique_ptr<TppDrawText>> Items;
};

// Formatted text: RTF data, the range of its characters that belongs to this page, and box
// options. The RTF bytes are stored as the binary property "RTFStream" (a 32-bit
// little-endian byte count, then the bytes). The command owns its font and its RTF stream.
// The picture (AsMetaFile) is made anew on every request: the RTF is read into a document,
// the character range is formatted at printer resolution into a metafile the size of the box.
// RTF that cannot be read gives a picture of the background alone and a notice.
class TppDrawRichText final : public TppDrawCommand {
    KORVEX_DRAW_COMMAND(TppDrawRichText)
public:
    TppDrawRichText();
    void Assign(const TppDrawCommand& source) override;
    // The base comparison, Color, the character range, Transparent, and RTF data of the same
    // size whose text lines are equal one by one.
    bool EqualTo(const TppDrawCommand& other) const override;
    void DefineProperties(TFiler& filer) override;
    // Drawing may shorten EndCharPos (RemoveEmptyLines), as the control's selection does.
    std::vector<uint8_t> AsMetaFile() const override;

    // The RTF read into a document; an empty stream gives an empty document. Throws
    // ERichTextError for RTF that cannot be read.
    TRichDocument LoadDocument() const;
    // The plain text of this command's character range, lines separated by "\n". Empty when
    // the RTF cannot be read.
    std::string PlainText() const;
    // The formatted range as lines of text fragments, positioned on the page.
    std::vector<TppDrawRichTextLine> Lines() const;
    // A text command with the same box holding the text as plain lines, for the text exports.
    std::unique_ptr<TppDrawText> CreateCompatibleDrawText() const;

    // A colour change laid over characters of the loaded text without touching the RTF bytes
    // (the preview's search marks). Copied with the command, never stored.
    struct TColorMark {
        int32_t Start = 0;
        int32_t Length = 0;
        uint32_t TextColor = 0; // 0x00BBGGRR
        uint32_t BackColor = 0;
        bool operator==(const TColorMark&) const = default;
    };
    std::vector<TColorMark> FColorMarks;

    TMemoryStream& RichTextStream() { return FRichTextStream; }
    const TMemoryStream& RichTextStream() const { return FRichTextStream; }
    std::string_view RTFText() const;
    void SetRTFText(std::string_view rtf);

    TColor FColor = clWhite;   // clNone counts as transparent
    int32_t FEndCharPos = 0;   // exclusive
    int32_t FLeftMargin = 794; // microns (1/32 inch)
    int32_t FStartCharPos = -1;
    bool FTransparent = false;
    bool FRemoveEmptyLines = false;
    bool FExportRTFAsBitmap = false;
    TppFont FFont; // for the plain-text form

private:
    TMemoryStream FRichTextStream;
};

// The text split into lines the way a string list loads it: a line ends at CR, LF or CR LF,
// and a break at the very end adds no empty line.
std::vector<std::string_view> SplitTextLines(std::string_view text);

} // namespace korvex
