// Text output of the cairo canvases: GDI's text alignment, spacing arrays, tabs and DrawText
// formatting over FontFace metrics, glyphs drawn through cairo-ft.

#include "platform/canvas/cairo_canvas.h"
#include "platform/canvas/text_engine.h"
#include "platform/core/units.h"

#include "platform/core/errors.h"
#include "platform/font/shaper.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

// After the headers: calls to the functions they declare go through the library
// opened on first use.
#include "platform/canvas/cairo_library.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <numbers>

namespace korvex {

// --- TextEngine ------------------------------------------------------------------------------

std::shared_ptr<const FontFace> TextEngine::Face(const TLogFont& deviceFont, int32_t resolution) {
    // A one-entry cache: the face of the previous call is returned again only when both the device
    // font and the resolution match it. Any other request replaces the entry with the result of
    // FontFace::Get.
    if (!FLastFace || resolution != FLastResolution || !(deviceFont == FLastFont)) {
        FLastFace = FontFace::Get(deviceFont, resolution);
        FLastFont = deviceFont;
        FLastResolution = resolution;
    }
    return FLastFace;
}

namespace {

// Process-wide store shared by all canvases and guarded by Lock. Faces is keyed by file path, face
// index and the synthetic bold and italic flags. Entries are never removed, so a cairo face handed
// out stays valid for the rest of the run. KeepAlive holds each font file whose bytes a cached
// FreeType face reads.
struct TCairoFaceCache {
    std::mutex Lock;
    FT_Library Library = nullptr;
    std::map<std::tuple<std::string, int, bool, bool>, cairo_font_face_t*> Faces;
    std::vector<std::shared_ptr<const TFontFile>> KeepAlive; // owners of the font bytes
};

// A function-local static, so the cache is built once, on first use, and C++ makes that
// initialisation thread-safe.
TCairoFaceCache& FaceCache() {
    static TCairoFaceCache cache;
    return cache;
}

// Only the address of this key matters: cairo uses it to find the FreeType face stored on a cairo
// face.
const cairo_user_data_key_t kFtFaceKey{};

// Destroy callback registered on each cairo face, so the FreeType face is freed when cairo
// releases the font face.
void DoneFace(void* face) {
    FT_Done_Face(static_cast<FT_Face>(face));
}

} // namespace

// Returns a cached face, or builds one under the lock: FreeType face from the font file's bytes in
// memory, cairo-ft face over it, synthetic bold and oblique as the location asks, then stored. The
// returned pointer belongs to the cache, and callers must not destroy it. On either failure it
// throws EKorvexError, and nothing is cached.
cairo_font_face_t* TextEngine::CairoFace(const FontFace& face) {
    TCairoFaceCache& cache = FaceCache();
    std::lock_guard<std::mutex> guard(cache.Lock);
    const auto key =
        std::make_tuple(face.File().Path(), face.File().FaceIndex(), face.Location().SyntheticBold,
                        face.Location().SyntheticItalic);
    if (auto it = cache.Faces.find(key); it != cache.Faces.end())
        return it->second;
    // The FreeType library is created on the first cache miss and then reused for every later
    // face.
    if (!cache.Library && FT_Init_FreeType(&cache.Library) != 0)
        throw EKorvexError("FreeType kann nicht gestartet werden");
    // The bytes FreeType reads must outlive the face: hold the shared font file for good.
    std::shared_ptr<const TFontFile> file =
        TFontFile::Open(face.File().Path(), face.File().FaceIndex());
    const std::span<const uint8_t> data = file->Data();
    FT_Face ftFace = nullptr;
    if (FT_New_Memory_Face(cache.Library, data.data(), FT_Long(data.size()), file->FaceIndex(),
                           &ftFace) != 0)
        throw EKorvexError("Schrift kann nicht geladen werden: " + face.File().Path());
    cairo_font_face_t* cairoFace = cairo_ft_font_face_create_for_ft_face(ftFace, 0);
    // Ties the FreeType face's lifetime to the cairo face through DoneFace, so FT_Done_Face runs
    // only after cairo has no more use for the face.
    cairo_font_face_set_user_data(cairoFace, &kFtFaceKey, ftFace, DoneFace);
    unsigned synthesize = 0;
    if (face.Location().SyntheticBold)
        synthesize |= CAIRO_FT_SYNTHESIZE_BOLD;
    if (face.Location().SyntheticItalic)
        synthesize |= CAIRO_FT_SYNTHESIZE_OBLIQUE;
    if (synthesize)
        cairo_ft_font_face_set_synthesize(cairoFace, synthesize);
    // The face and its file are stored together, so the bytes behind a cached face are kept for as
    // long as the face exists.
    cache.Faces.emplace(key, cairoFace);
    cache.KeepAlive.push_back(std::move(file));
    return cairoFace;
}

// --- helpers ---------------------------------------------------------------------------------

namespace {

using TChar = CairoCanvas::TChar;

// Collects glyph outlines (pixels, y downward, relative to the glyph origin) as path figures
// along a rotated baseline.
class TGlyphPathSink : public TOutlineSink {
public:
    // (dx, dy) is the unit baseline direction and (nx, ny) its downward normal. An outline point
    // (x, y) lands at origin + x·d + y·n. For example, with d = (0, -1) and n = (1, 0) (text
    // rising upward), the point (10, 0) goes to origin + (0, -10).
    TGlyphPathSink(CairoCanvas::TPathOps& ops, double dx, double dy, double nx, double ny)
        : FOps(ops), FDx(dx), FDy(dy), FNx(nx), FNy(ny) {}
    void SetOrigin(double x, double y) {
        FOriginX = x;
        FOriginY = y;
    }
    void MoveTo(double x, double y) override {
        Emit(CairoCanvas::TPathOp::Move, {x, y});
        FLastX = x;
        FLastY = y;
    }
    void LineTo(double x, double y) override {
        Emit(CairoCanvas::TPathOp::Line, {x, y});
        FLastX = x;
        FLastY = y;
    }
    // Degree elevation places both cubic controls two thirds of the way from each end point toward
    // the quadratic control. Start (0,0), control (3,0), end (3,3) give c1 = (2,0) and c2 = (3,1).
    // It uses FLastX/FLastY as the start point, so a MoveTo or drawing call must come first.
    void QuadTo(double cx, double cy, double x, double y) override {
        // The cubic with the same curve as the quadratic.
        CubicTo(FLastX + 2.0 / 3.0 * (cx - FLastX), FLastY + 2.0 / 3.0 * (cy - FLastY),
                x + 2.0 / 3.0 * (cx - x), y + 2.0 / 3.0 * (cy - y), x, y);
    }
    void CubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y) override {
        Emit(CairoCanvas::TPathOp::Curve, {c1x, c1y, c2x, c2y, x, y});
        FLastX = x;
        FLastY = y;
    }
    // Leaves FLastX/FLastY unchanged; a following figure starts with its own MoveTo.
    void ClosePath() override { FOps.push_back(CairoCanvas::TPathOp{CairoCanvas::TPathOp::Close}); }

private:
    // Maps the coordinate pairs in order into op.P. P slots past the given points keep their
    // defaults, and an odd trailing value is ignored.
    void Emit(CairoCanvas::TPathOp::Kind kind, std::initializer_list<double> points) {
        CairoCanvas::TPathOp op;
        op.Op = kind;
        size_t i = 0;
        const double* p = points.begin();
        for (; i + 1 < points.size(); i += 2) {
            op.P[i] = FOriginX + FDx * p[i] + FNx * p[i + 1];
            op.P[i + 1] = FOriginY + FDy * p[i] + FNy * p[i + 1];
        }
        FOps.push_back(op);
    }

    CairoCanvas::TPathOps& FOps;
    double FDx, FDy, FNx, FNy;
    double FOriginX = 0, FOriginY = 0;
    double FLastX = 0, FLastY = 0;
};

// Decodes UTF-8 into code points, each tagged with its UTF-16 unit index so GDI-style spacing
// arrays can be indexed. Lead bytes are classified by their high bits, and continuation bytes are
// masked without checking. A truncated sequence or an unknown lead byte gives U+FFFD and consumes
// one byte. For "aé😀b" the units are 0, 1, 2, 4.
std::vector<TChar> Decode(std::string_view text) {
    std::vector<TChar> chars;
    chars.reserve(text.size());
    uint32_t unit = 0;
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        char32_t code = 0xFFFD;
        size_t length = 1;
        if (c < 0x80) {
            code = c;
        } else if ((c >> 5) == 6 && i + 1 < text.size()) {
            code = (char32_t(c & 0x1F) << 6) | (text[i + 1] & 0x3F);
            length = 2;
        } else if ((c >> 4) == 14 && i + 2 < text.size()) {
            code = (char32_t(c & 0x0F) << 12) | (char32_t(text[i + 1] & 0x3F) << 6) |
                   (text[i + 2] & 0x3F);
            length = 3;
        } else if ((c >> 3) == 30 && i + 3 < text.size()) {
            code = (char32_t(c & 0x07) << 18) | (char32_t(text[i + 1] & 0x3F) << 12) |
                   (char32_t(text[i + 2] & 0x3F) << 6) | (text[i + 3] & 0x3F);
            length = 4;
        }
        chars.push_back(TChar{code, unit});
        // Characters outside the basic plane take two UTF-16 units, as a surrogate pair would.
        unit += code >= 0x10000 ? 2 : 1;
        i += length;
    }
    return chars;
}

} // namespace

// --- font selection and measuring ------------------------------------------------------------

TextEngine& CairoCanvas::Text() {
    // The text engine is created on the first text call and then kept for this canvas, together
    // with its face cache.
    if (!FText)
        FText = std::make_unique<TextEngine>();
    return *FText;
}

namespace {
// Device font sizes are kept within what a page can show; outside data may ask for anything.
constexpr double kMaxFontPixels = 32768;

// NaN becomes 0, and other values are clamped to ±32768 pixels before rounding, so RoundToInt32
// always gets a bounded input.
int32_t FontPixels(double v) {
    if (std::isnan(v))
        return 0;
    return RoundToInt32(std::clamp(v, -kMaxFontPixels, kMaxFontPixels));
}
} // namespace

// Builds the face in device pixels. The logical height is scaled by scaleY and the width by
// scaleX, and the scales are returned for converting back. Height keeps its sign and never rounds
// to 0 when it was nonzero: height 1 at scaleY 0.2 gives 0.2, which rounds to 0 and is then forced
// to 1. Width is made non-negative.
std::shared_ptr<const FontFace> CairoCanvas::DeviceFace(double& scaleX, double& scaleY) {
    // Each scale is the length of one pair of matrix entries, so rotation does not change it.
    // Entries (0, 2, -2, 0) give 2 and 2. Zero, negative or non-finite results fall back to 1.
    scaleX = std::hypot(FMatrix[0], FMatrix[1]);
    scaleY = std::hypot(FMatrix[2], FMatrix[3]);
    if (!(scaleX > 0) || !std::isfinite(scaleX))
        scaleX = 1;
    if (!(scaleY > 0) || !std::isfinite(scaleY))
        scaleY = 1;
    TLogFont font = FState.Font;
    if (font.Height != 0) {
        const int32_t h = FontPixels(font.Height * scaleY);
        font.Height = h != 0 ? h : (font.Height < 0 ? -1 : 1);
    }
    font.Width = FontPixels(std::abs(double(font.Width)) * scaleX);
    return Text().Face(font, FCaps.PixelsPerInchY);
}

TTextMetric CairoCanvas::GetTextMetrics() {
    double sx, sy;
    const auto face = DeviceFace(sx, sy);
    TTextMetric m = face->TextMetric();
    // The face measures in device pixels, and dividing by the scales gives logical units. tmHeight
    // 24 at sy = 2 becomes 12.
    if (sx != 1 || sy != 1) {
        auto toY = [&](int32_t v) { return RoundToInt32(v / sy); };
        auto toX = [&](int32_t v) { return RoundToInt32(v / sx); };
        m.tmHeight = toY(m.tmHeight);
        m.tmAscent = toY(m.tmAscent);
        m.tmDescent = toY(m.tmDescent);
        m.tmInternalLeading = toY(m.tmInternalLeading);
        m.tmExternalLeading = toY(m.tmExternalLeading);
        m.tmAveCharWidth = toX(m.tmAveCharWidth);
        m.tmMaxCharWidth = toX(m.tmMaxCharWidth);
    }
    return m;
}

std::vector<int32_t> CairoCanvas::GetCharWidths(uint32_t first, uint32_t last) {
    // A reversed range throws. The span is limited, so the reserve below cannot grow without
    // bound.
    if (last < first || last - first > 0x10FFFF)
        throw EKorvexError("GetCharWidths: ungültiger Zeichenbereich");
    double sx, sy;
    const auto face = DeviceFace(sx, sy);
    std::vector<int32_t> widths;
    widths.reserve(last - first + 1);
    for (uint32_t c = first; c <= last; ++c)
        widths.push_back(RoundToInt32(face->CharWidth(c) / sx));
    return widths;
}

// Advances of each character in device pixels, with character extra and justification.
std::vector<double> CairoCanvas::Advances(const FontFace& face, const std::vector<TChar>& chars,
                                          std::span<const int32_t> dx, double scaleX) {
    // With a spacing array, each advance is the dx entry at the character's UTF-16 unit, plus the
    // next entry for a supplementary character, and a missing entry counts as 0. Without one, it
    // is the font width plus character extra, plus a justification share on break characters.
    // FState's justification counters are copied, so every call spreads the same extra afresh.
    std::vector<double> advances(chars.size());
    // A face that reports no break character uses the space, 32.
    const char32_t breakChar = face.TextMetric().tmBreakChar ? face.TextMetric().tmBreakChar : 32;
    int32_t breaksLeft = FState.BreakCount;
    int32_t extraLeft = FState.BreakExtra;
    for (size_t i = 0; i < chars.size(); ++i) {
        const uint32_t unit = chars[i].Unit;
        if (!dx.empty()) {
            double v = unit < dx.size() ? dx[unit] : 0;
            if (chars[i].Code >= 0x10000 && unit + 1 < dx.size())
                v += dx[unit + 1];
            advances[i] = v * scaleX;
            continue;
        }
        double v = face.CharWidth(chars[i].Code) + FState.CharExtra * scaleX;
        if (chars[i].Code == breakChar && breaksLeft > 0) {
            // The extra space is spread as evenly as whole units allow.
            const int32_t share = extraLeft / breaksLeft;
            v += share * scaleX;
            extraLeft -= share;
            --breaksLeft;
        }
        advances[i] = v;
    }
    return advances;
}

// The sum of the advances in device pixels is divided by sx once, so rounding happens only on the
// total. It includes character extra and justification, as drawing without a dx array does.
TSize CairoCanvas::GetTextExtent(std::string_view text) {
    double sx, sy;
    const auto face = DeviceFace(sx, sy);
    const std::vector<TChar> chars = Decode(text);
    double width = 0;
    for (double a : Advances(*face, chars, {}, sx))
        width += a;
    return TSize{RoundToInt32(width / sx), RoundToInt32(face->TextMetric().tmHeight / sy)};
}

// --- drawing ---------------------------------------------------------------------------------

void CairoCanvas::TextOut(int32_t x, int32_t y, std::string_view text) {
    ExtTextOut(x, y, 0, nullptr, text, {});
}

void CairoCanvas::ExtTextOut(int32_t x, int32_t y, uint32_t options, const TRect* rect,
                             std::string_view text, std::span<const int32_t> dx) {
    // Clears ETO_GLYPH_INDEX so the string is always decoded as text, even if a caller passed that
    // flag.
    DrawTextRun(x, y, options & ~ETO_GLYPH_INDEX, rect, text, dx, {});
}

void CairoCanvas::ExtTextOutGlyphs(int32_t x, int32_t y, uint32_t options, const TRect* rect,
                                   std::span<const uint16_t> glyphs, std::span<const int32_t> dx) {
    DrawTextRun(x, y, options | ETO_GLYPH_INDEX, rect, {}, dx, glyphs);
}

// Shared by both text entry points. It builds glyphs and advances in device pixels, finds the
// baseline direction and the aligned origin, and positions each glyph. It then either adds the
// outlines to the open path or paints the background, glyphs, underline and strike-out. Last, it
// moves the current position.
void CairoCanvas::DrawTextRun(int32_t x, int32_t y, uint32_t options, const TRect* rect,
                              std::string_view text, std::span<const int32_t> dx,
                              std::span<const uint16_t> glyphIndices) {
    double sx, sy;
    const auto face = DeviceFace(sx, sy);
    const TTextMetric& metric = face->TextMetric();
    const bool byGlyph = (options & ETO_GLYPH_INDEX) != 0;
    // With ETO_PDY the spacing array holds (x, y) pairs; y moves along the font's up direction.
    std::vector<int32_t> pairX, pairY;
    // An odd trailing entry is dropped. dx is rebound to pairX, which lives until the end of this
    // function.
    if ((options & ETO_PDY) && !dx.empty()) {
        for (size_t i = 0; i + 1 < dx.size(); i += 2) {
            pairX.push_back(dx[i]);
            pairY.push_back(dx[i + 1]);
        }
        dx = pairX;
    }

    // Glyphs and advances in logical order, then visual order for right-to-left text.
    std::vector<cairo_glyph_t> glyphs;
    std::vector<double> advances;
    if (byGlyph) {
        for (size_t i = 0; i < glyphIndices.size(); ++i) {
            glyphs.push_back(cairo_glyph_t{glyphIndices[i], 0, 0});
            // In glyph mode the dx entries index glyphs, not UTF-16 units. Glyphs past the array
            // use the glyph width plus character extra, without justification.
            advances.push_back(i < dx.size()
                                   ? dx[i] * sx
                                   : face->GlyphWidth(glyphIndices[i]) + FState.CharExtra * sx);
        }
    } else {
        const std::vector<TChar> chars = Decode(text);
        std::u32string codes;
        codes.reserve(chars.size());
        for (const TChar& c : chars)
            codes.push_back(c.Code);
        // Right-to-left text goes through the shaper, which supplies both the visual order and the
        // advances, so dx, character extra and justification are not applied on this path. Either
        // TA_RTLREADING or ETO_RTLREADING selects a right-to-left paragraph order.
        if (Shaper::HasRightToLeft(codes)) {
            const TReadingOrder order =
                (FState.TextAlign & TA_RTLREADING) || (options & ETO_RTLREADING)
                    ? TReadingOrder::roRightToLeft
                    : TReadingOrder::roLeftToRight;
            for (const TShapedRun& run : Shaper::Shape(*face, codes, order)) {
                for (const TShapedGlyph& g : run.Glyphs) {
                    glyphs.push_back(cairo_glyph_t{g.GlyphId, 0, 0});
                    advances.push_back(g.Advance);
                }
            }
        } else {
            // Left-to-right text maps each code point to one glyph with no shaping, so advances
            // and glyphs stay index-aligned.
            advances = Advances(*face, chars, dx, sx);
            for (const TChar& c : chars)
                glyphs.push_back(cairo_glyph_t{face->GlyphIndex(c.Code), 0, 0});
        }
    }
    double width = 0;
    for (double a : advances)
        width += a;

    // Reference point, baseline direction d and its downward normal n in device space.
    TPoint reference{x, y};
    if (FState.TextAlign & TA_UPDATECP)
        reference = FState.Position;
    double px, py;
    ToDevice(reference.X, reference.Y, px, py);
    // Escapement is in tenths of a degree: 900 gives π/2.
    const double angle = FState.Font.Escapement * std::numbers::pi / 1800;
    // The sign of the y component follows the sign of FMatrix[3], so a positive escapement turns
    // counter-clockwise on the page whether the logical y axis points down or up.
    const double lx = std::cos(angle), ly = -std::sin(angle) * (FMatrix[3] < 0 ? -1 : 1);
    // The logical direction passes through the matrix's linear part and is normalised. A
    // degenerate matrix falls back to plain left-to-right.
    double ddx = FMatrix[0] * lx + FMatrix[2] * ly, ddy = FMatrix[1] * lx + FMatrix[3] * ly;
    const double length = std::hypot(ddx, ddy);
    if (length > 0) {
        ddx /= length;
        ddy /= length;
    } else {
        ddx = 1;
        ddy = 0;
    }
    // n is d turned a quarter turn toward device y-down, so it points below the baseline: d =
    // (1,0) gives n = (0,1).
    const double nx = -ddy, ny = ddx;

    double along = 0;
    // Masking with 6 gives 0 for left, 2 for right and 6 for center; the unused value 4 falls to
    // left.
    switch (FState.TextAlign & TA_CENTER) {
    case TA_RIGHT:
        along = -width;
        break;
    case TA_CENTER:
        along = -width / 2;
        break;
    default:
        break;
    }
    double across = 0;
    // Masking with 24 gives 24 for baseline and 8 for bottom; 0 and 16 are treated as top. With
    // top alignment an ascent of 20 pixels puts the baseline 20 pixels below the reference point.
    switch (FState.TextAlign & TA_BASELINE) {
    case TA_BASELINE:
        break;
    case TA_BOTTOM:
        across = -metric.tmDescent;
        break;
    default:
        across = metric.tmAscent;
        break;
    }
    // Only text running exactly along +x is snapped: the origin and each glyph's x are rounded to
    // whole pixels, while rotated text keeps fractional positions.
    const bool upright = std::abs(ddy) < 1e-9 && ddx > 0;
    double ox = px + ddx * along + nx * across;
    double oy = py + ddy * along + ny * across;
    if (upright) {
        ox = std::nearbyint(ox);
        oy = std::nearbyint(oy);
    }

    double pen = 0, rise = 0;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        // Rise moves glyphs against n, that is, upward, and pair i's y only affects the glyphs
        // after i. With pairY {0, 5} at sy 1, glyphs 0 and 1 sit at rise 0 and glyph 2 at rise 5.
        glyphs[i].x = ox + ddx * pen - nx * rise;
        glyphs[i].y = oy + ddy * pen - ny * rise;
        if (upright)
            glyphs[i].x = std::nearbyint(glyphs[i].x);
        pen += advances[i];
        if (i < pairY.size())
            rise += pairY[i] * sy;
    }
    // In a path, only outlines are added, each origin shifted by half a pixel. No background, clip
    // or underline is drawn, but the current position still moves.
    if (FInPath) {
        // Inside a path the glyphs' outlines become figures of the path.
        TGlyphPathSink sink(FPath, ddx, ddy, nx, ny);
        for (const cairo_glyph_t& g : glyphs) {
            sink.SetOrigin(g.x - 0.5, g.y - 0.5);
            face->GlyphOutline(uint32_t(g.index), sink);
        }
        MoveCurrentPositionPast(width / sx);
        return;
    }
    // Paired with the cairo_restore below, so the clip, source and font settings made here do not
    // outlast the call.
    cairo_save(FCairo);
    // Opaque rectangle or opaque text background.
    if ((options & ETO_OPAQUE) && rect) {
        TLogBrush brush{BS_SOLID, FState.BkColor, 0};
        FillRect(*rect, brush);
    }
    // Only the two corners are transformed; under rotation the clip is the axis-aligned box
    // spanned by those two corners.
    if ((options & ETO_CLIPPED) && rect) {
        double x0, y0, x1, y1;
        ToDevice(rect->Left, rect->Top, x0, y0);
        ToDevice(rect->Right, rect->Bottom, x1, y1);
        cairo_rectangle(FCairo, std::nearbyint(std::min(x0, x1)), std::nearbyint(std::min(y0, y1)),
                        std::abs(std::nearbyint(x1) - std::nearbyint(x0)),
                        std::abs(std::nearbyint(y1) - std::nearbyint(y0)));
        cairo_clip(FCairo);
    }
    // Without ETO_OPAQUE, opaque background mode fills the text cell as a parallelogram from the
    // ascent above the baseline to the descent below it, across the run's width.
    if (FState.BkMode == OPAQUE && !(options & ETO_OPAQUE) && width > 0) {
        const double top = -metric.tmAscent, bottom = metric.tmDescent;
        SetColorSource(FState.BkColor);
        cairo_move_to(FCairo, ox + nx * top, oy + ny * top);
        cairo_line_to(FCairo, ox + ddx * width + nx * top, oy + ddy * width + ny * top);
        cairo_line_to(FCairo, ox + ddx * width + nx * bottom, oy + ddy * width + ny * bottom);
        cairo_line_to(FCairo, ox + nx * bottom, oy + ny * bottom);
        cairo_close_path(FCairo);
        cairo_fill(FCairo);
    }

    const double emY = face->EmPixels();
    // A nonzero logical width gives the face its own horizontal em size, so the glyphs are
    // condensed or widened. The font matrix below puts em-sized axes along d and n, so the glyphs
    // turn with the baseline.
    const double emX = FState.Font.Width != 0 ? face->ScaleX(face->UnitsPerEm()) : emY;
    cairo_matrix_t fontMatrix;
    cairo_matrix_init(&fontMatrix, ddx * emX, ddy * emX, nx * emY, ny * emY, 0, 0);
    cairo_set_font_face(FCairo, TextEngine::CairoFace(*face));
    cairo_set_font_matrix(FCairo, &fontMatrix);
    cairo_font_options_t* fontOptions = cairo_font_options_create();
    cairo_font_options_set_antialias(fontOptions, CAIRO_ANTIALIAS_GRAY);
    // Cairo does not round font metrics to whole pixels; the glyph positions above are already
    // explicit.
    cairo_font_options_set_hint_metrics(fontOptions, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(FCairo, fontOptions);
    cairo_font_options_destroy(fontOptions);
    SetColorSource(FState.TextColor);
    if (!glyphs.empty())
        cairo_show_glyphs(FCairo, glyphs.data(), int(glyphs.size()));

    // Underline and strike-out as bars along the baseline.
    auto bar = [&](double offset, double thickness) {
        cairo_move_to(FCairo, ox + nx * offset, oy + ny * offset);
        cairo_line_to(FCairo, ox + ddx * width + nx * offset, oy + ddy * width + ny * offset);
        cairo_line_to(FCairo, ox + ddx * width + nx * (offset + thickness),
                      oy + ddy * width + ny * (offset + thickness));
        cairo_line_to(FCairo, ox + nx * (offset + thickness), oy + ny * (offset + thickness));
        cairo_close_path(FCairo);
        cairo_fill(FCairo);
    };
    // Bar thickness is em/16 rounded, at least 1 pixel: an em of 32 gives 2. The underline sits
    // half the descent below the baseline, at least 1 pixel, and the strike-out a third of the
    // ascent above it.
    const double thickness = std::max(1.0, std::round(emY / 16));
    if (FState.Font.Underline)
        bar(std::max(1.0, std::round(metric.tmDescent / 2.0)), thickness);
    if (FState.Font.StrikeOut)
        bar(-std::round(metric.tmAscent / 3.0), thickness);
    cairo_restore(FCairo);

    // width / sx converts the run's device width back into logical units for the current position.
    MoveCurrentPositionPast(width / sx);
}

// Acts only under TA_UPDATECP. Only X moves, by the rounded width, so escapement and rotation are
// not followed. Centered text leaves the position unchanged.
void CairoCanvas::MoveCurrentPositionPast(double logicalWidth) {
    if (!(FState.TextAlign & TA_UPDATECP))
        return;
    // The current position moves past the text (left alignment) or to its start (right).
    const int32_t move = RoundToInt32(logicalWidth);
    switch (FState.TextAlign & TA_CENTER) {
    case TA_RIGHT:
        FState.Position.X -= move;
        break;
    case TA_CENTER:
        break;
    default:
        FState.Position.X += move;
        break;
    }
}

// --- tabs ------------------------------------------------------------------------------------

namespace {

// Next tab stop after `at` (logical units, relative to the tab origin).
int32_t NextTabStop(int32_t at, std::span<const int32_t> stops, int32_t defaultInterval) {
    // A single positive entry becomes the interval. Several entries are scanned in order for the
    // first absolute value beyond `at`. Past the last stop, or with none, the next multiple of the
    // interval follows strictly after `at`: at 64 with interval 64 gives 128. An interval of zero
    // or less becomes 1.
    if (stops.size() == 1 && stops[0] > 0)
        defaultInterval = stops[0];
    if (stops.size() > 1) {
        for (int32_t stop : stops) {
            if (std::abs(stop) > at)
                return std::abs(stop);
        }
    }
    if (defaultInterval <= 0)
        defaultInterval = 1;
    return (at / defaultInterval + 1) * defaultInterval;
}

} // namespace

TSize CairoCanvas::TabbedTextOut(int32_t x, int32_t y, std::string_view text,
                                 std::span<const int32_t> tabStops, int32_t tabOrigin) {
    const TTextMetric metric = GetTextMetrics();
    // The default interval is eight average character widths, as the Canvas interface documents
    // for empty stops.
    const int32_t interval = 8 * metric.tmAveCharWidth;
    const uint32_t align = FState.TextAlign;
    // Left alignment without current-position updates lets each piece be drawn exactly at `at`.
    // The caller's flags are put back after the loop.
    FState.TextAlign = (align & ~(TA_CENTER | TA_UPDATECP));
    int32_t at = x;
    size_t start = 0;
    // The `<=` bound lets a trailing tab end the walk at its tab stop, so the returned width
    // includes it.
    while (start <= text.size()) {
        const size_t tab = text.find('\t', start);
        const std::string_view piece = text.substr(
            start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
        if (!piece.empty()) {
            ExtTextOut(at, y, 0, nullptr, piece, {});
            at += GetTextExtent(piece).cx;
        }
        if (tab == std::string_view::npos)
            break;
        // Stops are measured from tabOrigin, not from x, and are converted back to absolute
        // positions.
        at = tabOrigin + NextTabStop(at - tabOrigin, tabStops, interval);
        start = tab + 1;
    }
    FState.TextAlign = align;
    return TSize{at - x, metric.tmHeight};
}

// The same walk as TabbedTextOut, starting at 0 with no origin and drawing nothing.
TSize CairoCanvas::GetTabbedTextExtent(std::string_view text, std::span<const int32_t> tabStops) {
    const TTextMetric metric = GetTextMetrics();
    const int32_t interval = 8 * metric.tmAveCharWidth;
    int32_t at = 0;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t tab = text.find('\t', start);
        const std::string_view piece = text.substr(
            start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
        if (!piece.empty())
            at += GetTextExtent(piece).cx;
        if (tab == std::string_view::npos)
            break;
        at = NextTabStop(at, tabStops, interval);
        start = tab + 1;
    }
    return TSize{at, metric.tmHeight};
}

// --- DrawText --------------------------------------------------------------------------------

int32_t CairoCanvas::DrawText(std::string_view text, TRect& rect, uint32_t format) {
    const TTextMetric metric = GetTextMetrics();
    const int32_t lineHeight =
        metric.tmHeight + ((format & DT_EXTERNALLEADING) ? metric.tmExternalLeading : 0);
    // With DT_TABSTOP, bits 8–15 of the format give characters per tab, and a count of 0 becomes
    // 1. A count of 4 with an average width of 7 gives stops every 28 units.
    const int32_t tabChars = (format & DT_TABSTOP) ? int32_t((format >> 8) & 0xFF) : 8;
    const int32_t tabWidth = std::max(1, tabChars) * metric.tmAveCharWidth;
    // One entry, so NextTabStop uses it as a repeating interval.
    const int32_t stops[1] = {tabWidth};

    // Prefix characters: "&&" is an ampersand, a single '&' is dropped.
    std::string plain;
    // "a&&b" becomes "a&b", "&File" becomes "File", and a trailing '&' is dropped.
    if (format & DT_NOPREFIX) {
        plain.assign(text);
    } else {
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '&') {
                if (i + 1 < text.size() && text[i + 1] == '&')
                    plain += '&', ++i;
                continue;
            }
            plain += text[i];
        }
    }

    auto measure = [&](std::string_view s) {
        return (format & DT_EXPANDTABS) ? GetTabbedTextExtent(s, stops).cx : GetTextExtent(s).cx;
    };

    // Paragraphs, then lines.
    std::vector<std::string> lines;
    std::vector<std::string> paragraphs;
    // CR, LF and CRLF each end a paragraph, and the text after the last break always forms one
    // more, so "a\r\nb\n" gives "a", "b" and "".
    if (format & DT_SINGLELINE) {
        paragraphs.push_back(plain);
    } else {
        std::string current;
        for (size_t i = 0; i < plain.size(); ++i) {
            if (plain[i] == '\r' || plain[i] == '\n') {
                paragraphs.push_back(current);
                current.clear();
                if (plain[i] == '\r' && i + 1 < plain.size() && plain[i + 1] == '\n')
                    ++i;
                continue;
            }
            current += plain[i];
        }
        paragraphs.push_back(current);
    }
    const int32_t width = rect.Right - rect.Left;
    for (const std::string& paragraph : paragraphs) {
        if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE)) {
            lines.push_back(paragraph);
            continue;
        }
        // Greedy word wrap at blanks; a word wider than the box stays whole on its own line.
        std::string line;
        size_t i = 0;
        bool any = false;
        // A word is a run of non-blanks, and its gap is the blanks after it. The candidate is
        // measured without that gap, and a break is made only when the line already holds text.
        // With width 50, if "aa bb" measures 45 and "aa bb cc" 70, the lines are "aa bb" and "cc".
        while (i < paragraph.size()) {
            size_t end = i;
            while (end < paragraph.size() && paragraph[end] != ' ' && paragraph[end] != '\t')
                ++end;
            size_t next = end;
            while (next < paragraph.size() && (paragraph[next] == ' ' || paragraph[next] == '\t'))
                ++next;
            const std::string word = paragraph.substr(i, end - i);
            const std::string gap = paragraph.substr(end, next - end);
            const std::string candidate = line + word;
            if (any && !line.empty() && measure(candidate) > width) {
                // drop the blanks at the break
                std::string trimmed = line;
                while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t'))
                    trimmed.pop_back();
                lines.push_back(trimmed);
                line = word + gap;
            } else {
                line = candidate + gap;
            }
            any = true;
            i = next;
        }
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        lines.push_back(line);
    }

    int32_t maxWidth = 0;
    for (const std::string& line : lines)
        maxWidth = std::max(maxWidth, measure(line));
    // The 64-bit product is capped at INT32_MAX / 2, so a huge line count cannot overflow the
    // height or the rectangle below.
    const int32_t height =
        int32_t(std::min<int64_t>(int64_t(lines.size()) * lineHeight, INT32_MAX / 2));

    // Measures only: Right and Bottom move, Left and Top stay, and alignment flags are not
    // consulted.
    if (format & DT_CALCRECT) {
        rect.Right = rect.Left + maxWidth;
        rect.Bottom = rect.Top + height;
        return height;
    }

    int32_t top = rect.Top;
    // Vertical placement applies only to single-line text. Top 0, bottom 30 and line height 16
    // center the line at 7.
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            top = rect.Top + (rect.Bottom - rect.Top - lineHeight) / 2;
        else if (format & DT_BOTTOM)
            top = rect.Bottom - lineHeight;
    }
    const uint32_t align = FState.TextAlign;
    // Each line is drawn left/top-aligned at its computed position, keeping only the right-to-left
    // reading flag. The current position is not updated.
    FState.TextAlign = (align & TA_RTLREADING) | TA_LEFT | TA_TOP;
    const bool clip = !(format & DT_NOCLIP);
    for (size_t i = 0; i < lines.size(); ++i) {
        const int32_t lineWidth = measure(lines[i]);
        int32_t left = rect.Left;
        // The offset can be negative when a line is wider than the box, and the line then starts
        // left of it.
        if (format & DT_CENTER)
            left = rect.Left + (width - lineWidth) / 2;
        else if (format & DT_RIGHT)
            left = rect.Right - lineWidth;
        // Line tops are computed in 64 bits, and drawing stops once they pass INT32_MAX / 2.
        const int64_t lineTop = int64_t(top) + int64_t(i) * lineHeight;
        if (lineTop > INT32_MAX / 2)
            break;
        const int32_t y = int32_t(lineTop);
        // Each line is clipped to the box separately, inside its own save/restore, so the clip
        // ends with that line.
        if (clip) {
            cairo_save(FCairo);
            double x0, y0, x1, y1;
            ToDevice(rect.Left, rect.Top, x0, y0);
            ToDevice(rect.Right, rect.Bottom, x1, y1);
            cairo_rectangle(FCairo, std::nearbyint(std::min(x0, x1)),
                            std::nearbyint(std::min(y0, y1)),
                            std::abs(std::nearbyint(x1) - std::nearbyint(x0)),
                            std::abs(std::nearbyint(y1) - std::nearbyint(y0)));
            cairo_clip(FCairo);
        }
        // Each line's tabs are measured from that line's own left edge.
        if (format & DT_EXPANDTABS)
            TabbedTextOut(left, y, lines[i], stops, left);
        else
            ExtTextOut(left, y, 0, nullptr, lines[i], {});
        if (clip)
            cairo_restore(FCairo);
    }
    // Alignment is restored; the returned height counts every line, even those stopped by the
    // limit above.
    FState.TextAlign = align;
    return height;
}

} // namespace korvex
