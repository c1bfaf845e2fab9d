/*
 * Builds the module and pixel sequences for linear barcodes (EAN/UPC, Interleaved 2 of 5, Code 39,
 * Codabar, MSI, Code 128) and for the postal and FIM bar patterns, writing them into a TRowWriter
 * through Modules, Narrow, Wide and Pixels. EncodeLinear is the entry point: it dispatches on the
 * symbology, may rewrite `data` in place (check digit appended, Code 128 text auto-encoded) and
 * then calls one file-local encoder. For Code 128, AutoEncodeCode128 turns plain text into a
 * stream with start, switch and shift codes, Code128Values turns that stream into symbol values
 * plus a checksum, and WidthsToModules draws each value. The check-digit helpers and UpcEToUpcA
 * work on 8-bit digit strings produced by Narrow8.
 */
#include "barcode/linear/encoders.h"

#include "barcode/linear/one_code.h"
#include "platform/core/units.h"

#include <algorithm>
#include <array>

namespace korvex {

namespace {

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Empty input counts as not numeric, so every caller that validates with this rejects empty data
// before writing anything.
bool AllDigits(std::u16string_view s) {
    for (char16_t c : s)
        if (!IsDigit(c))
            return false;
    return !s.empty();
}

// Characters at or above 128 become '?', so a following digit test or table lookup fails instead
// of misreading a truncated code unit.
std::string Narrow8(std::u16string_view s) {
    std::string r;
    r.reserve(s.size());
    for (char16_t c : s)
        r.push_back(c < 128 ? char(c) : '?');
    return r;
}

char16_t DigitChar(int32_t d) {
    return char16_t(u'0' + d);
}

// EAN/UPC digit sets: L (odd parity), G (even parity, left half), R (right half).
constexpr std::array<std::string_view, 10> kSetL = {"0001101", "0011001", "0010011", "0111101",
                                                    "0100011", "0110001", "0101111", "0111011",
                                                    "0110111", "0001011"};

// The R set is the bitwise complement of the L set. For digit 0, L "0001101" gives R "1110010".
std::string SetR(int32_t d) {
    std::string r(kSetL[size_t(d)]);
    for (char& c : r)
        c = c == '1' ? '0' : '1';
    return r;
}

// The G set is the R pattern reversed. For digit 0, R "1110010" gives G "0100111".
std::string SetG(int32_t d) {
    std::string r = SetR(d);
    return std::string(r.rbegin(), r.rend());
}

// Parity of EAN-13 digits 2 to 7 by the first digit ('L' or 'G').
constexpr std::array<std::string_view, 10> kEan13Parity = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL",
                                                           "LGLLGG", "LGGLLG", "LGGGLL", "LGLGLG",
                                                           "LGLGGL", "LGGLGL"};
// Parity of the six UPC-E digits (number system 0) by the check digit.
constexpr std::array<std::string_view, 10> kUpcEParity = {"GGGLLL", "GGLGLL", "GGLLGL", "GGLLLG",
                                                          "GLGGLL", "GLLGGL", "GLLLGG", "GLGLGL",
                                                          "GLGLLG", "GLLGLG"};
// Parity of the five-digit add-on by its checksum.
constexpr std::array<std::string_view, 10> kAddOn5Parity = {
    "GGLLL", "GLGLL", "GLLGL", "GLLLG", "LGGLL", "LLGGL", "LLLGG", "LGLGL", "LGLLG", "LLGLG"};

// `set` is the parity letter from the tables above. Any letter other than 'L' or 'G' selects the R
// set, so EncodeUpcA and EncodeEan13 pass 'R' for the right half.
void EanDigit(TRowWriter& out, char set, int32_t d) {
    out.Modules(set == 'L' ? std::string(kSetL[size_t(d)]) : set == 'G' ? SetG(d) : SetR(d));
}

// Applies the "cut back, then append the check digit" rule of the GS1 symbologies: with
// `calc`, a `full`-digit text is cut to full - 1 digits and the check digit appended. Returns
// false when the result is not `full` digits.
bool Gs1Data(std::u16string& data, size_t full, bool calc) {
    if (calc) {
        // A full-length input's last digit is dropped and recomputed, so any supplied check digit
        // is replaced rather than verified.
        if (data.size() == full)
            data.resize(full - 1);
        if (data.size() == full - 1 && AllDigits(data))
            data.push_back(DigitChar(Gs1CheckDigit(Narrow8(data))));
    }
    // Without `calc`, the text must already hold exactly `full` digits; a wrong supplied check
    // digit is not detected.
    return data.size() == full && AllDigits(data);
}

// The caller guarantees 12 ASCII digits. The layout is guard 3, six L digits of 7 modules, centre
// 5, six R digits and guard 3, 95 modules in all.
void EncodeUpcA(const std::u16string& d, TRowWriter& out) {
    out.Modules("101");
    for (size_t i = 0; i < 6; ++i)
        EanDigit(out, 'L', d[i] - u'0');
    out.Modules("01010");
    for (size_t i = 6; i < 12; ++i)
        EanDigit(out, 'R', d[i] - u'0');
    out.Modules("101");
}

void EncodeUpcE(const std::u16string& d, TRowWriter& out) {
    // UPC-E has no right half. The check digit in d[6] is never drawn as bars; it only picks the
    // parity of the six drawn digits.
    const std::string_view parity = kUpcEParity[size_t(d[6] - u'0')];
    out.Modules("101");
    for (size_t i = 0; i < 6; ++i)
        EanDigit(out, parity[i], d[i] - u'0');
    out.Modules("010101");
}

void EncodeEan13(const std::u16string& d, TRowWriter& out) {
    // The first EAN-13 digit is not drawn. It is carried only by the L/G pattern of digits 2 to 7,
    // for example '1' gives "LLGLGG".
    const std::string_view parity = kEan13Parity[size_t(d[0] - u'0')];
    out.Modules("101");
    for (size_t i = 1; i < 7; ++i)
        EanDigit(out, parity[i - 1], d[i] - u'0');
    out.Modules("01010");
    for (size_t i = 7; i < 13; ++i)
        EanDigit(out, 'R', d[i] - u'0');
    out.Modules("101");
}

// EAN-8 uses only L and R sets, four digits per half, 67 modules in all.
void EncodeEan8(const std::u16string& d, TRowWriter& out) {
    out.Modules("101");
    for (size_t i = 0; i < 4; ++i)
        EanDigit(out, 'L', d[i] - u'0');
    out.Modules("01010");
    for (size_t i = 4; i < 8; ++i)
        EanDigit(out, 'R', d[i] - u'0');
    out.Modules("101");
}

// Interleaved 2 of 5 digit patterns, five elements each ('w' wide, 'n' narrow).
constexpr std::array<std::string_view, 10> kI25 = {"nnwwn", "wnnnw", "nwnnw", "wwnnn", "nnwnw",
                                                   "wnwnn", "nwwnn", "nnnww", "wnnwn", "nwnwn"};

// Any kind other than 'w' is drawn narrow; `c` is the colour passed to the writer, '1' bar or '0'
// space.
void Element(TRowWriter& out, char c, char kind) {
    if (kind == 'w')
        out.Wide(c);
    else
        out.Narrow(c);
}

void EncodeI25(std::u16string& data, bool calc, TRowWriter& out) {
    if (!AllDigits(data))
        return;
    // A check digit is added only when the length is odd, which makes the count even. An
    // even-length input never gets one, even with `calc`.
    if (calc && data.size() % 2 == 1)
        data.push_back(DigitChar(Int2of5CheckDigit(Narrow8(data))));
    if (data.size() % 2 == 1)
        return;
    // The start pattern is narrow bar, narrow space, narrow bar, narrow space.
    out.Narrow('1');
    out.Narrow('0');
    out.Narrow('1');
    out.Narrow('0');
    // Digits are taken in pairs: the first digit's pattern sets the five bar widths and the second
    // digit's pattern the five space widths, interleaved bar, space, bar, and so on.
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
        const std::string_view bars = kI25[size_t(data[i] - u'0')];
        const std::string_view spaces = kI25[size_t(data[i + 1] - u'0')];
        for (size_t k = 0; k < 5; ++k) {
            Element(out, '1', bars[k]);
            Element(out, '0', spaces[k]);
        }
    }
    // The stop pattern is wide bar, narrow space, narrow bar.
    out.Wide('1');
    out.Narrow('0');
    out.Narrow('1');
}

} // namespace

// Code 39: nine elements, bar first.
std::string_view Code39Pattern(char16_t c) {
    static constexpr std::string_view chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*";
    static constexpr std::array<std::string_view, 44> patterns = {
        "nnnwwnwnn", "wnnwnnnnw", "nnwwnnnnw", "wnwwnnnnn", "nnnwwnnnw", "wnnwwnnnn", "nnwwwnnnn",
        "nnnwnnwnw", "wnnwnnwnn", "nnwwnnwnn", "wnnnnwnnw", "nnwnnwnnw", "wnwnnwnnn", "nnnnwwnnw",
        "wnnnwwnnn", "nnwnwwnnn", "nnnnnwwnw", "wnnnnwwnn", "nnwnnwwnn", "nnnnwwwnn", "wnnnnnnww",
        "nnwnnnnww", "wnwnnnnwn", "nnnnwnnww", "wnnnwnnwn", "nnwnwnnwn", "nnnnnnwww", "wnnnnnwwn",
        "nnwnnnwwn", "nnnnwnwwn", "wwnnnnnnw", "nwwnnnnnw", "wwwnnnnnn", "nwnnwnnnw", "wwnnwnnnn",
        "nwwnwnnnn", "nwnnnnwnw", "wwnnnnwnn", "nwwnnnwnn", "nwnwnwnnn", "nwnwnnnwn", "nwnnnwnwn",
        "nnnwnwnwn", "nwnnwnwnn"};
    // Lowercase letters are folded to uppercase, so "abc" encodes like "ABC". Any other character
    // is looked up as it is.
    if (c >= u'a' && c <= u'z')
        c = char16_t(c - u'a' + u'A');
    // Index k into `chars` is also the index into `patterns`; both hold 44 entries. An unknown or
    // non-ASCII character yields an empty view, which callers treat as rejection.
    const size_t k = c < 128 ? chars.find(char(c)) : std::string_view::npos;
    return k == std::string_view::npos ? std::string_view{} : patterns[k];
}

namespace {

// `data` is taken by value, so the asterisks added here never reach the caller's text.
void EncodeCode39(std::u16string data, TRowWriter& out, int32_t gap) {
    if (data.empty() || data.front() != u'*')
        data.insert(data.begin(), u'*');
    // The size check covers an input of just "*": after the first step it is still one character,
    // so a second '*' is added to give "**".
    if (data.size() < 2 || data.back() != u'*')
        data.push_back(u'*');
    for (char16_t c : data)
        if (Code39Pattern(c).empty())
            return;
    for (char16_t c : data) {
        const std::string_view p = Code39Pattern(c);
        for (size_t k = 0; k < p.size(); ++k)
            Element(out, k % 2 == 0 ? '1' : '0', p[k]);
        // The inter-character gap is written after every character, including the final '*', so
        // the symbol ends with one trailing gap.
        out.Pixels('0', gap);
    }
}

} // namespace

// Codabar: seven elements, bar first.
std::string_view CodabarPattern(char16_t c) {
    static constexpr std::string_view chars = "0123456789-$:/.+ABCD";
    static constexpr std::array<std::string_view, 20> patterns = {
        "nnnnnww", "nnnnwwn", "nnnwnnw", "wwnnnnn", "nnwnnwn", "wnnnnwn", "nwnnnnw",
        "nwnnwnn", "nwwnnnn", "wnnwnnn", "nnnwwnn", "nnwwnnn", "wnnnwnw", "wnwnnnw",
        "wnwnwnn", "nnwnwnw", "nnwwnwn", "nwnwnnw", "nnnwnww", "nnnwwwn"};
    // Only a to d are folded to uppercase. No start or stop character is added, so the caller's
    // text must already carry them.
    if (c >= u'a' && c <= u'd')
        c = char16_t(c - u'a' + u'A');
    const size_t k = c < 128 ? chars.find(char(c)) : std::string_view::npos;
    return k == std::string_view::npos ? std::string_view{} : patterns[k];
}

namespace {

// The whole text is validated before anything is written, so an invalid character leaves `out`
// untouched. Each character is followed by a narrow space.
void EncodeCodabar(const std::u16string& data, TRowWriter& out) {
    for (char16_t c : data)
        if (CodabarPattern(c).empty())
            return;
    for (char16_t c : data) {
        const std::string_view p = CodabarPattern(c);
        for (size_t k = 0; k < p.size(); ++k)
            Element(out, k % 2 == 0 ? '1' : '0', p[k]);
        out.Narrow('0');
    }
}

void EncodeMsi(std::u16string data, bool calc, TRowWriter& out) {
    if (!AllDigits(data))
        return;
    // `data` is a copy, so the check digit appended here is drawn but not returned to
    // EncodeLinear's caller.
    if (calc)
        data.push_back(DigitChar(MsiCheckDigit(Narrow8(data))));
    out.Modules("110");
    for (char16_t c : data) {
        const int32_t d = c - u'0';
        // Each digit is drawn as four bits, most significant first, with 1 as "110" and 0 as
        // "100". Digit 5 (0101) gives 100 110 100 110.
        for (int32_t bit = 3; bit >= 0; --bit)
            out.Modules((d >> bit) & 1 ? "110" : "100");
    }
    // The stop pattern follows the last digit; the start "110" was written before the loop.
    out.Modules("100100");
}

// Postnet: five bars per digit, '2' tall and '1' short.
constexpr std::array<std::string_view, 10> kPostnet = {"22111", "11122", "11212", "11221", "12112",
                                                       "12121", "12211", "21112", "21121", "21211"};

// Hyphens are skipped and any other non-digit rejects the whole text before drawing. A check digit
// is always appended, whatever the check-digit flag of EncodeLinear.
void EncodePostnet(const std::u16string& data, TRowWriter& out) {
    std::string digits;
    for (char16_t c : data) {
        if (c == u'-')
            continue;
        if (!IsDigit(c))
            return;
        digits.push_back(char(c));
    }
    if (digits.empty())
        return;
    digits.push_back(char('0' + PostnetCheckDigit(digits)));
    const int32_t bar = out.NarrowWidth();
    // The gap is 1.375 bar widths, rounded via Round. A narrow width of 8 gives a space of 11.
    const int32_t space = int32_t(Round(bar * 1.375));
    // A '2' frame bar is drawn before and after the digit bars; each digit contributes five bars,
    // each followed by a space.
    out.Pixels('2', bar);
    out.Pixels('0', space);
    for (char d : digits)
        for (char b : kPostnet[size_t(d - '0')]) {
            out.Pixels(b, bar);
            out.Pixels('0', space);
        }
    out.Pixels('2', bar);
}

void EncodeIntelligentMail(const std::u16string& data, TRowWriter& out) {
    const std::string bars = TppOneCode::Bars(Narrow8(data));
    const int32_t bar = out.NarrowWidth();
    const int32_t space = int32_t(Round(bar * 1.375));
    // The bar characters from TppOneCode::Bars go straight to the writer as pixel kinds. Every
    // bar, the last one included, is followed by a space.
    for (char b : bars) {
        out.Pixels(b, bar);
        out.Pixels('0', space);
    }
}

// Only the first character matters, and the rest of the text is ignored. An unknown letter or
// empty text writes nothing.
void EncodeFim(const std::u16string& data, TRowWriter& out) {
    if (data.empty())
        return;
    std::string_view pattern;
    switch (data[0]) {
    case u'A':
    case u'a':
        pattern = "110010011";
        break;
    case u'B':
    case u'b':
        pattern = "101101101";
        break;
    case u'C':
    case u'c':
        pattern = "110101011";
        break;
    default:
        return;
    }
    // Each pattern element is one narrow unit followed by a narrow space, so a '0' element yields
    // two adjacent narrow spaces.
    for (char c : pattern) {
        out.Narrow(c);
        out.Narrow('0');
    }
}

// Code 128 symbol patterns: bar and space widths in modules, bar first.
constexpr std::array<std::string_view, 106> kCode128 = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212",
    "221213", "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221",
    "223211", "221132", "221231", "213212", "223112", "312131", "311222", "321122", "321221",
    "312212", "322112", "322211", "212123", "212321", "232121", "111323", "131123", "131321",
    "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331", "132131",
    "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131",
    "311123", "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111",
    "111224", "111422", "121124", "121421", "141122", "141221", "112214", "112412", "122114",
    "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111", "111242",
    "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232"};

// Each digit is a width in modules, with even positions bars and odd positions spaces. "212222"
// gives 11 0 11 00 11 00, 11 modules.
void WidthsToModules(std::string_view widths, TRowWriter& out) {
    for (size_t k = 0; k < widths.size(); ++k)
        for (int32_t m = 0; m < widths[k] - '0'; ++m)
            out.Narrow(k % 2 == 0 ? '1' : '0');
}

enum class CodeSet { A, B, C };

} // namespace

// Values 0 to 105 come from the table. 106 returns the seven-width stop pattern, and any other
// value yields an empty view.
std::string_view Code128Pattern(int32_t value) {
    if (value == 106)
        return "2331112";
    return value >= 0 && value < 106 ? kCode128[size_t(value)] : std::string_view{};
}

int32_t Gs1CheckDigit(std::string_view digits) {
    int32_t sum = 0;
    bool three = true;
    // Weights alternate 3 and 1 starting from the rightmost digit. "123" gives 3·3 + 2·1 + 1·3 =
    // 14, so the check digit is (10 − 4) % 10 = 6.
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        sum += (*it - '0') * (three ? 3 : 1);
        three = !three;
    }
    return (10 - sum % 10) % 10;
}

// Returns the 11-digit UPC-A body (number system 0, no check digit), or an empty string if the
// input is not six ASCII digits. The result is only used to compute the UPC-E check digit.
std::string UpcEToUpcA(std::string_view six) {
    if (six.size() != 6)
        return {};
    for (char c : six)
        if (c < '0' || c > '9')
            return {};
    const char last = six[5];
    std::string a;
    // The last digit chooses the expansion. "654321" ends in '1', giving "65" + "1" + "0000" +
    // "432", and "06510000432" after the leading 0.
    switch (last) {
    case '0':
    case '1':
    case '2':
        a = std::string(six.substr(0, 2)) + last + "0000" + std::string(six.substr(2, 3));
        break;
    case '3':
        a = std::string(six.substr(0, 3)) + "00000" + std::string(six.substr(3, 2));
        break;
    case '4':
        a = std::string(six.substr(0, 4)) + "00000" + six[4];
        break;
    default:
        a = std::string(six.substr(0, 5)) + "0000" + last;
        break;
    }
    return "0" + a;
}

// Weights run from the left, 3 on even indices. For the odd lengths EncodeI25 passes, this matches
// weighting 3 from the right. "123" gives 3 + 2 + 9 = 14, so the check digit is 6.
int32_t Int2of5CheckDigit(std::string_view digits) {
    int32_t sum = 0;
    for (size_t i = 0; i < digits.size(); ++i)
        sum += (digits[i] - '0') * (i % 2 == 0 ? 3 : 1);
    return (10 - sum % 10) % 10;
}

// Every second digit from the right is doubled, and 9 is subtracted from doubled values of 9 or
// more. "1234" gives 8 + 3 + 4 + 1 = 16, so the check digit is 4.
int32_t MsiCheckDigit(std::string_view digits) {
    int32_t sum = 0;
    bool twice = true;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        int32_t v = *it - '0';
        if (twice) {
            v *= 2;
            if (v >= 9)
                v -= 9;
        }
        sum += v;
        twice = !twice;
    }
    return (10 - sum % 10) % 10;
}

// Plain digit sum: "12345" sums to 15, so the check digit is 5.
int32_t PostnetCheckDigit(std::string_view digits) {
    int32_t sum = 0;
    for (char c : digits)
        sum += c - '0';
    return (10 - sum % 10) % 10;
}

// Produces the code stream that Code128Values expects: a start code (208 A, 209 B, 210 C), then
// text with 204/205/206 to switch to C/B/A and 203 as a one-character shift.
std::u16string AutoEncodeCode128(std::u16string_view text) {
    std::u16string t;
    t.reserve(text.size());
    for (char16_t c : text) {
        // Control characters move into 211–242, which Code128Values accepts only in set A. Codes
        // 203–206 and 208–210 in the input are dropped, so the input cannot place its own start,
        // switch or shift codes.
        if (c < 32)
            t.push_back(char16_t(c + 211));
        else if ((c >= 203 && c <= 206) || (c >= 208 && c <= 210))
            continue;
        else
            t.push_back(c);
    }
    const size_t count = t.size();
    auto inA = [](char16_t c) {
        return (c >= 32 && c <= 95) || c == 202 || c == 206 || c == 207 || (c >= 210 && c <= 242);
    };
    auto inB = [](char16_t c) {
        return (c >= 32 && c <= 127) || c == 201 || c == 202 || c == 205 || c == 207;
    };
    // fa and fb mark characters that set A or B can hold. fc marks characters in a digit pair, and
    // 207, which set C can hold.
    std::vector<bool> fa(count), fb(count), fc(count);
    for (size_t i = 0; i < count; ++i) {
        fa[i] = inA(t[i]);
        fb[i] = inB(t[i]);
    }
    // Digits are paired greedily from the left, so in "123" only "12" is marked for set C.
    for (size_t i = 0; i < count;) {
        if (IsDigit(t[i]) && i + 1 < count && IsDigit(t[i + 1])) {
            fc[i] = fc[i + 1] = true;
            i += 2;
        } else {
            if (t[i] == 207)
                fc[i] = true;
            ++i;
        }
    }
    // Finds the first character from p on where only one of A, B and C still covers the whole run.
    // C wins early once it covers at least two positions. Ties prefer C, then A, then B, and a
    // character no set holds falls to B.
    auto select = [&](size_t p) {
        bool a = true, b = true, c = true;
        bool decided = false;
        // The walk looks at most 256 characters ahead; what is still open then is decided by
        // the character at p, as at the end of the text.
        const size_t end = std::min(count, p + 256);
        for (size_t j = p; j < end; ++j) {
            a = a && fa[j];
            b = b && fb[j];
            c = c && fc[j];
            if (int(a) + int(b) + int(c) == 1 || (j > p && c)) {
                decided = true;
                break;
            }
        }
        // If no single set remains before the end of the lookahead, only the character at p
        // decides.
        if (!decided && int(a) + int(b) + int(c) > 1 && p < count) {
            a = fa[p];
            b = fb[p];
            c = fc[p];
        }
        return c ? CodeSet::C : a ? CodeSet::A : CodeSet::B;
    };

    std::u16string out;
    out.reserve(count * 2 + 2);
    // The start code is chosen by what best covers the text from its first character.
    CodeSet cur = select(0);
    out.push_back(cur == CodeSet::A   ? char16_t(208)
                  : cur == CodeSet::B ? char16_t(209)
                                      : char16_t(210));
    for (size_t i = 0; i < count;) {
        const char16_t c = t[i];
        if (fc[i]) {
            // A set C item is a digit pair, or a lone 207.
            const size_t len = (c == 207 || i + 1 >= count) ? 1 : 2;
            // The encoder switches into C only if the next item is also C or this item ends the
            // text. An isolated digit pair in mid-text stays in A or B as two ordinary digits.
            if (cur != CodeSet::C && (i + len >= count || fc[i + len])) {
                out.push_back(204);
                cur = CodeSet::C;
            }
            out.append(t, i, len);
            i += len;
            continue;
        }
        // Leaving C does not consume a character; the loop repeats with the newly chosen set.
        if (cur == CodeSet::C) {
            cur = select(i);
            out.push_back(cur == CodeSet::A   ? char16_t(206)
                          : cur == CodeSet::B ? char16_t(205)
                                              : char16_t(204));
            continue;
        }
        // If the other set also holds the next character, or this is the last character, a latch
        // (205/206) is emitted. Otherwise a 203 shift covers just this one character.
        const bool inCur = cur == CodeSet::A ? fa[i] : fb[i];
        if (!inCur) {
            const bool last = i + 1 >= count;
            if (cur == CodeSet::A) {
                if (last || fb[i + 1]) {
                    out.push_back(205);
                    cur = CodeSet::B;
                } else {
                    out.push_back(203);
                }
            } else {
                if (last || fa[i + 1]) {
                    out.push_back(206);
                    cur = CodeSet::A;
                } else {
                    out.push_back(203);
                }
            }
        }
        out.push_back(c);
        ++i;
    }
    return out;
}

// Fills `values` with the start value, one value per data symbol and the modulo-103 checksum. On
// failure it returns a result holding a message, and `values` may be partly filled.
TEncodeResult Code128Values(std::u16string_view data, std::vector<int32_t>& values) {
    values.clear();
    if (data.empty() || data[0] < 208 || data[0] > 210)
        return {false, "Code-128 muss mit einem Startcode (#208, #209 or #210) beginnen."};
    CodeSet set = data[0] == 208 ? CodeSet::A : data[0] == 209 ? CodeSet::B : CodeSet::C;
    // Start codes 208, 209 and 210 become values 103, 104 and 105.
    values.push_back(data[0] - 208 + 103);
    bool shifted = false;
    bool lastWasShift = false;
    for (size_t i = 1; i < data.size();) {
        const char16_t c = data[i];
        if (c >= 208 && c <= 210)
            return {false, "Ein Startcode kann nur zu Anfang eines Symbols platziert werden."};
        if (set == CodeSet::C) {
            // In set C, 205 and 206 switch to B and A, while 207 emits 102 and stays in C.
            if (c >= 205 && c <= 207) {
                values.push_back(c - 205 + 100);
                if (c == 205)
                    set = CodeSet::B;
                else if (c == 206)
                    set = CodeSet::A;
                ++i;
                continue;
            }
            if (c >= 201 && c <= 204)
                return {false, "CODE-C verwendet die Zeichen von #201 bis #204 nicht."};
            // A digit must be followed by a second digit in C; a trailing single digit is
            // rejected.
            if (i + 1 >= data.size())
                return {false, "Der Code-C-Teil muss eine gerade Anzahl von Ziffern haben."};
            if (!IsDigit(c) || !IsDigit(data[i + 1]))
                return {false, "Der Code-C-Teil muss numerisch sein."};
            values.push_back((c - u'0') * 10 + (data[i + 1] - u'0'));
            i += 2;
            continue;
        }
        // `effective` is the set for this character: after a shift it is the other of A and B, for
        // one character only.
        const CodeSet effective = shifted ? (set == CodeSet::A ? CodeSet::B : CodeSet::A) : set;
        if (c == 203) {
            if (lastWasShift)
                return {false, "Es können nicht zwei Shift-Codes in einer Reihe verwendet werden."};
            values.push_back(98);
            shifted = true;
            lastWasShift = true;
            ++i;
            continue;
        }
        // Any character other than a shift ends the shift.
        lastWasShift = false;
        shifted = false;
        if (c == 204) {
            values.push_back(99);
            set = CodeSet::C;
        } else if (c == 205) {
            values.push_back(100);
            // In set B, 205 still emits value 100 but keeps the set; likewise 206 in set A emits
            // 101 and stays in A.
            if (set == CodeSet::A)
                set = CodeSet::B;
        } else if (c == 206) {
            values.push_back(101);
            if (set == CodeSet::B)
                set = CodeSet::A;
        } else if (c == 207) {
            values.push_back(102);
        } else if (c == 202) {
            values.push_back(97);
        } else if (c == 201) {
            values.push_back(96);
        } else if (c >= 32 && c <= 95) {
            values.push_back(c - 32);
        } else if (c >= 96 && c <= 127) {
            if (effective != CodeSet::B) {
                std::string ch(1, char(c));
                return {false, "Nur Code-B kann das Zeichen " + ch + " enthalten."};
            }
            values.push_back(c - 32);
        } else if (c >= 211 && c <= 242) {
            if (effective != CodeSet::A)
                return {false, "Nur Code-A kann die Zeichen von #211 bis #242 enthalten."};
            // Control characters mapped to 211–242 become values 64–95; character 0 (211) becomes
            // 64. Characters outside every handled range add no value and are skipped.
            values.push_back(c - 147);
        }
        ++i;
    }
    // The start value has weight 1, and each later value its position. Start B (104) then 'A' (33)
    // gives 137 % 103 = 34.
    int64_t sum = values[0];
    for (size_t k = 1; k < values.size(); ++k)
        sum += int64_t(k) * values[k];
    values.push_back(int32_t(sum % 103));
    return {};
}

// The EAN/UPC, Interleaved 2 of 5, Code 39, Codabar, MSI, Postnet and FIM paths reject bad data by
// writing nothing. Only the Code 128 path returns a failure result.
TEncodeResult EncodeLinear(TppBarCodeType type, std::u16string& data, bool calcCheckDigit,
                           bool autoEncode, TRowWriter& out, int32_t code39Gap) {
    using T = TppBarCodeType;
    switch (type) {
    case T::bcUPC_A:
        if (Gs1Data(data, 12, calcCheckDigit))
            EncodeUpcA(data, out);
        break;
    case T::bcUPC_E:
        // As with Gs1Data, a 7-digit input loses its last digit, which is recomputed from the
        // UPC-A expansion of the first six.
        if (calcCheckDigit) {
            if (data.size() == 7)
                data.resize(6);
            const std::string a = UpcEToUpcA(Narrow8(data));
            if (!a.empty())
                data.push_back(DigitChar(Gs1CheckDigit(a)));
        }
        if (data.size() == 7 && AllDigits(data))
            EncodeUpcE(data, out);
        break;
    case T::bcEAN_13:
        if (Gs1Data(data, 13, calcCheckDigit))
            EncodeEan13(data, out);
        break;
    case T::bcEAN_8:
        if (Gs1Data(data, 8, calcCheckDigit))
            EncodeEan8(data, out);
        break;
    case T::bcInt2of5:
        EncodeI25(data, calcCheckDigit, out);
        break;
    case T::bcCode128: {
        if (autoEncode)
            data = AutoEncodeCode128(data);
        std::vector<int32_t> values;
        TEncodeResult result = Code128Values(data, values);
        if (!result.Ok)
            return result;
        // Every value is below 106, since the checksum is below 103 and data values are at most
        // 105, so direct table indexing holds. The stop pattern comes last.
        for (int32_t v : values)
            WidthsToModules(kCode128[size_t(v)], out);
        WidthsToModules(Code128Pattern(106), out);
        break;
    }
    case T::bcCode39:
        // A negative gap means twice the writer's narrow width.
        EncodeCode39(data, out, code39Gap < 0 ? out.NarrowWidth() * 2 : code39Gap);
        break;
    case T::bcIntelligentMail:
        EncodeIntelligentMail(data, out);
        break;
    case T::bcPostnet:
        EncodePostnet(data, out);
        break;
    case T::bcFIM:
        EncodeFim(data, out);
        break;
    case T::bcCodabar:
        EncodeCodabar(data, out);
        break;
    case T::bcMSI:
        EncodeMsi(data, calcCheckDigit, out);
        break;
    }
    return {};
}

// Only two or five ASCII digits are drawn; anything else writes nothing.
void EncodeAddOn(std::string_view addOn, TRowWriter& out) {
    if (addOn.size() != 2 && addOn.size() != 5)
        return;
    for (char c : addOn)
        if (c < '0' || c > '9')
            return;
    std::string parity;
    if (addOn.size() == 2) {
        static constexpr std::array<std::string_view, 4> two = {"LL", "LG", "GL", "GG"};
        // The two-digit value modulo 4 picks the parity: "05" gives 5 % 4 = 1, which is "LG".
        parity = two[size_t(((addOn[0] - '0') * 10 + (addOn[1] - '0')) % 4)];
    } else {
        // Weights 3, 9, 3, 9, 3. "52495" gives 3·14 + 9·11 = 141, which picks entry 1, "GLGLL".
        const int32_t sum = 3 * ((addOn[0] - '0') + (addOn[2] - '0') + (addOn[4] - '0')) +
                            9 * ((addOn[1] - '0') + (addOn[3] - '0'));
        parity = kAddOn5Parity[size_t(sum % 10)];
    }
    // The add-on starts with "1011", and "01" separates consecutive digits; there is no closing
    // guard.
    out.Modules("1011");
    for (size_t i = 0; i < addOn.size(); ++i) {
        if (i > 0)
            out.Modules("01");
        EanDigit(out, parity[i], addOn[i] - '0');
    }
}

// Keeps printable ASCII 32–126 and turns 220 into a tab. Start, switch, shift and other codes are
// dropped from the text.
std::string Code128HumanReadable(std::u16string_view data) {
    std::string text;
    for (char16_t c : data) {
        if (c >= 32 && c <= 126)
            text.push_back(char(c));
        else if (c == 220)
            text.push_back('\t');
    }
    return text;
}

} // namespace korvex
