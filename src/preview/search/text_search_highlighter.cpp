/*
 * Turns one search hit in a draw command into something the preview can show. Plain text commands
 * get a new text command laid over the hit, measured on a scratch canvas at the viewer's zoom and
 * converted back to page microns. Rich text commands instead get a colour mark added to their own
 * mark list, and no new command is returned. A process-wide registry maps draw command classes to
 * named highlighter factories and resolves a command's class through its ancestors. It makes one
 * highlighter object per name on first request and keeps it until Clear.
 */
#include "preview/search/text_search_highlighter.h"

#include "render/page_model.h"
#include "render/text/text_layout.h"
#include "render/text/text_source.h"
#include "richtext/draw_rich_text.h"
#include "richtext/rich_document.h"

#include "platform/canvas/canvas.h"
#include "platform/core/text.h"
#include "platform/core/units.h"

#include <algorithm>
#include <cmath>

namespace korvex {

namespace {

// Where the index-th hit (from 1) of the search text lies in a line: UTF-16 start and length.
struct THitSpan {
    size_t Start = 0;
    size_t Length = 0;
};

// Walks hit by hit, searching the rest of the line from one unit past the previous hit's start, so
// overlapping hits count. Example: line "aaa", text "aa", index 2: round one finds 1 at offset 0,
// giving Start 0 and offset 1; round two finds 1 in "aa", giving Start 1+1-1 = 1. Returns false
// when index is 0 or less, or when the line has fewer hits.
bool FindHit(const std::u16string& line, const std::u16string& searchText, int32_t index,
             const TppTextSearchMarkContext& context, THitSpan& span) {
    size_t offset = 0;
    for (int32_t n = 0; n < index; ++n) {
        // Guards substr, which throws once the offset passes the end.
        if (offset > line.size())
            return false;
        const int32_t found =
            TppTextSearchToolbox::SearchLine(std::u16string_view(line).substr(offset), searchText,
                                             context.WholeWord, context.CaseSensitive);
        // SearchLine answers 0 for no hit and a 1-based position otherwise, hence the minus one
        // below.
        if (found == 0)
            return false;
        span.Start = offset + size_t(found) - 1;
        span.Length = searchText.size();
        offset = span.Start + 1;
    }
    return index > 0;
}

// Undoes the zoom before converting: at Scale 2, 192 scaled pixels are converted as 96.
int32_t ToMicrons(double scaledPixels, const TppTextSearchMarkContext& context) {
    return int32_t(PixelsToMicrons(scaledPixels / context.Scale, context.PixelsPerInch));
}

} // namespace

// The base highlighter marks nothing, so a class registered with it is searchable but its hits
// give no mark.
std::unique_ptr<TppDrawCommand>
TppTextSearchDrawCommandHighlighter::CreateHighlight(TppDrawCommand&, TppTextSearchOccurrence&,
                                                     const TppTextSearchMarkContext&,
                                                     const std::string&) {
    return nullptr;
}

// Null when the command is not a text command, no scratch canvas is given, or the hit is not
// found; rotated layouts return a recoloured copy of the whole command instead.
std::unique_ptr<TppDrawCommand> TppTextSearchSelectionHighlighter::CreateHighlight(
    TppDrawCommand& drawCommand, TppTextSearchOccurrence& occurrence,
    const TppTextSearchMarkContext& context, const std::string& searchText) {
    auto* drawText = dynamic_cast<TppDrawText*>(&drawCommand);
    if (!drawText || !context.ScratchCanvas)
        return nullptr;
    Canvas& canvas = *context.ScratchCanvas;
    const TColor background = ColorToRGB(drawText->FColor);
    // A clWindow background is recorded as clWhite.
    occurrence.FOriginalBackgroundColor =
        drawText->FColor == clWindow ? clWhite : TColor(background);
    occurrence.FOriginalTextColor = drawText->FFont.FColor;

    // The command laid out as the screen draws it, in page pixels at the viewer's zoom.
    const TTextSource source = TextSourceOf(*drawText);
    TTextContext textContext;
    textContext.TargetCanvas = &canvas;
    textContext.PixelsPerInch = {context.PixelsPerInch, context.PixelsPerInch};
    textContext.Scale = context.Scale;
    const TTextFrame frame = ComputeTextFrame(source, textContext);
    TppDrawInfoText info(source, textContext, frame);

    auto mark = std::make_unique<TppDrawText>();
    mark->FFont.Assign(drawText->FFont);
    mark->FFont.FColor = TextColor;
    mark->FColor = BackgroundColor;
    mark->FTransparent = Transparent;
    mark->FTabStopPositions.Assign(drawText->FTabStopPositions);

    double left = 0, right = 0, top = 0, bottom = 0;
    std::string markText;
    const std::u16string search = Utf8ToUtf16(searchText);
    // The width lambda measures on this canvas, so the command's laid-out font must be set before
    // any measuring.
    canvas.SetFont(info.Font().LogFont);
    auto width = [&](const std::u16string& text) {
        return double(TppPlainText::GetTabbedTextWidth(canvas, Utf16ToUtf8(text), info.TabStops()));
    };
    switch (info.Layout()) {
    case TTextLayout::tlLines: {
        // FLineNumber counts from 1; a number outside the laid-out lines gives no mark.
        const int32_t index = occurrence.FLineNumber - 1;
        if (index < 0 || index >= info.LineCount())
            return nullptr;
        const std::string line = info.TextLines(index);
        const TRect& rect = info.TextRects(index);
        top = rect.Top;
        bottom = rect.Top + info.LineHeight();
        canvas.SetFont(info.Font().LogFont);
        if (info.TextAlignObjects(index)) {
            // A justified line: the mark is the whole line, justified the same way.
            left = rect.Left;
            right = rect.Right;
            markText = line;
            mark->FWrappedText.Add(line);
            mark->FForceJustifyLastLine = true;
            mark->SetTextAlignment(TppTextAlignment::taFullJustified);
        } else if (source.TextAlignment == TTextHorizontal::thFull) {
            // The closing line of a paragraph stays at the left: the whole line, left-aligned.
            left = rect.Left;
            right = rect.Left + width(Utf8ToUtf16(line));
            markText = line;
        } else {
            // Both edges are prefix widths, not the hit's own width, so tab stops counted from the
            // line start fall where they are drawn. A hit with Start 4 and Length 3 gives left =
            // Left + width(0..4) and right = Left + width(0..7).
            const std::u16string line16 = Utf8ToUtf16(line);
            THitSpan span;
            if (!FindHit(line16, search, occurrence.FOccuranceIndex, context, span))
                return nullptr;
            left = rect.Left + width(line16.substr(0, span.Start));
            right = rect.Left + width(line16.substr(0, span.Start + span.Length));
            markText = Utf16ToUtf8(line16.substr(span.Start, span.Length));
        }
        break;
    }
    case TTextLayout::tlSingleLine: {
        const std::u16string text16 = Utf8ToUtf16(source.Text);
        THitSpan span;
        if (!FindHit(text16, search, occurrence.FOccuranceIndex, context, span))
            return nullptr;
        const double whole = width(text16);
        // The subtractions treat StartingHPos as the right edge for right-aligned text and the
        // centre for centred text. At 300 with a width of 100, centred text starts at 250 and
        // right-aligned text at 200.
        double start = info.StartingHPos();
        if (source.TextAlignment == TTextHorizontal::thRight)
            start -= whole;
        else if (source.TextAlignment == TTextHorizontal::thCenter)
            start -= whole / 2;
        left = start + width(text16.substr(0, span.Start));
        right = start + width(text16.substr(0, span.Start + span.Length));
        top = info.StartingVPos();
        bottom = top + info.LineHeight();
        markText = Utf16ToUtf8(text16.substr(span.Start, span.Length));
        break;
    }
    case TTextLayout::tlRotatedSingle:
    case TTextLayout::tlRotatedLines: {
        // Turned text is marked as a whole: the command again in the selection colours.
        auto whole =
            std::unique_ptr<TppDrawText>(static_cast<TppDrawText*>(drawText->Clone().release()));
        whole->FFont.FColor = TextColor;
        whole->FColor = BackgroundColor;
        whole->FTransparent = Transparent;
        whole->FBorder.Assign(TppBorder());
        return whole;
    }
    }
    // A little more than the glyphs so that the mark is not thinner than the letters; italic
    // letters lean out of their advance.
    const bool italic = (drawText->FFont.FStyle & fsItalic) != 0;
    const int32_t extra = italic ? 750 : 100;
    // Left is floored and the width is measured from the floored left, so the right edge stays at
    // right. Both sizes are at least 1 micron, so an empty hit still gives a box.
    const int32_t markLeft = ToMicrons(std::floor(left), context);
    mark->SetBounds(markLeft, ToMicrons(top, context),
                    std::max(1, ToMicrons(right - std::floor(left), context) + extra),
                    std::max(1, ToMicrons(bottom - top, context)));
    mark->FAngle = drawText->FAngle;
    mark->FRotatedOriginLeft = drawText->FRotatedOriginLeft;
    mark->FRotatedOriginTop = drawText->FRotatedOriginTop;
    mark->SetText(markText);
    return mark;
}

// Always returns null, because the hit is marked by adding a colour mark to the command itself.
// Nothing is added when the length is not positive, when an equal mark is already there (so a
// second call for the same hit adds nothing), or when the document cannot be loaded.
std::unique_ptr<TppDrawCommand> TppTextSearchRichTextHighlighter::CreateHighlight(
    TppDrawCommand& drawCommand, TppTextSearchOccurrence& occurrence,
    const TppTextSearchMarkContext&, const std::string&) {
    auto* richText = dynamic_cast<TppDrawRichText*>(&drawCommand);
    if (!richText || occurrence.FLength <= 0)
        return nullptr;
    // Only the low 24 bits of each colour are kept; the high byte is dropped.
    TppDrawRichText::TColorMark colorMark{occurrence.FStartCharPosition, occurrence.FLength,
                                          uint32_t(TextColor) & 0xFFFFFF,
                                          uint32_t(BackgroundColor) & 0xFFFFFF};
    if (std::find(richText->FColorMarks.begin(), richText->FColorMarks.end(), colorMark) !=
        richText->FColorMarks.end())
        return nullptr;
    try {
        // Loaded only to read the colours at the hit's first character. A start outside the text
        // leaves the occurrence's recorded colours unchanged.
        const TRichDocument document = richText->LoadDocument();
        if (occurrence.FStartCharPosition >= 0 &&
            occurrence.FStartCharPosition < document.TextLength()) {
            const TRichCharFormat& format = document.FormatAt(occurrence.FStartCharPosition);
            occurrence.FOriginalTextColor = TColor(format.Color);
            occurrence.FOriginalBackgroundColor = TColor(format.BackColor);
        }
    } catch (const std::exception&) {
        return nullptr; // RTF that cannot be read has no characters to mark
    }
    richText->FColorMarks.push_back(colorMark);
    return nullptr;
}

// Removes every mark with the occurrence's start and length, whatever its colours.
void TppTextSearchRichTextHighlighter::EraseHighlight(TppDrawCommand& drawCommand,
                                                      TppTextSearchOccurrence& occurrence,
                                                      const TppTextSearchMarkContext&,
                                                      const std::string&) {
    auto* richText = dynamic_cast<TppDrawRichText*>(&drawCommand);
    if (!richText)
        return;
    std::erase_if(richText->FColorMarks, [&](const TppDrawRichText::TColorMark& mark) {
        return mark.Start == occurrence.FStartCharPosition && mark.Length == occurrence.FLength;
    });
}

// ---- registry ---------------------------------------------------------------------------

TppTextSearchDrawCommandHighlightRegistry& TppTextSearchDrawCommandHighlightRegistry::Instance() {
    static TppTextSearchDrawCommandHighlightRegistry registry;
    return registry;
}

// Registering a class again replaces its name and factory in place and keeps its position. A
// highlighter already made under a name is not remade until Clear.
void TppTextSearchDrawCommandHighlightRegistry::Register(const TClassInfo& drawCommandClass,
                                                         std::string highlighterName,
                                                         THighlighterFactory factory) {
    for (TEntry& entry : FEntries) {
        if (entry.DrawCommandClass == &drawCommandClass) {
            entry.HighlighterName = std::move(highlighterName);
            entry.Factory = std::move(factory);
            return;
        }
    }
    FEntries.push_back({&drawCommandClass, std::move(highlighterName), std::move(factory)});
}

// Also destroys every made highlighter, so pointers from HighlighterFor must not be kept past this
// call.
void TppTextSearchDrawCommandHighlightRegistry::Clear() {
    FEntries.clear();
    FHighlighters.clear();
}

// Each class, from the given one upward, is checked against all entries before its parent is
// tried. With C derived from B derived from A, and both A and B registered, C gets B's entry.
const TppTextSearchDrawCommandHighlightRegistry::TEntry*
TppTextSearchDrawCommandHighlightRegistry::Nearest(const TClassInfo& drawCommandClass) const {
    for (const TClassInfo* c = &drawCommandClass; c; c = c->Parent())
        for (const TEntry& entry : FEntries)
            if (entry.DrawCommandClass == c)
                return &entry;
    return nullptr;
}

bool TppTextSearchDrawCommandHighlightRegistry::Searchable(
    const TClassInfo& drawCommandClass) const {
    return Nearest(drawCommandClass) != nullptr;
}

// Cached by name, not by class: classes registered under one name share the object built by the
// factory of whichever class is looked up first.
TppTextSearchDrawCommandHighlighter*
TppTextSearchDrawCommandHighlightRegistry::HighlighterFor(const TClassInfo& drawCommandClass) {
    const TEntry* entry = Nearest(drawCommandClass);
    if (!entry)
        return nullptr;
    for (auto& [name, highlighter] : FHighlighters)
        if (name == entry->HighlighterName)
            return highlighter.get();
    FHighlighters.emplace_back(entry->HighlighterName, entry->Factory());
    return FHighlighters.back().second.get();
}

std::vector<std::string> TppTextSearchDrawCommandHighlightRegistry::RegisteredClassNames() const {
    std::vector<std::string> names;
    for (const TEntry& entry : FEntries)
        names.emplace_back(entry.DrawCommandClass->ClassName());
    return names;
}

} // namespace korvex
