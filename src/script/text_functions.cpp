/*
 * Implements the text script functions and the helpers they share. Each ExecuteFunction reads its
 * arguments from the parameter list by position and writes one result with SetResult; several only
 * pass an argument through or do nothing. Case-insensitive matching decodes UTF-8 into case-folded
 * code points while recording where each one starts in bytes, so a match found in the folded text
 * is cut from the original bytes and the unmatched text keeps its case.
 */
#include "script/text_functions.h"
#include "script/script_functions.h"

#include "script/delphi_format.h"
#include "script/param_access.h"
#include "script/rtf_to_plaintext.h"
#include "script/script_dates.h"
#include "script/script_objects.h"

#include "platform/core/system.h"
#include "platform/core/text.h"

namespace korvex {

namespace {

// Simple lowercase mapping, one code point to one, so folded text always has as many characters as
// the original. ASCII and Latin-1 capitals move up by 32 (0xC4 to 0xE4), except the multiplication
// sign 0xD7; 0xDF lies outside the range and stays.
char32_t FoldCase(char32_t c) {
    if (c >= 'A' && c <= 'Z')
        return c + 32;
    if (c < 0xC0)
        return c;
    if (c <= 0xDE)
        return c == 0xD7 ? c : c + 32;
    // In these Latin Extended-A ranges capitals sit on even code points with their lowercase right
    // after, so setting bit 0 folds: 0x100 becomes 0x101, and 0x101 stays.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return c | 1;
    // Here the pairing is shifted: capitals are odd, so 0x139 becomes 0x13A and even code points
    // are already lowercase.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return (c & 1) ? c + 1 : c;
    // Its lowercase partner is 0xFF in Latin-1, outside the even/odd pattern.
    if (c == 0x178)
        return 0xFF;
    // Greek capitals; 0x3A2 is an unassigned code point and is left alone.
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2)
        return c + 32;
    if (c >= 0x410 && c <= 0x42F)
        return c + 32;
    // These Cyrillic capitals have their lowercase 80 higher, at 0x450 to 0x45F.
    if (c >= 0x400 && c <= 0x40F)
        return c + 80;
    return c;
}

// The code points of the text, with the byte offset each starts at (one more entry: the end).
struct TDecoded {
    std::u32string Chars;
    std::vector<size_t> Offsets;
};

// Offsets gets one entry per code point plus the end, so Offsets[k] is where character k starts
// and Offsets[Chars.size()] equals text.size(); the loop relies on DecodeUtf8 advancing i.
TDecoded Decode(std::string_view text, bool fold) {
    TDecoded decoded;
    for (size_t i = 0; i < text.size();) {
        decoded.Offsets.push_back(i);
        const char32_t c = DecodeUtf8(text, i);
        decoded.Chars += fold ? FoldCase(c) : c;
    }
    decoded.Offsets.push_back(text.size());
    return decoded;
}

} // namespace

std::string ReplaceAll(std::string_view source, std::string_view search,
                       std::string_view replacement, bool ignoreCase) {
    // An empty search would match at every position without advancing start, so the text is
    // returned unchanged.
    if (search.empty())
        return std::string(source);
    if (!ignoreCase) {
        std::string out;
        size_t start = 0;
        for (size_t hit; (hit = source.find(search, start)) != std::string_view::npos;) {
            out.append(source.substr(start, hit - start)).append(replacement);
            // Scanning resumes after the match, so matches never overlap and inserted replacements
            // are never searched: replacing "aa" in "aaa" with "b" gives "ba".
            start = hit + search.size();
        }
        return out.append(source.substr(start));
    }
    // Search in folded code points, copy from source by byte offsets. Example: source "ÄB", search
    // "ä", replacement "x": the folded text "äb" matches at 0, start becomes 1, and the tail from
    // Offsets[1] = 2 gives "xB".
    const TDecoded text = Decode(source, true);
    const std::u32string pattern = Decode(search, true).Chars;
    std::string out;
    size_t start = 0;
    for (size_t hit; (hit = text.Chars.find(pattern, start)) != std::u32string::npos;) {
        out.append(source.substr(text.Offsets[start], text.Offsets[hit] - text.Offsets[start]));
        out.append(replacement);
        start = hit + pattern.size();
    }
    // start is at most Chars.size(), whose offset is the end entry, so the tail is empty when the
    // last match ends the text.
    return out.append(source.substr(text.Offsets[start]));
}

bool ContainsIgnoringCase(std::string_view text, std::string_view search) {
    return Decode(text, true).Chars.find(Decode(search, true).Chars) != std::u32string::npos;
}

// Built on the first call and shared afterwards; callers look a grade up by comparing the first
// member of each pair.
const std::vector<std::pair<std::string, std::string>>& ZensurListe() {
    static const std::vector<std::pair<std::string, std::string>> list = {
        {"1", "sehr gut"},    {"2", "gut"},        {"3", "befriedigend"},
        {"4", "ausreichend"}, {"5", "mangelhaft"}, {"6", "ungenügend"}};
    return list;
}

namespace {

// Widened to 64 bits so adding 1 to INT32_MAX cannot overflow. 2023 gives 24, 1999 gives 0.
int64_t NextYearOfCentury(int32_t year) {
    return (int64_t(year) + 1) % 100;
}

std::string SchuljahrWithoutZeros(int32_t year, int32_t section) {
    // The %2d leaves a leading space for a one-digit next year: 2008 with section 2 gives "2008/
    // 9.2"; a section of 0 or less is left out.
    std::string result = IntToStr(year) + "/" + DelphiFormat("%2d", {NextYearOfCentury(year)});
    if (section > 0)
        result += "." + IntToStr(section);
    return result;
}

std::string SalutationHalf(const std::string& anrede, const std::string& titel,
                           const std::string& name, bool lowerCase) {
    std::string word;
    // "Herr" is checked first and both tests are case-sensitive; when neither appears, only title
    // and name remain.
    if (anrede.find("Herr") != std::string::npos)
        word = lowerCase ? "sehr geehrter Herr" : "Sehr geehrter Herr";
    else if (anrede.find("Frau") != std::string::npos)
        word = lowerCase ? "sehr geehrte Frau" : "Sehr geehrte Frau";
    std::string half;
    // Empty parts are skipped so no doubled or leading spaces appear: ("Frau", "", "Name") gives
    // "Sehr geehrte Frau Name".
    for (const std::string* part :
         std::initializer_list<const std::string*>{&word, &titel, &name}) {
        if (part->empty())
            continue;
        if (!half.empty())
            half += ' ';
        half += *part;
    }
    return half;
}

} // namespace

void TZensurKlarTextFunction::ExecuteFunction(TraParamList& params) const {
    const std::string zensur = StringParam(params, 0);
    std::string result = "---------";
    // Codes are compared with SameText; an unknown code keeps the dashes.
    for (const auto& [name, value] : ZensurListe())
        if (SameText(name, zensur)) {
            result = value;
            break;
        }
    SetResult(params, result);
}

void TZahlwortFunction::ExecuteFunction(TraParamList& params) const {
    static constexpr const char* kWords[10] = {"Null", "Eins",  "Zwei",   "Drei", "Vier",
                                               "Fünf", "Sechs", "Sieben", "Acht", "Neun"};
    const char separator = SystemDecimalSeparator();
    std::string text = StringParam(params, 0);
    // Comma and dot both become the system separator, so "12.5" and "12,5" read alike; a text
    // without one gets the separator and "0" appended, so "7" yields " Sieben Komma Null".
    for (char& c : text)
        if (c == ',' || c == '.')
            c = separator;
    if (text.find(separator) == std::string::npos)
        text += std::string(1, separator) + "0";
    std::string result;
    // Each digit adds a space and its word, each separator adds " Komma", and any other character
    // is dropped: "12,5" gives " Eins Zwei Komma Fünf", leading space included.
    for (char c : text) {
        if (c == separator)
            result += " Komma";
        else if (c >= '0' && c <= '9')
            result += std::string(" ") + kWords[c - '0'];
    }
    SetResult(params, result);
}

void TSchuljahrFunction::ExecuteFunction(TraParamList& params) const {
    std::string result = SchuljahrWithoutZeros(IntegerParam(params, 0), IntegerParam(params, 1));
    // Turns the padding space into a zero: "2008/ 9" becomes "2008/09".
    for (char& c : result)
        if (c == ' ')
            c = '0';
    SetResult(params, result);
}

void TSchuljahrFunctionEx::ExecuteFunction(TraParamList& params) const {
    const int32_t year = IntegerParam(params, 0);
    const int32_t section = IntegerParam(params, 1);
    const std::string format = StringParam(params, 2);
    // Without a format string the result is the default form with its padding space kept.
    if (format.empty()) {
        SetResult(params, SchuljahrWithoutZeros(year, section));
        return;
    }
    // The fourth parameter picks the argument order: true passes section, year, next year; false
    // passes year, next year, section. With format "%d-%d-%d", year 2023, section 1 and true the
    // result is "1-2023-24".
    const std::vector<TFormatArgument> arguments =
        BooleanParam(params, 3)
            ? std::vector<TFormatArgument>{int64_t(section), int64_t(year), NextYearOfCentury(year)}
            : std::vector<TFormatArgument>{int64_t(year), NextYearOfCentury(year),
                                           int64_t(section)};
    SetResult(params, DelphiFormat(format, arguments));
}

void TAnredeFunction::ExecuteFunction(TraParamList& params) const {
    std::string result = SalutationHalf(StringParam(params, 0), StringParam(params, 1),
                                        StringParam(params, 2), false);
    const std::string name2 = StringParam(params, 5);
    // The second person, from parameters 3 to 5, is added only when its name is not empty, after
    // ", " and starting in lowercase; a comma always ends the result.
    if (!name2.empty())
        result +=
            ", " + SalutationHalf(StringParam(params, 3), StringParam(params, 4), name2, true);
    SetResult(params, result + ",");
}

void TGeschlechtToStringFunction::ExecuteFunction(TraParamList& params) const {
    // Parameter 0 only selects which text argument is returned: 3 picks parameter 1, any other
    // value parameter 2.
    SetResult(params, StringParam(params, IntegerParam(params, 0) == 3 ? 1 : 2));
}

void TLongDaynamesFunction::ExecuteFunction(TraParamList& params) const {
    const int32_t day = IntegerParam(params, 0);
    // Days outside 1 to 7 raise the runtime's range error before the locale lookup.
    if (day < 1 || day > 7)
        throw ERangeError();
    SetResult(params, LocaleDayName(day, true));
}

void TShortDaynamesFunction::ExecuteFunction(TraParamList& params) const {
    const int32_t day = IntegerParam(params, 0);
    if (day < 1 || day > 7)
        throw ERangeError();
    SetResult(params, LocaleDayName(day, false));
}

void TReplaceTextfunction::ExecuteFunction(TraParamList& params) const {
    // Case-insensitive; the Ex variant below compares case-sensitively.
    SetResult(params, ReplaceAll(StringParam(params, 0), StringParam(params, 1),
                                 StringParam(params, 2), true));
}

void TReplaceTextExfunction::ExecuteFunction(TraParamList& params) const {
    SetResult(params, ReplaceAll(StringParam(params, 0), StringParam(params, 1),
                                 StringParam(params, 2), false));
}

void TQuotedStrFunction::ExecuteFunction(TraParamList& params) const {
    // Doubles each single quote and wraps the text: it's becomes 'it''s'.
    SetResult(params, "'" + ReplaceAll(StringParam(params, 0), "'", "''", false) + "'");
}

void TRtfToPlaintextFunction::ExecuteFunction(TraParamList& params) const {
    SetResult(params, RtfToPlaintext(StringParam(params, 0)));
}

void TInsertAufzaehlungFunction::ExecuteFunction(TraParamList& params) const {
    const std::string richText = StringParam(params, 0);
    const std::string label = StringParam(params, 1);
    const auto* list = ObjectParam<TScriptStrings>(params, 2);
    std::string result = richText;
    // A missing or empty list leaves the text unchanged. The bullet marker is tried first and the
    // numbered one only when no bullet marker is found; every occurrence of the chosen marker is
    // replaced, matched without regard to case.
    if (list && !list->Items.empty()) {
        const std::string bullets = "<ul>" + label + "</ul>";
        const std::string numbers = "<ol>" + label + "</ol>";
        if (ContainsIgnoringCase(richText, bullets)) {
            std::string rtf;
            // Only the first item opens the paragraph with the bullet numbering settings; later
            // items repeat just the bullet text, and a final \pard\par ends the list.
            for (size_t i = 0; i < list->Items.size(); ++i)
                rtf +=
                    DelphiFormat(i == 0 ? "\\pard{\\pntext\\f2\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf2"
                                          "\\pnindent0{\\pntxtb\\'B7}}\\fi-200\\li200 %s\\par\r\n"
                                        : "{\\pntext\\f2\\'B7\\tab}%s\\par\r\n",
                                 {list->Items[i]});
            rtf += "\\pard\\par\r\n";
            result = ReplaceAll(richText, bullets, rtf, true);
        } else if (ContainsIgnoringCase(richText, numbers)) {
            // digits is the digit count of the number of items, so every number is padded to one
            // width: with 12 items the pattern is "%2.2s. %s\par" and item 1 starts " 1.".
            const std::string digits =
                IntToStr(int64_t(IntToStr(int64_t(list->Items.size())).size()));
            const std::string pattern = "%" + digits + "." + digits + "s. %s\\par\r\n";
            std::string rtf;
            for (size_t i = 0; i < list->Items.size(); ++i)
                rtf += DelphiFormat(pattern, {IntToStr(int64_t(i) + 1), list->Items[i]});
            rtf += "\\par\r\n";
            result = ReplaceAll(richText, numbers, rtf, true);
        }
    }
    SetResult(params, result);
}

void TKalenderwochefunction::ExecuteFunction(TraParamList& params) const {
    const double date = DateTimeParam(params, 0);
    // Invalid date values raise the range error instead of reaching the week calculation.
    if (!IsValidDateTime(date))
        throw ERangeError();
    SetResult(params, int32_t(IsoWeekOfDate(date)));
}

// Leaves the parameter list as it is, so any result slot stays empty.
void TDebugMsgFunction::ExecuteFunction(TraParamList&) const {}

void TEditRichtextFunction::ExecuteFunction(TraParamList& params) const {
    SetResult(params, StringParam(params, 0));
}

void TEditRichtextFunction1::ExecuteFunction(TraParamList& params) const {
    SetResult(params, StringParam(params, 0));
}

void TPickDateFunction::ExecuteFunction(TraParamList& params) const {
    // Returns the second argument unchanged; the first is not read.
    SetResult(params, StringParam(params, 1));
}

// Leaves the parameter list as it is.
void TRtfAssignFontFunction::ExecuteFunction(TraParamList&) const {}

void TRtfFormatiereTextFunction::ExecuteFunction(TraParamList&) const {}

} // namespace korvex
