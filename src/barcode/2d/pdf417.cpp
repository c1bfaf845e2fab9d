/*
 * Turns bytes into a PDF417 symbol in four stages. ParseData splits the input into plain bytes and
 * hand-written codewords or GLI numbers. TCompactor picks text, byte or numeric compaction by run
 * lengths and appends codewords. Pdf417ErrorCorrection computes Reed-Solomon check words over
 * GF(929). EncodePdf417 then chooses the level and shape, adds the length descriptor and padding,
 * and draws each row as start pattern, left row indicator, data, right row indicator and stop
 * pattern. TCompactor carries the decoder's current mode and text sub-mode from run to run, so
 * each latch or shift it emits depends on what was written before it.
 */
#include "barcode/2d/pdf417.h"

#include "barcode/2d/barcode_2d_encoder.h"
#include "barcode/2d/pdf417_patterns.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

namespace korvex {

namespace {

// Codeword values 900 to 927 are mode latches, shifts and GLI markers; the pad codeword shares the
// value 900 with the text latch.
constexpr uint16_t kLatchText = 900;
constexpr uint16_t kLatchByte = 901;
constexpr uint16_t kLatchNumeric = 902;
constexpr uint16_t kShiftByte = 913;
constexpr uint16_t kLatchByteFull = 924;
constexpr uint16_t kGliLarge = 925;
constexpr uint16_t kGliMedium = 926;
constexpr uint16_t kGliSmall = 927;
constexpr uint16_t kPad = 900;

// Patterns are bit strings read from their top bit down, a set bit dark; PutPattern writes them
// left to right, 17 modules for the start and 18 for the stop.
constexpr uint32_t kStartPattern = 0x1fea8; // 81111113
constexpr uint32_t kStopPattern = 0x3fa29;  // 711311121, 18 modules

// Bounds the codeword places of a whole symbol, including length descriptor and check words; 30
// columns by 90 rows would give 2700, so the row and column limits alone do not keep within it.
constexpr int32_t kMaxCodewords = 928;
constexpr int32_t kMaxColumns = 30;
constexpr int32_t kMinRows = 3;
constexpr int32_t kMaxRows = 90;

// Text compaction sub-modes and their special values.
enum class TSubMode { Alpha, Lower, Mixed, Punctuation };
// Values 0 to 29 of a text character, two of which are packed into one codeword. The same number
// means different things in different sub-modes, e.g. 28 latches to mixed from alpha or lower but
// back to alpha from mixed.
constexpr uint8_t kLatchLower = 27; // from alpha and mixed
constexpr uint8_t kLatchMixed = 28; // from alpha and lower
constexpr uint8_t kLatchAlpha = 28; // from mixed
constexpr uint8_t kShiftAlpha = 27; // from lower, one character
constexpr uint8_t kLatchPunct = 25; // from mixed
constexpr uint8_t kShiftPunct = 29; // from alpha, lower and mixed, one character
constexpr uint8_t kPunctToAlpha = 29;

// Mixed values 0 to 24 and punctuation values 0 to 28.
constexpr std::string_view kMixed = "0123456789&\r\t,:#-.$/+%*=^";
constexpr std::string_view kPunctuation = ";<>@[\\]_`~!\r\t,:\n-.$/\"|*()?{}'";

// Space counts as upper, lower and mixed, so it never forces a sub-mode change; LetterValue and
// MixedValue both give it 26.
bool IsUpper(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || c == ' ';
}
bool IsLower(uint8_t c) {
    return (c >= 'a' && c <= 'z') || c == ' ';
}
bool IsMixed(uint8_t c) {
    return c == ' ' || kMixed.find(char(c)) != std::string_view::npos;
}
bool IsPunctuation(uint8_t c) {
    return kPunctuation.find(char(c)) != std::string_view::npos;
}
// A byte that has a value in some sub-mode; any other byte has to go to byte compaction.
bool IsText(uint8_t c) {
    return IsUpper(c) || IsLower(c) || IsMixed(c) || IsPunctuation(c);
}
bool IsDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}

// Only meaningful for characters IsMixed accepts: the position in kMixed, e.g. '&' gives 10.
uint8_t MixedValue(uint8_t c) {
    return c == ' ' ? 26 : uint8_t(kMixed.find(char(c)));
}
uint8_t PunctuationValue(uint8_t c) {
    return uint8_t(kPunctuation.find(char(c)));
}
// first is 'A' or 'a'; 'C' with 'A' gives 2.
uint8_t LetterValue(uint8_t c, char first) {
    return c == ' ' ? 26 : uint8_t(c - first);
}

// The data as a list of items: plain bytes, and codewords or GLI numbers written by hand.
struct TItem {
    // Byte holds 0 to 255, Codeword 0 to 928 and Gli 0 to 811799; ParseData throws on larger
    // hand-written values.
    enum Kind { Byte, Codeword, Gli } FKind;
    uint32_t FValue;
};

// Without extended syntax every byte is a plain item. With it, a backslash starts an escape only
// when the full digit count follows, so "\C12x" or a trailing backslash stays a literal byte.
std::vector<TItem> ParseData(std::string_view data, bool extendedSyntax) {
    std::vector<TItem> items;
    items.reserve(data.size());
    // Reads exactly count decimal digits starting at from; false if they run past the end or one
    // is not a digit, which lets a short or malformed escape fall through to a plain backslash.
    auto digits = [&](size_t from, size_t count, uint32_t& value) {
        if (from + count > data.size())
            return false;
        value = 0;
        for (size_t i = from; i < from + count; ++i) {
            if (!IsDigit(uint8_t(data[i])))
                return false;
            value = value * 10 + uint32_t(data[i] - '0');
        }
        return true;
    };
    for (size_t i = 0; i < data.size(); ++i) {
        const uint8_t c = uint8_t(data[i]);
        if (extendedSyntax && c == '\\' && i + 1 < data.size()) {
            const char next = data[i + 1];
            uint32_t value = 0;
            if (next == '\\') {
                items.push_back({TItem::Byte, '\\'});
                ++i;
                continue;
            }
            if ((next == 'C' || next == 'c') && digits(i + 2, 3, value)) {
                if (value > uint32_t(kMaxCodewords))
                    throw E2DBarcodeError("Invalid Codeword");
                items.push_back({TItem::Codeword, value});
                // Together with the loop's increment this moves past all five characters of the
                // escape.
                i += 4;
                continue;
            }
            if ((next == 'G' || next == 'g') && digits(i + 2, 6, value)) {
                if (value > 811799)
                    throw E2DBarcodeError("GLI value out of range");
                items.push_back({TItem::Gli, value});
                // Together with the loop's increment this moves past all eight characters of the
                // escape.
                i += 7;
                continue;
            }
        }
        items.push_back({TItem::Byte, c});
    }
    return items;
}

// Appends codewords to the vector it is given, which must outlive it. FMode starts as text with
// the alpha sub-mode, the state a decoder starts in, so plain text needs no leading latch.
class TCompactor {
public:
    explicit TCompactor(std::vector<uint16_t>& out) : FOut(out) {}

    void Run(const std::vector<TItem>& items) {
        size_t i = 0;
        // Each pass handles one run starting at i and advances i by at least one, trying in order:
        // a hand-written item, 13 or more digits, a text run, then bytes.
        while (i < items.size()) {
            if (items[i].FKind != TItem::Byte) {
                WriteSpecial(items[i]);
                ++i;
                continue;
            }
            const size_t digits = CountDigits(items, i);
            // Runs of fewer than 13 digits are left to text or byte compaction.
            if (digits >= 13) {
                WriteNumeric(items, i, digits);
                i += digits;
                continue;
            }
            // A text run stays text when the symbol is in text compaction already; otherwise
            // it has to be long enough to pay for the latch.
            const size_t text = CountText(items, i);
            if (text >= 5 || (text > 0 && FMode == TMode::Text)) {
                if (FMode != TMode::Text) {
                    FOut.push_back(kLatchText);
                    FMode = TMode::Text;
                    FSubMode = TSubMode::Alpha;
                }
                WriteText(items, i, text);
                i += text;
                continue;
            }
            // From text compaction a single byte is shifted; a longer run latches to byte
            // compaction and takes short text runs with it.
            size_t bytes = FMode == TMode::Text ? CountNonText(items, i) : 0;
            // bytes stays 1 only when exactly one non-text byte lies ahead in text mode; any other
            // count, including 0 outside text mode, is recounted with CountBytes, which also takes
            // short text runs along.
            if (bytes != 1)
                bytes = CountBytes(items, i);
            // Keeps each pass advancing by at least one item.
            if (bytes == 0)
                bytes = 1;
            // Shifting with 913 keeps text compaction and its sub-mode going after the byte, so
            // FMode and FSubMode are left unchanged.
            if (bytes == 1 && FMode == TMode::Text) {
                FOut.push_back(kShiftByte);
                FOut.push_back(uint16_t(items[i].FValue));
            } else {
                WriteBytes(items, i, bytes);
            }
            i += bytes;
        }
    }

private:
    enum class TMode { Text, Byte, Numeric };

    // Counts digits from from, at most limit of them; a hand-written item ends the run.
    static size_t CountDigits(const std::vector<TItem>& items, size_t from,
                              size_t limit = SIZE_MAX) {
        size_t n = 0;
        while (n < limit && from + n < items.size() && items[from + n].FKind == TItem::Byte &&
               IsDigit(uint8_t(items[from + n].FValue)))
            ++n;
        return n;
    }

    // Text characters from `from` up to a run of 13 digits or a hand-written item.
    static size_t CountText(const std::vector<TItem>& items, size_t from, size_t limit = SIZE_MAX) {
        size_t n = 0;
        // Set once at a run's first digit and counted down, so it tells how many digits of the
        // current run remain; for "AB" and 13 digits it becomes 13 at index 2 and the count stops
        // at 2, leaving the digits to numeric compaction.
        size_t digits = 0; // digits counted ahead from the current position
        while (n < limit && from + n < items.size() && items[from + n].FKind == TItem::Byte) {
            const uint8_t c = uint8_t(items[from + n].FValue);
            if (!IsText(c))
                break;
            if (!IsDigit(c))
                digits = 0;
            else if (digits == 0)
                digits = CountDigits(items, from + n);
            if (digits >= 13)
                break;
            if (digits > 0)
                --digits;
            ++n;
        }
        return n;
    }

    // Bytes without a text value, up to the next text character or hand-written item.
    static size_t CountNonText(const std::vector<TItem>& items, size_t from) {
        size_t n = 0;
        while (from + n < items.size() && items[from + n].FKind == TItem::Byte &&
               !IsText(uint8_t(items[from + n].FValue)))
            ++n;
        return n;
    }

    // Bytes from `from` up to a run of 13 digits, a run of 5 text characters or a hand-written
    // item.
    static size_t CountBytes(const std::vector<TItem>& items, size_t from) {
        size_t n = 0;
        while (from + n < items.size() && items[from + n].FKind == TItem::Byte) {
            // Checked at every position, so a text run shorter than 5 or a digit run shorter than
            // 13 is swallowed into byte compaction.
            if (CountDigits(items, from + n, 13) >= 13 || CountText(items, from + n, 5) >= 5)
                break;
            ++n;
        }
        return n;
    }

    // Hand-written codewords are copied as they are; a GLI uses the marker with the fewest
    // codewords after it and leaves the mode unchanged.
    void WriteSpecial(const TItem& item) {
        if (item.FKind == TItem::Codeword) {
            FOut.push_back(uint16_t(item.FValue));
            // A hand-written latch changes the mode the decoder is in.
            if (item.FValue == kLatchText) {
                FMode = TMode::Text;
                FSubMode = TSubMode::Alpha;
            } else if (item.FValue == kLatchByte || item.FValue == kLatchByteFull) {
                FMode = TMode::Byte;
            } else if (item.FValue == kLatchNumeric) {
                FMode = TMode::Numeric;
            }
            return;
        }
        const uint32_t gli = item.FValue;
        if (gli < 900) {
            FOut.push_back(kGliSmall);
            FOut.push_back(uint16_t(gli));
        } else if (gli < 810900) {
            // Medium values are split as g / 900 - 1 and g % 900: 1000 gives 926, 0, 100.
            FOut.push_back(kGliMedium);
            FOut.push_back(uint16_t(gli / 900 - 1));
            FOut.push_back(uint16_t(gli % 900));
        } else {
            // From 810900 on a single codeword holds g - 810900, at most 899 for 811799.
            FOut.push_back(kGliLarge);
            FOut.push_back(uint16_t(gli - 810900));
        }
    }

    // Each group of at most 44 digits becomes its own base-900 number; the leading 1 keeps leading
    // zeros, e.g. digits 007 become 1007, written as codewords 1 and 107.
    void WriteNumeric(const std::vector<TItem>& items, size_t from, size_t count) {
        FOut.push_back(kLatchNumeric);
        FMode = TMode::Numeric;
        for (size_t group = 0; group < count; group += 44) {
            const size_t n = std::min<size_t>(44, count - group);
            // "1" followed by the digits, as a decimal number, to base 900.
            std::vector<uint8_t> decimal;
            decimal.reserve(n + 1);
            decimal.push_back(1);
            for (size_t k = 0; k < n; ++k)
                decimal.push_back(uint8_t(items[from + group + k].FValue - '0'));
            std::vector<uint16_t> base900;
            // Long division of the decimal digit list by 900: each pass leaves the quotient's
            // digits without leading zeros and yields the next base-900 digit, least significant
            // first, until the quotient is zero.
            while (!decimal.empty()) {
                uint32_t remainder = 0;
                std::vector<uint8_t> quotient;
                quotient.reserve(decimal.size());
                for (uint8_t d : decimal) {
                    const uint32_t value = remainder * 10 + d;
                    const uint8_t q = uint8_t(value / 900);
                    remainder = value % 900;
                    if (!quotient.empty() || q != 0)
                        quotient.push_back(q);
                }
                base900.push_back(uint16_t(remainder));
                decimal.swap(quotient);
            }
            // Reversed so the most significant base-900 digit comes first.
            FOut.insert(FOut.end(), base900.rbegin(), base900.rend());
        }
    }

    void WriteBytes(const std::vector<TItem>& items, size_t from, size_t count) {
        // 924 marks a byte count that is a multiple of 6; after 901 the last 1 to 5 bytes follow
        // one per codeword.
        FOut.push_back(count % 6 == 0 ? kLatchByteFull : kLatchByte);
        FMode = TMode::Byte;
        size_t k = 0;
        // Six bytes form a 48-bit value, which fits in five base-900 digits because 900^5 exceeds
        // 2^48; they are written most significant first.
        for (; k + 6 <= count; k += 6) {
            uint64_t value = 0;
            for (size_t b = 0; b < 6; ++b)
                value = (value << 8) | items[from + k + b].FValue;
            std::array<uint16_t, 5> group{};
            for (size_t d = 5; d-- > 0;) {
                group[d] = uint16_t(value % 900);
                value /= 900;
            }
            FOut.insert(FOut.end(), group.begin(), group.end());
        }
        for (; k < count; ++k)
            FOut.push_back(uint16_t(items[from + k].FValue));
    }

    // Starts in the sub-mode FSubMode holds and leaves it in the last one used, which the next
    // call continues from. A latch sets done to false so the same character is tried again in the
    // new sub-mode; a shift emits the character at once and keeps the sub-mode.
    void WriteText(const std::vector<TItem>& items, size_t from, size_t count) {
        std::vector<uint8_t> values;
        values.reserve(count * 2);
        for (size_t k = 0; k < count; ++k) {
            const uint8_t c = uint8_t(items[from + k].FValue);
            // Only read for the punctuation latch decision; 0 past the end of the run.
            const uint8_t next = k + 1 < count ? uint8_t(items[from + k + 1].FValue) : 0;
            for (;;) {
                bool done = true;
                switch (FSubMode) {
                case TSubMode::Alpha:
                    if (IsUpper(c)) {
                        values.push_back(LetterValue(c, 'A'));
                    } else if (IsLower(c)) {
                        values.push_back(kLatchLower);
                        FSubMode = TSubMode::Lower;
                        done = false;
                    } else if (IsMixed(c)) {
                        values.push_back(kLatchMixed);
                        FSubMode = TSubMode::Mixed;
                        done = false;
                    } else {
                        // Alpha has no latch to punctuation here, so each punctuation character is
                        // shifted.
                        values.push_back(kShiftPunct);
                        values.push_back(PunctuationValue(c));
                    }
                    break;
                case TSubMode::Lower:
                    if (IsLower(c)) {
                        values.push_back(LetterValue(c, 'a'));
                    } else if (IsUpper(c)) {
                        // Lower has no latch back to alpha; each upper-case letter is shifted on
                        // its own.
                        values.push_back(kShiftAlpha);
                        values.push_back(LetterValue(c, 'A'));
                    } else if (IsMixed(c)) {
                        values.push_back(kLatchMixed);
                        FSubMode = TSubMode::Mixed;
                        done = false;
                    } else {
                        values.push_back(kShiftPunct);
                        values.push_back(PunctuationValue(c));
                    }
                    break;
                case TSubMode::Mixed:
                    if (IsMixed(c)) {
                        values.push_back(MixedValue(c));
                    } else if (IsUpper(c)) {
                        values.push_back(kLatchAlpha);
                        FSubMode = TSubMode::Alpha;
                        done = false;
                    } else if (IsLower(c)) {
                        values.push_back(kLatchLower);
                        FSubMode = TSubMode::Lower;
                        done = false;
                    } else if (k + 1 < count && IsPunctuation(next)) {
                        values.push_back(kLatchPunct);
                        FSubMode = TSubMode::Punctuation;
                        done = false;
                    } else {
                        values.push_back(kShiftPunct);
                        values.push_back(PunctuationValue(c));
                    }
                    break;
                case TSubMode::Punctuation:
                    if (IsPunctuation(c)) {
                        values.push_back(PunctuationValue(c));
                    } else {
                        // Punctuation is only left towards alpha; from there the loop latches on
                        // again if the character needs it.
                        values.push_back(kPunctToAlpha);
                        FSubMode = TSubMode::Alpha;
                        done = false;
                    }
                    break;
                }
                if (done)
                    break;
            }
        }
        // Values are packed in pairs as first * 30 + second and an odd count is completed with 29;
        // "Ab" gives values 0, 27, 1, 29 and codewords 27 and 1 * 30 + 29 = 59.
        if (values.size() % 2 != 0)
            values.push_back(kShiftPunct);
        for (size_t k = 0; k < values.size(); k += 2)
            FOut.push_back(uint16_t(values[k] * 30 + values[k + 1]));
    }

    std::vector<uint16_t>& FOut;
    // The decoder's state, kept across Run's passes and hand-written latches; it decides whether a
    // text run needs a latch first and whether a single byte can be shifted.
    TMode FMode = TMode::Text;
    TSubMode FSubMode = TSubMode::Alpha;
};

// The level recommended for a number of data codewords.
int32_t RecommendedLevel(size_t dataCodewords) {
    // The count includes the length descriptor; e.g. 100 codewords give level 3, with 16 check
    // words.
    if (dataCodewords <= 40)
        return 2;
    if (dataCodewords <= 160)
        return 3;
    if (dataCodewords <= 320)
        return 4;
    return 5;
}

// Rounds up for positive arguments: CeilDiv(100, 30) is 4.
int32_t CeilDiv(int32_t a, int32_t b) {
    return (a + b - 1) / b;
}

// Chooses columns and rows for `total` codewords; false when no allowed shape holds them.
bool ChooseShape(int32_t total, const TPdf417Options& options, int32_t& columns, int32_t& rows) {
    // Both given: the shape is fixed except that rows shrink to keep within 928 places, e.g. 30
    // columns and 90 rows become 30 rows; the result is false if the data then no longer fit.
    if (options.Columns > 0 && options.Rows > 0) {
        columns = options.Columns;
        // More than 928 codeword places cannot be numbered by the length descriptor.
        rows = std::min(options.Rows, kMaxCodewords / columns);
        return rows * columns >= total;
    }
    if (options.Columns > 0) {
        columns = options.Columns;
        // Never fewer than 3 rows; the check rejects shapes with more than 90 rows or 928 places.
        rows = std::max(kMinRows, CeilDiv(total, columns));
        return rows <= kMaxRows && rows * columns <= kMaxCodewords;
    }
    if (options.Rows > 0) {
        rows = options.Rows;
        columns = CeilDiv(total, rows);
        return columns <= kMaxColumns && rows * columns <= kMaxCodewords;
    }
    // Neither given: tries every column count and keeps the shape whose width over height is
    // closest to AspectRatio on a log scale, so twice too wide weighs as much as twice too tall;
    // on a tie fewer columns win. For 100 codewords, ratio 2 and row height 3, 4 columns and 25
    // rows give 137 / 75, about 1.83, closer than 5 columns at 154 / 60, about 2.57.
    double best = 0;
    bool found = false;
    for (int32_t c = 1; c <= kMaxColumns; ++c) {
        const int32_t r = std::max(kMinRows, CeilDiv(total, c));
        if (r > kMaxRows || r * c > kMaxCodewords)
            continue;
        const double width = 17.0 * c + (options.Truncated ? 35 : 69);
        const double ratio = width / (r * options.RowHeightInModules);
        const double distance = std::abs(std::log(ratio / options.AspectRatio));
        if (!found || distance < best) {
            found = true;
            best = distance;
            columns = c;
            rows = r;
        }
    }
    return found;
}

// Writes width bits from the most significant down and leaves x just past them.
void PutPattern(TModuleMatrix& matrix, int32_t row, int32_t& x, uint32_t pattern, int32_t width) {
    for (int32_t bit = width - 1; bit >= 0; --bit)
        matrix.Set(x++, row, (pattern >> bit) & 1);
}

} // namespace

// Escapes are resolved into items before the compactor measures any run.
std::vector<uint16_t> Pdf417DataCodewords(std::string_view data, bool extendedSyntax) {
    std::vector<uint16_t> codewords;
    codewords.reserve(data.size());
    TCompactor(codewords).Run(ParseData(data, extendedSyntax));
    return codewords;
}

// k = 2^(level + 1) check words, 2 at level 0 and 512 at level 8. The generator has the roots 3^1
// to 3^k mod 929; each product stays below 929 * 929 and fits in int32_t.
std::vector<uint16_t> Pdf417ErrorCorrection(const std::vector<uint16_t>& codewords, int32_t level) {
    constexpr int32_t P = 929;
    const size_t k = size_t(2) << level;
    // Generator (x - 3)(x - 3^2)...(x - 3^k), highest power first.
    std::vector<int32_t> generator{1};
    int32_t root = 1;
    for (size_t i = 0; i < k; ++i) {
        root = root * 3 % P;
        std::vector<int32_t> next(generator.size() + 1, 0);
        for (size_t j = 0; j < generator.size(); ++j) {
            next[j] = (next[j] + generator[j]) % P;
            next[j + 1] = (next[j + 1] + P - generator[j] * root % P) % P;
        }
        generator.swap(next);
    }
    // Divides the codewords, shifted up by k places, by the generator with remainder[0] as the
    // highest coefficient; the check words are that remainder negated mod 929, highest first.
    std::vector<int32_t> remainder(k, 0);
    for (uint16_t d : codewords) {
        const int32_t t = (d + remainder[0]) % P;
        for (size_t j = 0; j + 1 < k; ++j)
            remainder[j] = (remainder[j + 1] + P - t * generator[j + 1] % P) % P;
        remainder[k - 1] = (P - t * generator[k] % P) % P;
    }
    std::vector<uint16_t> result(k);
    for (size_t j = 0; j < k; ++j)
        result[j] = uint16_t((P - remainder[j]) % P);
    return result;
}

TPdf417Symbol EncodePdf417(std::string_view data, const TPdf417Options& options) {
    // Options are checked before the empty-data return, so a bad shape throws even for empty data.
    if (options.Columns < 0 || options.Columns > kMaxColumns)
        throw E2DBarcodeError("Invalid Number of columns");
    if (options.Rows < 0 || options.Rows > kMaxRows ||
        (options.Rows > 0 && options.Rows < kMinRows))
        throw E2DBarcodeError("Invalid number of rows");
    TPdf417Symbol symbol;
    // Empty data give a symbol with zero columns, rows and level and an empty matrix.
    if (data.empty())
        return symbol;
    // No compaction packs more than about three digits into a codeword.
    if (data.size() > size_t(kMaxCodewords) * 3)
        throw E2DBarcodeError("Code too large for barcode");

    const std::vector<uint16_t> dataCodewords = Pdf417DataCodewords(data, options.ExtendedSyntax);
    // One more for the length descriptor, capped at 930 so the conversion cannot overflow and the
    // size check below still fails for over-long data.
    const int32_t count = int32_t(std::min<size_t>(dataCodewords.size(), kMaxCodewords + 1)) + 1;
    int32_t level = options.ECCLevel;
    // Levels outside 0 to 8 choose automatically: 900 data codewords give count 901 and level 5,
    // whose 64 check words make 965, level 4 makes 933, so level 3 with 16 (917) is used.
    if (level < 0 || level > 8) {
        // The recommended level, lowered as far as needed for long data.
        level = RecommendedLevel(size_t(count));
        while (level > 0 && count + (2 << level) > kMaxCodewords)
            --level;
    }
    const int32_t total = count + (2 << level);
    int32_t columns = 0, rows = 0;
    if (total > kMaxCodewords || !ChooseShape(total, options, columns, rows))
        throw E2DBarcodeError("Code too large for barcode");

    // dataPlaces counts descriptor, data and padding together; the descriptor holds that number,
    // and all unused places are padded with 900 before the check words are computed over them.
    const int32_t places = columns * rows;
    const int32_t dataPlaces = places - (2 << level);
    std::vector<uint16_t>& cw = symbol.Codewords;
    cw.reserve(size_t(places));
    cw.push_back(uint16_t(dataPlaces));
    cw.insert(cw.end(), dataCodewords.begin(), dataCodewords.end());
    cw.resize(size_t(dataPlaces), kPad);
    const std::vector<uint16_t> ecc = Pdf417ErrorCorrection(cw, level);
    cw.insert(cw.end(), ecc.begin(), ecc.end());

    symbol.Columns = columns;
    symbol.Rows = rows;
    symbol.ECCLevel = level;
    const int32_t width = 17 * columns + (options.Truncated ? 35 : 69);
    symbol.Modules = TModuleMatrix(width, rows);
    // Row r holds codewords r * columns to r * columns + columns - 1. Clusters cycle 0, 1, 2 by
    // row, each with its own pattern table, and the row indicators carry (rows - 1) / 3, level * 3
    // + (rows - 1) % 3 and columns - 1 rotated by cluster, plus 30 for each group of three rows;
    // with 10 rows, 4 columns and level 2, row 0 has left 3 and right 3.
    for (int32_t r = 0; r < rows; ++r) {
        const int32_t cluster = r % 3;
        const int32_t base = 30 * (r / 3);
        int32_t left = 0, right = 0;
        switch (cluster) {
        case 0:
            left = base + (rows - 1) / 3;
            right = base + columns - 1;
            break;
        case 1:
            left = base + level * 3 + (rows - 1) % 3;
            right = base + (rows - 1) / 3;
            break;
        default:
            left = base + columns - 1;
            right = base + level * 3 + (rows - 1) % 3;
            break;
        }
        const uint32_t* patterns = kPdf417Patterns[cluster];
        int32_t x = 0;
        PutPattern(symbol.Modules, r, x, kStartPattern, 17);
        PutPattern(symbol.Modules, r, x, patterns[left], 17);
        for (int32_t c = 0; c < columns; ++c)
            PutPattern(symbol.Modules, r, x, patterns[cw[size_t(r * columns + c)]], 17);
        // A truncated row ends in one dark module where right indicator and stop pattern would
        // stand, giving 17 * columns + 35 modules.
        if (options.Truncated) {
            symbol.Modules.Set(x, r, true);
        } else {
            PutPattern(symbol.Modules, r, x, patterns[right], 17);
            PutPattern(symbol.Modules, r, x, kStopPattern, 18);
        }
    }
    return symbol;
}

} // namespace korvex
