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
    void Pad() {
        while (FBytes.size() % 4)
            U8(0);
    }
    void PatchU32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            FBytes[at + size_t(i)] = uint8_t(v >> (8 * i));
    }
    size_t Size() const { return FBytes.size(); }
    std::vector<uint8_t>& Data() { return FBytes; }

private:
    std::vector<uint8_t> FBytes;
};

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
    auto c = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    return EmfRect{c(left), c(top), c(right), c(bottom)};
}

bool IsEmpty(const EmfRect& r) {
    return r.Right < r.Left || r.Bottom < r.Top;
}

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
    size_t offBmi = o.Size() - recordStart;
    o.Bytes(dib.Info);
    o.Pad();
    size_t offBits = o.Size() - recordStart;
    o.Bytes(dib.Bits);
    o.Pad();
    o.PatchU32(fieldsAt, Checked32(offBmi));
    o.PatchU32(fieldsAt + 4, Checked32(dib.Info.size()));
    o.PatchU32(fieldsAt + 8, Checked32(offBits));
    o.PatchU32(fieldsAt + 12, Checked32(dib.Bits.size()));
}

void DibFields(Out& o) {
    for (int i = 0; i < 4; ++i)
        o.U32(0);
}

} // namespace

EmfWriter::EmfWriter(EmfSize devicePixels, EmfSize deviceMillimeters, std::u16string description)
    : FDevice(devicePixels), FMillimeters(deviceMillimeters), FDescription(std::move(description)) {
}

void EmfWriter::IncludeBounds(const EmfRect& deviceRect) {
    FBounds = FHasBounds ? Union(FBounds, deviceRect) : deviceRect;
    FHasBounds = !IsEmpty(FBounds);
}

void EmfWriter::SetBounds(const EmfRect& deviceRect) {
    FBounds = deviceRect;
    FHasBounds = true;
    FBoundsSet = true;
}

void EmfWriter::SetFrame(const EmfRect& frame) {
    FFrame = frame;
    FFrameSet = true;
}

void EmfWriter::IncludeLogical(const EmfRect& rect) {
    FLogical = FHasLogical ? Union(FLogical, rect) : rect;
    FHasLogical = !IsEmpty(FLogical);
}

void EmfWriter::Add(const EmfRecord& record) {
    if (FFinished)
        throw EWriteError("Metadatei: Eintrag nach dem Abschluss der Metadatei");
    if (record.Type == emr::HEADER || record.Type == emr::EOF_)
        return; // written by Finish()
    Out o;
    o.U32(record.Type);
    o.U32(0); // size, patched below
    auto objectIndex = [&](uint32_t index) {
        if (index == 0 || (index & kStockObjectFlag))
            throw EWriteError("Metadatei: Objekt " + IntToStr(index) + " ist nicht anzulegen");
        FMaxIndex = std::max(FMaxIndex, index);
        o.U32(index);
    };
    try {
        const auto& d = record.Data;
        switch (record.Type) {
        case emr::POLYBEZIER:
        case emr::POLYGON:
        case emr::POLYLINE:
        case emr::POLYBEZIERTO:
        case emr::POLYLINETO:
        case emr::POLYBEZIER16:
        case emr::POLYGON16:
        case emr::POLYLINE16:
        case emr::POLYBEZIERTO16:
        case emr::POLYLINETO16: {
            const auto& r = std::get<EmfPolyRecord>(d);
            EmfRect bounds = BoundsOf(r.Points);
            IncludeLogical(bounds);
            o.Rect(bounds);
            o.U32(Checked32(r.Points.size()));
            for (const auto& p : r.Points)
                record.Type >= emr::POLYBEZIER16 ? o.Point16(p) : o.Point(p);
            break;
        }
        case emr::POLYPOLYLINE:
        case emr::POLYPOLYGON:
        case emr::POLYPOLYLINE16:
        case emr::POLYPOLYGON16: {
            const auto& r = std::get<EmfPolyPolyRecord>(d);
            uint64_t sum = 0;
            for (uint32_t n : r.Counts)
                sum += n;
            if (sum != r.Points.size())
                throw EWriteError(
                    "Metadatei: die Teilzahlen der Vielecke passen nicht zur Punktzahl");
            EmfRect bounds = BoundsOf(r.Points);
            IncludeLogical(bounds);
            o.Rect(bounds);
            o.U32(Checked32(r.Counts.size()));
            o.U32(Checked32(r.Points.size()));
            for (uint32_t n : r.Counts)
                o.U32(n);
            for (const auto& p : r.Points)
                record.Type >= emr::POLYPOLYLINE16 ? o.Point16(p) : o.Point(p);
            break;
        }
        case emr::SETWINDOWEXTEX:
        case emr::SETWINDOWORGEX:
        case emr::SETVIEWPORTEXTEX:
        case emr::SETVIEWPORTORGEX:
        case emr::SETBRUSHORGEX:
        case emr::MOVETOEX:
        case emr::LINETO:
        case emr::OFFSETCLIPRGN: {
            const auto& p = std::get<EmfPointRecord>(d).Point;
            if (record.Type == emr::LINETO || record.Type == emr::MOVETOEX)
                IncludeLogical(EmfRect{p.X, p.Y, p.X, p.Y});
            o.Point(p);
            break;
        }
        case emr::SETMAPPERFLAGS:
        case emr::SETMAPMODE:
        case emr::SETBKMODE:
        case emr::SETPOLYFILLMODE:
        case emr::SETROP2:
        case emr::SETSTRETCHBLTMODE:
        case emr::SETTEXTALIGN:
        case emr::SETTEXTCOLOR:
        case emr::SETBKCOLOR:
        case emr::RESTOREDC:
        case emr::SELECTCLIPPATH:
        case emr::SETARCDIRECTION:
        case emr::SELECTOBJECT:
        case emr::DELETEOBJECT:
            o.U32(std::get<EmfValueRecord>(d).Value);
            break;
        case emr::SAVEDC:
        case emr::BEGINPATH:
        case emr::ENDPATH:
        case emr::CLOSEFIGURE:
        case emr::ABORTPATH:
        case emr::SETMETARGN:
            (void)std::get<EmfBareRecord>(d);
            break;
        case emr::RECTANGLE:
        case emr::ELLIPSE:
        case emr::INTERSECTCLIPRECT:
        case emr::EXCLUDECLIPRECT:
        case emr::FILLPATH:
        case emr::STROKEPATH:
        case emr::STROKEANDFILLPATH: {
            const auto& r = std::get<EmfRectRecord>(d).Rect;
            if (record.Type == emr::RECTANGLE || record.Type == emr::ELLIPSE)
                IncludeLogical(Box(r.Left, r.Top, int64_t(r.Right) - 1, int64_t(r.Bottom) - 1));
            o.Rect(r);
            break;
        }
        case emr::ROUNDRECT: {
            const auto& r = std::get<EmfRoundRectRecord>(d);
            IncludeLogical(
                Box(r.Box.Left, r.Box.Top, int64_t(r.Box.Right) - 1, int64_t(r.Box.Bottom) - 1));
            o.Rect(r.Box);
            o.I32(r.Corner.Cx);
            o.I32(r.Corner.Cy);
            break;
        }
        case emr::ARC:
        case emr::CHORD:
        case emr::PIE:
        case emr::ARCTO: {
            const auto& r = std::get<EmfArcRecord>(d);
            IncludeLogical(
                Box(r.Box.Left, r.Box.Top, int64_t(r.Box.Right) - 1, int64_t(r.Box.Bottom) - 1));
            o.Rect(r.Box);
            o.Point(r.Start);
            o.Point(r.End);
            break;
        }
        case emr::SETPIXELV: {
            const auto& r = std::get<EmfPixelRecord>(d);
            IncludeLogical(EmfRect{r.Point.X, r.Point.Y, r.Point.X, r.Point.Y});
            o.Point(r.Point);
            o.U32(r.Color);
            break;
        }
        case emr::SCALEVIEWPORTEXTEX:
        case emr::SCALEWINDOWEXTEX: {
            const auto& r = std::get<EmfScaleRecord>(d);
            o.I32(r.XNum);
            o.I32(r.XDenom);
            o.I32(r.YNum);
            o.I32(r.YDenom);
            break;
        }
        case emr::ANGLEARC: {
            const auto& r = std::get<EmfAngleArcRecord>(d);
            o.Point(r.Center);
            o.U32(r.Radius);
            o.F32(r.StartAngle);
            o.F32(r.SweepAngle);
            break;
        }
        case emr::SETWORLDTRANSFORM:
            o.XForm(std::get<EmfXFormRecord>(d).XForm);
            break;
        case emr::MODIFYWORLDTRANSFORM: {
            const auto& r = std::get<EmfXFormRecord>(d);
            o.XForm(r.XForm);
            o.U32(r.Mode);
            break;
        }
        case emr::EXTSELECTCLIPRGN: {
            const auto& r = std::get<EmfClipRegionRecord>(d);
            if (r.Rects.empty()) {
                o.U32(0);
                o.U32(r.Mode);
                break;
            }
            EmfRect bounds{0, 0, -1, -1};
            for (const auto& rect : r.Rects)
                bounds = Union(bounds, rect);
            o.U32(Checked32(32 + 16 * r.Rects.size()));
            o.U32(r.Mode);
            o.U32(32);
            o.U32(1); // RDH_RECTANGLES
            o.U32(Checked32(r.Rects.size()));
            o.U32(Checked32(16 * r.Rects.size()));
            o.Rect(bounds);
            for (const auto& rect : r.Rects)
                o.Rect(rect);
            break;
        }
        case emr::CREATEPEN: {
            const auto& r = std::get<EmfCreatePenRecord>(d);
            objectIndex(r.Index);
            o.U32(r.Style);
            o.I32(r.Width);
            o.I32(0);
            o.U32(r.Color);
            break;
        }
        case emr::EXTCREATEPEN: {
            const auto& r = std::get<EmfExtCreatePenRecord>(d);
            objectIndex(r.Index);
            size_t fields = o.Size();
            DibFields(o);
            o.U32(r.PenStyle);
            o.U32(r.Width);
            o.U32(r.BrushStyle);
            o.U32(r.Color);
            o.U32(r.BrushHatch);
            o.U32(Checked32(r.StyleEntries.size()));
            for (uint32_t e : r.StyleEntries)
                o.U32(e);
            WriteDib(o, 0, fields, r.Pattern);
            break;
        }
        case emr::CREATEBRUSHINDIRECT: {
            const auto& r = std::get<EmfCreateBrushRecord>(d);
            objectIndex(r.Index);
            o.U32(r.Style);
            o.U32(r.Color);
            o.U32(r.Hatch);
            break;
        }
        case emr::CREATEDIBPATTERNBRUSHPT: {
            const auto& r = std::get<EmfCreateDibPatternBrushRecord>(d);
            if (r.Dib.Empty())
                throw EWriteError("Metadatei: Musterpinsel ohne Bitmap");
            objectIndex(r.Index);
            o.U32(r.Usage);
            size_t fields = o.Size();
            DibFields(o);
            WriteDib(o, 0, fields, r.Dib);
            break;
        }
        case emr::EXTCREATEFONTINDIRECTW: {
            const auto& r = std::get<EmfCreateFontRecord>(d);
            objectIndex(r.Index);
            const auto& f = r.Font;
            o.I32(f.Height);
            o.I32(f.Width);
            o.I32(f.Escapement);
            o.I32(f.Orientation);
            o.I32(f.Weight);
            for (uint8_t b : {f.Italic, f.Underline, f.StrikeOut, f.CharSet, f.OutPrecision,
                              f.ClipPrecision, f.Quality, f.PitchAndFamily})
                o.U8(b);
            for (size_t i = 0; i < 32; ++i)
                o.U16(i < 31 && i < f.FaceName.size() ? uint16_t(f.FaceName[i]) : 0);
            break;
        }
        case emr::EXTTEXTOUTA:
        case emr::EXTTEXTOUTW: {
            const auto& r = std::get<EmfTextRecord>(d);
            bool wide = record.Type == emr::EXTTEXTOUTW;
            size_t dxValues = r.Text.size() * ((r.Options & emr::ETO_PDY) ? 2 : 1);
            if (!r.Dx.empty() && r.Dx.size() != dxValues)
                throw EWriteError("Metadatei: die Zeichenabstände passen nicht zum Text");
            o.Rect(r.Bounds);
            o.U32(r.GraphicsMode);
            o.F32(r.ExScale);
            o.F32(r.EyScale);
            o.Point(r.Reference);
            o.U32(Checked32(r.Text.size()));
            size_t offStringAt = o.Size();
            o.U32(0);
            o.U32(r.Options);
            o.Rect(r.Rect);
            size_t offDxAt = o.Size();
            o.U32(0);
            o.PatchU32(offStringAt, Checked32(o.Size()));
            for (char16_t ch : r.Text) {
                if (wide)
                    o.U16(uint16_t(ch));
                else
                    o.U8(ch < 256 ? uint8_t(ch) : uint8_t('?'));
            }
            o.Pad();
            if (!r.Dx.empty()) {
                o.PatchU32(offDxAt, Checked32(o.Size()));
                for (int32_t v : r.Dx)
                    o.I32(v);
            }
            if (!IsEmpty(r.Bounds))
                IncludeBounds(r.Bounds);
            break;
        }
        case emr::BITBLT:
        case emr::STRETCHBLT: {
            const auto& r = std::get<EmfBltRecord>(d);
            o.Rect(r.Bounds);
            o.Rect(r.Dest);
            o.U32(r.Rop);
            o.Point(r.Src);
            o.XForm(r.XFormSrc);
            o.U32(r.BkColorSrc);
            o.U32(r.UsageSrc);
            size_t fields = o.Size();
            DibFields(o);
            if (record.Type == emr::STRETCHBLT) {
                o.I32(r.SrcSize.Cx);
                o.I32(r.SrcSize.Cy);
            }
            WriteDib(o, 0, fields, r.Source);
            IncludeLogical(Box(r.Dest.Left, r.Dest.Top, int64_t(r.Dest.Left) + r.Dest.Right - 1,
                               int64_t(r.Dest.Top) + r.Dest.Bottom - 1));
            break;
        }
        case emr::STRETCHDIBITS: {
            const auto& r = std::get<EmfStretchDIBitsRecord>(d);
            o.Rect(r.Bounds);
            o.Point(r.Dest);
            o.Point(r.Src);
            o.I32(r.SrcSize.Cx);
            o.I32(r.SrcSize.Cy);
            size_t fields = o.Size();
            DibFields(o);
            o.U32(r.Usage);
            o.U32(r.Rop);
            o.I32(r.DestSize.Cx);
            o.I32(r.DestSize.Cy);
            WriteDib(o, 0, fields, r.Dib);
            IncludeLogical(Box(r.Dest.X, r.Dest.Y, int64_t(r.Dest.X) + r.DestSize.Cx - 1,
                               int64_t(r.Dest.Y) + r.DestSize.Cy - 1));
            break;
        }
        default:
            if (record.Type == emr::HEADER || (record.Type & kWmfRecordFlag) ||
                record.Type == emr::SMALLTEXTOUT || record.Type == emr::MASKBLT ||
                record.Type == emr::SETDIBITSTODEVICE)
                throw EWriteError("Metadatei: " + EmfRecordName(record.Type) +
                                  " wird nicht geschrieben");
            o.Bytes(std::get<EmfUnknownRecord>(d).Data);
            o.Pad();
            break;
        }
    } catch (const std::bad_variant_access&) {
        throw EWriteError("Metadatei: die Daten eines Eintrags " + EmfRecordName(record.Type) +
                          " haben die falsche Art");
    }
    o.Pad();
    o.PatchU32(4, Checked32(o.Size()));
    FBody.insert(FBody.end(), o.Data().begin(), o.Data().end());
    ++FRecordCount;
}

std::vector<uint8_t> EmfWriter::Finish() {
    if (FFinished)
        throw EWriteError("Metadatei: zweimal abgeschlossen");
    FFinished = true;

    EmfRect bounds = FHasBounds ? FBounds : (FHasLogical ? FLogical : EmfRect{0, 0, -1, -1});
    EmfRect frame = FFrame;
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
    constexpr size_t kHeaderSize = 108;
    std::u16string description = FDescription;
    if (!description.empty() && description.back() != u'\0')
        description.push_back(u'\0');
    h.U32(emr::HEADER);
    h.U32(0);
    h.Rect(bounds);
    h.Rect(frame);
    h.U32(kEmfSignature);
    h.U32(0x10000);
    h.U32(0); // bytes, patched below
    h.U32(FRecordCount + 2);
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
    uint32_t total = Checked32(out.size());
    for (int i = 0; i < 4; ++i)
        out[48 + size_t(i)] = uint8_t(total >> (8 * i));
    FBody.clear();
    return std::move(out);
}

} // namespace korvex
