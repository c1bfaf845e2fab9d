/*
 * Lays out a range of a rich document into lines of pieces inside a rectangle given in twips,
 * measured in the format device's pixels, and draws such a layout on a canvas. LayoutRange starts
 * at the paragraph holding the range start. It breaks ordinary paragraphs across the box width,
 * and each cell of a table row within its edges, and stacks the lines until one does not fit, a
 * page break, or the range end. NextChar says where the next call continues. DrawLayout needs the
 * same document and format device, because pieces hold format indices and positions in format
 * pixels.
 */
#include "richtext/rich_layout.h"

#include "richtext/rich_picture.h"

#include "platform/core/text.h"
#include "platform/core/units.h"
#include "platform/font/font_face.h"
#include "platform/font/symbol_map.h"

#include <algorithm>
#include <map>
#include <memory>

namespace korvex {

namespace {

// Space between a table cell's border and its text.
constexpr int32_t kCellPaddingTwips = 72;

// Twips to pixels, rounded to the nearest pixel.
int32_t TwipsToPixels(int64_t twips, int32_t ppi) {
    // Rounds half away from zero at 1440 twips per inch, using 64 bits for the product. For
    // example, 1000 twips at 96 ppi gives (96000 + 720) / 1440 = 67.
    const int64_t v = twips * ppi;
    return int32_t(v >= 0 ? (v + 720) / 1440 : -((-v + 720) / 1440));
}

// Covers CJK radicals through unified ideographs, Hangul syllables, compatibility ideographs, and
// halfwidth and fullwidth forms; BreakLines allows a line break before and after each of them.
bool IsIdeograph(char16_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
}

// Superscript and subscript use two thirds of the size, but at least 2 half points. The height in
// pixels is negated; for example, 24 half points at 96 ppi gives 24 * 96 / 144 = 16, so Height is
// -16.
TLogFont MakeLogFont(const TRichCharFormat& f, int32_t ppiY) {
    TLogFont font;
    const int32_t halfPoints = f.Script != 0 ? std::max(2, f.HalfPoints * 2 / 3) : f.HalfPoints;
    font.Height = -std::max(1, MulDiv(halfPoints, ppiY, 144));
    font.Weight = f.Bold ? kFwBold : kFwNormal;
    font.Italic = f.Italic;
    font.Underline = f.Underline != TUnderlineKind::ulNone;
    font.StrikeOut = f.StrikeOut;
    font.CharSet = f.CharSet;
    font.PitchAndFamily = f.PitchAndFamily;
    font.FaceName = f.FontName.empty() ? "Arial" : f.FontName;
    return font;
}

// Baseline shift upward in pixels: \up/\dn, or a third of the size for superscript and a fifth
// for subscript.
int32_t BaselineShift(const TRichCharFormat& f, int32_t ppiY) {
    // Offset is in half points, and times 10 gives twips. For example, an Offset of 6 at 96 ppi
    // gives 60 twips, which is 4 pixels. Script shifts use the unreduced size.
    if (f.Offset != 0)
        return TwipsToPixels(int64_t(f.Offset) * 10, ppiY);
    if (f.Script > 0)
        return MulDiv(f.HalfPoints, ppiY, 144 * 3);
    if (f.Script < 0)
        return -MulDiv(f.HalfPoints, ppiY, 144 * 5);
    return 0;
}

// Per-layout caches: FFaces holds one lazily created face per format index, FLabelFaces holds
// label faces by key, and FRun remembers the last run found.
class LayoutContext {
public:
    LayoutContext(const TRichDocument& document, const TFormatDevice& format)
        : FDocument(document), FFormat(format), FFaces(document.Formats().size()) {}

    const FontFace& Face(int32_t formatIndex) {
        auto& face = FFaces[size_t(formatIndex)];
        if (!face)
            face = FontFace::Get(
                MakeLogFont(FDocument.Formats()[size_t(formatIndex)], FFormat.PixelsPerInchY),
                FFormat.PixelsPerInchY);
        return *face;
    }
    // The key holds only font name, size, bold, italic and script, so label formats that differ
    // only in other fields share one face.
    const FontFace& LabelFace(const TRichCharFormat& format) {
        auto& face = FLabelFaces[format.FontName + "/" + std::to_string(format.HalfPoints) +
                                 (format.Bold ? "b" : "") + (format.Italic ? "i" : "") +
                                 std::to_string(format.Script)];
        if (!face)
            face =
                FontFace::Get(MakeLogFont(format, FFormat.PixelsPerInchY), FFormat.PixelsPerInchY);
        return *face;
    }

    int32_t PixelsX(int64_t twips) const { return TwipsToPixels(twips, FFormat.PixelsPerInchX); }
    int32_t PixelsY(int64_t twips) const { return TwipsToPixels(twips, FFormat.PixelsPerInchY); }

    // Run index containing a position; runs are looked up in order, so the last answer is
    // tried first.
    int32_t FormatIndexAt(int32_t position) {
        const auto& runs = FDocument.Runs();
        if (FRun < runs.size() && runs[FRun].Start <= position &&
            position < runs[FRun].Start + runs[FRun].Length)
            return runs[FRun].Format;
        auto it = std::upper_bound(runs.begin(), runs.end(), position,
                                   [](int32_t p, const TRichRun& r) { return p < r.Start; });
        if (it == runs.begin())
            return 0;
        --it;
        FRun = size_t(it - runs.begin());
        return it->Format;
    }

    // Advance of the character at a position, in format pixels.
    int32_t Advance(int32_t position) {
        const std::u16string& text = FDocument.Text();
        const char16_t c = text[size_t(position)];
        const int32_t formatIndex = FormatIndexAt(position);
        if (FDocument.Formats()[size_t(formatIndex)].Hidden)
            return 0;
        if (c == kObjectChar) {
            if (const TRichPicture* picture = FDocument.PictureAt(position))
                return PixelsX(picture->Width);
        }
        if (c >= 0xDC00 && c <= 0xDFFF)
            return 0; // the pair's width is on its first unit
        char32_t code = c;
        if (c >= 0xD800 && c <= 0xDBFF && size_t(position) + 1 < text.size()) {
            const char16_t low = text[size_t(position) + 1];
            if (low >= 0xDC00 && low <= 0xDFFF)
                code = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (low - 0xDC00);
        }
        if (c == u'\u00A0')
            code = u' ';
        return Face(formatIndex).CharWidth(code);
    }

    const TRichDocument& FDocument;
    TFormatDevice FFormat;

private:
    std::vector<std::shared_ptr<const FontFace>> FFaces;
    std::map<std::string, std::shared_ptr<const FontFace>> FLabelFaces;
    size_t FRun = 0;
};

struct TLineMetrics {
    int32_t Ascent = 0;
    int32_t Descent = 0;
};

// Lays out the characters [from, to) of a paragraph (without its end) into lines between
// left and right (format pixels from the rectangle's left edge). `first` says whether the
// paragraph's first line is among them. Lines get Top 0; the caller stacks them.
std::vector<TLaidLine> BreakLines(LayoutContext& context, const TRichParagraph& paragraph,
                                  int32_t paragraphIndex, int32_t from, int32_t to, bool first,
                                  int32_t left, int32_t right) {
    const TRichDocument& document = context.FDocument;
    const TRichParaFormat& para = paragraph.Format;
    const std::u16string& text = document.Text();
    std::vector<TLaidLine> lines;
    std::vector<int32_t> xs, widths;
    int32_t pos = from;
    // A do-while loop, so an empty range such as an empty paragraph or cell still gets one line
    // that carries its height.
    do {
        // The first-line indent and the label apply only when this call includes the paragraph's
        // start.
        const bool firstLine = first && pos == paragraph.Start;
        const int32_t indentLeft = left + context.PixelsX(para.LeftIndent);
        int32_t lineLeft = indentLeft + (firstLine ? context.PixelsX(para.FirstIndent) : 0);
        // A negative first indent hangs to the left, but never past the left edge. A negative
        // right indent is ignored, and the line always stays at least one pixel wide.
        lineLeft = std::max(lineLeft, left);
        const int32_t lineRight =
            std::max(lineLeft + 1, right - context.PixelsX(std::max(0, para.RightIndent)));
        TLaidLine line;
        line.Start = pos;
        line.Paragraph = paragraphIndex;
        int32_t x = lineLeft;

        if (firstLine && !para.Label.empty()) {
            TLaidPiece label;
            label.Kind = TLaidPiece::TKind::pkLabel;
            label.Start = pos;
            label.Format = -1;
            label.X = x;
            // A bullet of a symbol font is drawn as the Unicode sign it stands for, in the
            // paragraph's own font: text output and text extraction then know the sign.
            label.LabelFormat = para.LabelFormat;
            const TSymbolFont symbol = SymbolFontOf(para.LabelFormat.FontName);
            // A label in a symbol font, or with character set 2, takes the format of the
            // paragraph's first character without underline, and its characters are mapped to
            // Unicode.
            if (symbol != TSymbolFont::sfNone || para.LabelFormat.CharSet == 2) {
                label.LabelFormat = document.Formats()[size_t(context.FormatIndexAt(pos))];
                label.LabelFormat.Underline = TUnderlineKind::ulNone;
            }
            const FontFace& face = context.LabelFace(label.LabelFormat);
            for (char16_t c : para.Label) {
                if (c == kTab)
                    break;
                if (symbol != TSymbolFont::sfNone) {
                    const char32_t mapped = MapSymbolChar(symbol, c);
                    // A mapping beyond one UTF-16 unit keeps the original character.
                    c = mapped <= 0xFFFF ? char16_t(mapped) : c;
                }
                label.Text.push_back(c);
                label.Advances.push_back(face.CharWidth(c));
                label.Width += label.Advances.back();
            }
            x += label.Width;
            // For example, with a default tab of 720 twips at 96 ppi the step is 48. If left is 0
            // and x is 30, a label in a paragraph without hanging indent moves x to 48.
            if (para.Label.back() == kTab) {
                // The label's tab goes to the left indent of a hanging paragraph, else to the
                // next default stop.
                const int32_t step = std::max(1, context.PixelsX(document.DefaultTab()));
                x = x < indentLeft ? indentLeft : left + ((x - left) / step + 1) * step;
            }
            line.Pieces.push_back(std::move(label));
        }

        xs.clear();
        widths.clear();
        // breakAt records the last place where a line may be broken, and forced marks a line ended
        // by a line break. The line break stays on its line with width 0.
        int32_t breakAt = -1; // first character of the next line at the last opportunity
        int32_t end = pos;
        bool forced = false;
        while (end < to) {
            const char16_t c = text[size_t(end)];
            if (c == kLineBreak) {
                xs.push_back(x);
                widths.push_back(0);
                ++end;
                forced = true;
                break;
            }
            int32_t w;
            // segment is the width of the text after the tab, up to the next tab or line break
            // within [from, to). beforeDecimal is the part of it before the first '.' or ','.
            if (c == kTab) {
                // Width of the text up to the next tab decides right, centred and decimal
                // stops.
                int32_t segment = 0, beforeDecimal = -1;
                for (int32_t j = end + 1;
                     j < to && text[size_t(j)] != kTab && text[size_t(j)] != kLineBreak; ++j) {
                    if (beforeDecimal < 0 && (text[size_t(j)] == u'.' || text[size_t(j)] == u','))
                        beforeDecimal = segment;
                    segment += context.Advance(j);
                }
                int32_t stop = -1;
                TTabKind kind = TTabKind::tkLeft;
                // The first stop in list order lying right of x is used.
                for (const TTabStop& tab : para.Tabs) {
                    const int32_t at = left + context.PixelsX(tab.Position);
                    if (at > x) {
                        stop = at;
                        kind = tab.Kind;
                        break;
                    }
                }
                // On a hanging first line, the left indent acts as a left stop when no explicit
                // stop comes before it.
                if (firstLine && para.FirstIndent < 0 && x < indentLeft &&
                    (stop < 0 || indentLeft < stop)) {
                    stop = indentLeft;
                    kind = TTabKind::tkLeft;
                }
                if (stop < 0) {
                    const int32_t step = std::max(1, context.PixelsX(document.DefaultTab()));
                    stop = left + ((x - left) / step + 1) * step;
                }
                // For example, a right stop at 200 with a segment of 50 and x at 100 gives a
                // target of 150, so the tab is 50 wide. The width is clamped at 0 when the text
                // would already pass the target.
                int32_t target = stop;
                if (kind == TTabKind::tkRight)
                    target = stop - segment;
                else if (kind == TTabKind::tkCenter)
                    target = stop - segment / 2;
                else if (kind == TTabKind::tkDecimal)
                    target = stop - (beforeDecimal < 0 ? segment : beforeDecimal);
                w = std::max(0, target - x);
            } else {
                w = context.Advance(end);
            }
            const bool space = c == u' ' || c == kTab;
            // Only a character that is not a space may overflow the line, and only once the line
            // holds something, so every line takes at least one character. The line ends at the
            // last break opportunity, or else before the overflowing character.
            if (!space && x + w > lineRight && end > pos) {
                if (breakAt > pos)
                    end = breakAt;
                break;
            }
            xs.push_back(x);
            widths.push_back(w);
            x += w;
            ++end;
            // Breaks are allowed after spaces, tabs, hyphens and ideographs, and before an
            // ideograph.
            if (space || c == u'-' || IsIdeograph(c) ||
                (end < to && IsIdeograph(text[size_t(end)])))
                breakAt = end;
        }
        // Spaces after the break belong to this line.
        while (end < to && text[size_t(end)] == u' ' && !forced) {
            xs.push_back(x);
            widths.push_back(context.Advance(end));
            x += widths.back();
            ++end;
        }
        line.End = end;

        // Alignment: trailing spaces do not count.
        int32_t contentEnd = end;
        while (contentEnd > pos &&
               (text[size_t(contentEnd - 1)] == u' ' || text[size_t(contentEnd - 1)] == kLineBreak))
            --contentEnd;
        // used is the right edge of the last character that is not a space or a line break, or x
        // when there is none.
        const int32_t used = contentEnd > pos ? xs[size_t(contentEnd - 1 - pos)] +
                                                    widths[size_t(contentEnd - 1 - pos)]
                                              : x;
        const int32_t slack = std::max(0, lineRight - used);
        // Justify leaves alone the last line of [from, to) and lines ended by a line break. Only
        // spaces after the last tab grow, so tabbed columns stay in place. The slack is shared out
        // with the remainder going to the first spaces: for example, slack 10 over 3 spaces gives
        // 4, 3 and 3.
        const bool lastLine = end >= to;
        int32_t shift = 0;
        std::vector<int32_t> extra(xs.size(), 0);
        if (para.Alignment == TRichAlignment::raCenter)
            shift = slack / 2;
        else if (para.Alignment == TRichAlignment::raRight)
            shift = slack;
        else if (para.Alignment == TRichAlignment::raJustify && !lastLine && !forced) {
            int32_t firstSpace = pos;
            for (int32_t j = pos; j < contentEnd; ++j)
                if (text[size_t(j)] == kTab)
                    firstSpace = j + 1;
            int32_t count = 0;
            for (int32_t j = firstSpace; j < contentEnd; ++j)
                count += text[size_t(j)] == u' ';
            if (count > 0) {
                int32_t k = 0;
                for (int32_t j = firstSpace; j < contentEnd; ++j)
                    if (text[size_t(j)] == u' ')
                        extra[size_t(j - pos)] = slack / count + (k++ < slack % count ? 1 : 0);
            }
        }

        // Pieces: runs of one format, tabs and pictures on their own.
        int32_t moved = 0;
        for (int32_t j = pos; j < end; ++j) {
            const size_t k = size_t(j - pos);
            const char16_t c = text[size_t(j)];
            const int32_t formatIndex = context.FormatIndexAt(j);
            const int32_t at = xs[k] + shift + moved;
            const int32_t w = widths[k] + extra[k];
            moved += extra[k];
            // An object character without a picture is laid out as text. Tabs, breaks and pictures
            // each form a piece of their own, and text pieces of one format are merged.
            TLaidPiece::TKind kind = c == kTab         ? TLaidPiece::TKind::pkTab
                                     : c == kLineBreak ? TLaidPiece::TKind::pkBreak
                                     : c == kObjectChar && document.PictureAt(j)
                                         ? TLaidPiece::TKind::pkPicture
                                         : TLaidPiece::TKind::pkText;
            if (kind == TLaidPiece::TKind::pkText && !line.Pieces.empty() &&
                line.Pieces.back().Kind == kind && line.Pieces.back().Format == formatIndex) {
                TLaidPiece& piece = line.Pieces.back();
                piece.Length += 1;
                piece.Width += w;
                piece.Text.push_back(c == u'\u00A0' ? u' ' : c);
                piece.Advances.push_back(w);
                continue;
            }
            TLaidPiece piece;
            piece.Kind = kind;
            piece.Start = j;
            piece.Length = 1;
            piece.Format = formatIndex;
            piece.X = at;
            piece.Width = w;
            if (kind == TLaidPiece::TKind::pkText) {
                piece.Text.push_back(c == u'\u00A0' ? u' ' : c);
                piece.Advances.push_back(w);
            }
            line.Pieces.push_back(std::move(piece));
        }
        // The label is not among the characters, so the centre or right shift is applied to it
        // separately.
        if (shift != 0 && !line.Pieces.empty() &&
            line.Pieces.front().Kind == TLaidPiece::TKind::pkLabel)
            line.Pieces.front().X += shift;

        // Height: the tallest font of the line, or the paragraph end's font on an empty line.
        TLineMetrics metrics;
        // A raised run pushes the ascent up and lowers the descent, so the line grows to hold
        // superscripts and subscripts.
        auto take = [&](const TTextMetric& m, int32_t raise) {
            metrics.Ascent = std::max(metrics.Ascent, m.tmAscent + raise);
            metrics.Descent = std::max(metrics.Descent, m.tmDescent - raise);
        };
        bool any = false;
        for (const TLaidPiece& piece : line.Pieces) {
            if (piece.Kind == TLaidPiece::TKind::pkLabel) {
                take(context.LabelFace(piece.LabelFormat).TextMetric(), 0);
                any = true;
                continue;
            }
            const TRichCharFormat& f = document.Formats()[size_t(piece.Format)];
            if (f.Hidden)
                continue;
            // A picture stands on the baseline, so its whole height counts as ascent.
            if (piece.Kind == TLaidPiece::TKind::pkPicture) {
                const TRichPicture* picture = document.PictureAt(piece.Start);
                metrics.Ascent = std::max(metrics.Ascent, context.PixelsY(picture->Height));
                any = true;
                continue;
            }
            take(context.Face(piece.Format).TextMetric(),
                 BaselineShift(f, context.FFormat.PixelsPerInchY));
            any = true;
        }
        // An empty line is sized from the font at its paragraph end, clamped to the last
        // character. An empty document keeps height 0, so the line is 1 pixel high.
        if (!any) {
            const int32_t at = std::min(end, document.TextLength() - 1);
            if (at >= 0)
                take(context.Face(context.FormatIndexAt(at)).TextMetric(), 0);
        }
        int32_t height = metrics.Ascent + metrics.Descent;
        int32_t baseline = metrics.Ascent;
        // Multiple spacing scales the measured height by |LineSpacing| / 240: for example 360
        // turns 20 pixels into 30. Exact spacing can also shrink the line, moving the baseline up;
        // at-least spacing only grows it.
        if (para.LineSpacing != 0) {
            int32_t wanted;
            if (para.LineMultiple)
                wanted = int32_t(int64_t(height) * std::abs(para.LineSpacing) / 240);
            else
                wanted = context.PixelsY(std::abs(para.LineSpacing));
            if (para.LineSpacing < 0 && !para.LineMultiple) {
                baseline += wanted - height;
                height = wanted;
            } else if (wanted > height) {
                // The extra space goes above the text, as word processors place it.
                baseline += wanted - height;
                height = wanted;
            }
        }
        line.Height = std::max(1, height);
        line.Baseline = baseline;
        lines.push_back(std::move(line));
        pos = end;
    } while (pos < to);
    return lines;
}

} // namespace

TFormatResult LayoutRange(const TRichDocument& document, TCharRange range, const TRect& twips,
                          const TFormatDevice& format) {
    TFormatResult result;
    // With no paragraphs (before Finish), nothing is laid out and NextChar stays at range.Min.
    range = document.ClampRange(range.Min, range.Max);
    result.NextChar = range.Min;
    if (document.Paragraphs().empty())
        return result;
    LayoutContext context(document, format);
    const int32_t boxWidth = std::max(1, context.PixelsX(twips.Width()));
    const int32_t boxHeight = context.PixelsY(twips.Height());
    const auto& paragraphs = document.Paragraphs();
    // Layout starts with the paragraph whose Start is the last one at or before range.Min.
    auto it = std::upper_bound(paragraphs.begin(), paragraphs.end(), range.Min,
                               [](int32_t p, const TRichParagraph& r) { return p < r.Start; });
    size_t index = it == paragraphs.begin() ? 0 : size_t(it - paragraphs.begin()) - 1;
    int32_t y = 0;
    bool placedAny = false;
    for (; index < paragraphs.size(); ++index) {
        const TRichParagraph& paragraph = paragraphs[index];
        const int32_t paragraphEnd = paragraph.Start + paragraph.Length;
        const int32_t from = std::max(paragraph.Start, range.Min);
        if (from >= range.Max)
            break;
        // A page break ends the area only after something has been placed, so a paragraph with a
        // page break that comes first is still laid out.
        if (paragraph.Format.PageBreakBefore && placedAny && from == paragraph.Start)
            break;
        const int32_t to = std::min(paragraphEnd, range.Max);
        // withEnd is true when the paragraph's end mark lies inside the range; the last line then
        // ends after the mark.
        const bool withEnd = paragraph.HasEnd && paragraphEnd < range.Max;
        const bool first = from == paragraph.Start;

        // A row is always laid out from its own start to its end, even when the range begins
        // inside it.
        if (!paragraph.Format.CellEdges.empty()) {
            // A table row: cells side by side, the row placed whole.
            const auto& edges = paragraph.Format.CellEdges;
            const int32_t padding = context.PixelsX(kCellPaddingTwips);
            std::vector<TLaidLine> rowLines;
            std::vector<TLaidCell> cells;
            int32_t rowHeight = 0;
            int32_t cellStart = paragraph.Start;
            const std::u16string& text = document.Text();
            // Cells are split at cell marks. For "a\ab\a" the cells are [0,1) and [2,3), and the
            // empty remainder at 4 after the last mark stops the loop.
            for (size_t cell = 0; cellStart <= paragraphEnd; ++cell) {
                int32_t cellEnd = cellStart;
                while (cellEnd < paragraphEnd && text[size_t(cellEnd)] != kCellEnd)
                    ++cellEnd;
                if (cellEnd == paragraphEnd && cellStart == paragraphEnd && cell > 0)
                    break;
                // Cells beyond the edge list reuse the last edge. The first cell starts at
                // RowLeft, and each later cell at the previous cell's right edge.
                const size_t column = std::min(cell, edges.size() - 1);
                const int32_t cellLeft =
                    context.PixelsX(column == 0 ? paragraph.Format.RowLeft : edges[column - 1]);
                const int32_t cellRight =
                    std::max(cellLeft + 2 * padding + 1, context.PixelsX(edges[column]));
                int32_t cellHeight = 2 * padding;
                std::vector<TLaidLine> lines =
                    BreakLines(context, paragraph, int32_t(index), cellStart, cellEnd, true,
                               cellLeft + padding, cellRight - padding);
                int32_t cy = y + padding;
                for (TLaidLine& line : lines) {
                    line.Top = cy;
                    cy += line.Height;
                    cellHeight += line.Height;
                }
                // A cell's last line ends after its cell mark, so the marks are covered by line
                // ranges.
                if (cellEnd < paragraphEnd)
                    lines.back().End = cellEnd + 1; // the cell mark
                rowHeight = std::max(rowHeight, cellHeight);
                cells.push_back({TRect{cellLeft, y, cellRight, y}});
                for (TLaidLine& line : lines)
                    rowLines.push_back(std::move(line));
                cellStart = cellEnd + 1;
                if (cellEnd >= paragraphEnd)
                    break;
            }
            // A row that does not fit is not split: NextChar goes back to the row's start, so the
            // whole row moves to the next area.
            if (y + rowHeight > boxHeight) {
                result.NextChar = paragraph.Start;
                result.HeightUsed = y;
                return result;
            }
            if (withEnd && !rowLines.empty())
                rowLines.back().End = paragraphEnd + 1;
            for (TLaidCell& cell : cells) {
                cell.Bounds.Bottom = y + rowHeight;
                // Cell bounds get the row's common bottom, but they are reported for drawing only
                // when the row has borders.
                if (paragraph.Format.CellBorders)
                    result.Cells.push_back(cell);
            }
            for (TLaidLine& line : rowLines)
                result.Lines.push_back(std::move(line));
            y += rowHeight;
            placedAny = true;
            result.NextChar = withEnd ? paragraphEnd + 1 : to;
            continue;
        }

        std::vector<TLaidLine> lines =
            BreakLines(context, paragraph, int32_t(index), from, to, first, 0, boxWidth);
        if (withEnd)
            lines.back().End = paragraphEnd + 1;
        // Space before applies only when this range includes the paragraph's start, and it is
        // added to the first line's top.
        const int32_t before = first ? context.PixelsY(paragraph.Format.SpaceBefore) : 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            TLaidLine& line = lines[i];
            const int32_t top = y + (i == 0 ? before : 0);
            // The first line that does not fit stops the layout. NextChar points at that line's
            // start, and HeightUsed at the bottom of the last placed line.
            if (top + line.Height > boxHeight) {
                result.NextChar = line.Start;
                result.HeightUsed = y;
                return result;
            }
            line.Top = top;
            y = top + line.Height;
            result.NextChar = line.End;
            result.Lines.push_back(std::move(line));
            placedAny = true;
        }
        // Space after can push y past the box, which is why HeightUsed is capped.
        if (withEnd)
            y += context.PixelsY(paragraph.Format.SpaceAfter);
    }
    result.HeightUsed = std::min(y, std::max(boxHeight, 0));
    result.NextChar = std::max(result.NextChar, range.Min);
    return result;
}

// X and Y scale format pixels to target pixels and add the rectangle origin. For example, with
// format 96 ppi and target 600 ppi, x = 48 maps to origin + 300.
void DrawLayout(const TRichDocument& document, const TFormatResult& layout, const TRect& twips,
                const TFormatDevice& format, Canvas& target) {
    const TDeviceCaps caps = target.DeviceCaps();
    const int32_t tx = caps.PixelsPerInchX, ty = caps.PixelsPerInchY;
    const int32_t originX = TwipsToPixels(twips.Left, tx);
    const int32_t originY = TwipsToPixels(twips.Top, ty);
    auto X = [&](int32_t x) { return originX + MulDiv(x, tx, format.PixelsPerInchX); };
    auto Y = [&](int32_t y) { return originY + MulDiv(y, ty, format.PixelsPerInchY); };

    // The saved state is restored at the end, which undoes the font, colour, pen and alignment
    // changes below.
    const int32_t saved = target.SaveDC();
    target.SetBkMode(TRANSPARENT);
    target.SetTextAlign(TA_BASELINE | TA_LEFT | TA_NOUPDATECP);
    std::vector<int32_t> dx;
    for (const TLaidLine& line : layout.Lines) {
        const int32_t baseline = line.Top + line.Baseline;
        for (const TLaidPiece& piece : line.Pieces) {
            const bool label = piece.Kind == TLaidPiece::TKind::pkLabel;
            const TRichCharFormat& f =
                label ? piece.LabelFormat : document.Formats()[size_t(piece.Format)];
            if (f.Hidden || piece.Kind == TLaidPiece::TKind::pkBreak)
                continue;
            // A background covers the piece's width over the full line height, tabs included. The
            // colour's top byte is masked off.
            if (f.BackColor != kAutoColor && piece.Width > 0)
                target.FillRect(TRect{X(piece.X), Y(line.Top), X(piece.X + piece.Width),
                                      Y(line.Top + line.Height)},
                                TLogBrush{BS_SOLID, f.BackColor & 0xFFFFFF});
            // The picture's bottom sits on the baseline, and its height is converted from twips
            // straight to target pixels.
            if (piece.Kind == TLaidPiece::TKind::pkPicture) {
                if (const TRichPicture* picture = document.PictureAt(piece.Start))
                    DrawRichPicture(*picture,
                                    TRect{X(piece.X),
                                          Y(baseline) - MulDiv(picture->Height, ty, 1440),
                                          X(piece.X + piece.Width), Y(baseline)},
                                    target);
                continue;
            }
            if (piece.Text.empty() || piece.Kind == TLaidPiece::TKind::pkTab)
                continue;
            // Skip a piece of spaces only: nothing to see.
            if (std::all_of(piece.Text.begin(), piece.Text.end(),
                            [](char16_t c) { return c == u' '; }) &&
                f.Underline == TUnderlineKind::ulNone && !f.StrikeOut)
                continue;
            target.SetFont(MakeLogFont(f, ty));
            // The automatic colour is drawn as 0.
            target.SetTextColor(f.Color == kAutoColor ? 0 : f.Color & 0xFFFFFF);
            dx.resize(piece.Advances.size());
            int32_t sum = 0;
            // Each advance is the difference of two scaled cumulative positions, so rounding does
            // not build up. The advances add up to X(end) - X(start).
            for (size_t i = 0; i < dx.size(); ++i) {
                dx[i] = X(piece.X + sum + piece.Advances[i]) - X(piece.X + sum);
                sum += piece.Advances[i];
            }
            // The shift is subtracted in format pixels before Y scales it.
            const int32_t raise = BaselineShift(f, format.PixelsPerInchY);
            target.ExtTextOut(X(piece.X), Y(baseline - raise), 0, nullptr, Utf16ToUtf8(piece.Text),
                              dx);
        }
    }
    if (!layout.Cells.empty()) {
        // The pen is 1/144 inch wide but at least one pixel: for example, 4 pixels at 600 ppi.
        target.SetPen(TLogPen{PS_SOLID, std::max(1, tx / 144), 0});
        for (const TLaidCell& cell : layout.Cells) {
            const TRect r{X(cell.Bounds.Left), Y(cell.Bounds.Top), X(cell.Bounds.Right),
                          Y(cell.Bounds.Bottom)};
            // Five points, with the first point repeated at the end, draw a closed rectangle.
            const TPoint points[5] = {{r.Left, r.Top},
                                      {r.Right, r.Top},
                                      {r.Right, r.Bottom},
                                      {r.Left, r.Bottom},
                                      {r.Left, r.Top}};
            target.Polyline(points);
        }
    }
    target.RestoreDC(saved);
}

} // namespace korvex
