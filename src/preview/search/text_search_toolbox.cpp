/*
 * Provides the string matching, case folding and measuring that the text search uses.
 * Case-insensitive comparisons fold both sides with UpperCase, which maps each UTF-16 unit to
 * exactly one unit, so a position found in the folded copy is also the position in the original;
 * SearchLine and StringReplace rely on this. Whole-word matching is decided by the fixed set of
 * grammatical marks around a hit. CalculateLineHeight turns a text command's drawn line pitch into
 * microns, and SearchRichText hands rich text searches to the document's own find.
 */
#include "preview/search/text_search_toolbox.h"

#include "render/page_model.h"
#include "render/text/device_font.h"
#include "render/text/text_layout.h"
#include "render/text/text_source.h"
#include "richtext/rich_document.h"

#include "platform/canvas/canvas.h"
#include "platform/core/text.h"
#include "platform/core/units.h"

#include <array>
#include <cmath>

namespace korvex {

namespace {

// The order of this array is the order PopulateGrammaticalMarksList hands out; IsGrammaticalMark
// scans it linearly.
constexpr std::array<char16_t, 30> kGrammaticalMarks = {
    u' ', u'"', u'.', u'\'', u',', u'?', u';', u':', u'(', u')', u'!', u'@', u'#', u'$', u'%',
    u'^', u'&', u'*', u'-',  u'+', u'=', u'{', u'}', u'[', u']', u'/', u'~', u'`', u'|', u'\\'};

bool SameAt(std::u16string_view text, size_t at, std::u16string_view searchText) {
    // compare shortens the substring at the end of text, so a tail shorter than searchText never
    // counts as equal.
    return text.compare(at, searchText.size(), searchText) == 0;
}

} // namespace

void TppTextSearchToolbox::PopulateGrammaticalMarksList(std::vector<char16_t>& list) {
    // assign replaces whatever the list held before.
    list.assign(kGrammaticalMarks.begin(), kGrammaticalMarks.end());
}

bool TppTextSearchToolbox::IsGrammaticalMark(char16_t c) {
    for (char16_t mark : kGrammaticalMarks)
        if (mark == c)
            return true;
    return false;
}

char16_t TppTextSearchToolbox::UpperCase(char16_t c) {
    if (c < 0x80)
        return c >= u'a' && c <= u'z' ? char16_t(c - 0x20) : c;
    // In this range the small letters sit 0x20 above their capitals; 0xF7 is excluded, and 0xDF
    // lies below the range, so both stay as they are.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return char16_t(c - 0x20); // à..þ except ÷
    if (c == 0xFF)
        return 0x178; // ÿ → Ÿ
    if (c == 0xB5)
        return 0x39C; // micro sign → Greek capital mu
    if (c >= 0x100 && c <= 0x17F) {
        // Latin Extended-A: pairs of capital and small letter, even/odd except in two blocks
        // that run odd/even.
        if (c == 0x131)
            return u'I';
        if (c == 0x17F)
            return u'S';
        if (c == 0x138 || c == 0x149)
            return c;
        // In these two runs the capital has the odd code and the small letter the even one, so
        // 0x13A becomes 0x139; elsewhere in the block 0x101 becomes 0x100.
        const bool oddCapitals = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (oddCapitals)
            return (c % 2 == 0) ? char16_t(c - 1) : c;
        return (c % 2 == 1) ? char16_t(c - 1) : c;
    }
    if (c >= 0x3B1 && c <= 0x3C9)
        return c == 0x3C2 ? char16_t(0x3A3) : char16_t(c - 0x20); // final sigma → Σ
    if (c >= 0x3AC && c <= 0x3AF) {
        // These four small letters have capitals at no fixed distance, so a table maps them.
        static constexpr char16_t kTonos[] = {0x386, 0x388, 0x389, 0x38A};
        return kTonos[c - 0x3AC];
    }
    if (c >= 0x430 && c <= 0x44F)
        return char16_t(c - 0x20);
    // These small letters sit 0x50 above their capitals, so 0x451 becomes 0x401.
    if (c >= 0x450 && c <= 0x45F)
        return char16_t(c - 0x50);
    return c;
}

std::u16string TppTextSearchToolbox::UpperCase(std::u16string_view text) {
    std::u16string upper(text);
    for (char16_t& c : upper)
        c = UpperCase(c);
    return upper;
}

int32_t TppTextSearchToolbox::SearchLine(std::string_view text, std::string_view searchText,
                                         TppWholeWord wholeWord, TppCaseSensitive caseSensitive) {
    return SearchLine(Utf8ToUtf16(text), Utf8ToUtf16(searchText), wholeWord, caseSensitive);
}

int32_t TppTextSearchToolbox::SearchLine(std::u16string_view text, std::u16string_view searchText,
                                         TppWholeWord wholeWord, TppCaseSensitive caseSensitive) {
    // An empty search text never matches, and one longer than the text cannot match.
    if (searchText.empty() || searchText.size() > text.size())
        return 0;
    std::u16string foldedText, foldedSearch;
    if (caseSensitive == TppCaseSensitive::csOff) {
        foldedText = UpperCase(text);
        foldedSearch = UpperCase(searchText);
        text = foldedText;
        searchText = foldedSearch;
    }
    // A single mark has no word around it to check, so it is searched without the word rule.
    const bool searchIsMark = searchText.size() == 1 && IsGrammaticalMark(searchText[0]);
    if (wholeWord == TppWholeWord::wwOff || searchIsMark) {
        const size_t at = text.find(searchText);
        return at == std::u16string_view::npos ? 0 : int32_t(at) + 1;
    }
    // Each start position is tried in turn, so a hit that fails the word rule does not end the
    // search. In "category cat", "cat" fails at 0 because 'e' follows it, and is then found at 9,
    // which returns 10.
    for (size_t at = 0; at + searchText.size() <= text.size(); ++at) {
        if (!SameAt(text, at, searchText))
            continue;
        const size_t end = at + searchText.size();
        const bool startsWord = at == 0 || IsGrammaticalMark(text[at - 1]);
        const bool endsWord = end == text.size() || IsGrammaticalMark(text[end]);
        if (startsWord && endsWord)
            return int32_t(at) + 1;
    }
    return 0;
}

std::string TppTextSearchToolbox::StringReplace(std::string_view text, std::string_view searchText,
                                                std::string_view replacement,
                                                TppCaseSensitive caseSensitive, TppReplaceAll all) {
    const std::u16string source = Utf8ToUtf16(text);
    const std::u16string search = Utf8ToUtf16(searchText);
    // An empty search would match at every position, so the text comes back unchanged.
    if (search.empty())
        return std::string(text);
    const std::u16string compareText =
        caseSensitive == TppCaseSensitive::csOn ? source : UpperCase(source);
    const std::u16string compareSearch =
        caseSensitive == TppCaseSensitive::csOn ? search : UpperCase(search);
    const std::u16string with = Utf8ToUtf16(replacement);
    std::u16string result;
    size_t from = 0;
    while (from <= source.size()) {
        const size_t at = compareText.find(compareSearch, from);
        if (at == std::u16string::npos)
            break;
        // The kept part and the replacement come from the original, so its case survives while the
        // matching uses the folded copy.
        result.append(source, from, at - from);
        result += with;
        // The search continues after the hit, so hits never overlap and the replacement itself is
        // never searched: "aXa" with "a" replaced by "b" and raAll gives "bXb".
        from = at + search.size();
        if (all == TppReplaceAll::raFirst)
            break;
    }
    // Any text after the last hit is appended unchanged.
    if (from < source.size())
        result.append(source, from, std::u16string::npos);
    return Utf16ToUtf8(result);
}

int32_t TppTextSearchToolbox::CalculateTextWidth(std::string_view text, Canvas& canvas) {
    return TppPlainText::GetTabbedTextWidth(canvas, text, {});
}

int32_t TppTextSearchToolbox::CalculateLineHeight(const TppDrawText& drawText, Canvas& canvas,
                                                  double scale) {
    const TTextSource source = TextSourceOf(drawText);
    TTextContext context;
    context.TargetCanvas = &canvas;
    const int32_t ppi = canvas.DeviceCaps().PixelsPerInchY;
    context.PixelsPerInch = {canvas.DeviceCaps().PixelsPerInchX, ppi};
    context.Scale = scale;
    const TDeviceFont font = MakeDeviceFont(source.Font, ppi, scale);
    canvas.SetFont(font.LogFont);
    const TTextMetric metrics = canvas.GetTextMetrics();
    const bool multiLine = !source.WrappedText.empty();
    const double scaledPpi = ppi * scale;
    // For wrapped text the leading comes from the command: its Leading divided by 1000, converted
    // to inches, multiplied by the scaled pixels per inch and truncated. Single-line text takes
    // the font's external leading.
    const int32_t leading =
        multiLine
            ? int32_t(Trunc(scaledPpi * (double(source.Leading) / 1000 * kInchesPerMillimetre)))
            : metrics.tmExternalLeading;
    int32_t lineHeight = metrics.tmHeight + leading;
    const TTextFrame frame = ComputeTextFrame(source, context);
    const double boxHeight = frame.DrawRect.Bottom - frame.DrawRect.Top;
    // The box's pitch is its height shared out over the wrapped lines, or the whole height for a
    // single line.
    const int32_t pitch =
        int32_t(Round(multiLine ? boxHeight / double(source.WrappedText.size()) : boxHeight));
    // The drawn pitch replaces the font height when the two differ by at most 10 %: 20 against 21
    // is 5 % and gives 21, while 20 against 23 is 15 % and keeps 20. The positive check avoids a
    // division by zero.
    if (lineHeight > 0 && std::abs(double(pitch - lineHeight)) / lineHeight <= 0.1)
        lineHeight = pitch;
    // Dividing by scale undoes the zoom before the conversion, so 40 pixels at scale 2 count as 20
    // pixels at the canvas' resolution.
    return int32_t(PixelsToMicrons(lineHeight / scale, ppi));
}

int32_t TppTextSearchToolbox::SearchRichText(const TRichDocument& document,
                                             std::u16string_view searchText,
                                             TppRichTextFindOptions options, int32_t length,
                                             int32_t start) {
    uint8_t flags = 0;
    if (options.CaseSensitive == TppCaseSensitive::csOn)
        flags |= uint8_t(TRichDocument::TFindOptions::foMatchCase);
    if (options.WholeWord == TppWholeWord::wwOn)
        flags |= uint8_t(TRichDocument::TFindOptions::foWholeWord);
    // No find is made for an empty range or a negative start.
    if (length <= 0 || start < 0)
        return -1;
    // The end is summed in 64 bits and clamped, so start 2,000,000,000 with length 500,000,000
    // ends at INT32_MAX rather than wrapping.
    const int64_t end = int64_t(start) + length;
    return document.FindText(searchText, start, int32_t(std::min<int64_t>(end, INT32_MAX)), flags);
}

} // namespace korvex
