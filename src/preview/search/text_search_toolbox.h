#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvex {

class Canvas;
class TppDrawText;
class TRichDocument;

enum class TppWholeWord : uint8_t { wwOff, wwOn };
enum class TppCaseSensitive : uint8_t { csOff, csOn };
enum class TppReplaceAll : uint8_t { raFirst, raAll };

// Options of a find in rich text, as the rich text engine takes them.
struct TppRichTextFindOptions {
    TppWholeWord WholeWord = TppWholeWord::wwOff;
    TppCaseSensitive CaseSensitive = TppCaseSensitive::csOff;
};

// String matching of the text search. Texts are UTF-8; positions count UTF-16 code units from
// 1, as the character positions of the preview's texts are counted everywhere else.
class TppTextSearchToolbox {
public:
    TppTextSearchToolbox() = delete;

    // The 1-based position of the first hit of `searchText` in `text`, 0 for none. With
    // wwOn a hit must start the text or follow a grammatical mark, and end the text or be
    // followed by one; a search text that is itself a grammatical mark is searched plainly.
    // Without csOn letters are compared upper-cased (see UpperCase).
    static int32_t SearchLine(std::string_view text, std::string_view searchText,
                              TppWholeWord wholeWord, TppCaseSensitive caseSensitive);
    static int32_t SearchLine(std::u16string_view text, std::u16string_view searchText,
                              TppWholeWord wholeWord, TppCaseSensitive caseSensitive);

    // The marks that bound a whole word: 30 single characters, in their fixed order.
    static void PopulateGrammaticalMarksList(std::vector<char16_t>& list);
    static bool IsGrammaticalMark(char16_t c);

    // Upper case as the desktop's locale makes it: Latin letters with their accents (ä → Ä),
    // Greek and Cyrillic; ß has no single upper-case letter and stays ß.
    static char16_t UpperCase(char16_t c);
    static std::u16string UpperCase(std::u16string_view text);

    // `text` with the first (raFirst) or every (raAll) occurrence of `searchText` replaced.
    static std::string StringReplace(std::string_view text, std::string_view searchText,
                                     std::string_view replacement, TppCaseSensitive caseSensitive,
                                     TppReplaceAll all);

    // Width of a text in device pixels with the canvas' current font (tabs expanded to the
    // font's default stops).
    static int32_t CalculateTextWidth(std::string_view text, Canvas& canvas);

    // The distance of two wrapped lines of a text command in microns, as it is drawn on a
    // screen canvas at `scale`: the font's height plus leading, or the box's own pitch when
    // that is within 10 % of it.
    static int32_t CalculateLineHeight(const TppDrawText& drawText, Canvas& canvas, double scale);

    // The first hit of `searchText` in the document's characters [start, start + length), or
    // -1. Positions are the document's character positions.
    static int32_t SearchRichText(const TRichDocument& document, std::u16string_view searchText,
                                  TppRichTextFindOptions options, int32_t length, int32_t start);
};

} // namespace korvex
