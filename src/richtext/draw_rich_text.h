#pragma once

#include "model/draw_command.h"

#include "platform/core/streams.h"

#include <string_view>
#include <vector>

namespace korvex {

// Formatted text: RTF data, the range of its characters that belongs to this page, and box
// options. The RTF bytes are stored as the binary property "RTFStream" (a 32-bit
// little-endian byte count, then the bytes). The command owns its font and its RTF stream.
// This class holds the stored data only.
class TppDrawRichText final : public TppDrawCommand {
    KORVEX_DRAW_COMMAND(TppDrawRichText)
public:
    TppDrawRichText();
    void Assign(const TppDrawCommand& source) override;
    // The base comparison, Color, the character range, Transparent, and RTF data of the same
    // size whose text lines are equal one by one.
    bool EqualTo(const TppDrawCommand& other) const override;
    void DefineProperties(TFiler& filer) override;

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
