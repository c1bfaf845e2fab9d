#include "platform/emf/emf_player.h"

#include "platform/core/errors.h"
#include "platform/core/text.h"
#include "platform/emf/emf_reader.h"
#include "platform/image/dib.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

namespace korvex {

TXForm CombineTransform(const TXForm& a, const TXForm& b) {
    TXForm r;
    r.eM11 = a.eM11 * b.eM11 + a.eM12 * b.eM21;
    r.eM12 = a.eM11 * b.eM12 + a.eM12 * b.eM22;
    r.eM21 = a.eM21 * b.eM11 + a.eM22 * b.eM21;
    r.eM22 = a.eM21 * b.eM12 + a.eM22 * b.eM22;
    r.eDx = a.eDx * b.eM11 + a.eDy * b.eM21 + b.eDx;
    r.eDy = a.eDx * b.eM12 + a.eDy * b.eM22 + b.eDy;
    return r;
}

TLogFont ToLogFont(const EmfLogFont& f) {
    TLogFont font;
    font.Height = f.Height;
    font.Width = f.Width;
    font.Escapement = f.Escapement;
    font.Orientation = f.Orientation;
    font.Weight = f.Weight;
    font.Italic = f.Italic != 0;
    font.Underline = f.Underline != 0;
    font.StrikeOut = f.StrikeOut != 0;
    font.CharSet = f.CharSet;
    font.OutPrecision = f.OutPrecision;
    font.ClipPrecision = f.ClipPrecision;
    font.Quality = f.Quality;
    font.PitchAndFamily = f.PitchAndFamily;
    font.FaceName = Utf16ToUtf8(f.FaceName);
    return font;
}

namespace {

TPoint P(const EmfPoint& p) {
    return TPoint{p.X, p.Y};
}

TLogPen MakePen(uint32_t style, int32_t width, TColorRef color) {
    TLogPen pen;
    pen.Style = style;
    pen.Width = width;
    pen.Color = color;
    return pen;
}

TLogBrush MakeBrush(uint32_t style, TColorRef color, uint32_t hatch = 0) {
    TLogBrush brush;
    brush.Style = style;
    brush.Color = color;
    brush.Hatch = hatch;
    return brush;
}

std::vector<TPoint> Points(const std::vector<EmfPoint>& points) {
    std::vector<TPoint> out;
    out.reserve(points.size());
    for (const auto& p : points)
        out.push_back(P(p));
    return out;
}

// Narrows to float without overflowing: absurd headers give huge but finite factors.
float Narrow(double v) {
    constexpr double limit = std::numeric_limits<float>::max();
    return std::isnan(v) ? 0.f : float(std::clamp(v, -limit, limit));
}

TXForm Scale(double sx, double sy, double dx, double dy) {
    TXForm x;
    x.eM11 = Narrow(sx);
    x.eM22 = Narrow(sy);
    x.eDx = Narrow(dx);
    x.eDy = Narrow(dy);
    return x;
}

// The stock objects (GetStockObject), by their index without the high bit.
std::optional<std::variant<TLogPen, TLogBrush, TLogFont>> StockObject(uint32_t index) {
    auto brush = [](TColorRef c) { return MakeBrush(BS_SOLID, c); };
    TLogFont system;
    system.Height = 16;
    system.Weight = kFwBold;
    system.FaceName = "System";
    TLogFont fixed;
    fixed.Height = 12;
    fixed.PitchAndFamily = kFixedPitch | kFfModern;
    fixed.FaceName = "Courier New";
    TLogFont gui;
    gui.Height = -11;
    gui.FaceName = "MS Shell Dlg";
    switch (index) {
    case 0:
        return brush(0xFFFFFF);
    case 1:
        return brush(0xC0C0C0);
    case 2:
        return brush(0x808080);
    case 3:
        return brush(0x404040);
    case 4:
        return brush(0x000000);
    case 5:
        return MakeBrush(BS_NULL, 0, 0);
    case 6:
        return MakePen(PS_SOLID, 0, 0xFFFFFF);
    case 7:
        return MakePen(PS_SOLID, 0, 0x000000);
    case 8:
        return MakePen(PS_NULL, 0, 0);
    case 10:
    case 11:
    case 16:
        return fixed;
    case 12:
    case 13:
    case 14:
        return system;
    case 17:
        return gui;
    case 18:
        return brush(0xFFFFFF); // DC_BRUSH
    case 19:
        return MakePen(PS_SOLID, 0, 0x000000); // DC_PEN
    default:
        return std::nullopt; // DEFAULT_PALETTE and unknown
    }
}

// Average colour of a pattern bitmap: the brush's colour where a pattern cannot be used.
TColorRef AverageColor(const Bitmap& bitmap) {
    uint64_t r = 0, g = 0, b = 0, n = 0;
    for (int32_t y = 0; y < bitmap.Height(); ++y)
        for (int32_t x = 0; x < bitmap.Width(); ++x) {
            uint32_t c = bitmap.Color(x, y);
            r += (c >> 16) & 0xFF;
            g += (c >> 8) & 0xFF;
            b += c & 0xFF;
            ++n;
        }
    if (n == 0)
        return 0;
    return RGB(uint8_t(r / n), uint8_t(g / n), uint8_t(b / n));
}

struct Unplayable {
    std::string Reason;
};

// A destination given as position and size, refused when its far edge leaves the int32 range.
TRect DestRect(int64_t x, int64_t y, int64_t cx, int64_t cy) {
    constexpr int64_t lo = INT32_MIN, hi = INT32_MAX;
    if (x + cx < lo || x + cx > hi || y + cy < lo || y + cy > hi)
        throw Unplayable{"destination beyond the coordinate range"};
    return TRect{int32_t(x), int32_t(y), int32_t(x + cx), int32_t(y + cy)};
}

} // namespace

EmfPlayer::EmfPlayer(const EmfReader& reader)
    : FHeader(reader.Header()), FRecords(reader.Records()) {}

EmfPlayer::EmfPlayer(const EmfHeaderRecord& header, const std::vector<EmfRecord>& records)
    : FHeader(header), FRecords(records) {}

void EmfPlayer::Play(Canvas& canvas, const TRect& dest) {
    FUnhandled.clear();
    FCanvas = &canvas;
    FObjects.assign(FHeader.Handles, std::nullopt);
    FPage = PageState{};
    FSaved.clear();

    // The frame (0.01 mm) in the reference device's pixels; when the header gives no usable
    // frame or device, the bounds (device pixels) stand in for it.
    double left = FHeader.Bounds.Left, top = FHeader.Bounds.Top;
    double width = double(FHeader.Bounds.Right) - FHeader.Bounds.Left + 1;
    double height = double(FHeader.Bounds.Bottom) - FHeader.Bounds.Top + 1;
    const auto& frame = FHeader.Frame;
    if (FHeader.Millimeters.Cx > 0 && FHeader.Millimeters.Cy > 0 && FHeader.Device.Cx > 0 &&
        FHeader.Device.Cy > 0 && frame.Right > frame.Left && frame.Bottom > frame.Top) {
        double pxPerHmmX = double(FHeader.Device.Cx) / (FHeader.Millimeters.Cx * 100.0);
        double pxPerHmmY = double(FHeader.Device.Cy) / (FHeader.Millimeters.Cy * 100.0);
        left = frame.Left * pxPerHmmX;
        top = frame.Top * pxPerHmmY;
        width = (double(frame.Right) - frame.Left) * pxPerHmmX;
        height = (double(frame.Bottom) - frame.Top) * pxPerHmmY;
    }
    if (!(width > 0) || !(height > 0))
        return; // nothing to map onto the destination
    double sx = double(dest.Right - dest.Left) / width;
    double sy = double(dest.Bottom - dest.Top) / height;
    FDeviceToDest = Scale(sx, sy, dest.Left - left * sx, dest.Top - top * sy);

    canvas.SaveDC();
    FCallerWorld = canvas.WorldTransform();
    TRegion clip;
    FCallerClip = canvas.ClipRegion(clip) ? std::optional<TRegion>(clip) : std::nullopt;
    canvas.SetGraphicsMode(GM_ADVANCED);
    // The state a playback starts from.
    canvas.SetPen(MakePen(PS_SOLID, 0, 0));
    canvas.SetBrush(MakeBrush(BS_SOLID, 0xFFFFFF, 0));
    canvas.SetTextColor(0);
    canvas.SetBkColor(0xFFFFFF);
    canvas.SetBkMode(OPAQUE);
    canvas.SetTextAlign(0);
    canvas.SetROP2(R2_COPYPEN);
    canvas.SetPolyFillMode(ALTERNATE);
    canvas.SetStretchBltMode(BLACKONWHITE);
    canvas.SetArcDirection(AD_COUNTERCLOCKWISE);
    ApplyTransform();

    try {
        for (const auto& record : FRecords) {
            if (record.Type == emr::EOF_)
                break;
            try {
                PlayRecord(record);
            } catch (const Unplayable& u) {
                FUnhandled.push_back(EmfRecordName(record.Type) + ": " + u.Reason);
            } catch (const EKorvexError& e) {
                FUnhandled.push_back(EmfRecordName(record.Type) + ": " + e.what());
            }
        }
    } catch (...) {
        // Unwind the canvas state even when something outside our control failed.
        canvas.RestoreDC(-int32_t(FSaved.size()) - 1);
        FCanvas = nullptr;
        throw;
    }
    canvas.RestoreDC(-int32_t(FSaved.size()) - 1);
    FCanvas = nullptr;
    FObjects.clear();
}

TXForm EmfPlayer::PageTransform() const {
    // Logical units per pixel of the reference device for the fixed mapping modes.
    double pxPerMmX =
        FHeader.Millimeters.Cx > 0 ? double(FHeader.Device.Cx) / FHeader.Millimeters.Cx : 96 / 25.4;
    double pxPerMmY =
        FHeader.Millimeters.Cy > 0 ? double(FHeader.Device.Cy) / FHeader.Millimeters.Cy : 96 / 25.4;
    double sx = 1, sy = 1;
    switch (FPage.MapMode) {
    case MM_LOMETRIC:
        sx = pxPerMmX * 0.1, sy = -pxPerMmY * 0.1;
        break;
    case MM_HIMETRIC:
        sx = pxPerMmX * 0.01, sy = -pxPerMmY * 0.01;
        break;
    case MM_LOENGLISH:
        sx = pxPerMmX * 0.254, sy = -pxPerMmY * 0.254;
        break;
    case MM_HIENGLISH:
        sx = pxPerMmX * 0.0254, sy = -pxPerMmY * 0.0254;
        break;
    case MM_TWIPS:
        sx = pxPerMmX * 25.4 / 1440, sy = -pxPerMmY * 25.4 / 1440;
        break;
    case MM_ISOTROPIC:
    case MM_ANISOTROPIC:
        if (FPage.WindowExt.cx != 0 && FPage.WindowExt.cy != 0) {
            sx = double(FPage.ViewportExt.cx) / FPage.WindowExt.cx;
            sy = double(FPage.ViewportExt.cy) / FPage.WindowExt.cy;
            if (FPage.MapMode == MM_ISOTROPIC) {
                // Equal units on both axes: the smaller scale wins, each keeps its sign.
                double s = std::min(std::abs(sx), std::abs(sy));
                sx = std::copysign(s, sx);
                sy = std::copysign(s, sy);
            }
        }
        break;
    default:
        break;
    }
    return Scale(sx, sy, FPage.ViewportOrg.X - FPage.WindowOrg.X * sx,
                 FPage.ViewportOrg.Y - FPage.WindowOrg.Y * sy);
}

void EmfPlayer::ApplyTransform() {
    TXForm toDevice = CombineTransform(FPage.World, PageTransform());
    TXForm toDest = CombineTransform(toDevice, FDeviceToDest);
    FToCanvas = CombineTransform(toDest, FCallerWorld);
    FCanvas->SetWorldTransform(FToCanvas);
}

// GDI refuses drawing whose coordinates end up beyond 2^27 device units; so do we, which also
// keeps absurd transforms of outside data from reaching the canvas.
void EmfPlayer::CheckRange(std::initializer_list<EmfPoint> points) const {
    constexpr double kLimit = 134217728.0;
    const TXForm& m = FToCanvas;
    for (const auto& p : points) {
        double x = p.X * double(m.eM11) + p.Y * double(m.eM21) + m.eDx;
        double y = p.X * double(m.eM12) + p.Y * double(m.eM22) + m.eDy;
        if (!(std::abs(x) <= kLimit) || !(std::abs(y) <= kLimit))
            throw Unplayable{"coordinates beyond the device range"};
    }
}

void EmfPlayer::CheckRange(const std::vector<EmfPoint>& points) const {
    for (const auto& p : points)
        CheckRange({p});
}

void EmfPlayer::SelectObject(uint32_t index) {
    std::optional<GdiObject> object;
    if (index & kStockObjectFlag) {
        object = StockObject(index & ~kStockObjectFlag);
        if (!object)
            return; // the default palette: nothing to do for us
    } else if (index < FObjects.size()) {
        object = FObjects[index];
    }
    if (!object)
        throw Unplayable{"object slot " + IntToStr(index) + " is empty"};
    if (auto* pen = std::get_if<TLogPen>(&*object))
        FCanvas->SetPen(*pen);
    else if (auto* brush = std::get_if<TLogBrush>(&*object))
        FCanvas->SetBrush(*brush);
    else
        FCanvas->SetFont(std::get<TLogFont>(*object));
}

void EmfPlayer::SelectRegion(const EmfClipRegionRecord& record) {
    if (record.Rects.empty()) {
        if (record.Mode != RGN_COPY)
            throw Unplayable{"empty region with a mode other than copy"};
        FCanvas->SelectClipRegion(FCallerClip ? &*FCallerClip : nullptr, RGN_COPY);
        return;
    }
    // The rectangles are in the metafile's device pixels: map them onto the canvas' pixels
    // through the destination mapping alone.
    TXForm deviceToCanvas = CombineTransform(FDeviceToDest, FCallerWorld);
    FCanvas->SetWorldTransform(deviceToCanvas);
    std::vector<TRect> rects;
    rects.reserve(record.Rects.size());
    for (const auto& r : record.Rects) {
        TPoint a = FCanvas->LogicalToDevice(TPoint{r.Left, r.Top});
        TPoint b = FCanvas->LogicalToDevice(TPoint{r.Right, r.Bottom});
        // Kept within GDI's device range, as the drawing records are.
        auto c = [](int32_t v) { return std::clamp(v, -(1 << 27), 1 << 27); };
        rects.push_back(TRect{c(std::min(a.X, b.X)), c(std::min(a.Y, b.Y)), c(std::max(a.X, b.X)),
                              c(std::max(a.Y, b.Y))});
    }
    ApplyTransform();
    TRegion region = TRegion::FromRects(rects);
    if (record.Mode == RGN_COPY) {
        if (FCallerClip)
            region.Combine(*FCallerClip, RGN_AND);
        FCanvas->SelectClipRegion(&region, RGN_COPY);
    } else {
        FCanvas->SelectClipRegion(&region, int32_t(record.Mode));
    }
}

void EmfPlayer::PlayBitmap(const EmfDib& dib, const TRect& dest, const EmfPoint& src,
                           const EmfSize& srcSize, uint32_t rop, bool dibSourceCoordinates) {
    Bitmap bitmap = DecodeDIB(dib.Info, dib.Bits);
    if (bitmap.Empty())
        throw Unplayable{"empty bitmap"};
    int64_t left = src.X, top = src.Y, right = left + srcSize.Cx, bottom = top + srcSize.Cy;
    if (dibSourceCoordinates) {
        // StretchDIBits counts the source's y from the bottom row of a bottom-up bitmap.
        bool topDown = dib.Info.size() >= 12 && dib.Info[0] != 12 && (dib.Info[11] & 0x80);
        if (!topDown) {
            top = int64_t(bitmap.Height()) - src.Y - srcSize.Cy;
            bottom = int64_t(bitmap.Height()) - src.Y;
        }
    }
    TRect source{0, 0, 0, 0};
    if (left >= 0 && top >= 0 && right <= bitmap.Width() && bottom <= bitmap.Height())
        source = TRect{int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)};
    if (source.Left < 0 || source.Top < 0 || source.Right > bitmap.Width() ||
        source.Bottom > bitmap.Height() || source.Right <= source.Left ||
        source.Bottom <= source.Top)
        source = TRect{0, 0, bitmap.Width(), bitmap.Height()};
    TPixelView view{bitmap.Pixels(), bitmap.Width(), bitmap.Height(), bitmap.Width()};
    FCanvas->StretchBlt(dest, view, source, rop);
}

void EmfPlayer::PlayText(uint32_t type, const EmfTextRecord& text) {
    if (text.Text.empty() && !(text.Options & emr::ETO_OPAQUE))
        return;
    CheckRange(
        {text.Reference, {text.Rect.Left, text.Rect.Top}, {text.Rect.Right, text.Rect.Bottom}});
    uint32_t options = text.Options & ~emr::ETO_PDY;
    std::vector<int32_t> dx;
    if (text.Options & emr::ETO_PDY) {
        // Pairs of (dx, dy): the canvas advances along the baseline only.
        for (size_t i = 0; i < text.Dx.size(); i += 2)
            dx.push_back(text.Dx[i]);
    } else {
        dx = text.Dx;
    }
    TRect rect{text.Rect.Left, text.Rect.Top, text.Rect.Right, text.Rect.Bottom};
    const TRect* rectPointer = (options & (ETO_OPAQUE | ETO_CLIPPED)) ? &rect : nullptr;
    if (options & ETO_GLYPH_INDEX) {
        std::vector<uint16_t> glyphs(text.Text.begin(), text.Text.end());
        FCanvas->ExtTextOutGlyphs(text.Reference.X, text.Reference.Y, options, rectPointer, glyphs,
                                  dx);
        return;
    }
    (void)type;
    FCanvas->ExtTextOut(text.Reference.X, text.Reference.Y, options, rectPointer,
                        Utf16ToUtf8(text.Text), dx);
}

void EmfPlayer::PlayRecord(const EmfRecord& record) {
    Canvas& c = *FCanvas;
    const auto& d = record.Data;
    auto value = [&]() { return std::get<EmfValueRecord>(d).Value; };
    auto point = [&]() { return std::get<EmfPointRecord>(d).Point; };
    auto rect = [&]() { return std::get<EmfRectRecord>(d).Rect; };
    auto poly = [&]() {
        const auto& points = std::get<EmfPolyRecord>(d).Points;
        CheckRange(points);
        return Points(points);
    };
    auto box = [&](const EmfRect& r) { CheckRange({{r.Left, r.Top}, {r.Right, r.Bottom}}); };
    auto arc = [&](auto call) {
        const auto& a = std::get<EmfArcRecord>(d);
        box(a.Box);
        CheckRange({a.Start, a.End});
        (c.*call)(a.Box.Left, a.Box.Top, a.Box.Right, a.Box.Bottom, a.Start.X, a.Start.Y, a.End.X,
                  a.End.Y);
    };
    auto Slot = [&](uint32_t index) -> std::optional<GdiObject>& {
        if (index == 0 || index >= FObjects.size())
            throw Unplayable{"object index " + IntToStr(index) + " outside the object table"};
        return FObjects[index];
    };
    switch (record.Type) {
    case emr::HEADER:
    case emr::GDICOMMENT:
    case emr::SETMAPPERFLAGS:
    case emr::SETMETARGN:
        break;
    case emr::POLYBEZIER:
    case emr::POLYBEZIER16:
        c.PolyBezier(poly());
        break;
    case emr::POLYGON:
    case emr::POLYGON16:
        c.Polygon(poly());
        break;
    case emr::POLYLINE:
    case emr::POLYLINE16:
        c.Polyline(poly());
        break;
    case emr::POLYBEZIERTO:
    case emr::POLYBEZIERTO16:
        c.PolyBezierTo(poly());
        break;
    case emr::POLYLINETO:
    case emr::POLYLINETO16:
        c.PolylineTo(poly());
        break;
    case emr::POLYPOLYLINE:
    case emr::POLYPOLYLINE16:
    case emr::POLYPOLYGON:
    case emr::POLYPOLYGON16: {
        const auto& r = std::get<EmfPolyPolyRecord>(d);
        CheckRange(r.Points);
        auto points = Points(r.Points);
        if (record.Type == emr::POLYPOLYGON || record.Type == emr::POLYPOLYGON16)
            c.PolyPolygon(points, r.Counts);
        else
            c.PolyPolyline(points, r.Counts);
        break;
    }
    case emr::SETWINDOWEXTEX:
    case emr::SETVIEWPORTEXTEX: {
        // Extents count only in the two scalable modes, as in GDI.
        if (FPage.MapMode != MM_ISOTROPIC && FPage.MapMode != MM_ANISOTROPIC)
            break;
        auto p = point();
        if (p.X == 0 || p.Y == 0)
            throw Unplayable{"zero extent"};
        (record.Type == emr::SETWINDOWEXTEX ? FPage.WindowExt : FPage.ViewportExt) =
            TSize{p.X, p.Y};
        ApplyTransform();
        break;
    }
    case emr::SCALEWINDOWEXTEX:
    case emr::SCALEVIEWPORTEXTEX: {
        if (FPage.MapMode != MM_ISOTROPIC && FPage.MapMode != MM_ANISOTROPIC)
            break;
        const auto& r = std::get<EmfScaleRecord>(d);
        TSize& ext = record.Type == emr::SCALEWINDOWEXTEX ? FPage.WindowExt : FPage.ViewportExt;
        if (r.XDenom == 0 || r.YDenom == 0)
            throw Unplayable{"zero denominator"};
        int64_t cx = int64_t(ext.cx) * r.XNum / r.XDenom;
        int64_t cy = int64_t(ext.cy) * r.YNum / r.YDenom;
        if (cx == 0 || cy == 0 || std::abs(cx) > INT32_MAX || std::abs(cy) > INT32_MAX)
            throw Unplayable{"extent out of range"};
        ext = TSize{int32_t(cx), int32_t(cy)};
        ApplyTransform();
        break;
    }
    case emr::SETPIXELV: {
        const auto& r = std::get<EmfPixelRecord>(d);
        CheckRange({r.Point});
        c.SetPixel(r.Point.X, r.Point.Y, r.Color & 0xFFFFFF);
        break;
    }
    case emr::SETWINDOWORGEX:
        FPage.WindowOrg = P(point());
        ApplyTransform();
        break;
    case emr::SETVIEWPORTORGEX:
        FPage.ViewportOrg = P(point());
        ApplyTransform();
        break;
    case emr::SETMAPMODE: {
        int32_t mode = int32_t(value());
        if (mode < MM_TEXT || mode > MM_ANISOTROPIC)
            throw Unplayable{"unknown mapping mode " + IntToStr(mode)};
        if (mode != MM_ISOTROPIC && mode != MM_ANISOTROPIC) {
            FPage.WindowExt = TSize{1, 1};
            FPage.ViewportExt = TSize{1, 1};
        } else if (FPage.MapMode != MM_ISOTROPIC && FPage.MapMode != MM_ANISOTROPIC) {
            // Entering a scalable mode keeps the current scale until extents are set.
            TXForm page = PageTransform();
            FPage.WindowExt = TSize{1000, 1000};
            auto extent = [](double scale) {
                return int32_t(std::clamp(std::round(scale * 1000), -1e9, 1e9));
            };
            FPage.ViewportExt = TSize{extent(page.eM11), extent(page.eM22)};
        }
        FPage.MapMode = mode;
        ApplyTransform();
        break;
    }
    case emr::SETBRUSHORGEX: {
        auto p = point();
        c.SetBrushOrg(p.X, p.Y);
        break;
    }
    case emr::SETBKMODE:
        c.SetBkMode(int32_t(value()));
        break;
    case emr::SETPOLYFILLMODE:
        c.SetPolyFillMode(int32_t(value()));
        break;
    case emr::SETROP2:
        c.SetROP2(int32_t(value()));
        break;
    case emr::SETSTRETCHBLTMODE:
        c.SetStretchBltMode(int32_t(value()));
        break;
    case emr::SETTEXTALIGN:
        c.SetTextAlign(value());
        break;
    case emr::SETTEXTCOLOR:
        c.SetTextColor(value() & 0xFFFFFF);
        break;
    case emr::SETBKCOLOR:
        c.SetBkColor(value() & 0xFFFFFF);
        break;
    case emr::SETARCDIRECTION:
        c.SetArcDirection(int32_t(value()));
        break;
    case emr::OFFSETCLIPRGN: {
        // The offset is in logical units; the clip lives in device pixels.
        auto p = point();
        CheckRange({{0, 0}, p});
        TPoint o = c.LogicalToDevice(TPoint{0, 0});
        TPoint q = c.LogicalToDevice(TPoint{p.X, p.Y});
        int64_t dx = int64_t(q.X) - o.X, dy = int64_t(q.Y) - o.Y;
        if (std::abs(dx) > (1 << 27) || std::abs(dy) > (1 << 27))
            throw Unplayable{"offset beyond the device range"};
        c.OffsetClipRegion(int32_t(dx), int32_t(dy));
        break;
    }
    case emr::MOVETOEX: {
        auto p = point();
        CheckRange({p});
        c.MoveTo(p.X, p.Y);
        break;
    }
    case emr::LINETO: {
        auto p = point();
        CheckRange({p});
        c.LineTo(p.X, p.Y);
        break;
    }
    case emr::EXCLUDECLIPRECT: {
        auto r = rect();
        box(r);
        c.ExcludeClipRect(r.Left, r.Top, r.Right, r.Bottom);
        break;
    }
    case emr::INTERSECTCLIPRECT: {
        auto r = rect();
        box(r);
        c.IntersectClipRect(r.Left, r.Top, r.Right, r.Bottom);
        break;
    }
    case emr::SAVEDC:
        c.SaveDC();
        FSaved.push_back(FPage);
        break;
    case emr::RESTOREDC: {
        int32_t n = int32_t(value());
        int32_t depth = int32_t(FSaved.size());
        // Relative (negative) or absolute; never below the state of the caller.
        int64_t levels = n < 0 ? -int64_t(n) : int64_t(depth) - n + 1;
        if (n == 0 || levels <= 0 || levels > depth)
            throw Unplayable{"no saved state " + IntToStr(n)};
        c.RestoreDC(-int32_t(levels));
        FPage = FSaved[size_t(depth - levels)];
        FSaved.resize(size_t(depth - levels));
        ApplyTransform();
        break;
    }
    case emr::SETWORLDTRANSFORM: {
        const auto& x = std::get<EmfXFormRecord>(d).XForm;
        FPage.World = TXForm{x.M11, x.M12, x.M21, x.M22, x.Dx, x.Dy};
        ApplyTransform();
        break;
    }
    case emr::MODIFYWORLDTRANSFORM: {
        const auto& r = std::get<EmfXFormRecord>(d);
        TXForm x{r.XForm.M11, r.XForm.M12, r.XForm.M21, r.XForm.M22, r.XForm.Dx, r.XForm.Dy};
        switch (r.Mode) {
        case MWT_IDENTITY:
            FPage.World = TXForm{};
            break;
        case MWT_LEFTMULTIPLY:
            FPage.World = CombineTransform(x, FPage.World);
            break;
        case MWT_RIGHTMULTIPLY:
            FPage.World = CombineTransform(FPage.World, x);
            break;
        case 4:
            FPage.World = x;
            break; // MWT_SET
        default:
            throw Unplayable{"unknown transform mode " + IntToStr(r.Mode)};
        }
        ApplyTransform();
        break;
    }
    case emr::SELECTOBJECT:
        SelectObject(value());
        break;
    case emr::DELETEOBJECT: {
        uint32_t index = value();
        if (index < FObjects.size())
            FObjects[index].reset();
        break;
    }
    case emr::CREATEPEN: {
        const auto& r = std::get<EmfCreatePenRecord>(d);
        Slot(r.Index) = MakePen(r.Style, r.Width, r.Color & 0xFFFFFF);
        break;
    }
    case emr::EXTCREATEPEN: {
        const auto& r = std::get<EmfExtCreatePenRecord>(d);
        uint32_t style = r.BrushStyle == BS_NULL ? PS_NULL : r.PenStyle;
        TLogPen pen =
            MakePen(style, int32_t(std::min<uint32_t>(r.Width, 0x7FFFFFFF)), r.Color & 0xFFFFFF);
        pen.UserStyle = r.StyleEntries;
        Slot(r.Index) = pen;
        break;
    }
    case emr::CREATEBRUSHINDIRECT: {
        const auto& r = std::get<EmfCreateBrushRecord>(d);
        uint32_t style = r.Style;
        if (style != BS_SOLID && style != BS_NULL && style != BS_HATCHED)
            style = BS_SOLID;
        Slot(r.Index) = MakeBrush(style, r.Color & 0xFFFFFF, r.Hatch);
        break;
    }
    case emr::CREATEDIBPATTERNBRUSHPT: {
        const auto& r = std::get<EmfCreateDibPatternBrushRecord>(d);
        auto pattern = std::make_shared<const Bitmap>(DecodeDIB(r.Dib.Info, r.Dib.Bits));
        TLogBrush brush = MakeBrush(BS_DIBPATTERNPT, AverageColor(*pattern));
        brush.Pattern = pattern;
        Slot(r.Index) = brush;
        break;
    }
    case emr::EXTCREATEFONTINDIRECTW: {
        const auto& r = std::get<EmfCreateFontRecord>(d);
        Slot(r.Index) = ToLogFont(r.Font);
        break;
    }
    case emr::ANGLEARC: {
        const auto& r = std::get<EmfAngleArcRecord>(d);
        if (r.Radius > (1u << 27))
            throw Unplayable{"radius beyond the device range"};
        CheckRange({r.Center});
        int32_t radius = int32_t(r.Radius);
        CheckRange(
            {{int32_t(std::clamp<int64_t>(int64_t(r.Center.X) - radius, INT32_MIN, 0x7FFFFFFF)),
              int32_t(std::clamp<int64_t>(int64_t(r.Center.Y) - radius, INT32_MIN, 0x7FFFFFFF))},
             {int32_t(std::clamp<int64_t>(int64_t(r.Center.X) + radius, INT32_MIN, 0x7FFFFFFF)),
              int32_t(std::clamp<int64_t>(int64_t(r.Center.Y) + radius, INT32_MIN, 0x7FFFFFFF))}});
        c.AngleArc(r.Center.X, r.Center.Y, r.Radius, r.StartAngle, r.SweepAngle);
        break;
    }
    case emr::ELLIPSE: {
        auto r = rect();
        box(r);
        c.Ellipse(r.Left, r.Top, r.Right, r.Bottom);
        break;
    }
    case emr::RECTANGLE: {
        auto r = rect();
        box(r);
        c.Rectangle(r.Left, r.Top, r.Right, r.Bottom);
        break;
    }
    case emr::ROUNDRECT: {
        const auto& r = std::get<EmfRoundRectRecord>(d);
        box(r.Box);
        CheckRange({{r.Corner.Cx, r.Corner.Cy}});
        c.RoundRect(r.Box.Left, r.Box.Top, r.Box.Right, r.Box.Bottom, r.Corner.Cx, r.Corner.Cy);
        break;
    }
    case emr::ARC:
        arc(&Canvas::Arc);
        break;
    case emr::ARCTO:
        arc(&Canvas::ArcTo);
        break;
    case emr::CHORD:
        arc(&Canvas::Chord);
        break;
    case emr::PIE:
        arc(&Canvas::Pie);
        break;
    case emr::BEGINPATH:
        c.BeginPath();
        break;
    case emr::ENDPATH:
        c.EndPath();
        break;
    case emr::ABORTPATH:
        c.AbortPath();
        break;
    case emr::CLOSEFIGURE:
        c.CloseFigure();
        break;
    case emr::FILLPATH:
        c.FillPath();
        break;
    case emr::STROKEPATH:
        c.StrokePath();
        break;
    case emr::STROKEANDFILLPATH:
        c.StrokeAndFillPath();
        break;
    case emr::SELECTCLIPPATH:
        c.SelectClipPath(int32_t(value()));
        if (FCallerClip) // the picture never draws outside the clip it was given
            c.SelectClipRegion(&*FCallerClip, RGN_AND);
        break;
    case emr::EXTSELECTCLIPRGN:
        SelectRegion(std::get<EmfClipRegionRecord>(d));
        break;
    case emr::BITBLT:
    case emr::STRETCHBLT:
    case emr::MASKBLT: {
        const auto& r = std::get<EmfBltRecord>(d);
        TRect dest = DestRect(r.Dest.Left, r.Dest.Top, r.Dest.Right, r.Dest.Bottom);
        box(EmfRect{dest.Left, dest.Top, dest.Right, dest.Bottom});
        if (r.Source.Empty())
            c.PatBlt(dest, r.Rop);
        else
            PlayBitmap(r.Source, dest, r.Src, r.SrcSize, r.Rop, false);
        break;
    }
    case emr::STRETCHDIBITS:
    case emr::SETDIBITSTODEVICE: {
        const auto& r = std::get<EmfStretchDIBitsRecord>(d);
        if (r.Dib.Empty())
            throw Unplayable{"no bitmap"};
        TRect dest = DestRect(r.Dest.X, r.Dest.Y, r.DestSize.Cx, r.DestSize.Cy);
        box(EmfRect{dest.Left, dest.Top, dest.Right, dest.Bottom});
        PlayBitmap(r.Dib, dest, r.Src, r.SrcSize, r.Rop, true);
        break;
    }
    case emr::EXTTEXTOUTA:
    case emr::EXTTEXTOUTW:
    case emr::SMALLTEXTOUT:
        PlayText(record.Type, std::get<EmfTextRecord>(d));
        break;
    default:
        throw Unplayable{"not played"};
    }
}

} // namespace korvex
