#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvex {

// Characters of a rich text that are not ordinary text. Positions count UTF-16 code units as
// the rich edit control counts them: a paragraph end is one character, a line break one, a
// picture one, the end of a table cell one.
inline constexpr char16_t kParagraphEnd = u'\r';
inline constexpr char16_t kLineBreak = u'\v';
inline constexpr char16_t kTab = u'\t';
inline constexpr char16_t kObjectChar = u'\uFFFC';
inline constexpr char16_t kCellEnd = u'\a';

// A colour as 0x00BBGGRR; kAutoColor is the "automatic" colour of RTF (colour table entry 0).
inline constexpr uint32_t kAutoColor = 0xFF000000u;

enum class TUnderlineKind : uint8_t { ulNone, ulSingle, ulDouble, ulDotted, ulDash, ulWave };

// Character formatting of a run.
struct TRichCharFormat {
    std::string FontName = "Arial";
    uint8_t CharSet = 0;
    uint8_t PitchAndFamily = 0;
    int32_t HalfPoints = 24; // RTF's default size: 12 points
    bool Bold = false;
    bool Italic = false;
    bool StrikeOut = false;
    bool Hidden = false;
    TUnderlineKind Underline = TUnderlineKind::ulNone;
    uint32_t Color = kAutoColor;
    uint32_t BackColor = kAutoColor; // kAutoColor: no background
    // Baseline offset in half points, positive upward; superscript and subscript also shrink
    // the size.
    int32_t Offset = 0;
    int8_t Script = 0; // 1 superscript, -1 subscript

    bool operator==(const TRichCharFormat&) const = default;
};

enum class TRichAlignment : uint8_t { raLeft, raCenter, raRight, raJustify };
enum class TTabKind : uint8_t { tkLeft, tkCenter, tkRight, tkDecimal };

struct TTabStop {
    int32_t Position = 0; // twips from the left edge of the text box
    TTabKind Kind = TTabKind::tkLeft;
    bool operator==(const TTabStop&) const = default;
};

// Paragraph formatting. Lengths in twips.
struct TRichParaFormat {
    TRichAlignment Alignment = TRichAlignment::raLeft;
    int32_t LeftIndent = 0;
    int32_t RightIndent = 0;
    int32_t FirstIndent = 0; // relative to LeftIndent
    int32_t SpaceBefore = 0;
    int32_t SpaceAfter = 0;
    // RTF \sl: 0 single; > 0 at least; < 0 exactly its magnitude. With LineMultiple, the
    // value is a multiple of single spacing in 240ths.
    int32_t LineSpacing = 0;
    bool LineMultiple = false;
    std::vector<TTabStop> Tabs;
    // Bullet or number in front of the first line; not part of the character positions.
    std::u16string Label;
    TRichCharFormat LabelFormat;
    bool PageBreakBefore = false;
    // A row of a table: the right edges of its cells in twips, and whether cells have borders.
    std::vector<int32_t> CellEdges;
    bool CellBorders = false;
    int32_t RowLeft = 0; // \trleft

    bool operator==(const TRichParaFormat&) const = default;
};

struct TRichRun {
    int32_t Start = 0;
    int32_t Length = 0;
    int32_t Format = 0; // index into the document's character formats
};

// A range of character positions, Min inclusive, Max exclusive.
struct TCharRange {
    int32_t Min = 0;
    int32_t Max = 0;
    bool operator==(const TCharRange&) const = default;
};

// A picture anchored at an object character. Size in twips.
struct TRichPicture {
    int32_t Position = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    std::string Kind;          // "png", "jpeg", "emf", "wmf", "dib"
    std::vector<uint8_t> Data; // the picture file's bytes
};

// One paragraph: its characters run from Start over Length characters, followed by the
// paragraph end unless it is the document's last paragraph without one.
struct TRichParagraph {
    int32_t Start = 0;
    int32_t Length = 0;
    bool HasEnd = true;
    TRichParaFormat Format;
};

// The text of a rich text and its formatting, as read from RTF. Every character belongs to
// exactly one run and one paragraph; runs and paragraphs are in text order and cover the text
// without gaps.
class TRichDocument {
public:
    const std::u16string& Text() const { return FText; }
    int32_t TextLength() const { return int32_t(FText.size()); }
    const std::vector<TRichParagraph>& Paragraphs() const { return FParagraphs; }
    const std::vector<TRichRun>& Runs() const { return FRuns; }
    const std::vector<TRichCharFormat>& Formats() const { return FFormats; }
    const std::vector<TRichPicture>& Pictures() const { return FPictures; }
    const TRichCharFormat& FormatAt(int32_t position) const;
    // Width of the default tab stops in twips (RTF \deftab).
    int32_t DefaultTab() const { return FDefaultTab; }
    void SetDefaultTab(int32_t twips) { FDefaultTab = twips; }
    const TRichPicture* PictureAt(int32_t position) const;

    // Building, in text order.
    void Append(std::u16string_view text, const TRichCharFormat& format);
    void EndParagraph(const TRichCharFormat& format, const TRichParaFormat& paragraph);
    // Closes the last paragraph (without a paragraph end) if it has characters or no
    // paragraph exists yet.
    void Finish(const TRichParaFormat& paragraph);
    void AddPicture(TRichPicture picture, const TRichCharFormat& format);

    // The plain text of a range: paragraph ends and line breaks become "\n", table cells are
    // separated by tabs, pictures left out. A negative end means the end of the text.
    std::string PlainText(int32_t start, int32_t end) const;
    // Clamps a range to the text: a negative start selects from 0, a negative end or one beyond
    // the text to the end.
    TCharRange ClampRange(int32_t start, int32_t end) const;

    // Removes every paragraph without characters (its paragraph end), as deleting the empty
    // lines of the control does. The last paragraph stays when it has no end.
    void RemoveEmptyParagraphs();

    // The first occurrence of `text` in [start, end), or -1. Case-insensitive unless asked;
    // a whole word is bounded by non-letters on both sides.
    enum class TFindOptions : uint8_t { foNone = 0, foMatchCase = 1, foWholeWord = 2 };
    int32_t FindText(std::u16string_view text, int32_t start, int32_t end, uint8_t options) const;

    // Sets the background of the characters in [start, end) and returns the background the
    // first of them had (kAutoColor for none).
    uint32_t SetBackColor(int32_t start, int32_t end, uint32_t color);
    // Sets the text colour of [start, end) and returns the colour the first of them had.
    uint32_t SetTextColor(int32_t start, int32_t end, uint32_t color);

private:
    int32_t AddFormat(const TRichCharFormat& format);
    template <typename Change> void ChangeFormat(int32_t start, int32_t end, Change change);
    void SplitRunAt(int32_t position);

    std::u16string FText;
    std::vector<TRichParagraph> FParagraphs;
    std::vector<TRichRun> FRuns;
    std::vector<TRichCharFormat> FFormats;
    std::vector<TRichPicture> FPictures;
    int32_t FParagraphStart = 0;
    int32_t FDefaultTab = 720;
};

} // namespace korvex
