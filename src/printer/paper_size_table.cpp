/*
 * Holds the built-in table of standard paper identifiers and answers lookups by identifier and by
 * size. Each row keeps its size in the unit it is defined in. Entry converts that size to tenths
 * of a millimetre on every call, and IdForSize scans Entry for identifiers 1 to 68 in order.
 */
#include "printer/paper_size_table.h"

#include "platform/core/units.h"

#include <cstdlib>

namespace korvex {

namespace {

enum class TLengthUnit { luInch, luMillimetre };

// One table row; Width and Height are in Unit, and both are 0 for the two reserved identifiers.
struct TRow {
    const char* Name;
    double Width;
    double Height;
    TLengthUnit Unit;
};

// Short aliases that keep each row below on one line.
constexpr TLengthUnit in = TLengthUnit::luInch;
constexpr TLengthUnit mm = TLengthUnit::luMillimetre;

// Identifiers 1..68 in order (the two reserved identifiers have no size).
constexpr TRow kRows[] = {
    {"Letter 8 1/2 x 11 in", 8.5, 11, in},
    {"Letter Small 8 1/2 x 11 in", 8.5, 11, in},
    {"Tabloid 11 x 17 in", 11, 17, in},
    {"Ledger 17 x 11 in", 17, 11, in},
    {"Legal 8 1/2 x 14 in", 8.5, 14, in},
    {"Statement 5 1/2 x 8 1/2 in", 5.5, 8.5, in},
    {"Executive 7 1/4 x 10 1/2 in", 7.25, 10.5, in},
    {"A3 297 x 420 mm", 297, 420, mm},
    {"A4 210 x 297 mm", 210, 297, mm},
    {"A4 Small 210 x 297 mm", 210, 297, mm},
    {"A5 148 x 210 mm", 148, 210, mm},
    {"B4 (JIS) 257 x 364 mm", 257, 364, mm},
    {"B5 (JIS) 182 x 257 mm", 182, 257, mm},
    {"Folio 8 1/2 x 13 in", 8.5, 13, in},
    {"Quarto 215 x 275 mm", 215, 275, mm},
    {"10 x 14 in", 10, 14, in},
    {"11 x 17 in", 11, 17, in},
    {"Note 8 1/2 x 11 in", 8.5, 11, in},
    {"Envelope #9 3 7/8 x 8 7/8 in", 3.875, 8.875, in},
    {"Envelope #10 4 1/8 x 9 1/2 in", 4.125, 9.5, in},
    {"Envelope #11 4 1/2 x 10 3/8 in", 4.5, 10.375, in},
    {"Envelope #12 4 3/4 x 11 in", 4.75, 11, in},
    {"Envelope #14 5 x 11 1/2 in", 5, 11.5, in},
    {"C size sheet 17 x 22 in", 17, 22, in},
    {"D size sheet 22 x 34 in", 22, 34, in},
    {"E size sheet 34 x 44 in", 34, 44, in},
    {"Envelope DL 110 x 220 mm", 110, 220, mm},
    {"Envelope C5 162 x 229 mm", 162, 229, mm},
    {"Envelope C3 324 x 458 mm", 324, 458, mm},
    {"Envelope C4 229 x 324 mm", 229, 324, mm},
    {"Envelope C6 114 x 162 mm", 114, 162, mm},
    {"Envelope C65 114 x 229 mm", 114, 229, mm},
    {"Envelope B4 250 x 353 mm", 250, 353, mm},
    {"Envelope B5 176 x 250 mm", 176, 250, mm},
    {"Envelope B6 176 x 125 mm", 176, 125, mm},
    {"Envelope 110 x 230 mm", 110, 230, mm},
    {"Envelope Monarch 3 7/8 x 7 1/2 in", 3.875, 7.5, in},
    {"6 3/4 Envelope 3 5/8 x 6 1/2 in", 3.625, 6.5, in},
    {"US Std Fanfold 14 7/8 x 11 in", 14.875, 11, in},
    {"German Std Fanfold 8 1/2 x 12 in", 8.5, 12, in},
    {"German Legal Fanfold 8 1/2 x 13 in", 8.5, 13, in},
    {"B4 (ISO) 250 x 353 mm", 250, 353, mm},
    {"Japanese Postcard 100 x 148 mm", 100, 148, mm},
    {"9 x 11 in", 9, 11, in},
    {"10 x 11 in", 10, 11, in},
    {"15 x 11 in", 15, 11, in},
    {"Envelope Invite 220 x 220 mm", 220, 220, mm},
    {"Reserved 48", 0, 0, mm},
    {"Reserved 49", 0, 0, mm},
    {"Letter Extra 9 1/2 x 12 in", 9.5, 12, in},
    {"Legal Extra 9 1/2 x 15 in", 9.5, 15, in},
    {"Tabloid Extra 11.69 x 18 in", 11.69, 18, in},
    {"A4 Extra 9.27 x 12.69 in", 9.27, 12.69, in},
    {"Letter Transverse 8 1/2 x 11 in", 8.5, 11, in},
    {"A4 Transverse 210 x 297 mm", 210, 297, mm},
    {"Letter Extra Transverse 9 1/2 x 12 in", 9.5, 12, in},
    {"SuperA/SuperA/A4 227 x 356 mm", 227, 356, mm},
    {"SuperB/SuperB/A3 305 x 487 mm", 305, 487, mm},
    {"Letter Plus 8 1/2 x 12.69 in", 8.5, 12.69, in},
    {"A4 Plus 210 x 330 mm", 210, 330, mm},
    {"A5 Transverse 148 x 210 mm", 148, 210, mm},
    {"B5 (JIS) Transverse 182 x 257 mm", 182, 257, mm},
    {"A3 Extra 322 x 445 mm", 322, 445, mm},
    {"A5 Extra 174 x 235 mm", 174, 235, mm},
    {"B5 (ISO) Extra 201 x 276 mm", 201, 276, mm},
    {"A2 420 x 594 mm", 420, 594, mm},
    {"A3 Transverse 297 x 420 mm", 297, 420, mm},
    {"A3 Extra Transverse 322 x 445 mm", 322, 445, mm},
};
// Keeps kRows[id - 1] in bounds for every identifier Entry accepts; adding or removing a row
// breaks the build until kLastId changes with it.
static_assert(sizeof(kRows) / sizeof(kRows[0]) == PaperSizeTable::kLastId);

// Millimetres times ten, truncated by the cast: 210 mm gives 2100. Inch rows go through the
// program's inch factor and Trunc, so a fractional result is cut, not rounded.
int32_t Tenths(double length, TLengthUnit unit) {
    if (unit == TLengthUnit::luMillimetre)
        return int32_t(length * 10);
    return int32_t(Trunc(length / kInchesPerMillimetre * 10));
}

} // namespace

TPaperSizeEntry PaperSizeTable::Entry(int32_t id) {
    // Custom is tested before the range because 256 lies outside 1..68.
    if (id == kCustomPaper)
        return TPaperSizeEntry{id, "Custom", 0, 0};
    if (id < kFirstId || id > kLastId)
        return TPaperSizeEntry{id, "Unknown", 0, 0};
    // Identifiers start at 1 and the array at 0: id 9 reads kRows[8], A4, giving 2100 x 2970.
    const TRow& row = kRows[id - 1];
    return TPaperSizeEntry{id, row.Name, Tenths(row.Width, row.Unit), Tenths(row.Height, row.Unit)};
}

int32_t PaperSizeTable::IdForSize(int32_t width, int32_t height) {
    for (int32_t id = kFirstId; id <= kLastId; ++id) {
        const TPaperSizeEntry e = Entry(id);
        // The reserved rows 48 and 49 report width 0 and are skipped, so a tiny query size cannot
        // match them.
        if (e.Width == 0)
            continue;
        // Width is compared with width and height with height, so a landscape size such as 2970 x
        // 2100 does not match A4. The first match wins, so 2100 x 2970 never returns 10 or 55,
        // which carry the same size as 9.
        if (std::abs(e.Width - width) <= 10 && std::abs(e.Height - height) <= 10)
            return id;
    }
    // 0 is no valid identifier and so signals no match.
    return 0;
}

} // namespace korvex
