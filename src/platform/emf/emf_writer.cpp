/*
 * Builds a metafile byte stream in memory, with every integer written lowest byte first. Add turns
 * one record into its type, a size and its parameter bytes, using a RecordWriter handler chosen
 * per record kind, and appends the result to a body buffer. While doing so it widens the device
 * bounds and logical extents and tracks the highest object index created. Finish may run only
 * once, and no Add may follow it. It builds the 108-byte header, with a frame derived from the
 * device size unless one was set, then appends the body and a fixed EOF record and patches the
 * total byte count into the header.
 */
#include "platform/emf/emf_writer.h"

#include "platform/core/errors.h"
#include "platform/core/text.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

namespace korvex {

namespace {

// Growing byte buffer. U16 and U32 shift values out explicitly, so the byte order is little-endian
// on any host. F32 writes the host float's bit pattern through memcpy.
class Out {
public:
    void U8(uint8_t v) { FBytes.push_back(v); }
    void U16(uint16_t v) {
        U8(uint8_t(v));
        U8(uint8_t(v >> 8));
    }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            U8(uint8_t(v >> (8 * i)));
    }
    void I32(int32_t v) { U32(uint32_t(v)); }
    void F32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        U32(bits);
    }
    void Point(const EmfPoint& p) {
        I32(p.X);
        I32(p.Y);
    }
    // Refuses to truncate a point that does not fit in 16 bits: an X of 40000 is above 32767, so
    // it throws. The caller's partial buffer is then discarded.
    void Point16(const EmfPoint& p) {
        constexpr int32_t lo = std::numeric_limits<int16_t>::min();
        constexpr int32_t hi = std::numeric_limits<int16_t>::max();
        if (p.X < lo || p.X > hi || p.Y < lo || p.Y > hi)
            throw EWriteError("Metadatei: ein Punkt passt nicht in einen 16-Bit-Eintrag");
        U16(uint16_t(int16_t(p.X)));
        U16(uint16_t(int16_t(p.Y)));
    }
    void Rect(const EmfRect& r) {
        I32(r.Left);
        I32(r.Top);
        I32(r.Right);
        I32(r.Bottom);
    }
    void XForm(const EmfXForm& x) {
        F32(x.M11);
        F32(x.M12);
        F32(x.M21);
        F32(x.M22);
        F32(x.Dx);
        F32(x.Dy);
    }
    void Bytes(const std::vector<uint8_t>& b) { FBytes.insert(FBytes.end(), b.begin(), b.end()); }
    // Aligns to a multiple of 4 measured from the buffer start. For example, a size of 13 gets
    // three zero bytes to reach 16.
    void Pad() {
        while (FBytes.size() % 4)
            U8(0);
    }
    // Overwrites four bytes already written as a placeholder; bytes at through at+3 must already
    // exist.
    void PatchU32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            FBytes[at + size_t(i)] = uint8_t(v >> (8 * i));
    }
    size_t Size() const { return FBytes.size(); }
    // Returns the buffer by reference, so Finish can append to it and move it out.
    std::vector<uint8_t>& Data() { return FBytes; }

private:
    std::vector<uint8_t> FBytes;
};

// Gives inclusive bounds. Points (3,5) and (1,9) give {1,5,3,9}. An empty list gives {0,0,-1,-1},
// which IsEmpty reports as empty, so Union ignores it.
EmfRect BoundsOf(const std::vector<EmfPoint>& points) {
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

// A rectangle from edges computed in 64 bits, clamped to the 32-bit range of the format.
EmfRect Box(int64_t left, int64_t top, int64_t right, int64_t bottom) {
    // Edges such as Right-1 are computed by callers in 64 bits. If Right is INT32_MIN, the result
    // would wrap in 32 bits; here it clamps to INT32_MIN instead.
    auto c = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    return EmfRect{c(left), c(top), c(right), c(bottom)};
}

// Rectangles are inclusive: {2,2,2,2} is one pixel, not empty.
bool IsEmpty(const EmfRect& r) {
    return r.Right < r.Left || r.Bottom < r.Top;
}

// Empty operands act as identity, so accumulating from {0,0,-1,-1} yields the first real
// rectangle.
EmfRect Union(const EmfRect& a, const EmfRect& b) {
    if (IsEmpty(a))
        return b;
    if (IsEmpty(b))
        return a;
    return EmfRect{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
                   std::max(a.Bottom, b.Bottom)};
}

uint32_t Checked32(size_t v) {
    if (v > std::numeric_limits<uint32_t>::max())
        throw EWriteError("Metadatei: Eintrag größer als 4 GB");
    return uint32_t(v);
}

// Writes a DIB after the fixed fields and patches its four offset/size fields at fieldsAt.
void WriteDib(Out& o, size_t recordStart, size_t fieldsAt, const EmfDib& dib) {
    if (dib.Empty())
        return;
    // Offsets are measured from recordStart. Callers pass 0 because each record's Out begins with
    // its own type field. If the fixed fields end at byte 56 and Info is 40 bytes, offBmi is 56
    // and offBits is 96.
    size_t offBmi = o.Size() - recordStart;
    o.Bytes(dib.Info);
    // Padding after the header keeps the bits 4-aligned, and the second pad keeps the record
    // length a multiple of 4.
    o.Pad();
    size_t offBits = o.Size() - recordStart;
    o.Bytes(dib.Bits);
    o.Pad();
    o.PatchU32(fieldsAt, Checked32(offBmi));
    o.PatchU32(fieldsAt + 4, Checked32(dib.Info.size()));
    o.PatchU32(fieldsAt + 8, Checked32(offBits));
    o.PatchU32(fieldsAt + 12, Checked32(dib.Bits.size()));
}

// Reserves 16 zero bytes: the header's offset and size, then the bits' offset and size, in the
// order WriteDib patches them. An empty DIB leaves all four at zero.
void DibFields(Out& o) {
    for (int i = 0; i < 4; ++i)
        o.U32(0);
}

} // namespace

EmfWriter::EmfWriter(EmfSize devicePixels, EmfSize deviceMillimeters, std::u16string description)
    : FDevice(devicePixels), FMillimeters(deviceMillimeters), FDescription(std::move(description)) {
}

// The first call replaces the placeholder. FHasBounds stays false while the accumulated rectangle
// is empty, so an empty first rectangle is later overwritten rather than merged.
void EmfWriter::IncludeBounds(const EmfRect& deviceRect) {
    FBounds = FHasBounds ? Union(FBounds, deviceRect) : deviceRect;
    FHasBounds = !IsEmpty(FBounds);
}

// An explicit rectangle sets FHasBounds even when empty. Finish then uses it in preference to the
// logical extents, and later IncludeBounds calls still union into it.
void EmfWriter::SetBounds(const EmfRect& deviceRect) {
    FBounds = deviceRect;
    FHasBounds = true;
    FBoundsSet = true;
}

// Finish writes this frame unchanged instead of deriving one from the bounds.
void EmfWriter::SetFrame(const EmfRect& frame) {
    FFrame = frame;
    FFrameSet = true;
}

// Logical extents are used by Finish only when no device bounds were gathered or set.
void EmfWriter::IncludeLogical(const EmfRect& rect) {
    FLogical = FHasLogical ? Union(FLogical, rect) : rect;
    FHasLogical = !IsEmpty(FLogical);
}

// Writes the parameters of one record, one handler per record type, into the record's bytes
// after its type and size.
class EmfWriter::RecordWriter {
public:
    // Holds references to the writer and the record's buffer for the duration of a single Add.
    RecordWriter(EmfWriter& writer, Out& out) : FWriter(writer), FOut(out) {}

    // Which encoding is used depends on enum order: every kind from POLYBEZIER16 upward writes
    // 16-bit points, and the rest write 32-bit points. The rectangle written is the points'
    // inclusive bounds.
    void On(EmfKindOf<emr::POLYBEZIER, emr::POLYGON, emr::POLYLINE, emr::POLYBEZIERTO,
                      emr::POLYLINETO, emr::POLYBEZIER16, emr::POLYGON16, emr::POLYLINE16,
                      emr::POLYBEZIERTO16, emr::POLYLINETO16> auto kind,
            const EmfPolyRecord& r) {
        EmfRect bounds = BoundsOf(r.Points);
        FWriter.IncludeLogical(bounds);
        FOut.Rect(bounds);
        FOut.U32(Checked32(r.Points.size()));
        for (const auto& p : r.Points)
            kind.Type >= emr::POLYBEZIER16 ? FOut.Point16(p) : FOut.Point(p);
    }

    void On(EmfKindOf<emr::POLYPOLYLINE, emr::POLYPOLYGON, emr::POLYPOLYLINE16,
                      emr::POLYPOLYGON16> auto kind,
            const EmfPolyPolyRecord& r) {
        // The counts are summed in 64 bits so that many large counts cannot wrap. For example,
        // counts 3 and 4 require exactly 7 points.
        uint64_t sum = 0;
        for (uint32_t n : r.Counts)
            sum += n;
        if (sum != r.Points.size())
            throw EWriteError("Metadatei: die Teilzahlen der Vielecke passen nicht zur Punktzahl");
        EmfRect bounds = BoundsOf(r.Points);
        FWriter.IncludeLogical(bounds);
        FOut.Rect(bounds);
        // The polygon count and point total come first, then each count, then the points, 16-bit
        // from POLYPOLYLINE16 upward.
        FOut.U32(Checked32(r.Counts.size()));
        FOut.U32(Checked32(r.Points.size()));
        for (uint32_t n : r.Counts)
            FOut.U32(n);
        for (const auto& p : r.Points)
            kind.Type >= emr::POLYPOLYLINE16 ? FOut.Point16(p) : FOut.Point(p);
    }

    // These records change state only, so they add nothing to the logical extents.
    void On(EmfKindOf<emr::SETWINDOWEXTEX, emr::SETWINDOWORGEX, emr::SETVIEWPORTEXTEX,
                      emr::SETVIEWPORTORGEX, emr::SETBRUSHORGEX, emr::OFFSETCLIPRGN> auto,
            const EmfPointRecord& r) {
        FOut.Point(r.Point);
    }

    // A pen position or line end widens the logical extents by that single point.
    void On(EmfKindOf<emr::MOVETOEX, emr::LINETO> auto, const EmfPointRecord& r) {
        const EmfPoint& p = r.Point;
        FWriter.IncludeLogical(EmfRect{p.X, p.Y, p.X, p.Y});
        FOut.Point(p);
    }

    void On(EmfKindOf<emr::SETMAPPERFLAGS, emr::SETMAPMODE, emr::SETBKMODE, emr::SETPOLYFILLMODE,
                      emr::SETROP2, emr::SETSTRETCHBLTMODE, emr::SETTEXTALIGN, emr::SETTEXTCOLOR,
                      emr::SETBKCOLOR, emr::RESTOREDC, emr::SELECTCLIPPATH, emr::SETARCDIRECTION,
                      emr::SELECTOBJECT, emr::DELETEOBJECT> auto,
            const EmfValueRecord& r) {
        FOut.U32(r.Value);
    }

    // No parameters; the payload is still checked to be the bare kind.
    void On(EmfKindOf<emr::SAVEDC, emr::BEGINPATH, emr::ENDPATH, emr::CLOSEFIGURE, emr::ABORTPATH,
                      emr::SETMETARGN> auto,
            const EmfBareRecord&) {}

    // The right and bottom edges are treated as exclusive. {0,0,10,5} adds {0,0,9,4}, computed in
    // 64 bits and clamped by Box.
    void On(EmfKindOf<emr::RECTANGLE, emr::ELLIPSE> auto, const EmfRectRecord& record) {
        const EmfRect& r = record.Rect;
        FWriter.IncludeLogical(Box(r.Left, r.Top, int64_t(r.Right) - 1, int64_t(r.Bottom) - 1));
        FOut.Rect(r);
    }

    void On(EmfKindOf<emr::INTERSECTCLIPRECT, emr::EXCLUDECLIPRECT, emr::FILLPATH, emr::STROKEPATH,
                      emr::STROKEANDFILLPATH> auto,
            const EmfRectRecord& r) {
        FOut.Rect(r.Rect);
    }

    // The same extent rule as RECTANGLE, followed by the corner ellipse's width and height.
    void On(EmfKind<emr::ROUNDRECT>, const EmfRoundRectRecord& r) {
        FWriter.IncludeLogical(
            Box(r.Box.Left, r.Box.Top, int64_t(r.Box.Right) - 1, int64_t(r.Box.Bottom) - 1));
        FOut.Rect(r.Box);
        FOut.I32(r.Corner.Cx);
        FOut.I32(r.Corner.Cy);
    }

    // Only the bounding box widens the extents. The start and end points are written but not
    // included.
    void On(EmfKindOf<emr::ARC, emr::CHORD, emr::PIE, emr::ARCTO> auto, const EmfArcRecord& r) {
        FWriter.IncludeLogical(
            Box(r.Box.Left, r.Box.Top, int64_t(r.Box.Right) - 1, int64_t(r.Box.Bottom) - 1));
        FOut.Rect(r.Box);
        FOut.Point(r.Start);
        FOut.Point(r.End);
    }

    void On(EmfKind<emr::SETPIXELV>, const EmfPixelRecord& r) {
        FWriter.IncludeLogical(EmfRect{r.Point.X, r.Point.Y, r.Point.X, r.Point.Y});
        FOut.Point(r.Point);
        FOut.U32(r.Color);
    }

    void On(EmfKindOf<emr::SCALEVIEWPORTEXTEX, emr::SCALEWINDOWEXTEX> auto,
            const EmfScaleRecord& r) {
        FOut.I32(r.XNum);
        FOut.I32(r.XDenom);
        FOut.I32(r.YNum);
        FOut.I32(r.YDenom);
    }

    // Writes no extent, because only the centre and radius are known here.
    void On(EmfKind<emr::ANGLEARC>, const EmfAngleArcRecord& r) {
        FOut.Point(r.Center);
        FOut.U32(r.Radius);
        FOut.F32(r.StartAngle);
        FOut.F32(r.SweepAngle);
    }

    void On(EmfKind<emr::SETWORLDTRANSFORM>, const EmfXFormRecord& r) { FOut.XForm(r.XForm); }

    void On(EmfKind<emr::MODIFYWORLDTRANSFORM>, const EmfXFormRecord& r) {
        FOut.XForm(r.XForm);
        FOut.U32(r.Mode);
    }

    // With no rectangles, only a zero region size and the mode are written. Otherwise the region
    // size is a 32-byte header plus 16 bytes per rectangle: two rectangles give 64.
    void On(EmfKind<emr::EXTSELECTCLIPRGN>, const EmfClipRegionRecord& r) {
        if (r.Rects.empty()) {
            FOut.U32(0);
            FOut.U32(r.Mode);
            return;
        }
        // The region header's bounds are the union of every rectangle, starting from an empty one.
        EmfRect bounds{0, 0, -1, -1};
        for (const auto& rect : r.Rects)
            bounds = Union(bounds, rect);
        FOut.U32(Checked32(32 + 16 * r.Rects.size()));
        FOut.U32(r.Mode);
        FOut.U32(32);
        FOut.U32(1); // RDH_RECTANGLES
        FOut.U32(Checked32(r.Rects.size()));
        FOut.U32(Checked32(16 * r.Rects.size()));
        FOut.Rect(bounds);
        for (const auto& rect : r.Rects)
            FOut.Rect(rect);
    }

    // The width goes into the x field of the pen's width point, and the y field is always 0.
    void On(EmfKind<emr::CREATEPEN>, const EmfCreatePenRecord& r) {
        ObjectIndex(r.Index);
        FOut.U32(r.Style);
        FOut.I32(r.Width);
        FOut.I32(0);
        FOut.U32(r.Color);
    }

    // The four DIB fields follow the index directly. The pattern DIB, if any, goes after the style
    // entries, and its offsets are patched back.
    void On(EmfKind<emr::EXTCREATEPEN>, const EmfExtCreatePenRecord& r) {
        ObjectIndex(r.Index);
        size_t fields = FOut.Size();
        DibFields(FOut);
        FOut.U32(r.PenStyle);
        FOut.U32(r.Width);
        FOut.U32(r.BrushStyle);
        FOut.U32(r.Color);
        FOut.U32(r.BrushHatch);
        FOut.U32(Checked32(r.StyleEntries.size()));
        for (uint32_t e : r.StyleEntries)
            FOut.U32(e);
        WriteDib(FOut, 0, fields, r.Pattern);
    }

    void On(EmfKind<emr::CREATEBRUSHINDIRECT>, const EmfCreateBrushRecord& r) {
        ObjectIndex(r.Index);
        FOut.U32(r.Style);
        FOut.U32(r.Color);
        FOut.U32(r.Hatch);
    }

    void On(EmfKind<emr::CREATEDIBPATTERNBRUSHPT>, const EmfCreateDibPatternBrushRecord& r) {
        // A pattern brush needs a bitmap, so an empty DIB throws before anything is written.
        if (r.Dib.Empty())
            throw EWriteError("Metadatei: Musterpinsel ohne Bitmap");
        ObjectIndex(r.Index);
        FOut.U32(r.Usage);
        size_t fields = FOut.Size();
        DibFields(FOut);
        WriteDib(FOut, 0, fields, r.Dib);
    }

    void On(EmfKind<emr::EXTCREATEFONTINDIRECTW>, const EmfCreateFontRecord& r) {
        ObjectIndex(r.Index);
        const auto& f = r.Font;
        FOut.I32(f.Height);
        FOut.I32(f.Width);
        FOut.I32(f.Escapement);
        FOut.I32(f.Orientation);
        FOut.I32(f.Weight);
        for (uint8_t b : {f.Italic, f.Underline, f.StrikeOut, f.CharSet, f.OutPrecision,
                          f.ClipPrecision, f.Quality, f.PitchAndFamily})
            FOut.U8(b);
        // Always writes 32 UTF-16 units. At most 31 name characters are copied, so slot 31 is
        // always 0 and the name stays terminated; longer names are cut.
        for (size_t i = 0; i < 32; ++i)
            FOut.U16(i < 31 && i < f.FaceName.size() ? uint16_t(f.FaceName[i]) : 0);
    }

    void On(EmfKindOf<emr::EXTTEXTOUTA, emr::EXTTEXTOUTW> auto kind, const EmfTextRecord& r) {
        bool wide = kind.Type == emr::EXTTEXTOUTW;
        // With ETO_PDY each character takes an x and a y spacing. Four characters then need 8
        // values. An empty Dx is always accepted.
        size_t dxValues = r.Text.size() * ((r.Options & emr::ETO_PDY) ? 2 : 1);
        if (!r.Dx.empty() && r.Dx.size() != dxValues)
            throw EWriteError("Metadatei: die Zeichenabstände passen nicht zum Text");
        FOut.Rect(r.Bounds);
        FOut.U32(r.GraphicsMode);
        FOut.F32(r.ExScale);
        FOut.F32(r.EyScale);
        FOut.Point(r.Reference);
        FOut.U32(Checked32(r.Text.size()));
        size_t offStringAt = FOut.Size();
        FOut.U32(0);
        FOut.U32(r.Options);
        FOut.Rect(r.Rect);
        size_t offDxAt = FOut.Size();
        FOut.U32(0);
        // The string starts right after the Dx offset field. Because the buffer starts at the
        // record's type, its size here is the offset within the record.
        FOut.PatchU32(offStringAt, Checked32(FOut.Size()));
        for (char16_t ch : r.Text) {
            if (wide)
                FOut.U16(uint16_t(ch));
            else
                FOut.U8(ch < 256 ? uint8_t(ch) : uint8_t('?'));
        }
        FOut.Pad();
        // Without spacings, the Dx offset stays 0.
        if (!r.Dx.empty()) {
            FOut.PatchU32(offDxAt, Checked32(FOut.Size()));
            for (int32_t v : r.Dx)
                FOut.I32(v);
        }
        // Text widens the device bounds, not the logical extents, and only when its bounds are
        // non-empty.
        if (!IsEmpty(r.Bounds))
            FWriter.IncludeBounds(r.Bounds);
    }

    void On(EmfKindOf<emr::BITBLT, emr::STRETCHBLT> auto kind, const EmfBltRecord& r) {
        FOut.Rect(r.Bounds);
        FOut.Rect(r.Dest);
        FOut.U32(r.Rop);
        FOut.Point(r.Src);
        FOut.XForm(r.XFormSrc);
        FOut.U32(r.BkColorSrc);
        FOut.U32(r.UsageSrc);
        size_t fields = FOut.Size();
        DibFields(FOut);
        // The source size sits between the DIB fields and the DIB data, and only STRETCHBLT writes
        // it.
        if (kind.Type == emr::STRETCHBLT) {
            FOut.I32(r.SrcSize.Cx);
            FOut.I32(r.SrcSize.Cy);
        }
        WriteDib(FOut, 0, fields, r.Source);
        // Dest's Right and Bottom act as width and height here. Left 10 with width 5 adds columns
        // 10 through 14.
        FWriter.IncludeLogical(Box(r.Dest.Left, r.Dest.Top, int64_t(r.Dest.Left) + r.Dest.Right - 1,
                                   int64_t(r.Dest.Top) + r.Dest.Bottom - 1));
    }

    void On(EmfKind<emr::STRETCHDIBITS>, const EmfStretchDIBitsRecord& r) {
        FOut.Rect(r.Bounds);
        FOut.Point(r.Dest);
        FOut.Point(r.Src);
        FOut.I32(r.SrcSize.Cx);
        FOut.I32(r.SrcSize.Cy);
        size_t fields = FOut.Size();
        DibFields(FOut);
        FOut.U32(r.Usage);
        FOut.U32(r.Rop);
        FOut.I32(r.DestSize.Cx);
        FOut.I32(r.DestSize.Cy);
        WriteDib(FOut, 0, fields, r.Dib);
        // The extent spans DestSize from Dest. For example, Dest (0,0) with a size of 8 by 2 adds
        // {0,0,7,1}.
        FWriter.IncludeLogical(Box(r.Dest.X, r.Dest.Y, int64_t(r.Dest.X) + r.DestSize.Cx - 1,
                                   int64_t(r.Dest.Y) + r.DestSize.Cy - 1));
    }

    // Types read but never written (their payload was converted on reading), and the untranslated
    // records of a Windows metafile, are refused; any other type writes its parameter bytes.
    void Other(const EmfRecord& record) {
        if (record.Type == emr::HEADER || (record.Type & kWmfRecordFlag) ||
            record.Type == emr::SMALLTEXTOUT || record.Type == emr::MASKBLT ||
            record.Type == emr::SETDIBITSTODEVICE)
            throw EWriteError("Metadatei: " + EmfRecordName(record.Type) +
                              " wird nicht geschrieben");
        // std::get throws bad_variant_access when the payload is not an unknown record; Add
        // converts that into EWriteError.
        FOut.Bytes(std::get<EmfUnknownRecord>(record.Data).Data);
        FOut.Pad();
    }

private:
    // Index 0 and stock objects cannot be created. The largest index seen determines the header's
    // handle count.
    void ObjectIndex(uint32_t index) {
        if (index == 0 || (index & kStockObjectFlag))
            throw EWriteError("Metadatei: Objekt " + IntToStr(index) + " ist nicht anzulegen");
        FWriter.FMaxIndex = std::max(FWriter.FMaxIndex, index);
        FOut.U32(index);
    }

    EmfWriter& FWriter;
    Out& FOut;
};

void EmfWriter::Add(const EmfRecord& record) {
    if (FFinished)
        throw EWriteError("Metadatei: Eintrag nach dem Abschluss der Metadatei");
    // Header and EOF records are skipped silently, since Finish writes its own.
    if (record.Type == emr::HEADER || record.Type == emr::EOF_)
        return; // written by Finish()
    Out o;
    o.U32(record.Type);
    o.U32(0); // size, patched below
    try {
        RecordWriter writer(*this, o);
        // A payload of the wrong alternative raises bad_variant_access, which is reported with the
        // record's name.
        DispatchEmfRecord(record, writer);
    } catch (const std::bad_variant_access&) {
        throw EWriteError("Metadatei: die Daten eines Eintrags " + EmfRecordName(record.Type) +
                          " haben die falsche Art");
    }
    o.Pad();
    // The size field at offset 4 covers the whole padded record.
    o.PatchU32(4, Checked32(o.Size()));
    // Appending happens only after every step has succeeded, so a throw leaves FBody and
    // FRecordCount unchanged.
    FBody.insert(FBody.end(), o.Data().begin(), o.Data().end());
    ++FRecordCount;
}

std::vector<uint8_t> EmfWriter::Finish() {
    if (FFinished)
        throw EWriteError("Metadatei: zweimal abgeschlossen");
    FFinished = true;

    // Device bounds win over logical extents, and when neither exists the empty rectangle is used.
    EmfRect bounds = FHasBounds ? FBounds : (FHasLogical ? FLogical : EmfRect{0, 0, -1, -1});
    EmfRect frame = FFrame;
    // The frame is derived only when device pixels are positive, which avoids dividing by zero;
    // otherwise FFrame is kept as is.
    if (!FFrameSet && FDevice.Cx > 0 && FDevice.Cy > 0) {
        // Frame in 0.01 mm: the bounds' edges scaled by the device's millimetres per pixel.
        // Computed in floating point and clamped: the sizes may come from a header read elsewhere.
        auto scale = [](double v, int32_t mm, int32_t px, double offset) {
            return int32_t(
                std::clamp(std::floor(v * mm * 100.0 / px) + offset, -2147483648.0, 2147483647.0));
        };
        frame = IsEmpty(bounds)
                    ? EmfRect{0, 0, -1, -1}
                    : EmfRect{scale(bounds.Left, FMillimeters.Cx, FDevice.Cx, 0),
                              scale(bounds.Top, FMillimeters.Cy, FDevice.Cy, 0),
                              scale(double(bounds.Right) + 1, FMillimeters.Cx, FDevice.Cx, -1),
                              scale(double(bounds.Bottom) + 1, FMillimeters.Cy, FDevice.Cy, -1)};
    }

    Out h;
    // The fixed header fields end exactly at byte 108, which is where the description starts.
    constexpr size_t kHeaderSize = 108;
    std::u16string description = FDescription;
    // A missing terminating NUL is added and counted in the description length. An empty
    // description stays empty, with offset 0.
    if (!description.empty() && description.back() != u'\0')
        description.push_back(u'\0');
    h.U32(emr::HEADER);
    h.U32(0);
    h.Rect(bounds);
    h.Rect(frame);
    h.U32(kEmfSignature);
    h.U32(0x10000);
    h.U32(0); // bytes, patched below
    // The record count includes the header and EOF records.
    h.U32(FRecordCount + 2);
    // Handle slot 0 is reserved, so the count is the highest index plus one, capped at 0xFFFF.
    // With no objects it is 1.
    h.U16(uint16_t(std::min<uint32_t>(FMaxIndex + 1, 0xFFFF)));
    h.U16(0);
    h.U32(Checked32(description.size()));
    h.U32(description.empty() ? 0 : uint32_t(kHeaderSize));
    h.U32(0); // palette entries
    h.I32(FDevice.Cx);
    h.I32(FDevice.Cy);
    h.I32(FMillimeters.Cx);
    h.I32(FMillimeters.Cy);
    h.U32(0); // pixel format size
    h.U32(0); // pixel format offset
    h.U32(0); // no OpenGL records
    // The same size in micrometres, clamped where a header read from elsewhere was absurd.
    auto micrometres = [](int32_t mm) {
        return int32_t(std::clamp<int64_t>(int64_t(mm) * 1000, INT32_MIN, INT32_MAX));
    };
    h.I32(micrometres(FMillimeters.Cx));
    h.I32(micrometres(FMillimeters.Cy));
    for (char16_t ch : description)
        h.U16(uint16_t(ch));
    h.Pad();
    // The header size includes the description and its padding.
    h.PatchU32(4, Checked32(h.Size()));

    std::vector<uint8_t>& out = h.Data();
    out.insert(out.end(), FBody.begin(), FBody.end());
    // EOF: no palette entries, palette offset 16, and the record's own size last.
    Out eof;
    eof.U32(emr::EOF_);
    eof.U32(20);
    eof.U32(0);
    eof.U32(16);
    eof.U32(20);
    out.insert(out.end(), eof.Data().begin(), eof.Data().end());
    // The file's total size is patched into the bytes field at offset 48.
    uint32_t total = Checked32(out.size());
    for (int i = 0; i < 4; ++i)
        out[48 + size_t(i)] = uint8_t(total >> (8 * i));
    // The body is released, and FFinished blocks any further Add or Finish.
    FBody.clear();
    return std::move(out);
}

} // namespace korvex
