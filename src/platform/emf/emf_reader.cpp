/*
 * Turns the bytes of an enhanced metafile, or of a placeable Windows metafile, into one list of
 * EMF records for the player to walk. The constructor picks the format from the leading bytes.
 * ReadEnhanced walks the size-prefixed records after the header. ReadPlaceable first emits a
 * header and mapping records, then translates each WMF record into its EMF counterpart. Every
 * field is read through Cursor, whose bounds checks throw RecordFault; the walk catches it per
 * record, notes offset, type and reason in FProblems and goes on, while a faulty header throws
 * EReadError and broken framing stops the walk.
 */
#include "platform/emf/emf_reader.h"

#include "platform/core/errors.h"
#include "platform/core/text.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

namespace korvex {

namespace {

// Thrown inside the parse of one record; the record is skipped with this reason.
struct RecordFault {
    // Text that follows the record's name in the problem entry for the skipped record; for the
    // header it is wrapped into the EReadError message instead.
    std::string Reason;
};

// Never returns, so code after any check below runs only when the check passed.
[[noreturn]] void Fault(std::string reason) {
    throw RecordFault{std::move(reason)};
}

// Little-endian reader over one record (or the header). Offsets are relative to the start of
// the span; every read is checked against its end.
class Cursor {
public:
    explicit Cursor(std::span<const uint8_t> data) : FData(data) {}

    size_t Position() const { return FPos; }
    size_t Size() const { return FData.size(); }
    // Cannot underflow: Seek and Need keep FPos at or below the span's size.
    size_t Remaining() const { return FData.size() - FPos; }
    // Accepts a position equal to the size, which leaves nothing to read; anything beyond faults,
    // so FPos never passes the end.
    void Seek(size_t pos) {
        if (pos > FData.size())
            Fault("field past the end of the record");
        FPos = pos;
    }
    // Need checks and advances; the Seek then lands on the position Need already set and cannot
    // fail.
    void Skip(size_t count) { Seek(Need(count) + count); }

    // Every read goes through Need, so a short record faults instead of reading past the span.
    uint8_t U8() { return FData[Need(1)]; }
    uint16_t U16() {
        size_t p = Need(2);
        // Little-endian: the byte at p is the low half, so bytes 0x34 0x12 give 0x1234.
        return uint16_t(FData[p] | (FData[p + 1] << 8));
    }
    // Reinterprets the 16 bits as signed, so 0xFFFF becomes -1; Point16 relies on this for
    // negative coordinates.
    int16_t I16() { return int16_t(U16()); }
    uint32_t U32() {
        size_t p = Need(4);
        return uint32_t(FData[p]) | (uint32_t(FData[p + 1]) << 8) | (uint32_t(FData[p + 2]) << 16) |
               (uint32_t(FData[p + 3]) << 24);
    }
    int32_t I32() { return int32_t(U32()); }
    float F32() {
        uint32_t bits = U32();
        float value;
        // Copies the bit pattern instead of converting the integer, so the four bytes are taken as
        // a float.
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    EmfPoint Point() {
        EmfPoint p;
        p.X = I32();
        p.Y = I32();
        return p;
    }
    // Widens 16-bit coordinates with their sign into the 32-bit EmfPoint; used by the 16-bit EMF
    // records and the WMF translation.
    EmfPoint Point16() {
        EmfPoint p;
        p.X = I16();
        p.Y = I16();
        return p;
    }
    EmfSize Size32() {
        EmfSize s;
        s.Cx = I32();
        s.Cy = I32();
        return s;
    }
    EmfRect Rect() {
        EmfRect r;
        r.Left = I32();
        r.Top = I32();
        r.Right = I32();
        r.Bottom = I32();
        return r;
    }
    EmfXForm XForm() {
        EmfXForm x;
        x.M11 = F32();
        x.M12 = F32();
        x.M21 = F32();
        x.M22 = F32();
        x.Dx = F32();
        x.Dy = F32();
        return x;
    }
    // Returns a view into the record and moves past it; the view is only valid while the
    // underlying data lives.
    std::span<const uint8_t> Bytes(size_t count) {
        size_t p = Need(count);
        FPos = p + count;
        return FData.subspan(p, count);
    }
    // The bytes at [offset, offset + size) of the span, checked.
    std::span<const uint8_t> Slice(uint64_t offset, uint64_t size, const char* what) const {
        // Does not move the cursor; offsets are absolute within the span. Written as size > size -
        // offset so a huge offset plus size cannot wrap: in a 100-byte record, offset 96 with size
        // 8 faults because 8 > 4.
        if (offset > FData.size() || size > FData.size() - offset)
            Fault(std::string(what) + " lies outside the record");
        return FData.subspan(size_t(offset), size_t(size));
    }

private:
    // Compares with what is left instead of adding to FPos, which could overflow; returns the
    // start of the claimed bytes and advances past them.
    size_t Need(size_t count) {
        if (count > FData.size() - FPos)
            Fault("record too short for its fields");
        size_t p = FPos;
        FPos += count;
        return p;
    }

    std::span<const uint8_t> FData;
    size_t FPos = 0;
};

// Checks that count items of itemSize bytes fit in what remains of the record.
void CheckCount(const Cursor& c, uint64_t count, uint64_t itemSize, const char* what) {
    // Divides instead of multiplying, so a count near 2^32 cannot overflow. For example, 10
    // remaining bytes hold 2 items of 4 bytes, and a count of 3 faults. Checking before a loop
    // also keeps reserve() from allocating for counts the record cannot hold.
    if (count > c.Remaining() / itemSize)
        Fault(std::string(what) + " count " + IntToStr(int64_t(count)) +
              " disagrees with the record size");
}

// The loop indexes without checks, so callers must pass at least 2 * chars bytes. Each pair
// becomes one UTF-16 unit, low byte first, and surrogate pairs pass through unchanged.
std::u16string ReadUtf16(std::span<const uint8_t> bytes, size_t chars) {
    std::u16string text;
    text.reserve(chars);
    for (size_t i = 0; i < chars; ++i)
        text.push_back(char16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
    return text;
}

std::u16string AnsiToUtf16(std::span<const uint8_t> bytes) {
    return Utf8ToUtf16(
        Cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
}

// Face names are fixed arrays terminated by the first NUL.
std::u16string FaceFromUtf16(std::span<const uint8_t> bytes) {
    // An odd trailing byte is dropped by the division. When no NUL is found, find returns npos and
    // the min keeps the whole array.
    std::u16string face = ReadUtf16(bytes, bytes.size() / 2);
    face.resize(std::min(face.find(u'\0'), face.size()));
    return face;
}

// Copies the header and bits that a record points to by offset and size. fixedSize is where the
// record's fixed fields end, and offsets below it would alias those fields. A zero header size
// means no bitmap: the empty EmfDib is returned without looking at the bits fields.
EmfDib ReadDib(const Cursor& c, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits, uint32_t cbBits,
               size_t fixedSize) {
    EmfDib dib;
    if (cbBmi == 0)
        return dib;
    // The bits offset is only checked when there are bits.
    if (offBmi < fixedSize || (cbBits != 0 && offBits < fixedSize))
        Fault("bitmap offset points into the record's fixed fields");
    auto info = c.Slice(offBmi, cbBmi, "bitmap header");
    auto bits = c.Slice(offBits, cbBits, "bitmap bits");
    dib.Info.assign(info.begin(), info.end());
    dib.Bits.assign(bits.begin(), bits.end());
    return dib;
}

// Object index rules: slot 0 is the metafile itself; stock objects carry the high bit.
void CheckCreateIndex(uint32_t index, uint16_t handles) {
    // Creation needs a real slot: 0 and anything at or beyond the handle count fault, so with 4
    // handles only 1 to 3 are valid.
    if (index == 0 || index >= handles)
        Fault("object index " + IntToStr(index) + " outside the object table of " +
              IntToStr(handles) + " slots");
}

void CheckUseIndex(uint32_t index, uint16_t handles) {
    // Stock objects bypass the table, so selecting or deleting one needs no prior create; only
    // values from the flag up to kLastStockObject pass.
    if (index & kStockObjectFlag) {
        if (index > kLastStockObject)
            Fault("unknown stock object " + IntToStr(index & ~kStockObjectFlag));
        return;
    }
    CheckCreateIndex(index, handles);
}

// Reads the fixed font fields in stored order: five 32-bit values, eight bytes, then a 64-byte
// face array of 32 UTF-16 units. That is 92 bytes in all; any further bytes of the record stay
// unread.
EmfLogFont ReadLogFont(Cursor& c) {
    EmfLogFont f;
    f.Height = c.I32();
    f.Width = c.I32();
    f.Escapement = c.I32();
    f.Orientation = c.I32();
    f.Weight = c.I32();
    f.Italic = c.U8();
    f.Underline = c.U8();
    f.StrikeOut = c.U8();
    f.CharSet = c.U8();
    f.OutPrecision = c.U8();
    f.ClipPrecision = c.U8();
    f.Quality = c.U8();
    f.PitchAndFamily = c.U8();
    f.FaceName = FaceFromUtf16(c.Bytes(64));
    return f;
}

// Parses the parameters of one EMF record, one handler per record type. The cursor spans the
// whole record, type and size included, because offsets inside records count from the record's
// start; it stands after the type and size when a handler is called.
class EnhancedRecordParser {
public:
    // handles is the header's object table size, against which every object index read by a
    // handler is checked.
    EnhancedRecordParser(Cursor& cursor, uint16_t handles) : FCursor(cursor), FHandles(handles) {}

    EmfPolyRecord On(EmfKindOf<emr::POLYBEZIER, emr::POLYGON, emr::POLYLINE, emr::POLYBEZIERTO,
                               emr::POLYLINETO, emr::POLYBEZIER16, emr::POLYGON16, emr::POLYLINE16,
                               emr::POLYBEZIERTO16, emr::POLYLINETO16> auto kind) {
        EmfPolyRecord r;
        r.Bounds = FCursor.Rect();
        uint32_t count = FCursor.U32();
        // Relies on the 16-bit types numbering at or above POLYBEZIER16 and the 32-bit ones below
        // it. Small records store each point in 4 bytes, the others in 8.
        bool small = kind.Type >= emr::POLYBEZIER16;
        // Checked before reserve so a forged count cannot ask for a huge allocation. For example,
        // 40 bytes left hold five 32-bit points, and a count of 6 faults.
        CheckCount(FCursor, count, small ? 4 : 8, "point");
        r.Points.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
            r.Points.push_back(small ? FCursor.Point16() : FCursor.Point());
        return r;
    }

    EmfPolyPolyRecord On(EmfKindOf<emr::POLYPOLYLINE, emr::POLYPOLYGON, emr::POLYPOLYLINE16,
                                   emr::POLYPOLYGON16> auto kind) {
        EmfPolyPolyRecord r;
        r.Bounds = FCursor.Rect();
        uint32_t polys = FCursor.U32();
        uint32_t total = FCursor.U32();
        bool small = kind.Type >= emr::POLYPOLYLINE16;
        // Each per-polygon count takes 4 bytes, whatever the point size.
        CheckCount(FCursor, polys, 4, "polygon");
        // Summed in 64 bits so counts near 2^32 cannot wrap into a value that matches total. For
        // example, counts 3 and 4 need a total of 7; any other total faults.
        uint64_t sum = 0;
        r.Counts.reserve(polys);
        for (uint32_t i = 0; i < polys; ++i) {
            r.Counts.push_back(FCursor.U32());
            sum += r.Counts.back();
        }
        if (sum != total)
            Fault("polygon point counts add up to " + IntToStr(int64_t(sum)) + ", not " +
                  IntToStr(total));
        // Comes after the counts are read, so it measures only the bytes left for points.
        CheckCount(FCursor, total, small ? 4 : 8, "point");
        r.Points.reserve(total);
        for (uint32_t i = 0; i < total; ++i)
            r.Points.push_back(small ? FCursor.Point16() : FCursor.Point());
        return r;
    }

    // Extents are stored as two 32-bit values and kept in the point record like origins, as is
    // OFFSETCLIPRGN's offset.
    EmfPointRecord On(EmfKindOf<emr::SETWINDOWEXTEX, emr::SETWINDOWORGEX, emr::SETVIEWPORTEXTEX,
                                emr::SETVIEWPORTORGEX, emr::SETBRUSHORGEX, emr::MOVETOEX,
                                emr::LINETO, emr::OFFSETCLIPRGN> auto) {
        return EmfPointRecord{FCursor.Point()};
    }

    EmfValueRecord
    On(EmfKindOf<emr::SETMAPPERFLAGS, emr::SETMAPMODE, emr::SETBKMODE, emr::SETPOLYFILLMODE,
                 emr::SETROP2, emr::SETSTRETCHBLTMODE, emr::SETTEXTALIGN, emr::SETTEXTCOLOR,
                 emr::SETBKCOLOR, emr::RESTOREDC, emr::SELECTCLIPPATH, emr::SETARCDIRECTION> auto) {
        // One 32-bit parameter with no range check, so unknown modes or colours reach the player
        // as stored.
        return EmfValueRecord{FCursor.U32()};
    }

    EmfValueRecord On(EmfKindOf<emr::SELECTOBJECT, emr::DELETEOBJECT> auto) {
        uint32_t index = FCursor.U32();
        // Checked at parse time, so the player sees only stock indices or slots inside the table;
        // whether the slot holds an object is left to the player.
        CheckUseIndex(index, FHandles);
        return EmfValueRecord{index};
    }

    EmfBareRecord On(EmfKindOf<emr::SAVEDC, emr::BEGINPATH, emr::ENDPATH, emr::CLOSEFIGURE,
                               emr::ABORTPATH, emr::SETMETARGN, emr::EOF_> auto) {
        // Records without parameters; any bytes after the record header are ignored.
        return EmfBareRecord{};
    }

    EmfRectRecord
    On(EmfKindOf<emr::RECTANGLE, emr::ELLIPSE, emr::INTERSECTCLIPRECT, emr::EXCLUDECLIPRECT,
                 emr::FILLPATH, emr::STROKEPATH, emr::STROKEANDFILLPATH> auto) {
        return EmfRectRecord{FCursor.Rect()};
    }

    EmfRoundRectRecord On(EmfKind<emr::ROUNDRECT>) {
        EmfRoundRectRecord r;
        r.Box = FCursor.Rect();
        r.Corner = FCursor.Size32();
        return r;
    }

    EmfArcRecord On(EmfKindOf<emr::ARC, emr::CHORD, emr::PIE, emr::ARCTO> auto) {
        EmfArcRecord r;
        r.Box = FCursor.Rect();
        r.Start = FCursor.Point();
        r.End = FCursor.Point();
        return r;
    }

    EmfPixelRecord On(EmfKind<emr::SETPIXELV>) {
        EmfPixelRecord r;
        r.Point = FCursor.Point();
        r.Color = FCursor.U32();
        return r;
    }

    // Kept as read; a zero denominator is not rejected here.
    EmfScaleRecord On(EmfKindOf<emr::SCALEVIEWPORTEXTEX, emr::SCALEWINDOWEXTEX> auto) {
        EmfScaleRecord r;
        r.XNum = FCursor.I32();
        r.XDenom = FCursor.I32();
        r.YNum = FCursor.I32();
        r.YDenom = FCursor.I32();
        return r;
    }

    EmfAngleArcRecord On(EmfKind<emr::ANGLEARC>) {
        EmfAngleArcRecord r;
        r.Center = FCursor.Point();
        r.Radius = FCursor.U32();
        r.StartAngle = FCursor.F32();
        r.SweepAngle = FCursor.F32();
        return r;
    }

    EmfXFormRecord On(EmfKind<emr::SETWORLDTRANSFORM>) {
        // This record has no mode field; Mode is filled with 0 so both transform records share
        // EmfXFormRecord.
        return EmfXFormRecord{FCursor.XForm(), 0};
    }

    EmfXFormRecord On(EmfKind<emr::MODIFYWORLDTRANSFORM>) {
        EmfXFormRecord r;
        r.XForm = FCursor.XForm();
        r.Mode = FCursor.U32();
        return r;
    }

    EmfClipRegionRecord On(EmfKind<emr::EXTSELECTCLIPRGN>) {
        EmfClipRegionRecord r;
        uint32_t dataSize = FCursor.U32();
        r.Mode = FCursor.U32();
        // Without region data the record carries only its mode and an empty rectangle list.
        if (dataSize == 0)
            return r;
        // The region starts 16 bytes into the record, after type, size, data size and mode, and is
        // dataSize bytes long; a size past the record faults.
        Cursor region(FCursor.Slice(FCursor.Position(), dataSize, "region data"));
        // The region header holds its size, type, rectangle count, buffer size and bounds: 32
        // bytes, all read before the size check, so a shorter region faults on these reads.
        uint32_t headerSize = region.U32();
        region.U32(); // RDH_RECTANGLES
        uint32_t count = region.U32();
        region.U32(); // size of the rectangle buffer
        region.Rect();
        if (headerSize < 32)
            Fault("region header size " + IntToStr(headerSize) + " below 32");
        // Seeking to the stated header size skips any extra header bytes; the rectangles start
        // there, 16 bytes each.
        region.Seek(headerSize);
        CheckCount(region, count, 16, "region rectangle");
        r.Rects.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
            r.Rects.push_back(region.Rect());
        return r;
    }

    EmfCreatePenRecord On(EmfKind<emr::CREATEPEN>) {
        EmfCreatePenRecord r;
        r.Index = FCursor.U32();
        CheckCreateIndex(r.Index, FHandles);
        r.Style = FCursor.U32();
        r.Width = FCursor.I32();
        FCursor.I32(); // the y of the width point is unused
        r.Color = FCursor.U32();
        return r;
    }

    EmfExtCreatePenRecord On(EmfKind<emr::EXTCREATEPEN>) {
        EmfExtCreatePenRecord r;
        r.Index = FCursor.U32();
        CheckCreateIndex(r.Index, FHandles);
        uint32_t offBmi = FCursor.U32(), cbBmi = FCursor.U32(), offBits = FCursor.U32(),
                 cbBits = FCursor.U32();
        r.PenStyle = FCursor.U32();
        r.Width = FCursor.U32();
        r.BrushStyle = FCursor.U32();
        r.Color = FCursor.U32();
        r.BrushHatch = FCursor.U32();
        uint32_t entries = FCursor.U32();
        // Style entries follow the fixed fields directly and are checked as 4-byte values against
        // the rest of the record.
        CheckCount(FCursor, entries, 4, "style entry");
        for (uint32_t i = 0; i < entries; ++i)
            r.StyleEntries.push_back(FCursor.U32());
        // 52 is where the fields read above end: 13 values of 4 bytes, from type and size through
        // the entry count. Pattern offsets must point past them.
        r.Pattern = ReadDib(FCursor, offBmi, cbBmi, offBits, cbBits, 52);
        return r;
    }

    EmfCreateBrushRecord On(EmfKind<emr::CREATEBRUSHINDIRECT>) {
        EmfCreateBrushRecord r;
        r.Index = FCursor.U32();
        CheckCreateIndex(r.Index, FHandles);
        r.Style = FCursor.U32();
        r.Color = FCursor.U32();
        r.Hatch = FCursor.U32();
        return r;
    }

    EmfCreateDibPatternBrushRecord On(EmfKind<emr::CREATEDIBPATTERNBRUSHPT>) {
        EmfCreateDibPatternBrushRecord r;
        r.Index = FCursor.U32();
        CheckCreateIndex(r.Index, FHandles);
        r.Usage = FCursor.U32();
        uint32_t offBmi = FCursor.U32(), cbBmi = FCursor.U32(), offBits = FCursor.U32(),
                 cbBits = FCursor.U32();
        // 32 = type, size, index, usage and the four bitmap offset and size fields, 4 bytes each.
        r.Dib = ReadDib(FCursor, offBmi, cbBmi, offBits, cbBits, 32);
        // A pattern brush without a bitmap is refused, so every parsed pattern brush carries one.
        if (r.Dib.Empty())
            Fault("pattern brush without a bitmap");
        return r;
    }

    EmfCreateFontRecord On(EmfKind<emr::EXTCREATEFONTINDIRECTW>) {
        EmfCreateFontRecord r;
        r.Index = FCursor.U32();
        CheckCreateIndex(r.Index, FHandles);
        // Only the 92-byte font description is read; further bytes of the record are ignored.
        r.Font = ReadLogFont(FCursor);
        return r;
    }

    EmfTextRecord On(EmfKindOf<emr::EXTTEXTOUTA, emr::EXTTEXTOUTW> auto kind) {
        EmfTextRecord r;
        r.Bounds = FCursor.Rect();
        r.GraphicsMode = FCursor.U32();
        r.ExScale = FCursor.F32();
        r.EyScale = FCursor.F32();
        r.Reference = FCursor.Point();
        uint32_t chars = FCursor.U32();
        uint32_t offString = FCursor.U32();
        r.Options = FCursor.U32();
        r.Rect = FCursor.Rect();
        uint32_t offDx = FCursor.U32();
        bool wide = kind.Type == emr::EXTTEXTOUTW;
        // Text must lie past the 76 fixed bytes: 8 of type and size, 16 of bounds, 20 of mode,
        // scales and reference, and 32 of count, offset, options, rectangle and spacing offset.
        if (chars > 0 && offString < 76)
            Fault("text offset points into the record's fixed fields");
        // The count is widened to 64 bits before multiplying, so 2^32-1 wide characters cannot
        // wrap. With no characters the slice is empty, but its offset must still lie inside the
        // record.
        auto text = FCursor.Slice(offString, uint64_t(chars) * (wide ? 2 : 1), "text");
        r.Text = wide ? ReadUtf16(text, chars) : AnsiToUtf16(text);
        if (offDx != 0 && chars > 0) {
            // With ETO_PDY there are two spacing values per character: 5 characters give 10
            // values, 40 bytes.
            uint64_t values = uint64_t(chars) * ((r.Options & emr::ETO_PDY) ? 2 : 1);
            if (offDx < 76)
                Fault("spacing offset points into the record's fixed fields");
            // Read through a cursor of its own, because the spacing array sits at its own offset
            // and need not follow the string.
            Cursor dx(FCursor.Slice(offDx, values * 4, "character spacing"));
            r.Dx.reserve(size_t(values));
            for (uint64_t i = 0; i < values; ++i)
                r.Dx.push_back(dx.I32());
        }
        return r;
    }

    EmfTextRecord On(EmfKind<emr::SMALLTEXTOUT>) {
        EmfTextRecord r;
        r.Reference = FCursor.Point();
        uint32_t chars = FCursor.U32();
        r.Options = FCursor.U32();
        r.GraphicsMode = FCursor.U32();
        r.ExScale = FCursor.F32();
        r.EyScale = FCursor.F32();
        // The rectangle is only stored when ETO_NO_RECT is clear; otherwise Rect keeps its
        // default.
        if (!(r.Options & emr::ETO_NO_RECT))
            r.Rect = FCursor.Rect();
        // ETO_SMALL_CHARS stores one byte per character, otherwise two.
        bool small = r.Options & emr::ETO_SMALL_CHARS;
        CheckCount(FCursor, chars, small ? 1 : 2, "character");
        // Unlike EXTTEXTOUT, the string follows the fields directly instead of sitting at an
        // offset.
        auto text = FCursor.Bytes(size_t(chars) * (small ? 1 : 2));
        r.Text = small ? AnsiToUtf16(text) : ReadUtf16(text, chars);
        // Both flags only describe this record's layout; they are cleared so the result looks like
        // an EXTTEXTOUT record to whoever reads it.
        r.Options &= ~(emr::ETO_NO_RECT | emr::ETO_SMALL_CHARS);
        return r;
    }

    EmfBltRecord On(EmfKindOf<emr::BITBLT, emr::STRETCHBLT, emr::MASKBLT> auto kind) {
        EmfBltRecord r;
        r.Bounds = FCursor.Rect();
        r.Dest = FCursor.Rect();
        r.Rop = FCursor.U32();
        r.Src = FCursor.Point();
        r.XFormSrc = FCursor.XForm();
        r.BkColorSrc = FCursor.U32();
        r.UsageSrc = FCursor.U32();
        uint32_t offBmi = FCursor.U32(), cbBmi = FCursor.U32(), offBits = FCursor.U32(),
                 cbBits = FCursor.U32();
        // The fields read above end at byte 100: 8 type and size, 16 bounds, 16 destination, 4
        // raster op, 8 source, 24 transform, 4 colour, 4 usage and 16 bitmap offsets and sizes.
        size_t fixed = 100;
        // BITBLT and MASKBLT store no source size; it is taken from the destination's Right and
        // Bottom fields, which in these records hold width and height.
        r.SrcSize = EmfSize{r.Dest.Right, r.Dest.Bottom};
        if (kind.Type == emr::STRETCHBLT) {
            r.SrcSize = FCursor.Size32();
            // The source size adds 8 bytes, giving 108; MASKBLT's skipped 28 bytes give 128.
            fixed = 108;
        } else if (kind.Type == emr::MASKBLT) {
            FCursor.Skip(28); // mask position, usage and bitmap fields
            fixed = 128;
        }
        r.Source = ReadDib(FCursor, offBmi, cbBmi, offBits, cbBits, fixed);
        return r;
    }

    EmfStretchDIBitsRecord On(EmfKind<emr::STRETCHDIBITS>) {
        EmfStretchDIBitsRecord r;
        r.Bounds = FCursor.Rect();
        r.Dest = FCursor.Point();
        r.Src = FCursor.Point();
        r.SrcSize = FCursor.Size32();
        uint32_t offBmi = FCursor.U32(), cbBmi = FCursor.U32(), offBits = FCursor.U32(),
                 cbBits = FCursor.U32();
        r.Usage = FCursor.U32();
        r.Rop = FCursor.U32();
        r.DestSize = FCursor.Size32();
        // 80 = 8 type and size, 16 bounds, 16 for two points, 8 source size, 16 bitmap fields, 4
        // usage, 4 raster op and 8 destination size.
        r.Dib = ReadDib(FCursor, offBmi, cbBmi, offBits, cbBits, 80);
        return r;
    }

    EmfStretchDIBitsRecord On(EmfKind<emr::SETDIBITSTODEVICE>) {
        EmfStretchDIBitsRecord r;
        r.Bounds = FCursor.Rect();
        r.Dest = FCursor.Point();
        r.Src = FCursor.Point();
        r.SrcSize = FCursor.Size32();
        uint32_t offBmi = FCursor.U32(), cbBmi = FCursor.U32(), offBits = FCursor.U32(),
                 cbBits = FCursor.U32();
        r.Usage = FCursor.U32();
        FCursor.U32(); // first scan line
        FCursor.U32(); // number of scan lines
        // No destination size is stored, so the copy is 1:1 and DestSize repeats SrcSize; Rop is
        // left at the record type's default.
        r.DestSize = r.SrcSize;
        // The first 68 bytes match STRETCHDIBITS; the two scan line fields bring the fixed part to
        // 76.
        r.Dib = ReadDib(FCursor, offBmi, cbBmi, offBits, cbBits, 76);
        return r;
    }

    // Types without a handler: their parameter bytes.
    EmfUnknownRecord Other() {
        // Takes every byte after the 8-byte record header, so a type without a handler still
        // reaches the player with its raw parameters.
        auto rest = FCursor.Bytes(FCursor.Remaining());
        return EmfUnknownRecord{std::vector<uint8_t>(rest.begin(), rest.end())};
    }

private:
    Cursor& FCursor;
    uint16_t FHandles;
};

EmfRecordData ParseEnhancedRecord(uint32_t type, Cursor& c, uint16_t handles) {
    // Skips type and size, so every handler starts at byte 8.
    c.Seek(8);
    EnhancedRecordParser parser(c, handles);
    // For a known kind, if constexpr calls the handler whose kind list contains it, or Other when
    // none does; the last lambda covers types VisitEmfKind does not know.
    return VisitEmfKind(
        type,
        [&](auto kind) -> EmfRecordData {
            if constexpr (requires { parser.On(kind); })
                return parser.On(kind);
            else
                return parser.Other();
        },
        [&]() -> EmfRecordData { return parser.Other(); });
}

// Unchecked; callers make sure at + 4 stays within the span, as the size tests before each call
// do.
uint32_t Le32(std::span<const uint8_t> d, size_t at) {
    return uint32_t(d[at]) | (uint32_t(d[at + 1]) << 8) | (uint32_t(d[at + 2]) << 16) |
           (uint32_t(d[at + 3]) << 24);
}

} // namespace

// 88 bytes is the smallest header. The signature sits at 40, after 8 bytes of type and size and
// two 16-byte rectangles.
bool EmfReader::IsEnhancedMetafile(std::span<const uint8_t> data) {
    return data.size() >= 88 && Le32(data, 0) == emr::HEADER && Le32(data, 40) == kEmfSignature;
}

// 22 bytes is the size of the placeable header; only its leading key is checked here.
bool EmfReader::IsPlaceableWindowsMetafile(std::span<const uint8_t> data) {
    return data.size() >= 22 && Le32(data, 0) == kPlaceableWmfKey;
}

EmfReader::EmfReader(std::span<const uint8_t> data) {
    // Enhanced is tested first, so data passing both tests is read as enhanced.
    if (IsEnhancedMetafile(data)) {
        FSourceFormat = EmfSourceFormat::Enhanced;
        ReadEnhanced(data);
    } else if (IsPlaceableWindowsMetafile(data)) {
        FSourceFormat = EmfSourceFormat::PlaceableWindows;
        ReadPlaceable(data);
    } else {
        throw EReadError(
            "Metadatei: weder eine erweiterte noch eine platzierbare Windows-Metadatei");
    }
}

void EmfReader::ReadEnhanced(std::span<const uint8_t> data) {
    uint32_t headerSize = Le32(data, 4);
    // The header must cover the 88 fixed bytes, keep 4-byte alignment and fit the data. Larger
    // headers are accepted, and their extra bytes are skipped because records start at headerSize.
    if (headerSize < 88 || headerSize % 4 != 0 || headerSize > data.size())
        throw EReadError("Metadatei: ungültige Kopfgröße " + IntToStr(headerSize));
    try {
        // Limited to the header, so the description must lie inside it. A fault here is not per
        // record: it ends the read with EReadError.
        Cursor c(data.first(headerSize));
        c.Seek(8);
        FHeader.Bounds = c.Rect();
        FHeader.Frame = c.Rect();
        c.U32(); // signature, checked above
        FHeader.Version = c.U32();
        FHeader.Bytes = c.U32();
        FHeader.Records = c.U32();
        FHeader.Handles = c.U16();
        c.U16(); // reserved
        uint32_t descChars = c.U32();
        uint32_t descOffset = c.U32();
        FHeader.PalEntries = c.U32();
        FHeader.Device = c.Size32();
        FHeader.Millimeters = c.Size32();
        if (descChars > 0) {
            // The description offset must be past the 88 fixed bytes; it is only checked when
            // there are characters.
            if (descOffset < 88)
                Fault("description offset points into the header's fixed fields");
            auto text = c.Slice(descOffset, uint64_t(descChars) * 2, "description");
            FHeader.Description = ReadUtf16(text, descChars);
        }
    } catch (const RecordFault& fault) {
        throw EReadError("Metadatei: ungültiger Kopf (" + fault.Reason + ")");
    }
    // A zero count is raised to 1 so slot 0 exists; CheckCreateIndex then rejects every creation,
    // because no index is both nonzero and below 1.
    if (FHeader.Handles == 0)
        FHeader.Handles = 1;
    // The header is always the first record; parsed records follow in file order.
    FRecords.push_back(EmfRecord{emr::HEADER, FHeader});

    // The stored byte count may be smaller than the buffer (trailing data) or larger (the
    // picture was cut); walk only what is really there.
    size_t end = data.size();
    // For example, a 1000-byte buffer whose header claims 800 bytes is walked to 800; a claim of
    // 1200, or one below the header size, leaves the walk at 1000.
    if (FHeader.Bytes >= headerSize && FHeader.Bytes < end)
        end = FHeader.Bytes;
    size_t pos = headerSize;
    while (pos < end) {
        // Fewer than 8 bytes cannot hold type and size; the walk stops and keeps what it has.
        if (end - pos < 8) {
            FProblems.push_back({pos, 0, "record header cut off by the end of the data"});
            break;
        }
        uint32_t type = Le32(data, pos);
        uint32_t size = Le32(data, pos + 4);
        std::string framing;
        // Framing errors stop the walk instead of skipping one record, because without a valid
        // size the next record's start is unknown.
        if (size < 8)
            framing = "record size " + IntToStr(size) + " is smaller than a record header";
        else if (size % 4 != 0)
            framing = "record size " + IntToStr(size) + " is not a multiple of 4";
        else if (size > end - pos)
            framing = "record size " + IntToStr(size) + " runs past the end of the data";
        if (!framing.empty()) {
            FProblems.push_back({pos, type, framing});
            break;
        }
        // Covers just this record, so a handler cannot read into the next one.
        Cursor c(data.subspan(pos, size));
        try {
            if (type == emr::HEADER)
                Fault("second header record");
            FRecords.push_back(EmfRecord{type, ParseEnhancedRecord(type, c, FHeader.Handles)});
        } catch (const RecordFault& fault) {
            // The record is dropped, but pos still advances by its valid size, so later records
            // are read.
            FProblems.push_back({pos, type, EmfRecordName(type) + ": " + fault.Reason});
        }
        pos += size;
        // Anything after EOF is ignored, even within the stated byte count.
        if (type == emr::EOF_)
            break;
    }
}

namespace {

// Windows metafile function numbers of the records translated into EMF records.
namespace wmf {
constexpr uint16_t EOF_ = 0x0000;
constexpr uint16_t SAVEDC = 0x001E;
constexpr uint16_t SETBKMODE = 0x0102;
constexpr uint16_t SETMAPMODE = 0x0103;
constexpr uint16_t SETROP2 = 0x0104;
constexpr uint16_t SETPOLYFILLMODE = 0x0106;
constexpr uint16_t SETSTRETCHBLTMODE = 0x0107;
constexpr uint16_t RESTOREDC = 0x0127;
constexpr uint16_t SELECTOBJECT = 0x012D;
constexpr uint16_t SETTEXTALIGN = 0x012E;
constexpr uint16_t DELETEOBJECT = 0x01F0;
constexpr uint16_t SETBKCOLOR = 0x0201;
constexpr uint16_t SETTEXTCOLOR = 0x0209;
constexpr uint16_t SETWINDOWORG = 0x020B;
constexpr uint16_t SETWINDOWEXT = 0x020C;
constexpr uint16_t SETVIEWPORTORG = 0x020D;
constexpr uint16_t SETVIEWPORTEXT = 0x020E;
constexpr uint16_t LINETO = 0x0213;
constexpr uint16_t MOVETO = 0x0214;
constexpr uint16_t CREATEPENINDIRECT = 0x02FA;
constexpr uint16_t CREATEFONTINDIRECT = 0x02FB;
constexpr uint16_t CREATEBRUSHINDIRECT = 0x02FC;
constexpr uint16_t POLYGON = 0x0324;
constexpr uint16_t POLYLINE = 0x0325;
constexpr uint16_t EXCLUDECLIPRECT = 0x0415;
constexpr uint16_t INTERSECTCLIPRECT = 0x0416;
constexpr uint16_t ELLIPSE = 0x0418;
constexpr uint16_t RECTANGLE = 0x041B;
constexpr uint16_t TEXTOUT = 0x0521;
constexpr uint16_t POLYPOLYGON = 0x0538;
constexpr uint16_t ROUNDRECT = 0x061C;
constexpr uint16_t ARC = 0x0817;
constexpr uint16_t PIE = 0x081A;
constexpr uint16_t CHORD = 0x0830;
constexpr uint16_t EXTTEXTOUT = 0x0A32;
constexpr uint16_t DIBSTRETCHBLT = 0x0B41;
constexpr uint16_t STRETCHDIB = 0x0F43;
} // namespace wmf

// Every WMF record whose name starts with CREATE takes an object slot, whether or not we
// translate it; the function numbers of those we do not translate:
constexpr std::array<uint16_t, 5> kOtherObjectCreators = {
    0x00F7, // CREATEPALETTE
    0x01F9, // CREATEPATTERNBRUSH
    0x0142, // DIBCREATEPATTERNBRUSH
    0x06FF, // CREATEREGION
    0x02FD, // CREATEBITMAPINDIRECT (obsolete, still counted)
};

// WMF object table: slots are taken lowest free first and freed by DELETEOBJECT.
class WmfObjectTable {
public:
    // One flag per slot, all free at first; the size is the object count from the WMF header.
    explicit WmfObjectTable(size_t size) : FUsed(size, false) {}
    // Returns the slot taken, or nothing when the table is full.
    std::optional<uint32_t> Take() {
        // Linear scan for the lowest free slot: with slots 0 and 2 used and 1 freed, the next Take
        // returns 1.
        for (size_t i = 0; i < FUsed.size(); ++i)
            if (!FUsed[i]) {
                FUsed[i] = true;
                return uint32_t(i);
            }
        return std::nullopt;
    }
    void CheckUsed(uint32_t slot) const {
        // A slot beyond the table or never taken faults, and the record using it is skipped.
        if (slot >= FUsed.size() || !FUsed[slot])
            Fault("object slot " + IntToStr(slot) + " is not in use");
    }
    // Unchecked; the caller has run CheckUsed on the slot first.
    void Free(uint32_t slot) { FUsed[slot] = false; }

private:
    std::vector<bool> FUsed;
};

EmfRect WmfRect(Cursor& c) { // stored bottom, right, top, left
    EmfRect r;
    r.Bottom = c.I16();
    r.Right = c.I16();
    r.Top = c.I16();
    r.Left = c.I16();
    return r;
}

EmfPoint WmfPoint(Cursor& c) { // stored y, x
    EmfPoint p;
    p.Y = c.I16();
    p.X = c.I16();
    return p;
}

EmfRect BoundsOf(const std::vector<EmfPoint>& points) {
    // Empty input gives {0, 0, -1, -1}, a rectangle with right left of left; translated text and
    // bitmaps use the same value as their bounds.
    if (points.empty())
        return EmfRect{0, 0, -1, -1};
    EmfRect r{points[0].X, points[0].Y, points[0].X, points[0].Y};
    for (const auto& p : points) {
        r.Left = std::min(r.Left, p.X);
        r.Top = std::min(r.Top, p.Y);
        r.Right = std::max(r.Right, p.X);
        r.Bottom = std::max(r.Bottom, p.Y);
    }
    return r;
}

EmfDib WmfDib(Cursor& c) {
    // A DIB at the end of the record: the header's size and colour count tell where the bits
    // begin; the bits run to the end of the record.
    size_t start = c.Position();
    uint32_t headerSize = c.U32();
    // 12 is the smallest DIB header, and the header must fit in what remains of the record after
    // start.
    if (headerSize < 12 || headerSize > c.Size() - start)
        Fault("bitmap header size " + IntToStr(headerSize) + " does not fit the record");
    uint64_t colors = 0;
    Cursor h(c.Slice(start, headerSize, "bitmap header"));
    // A 12-byte core header keeps the bit count at offset 10, with three bytes per colour entry: 4
    // bits give 16 entries, 48 bytes.
    if (headerSize == 12) {
        h.Seek(10);
        uint16_t bits = h.U16();
        // More than 8 bits per pixel means no colour table.
        colors = bits <= 8 ? (1u << bits) : 0;
        colors *= 3;
    } else {
        // Larger headers keep the bit count at 14, compression at 16 and the used-colour count at
        // 32, with 4-byte entries. Example: 40-byte header, 8 bits, 0 used gives 256 entries, 1024
        // bytes, so the bits start 1064 bytes after start.
        h.Seek(14);
        uint16_t bits = h.U16();
        uint32_t compression = h.U32();
        h.Seek(32);
        uint32_t used = h.U32();
        // A nonzero used count replaces the count implied by the bit depth.
        colors = used != 0 ? used : (bits <= 8 ? (1u << bits) : 0);
        if (headerSize == 40 && (compression == 3 || compression == 6))
            colors += compression == 3 ? 3 : 4; // bit-field masks follow the header
        colors *= 4;
    }
    uint64_t infoSize = uint64_t(headerSize) + colors;
    // Computed and compared in 64 bits, so a huge used count cannot wrap past the check.
    if (infoSize > c.Size() - start)
        Fault("bitmap colour table runs past the record");
    EmfDib dib;
    auto info = c.Slice(start, infoSize, "bitmap header");
    // The bits run from the end of the colour table to the end of the record and may be empty.
    auto bits = c.Slice(start + infoSize, c.Size() - start - infoSize, "bitmap bits");
    dib.Info.assign(info.begin(), info.end());
    dib.Bits.assign(bits.begin(), bits.end());
    return dib;
}

} // namespace

void EmfReader::ReadPlaceable(std::span<const uint8_t> data) {
    // The box lies at offset 6 of the placeable header, and the units per inch follow it at 14.
    Cursor placeable(data.first(22));
    placeable.Seek(6);
    EmfRect box;
    box.Left = placeable.I16();
    box.Top = placeable.I16();
    box.Right = placeable.I16();
    box.Bottom = placeable.I16();
    uint16_t inch = placeable.U16();
    // Units per inch is the divisor in scale below, so zero is refused.
    if (inch == 0)
        throw EReadError("Metadatei: der platzierbare Kopf nennt 0 Einheiten je Zoll");
    if (data.size() < 22 + 18)
        throw EReadError("Metadatei: der Kopf der Windows-Metadatei ist abgeschnitten");
    // The 18-byte WMF header after the placeable one; only its header size in words and its object
    // count are used.
    Cursor meta(data.subspan(22, 18));
    meta.U16();                        // type
    uint16_t headerWords = meta.U16(); // 9
    meta.U16();                        // version
    meta.U32();                        // size in words
    uint16_t objects = meta.U16();
    // headerWords counts 16-bit words. Values above 9 are accepted, and the extra words are
    // skipped because records start right after them.
    if (headerWords < 9 || 22 + size_t(headerWords) * 2 > data.size())
        throw EReadError("Metadatei: ungültige Kopfgröße der Windows-Metadatei");

    // The equivalent enhanced metafile at 96 pixels per inch.
    auto scale = [&](int32_t v, int32_t per) { return int32_t(int64_t(v) * per / inch); };
    // width and height keep their sign. scale converts box units in 64 bits: 1440 units at 1440
    // per inch become 96 at 96 per inch and 2540 at 2540.
    int32_t width = box.Right - box.Left, height = box.Bottom - box.Top;
    // Bounds and frame use the absolute extent, so a reversed box still yields positive sizes. A
    // 1440 by 720 box at 1440 per inch gives Bounds right 95 and bottom 47, and Frame 2539 by 1269
    // in hundredths of a millimetre.
    FHeader.Bounds = EmfRect{0, 0, scale(std::abs(width), 96) - 1, scale(std::abs(height), 96) - 1};
    FHeader.Frame =
        EmfRect{0, 0, scale(std::abs(width), 2540) - 1, scale(std::abs(height), 2540) - 1};
    // A fixed reference device: 1920 pixels over 508 mm (20 inches) is 96 per inch, the resolution
    // the bounds were scaled to.
    FHeader.Device = EmfSize{1920, 1080};
    FHeader.Millimeters = EmfSize{508, 286};
    // WMF slot s becomes EMF index s + 1 because index 0 is reserved, so one more handle is
    // needed; capped at the 16-bit field.
    FHeader.Handles = uint16_t(std::min<uint32_t>(uint32_t(objects) + 1, 0xFFFF));
    FRecords.push_back(EmfRecord{emr::HEADER, FHeader});
    // These records map the placeable box onto the pixel bounds: window origin and extent are the
    // box in file units, and the viewport is the scaled size. In the example above the window
    // extent is 1440 by 720 and the viewport 96 by 48; a reversed box keeps its negative sign in
    // the window extent only.
    FRecords.push_back({emr::SETMAPMODE, EmfValueRecord{8}}); // MM_ANISOTROPIC
    FRecords.push_back({emr::SETWINDOWORGEX, EmfPointRecord{{box.Left, box.Top}}});
    FRecords.push_back({emr::SETWINDOWEXTEX, EmfPointRecord{{width, height}}});
    FRecords.push_back({emr::SETVIEWPORTORGEX, EmfPointRecord{{0, 0}}});
    FRecords.push_back({emr::SETVIEWPORTEXTEX,
                        EmfPointRecord{{FHeader.Bounds.Right + 1, FHeader.Bounds.Bottom + 1}}});

    // Sized by the header's object count; SELECTOBJECT and DELETEOBJECT slots are checked against
    // it.
    WmfObjectTable table(objects);
    size_t pos = 22 + size_t(headerWords) * 2;
    while (pos < data.size()) {
        // Fewer than 6 bytes cannot hold the 32-bit size in words and the 16-bit function number.
        if (data.size() - pos < 6) {
            FProblems.push_back({pos, 0, "record header cut off by the end of the data"});
            break;
        }
        uint32_t words = Le32(data, pos);
        uint16_t function = uint16_t(data[pos + 4] | (data[pos + 5] << 8));
        // At least 3 words covers the record's own header. Comparing with half the remaining bytes
        // avoids overflow, and a bad size stops the walk because the next record cannot be found.
        if (words < 3 || words > (data.size() - pos) / 2) {
            FProblems.push_back({pos, function,
                                 "record size of " + IntToStr(words) +
                                     " words is invalid or runs past the end of the data"});
            break;
        }
        size_t size = size_t(words) * 2;
        Cursor c(data.subspan(pos, size));
        // Parameters start after the 6-byte record header.
        c.Seek(6);
        try {
            auto add = [&](uint32_t type, EmfRecordData d) {
                FRecords.push_back(EmfRecord{type, std::move(d)});
            };
            switch (function) {
            case wmf::EOF_:
                add(emr::EOF_, EmfBareRecord{});
                break;
            case wmf::SAVEDC:
                add(emr::SAVEDC, EmfBareRecord{});
                break;
            case wmf::RESTOREDC:
                // Sign-extended: a stored -1 becomes 0xFFFFFFFF, the same bits as a 32-bit -1.
                add(emr::RESTOREDC, EmfValueRecord{uint32_t(int32_t(c.I16()))});
                break;
            case wmf::SETBKMODE:
                add(emr::SETBKMODE, EmfValueRecord{c.U16()});
                break;
            case wmf::SETMAPMODE:
                add(emr::SETMAPMODE, EmfValueRecord{c.U16()});
                break;
            case wmf::SETROP2:
                add(emr::SETROP2, EmfValueRecord{c.U16()});
                break;
            case wmf::SETPOLYFILLMODE:
                add(emr::SETPOLYFILLMODE, EmfValueRecord{c.U16()});
                break;
            case wmf::SETSTRETCHBLTMODE:
                add(emr::SETSTRETCHBLTMODE, EmfValueRecord{c.U16()});
                break;
            case wmf::SETTEXTALIGN:
                add(emr::SETTEXTALIGN, EmfValueRecord{c.U16()});
                break;
            case wmf::SETBKCOLOR:
                add(emr::SETBKCOLOR, EmfValueRecord{c.U32()});
                break;
            case wmf::SETTEXTCOLOR:
                add(emr::SETTEXTCOLOR, EmfValueRecord{c.U32()});
                break;
            case wmf::SETWINDOWORG:
                add(emr::SETWINDOWORGEX, EmfPointRecord{WmfPoint(c)});
                break;
            case wmf::SETWINDOWEXT:
                add(emr::SETWINDOWEXTEX, EmfPointRecord{WmfPoint(c)});
                break;
            case wmf::SETVIEWPORTORG:
                add(emr::SETVIEWPORTORGEX, EmfPointRecord{WmfPoint(c)});
                break;
            case wmf::SETVIEWPORTEXT:
                add(emr::SETVIEWPORTEXTEX, EmfPointRecord{WmfPoint(c)});
                break;
            case wmf::LINETO:
                add(emr::LINETO, EmfPointRecord{WmfPoint(c)});
                break;
            case wmf::MOVETO:
                add(emr::MOVETOEX, EmfPointRecord{WmfPoint(c)});
                break;
            case wmf::SELECTOBJECT:
            case wmf::DELETEOBJECT: {
                // The slot is checked and, for DELETEOBJECT, freed before the record is added. The
                // emitted index is slot + 1, so WMF slot 0 refers to EMF object 1.
                uint16_t slot = c.U16();
                table.CheckUsed(slot);
                if (function == wmf::DELETEOBJECT)
                    table.Free(slot);
                add(function == wmf::SELECTOBJECT ? emr::SELECTOBJECT : emr::DELETEOBJECT,
                    EmfValueRecord{uint32_t(slot) + 1});
                break;
            }
            case wmf::CREATEPENINDIRECT: {
                EmfCreatePenRecord r;
                r.Style = c.U16();
                r.Width = c.I16();
                // Skips the y of the pen width.
                c.I16();
                r.Color = c.U32();
                // Taken only after all fields are read, so a short record faults without occupying
                // a slot; when the table is full the pen is skipped.
                auto slot = table.Take();
                if (!slot)
                    Fault("object table full");
                r.Index = *slot + 1;
                add(emr::CREATEPEN, r);
                break;
            }
            case wmf::CREATEBRUSHINDIRECT: {
                EmfCreateBrushRecord r;
                r.Style = c.U16();
                r.Color = c.U32();
                // Hatch is 16-bit here and widened into the EMF record's 32-bit field.
                r.Hatch = c.U16();
                auto slot = table.Take();
                if (!slot)
                    Fault("object table full");
                r.Index = *slot + 1;
                add(emr::CREATEBRUSHINDIRECT, r);
                break;
            }
            case wmf::CREATEFONTINDIRECT: {
                EmfCreateFontRecord r;
                r.Font.Height = c.I16();
                r.Font.Width = c.I16();
                r.Font.Escapement = c.I16();
                r.Font.Orientation = c.I16();
                r.Font.Weight = c.I16();
                r.Font.Italic = c.U8();
                r.Font.Underline = c.U8();
                r.Font.StrikeOut = c.U8();
                r.Font.CharSet = c.U8();
                r.Font.OutPrecision = c.U8();
                r.Font.ClipPrecision = c.U8();
                r.Font.Quality = c.U8();
                r.Font.PitchAndFamily = c.U8();
                // The face takes at most 32 bytes, fewer if the record is shorter. It ends at the
                // first NUL, or runs to the end when there is none.
                auto face = c.Bytes(std::min<size_t>(c.Remaining(), 32));
                auto nul = std::find(face.begin(), face.end(), uint8_t(0));
                r.Font.FaceName = AnsiToUtf16(face.first(size_t(nul - face.begin())));
                auto slot = table.Take();
                if (!slot)
                    Fault("object table full");
                r.Index = *slot + 1;
                add(emr::EXTCREATEFONTINDIRECTW, r);
                break;
            }
            case wmf::RECTANGLE:
                add(emr::RECTANGLE, EmfRectRecord{WmfRect(c)});
                break;
            case wmf::ELLIPSE:
                add(emr::ELLIPSE, EmfRectRecord{WmfRect(c)});
                break;
            case wmf::INTERSECTCLIPRECT:
                add(emr::INTERSECTCLIPRECT, EmfRectRecord{WmfRect(c)});
                break;
            case wmf::EXCLUDECLIPRECT:
                add(emr::EXCLUDECLIPRECT, EmfRectRecord{WmfRect(c)});
                break;
            case wmf::ROUNDRECT: {
                EmfRoundRectRecord r;
                // Stored in reverse: corner height, corner width, then the rectangle.
                r.Corner.Cy = c.I16();
                r.Corner.Cx = c.I16();
                r.Box = WmfRect(c);
                add(emr::ROUNDRECT, r);
                break;
            }
            case wmf::ARC:
            case wmf::PIE:
            case wmf::CHORD: {
                EmfArcRecord r;
                // Also reversed: end point, start point, then the box.
                r.End = WmfPoint(c);
                r.Start = WmfPoint(c);
                r.Box = WmfRect(c);
                add(function == wmf::ARC ? emr::ARC
                                         : (function == wmf::PIE ? emr::PIE : emr::CHORD),
                    r);
                break;
            }
            case wmf::POLYGON:
            case wmf::POLYLINE: {
                EmfPolyRecord r;
                // Points here are stored x then y and read with Point16, unlike WmfPoint's y, x
                // order.
                uint16_t count = c.U16();
                CheckCount(c, count, 4, "point");
                for (uint16_t i = 0; i < count; ++i)
                    r.Points.push_back(c.Point16());
                // WMF records carry no bounds, so they are computed from the points.
                r.Bounds = BoundsOf(r.Points);
                add(function == wmf::POLYGON ? emr::POLYGON : emr::POLYLINE, std::move(r));
                break;
            }
            case wmf::POLYPOLYGON: {
                EmfPolyPolyRecord r;
                uint16_t polys = c.U16();
                // Counts are 16-bit, 2 bytes each; their total is summed in 64 bits and then
                // checked as 4-byte points.
                CheckCount(c, polys, 2, "polygon");
                uint64_t total = 0;
                for (uint16_t i = 0; i < polys; ++i) {
                    r.Counts.push_back(c.U16());
                    total += r.Counts.back();
                }
                CheckCount(c, total, 4, "point");
                for (uint64_t i = 0; i < total; ++i)
                    r.Points.push_back(c.Point16());
                r.Bounds = BoundsOf(r.Points);
                add(emr::POLYPOLYGON, std::move(r));
                break;
            }
            case wmf::TEXTOUT: {
                EmfTextRecord r;
                uint16_t length = c.U16();
                // The string is padded to even length; the pad byte is skipped before the
                // position, which is read y then x.
                auto text = c.Bytes(length);
                if (length % 2)
                    c.Skip(1);
                r.Reference = WmfPoint(c);
                r.Text = AnsiToUtf16(text);
                // No bounds are stored, so the empty rectangle that BoundsOf gives for no points
                // is used.
                r.Bounds = EmfRect{0, 0, -1, -1};
                add(emr::EXTTEXTOUTW, std::move(r));
                break;
            }
            case wmf::EXTTEXTOUT: {
                EmfTextRecord r;
                // Here the position comes first, then length and options.
                r.Reference = WmfPoint(c);
                uint16_t length = c.U16();
                r.Options = c.U16();
                // Present only when ETO_OPAQUE or ETO_CLIPPED is set, in left, top, right, bottom
                // order.
                if (r.Options & (emr::ETO_OPAQUE | emr::ETO_CLIPPED)) {
                    r.Rect.Left = c.I16();
                    r.Rect.Top = c.I16();
                    r.Rect.Right = c.I16();
                    r.Rect.Bottom = c.I16();
                }
                auto text = c.Bytes(length);
                // Unlike TEXTOUT, a missing pad byte at the record's end is tolerated.
                if (length % 2 && c.Remaining() > 0)
                    c.Skip(1);
                r.Text = AnsiToUtf16(text);
                // The spacing array is optional; when present it has one entry per byte.
                if (c.Remaining() >= size_t(length) * 2)
                    for (uint16_t i = 0; i < length; ++i)
                        r.Dx.push_back(c.I16());
                if (r.Text.size() != r.Dx.size())
                    r.Dx.clear(); // multi-byte text: spacing per byte no longer lines up
                r.Bounds = EmfRect{0, 0, -1, -1};
                add(emr::EXTTEXTOUTW, std::move(r));
                break;
            }
            case wmf::STRETCHDIB:
            case wmf::DIBSTRETCHBLT: {
                EmfStretchDIBitsRecord r;
                // Raster op first; STRETCHDIB adds a 16-bit usage that DIBSTRETCHBLT lacks. Sizes
                // and points then follow height before width and y before x, source before
                // destination.
                r.Rop = c.U32();
                if (function == wmf::STRETCHDIB)
                    r.Usage = c.U16();
                r.SrcSize.Cy = c.I16();
                r.SrcSize.Cx = c.I16();
                r.Src = WmfPoint(c);
                r.DestSize.Cy = c.I16();
                r.DestSize.Cx = c.I16();
                r.Dest = WmfPoint(c);
                // A blit with no bitmap carries only a raster op and is refused.
                if (c.Remaining() == 0)
                    Fault("blit without a bitmap is not supported");
                r.Dib = WmfDib(c);
                r.Bounds = EmfRect{0, 0, -1, -1};
                add(emr::STRETCHDIBITS, std::move(r));
                break;
            }
            default:
                // Untranslated creators still take a slot, so later slot numbers stay in step with
                // the lowest-free-first table.
                if (std::find(kOtherObjectCreators.begin(), kOtherObjectCreators.end(), function) !=
                    kOtherObjectCreators.end()) {
                    if (!table.Take())
                        Fault("object table full");
                }
                // Kept as raw parameters under the function number with kWmfRecordFlag set, which
                // EmfRecordName prints in the META_0x form.
                add(kWmfRecordFlag | function,
                    EmfUnknownRecord{std::vector<uint8_t>(data.begin() + ptrdiff_t(pos) + 6,
                                                          data.begin() + ptrdiff_t(pos + size))});
                break;
            }
        } catch (const RecordFault& fault) {
            // Named by the decimal function number: a faulty ARC (0x0817) is reported as
            // META_2071.
            FProblems.push_back(
                {pos, function, "META_" + IntToStr(function) + ": " + fault.Reason});
        }
        pos += size;
        if (function == wmf::EOF_)
            break;
    }
    // Record and byte counts are only known now; the header copy stored as the first record is
    // replaced so it matches FHeader.
    FHeader.Records = uint32_t(FRecords.size());
    // Capped at what the 32-bit field can hold.
    FHeader.Bytes = uint32_t(std::min<size_t>(data.size(), 0xFFFFFFFFu));
    std::get<EmfHeaderRecord>(FRecords.front().Data) = FHeader;
}

std::string EmfRecordName(uint32_t type) {
    // WMF functions print as four hex digits of the low 16 bits, so 0x0817 gives META_0x0817;
    // higher bits, the flag included, are not printed.
    if (type & kWmfRecordFlag) {
        static const char* digits = "0123456789ABCDEF";
        std::string name = "META_0x";
        for (int shift = 12; shift >= 0; shift -= 4)
            name.push_back(digits[(type >> shift) & 0xF]);
        return name;
    }
    // Otherwise uses the name of the kind VisitEmfKind maps the type to, or an empty view for
    // types it does not know.
    std::string_view name = VisitEmfKind(
        type, [](auto kind) { return decltype(kind)::Name; }, [] { return std::string_view(); });
    if (!name.empty())
        return "EMR_" + std::string(name);
    // Unknown types print as EMR_ followed by the decimal number.
    return "EMR_" + IntToStr(type);
}

} // namespace korvex
