/*
 * Plays the records of an enhanced metafile onto a Canvas, fitted into a destination rectangle.
 * Play scales the header's frame onto the destination, saves the caller's canvas state, resets the
 * drawing defaults and hands each record to a fresh RecordPlayer. An Unplayable or EKorvexError
 * thrown while playing a record is noted in FUnhandled, and playback goes on with the next record.
 * The canvas transform is always world x page (mapping mode) x device-to-destination x caller's
 * world; ApplyTransform rebuilds it after every change to the page state. FObjects holds the
 * objects that create records put into numbered slots and select records read back, FSaved mirrors
 * the metafile's own SaveDC levels, and FCanvas is set only while Play runs.
 */
#include "platform/emf/emf_player.h"
#include "platform/core/units.h"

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

// A point mapped by the result lands where mapping it by a and then by b would put it.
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

// A field-by-field copy; only the UTF-16 face name is converted, to UTF-8.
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
    // Infinities clamp to the largest finite float and NaN becomes 0, so later products stay
    // finite.
    constexpr double limit = std::numeric_limits<float>::max();
    return std::isnan(v) ? 0.f : float(std::clamp(v, -limit, limit));
}

TXForm Scale(double sx, double sy, double dx, double dy) {
    // Only the scale and offset terms are set; the others keep their defaults.
    TXForm x;
    x.eM11 = Narrow(sx);
    x.eM22 = Narrow(sy);
    x.eDx = Narrow(dx);
    x.eDy = Narrow(dy);
    return x;
}

// The stock objects (GetStockObject), by their index without the high bit.
std::optional<std::variant<TLogPen, TLogBrush, TLogFont>> StockObject(uint32_t index) {
    // Indices without a case give nullopt, which SelectObject takes as nothing to select.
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
    // The sums are 64-bit, so large bitmaps cannot overflow them; a bitmap with no pixels gives 0.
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

// Thrown to abandon the current record only; Play catches it and records the reason.
struct Unplayable {
    std::string Reason;
};

// A destination given as position and size, refused when its far edge leaves the int32 range.
TRect DestRect(int64_t x, int64_t y, int64_t cx, int64_t cy) {
    constexpr int64_t lo = INT32_MIN, hi = INT32_MAX;
    // The far edges are summed in 64 bits, so x = INT32_MAX - 10 with cx = 20 is refused instead
    // of wrapping.
    if (x + cx < lo || x + cx > hi || y + cy < lo || y + cy > hi)
        throw Unplayable{"destination beyond the coordinate range"};
    return TRect{int32_t(x), int32_t(y), int32_t(x + cx), int32_t(y + cy)};
}

} // namespace

EmfPlayer::EmfPlayer(const EmfReader& reader)
    : FHeader(reader.Header()), FRecords(reader.Records()) {}

EmfPlayer::EmfPlayer(const EmfHeaderRecord& header, const std::vector<EmfRecord>& records)
    : FHeader(header), FRecords(records) {}

// Resets all per-playback state first, so a player can play the same records again onto another
// canvas.
void EmfPlayer::Play(Canvas& canvas, const TRect& dest) {
    FUnhandled.clear();
    FCanvas = &canvas;
    // One empty slot for each handle the header declares; objects of an earlier playback never
    // carry over.
    FObjects.assign(FHeader.Handles, std::nullopt);
    FPage = PageState{};
    FSaved.clear();

    // The frame (0.01 mm) in the reference device's pixels; when the header gives no usable
    // frame or device, the bounds (device pixels) stand in for it.
    double left = FHeader.Bounds.Left, top = FHeader.Bounds.Top;
    // The bounds are inclusive, so Left 0 and Right 99 give a width of 100.
    double width = double(FHeader.Bounds.Right) - FHeader.Bounds.Left + 1;
    double height = double(FHeader.Bounds.Bottom) - FHeader.Bounds.Top + 1;
    const auto& frame = FHeader.Frame;
    // Example: a device 1920 pixels wide over 480 mm gives 0.04 pixels per 0.01 mm, so a frame
    // from 0 to 21000 spans 840 pixels.
    if (FHeader.Millimeters.Cx > 0 && FHeader.Millimeters.Cy > 0 && FHeader.Device.Cx > 0 &&
        FHeader.Device.Cy > 0 && frame.Right > frame.Left && frame.Bottom > frame.Top) {
        double pxPerHmmX = double(FHeader.Device.Cx) / (FHeader.Millimeters.Cx * 100.0);
        double pxPerHmmY = double(FHeader.Device.Cy) / (FHeader.Millimeters.Cy * 100.0);
        left = frame.Left * pxPerHmmX;
        top = frame.Top * pxPerHmmY;
        width = (double(frame.Right) - frame.Left) * pxPerHmmX;
        height = (double(frame.Bottom) - frame.Top) * pxPerHmmY;
    }
    // The negated comparisons also catch NaN, which a plain width <= 0 test would let through.
    if (!(width > 0) || !(height > 0))
        return; // nothing to map onto the destination
    // Scales the frame's size onto the destination and shifts the frame's top-left corner onto the
    // destination's.
    double sx = double(dest.Right - dest.Left) / width;
    double sy = double(dest.Bottom - dest.Top) / height;
    FDeviceToDest = Scale(sx, sy, dest.Left - left * sx, dest.Top - top * sy);

    // Paired with the RestoreDC calls below, which unwind this level together with any left open
    // by the metafile.
    canvas.SaveDC();
    FCallerWorld = canvas.WorldTransform();
    TRegion clip;
    // Kept so clip records can narrow, but never widen, the area the caller allowed.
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
    // Needs FCanvas, FDeviceToDest and FCallerWorld set above, and FPage reset.
    ApplyTransform();

    try {
        for (const auto& record : FRecords) {
            // Records after the end-of-file record are never played.
            if (record.Type == emr::EOF_)
                break;
            // The inner try isolates one record; exceptions of other types go to the outer handler
            // and end the playback.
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
    // Restores FSaved.size() + 1 levels: with two unmatched SAVEDC records, RestoreDC(-3) also
    // undoes the SaveDC at the start.
    canvas.RestoreDC(-int32_t(FSaved.size()) - 1);
    FCanvas = nullptr;
    // Only a normal end releases the objects; after an exception the table is reset at the next
    // Play.
    FObjects.clear();
}

// The fixed modes convert their logical units into the header's device pixels and flip y to grow
// upward; without a size in millimetres, 96 pixels per inch is assumed. With 4 pixels per mm,
// MM_LOMETRIC gives sx 0.4 and sy -0.4.
TXForm EmfPlayer::PageTransform() const {
    // Logical units per pixel of the reference device for the fixed mapping modes.
    double pxPerMmX = FHeader.Millimeters.Cx > 0
                          ? double(FHeader.Device.Cx) / FHeader.Millimeters.Cx
                          : 96 / kMillimetresPerInch;
    double pxPerMmY = FHeader.Millimeters.Cy > 0
                          ? double(FHeader.Device.Cy) / FHeader.Millimeters.Cy
                          : 96 / kMillimetresPerInch;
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
        sx = pxPerMmX * kMillimetresPerInch / 1440, sy = -pxPerMmY * kMillimetresPerInch / 1440;
        break;
    case MM_ISOTROPIC:
    case MM_ANISOTROPIC:
        // A zero window extent would divide by zero, so the scale stays 1 on both axes.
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
    // The offset puts the window origin onto the viewport origin.
    return Scale(sx, sy, FPage.ViewportOrg.X - FPage.WindowOrg.X * sx,
                 FPage.ViewportOrg.Y - FPage.WindowOrg.Y * sy);
}

void EmfPlayer::ApplyTransform() {
    // Rebuilt from scratch, so it has to be called after every change to FPage, and after anything
    // that set a different transform on the canvas.
    TXForm toDevice = CombineTransform(FPage.World, PageTransform());
    TXForm toDest = CombineTransform(toDevice, FDeviceToDest);
    FToCanvas = CombineTransform(toDest, FCallerWorld);
    FCanvas->SetWorldTransform(FToCanvas);
}

// GDI refuses drawing whose coordinates end up beyond 2^27 device units; so do we, which also
// keeps absurd transforms of outside data from reaching the canvas.
void EmfPlayer::CheckRange(std::initializer_list<EmfPoint> points) const {
    // 2^27.
    constexpr double kLimit = 134217728.0;
    const TXForm& m = FToCanvas;
    for (const auto& p : points) {
        double x = p.X * double(m.eM11) + p.Y * double(m.eM21) + m.eDx;
        double y = p.X * double(m.eM12) + p.Y * double(m.eM22) + m.eDy;
        // Negated comparisons also refuse NaN coordinates.
        if (!(std::abs(x) <= kLimit) || !(std::abs(y) <= kLimit))
            throw Unplayable{"coordinates beyond the device range"};
    }
}

void EmfPlayer::CheckRange(const std::vector<EmfPoint>& points) const {
    // Each point is checked alone against the same limit; the first one out of range throws.
    for (const auto& p : points)
        CheckRange({p});
}

void EmfPlayer::SelectObject(uint32_t index) {
    std::optional<GdiObject> object;
    // The high bit selects a stock object; any other index reads a table slot, and an index past
    // the table is treated like an empty slot.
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

// The rectangles are in the metafile's device pixels; a copy is kept inside the caller's clip.
void EmfPlayer::SelectRegion(const EmfClipRegionRecord& record) {
    // An empty region is valid only with copy, where it restores the caller's clip, or no clip
    // when the caller had none.
    if (record.Rects.empty()) {
        if (record.Mode != RGN_COPY)
            throw Unplayable{"empty region with a mode other than copy"};
        FCanvas->SelectClipRegion(FCallerClip ? &*FCallerClip : nullptr, RGN_COPY);
        return;
    }
    // The rectangles are in the metafile's device pixels: map them onto the canvas' pixels
    // through the destination mapping alone.
    TXForm deviceToCanvas = CombineTransform(FDeviceToDest, FCallerWorld);
    // LogicalToDevice below must leave out the world and page transforms; ApplyTransform puts them
    // back before the region is selected.
    FCanvas->SetWorldTransform(deviceToCanvas);
    std::vector<TRect> rects;
    rects.reserve(record.Rects.size());
    for (const auto& r : record.Rects) {
        TPoint a = FCanvas->LogicalToDevice(TPoint{r.Left, r.Top});
        TPoint b = FCanvas->LogicalToDevice(TPoint{r.Right, r.Bottom});
        // Kept within GDI's device range, as the drawing records are.
        auto c = [](int32_t v) { return std::clamp(v, -(1 << 27), 1 << 27); };
        // min and max keep each rectangle ordered even when a negative scale swaps its corners.
        rects.push_back(TRect{c(std::min(a.X, b.X)), c(std::min(a.Y, b.Y)), c(std::max(a.X, b.X)),
                              c(std::max(a.Y, b.Y))});
    }
    ApplyTransform();
    TRegion region = TRegion::FromRects(rects);
    if (record.Mode == RGN_COPY) {
        // A copy is intersected with the caller's clip; other modes pass to the canvas with the
        // record's mode.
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
    // Computed in 64 bits so the sums of outside values cannot overflow before the range check.
    int64_t left = src.X, top = src.Y, right = left + srcSize.Cx, bottom = top + srcSize.Cy;
    if (dibSourceCoordinates) {
        // StretchDIBits counts the source's y from the bottom row of a bottom-up bitmap.
        bool topDown = dib.Info.size() >= 12 && dib.Info[0] != 12 && (dib.Info[11] & 0x80);
        if (!topDown) {
            // Example: height 100, source y 10 and height 20 become rows 70 to 90 counted from the
            // top.
            top = int64_t(bitmap.Height()) - src.Y - srcSize.Cy;
            bottom = int64_t(bitmap.Height()) - src.Y;
        }
    }
    TRect source{0, 0, 0, 0};
    if (left >= 0 && top >= 0 && right <= bitmap.Width() && bottom <= bitmap.Height())
        source = TRect{int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)};
    // A source that is out of the bitmap or empty falls back to the whole bitmap.
    if (source.Left < 0 || source.Top < 0 || source.Right > bitmap.Width() ||
        source.Bottom > bitmap.Height() || source.Right <= source.Left ||
        source.Bottom <= source.Top)
        source = TRect{0, 0, bitmap.Width(), bitmap.Height()};
    // Rows are packed, so the stride equals the width in pixels.
    TPixelView view{bitmap.Pixels(), bitmap.Width(), bitmap.Height(), bitmap.Width()};
    FCanvas->StretchBlt(dest, view, source, rop);
}

void EmfPlayer::PlayText(uint32_t type, const EmfTextRecord& text) {
    // Empty text still plays when it fills its rectangle as a background.
    if (text.Text.empty() && !(text.Options & emr::ETO_OPAQUE))
        return;
    CheckRange(
        {text.Reference, {text.Rect.Left, text.Rect.Top}, {text.Rect.Right, text.Rect.Bottom}});
    uint32_t options = text.Options & ~emr::ETO_PDY;
    std::vector<int32_t> dx;
    // With ETO_PDY the spacing array holds (dx, dy) pairs; only the even entries are kept, and the
    // flag is cleared for the canvas.
    if (text.Options & emr::ETO_PDY) {
        // Pairs of (dx, dy): the canvas advances along the baseline only.
        for (size_t i = 0; i < text.Dx.size(); i += 2)
            dx.push_back(text.Dx[i]);
    } else {
        dx = text.Dx;
    }
    TRect rect{text.Rect.Left, text.Rect.Top, text.Rect.Right, text.Rect.Bottom};
    // The rectangle reaches the canvas only when the options fill or clip with it.
    const TRect* rectPointer = (options & (ETO_OPAQUE | ETO_CLIPPED)) ? &rect : nullptr;
    if (options & ETO_GLYPH_INDEX) {
        // Each UTF-16 code unit is taken as a glyph index.
        std::vector<uint16_t> glyphs(text.Text.begin(), text.Text.end());
        FCanvas->ExtTextOutGlyphs(text.Reference.X, text.Reference.Y, options, rectPointer, glyphs,
                                  dx);
        return;
    }
    (void)type;
    FCanvas->ExtTextOut(text.Reference.X, text.Reference.Y, options, rectPointer,
                        Utf16ToUtf8(text.Text), dx);
}

// Plays one record, one handler per record type. Types without a handler are not played.
class EmfPlayer::RecordPlayer {
public:
    // Made anew for every record; it holds the player and its canvas, so it must not outlive the
    // Play call that set FCanvas.
    explicit RecordPlayer(EmfPlayer& player) : FPlayer(player), FCanvas(*player.FCanvas) {}

    // Records with no effect on the picture are accepted and do nothing.
    void On(EmfKindOf<emr::HEADER, emr::GDICOMMENT, emr::SETMAPPERFLAGS, emr::SETMETARGN> auto) {}

    void On(EmfKindOf<emr::POLYBEZIER, emr::POLYBEZIER16> auto, const EmfPolyRecord& r) {
        FCanvas.PolyBezier(Poly(r));
    }
    void On(EmfKindOf<emr::POLYGON, emr::POLYGON16> auto, const EmfPolyRecord& r) {
        FCanvas.Polygon(Poly(r));
    }
    void On(EmfKindOf<emr::POLYLINE, emr::POLYLINE16> auto, const EmfPolyRecord& r) {
        FCanvas.Polyline(Poly(r));
    }
    void On(EmfKindOf<emr::POLYBEZIERTO, emr::POLYBEZIERTO16> auto, const EmfPolyRecord& r) {
        FCanvas.PolyBezierTo(Poly(r));
    }
    void On(EmfKindOf<emr::POLYLINETO, emr::POLYLINETO16> auto, const EmfPolyRecord& r) {
        FCanvas.PolylineTo(Poly(r));
    }

    void On(EmfKindOf<emr::POLYPOLYLINE, emr::POLYPOLYLINE16, emr::POLYPOLYGON,
                      emr::POLYPOLYGON16> auto kind,
            const EmfPolyPolyRecord& r) {
        // Every point is checked before any drawing; Counts passes to the canvas unchanged.
        FPlayer.CheckRange(r.Points);
        auto points = Points(r.Points);
        if (kind.Type == emr::POLYPOLYGON || kind.Type == emr::POLYPOLYGON16)
            FCanvas.PolyPolygon(points, r.Counts);
        else
            FCanvas.PolyPolyline(points, r.Counts);
    }

    void On(EmfKindOf<emr::SETWINDOWEXTEX, emr::SETVIEWPORTEXTEX> auto kind,
            const EmfPointRecord& r) {
        // Extents count only in the two scalable modes, as in GDI.
        if (!Scalable())
            return;
        auto p = r.Point;
        // A zero extent would make PageTransform divide by zero; it throws and the old extent
        // stays.
        if (p.X == 0 || p.Y == 0)
            throw Unplayable{"zero extent"};
        (kind.Type == emr::SETWINDOWEXTEX ? FPlayer.FPage.WindowExt : FPlayer.FPage.ViewportExt) =
            TSize{p.X, p.Y};
        FPlayer.ApplyTransform();
    }

    void On(EmfKindOf<emr::SCALEWINDOWEXTEX, emr::SCALEVIEWPORTEXTEX> auto kind,
            const EmfScaleRecord& r) {
        if (!Scalable())
            return;
        TSize& ext = kind.Type == emr::SCALEWINDOWEXTEX ? FPlayer.FPage.WindowExt
                                                        : FPlayer.FPage.ViewportExt;
        if (r.XDenom == 0 || r.YDenom == 0)
            throw Unplayable{"zero denominator"};
        // The 64-bit product cannot overflow, and the division truncates: extent 1000 scaled by
        // 3/2 gives 1500, while extent 1 scaled by 1/2 gives 0 and is refused.
        int64_t cx = int64_t(ext.cx) * r.XNum / r.XDenom;
        int64_t cy = int64_t(ext.cy) * r.YNum / r.YDenom;
        if (cx == 0 || cy == 0 || std::abs(cx) > INT32_MAX || std::abs(cy) > INT32_MAX)
            throw Unplayable{"extent out of range"};
        ext = TSize{int32_t(cx), int32_t(cy)};
        FPlayer.ApplyTransform();
    }

    void On(EmfKind<emr::SETPIXELV>, const EmfPixelRecord& r) {
        FPlayer.CheckRange({r.Point});
        FCanvas.SetPixel(r.Point.X, r.Point.Y, r.Color & 0xFFFFFF);
    }

    void On(EmfKind<emr::SETWINDOWORGEX>, const EmfPointRecord& r) {
        FPlayer.FPage.WindowOrg = P(r.Point);
        FPlayer.ApplyTransform();
    }

    void On(EmfKind<emr::SETVIEWPORTORGEX>, const EmfPointRecord& r) {
        FPlayer.FPage.ViewportOrg = P(r.Point);
        FPlayer.ApplyTransform();
    }

    void On(EmfKind<emr::SETMAPMODE>, const EmfValueRecord& r) {
        int32_t mode = int32_t(r.Value);
        // Modes outside MM_TEXT to MM_ANISOTROPIC throw and leave the page state as it was.
        if (mode < MM_TEXT || mode > MM_ANISOTROPIC)
            throw Unplayable{"unknown mapping mode " + IntToStr(mode)};
        // A fixed mode resets both extents to 1; switching between the two scalable modes keeps
        // the extents already set.
        if (mode != MM_ISOTROPIC && mode != MM_ANISOTROPIC) {
            FPlayer.FPage.WindowExt = TSize{1, 1};
            FPlayer.FPage.ViewportExt = TSize{1, 1};
        } else if (!Scalable()) {
            // Entering a scalable mode keeps the current scale until extents are set.
            TXForm page = FPlayer.PageTransform();
            FPlayer.FPage.WindowExt = TSize{1000, 1000};
            auto extent = [](double scale) {
                return int32_t(std::clamp(std::round(scale * 1000), -1e9, 1e9));
            };
            FPlayer.FPage.ViewportExt = TSize{extent(page.eM11), extent(page.eM22)};
        }
        FPlayer.FPage.MapMode = mode;
        FPlayer.ApplyTransform();
    }

    void On(EmfKind<emr::SETBRUSHORGEX>, const EmfPointRecord& r) {
        FCanvas.SetBrushOrg(r.Point.X, r.Point.Y);
    }
    void On(EmfKind<emr::SETBKMODE>, const EmfValueRecord& r) {
        FCanvas.SetBkMode(int32_t(r.Value));
    }
    void On(EmfKind<emr::SETPOLYFILLMODE>, const EmfValueRecord& r) {
        FCanvas.SetPolyFillMode(int32_t(r.Value));
    }
    void On(EmfKind<emr::SETROP2>, const EmfValueRecord& r) { FCanvas.SetROP2(int32_t(r.Value)); }
    void On(EmfKind<emr::SETSTRETCHBLTMODE>, const EmfValueRecord& r) {
        FCanvas.SetStretchBltMode(int32_t(r.Value));
    }
    void On(EmfKind<emr::SETTEXTALIGN>, const EmfValueRecord& r) { FCanvas.SetTextAlign(r.Value); }
    void On(EmfKind<emr::SETTEXTCOLOR>, const EmfValueRecord& r) {
        FCanvas.SetTextColor(r.Value & 0xFFFFFF);
    }
    void On(EmfKind<emr::SETBKCOLOR>, const EmfValueRecord& r) {
        FCanvas.SetBkColor(r.Value & 0xFFFFFF);
    }
    void On(EmfKind<emr::SETARCDIRECTION>, const EmfValueRecord& r) {
        FCanvas.SetArcDirection(int32_t(r.Value));
    }

    void On(EmfKind<emr::OFFSETCLIPRGN>, const EmfPointRecord& r) {
        // The offset is in logical units; the clip lives in device pixels.
        auto p = r.Point;
        // The point is checked through the current transform before it is mapped.
        FPlayer.CheckRange({{0, 0}, p});
        // The offset is mapped as a vector, the image of p less the image of the origin, so the
        // translation cancels out.
        TPoint o = FCanvas.LogicalToDevice(TPoint{0, 0});
        TPoint q = FCanvas.LogicalToDevice(TPoint{p.X, p.Y});
        int64_t dx = int64_t(q.X) - o.X, dy = int64_t(q.Y) - o.Y;
        if (std::abs(dx) > (1 << 27) || std::abs(dy) > (1 << 27))
            throw Unplayable{"offset beyond the device range"};
        FCanvas.OffsetClipRegion(int32_t(dx), int32_t(dy));
    }

    void On(EmfKind<emr::MOVETOEX>, const EmfPointRecord& r) {
        FPlayer.CheckRange({r.Point});
        FCanvas.MoveTo(r.Point.X, r.Point.Y);
    }

    void On(EmfKind<emr::LINETO>, const EmfPointRecord& r) {
        FPlayer.CheckRange({r.Point});
        FCanvas.LineTo(r.Point.X, r.Point.Y);
    }

    void On(EmfKind<emr::EXCLUDECLIPRECT>, const EmfRectRecord& record) {
        const EmfRect& r = Box(record.Rect);
        FCanvas.ExcludeClipRect(r.Left, r.Top, r.Right, r.Bottom);
    }

    void On(EmfKind<emr::INTERSECTCLIPRECT>, const EmfRectRecord& record) {
        const EmfRect& r = Box(record.Rect);
        FCanvas.IntersectClipRect(r.Left, r.Top, r.Right, r.Bottom);
    }

    void On(EmfKind<emr::SAVEDC>) {
        FCanvas.SaveDC();
        // The page state is saved in step with the canvas, so RESTOREDC can bring both back
        // together.
        FPlayer.FSaved.push_back(FPlayer.FPage);
    }

    void On(EmfKind<emr::RESTOREDC>, const EmfValueRecord& r) {
        int32_t n = int32_t(r.Value);
        int32_t depth = int32_t(FPlayer.FSaved.size());
        // Relative (negative) or absolute; never below the state of the caller.
        int64_t levels = n < 0 ? -int64_t(n) : int64_t(depth) - n + 1;
        // Restores that would go past the levels this playback saved are refused, so the caller's
        // own state is never popped.
        if (n == 0 || levels <= 0 || levels > depth)
            throw Unplayable{"no saved state " + IntToStr(n)};
        FCanvas.RestoreDC(-int32_t(levels));
        FPlayer.FPage = FPlayer.FSaved[size_t(depth - levels)];
        FPlayer.FSaved.resize(size_t(depth - levels));
        FPlayer.ApplyTransform();
    }

    void On(EmfKind<emr::SETWORLDTRANSFORM>, const EmfXFormRecord& r) {
        const auto& x = r.XForm;
        FPlayer.FPage.World = TXForm{x.M11, x.M12, x.M21, x.M22, x.Dx, x.Dy};
        FPlayer.ApplyTransform();
    }

    void On(EmfKind<emr::MODIFYWORLDTRANSFORM>, const EmfXFormRecord& r) {
        // MWT_LEFTMULTIPLY puts x before the world transform, so x acts on points first;
        // MWT_RIGHTMULTIPLY applies it after.
        TXForm x{r.XForm.M11, r.XForm.M12, r.XForm.M21, r.XForm.M22, r.XForm.Dx, r.XForm.Dy};
        switch (r.Mode) {
        case MWT_IDENTITY:
            FPlayer.FPage.World = TXForm{};
            break;
        case MWT_LEFTMULTIPLY:
            FPlayer.FPage.World = CombineTransform(x, FPlayer.FPage.World);
            break;
        case MWT_RIGHTMULTIPLY:
            FPlayer.FPage.World = CombineTransform(FPlayer.FPage.World, x);
            break;
        case 4:
            FPlayer.FPage.World = x;
            break; // MWT_SET
        default:
            throw Unplayable{"unknown transform mode " + IntToStr(r.Mode)};
        }
        FPlayer.ApplyTransform();
    }

    void On(EmfKind<emr::SELECTOBJECT>, const EmfValueRecord& r) { FPlayer.SelectObject(r.Value); }

    void On(EmfKind<emr::DELETEOBJECT>, const EmfValueRecord& r) {
        // An index outside the table is ignored; emptying a slot does not change what the canvas
        // has selected.
        if (r.Value < FPlayer.FObjects.size())
            FPlayer.FObjects[r.Value].reset();
    }

    void On(EmfKind<emr::CREATEPEN>, const EmfCreatePenRecord& r) {
        // Slot refuses index 0 and indices past the table; the colour keeps its low 24 bits.
        Slot(r.Index) = MakePen(r.Style, r.Width, r.Color & 0xFFFFFF);
    }

    void On(EmfKind<emr::EXTCREATEPEN>, const EmfExtCreatePenRecord& r) {
        // A pen whose brush is null draws nothing, so it becomes a null pen; the unsigned width is
        // capped at INT32_MAX.
        uint32_t style = r.BrushStyle == BS_NULL ? PS_NULL : r.PenStyle;
        TLogPen pen =
            MakePen(style, int32_t(std::min<uint32_t>(r.Width, 0x7FFFFFFF)), r.Color & 0xFFFFFF);
        pen.UserStyle = r.StyleEntries;
        Slot(r.Index) = pen;
    }

    void On(EmfKind<emr::CREATEBRUSHINDIRECT>, const EmfCreateBrushRecord& r) {
        uint32_t style = r.Style;
        // Brush styles other than solid, null and hatched are drawn as solid.
        if (style != BS_SOLID && style != BS_NULL && style != BS_HATCHED)
            style = BS_SOLID;
        Slot(r.Index) = MakeBrush(style, r.Color & 0xFFFFFF, r.Hatch);
    }

    void On(EmfKind<emr::CREATEDIBPATTERNBRUSHPT>, const EmfCreateDibPatternBrushRecord& r) {
        auto pattern = std::make_shared<const Bitmap>(DecodeDIB(r.Dib.Info, r.Dib.Bits));
        // The pattern is shared with any copy of the brush; its average colour is what canvases
        // that cannot use the pattern fill with.
        TLogBrush brush = MakeBrush(BS_DIBPATTERNPT, AverageColor(*pattern));
        brush.Pattern = pattern;
        Slot(r.Index) = brush;
    }

    void On(EmfKind<emr::EXTCREATEFONTINDIRECTW>, const EmfCreateFontRecord& r) {
        Slot(r.Index) = ToLogFont(r.Font);
    }

    void On(EmfKind<emr::ANGLEARC>, const EmfAngleArcRecord& r) {
        // The radius is checked before it is narrowed to int32_t; the bounding corners are then
        // clamped into int32_t and checked as well.
        if (r.Radius > (1u << 27))
            throw Unplayable{"radius beyond the device range"};
        FPlayer.CheckRange({r.Center});
        int32_t radius = int32_t(r.Radius);
        FPlayer.CheckRange(
            {{int32_t(std::clamp<int64_t>(int64_t(r.Center.X) - radius, INT32_MIN, 0x7FFFFFFF)),
              int32_t(std::clamp<int64_t>(int64_t(r.Center.Y) - radius, INT32_MIN, 0x7FFFFFFF))},
             {int32_t(std::clamp<int64_t>(int64_t(r.Center.X) + radius, INT32_MIN, 0x7FFFFFFF)),
              int32_t(std::clamp<int64_t>(int64_t(r.Center.Y) + radius, INT32_MIN, 0x7FFFFFFF))}});
        FCanvas.AngleArc(r.Center.X, r.Center.Y, r.Radius, r.StartAngle, r.SweepAngle);
    }

    void On(EmfKind<emr::ELLIPSE>, const EmfRectRecord& record) {
        const EmfRect& r = Box(record.Rect);
        FCanvas.Ellipse(r.Left, r.Top, r.Right, r.Bottom);
    }

    void On(EmfKind<emr::RECTANGLE>, const EmfRectRecord& record) {
        const EmfRect& r = Box(record.Rect);
        FCanvas.Rectangle(r.Left, r.Top, r.Right, r.Bottom);
    }

    void On(EmfKind<emr::ROUNDRECT>, const EmfRoundRectRecord& r) {
        Box(r.Box);
        // The corner size passes the same limit as a point would.
        FPlayer.CheckRange({{r.Corner.Cx, r.Corner.Cy}});
        FCanvas.RoundRect(r.Box.Left, r.Box.Top, r.Box.Right, r.Box.Bottom, r.Corner.Cx,
                          r.Corner.Cy);
    }

    void On(EmfKind<emr::ARC>, const EmfArcRecord& r) { Arc(&Canvas::Arc, r); }
    void On(EmfKind<emr::ARCTO>, const EmfArcRecord& r) { Arc(&Canvas::ArcTo, r); }
    void On(EmfKind<emr::CHORD>, const EmfArcRecord& r) { Arc(&Canvas::Chord, r); }
    void On(EmfKind<emr::PIE>, const EmfArcRecord& r) { Arc(&Canvas::Pie, r); }

    void On(EmfKind<emr::BEGINPATH>) { FCanvas.BeginPath(); }
    void On(EmfKind<emr::ENDPATH>) { FCanvas.EndPath(); }
    void On(EmfKind<emr::ABORTPATH>) { FCanvas.AbortPath(); }
    void On(EmfKind<emr::CLOSEFIGURE>) { FCanvas.CloseFigure(); }
    void On(EmfKind<emr::FILLPATH>) { FCanvas.FillPath(); }
    void On(EmfKind<emr::STROKEPATH>) { FCanvas.StrokePath(); }
    void On(EmfKind<emr::STROKEANDFILLPATH>) { FCanvas.StrokeAndFillPath(); }

    void On(EmfKind<emr::SELECTCLIPPATH>, const EmfValueRecord& r) {
        FCanvas.SelectClipPath(int32_t(r.Value));
        // SelectClipPath may replace the whole clip, so the caller's clip is intersected back in.
        if (FPlayer.FCallerClip) // the picture never draws outside the clip it was given
            FCanvas.SelectClipRegion(&*FPlayer.FCallerClip, RGN_AND);
    }

    void On(EmfKind<emr::EXTSELECTCLIPRGN>, const EmfClipRegionRecord& r) {
        FPlayer.SelectRegion(r);
    }

    void On(EmfKindOf<emr::BITBLT, emr::STRETCHBLT, emr::MASKBLT> auto, const EmfBltRecord& r) {
        // DestRect refuses a far edge outside int32; Box then checks both corners against the
        // device range.
        TRect dest = DestRect(r.Dest.Left, r.Dest.Top, r.Dest.Right, r.Dest.Bottom);
        Box(EmfRect{dest.Left, dest.Top, dest.Right, dest.Bottom});
        // A source with no bitmap is a pattern-only operation.
        if (r.Source.Empty())
            FCanvas.PatBlt(dest, r.Rop);
        else
            FPlayer.PlayBitmap(r.Source, dest, r.Src, r.SrcSize, r.Rop, false);
    }

    void On(EmfKindOf<emr::STRETCHDIBITS, emr::SETDIBITSTODEVICE> auto,
            const EmfStretchDIBitsRecord& r) {
        if (r.Dib.Empty())
            throw Unplayable{"no bitmap"};
        TRect dest = DestRect(r.Dest.X, r.Dest.Y, r.DestSize.Cx, r.DestSize.Cy);
        Box(EmfRect{dest.Left, dest.Top, dest.Right, dest.Bottom});
        // The last argument makes the source's y count from the bottom of a bottom-up bitmap.
        FPlayer.PlayBitmap(r.Dib, dest, r.Src, r.SrcSize, r.Rop, true);
    }

    void On(EmfKindOf<emr::EXTTEXTOUTA, emr::EXTTEXTOUTW, emr::SMALLTEXTOUT> auto kind,
            const EmfTextRecord& r) {
        FPlayer.PlayText(kind.Type, r);
    }

    // Throws so every type without a handler is listed in FUnhandled.
    [[noreturn]] void Other(const EmfRecord&) { throw Unplayable{"not played"}; }

private:
    bool Scalable() const {
        return FPlayer.FPage.MapMode == MM_ISOTROPIC || FPlayer.FPage.MapMode == MM_ANISOTROPIC;
    }

    // Checks every point before converting.
    std::vector<TPoint> Poly(const EmfPolyRecord& r) const {
        FPlayer.CheckRange(r.Points);
        return Points(r.Points);
    }

    // The rectangle, after checking both corners against the device range.
    const EmfRect& Box(const EmfRect& r) const {
        // The rectangle comes back unchanged, so callers can check and read it in one step.
        FPlayer.CheckRange({{r.Left, r.Top}, {r.Right, r.Bottom}});
        return r;
    }

    void Arc(void (Canvas::*call)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                  int32_t),
             const EmfArcRecord& a) {
        Box(a.Box);
        FPlayer.CheckRange({a.Start, a.End});
        (FCanvas.*call)(a.Box.Left, a.Box.Top, a.Box.Right, a.Box.Bottom, a.Start.X, a.Start.Y,
                        a.End.X, a.End.Y);
    }

    std::optional<GdiObject>& Slot(uint32_t index) {
        // Index 0 is never a usable slot; any index past the table throws as well.
        if (index == 0 || index >= FPlayer.FObjects.size())
            throw Unplayable{"object index " + IntToStr(index) + " outside the object table"};
        return FPlayer.FObjects[index];
    }

    EmfPlayer& FPlayer;
    Canvas& FCanvas;
};

void EmfPlayer::PlayRecord(const EmfRecord& record) {
    // Uses FCanvas, so it may be called only while Play runs.
    RecordPlayer player(*this);
    DispatchEmfRecord(record, player);
}

} // namespace korvex
