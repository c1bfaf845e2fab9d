/*
 * Keeps a rich text as one UTF-16 string with sorted runs, paragraphs and pictures, where each run
 * names an entry of a shared format table. Building goes through Append, AddPicture and
 * EndParagraph in text order, then Finish closes the trailing paragraph and makes sure a format
 * exists. FormatAt, PictureAt and SplitRunAt find entries by binary search on start positions, so
 * they need runs and pictures kept in text order without gaps. RemoveEmptyParagraphs rebuilds
 * text, runs, paragraphs and pictures together. The colour setters split runs at the range edges
 * and point the runs inside at new or reused formats; the format table only grows.
 */
#include "richtext/rich_document.h"

#include "platform/core/text.h"

#include <algorithm>

namespace korvex {

namespace {

// Word characters are ASCII letters, digits and underscore, code units from 0xC0 up to 0x1FFF
// except the multiplication and division signs, and 0x3040 to 0xFDFF. General punctuation from
// 0x2000 and everything else count as boundaries.
bool IsWordChar(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
           c == u'_' || (c >= 0xC0 && c != 0xD7 && c != 0xF7 && c < 0x2000) ||
           (c >= 0x3040 && c < 0xFE00);
}

// Simple case folding for the letters of the Latin, Greek and Cyrillic blocks.
char16_t Fold(char16_t c) {
    // Uppercase ASCII, Latin-1 À–Þ (not ×), Greek 0x391–0x3AB and Cyrillic А–Я map down by 32, for
    // example 0x414 to 0x434. Cyrillic 0x400–0x40F maps by 80, and in 0x100–0x17F an even code
    // unit maps to the following odd one, for example 0x100 to 0x101. All other code units are
    // returned unchanged.
    if (c >= u'A' && c <= u'Z')
        return char16_t(c + 32);
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB) ||
        (c >= 0x410 && c <= 0x42F))
        return char16_t(c + 32);
    if (c >= 0x400 && c <= 0x40F)
        return char16_t(c + 80);
    if (c >= 0x100 && c <= 0x17F && c % 2 == 0)
        return char16_t(c + 1);
    return c;
}

} // namespace

// upper_bound finds the first run starting after the position, and stepping back gives the run
// that holds it. A position past the text yields the last run's format. A position before the
// first run start keeps the first run, because the iterator is not stepped back. With no runs, the
// last format is used, or a static default when there are no formats either.
const TRichCharFormat& TRichDocument::FormatAt(int32_t position) const {
    static const TRichCharFormat kDefault;
    if (FRuns.empty())
        return FFormats.empty() ? kDefault : FFormats.back();
    auto it = std::upper_bound(FRuns.begin(), FRuns.end(), position,
                               [](int32_t p, const TRichRun& r) { return p < r.Start; });
    if (it != FRuns.begin())
        --it;
    return FFormats[size_t(it->Format)];
}

// The pictures are appended in text order, so their positions ascend and lower_bound applies. Only
// a picture sitting exactly on the position is returned.
const TRichPicture* TRichDocument::PictureAt(int32_t position) const {
    auto it = std::lower_bound(FPictures.begin(), FPictures.end(), position,
                               [](const TRichPicture& p, int32_t v) { return p.Position < v; });
    return it != FPictures.end() && it->Position == position ? &*it : nullptr;
}

// Only the last eight formats are compared, so an older equal entry can be stored a second time.
// Indices already held by runs stay valid because the table is never reordered.
int32_t TRichDocument::AddFormat(const TRichCharFormat& format) {
    // Formats repeat a lot (every group restores one); the last few are the likely matches.
    const size_t look = std::min<size_t>(FFormats.size(), 8);
    // When fewer than eight formats exist, look equals the size and the scan starts at index 0.
    for (size_t i = FFormats.size() - look; i < FFormats.size(); ++i)
        if (FFormats[i] == format)
            return int32_t(i);
    FFormats.push_back(format);
    return int32_t(FFormats.size() - 1);
}

// Empty text adds neither a run nor a format. Otherwise the text extends the last run when that
// run has the same format index and ends at the current text end. For example, Append("ab", F)
// followed by Append("c", F) leaves the single run {0, 3}.
void TRichDocument::Append(std::u16string_view text, const TRichCharFormat& format) {
    if (text.empty())
        return;
    const int32_t index = AddFormat(format);
    if (!FRuns.empty() && FRuns.back().Format == index &&
        FRuns.back().Start + FRuns.back().Length == TextLength())
        FRuns.back().Length += int32_t(text.size());
    else
        FRuns.push_back({TextLength(), int32_t(text.size()), index});
    FText.append(text);
}

// The position is taken before the object character is appended, so the picture lands on that
// character and PictureAt can find it.
void TRichDocument::AddPicture(TRichPicture picture, const TRichCharFormat& format) {
    picture.Position = TextLength();
    FPictures.push_back(std::move(picture));
    Append(std::u16string_view(&kObjectChar, 1), format);
}

// The paragraph's Length leaves out its end mark, which still gets a run in the given character
// format. For example, "Hi" starting at 0 gives Start 0 and Length 2, puts the mark at 2, and
// starts the next paragraph at 3.
void TRichDocument::EndParagraph(const TRichCharFormat& format, const TRichParaFormat& paragraph) {
    const int32_t start = FParagraphStart;
    const int32_t length = TextLength() - start;
    Append(std::u16string_view(&kParagraphEnd, 1), format);
    FParagraphs.push_back({start, length, true, paragraph});
    FParagraphStart = TextLength();
}

// A paragraph without an end is added when characters follow the last mark, or when there are no
// paragraphs yet, so an empty document still has one. Afterwards Formats() is never empty.
void TRichDocument::Finish(const TRichParaFormat& paragraph) {
    if (TextLength() > FParagraphStart || FParagraphs.empty())
        FParagraphs.push_back({FParagraphStart, TextLength() - FParagraphStart, false, paragraph});
    FParagraphStart = TextLength();
    if (FFormats.empty())
        FFormats.emplace_back();
}

// A cell mark becomes a tab unless a paragraph end follows it inside the range. For example,
// "a\ab\a\r" yields "a\tb\n". A cell mark at the very end of the range always yields a tab.
std::string TRichDocument::PlainText(int32_t start, int32_t end) const {
    const TCharRange range = ClampRange(start, end);
    std::u16string text = FText.substr(size_t(range.Min), size_t(range.Max - range.Min));
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == kParagraphEnd || c == kLineBreak)
            out.push_back(u'\n');
        else if (c == kCellEnd) {
            // Cells of a row are separated by tabs; the row's last cell mark adds nothing.
            if (i + 1 >= text.size() || text[i + 1] != kParagraphEnd)
                out.push_back(kTab);
        } else if (c != kObjectChar)
            out.push_back(c);
    }
    return Utf16ToUtf8(out);
}

// For example, with length 10, (-3, 20) gives {0, 10}, and (4, 2) gives {4, 4} because Max is
// never below Min.
TCharRange TRichDocument::ClampRange(int32_t start, int32_t end) const {
    const int32_t length = TextLength();
    start = std::clamp(start, 0, length);
    end = end < 0 || end > length ? length : end;
    return {start, std::max(start, end)};
}

// The text is rebuilt from the kept paragraphs, each copied together with its end mark. A
// paragraph with Length 0 and an end is dropped along with its mark. Runs of the same format that
// become adjacent are merged, and picture positions are shifted to the new text.
void TRichDocument::RemoveEmptyParagraphs() {
    std::vector<TRichParagraph> kept;
    std::u16string text;
    std::vector<TRichRun> runs;
    std::vector<TRichPicture> pictures;
    size_t picture = 0;
    auto copyRange = [&](int32_t from, int32_t count) {
        // Copies characters with their runs.
        int32_t p = from;
        while (p < from + count) {
            auto it = std::upper_bound(FRuns.begin(), FRuns.end(), p,
                                       [](int32_t v, const TRichRun& r) { return v < r.Start; });
            // There is no check before stepping back: this relies on runs covering the text from
            // 0, so some run starts at or before p.
            --it;
            // Each step copies up to the end of the current run or of the requested range,
            // whichever comes first.
            const int32_t take = std::min(it->Start + it->Length, from + count) - p;
            const int32_t at = int32_t(text.size());
            if (!runs.empty() && runs.back().Format == it->Format &&
                runs.back().Start + runs.back().Length == at)
                runs.back().Length += take;
            else
                runs.push_back({at, take, it->Format});
            // picture only moves forward because paragraphs are copied in text order. Pictures
            // lying before p, inside dropped ranges, are passed over without being copied.
            while (picture < FPictures.size() && FPictures[picture].Position < p + take) {
                if (FPictures[picture].Position >= p) {
                    pictures.push_back(FPictures[picture]);
                    pictures.back().Position = at + (FPictures[picture].Position - p);
                }
                ++picture;
            }
            text.append(FText, size_t(p), size_t(take));
            p += take;
        }
    };
    for (const TRichParagraph& paragraph : FParagraphs) {
        if (paragraph.Length == 0 && paragraph.HasEnd)
            continue;
        TRichParagraph moved = paragraph;
        moved.Start = int32_t(text.size());
        copyRange(paragraph.Start, paragraph.Length + (paragraph.HasEnd ? 1 : 0));
        kept.push_back(std::move(moved));
    }
    // When every paragraph was dropped, one empty paragraph without an end remains, keeping the
    // last paragraph's format.
    if (kept.empty())
        kept.push_back(
            {0, 0, false, FParagraphs.empty() ? TRichParaFormat{} : FParagraphs.back().Format});
    FText = std::move(text);
    FRuns = std::move(runs);
    FParagraphs = std::move(kept);
    FPictures = std::move(pictures);
    // Any later building continues after the rebuilt text.
    FParagraphStart = TextLength();
}

// Every start from range.Min onward is tried, and a match must end by range.Max. The whole-word
// test looks at the characters just outside the match in the full text, even outside [start, end).
// An empty search text returns -1.
int32_t TRichDocument::FindText(std::u16string_view text, int32_t start, int32_t end,
                                uint8_t options) const {
    const TCharRange range = ClampRange(start, end);
    const bool matchCase = options & uint8_t(TFindOptions::foMatchCase);
    const bool wholeWord = options & uint8_t(TFindOptions::foWholeWord);
    const int32_t length = int32_t(text.size());
    if (length == 0)
        return -1;
    for (int32_t p = range.Min; p + length <= range.Max; ++p) {
        bool same = true;
        for (int32_t i = 0; i < length && same; ++i) {
            const char16_t a = FText[size_t(p + i)], b = text[size_t(i)];
            same = matchCase ? a == b : Fold(a) == Fold(b);
        }
        if (!same)
            continue;
        if (wholeWord && ((p > 0 && IsWordChar(FText[size_t(p - 1)])) ||
                          (p + length < TextLength() && IsWordChar(FText[size_t(p + length)]))))
            continue;
        return p;
    }
    return -1;
}

// The run holding the position is split into two runs with the same format. Nothing changes when
// the position already starts a run, lies before the first run, or lies past the end of the run
// found.
void TRichDocument::SplitRunAt(int32_t position) {
    auto it = std::upper_bound(FRuns.begin(), FRuns.end(), position,
                               [](int32_t v, const TRichRun& r) { return v < r.Start; });
    if (it == FRuns.begin())
        return;
    --it;
    if (it->Start == position || position >= it->Start + it->Length)
        return;
    TRichRun tail{position, it->Start + it->Length - position, it->Format};
    it->Length = position - it->Start;
    FRuns.insert(it + 1, tail);
}

// After splitting at both edges, the runs inside [start, end) are exactly those whose Start lies
// in it. When start equals end, no run qualifies and nothing changes. Each such run gets a changed
// copy of its format; adjacent runs are not merged afterwards.
template <typename Change>
void TRichDocument::ChangeFormat(int32_t start, int32_t end, Change change) {
    SplitRunAt(start);
    SplitRunAt(end);
    for (TRichRun& run : FRuns) {
        if (run.Start < start || run.Start >= end)
            continue;
        TRichCharFormat format = FFormats[size_t(run.Format)];
        change(format);
        run.Format = AddFormat(format);
    }
}

// The previous colour is read before the change. For an empty range at the text end, it comes from
// the last run.
uint32_t TRichDocument::SetBackColor(int32_t start, int32_t end, uint32_t color) {
    const TCharRange range = ClampRange(start, end);
    const uint32_t previous = FormatAt(range.Min).BackColor;
    ChangeFormat(range.Min, range.Max, [color](TRichCharFormat& f) { f.BackColor = color; });
    return previous;
}

uint32_t TRichDocument::SetTextColor(int32_t start, int32_t end, uint32_t color) {
    const TCharRange range = ClampRange(start, end);
    const uint32_t previous = FormatAt(range.Min).Color;
    ChangeFormat(range.Min, range.Max, [color](TRichCharFormat& f) { f.Color = color; });
    return previous;
}

} // namespace korvex
