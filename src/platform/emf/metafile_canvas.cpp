/*
 * Records drawing calls as enhanced-metafile records through an EmfWriter, while a single-pixel
 * Cairo reference canvas holds the drawing state (pen, brush, font, modes, mapping, clip, path,
 * current position) and answers every query and text measurement. State setters update the
 * reference first and then emit their record. Drawing calls emit records and touch the reference
 * only when a path is open or the current position must move. Before each drawing record,
 * SyncObjects compares the reference's pen, brush and font with what the metafile has selected and
 * lazily creates, selects and deletes object slots. SaveDC and RestoreDC keep a stack of those
 * selections in step with the emitted records. After Finish, any call that passes through
 * CheckOpen throws.
 */
#include "platform/emf/metafile_canvas.h"
#include "platform/core/units.h"

#include "platform/canvas/cairo_canvas.h"
#include "platform/core/errors.h"
#include "platform/core/text.h"
#include "platform/image/dib.h"

#include <cairo.h>

// After the headers: calls to the functions they declare go through the library
// opened on first use.
#include "platform/canvas/cairo_library.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvex {

namespace {

// Clip regions are kept as far as this many pixels of the device reach (a path made a clip
// is scanned over at most this size).
constexpr int32_t kReferenceLimit = 2048;

// The canvas that keeps the drawing state and measures text: the device's resolution and size
// over a surface of a single pixel, so that making one costs no raster of the picture's size.
// The metafile canvas passes it only the calls that change its state.
class ReferenceCanvas final : public CairoCanvas {
public:
    // Only the 1x1 surface is allocated; the width and height handed to Caps are what the
    // reference reports as its device size.
    ReferenceCanvas(int32_t width, int32_t height, int32_t pixelsPerInchX, int32_t pixelsPerInchY)
        : CairoCanvas(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1),
                      Caps(width, height, pixelsPerInchX, pixelsPerInchY)) {}

private:
    // Fills in only the size and resolution; every other field of TDeviceCaps keeps its default.
    static TDeviceCaps Caps(int32_t width, int32_t height, int32_t pixelsPerInchX,
                            int32_t pixelsPerInchY) {
        TDeviceCaps caps;
        caps.Width = width;
        caps.Height = height;
        caps.PixelsPerInchX = pixelsPerInchX;
        caps.PixelsPerInchY = pixelsPerInchY;
        return caps;
    }
};

// Field-by-field conversions from canvas types to their EMF counterparts; the overloads below do
// the same for rectangles and transforms.
EmfPoint E(const TPoint& p) {
    return EmfPoint{p.X, p.Y};
}

EmfRect E(const TRect& r) {
    return EmfRect{r.Left, r.Top, r.Right, r.Bottom};
}

EmfXForm E(const TXForm& x) {
    return EmfXForm{x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy};
}

// The counts are summed in 64 bits, so large counts cannot wrap around. For example, counts {3, 2}
// need exactly 5 points. Empty counts with an empty point list pass.
void CheckCounts(std::span<const TPoint> points, std::span<const uint32_t> counts) {
    uint64_t total = 0;
    for (uint32_t c : counts)
        total += c;
    if (total != points.size())
        throw EKorvexError("Metadatei: die Teilzahlen passen nicht zur Punktzahl");
}

// True only if every coordinate fits in a signed 16-bit value. An empty span is also true, so an
// empty poly record takes the 16-bit type.
bool Fits16(std::span<const TPoint> points) {
    return std::all_of(points.begin(), points.end(), [](const TPoint& p) {
        return p.X >= -32768 && p.X <= 32767 && p.Y >= -32768 && p.Y <= 32767;
    });
}

EmfLogFont ToEmfFont(const TLogFont& f) {
    EmfLogFont font;
    font.Height = f.Height;
    font.Width = f.Width;
    font.Escapement = f.Escapement;
    font.Orientation = f.Orientation;
    font.Weight = f.Weight;
    font.Italic = f.Italic;
    font.Underline = f.Underline;
    font.StrikeOut = f.StrikeOut;
    font.CharSet = f.CharSet;
    font.OutPrecision = f.OutPrecision;
    font.ClipPrecision = f.ClipPrecision;
    font.Quality = f.Quality;
    font.PitchAndFamily = f.PitchAndFamily;
    // The face name is cut to 31 UTF-16 units, leaving room for the terminator in LOGFONT's
    // 32-unit face name field.
    font.FaceName = Utf8ToUtf16(f.FaceName).substr(0, 31);
    return font;
}

// A 32-bit bottom-up DIB of `pixels` (0xAARRGGBB, top row first); GDI ignores the fourth byte.
EmfDib MakeDib(int32_t width, int32_t height, const std::vector<uint32_t>& pixels) {
    // Info becomes a 40-byte BITMAPINFOHEADER made of ten little-endian words: size, width,
    // height, planes and bit count packed into one word, compression, image size, then four zero
    // words.
    EmfDib dib;
    // Appends x as four bytes, lowest first.
    auto u32 = [](std::vector<uint8_t>& v, uint32_t x) {
        for (int i = 0; i < 4; ++i)
            v.push_back(uint8_t(x >> (8 * i)));
    };
    u32(dib.Info, 40);
    u32(dib.Info, uint32_t(width));
    // A positive height marks the DIB as bottom-up, which is why the rows below are written last
    // row first.
    u32(dib.Info, uint32_t(height));
    u32(dib.Info, 1 | (32 << 16)); // planes, bits per pixel
    u32(dib.Info, 0);              // BI_RGB
    // The image size is width × height × 4 bytes; a 3×2 image gives 24.
    u32(dib.Info, uint32_t(width) * uint32_t(height) * 4);
    for (int i = 0; i < 4; ++i)
        u32(dib.Info, 0);
    dib.Bits.reserve(size_t(width) * size_t(height) * 4);
    // The alpha byte is masked off, so each pixel lands in memory as B, G, R, 0.
    for (int32_t y = height - 1; y >= 0; --y)
        for (int32_t x = 0; x < width; ++x)
            u32(dib.Bits, pixels[size_t(y) * size_t(width) + size_t(x)] & 0x00FFFFFF);
    return dib;
}

// Un-premultiplies a source pixel to the opaque colour GDI would blit (0x00RRGGBB).
uint32_t OpaquePixel(uint32_t argb) {
    // Fully opaque pixels need no division. Alpha 0 is also returned as is, which avoids dividing
    // by zero.
    uint32_t a = argb >> 24;
    if (a == 0xFF || a == 0)
        return argb & 0x00FFFFFF;
    // Divides by alpha with rounding and clamps at 255. For a = 128 and c = 64: (64·255 + 64) /
    // 128 = 128.
    auto un = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
    return (un((argb >> 16) & 0xFF) << 16) | (un((argb >> 8) & 0xFF) << 8) | un(argb & 0xFF);
}

// Reorders a COLORREF into 0x00RRGGBB; for example, RGB(1, 2, 3) becomes 0x010203.
uint32_t ColorRefToPixel(TColorRef c) {
    return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}

} // namespace

// The writer's reference device is 20 inches at the given resolution. At 96 ppi that is 1920 ×
// 1920 pixels over 508 × 508 mm.
MetafileCanvas::MetafileCanvas(int32_t width, int32_t height, int32_t pixelsPerInchX,
                               int32_t pixelsPerInchY, std::u16string description)
    : FWriter(EmfSize{pixelsPerInchX * 20, pixelsPerInchY * 20}, EmfSize{508, 508},
              std::move(description)) {
    // Every size and resolution must be positive, and each resolution at most 100000; anything
    // else throws.
    if (width <= 0 || height <= 0 || pixelsPerInchX <= 0 || pixelsPerInchY <= 0 ||
        pixelsPerInchX > 100000 || pixelsPerInchY > 100000)
        throw EKorvexError("Metadatei: ungültige Größe oder Auflösung");
    FCaps.PixelsPerInchX = pixelsPerInchX;
    FCaps.PixelsPerInchY = pixelsPerInchY;
    FCaps.Width = width;
    FCaps.Height = height;
    // Each side of the reference is capped at kReferenceLimit. A 5000 × 3000 canvas gets a 2048 ×
    // 2048 reference, but its scale stays the same.
    FReference = std::make_unique<ReferenceCanvas>(std::min(width, kReferenceLimit),
                                                   std::min(height, kReferenceLimit),
                                                   pixelsPerInchX, pixelsPerInchY);
    // The reference device is 20 inches (508 mm) wide and high at the given resolution; the
    // frame is the canvas size in hundredths of a millimetre, the bounds its pixels.
    FWriter.SetBounds(EmfRect{0, 0, width - 1, height - 1});
    // Each side is its pixel count divided by the resolution (inches), times kMicronsPerInch / 10,
    // giving hundredths of a millimetre.
    FWriter.SetFrame(EmfRect{0, 0, RoundToInt32(width * kMicronsPerInch / 10 / pixelsPerInchX),
                             RoundToInt32(height * kMicronsPerInch / 10 / pixelsPerInchY)});
    // The slots stay 0 here, so the first SyncObjects creates and selects all three objects even
    // though their values already match.
    FSelected.Pen = FReference->Pen();
    FSelected.Brush = FReference->Brush();
    FSelected.Font = FReference->Font();
}

MetafileCanvas::~MetafileCanvas() = default;

void MetafileCanvas::CheckOpen() const {
    if (FFinished)
        throw EKorvexError("Metadatei: Zeichnen nach dem Abschluss der Metadatei");
}

// Runs a call on the reference for its effect on the state alone (the current position). While a
// path is being built the call adds to it, as it should; otherwise it runs inside a path bracket
// that is thrown away, so that nothing is painted. A path ended and not yet used must survive the
// call: then it paints the reference's single pixel instead.
template <typename F> void MetafileCanvas::Track(F&& call) {
    if (FPath != TPathState::None) {
        call();
        return;
    }
    FReference->BeginPath();
    try {
        call();
    } catch (...) {
        FReference->AbortPath();
        throw;
    }
    FReference->AbortPath();
}

std::vector<uint8_t> MetafileCanvas::Finish() {
    CheckOpen();
    FFinished = true;
    return FWriter.Finish();
}

// Inclusive device pixels: an 800×600 canvas gives {0, 0, 799, 599}. Records whose bounds are not
// computed use this rectangle.
EmfRect MetafileCanvas::FullBounds() const {
    return EmfRect{0, 0, FCaps.Width - 1, FCaps.Height - 1};
}

// --- objects -----------------------------------------------------------------------------------

uint32_t MetafileCanvas::TakeSlot() {
    // Reuses the lowest freed index first. The scan skips index 0, which Release treats as "no
    // object".
    for (size_t i = 1; i < FSlotUsed.size(); ++i)
        if (!FSlotUsed[i]) {
            FSlotUsed[i] = true;
            return uint32_t(i);
        }
    // The slot table never grows past 0xFFFF entries; asking for one more throws.
    if (FSlotUsed.size() >= 0xFFFF)
        throw EKorvexError("Metadatei: zu viele Objekte");
    FSlotUsed.push_back(true);
    return uint32_t(FSlotUsed.size() - 1);
}

// A slot is still needed if the current selection or any saved one names it, because a later
// RESTOREDC in the player reselects the saved objects.
bool MetafileCanvas::SlotInUse(uint32_t slot) const {
    auto uses = [slot](const Selected& s) {
        return s.PenSlot == slot || s.BrushSlot == slot || s.FontSlot == slot;
    };
    return uses(FSelected) || std::any_of(FSavedSelections.begin(), FSavedSelections.end(), uses);
}

// An object still named by some selection is kept. It is deleted later, when a RestoreDC pops the
// selections that name it.
void MetafileCanvas::Release(uint32_t slot) {
    if (slot == 0 || SlotInUse(slot))
        return;
    Emit(emr::DELETEOBJECT, EmfValueRecord{slot});
    FSlotUsed[slot] = false;
}

// Called before every drawing record. It emits create and select records only for objects that
// differ from what the metafile last selected.
void MetafileCanvas::SyncObjects() {
    CheckOpen();
    const TLogPen& pen = FReference->Pen();
    // Slot 0 means nothing has been selected yet. Otherwise the whole logical pen is compared.
    if (FSelected.PenSlot == 0 || !(pen == FSelected.Pen)) {
        // The new slot is taken while the old one is still marked used, so the two never share an
        // index.
        uint32_t slot = TakeSlot();
        // Only cosmetic pens without user styles fit the plain CREATEPEN record. Geometric and
        // user-styled pens go through EXTCREATEPEN.
        if (pen.UserStyle.empty() && (pen.Style & PS_TYPE_MASK) == PS_COSMETIC &&
            (pen.Style & PS_STYLE_MASK) != PS_USERSTYLE) {
            Emit(emr::CREATEPEN, EmfCreatePenRecord{slot, pen.Style, pen.Width, pen.Color});
        } else {
            EmfExtCreatePenRecord r;
            r.Index = slot;
            r.PenStyle = pen.Style;
            // A negative width is written as 0 because the field is unsigned.
            r.Width = uint32_t(std::max(pen.Width, 0));
            r.BrushStyle = (pen.Style & PS_STYLE_MASK) == PS_NULL ? BS_NULL : BS_SOLID;
            r.Color = pen.Color;
            r.StyleEntries = pen.UserStyle;
            Emit(emr::EXTCREATEPEN, std::move(r));
        }
        // The new object is selected before the old one is released, so a DELETEOBJECT never
        // targets the object that is currently selected.
        Emit(emr::SELECTOBJECT, EmfValueRecord{slot});
        uint32_t old = FSelected.PenSlot;
        FSelected.PenSlot = slot;
        FSelected.Pen = pen;
        Release(old);
    }
    const TLogBrush& brush = FReference->Brush();
    if (FSelected.BrushSlot == 0 || !(brush == FSelected.Brush)) {
        uint32_t slot = TakeSlot();
        // A pattern style counts only if it carries a non-empty pattern. Otherwise it falls to the
        // branch below.
        bool patterned = (brush.Style == BS_PATTERN || brush.Style == BS_DIBPATTERN ||
                          brush.Style == BS_DIBPATTERNPT) &&
                         brush.Pattern && !brush.Pattern->Empty();
        if (patterned) {
            // A packed 24-bit DIB: its 40-byte header (no colour table), then the bits.
            std::vector<uint8_t> packed = EncodeDIB(*brush.Pattern, TDIBFormat::df24Bit);
            EmfCreateDibPatternBrushRecord r;
            r.Index = slot;
            r.Usage = 0; // DIB_RGB_COLORS
            r.Dib.Info.assign(packed.begin(), packed.begin() + 40);
            r.Dib.Bits.assign(packed.begin() + 40, packed.end());
            Emit(emr::CREATEDIBPATTERNBRUSHPT, std::move(r));
        } else {
            // Any other style becomes solid in brush.Color. For example, a BS_PATTERN brush with
            // an empty pattern is written as BS_SOLID.
            uint32_t style =
                brush.Style == BS_NULL || brush.Style == BS_HATCHED ? brush.Style : BS_SOLID;
            Emit(emr::CREATEBRUSHINDIRECT,
                 EmfCreateBrushRecord{slot, style, brush.Color, brush.Hatch});
        }
        Emit(emr::SELECTOBJECT, EmfValueRecord{slot});
        uint32_t old = FSelected.BrushSlot;
        FSelected.BrushSlot = slot;
        FSelected.Brush = brush;
        Release(old);
    }
    const TLogFont& font = FReference->Font();
    // Fonts follow the same create, select, release order as pens and brushes.
    if (FSelected.FontSlot == 0 || !(font == FSelected.Font)) {
        uint32_t slot = TakeSlot();
        Emit(emr::EXTCREATEFONTINDIRECTW, EmfCreateFontRecord{slot, ToEmfFont(font)});
        Emit(emr::SELECTOBJECT, EmfValueRecord{slot});
        uint32_t old = FSelected.FontSlot;
        FSelected.FontSlot = slot;
        FSelected.Font = font;
        Release(old);
    }
}

// --- state -------------------------------------------------------------------------------------

int32_t MetafileCanvas::SaveDC() {
    // The reference is saved first and its depth is returned. The selection is pushed so RestoreDC
    // knows which slots the player will reselect.
    CheckOpen();
    int32_t depth = FReference->SaveDC();
    Emit(emr::SAVEDC, EmfBareRecord{});
    FSavedSelections.push_back(FSelected);
    return depth;
}

bool MetafileCanvas::RestoreDC(int32_t savedDC) {
    CheckOpen();
    int32_t depth = int32_t(FSavedSelections.size());
    // A negative savedDC counts levels back from the top. A positive one names an absolute depth:
    // with three saves, savedDC 2 gives 3 − 2 + 1 = 2 levels, leaving depth 1.
    int64_t levels = savedDC < 0 ? -int64_t(savedDC) : int64_t(depth) - savedDC + 1;
    // Invalid values return false without emitting anything. The reference is restored last, so a
    // rejected value leaves it untouched.
    if (savedDC == 0 || levels <= 0 || levels > depth || !FReference->RestoreDC(savedDC))
        return false;
    // The record always carries the relative (negative) form, whatever form the caller used.
    Emit(emr::RESTOREDC, EmfValueRecord{uint32_t(-int32_t(levels))});
    Selected current = FSelected;
    // After the restore, the selection in force is the one pushed by the SaveDC at the target
    // level.
    FSelected = FSavedSelections[size_t(depth - levels)];
    // The popped entries, plus the selection that was current, are offered to Release. Release
    // deletes only slots that neither the restored selection nor the remaining stack still uses.
    std::vector<Selected> popped(FSavedSelections.begin() + (depth - levels),
                                 FSavedSelections.end());
    FSavedSelections.resize(size_t(depth - levels));
    popped.push_back(current);
    for (const auto& s : popped) {
        Release(s.PenSlot);
        Release(s.BrushSlot);
        Release(s.FontSlot);
    }
    return true;
}

// Pen, brush and font changes reach only the reference. Their records are written lazily by
// SyncObjects when something is drawn.
void MetafileCanvas::SetPen(const TLogPen& pen) {
    FReference->SetPen(pen);
}
const TLogPen& MetafileCanvas::Pen() const {
    return FReference->Pen();
}
void MetafileCanvas::SetBrush(const TLogBrush& brush) {
    FReference->SetBrush(brush);
}
const TLogBrush& MetafileCanvas::Brush() const {
    return FReference->Brush();
}
void MetafileCanvas::SetFont(const TLogFont& font) {
    FReference->SetFont(font);
}
const TLogFont& MetafileCanvas::Font() const {
    return FReference->Font();
}

// Each setter from here on updates the reference before emitting, so a value the reference rejects
// by throwing is never recorded.
void MetafileCanvas::SetBkMode(int32_t mode) {
    FReference->SetBkMode(mode);
    Emit(emr::SETBKMODE, EmfValueRecord{uint32_t(mode)});
}
int32_t MetafileCanvas::BkMode() const {
    return FReference->BkMode();
}
void MetafileCanvas::SetBkColor(TColorRef color) {
    FReference->SetBkColor(color);
    Emit(emr::SETBKCOLOR, EmfValueRecord{color});
}
TColorRef MetafileCanvas::BkColor() const {
    return FReference->BkColor();
}
void MetafileCanvas::SetTextColor(TColorRef color) {
    FReference->SetTextColor(color);
    Emit(emr::SETTEXTCOLOR, EmfValueRecord{color});
}
TColorRef MetafileCanvas::TextColor() const {
    return FReference->TextColor();
}
void MetafileCanvas::SetROP2(int32_t mode) {
    FReference->SetROP2(mode);
    Emit(emr::SETROP2, EmfValueRecord{uint32_t(mode)});
}
int32_t MetafileCanvas::ROP2() const {
    return FReference->ROP2();
}
void MetafileCanvas::SetPolyFillMode(int32_t mode) {
    FReference->SetPolyFillMode(mode);
    Emit(emr::SETPOLYFILLMODE, EmfValueRecord{uint32_t(mode)});
}
int32_t MetafileCanvas::PolyFillMode() const {
    return FReference->PolyFillMode();
}
void MetafileCanvas::SetStretchBltMode(int32_t mode) {
    FReference->SetStretchBltMode(mode);
    Emit(emr::SETSTRETCHBLTMODE, EmfValueRecord{uint32_t(mode)});
}
int32_t MetafileCanvas::StretchBltMode() const {
    return FReference->StretchBltMode();
}
void MetafileCanvas::SetArcDirection(int32_t direction) {
    FReference->SetArcDirection(direction);
    Emit(emr::SETARCDIRECTION, EmfValueRecord{uint32_t(direction)});
}
int32_t MetafileCanvas::ArcDirection() const {
    return FReference->ArcDirection();
}
void MetafileCanvas::SetMiterLimit(float limit) {
    // Kept for the reference only: the player has no use for it.
    FReference->SetMiterLimit(limit);
}
void MetafileCanvas::SetBrushOrg(int32_t x, int32_t y) {
    FReference->SetBrushOrg(x, y);
    Emit(emr::SETBRUSHORGEX, EmfPointRecord{{x, y}});
}
TPoint MetafileCanvas::BrushOrg() const {
    return FReference->BrushOrg();
}
void MetafileCanvas::SetTextAlign(uint32_t flags) {
    FReference->SetTextAlign(flags);
    Emit(emr::SETTEXTALIGN, EmfValueRecord{flags});
}
uint32_t MetafileCanvas::TextAlign() const {
    return FReference->TextAlign();
}
void MetafileCanvas::SetTextJustification(int32_t breakExtra, int32_t breakCount) {
    // EMF has no record for it: the text records carry their spacing arrays instead.
    FReference->SetTextJustification(breakExtra, breakCount);
}
// Affects only the reference's measurements; no record is written.
void MetafileCanvas::SetTextCharacterExtra(int32_t extra) {
    FReference->SetTextCharacterExtra(extra);
}
// No record of its own; EmitText copies the reference's graphics mode into each text record.
void MetafileCanvas::SetGraphicsMode(int32_t mode) {
    FReference->SetGraphicsMode(mode);
}
int32_t MetafileCanvas::GraphicsMode() const {
    return FReference->GraphicsMode();
}

void MetafileCanvas::SetMapMode(int32_t mode) {
    FReference->SetMapMode(mode);
    Emit(emr::SETMAPMODE, EmfValueRecord{uint32_t(mode)});
}
int32_t MetafileCanvas::MapMode() const {
    return FReference->MapMode();
}
// The returned previous value comes from the reference.
TPoint MetafileCanvas::SetWindowOrg(int32_t x, int32_t y) {
    TPoint old = FReference->SetWindowOrg(x, y);
    Emit(emr::SETWINDOWORGEX, EmfPointRecord{{x, y}});
    return old;
}
TSize MetafileCanvas::SetWindowExt(int32_t cx, int32_t cy) {
    TSize old = FReference->SetWindowExt(cx, cy);
    // The extent is carried in a point record, cx as x and cy as y.
    Emit(emr::SETWINDOWEXTEX, EmfPointRecord{{cx, cy}});
    return old;
}
TPoint MetafileCanvas::SetViewportOrg(int32_t x, int32_t y) {
    TPoint old = FReference->SetViewportOrg(x, y);
    Emit(emr::SETVIEWPORTORGEX, EmfPointRecord{{x, y}});
    return old;
}
TSize MetafileCanvas::SetViewportExt(int32_t cx, int32_t cy) {
    TSize old = FReference->SetViewportExt(cx, cy);
    Emit(emr::SETVIEWPORTEXTEX, EmfPointRecord{{cx, cy}});
    return old;
}
TPoint MetafileCanvas::WindowOrg() const {
    return FReference->WindowOrg();
}
TSize MetafileCanvas::WindowExt() const {
    return FReference->WindowExt();
}
TPoint MetafileCanvas::ViewportOrg() const {
    return FReference->ViewportOrg();
}
TSize MetafileCanvas::ViewportExt() const {
    return FReference->ViewportExt();
}
// The record for SetWorldTransform carries mode 0; ModifyWorldTransform passes its caller's mode
// instead.
void MetafileCanvas::SetWorldTransform(const TXForm& xform) {
    FReference->SetWorldTransform(xform);
    Emit(emr::SETWORLDTRANSFORM, EmfXFormRecord{E(xform), 0});
}
void MetafileCanvas::ModifyWorldTransform(const TXForm& xform, int32_t mode) {
    FReference->ModifyWorldTransform(xform, mode);
    Emit(emr::MODIFYWORLDTRANSFORM, EmfXFormRecord{E(xform), uint32_t(mode)});
}
TXForm MetafileCanvas::WorldTransform() const {
    return FReference->WorldTransform();
}
// Conversions use the reference's mapping and transform, which mirror every recorded change.
TPoint MetafileCanvas::LogicalToDevice(TPoint p) const {
    return FReference->LogicalToDevice(p);
}
TPoint MetafileCanvas::DeviceToLogical(TPoint p) const {
    return FReference->DeviceToLogical(p);
}

// --- lines and shapes --------------------------------------------------------------------------

void MetafileCanvas::EmitPoly(uint32_t type32, uint32_t type16, std::span<const TPoint> points) {
    // The points are converted one by one; their coordinates are not clipped or scaled.
    SyncObjects();
    EmfPolyRecord r;
    r.Points.reserve(points.size());
    for (const auto& p : points)
        r.Points.push_back(E(p));
    // For example, {(10, 20), (40000, 0)} takes the 32-bit type because 40000 exceeds 32767.
    Emit(Fits16(points) ? type16 : type32, std::move(r));
}

void MetafileCanvas::EmitPolyPoly(uint32_t type32, uint32_t type16, std::span<const TPoint> points,
                                  std::span<const uint32_t> counts) {
    // The counts are checked before SyncObjects, so a mismatch throws before any object record is
    // written.
    CheckCounts(points, counts);
    SyncObjects();
    EmfPolyPolyRecord r;
    r.Counts.assign(counts.begin(), counts.end());
    for (const auto& p : points)
        r.Points.push_back(E(p));
    Emit(Fits16(points) ? type16 : type32, std::move(r));
}

// A move paints nothing, so the reference can run it even outside a path.
void MetafileCanvas::MoveTo(int32_t x, int32_t y) {
    FReference->MoveTo(x, y);
    Emit(emr::MOVETOEX, EmfPointRecord{{x, y}});
}
TPoint MetafileCanvas::CurrentPosition() const {
    return FReference->CurrentPosition();
}
void MetafileCanvas::LineTo(int32_t x, int32_t y) {
    // Outside a path, the reference only needs the new current position, so it moves instead of
    // drawing.
    if (FPath == TPathState::Open)
        FReference->LineTo(x, y);
    else
        FReference->MoveTo(x, y);
    SyncObjects();
    Emit(emr::LINETO, EmfPointRecord{{x, y}});
}
// Polyline does not change the current position, so outside a path the reference is left alone.
void MetafileCanvas::Polyline(std::span<const TPoint> points) {
    if (FPath == TPathState::Open)
        FReference->Polyline(points);
    EmitPoly(emr::POLYLINE, emr::POLYLINE16, points);
}
// The last point becomes the current position; an empty span leaves it where it was.
void MetafileCanvas::PolylineTo(std::span<const TPoint> points) {
    if (FPath == TPathState::Open)
        FReference->PolylineTo(points);
    else if (!points.empty())
        FReference->MoveTo(points.back().X, points.back().Y);
    EmitPoly(emr::POLYLINETO, emr::POLYLINETO16, points);
}
void MetafileCanvas::PolyPolyline(std::span<const TPoint> points,
                                  std::span<const uint32_t> counts) {
    if (FPath == TPathState::Open)
        FReference->PolyPolyline(points, counts);
    EmitPolyPoly(emr::POLYPOLYLINE, emr::POLYPOLYLINE16, points, counts);
}
void MetafileCanvas::PolyBezier(std::span<const TPoint> points) {
    if (FPath == TPathState::Open)
        FReference->PolyBezier(points);
    EmitPoly(emr::POLYBEZIER, emr::POLYBEZIER16, points);
}
void MetafileCanvas::PolyBezierTo(std::span<const TPoint> points) {
    if (FPath == TPathState::Open)
        FReference->PolyBezierTo(points);
    else if (points.size() >= 3 && points.size() % 3 == 0)
        FReference->MoveTo(points.back().X, points.back().Y);
    EmitPoly(emr::POLYBEZIERTO, emr::POLYBEZIERTO16, points);
}
// Closed shapes do not move the current position, so only an open path needs the reference call.
void MetafileCanvas::Polygon(std::span<const TPoint> points) {
    if (FPath == TPathState::Open)
        FReference->Polygon(points);
    EmitPoly(emr::POLYGON, emr::POLYGON16, points);
}
void MetafileCanvas::PolyPolygon(std::span<const TPoint> points, std::span<const uint32_t> counts) {
    if (FPath == TPathState::Open)
        FReference->PolyPolygon(points, counts);
    EmitPolyPoly(emr::POLYPOLYGON, emr::POLYPOLYGON16, points, counts);
}
void MetafileCanvas::Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (FPath == TPathState::Open)
        FReference->Rectangle(left, top, right, bottom);
    SyncObjects();
    Emit(emr::RECTANGLE, EmfRectRecord{{left, top, right, bottom}});
}
void MetafileCanvas::RoundRect(int32_t left, int32_t top, int32_t right, int32_t bottom,
                               int32_t cornerWidth, int32_t cornerHeight) {
    if (FPath == TPathState::Open)
        FReference->RoundRect(left, top, right, bottom, cornerWidth, cornerHeight);
    SyncObjects();
    Emit(emr::ROUNDRECT,
         EmfRoundRectRecord{{left, top, right, bottom}, {cornerWidth, cornerHeight}});
}
void MetafileCanvas::Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (FPath == TPathState::Open)
        FReference->Ellipse(left, top, right, bottom);
    SyncObjects();
    Emit(emr::ELLIPSE, EmfRectRecord{{left, top, right, bottom}});
}
// Shared by Arc, ArcTo, Chord and Pie, which differ only in record type.
void MetafileCanvas::EmitArc(uint32_t type, int32_t left, int32_t top, int32_t right,
                             int32_t bottom, int32_t xStart, int32_t yStart, int32_t xEnd,
                             int32_t yEnd) {
    SyncObjects();
    Emit(type, EmfArcRecord{{left, top, right, bottom}, {xStart, yStart}, {xEnd, yEnd}});
}
void MetafileCanvas::Arc(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart,
                         int32_t yStart, int32_t xEnd, int32_t yEnd) {
    if (FPath == TPathState::Open)
        FReference->Arc(left, top, right, bottom, xStart, yStart, xEnd, yEnd);
    EmitArc(emr::ARC, left, top, right, bottom, xStart, yStart, xEnd, yEnd);
}
void MetafileCanvas::ArcTo(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart,
                           int32_t yStart, int32_t xEnd, int32_t yEnd) {
    // The end of the arc, and so the new current position, depends on the reference's geometry.
    // The call therefore goes through Track rather than a plain move.
    Track([&] { FReference->ArcTo(left, top, right, bottom, xStart, yStart, xEnd, yEnd); });
    EmitArc(emr::ARCTO, left, top, right, bottom, xStart, yStart, xEnd, yEnd);
}
void MetafileCanvas::Chord(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart,
                           int32_t yStart, int32_t xEnd, int32_t yEnd) {
    if (FPath == TPathState::Open)
        FReference->Chord(left, top, right, bottom, xStart, yStart, xEnd, yEnd);
    EmitArc(emr::CHORD, left, top, right, bottom, xStart, yStart, xEnd, yEnd);
}
void MetafileCanvas::Pie(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart,
                         int32_t yStart, int32_t xEnd, int32_t yEnd) {
    if (FPath == TPathState::Open)
        FReference->Pie(left, top, right, bottom, xStart, yStart, xEnd, yEnd);
    EmitArc(emr::PIE, left, top, right, bottom, xStart, yStart, xEnd, yEnd);
}
void MetafileCanvas::AngleArc(int32_t x, int32_t y, uint32_t radius, float startAngle,
                              float sweepAngle) {
    // AngleArc also moves the current position to a computed point, so it too runs through Track.
    Track([&] { FReference->AngleArc(x, y, radius, startAngle, sweepAngle); });
    SyncObjects();
    Emit(emr::ANGLEARC, EmfAngleArcRecord{{x, y}, radius, startAngle, sweepAngle});
}

void MetafileCanvas::FillRect(const TRect& rect) {
    // GDI records a FillRect as a pattern blit with the brush selected.
    SyncObjects();
    EmfBltRecord r;
    r.Bounds = FullBounds();
    // Dest holds x, y, width and height. For example, {10, 20, 50, 60} becomes {10, 20, 40, 40}.
    r.Dest = EmfRect{rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top};
    r.Rop = PATCOPY;
    r.SrcSize = EmfSize{r.Dest.Right, r.Dest.Bottom};
    Emit(emr::BITBLT, std::move(r));
}

void MetafileCanvas::FillRect(const TRect& rect, const TLogBrush& brush) {
    // SyncObjects inside FillRect records the temporary brush as selected. After the reference
    // gets the saved brush back, the next SyncObjects sees the mismatch and reselects it.
    TLogBrush saved = FReference->Brush();
    FReference->SetBrush(brush);
    FillRect(rect);
    FReference->SetBrush(saved);
}

void MetafileCanvas::SetPixel(int32_t x, int32_t y, TColorRef color) {
    // For example, RGB(255, 0, 0) becomes the single pixel 0xFF0000, copied with SRCCOPY.
    EmitBitmap(TRect{x, y, x + 1, y + 1}, 1, 1, {ColorRefToPixel(color)}, SRCCOPY);
}

// --- paths -------------------------------------------------------------------------------------

void MetafileCanvas::BeginPath() {
    FReference->BeginPath();
    // The state must become Open here so that shape calls also feed the reference's path.
    FPath = TPathState::Open;
    Emit(emr::BEGINPATH, EmfBareRecord{});
}
void MetafileCanvas::EndPath() {
    FReference->EndPath();
    // Only an open path becomes Closed. EndPath without BeginPath leaves the state at None.
    if (FPath == TPathState::Open)
        FPath = TPathState::Closed;
    Emit(emr::ENDPATH, EmfBareRecord{});
}
void MetafileCanvas::AbortPath() {
    FReference->AbortPath();
    FPath = TPathState::None;
    Emit(emr::ABORTPATH, EmfBareRecord{});
}
void MetafileCanvas::CloseFigure() {
    FReference->CloseFigure();
    Emit(emr::CLOSEFIGURE, EmfBareRecord{});
}
// A path is used up by the call that strokes, fills or clips with it; the reference need not
// paint it.
void MetafileCanvas::UsePath() {
    // Only a closed path is dropped. A path still open, such as one stroked before EndPath, is
    // left as it is.
    if (FPath != TPathState::Closed)
        return;
    // Dropping the closed path from the reference stops Track from painting over it.
    FReference->AbortPath();
    FPath = TPathState::None;
}
void MetafileCanvas::StrokePath() {
    UsePath();
    SyncObjects();
    // The record's bounds are the whole canvas, because the path's extent is not measured.
    Emit(emr::STROKEPATH, EmfRectRecord{FullBounds()});
}
void MetafileCanvas::FillPath() {
    UsePath();
    SyncObjects();
    Emit(emr::FILLPATH, EmfRectRecord{FullBounds()});
}
void MetafileCanvas::StrokeAndFillPath() {
    UsePath();
    SyncObjects();
    Emit(emr::STROKEANDFILLPATH, EmfRectRecord{FullBounds()});
}
void MetafileCanvas::SelectClipPath(int32_t mode) {
    // The reference makes the same clip, and the closed path is consumed by it.
    FReference->SelectClipPath(mode);
    if (FPath == TPathState::Closed)
        FPath = TPathState::None;
    Emit(emr::SELECTCLIPPATH, EmfValueRecord{uint32_t(mode)});
}

// --- clipping ----------------------------------------------------------------------------------

void MetafileCanvas::IntersectClipRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // Clip calls go to the reference too, so its ClipRegion answers match what the player will
    // see.
    FReference->IntersectClipRect(left, top, right, bottom);
    Emit(emr::INTERSECTCLIPRECT, EmfRectRecord{{left, top, right, bottom}});
}
void MetafileCanvas::ExcludeClipRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    FReference->ExcludeClipRect(left, top, right, bottom);
    Emit(emr::EXCLUDECLIPRECT, EmfRectRecord{{left, top, right, bottom}});
}
void MetafileCanvas::SelectClipRegion(const TRegion* region, int32_t mode) {
    FReference->SelectClipRegion(region, mode);
    EmfClipRegionRecord r;
    r.Mode = uint32_t(mode);
    // A null region emits a record with no rectangles, carrying only the mode.
    if (region != nullptr) {
        for (const auto& rect : region->Rects())
            r.Rects.push_back(E(rect));
        if (r.Rects.empty()) {
            // An empty region clips everything away: a zero-sized rectangle says so.
            r.Rects.push_back(EmfRect{0, 0, 0, 0});
        }
    }
    Emit(emr::EXTSELECTCLIPRGN, std::move(r));
}
void MetafileCanvas::OffsetClipRegion(int32_t dx, int32_t dy) {
    FReference->OffsetClipRegion(dx, dy);
    // The record's offset is in logical units.
    TPoint o = FReference->DeviceToLogical(TPoint{0, 0});
    TPoint p = FReference->DeviceToLogical(TPoint{dx, dy});
    Emit(emr::OFFSETCLIPRGN, EmfPointRecord{{p.X - o.X, p.Y - o.Y}});
}
bool MetafileCanvas::ClipRegion(TRegion& region) const {
    return FReference->ClipRegion(region);
}

// --- text --------------------------------------------------------------------------------------

TTextMetric MetafileCanvas::GetTextMetrics() {
    // All text metrics and extents come from the reference, which has the recorded font selected.
    return FReference->GetTextMetrics();
}
std::vector<int32_t> MetafileCanvas::GetCharWidths(uint32_t first, uint32_t last) {
    return FReference->GetCharWidths(first, last);
}
TSize MetafileCanvas::GetTextExtent(std::string_view text) {
    return FReference->GetTextExtent(text);
}

void MetafileCanvas::EmitText(int32_t x, int32_t y, uint32_t options, const TRect* rect,
                              const std::u16string& text, std::span<const int32_t> dx) {
    SyncObjects();
    EmfTextRecord r;
    r.Bounds = FullBounds();
    r.GraphicsMode = uint32_t(FReference->GraphicsMode());
    r.Reference = EmfPoint{x, y};
    // The spacing array is kept only with one entry per character, so the flag for x/y pairs is
    // always cleared.
    r.Options = options & ~uint32_t(ETO_PDY);
    // Without a rectangle, the opaque and clipped flags have nothing to apply to, so they are
    // cleared.
    if (rect != nullptr)
        r.Rect = E(*rect);
    else
        r.Options &= ~uint32_t(ETO_OPAQUE | ETO_CLIPPED);
    r.Text = text;
    // A spacing array of any other length is dropped: 5 characters with 3 widths get no Dx.
    if (dx.size() == text.size())
        r.Dx.assign(dx.begin(), dx.end());
    Emit(emr::EXTTEXTOUTW, std::move(r));
}

void MetafileCanvas::TextOut(int32_t x, int32_t y, std::string_view text) {
    ExtTextOut(x, y, 0, nullptr, text, {});
}

void MetafileCanvas::ExtTextOut(int32_t x, int32_t y, uint32_t options, const TRect* rect,
                                std::string_view text, std::span<const int32_t> dx) {
    // The reference runs the text only if it adds to an open path, or if TA_UPDATECP means the
    // current position must advance.
    if (FPath == TPathState::Open || (FReference->TextAlign() & TA_UPDATECP))
        Track([&] { FReference->ExtTextOut(x, y, options, rect, text, dx); });
    EmitText(x, y, options, rect, Utf8ToUtf16(text), dx);
}

void MetafileCanvas::ExtTextOutGlyphs(int32_t x, int32_t y, uint32_t options, const TRect* rect,
                                      std::span<const uint16_t> glyphs,
                                      std::span<const int32_t> dx) {
    if (FPath == TPathState::Open || (FReference->TextAlign() & TA_UPDATECP))
        Track([&] { FReference->ExtTextOutGlyphs(x, y, options, rect, glyphs, dx); });
    // Glyph indices travel in the string field, marked by ETO_GLYPH_INDEX.
    EmitText(x, y, options | ETO_GLYPH_INDEX, rect, std::u16string(glyphs.begin(), glyphs.end()),
             dx);
}

// Lays out (and with `draw` writes) text with tabs; returns the width.
int32_t MetafileCanvas::TabbedRun(int32_t x, int32_t y, std::string_view text,
                                  std::span<const int32_t> tabStops, int32_t tabOrigin, bool draw) {
    // One tab stop means a regular interval. With none, the interval is 8 average character widths
    // (at least 8). With several, the list is searched instead.
    int32_t defaultStop = tabStops.size() == 1 ? tabStops[0] : 0;
    if (tabStops.empty())
        defaultStop = 8 * std::max(1, FReference->GetTextMetrics().tmAveCharWidth);
    int32_t position = x;
    size_t start = 0;
    while (true) {
        size_t tab = text.find('\t', start);
        std::string_view piece = text.substr(
            start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
        if (!piece.empty()) {
            if (draw)
                ExtTextOut(position, y, 0, nullptr, piece, {});
            position += FReference->GetTextExtent(piece).cx;
        }
        if (tab == std::string_view::npos)
            break;
        // With an interval of 64, origin 0 and position 70, the next stop is (70 / 64 + 1) · 64 =
        // 128.
        int32_t relative = position - tabOrigin;
        int32_t next = relative;
        if (defaultStop > 0) {
            next = (relative / defaultStop + 1) * defaultStop;
        } else {
            // The first stop beyond the position, by absolute value, is used. Past the last stop
            // the position stays where it is.
            auto stop = std::find_if(tabStops.begin(), tabStops.end(),
                                     [&](int32_t s) { return std::abs(s) > relative; });
            next = stop != tabStops.end() ? std::abs(*stop) : relative;
        }
        position = tabOrigin + next;
        start = tab + 1;
    }
    // Returns the width, not the end position.
    return position - x;
}

TSize MetafileCanvas::TabbedTextOut(int32_t x, int32_t y, std::string_view text,
                                    std::span<const int32_t> tabStops, int32_t tabOrigin) {
    int32_t width = TabbedRun(x, y, text, tabStops, tabOrigin, true);
    // The height is always one line of the current font, whatever the text.
    return TSize{width, FReference->GetTextMetrics().tmHeight};
}

TSize MetafileCanvas::GetTabbedTextExtent(std::string_view text,
                                          std::span<const int32_t> tabStops) {
    return FReference->GetTabbedTextExtent(text, tabStops);
}

int32_t MetafileCanvas::DrawText(std::string_view text, TRect& rect, uint32_t format) {
    // The layout is the reference canvas' own: it measures (DT_CALCRECT) on a copy of the
    // rectangle; the lines are then written as text records, one per line.
    TRect measured = rect;
    // Measuring happens on a copy, so the caller's rectangle changes only under DT_CALCRECT.
    int32_t height = FReference->DrawText(text, measured, format | DT_CALCRECT);
    if (format & DT_CALCRECT) {
        rect = measured;
        return height;
    }
    std::string source(text);
    // Each '&' is dropped and the character after it kept: "&File" becomes "File" and "&&" becomes
    // "&". A trailing '&' stays.
    if (!(format & DT_NOPREFIX)) {
        std::string stripped;
        for (size_t i = 0; i < source.size(); ++i) {
            if (source[i] == '&' && i + 1 < source.size())
                ++i;
            stripped.push_back(source[i]);
        }
        source = stripped;
    }
    TTextMetric tm = FReference->GetTextMetrics();
    int32_t lineHeight = tm.tmHeight + ((format & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
    std::vector<std::string> lines;
    auto width = [&](const std::string& s) {
        return (format & DT_EXPANDTABS) ? TabbedRun(0, 0, s, {}, 0, false)
                                        : FReference->GetTextExtent(s).cx;
    };
    auto addParagraph = [&](std::string paragraph) {
        // A paragraph is kept whole unless word breaking is on and it is wider than the rectangle.
        if (!(format & DT_WORDBREAK) || width(paragraph) <= rect.Width()) {
            lines.push_back(std::move(paragraph));
            return;
        }
        std::string line;
        size_t pos = 0;
        while (pos < paragraph.size()) {
            size_t end = paragraph.find(' ', pos);
            std::string word = paragraph.substr(pos, end == std::string::npos ? end : end - pos);
            std::string candidate = line.empty() ? word : line + " " + word;
            // A word wider than the rectangle on an empty line is still kept whole on that line.
            if (!line.empty() && width(candidate) > rect.Width()) {
                lines.push_back(line);
                line = word;
            } else {
                line = candidate;
            }
            pos = end == std::string::npos ? paragraph.size() : end + 1;
        }
        lines.push_back(line);
    };
    // A single line has its CR and LF characters removed rather than split on.
    if (format & DT_SINGLELINE) {
        std::string one;
        for (char ch : source)
            if (ch != '\r' && ch != '\n')
                one.push_back(ch);
        lines.push_back(one);
    } else {
        size_t start = 0;
        // The `<=` makes text ending in '\n' produce a final empty line, and makes empty text
        // produce one empty line.
        while (start <= source.size()) {
            size_t end = source.find('\n', start);
            std::string paragraph =
                source.substr(start, end == std::string::npos ? end : end - start);
            if (!paragraph.empty() && paragraph.back() == '\r')
                paragraph.pop_back();
            addParagraph(paragraph);
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    int32_t total = lineHeight * int32_t(lines.size());
    int32_t y = rect.Top;
    // Vertical alignment applies only to single-line text. Multi-line text always starts at the
    // top.
    if (format & DT_SINGLELINE) {
        if (format & DT_BOTTOM)
            y = rect.Bottom - lineHeight;
        else if (format & DT_VCENTER)
            y = rect.Top + (rect.Height() - lineHeight) / 2;
    }
    // The save brackets the alignment and clip changes; RestoreDC(-1) below undoes both in the
    // player and in the reference.
    SaveDC();
    SetTextAlign(TA_LEFT | TA_TOP);
    if (!(format & DT_NOCLIP))
        IntersectClipRect(rect.Left, rect.Top, rect.Right, rect.Bottom);
    for (const auto& line : lines) {
        int32_t w = width(line);
        int32_t x = rect.Left;
        if (format & DT_CENTER)
            x = rect.Left + (rect.Width() - w) / 2;
        else if (format & DT_RIGHT)
            x = rect.Right - w;
        // Empty lines write no record but still advance y.
        if (!line.empty()) {
            if (format & DT_EXPANDTABS)
                TabbedRun(x, y, line, {}, x, true);
            else
                ExtTextOut(x, y, 0, nullptr, line, {});
        }
        y += lineHeight;
    }
    RestoreDC(-1);
    // Returns one line height for single-line text and the sum of all line heights otherwise.
    return (format & DT_SINGLELINE) ? lineHeight : total;
}

// --- bitmaps -----------------------------------------------------------------------------------

void MetafileCanvas::EmitBitmap(const TRect& dest, int32_t width, int32_t height,
                                const std::vector<uint32_t>& pixels, uint32_t rop) {
    // No SyncObjects here; callers whose raster operation uses the brush sync beforehand.
    CheckOpen();
    EmfStretchDIBitsRecord r;
    r.Bounds = FullBounds();
    r.Dest = EmfPoint{dest.Left, dest.Top};
    r.Src = EmfPoint{0, 0};
    r.SrcSize = EmfSize{width, height};
    r.Usage = 0; // DIB_RGB_COLORS
    r.Rop = rop;
    r.DestSize = EmfSize{dest.Right - dest.Left, dest.Bottom - dest.Top};
    r.Dib = MakeDib(width, height, pixels);
    Emit(emr::STRETCHDIBITS, std::move(r));
}

void MetafileCanvas::StretchBlt(const TRect& dest, const TPixelView& source,
                                const TRect& sourceRect, uint32_t rop) {
    // A missing or malformed source is ignored silently, and nothing is written.
    if (!source.Pixels || source.Width <= 0 || source.Height <= 0 || source.Stride < source.Width)
        return;
    // The source rectangle is clamped to the image: {−5, 0, 20, 10} on a 16×8 source becomes {0,
    // 0, 16, 8}. The destination is not adjusted.
    TRect src{std::clamp(sourceRect.Left, 0, source.Width),
              std::clamp(sourceRect.Top, 0, source.Height),
              std::clamp(sourceRect.Right, 0, source.Width),
              std::clamp(sourceRect.Bottom, 0, source.Height)};
    if (src.IsEmpty())
        return;
    SyncObjects(); // pattern raster operations use the brush
    std::vector<uint32_t> pixels;
    pixels.reserve(size_t(src.Width()) * size_t(src.Height()));
    for (int32_t y = src.Top; y < src.Bottom; ++y)
        for (int32_t x = src.Left; x < src.Right; ++x)
            pixels.push_back(OpaquePixel(source.Pixels[size_t(y) * size_t(source.Stride) + x]));
    EmitBitmap(dest, src.Width(), src.Height(), pixels, rop);
}

// The same blit record as FillRect, but with the caller's raster operation.
void MetafileCanvas::PatBlt(const TRect& dest, uint32_t rop) {
    SyncObjects();
    EmfBltRecord r;
    r.Bounds = FullBounds();
    r.Dest = EmfRect{dest.Left, dest.Top, dest.Right - dest.Left, dest.Bottom - dest.Top};
    r.Rop = rop;
    r.SrcSize = EmfSize{r.Dest.Right, r.Dest.Bottom};
    Emit(emr::BITBLT, std::move(r));
}

void MetafileCanvas::TransparentBlt(const TRect& dest, const TPixelView& source,
                                    const TRect& sourceRect, TColorRef transparentColor) {
    if (!source.Pixels || source.Width <= 0 || source.Height <= 0 || source.Stride < source.Width)
        return;
    TRect src{std::clamp(sourceRect.Left, 0, source.Width),
              std::clamp(sourceRect.Top, 0, source.Height),
              std::clamp(sourceRect.Right, 0, source.Width),
              std::clamp(sourceRect.Bottom, 0, source.Height)};
    if (src.IsEmpty())
        return;
    // The masked blit in three raster operations: D ^ S, then AND the mask (white where
    // transparent), then ^ S again: transparent pixels keep D, the others become S.
    uint32_t key = ColorRefToPixel(transparentColor);
    std::vector<uint32_t> image, mask;
    for (int32_t y = src.Top; y < src.Bottom; ++y)
        for (int32_t x = src.Left; x < src.Right; ++x) {
            // The comparison with the key happens after un-premultiplying, so it is made on the
            // colour GDI would blit.
            uint32_t p = OpaquePixel(source.Pixels[size_t(y) * size_t(source.Stride) + x]);
            bool transparent = p == key;
            // With D = 0x112233, a transparent pixel gives D ^ 0 = D, then D & 0xFFFFFF = D, then
            // D ^ 0 = D. An opaque S = 0x445566 gives D ^ S, then AND 0 = 0, then 0 ^ S = S.
            image.push_back(transparent ? 0 : p);
            mask.push_back(transparent ? 0xFFFFFF : 0);
        }
    EmitBitmap(dest, src.Width(), src.Height(), image, SRCINVERT);
    EmitBitmap(dest, src.Width(), src.Height(), mask, SRCAND);
    EmitBitmap(dest, src.Width(), src.Height(), image, SRCINVERT);
}

void MetafileCanvas::GradientFill(const TRect& rect, TColorRef startColor, TColorRef endColor,
                                  uint32_t mode) {
    // A one-pixel strip with one colour per device pixel along the gradient, stretched over
    // the rectangle.
    TPoint a = FReference->LogicalToDevice(TPoint{rect.Left, rect.Top});
    TPoint b = FReference->LogicalToDevice(TPoint{rect.Right, rect.Bottom});
    bool vertical = mode == GRADIENT_FILL_RECT_V;
    // One colour per device pixel along the gradient, clamped to between 1 and 4096. A
    // 200-pixel-wide horizontal fill gets 200 colours.
    int32_t steps = std::clamp(std::abs(vertical ? b.Y - a.Y : b.X - a.X), 1, 4096);
    std::vector<uint32_t> strip;
    for (int32_t i = 0; i < steps; ++i) {
        auto mix = [&](uint8_t s, uint8_t e) {
            // Linear from start to end, reaching both ends. With 4 steps, red from 0 to 255 gives
            // 0, 85, 170, 255.
            return uint32_t(RoundToInt32(s + (double(e) - s) * i / std::max(1, steps - 1)));
        };
        strip.push_back(
            ColorRefToPixel(RGB(uint8_t(mix(GetRValue(startColor), GetRValue(endColor))),
                                uint8_t(mix(GetGValue(startColor), GetGValue(endColor))),
                                uint8_t(mix(GetBValue(startColor), GetBValue(endColor))))));
    }
    // The strip is one pixel thick across the gradient and is stretched over the logical
    // rectangle.
    EmitBitmap(rect, vertical ? 1 : steps, vertical ? steps : 1, strip, SRCCOPY);
}

} // namespace korvex
