/*
 * Turns a page's draw commands into PDF content-stream operators. A manager keeps a process-wide
 * registry of renderer factories keyed by draw-command class. For each command it finds the
 * nearest registered class in the command's class chain and keeps one renderer per registered
 * name. Each renderer needs a render context (stream, page height, fonts, cross-reference table,
 * settings) set through SetContext before RenderToPDF. Shapes, table cells, lines and texts are
 * written as vector operators; other commands become a replayed metafile or, failing that, a
 * raster image XObject. Hatch patterns, images and link annotations are added to the
 * cross-reference table as objects with their own save methods, and positions in microns from the
 * page's top become points measured from the page's foot.
 */
#include "pdf/pdf_renderers.h"

#include "pdf/fonts/pdf_font_manager.h"
#include "pdf/pdf_forms.h"
#include "pdf/pdf_images.h"
#include "pdf/pdf_metafile.h"

#include "model/draw_shapes.h"
#include "model/draw_text.h"
#include "model/own_commands.h"
#include "model/page.h"
#include "output/notices.h"
#include "platform/canvas/raster_canvas.h"
#include "platform/core/errors.h"
#include "platform/core/text.h"
#include "platform/core/units.h"
#include "platform/emf/metafile_canvas.h"
#include "render/graphics_device.h"
#include "render/own_drawing.h"
#include "render/text/rotated_text.h"
#include "render/text/text_layout.h"
#include "render/text/text_source.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <optional>

namespace korvex {

namespace {

using U = TppPDFUtils;

// Rounds to two decimals, so 1.234 gives 1.23; std::nearbyint follows the current rounding mode,
// which by default rounds to nearest with ties to even.
double RoundTo2(double value) {
    return std::nearbyint(value * 100.0) / 100.0;
}
// Font metrics and text widths here are pixels at the reference resolution, so one reference inch
// of pixels becomes 72 points.
double PxToPt(double pixels) {
    return pixels / kPDFReferenceResolution * 72.0;
}
// Pens keep their width in screen pixels.
double PenWidthToPoints(int32_t width) {
    // At 96 pixels per inch, a 2-pixel pen comes out 1.5 points wide.
    return U::PixelsToPoints(width, 96);
}

// Function-local statics are built on first call, so the registry exists before any registration
// from another translation unit uses it. The one mutex guards both changes to the class list and
// each lookup over it.
std::mutex& RegistryLock() {
    static std::mutex lock;
    return lock;
}

// The process-wide list of renderer factories, each tying a name to one draw-command class.
// RegisterRenderer keeps at most one entry per class and one per name.
std::vector<TppPDFRendererClass>& RegisteredClasses() {
    static std::vector<TppPDFRendererClass> classes;
    return classes;
}

// Counts the changes of the registered classes, so that managers know when to look again.
std::atomic<uint64_t>& RegistryGeneration() {
    // Atomic so that GetRendererForDrawCommand can compare it on every call without taking the
    // registry lock.
    static std::atomic<uint64_t> generation{0};
    return generation;
}

// Builds a registry entry whose factory makes a new T on each call; GetRendererForDrawCommand
// calls it only when its manager has no renderer under that name yet.
template <typename T>
TppPDFRendererClass RendererClass(const std::string& name, const TClassInfo& commandClass) {
    return {name, &commandClass, [] { return std::unique_ptr<TppPDFRenderer>(new T()); }};
}

// Case-insensitive prefix test; a text shorter than the prefix never matches.
bool StartsWithNoCase(const std::string& text, std::string_view prefix) {
    return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

// PDF rectangles are [llx lly urx ury] measured from the page's foot, so the top-based bottom and
// top are flipped: on a page 842 points high, top 100 and bottom 120 give lly 722 and ury 742.
std::string RectLine(double left, double top, double right, double bottom, double pageHeight) {
    return "/Rect[" + U::FormatReal(left) + " " + U::FormatReal(pageHeight - bottom) + " " +
           U::FormatReal(right) + " " + U::FormatReal(pageHeight - top) + "]";
}

} // namespace

// The page is the xref's page count when the notice is raised, or 0 without an xref. The strings
// reach NotifyOutputNotice before they are moved into the list, so these two steps must stay in
// this order.
void TppPDFRenderContext::AddNotice(std::string source, std::string reason) const {
    const int32_t page = XRef ? int32_t(XRef->PageCount()) : 0;
    NotifyOutputNotice(page, source, reason);
    if (Notices)
        Notices->push_back({page, std::move(source), std::move(reason)});
}

// Hatched styles (bsHorizontal through bsDiagCross) are painted through a shared tiling pattern in
// the pattern colour space. The pattern object needs an xref to hold it, so without one, and for
// every other style, the brush is a plain fill colour.
void TppPDFRenderer::SelectBrush(const TppBrush& brush) {
    if (brush.FStyle >= TBrushStyle::bsHorizontal && brush.FStyle <= TBrushStyle::bsDiagCross &&
        FContext.XRef) {
        FPDFCanvas.WriteLine("/Pattern cs");
        FPDFCanvas.WriteLine(
            "/" + TppPDFHatchPattern::NameFor(FContext, brush.FStyle, brush.FColor) + " scn");
    } else {
        FPDFCanvas.SelectBrush(brush.FColor);
    }
}

// A renderer is kept by its manager and reused across commands and pages, so this has to run
// whenever the stream, page or fonts change and before RenderToPDF. The canvas is cleared only
// after it has been bound to the new stream and page height.
void TppPDFRenderer::SetContext(const TppPDFRenderContext& context) {
    FContext = context;
    FPDFCanvas.SetContentStream(context.Stream);
    FPDFCanvas.SetPageHeight(context.PageHeight);
    FPDFCanvas.SetFontContext(context.Fonts, context.XRef, context.Settings);
    FPDFCanvas.Clear();
}

// Any entry with the same command class or the same name is removed first, so a new registration
// replaces the old one rather than sitting beside it. Bumping the generation makes every manager
// drop its class cache at its next lookup.
void TppPDFRendererManager::RegisterRenderer(TppPDFRendererClass rendererClass) {
    std::lock_guard guard(RegistryLock());
    auto& classes = RegisteredClasses();
    std::erase_if(classes, [&](const TppPDFRendererClass& c) {
        return c.DrawCommandClass == rendererClass.DrawCommandClass || c.Name == rendererClass.Name;
    });
    classes.push_back(std::move(rendererClass));
    ++RegistryGeneration();
}

// Removes by name only. An unknown name leaves the list as it was but still bumps the generation.
void TppPDFRendererManager::UnregisterRenderer(const std::string& name) {
    std::lock_guard guard(RegistryLock());
    std::erase_if(RegisteredClasses(),
                  [&](const TppPDFRendererClass& c) { return c.Name == name; });
    ++RegistryGeneration();
}

// Commands whose class chain reaches TppDrawCommand with no nearer entry get the generic renderer.
// Running this again replaces each standard entry in place rather than adding a copy.
void TppPDFRendererManager::RegisterStandardRenderers() {
    RegisterRenderer(
        RendererClass<TppPDFRendererShape>("TppPDFRendererShape", TppDrawShape::StaticClassInfo()));
    RegisterRenderer(RendererClass<TppPDFRendererGeneric>("TppPDFRendererGeneric",
                                                          TppDrawCommand::StaticClassInfo()));
    RegisterRenderer(
        RendererClass<TppPDFRendererText>("TppPDFRendererText", TppDrawText::StaticClassInfo()));
    RegisterRenderer(RendererClass<TppPDFRendererTableCell>(
        "TppPDFRendererTableCell", TppDrawTableGridCell::StaticClassInfo()));
    RegisterRenderer(
        RendererClass<TppPDFRendererLine>("TppPDFRendererLine", TppDrawLine::StaticClassInfo()));
    RegisterRenderer(
        RendererClass<TppPDFRendererImage>("TppPDFRendererImage", TppDrawImage::StaticClassInfo()));
}

// Three levels of lookup. First comes FByClass, this manager's cache keyed by the command's exact
// class. Next the registry is searched from that class up through its parents. Last, FRenderers
// holds one renderer per registry name, made on first need. Null is returned when no class in the
// chain has an entry; such misses are not cached, so they are searched again on every call.
TppPDFRenderer* TppPDFRendererManager::GetRendererForDrawCommand(const TppDrawCommand& command) {
    const TClassInfo* commandClass = &command.ClassInfo();
    const uint64_t generation = RegistryGeneration().load();
    // A registry change may have moved a class to another renderer name, so the cached
    // class-to-renderer pairs are dropped; the renderers already made stay in FRenderers.
    if (generation != FGeneration) {
        FByClass.clear();
        FGeneration = generation;
    }
    for (const auto& [cached, renderer] : FByClass)
        if (cached == commandClass)
            return renderer;
    std::string name;
    std::function<std::unique_ptr<TppPDFRenderer>()> create;
    {
        // The lock is held only while reading the registry; the factory runs after it is released.
        // The outer loop stops at the first class in the chain that has an entry, so the nearest
        // ancestor wins.
        std::lock_guard guard(RegistryLock());
        for (const TClassInfo* info = &command.ClassInfo(); info && name.empty();
             info = info->Parent()) {
            for (const auto& c : RegisteredClasses()) {
                if (c.DrawCommandClass == info) {
                    name = c.Name;
                    create = c.Create;
                    break;
                }
            }
        }
    }
    if (name.empty())
        return nullptr;
    // FRenderers owns the renderers and FByClass holds raw pointers into it, so removing a
    // renderer from FRenderers without also clearing FByClass would leave cached pointers
    // dangling.
    auto& renderer = FRenderers[name];
    if (!renderer)
        renderer = create();
    FByClass.emplace_back(commandClass, renderer.get());
    return renderer.get();
}

// Patterns are shared within the document. The xref's XObjects are searched for one with the same
// hatch, colour and page height, since the page height is written into the pattern's matrix, and a
// new pattern is added only when none matches. The hatch index is 0 for bsHorizontal and counts up
// from there.
std::string TppPDFHatchPattern::NameFor(const TppPDFRenderContext& context, TBrushStyle style,
                                        TColor color) {
    const int32_t hatch = int32_t(style) - int32_t(TBrushStyle::bsHorizontal);
    // Only the low 24 bits of the converted colour are compared and written into the pattern.
    const TColor rgb = ColorToRGB(color) & 0xFFFFFF;
    TppPDFXref& xref = *context.XRef;
    for (int32_t i = 0; i < xref.PDFXObjectCount(); ++i) {
        const auto* pattern =
            dynamic_cast<const TppPDFHatchPattern*>(&xref.GetPDFXObjectForIndex(i));
        if (pattern && pattern->Hatch == hatch && pattern->Color == rgb &&
            pattern->PageHeight == context.PageHeight)
            return pattern->Name;
    }
    auto pattern = std::make_unique<TppPDFHatchPattern>();
    pattern->Hatch = hatch;
    pattern->Color = rgb;
    pattern->PageHeight = context.PageHeight;
    pattern->PageIndex = -1;
    if (context.Settings)
        pattern->CompressionLevel = context.Settings->CompressionLevel();
    // The name takes the xref's object count plus one, so with 41 objects already registered the
    // new pattern is called "Hatch42".
    pattern->Name = "Hatch" + U::IntToStr(xref.PDFObjectCount() + 1);
    // The name returned is read from the object the xref now holds.
    return xref.Add(std::move(pattern)).Name;
}

// One 6-by-6-point tile: a white square, then a 0.75-point square for each set bit of the hatch's
// eight rows, since 8 pixels at 96 per inch span 6 points. Row 0 is the tile's top, because PDF y
// grows upward, so its leftmost bit gives "0 5.25 0.75 0.75 re".
void TppPDFHatchPattern::SaveXObject() {
    constexpr double kCell = 72.0 / 96.0;
    TMemoryStream content;
    U::WriteLine(content, "1.0 1.0 1.0 rg");
    U::WriteLine(content, "0 0 6 6 re");
    U::WriteLine(content, "f");
    std::string line;
    TppPDFUtils::AppendRGB(line, Color);
    U::WriteLine(content, line + " rg");
    // The index is clamped to the table's six rows; 0x80 >> x picks bit x counted from the left.
    const uint8_t(&rows)[8] = kHatchPatterns[std::clamp(Hatch, 0, 5)];
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (rows[y] & (0x80 >> x))
                U::WriteLine(content,
                             U::FormatReal(x * kCell) + " " + U::FormatReal(6 - (y + 1) * kCell) +
                                 " " + U::FormatReal(kCell) + " " + U::FormatReal(kCell) + " re");
    U::WriteLine(content, "f");
    // The content is compressed and then encrypted before /Length is taken, so the length is the
    // size of the bytes actually written below.
    U::CompressStream(content, CompressionLevel);
    EncryptStream(content);
    TStream& stream = *FOutputStream;
    WriteObjectStart(stream);
    U::WriteLine(stream, "<< /Type /Pattern");
    U::WriteLine(stream, "/PatternType 1");
    U::WriteLine(stream, "/PaintType 1");
    // The colours are part of the tile (PaintType 1), and the tile repeats every 6 points in both
    // directions with no resources of its own.
    U::WriteLine(stream, "/TilingType 1");
    U::WriteLine(stream, "/BBox [0 0 6 6]");
    U::WriteLine(stream, "/XStep 6");
    U::WriteLine(stream, "/YStep 6");
    U::WriteLine(stream, "/Resources << >>");
    // The cells' top row starts at the page's top edge.
    U::WriteLine(stream, "/Matrix [1 0 0 1 0 " + U::FormatReal(PageHeight) + "]");
    if (CompressionLevel != TCompressionLevel::clNone)
        U::WriteLine(stream, "/Filter /FlateDecode");
    U::WriteLine(stream, "/Length " + U::IntToStr(content.Size()));
    U::WriteLine(stream, ">>");
    U::WriteLine(stream, "stream");
    const auto& bytes = content.Bytes();
    if (!bytes.empty())
        stream.Write(bytes.data(), bytes.size());
    // An end of line comes between the data and endstream, so the last data byte never runs into
    // the keyword.
    U::WriteLine(stream, "");
    U::WriteLine(stream, "endstream");
    WriteObjectEnd(stream);
}

// The command's box converted from microns to points. Each side named in the border's positions
// loses the border weight (a negative weight counts as zero) plus the padding, and a padding of
// half the width or height or more counts as none. A 100-by-50 box with weight 1, padding 2 and
// borders left and top gives left and top moved by 3, width 97 and height 47; sizes never go below
// zero.
TppPDFBox ContentBox(const TppDrawCommand& command) {
    TppPDFBox box{TppPDFUtils::MicronsToPoints(command.Left()),
                  TppPDFUtils::MicronsToPoints(command.Top()),
                  TppPDFUtils::MicronsToPoints(command.Width()),
                  TppPDFUtils::MicronsToPoints(command.Height())};
    const TppBorder& border = command.Border();
    if (!border.Visible())
        return box;
    double padding = TppPDFUtils::MicronsToPoints(border.FmmPadding);
    if (!(padding < box.Width / 2 && padding < box.Height / 2))
        padding = 0;
    const double inset = std::max(double(border.FWeight), 0.0) + padding;
    const int32_t positions = border.BorderPositions();
    if (positions & bpLeft) {
        box.Left += inset;
        box.Width -= inset;
    }
    if (positions & bpRight)
        box.Width -= inset;
    if (positions & bpTop) {
        box.Top += inset;
        box.Height -= inset;
    }
    if (positions & bpBottom)
        box.Height -= inset;
    box.Width = std::max(box.Width, 0.0);
    box.Height = std::max(box.Height, 0.0);
    return box;
}

// Nothing is drawn for a hidden or clear-styled border, or one with no sides. Each stroke is
// centred half a weight inside its edge, so a weight-2 left edge at x 10 is stroked at 11 and
// covers 10 to 12. All sides go into one path stroked once, inside a saved graphics state so the
// pen and cap style end with the border.
void DrawBorder(TppPDFCanvas& canvas, const TppBorder& border, double left, double top,
                double width, double height) {
    if (!border.Visible() || border.FStyle == TPenStyle::psClear || border.BorderPositions() == 0)
        return;
    const double weight = border.FWeight;
    const double half = weight / 2;
    const double right = left + width, bottom = top + height;
    canvas.SaveGraphicsState();
    canvas.WriteLine("/GS1 gs");
    // Every edge runs the box's full length inside the box; butt caps end it at the box, as
    // the raster's border lines end.
    canvas.WriteLine("0 J");
    canvas.SelectPen(border.FColor, border.FStyle, weight);
    const int32_t positions = border.BorderPositions();
    if (positions & bpLeft) {
        canvas.MoveTo(left + half, top);
        canvas.LineTo(left + half, bottom);
    }
    if (positions & bpTop) {
        canvas.MoveTo(left, top + half);
        canvas.LineTo(right, top + half);
    }
    if (positions & bpRight) {
        canvas.MoveTo(right - half, top);
        canvas.LineTo(right - half, bottom);
    }
    if (positions & bpBottom) {
        canvas.MoveTo(left, bottom - half);
        canvas.LineTo(right, bottom - half);
    }
    canvas.ExecuteStroke();
    canvas.RestoreGraphicsState();
}

// Nothing is drawn when pen and brush are both clear, and shape types outside rectangle through
// circle throw. Positions are points from the page's top, and the pen width comes from its screen
// pixels.
void TppPDFRendererShape::RenderToPDF(TppDrawCommand& command) {
    auto& shape = static_cast<TppDrawShape&>(command);
    const bool penClear = shape.FPen.FStyle == TPenStyle::psClear;
    bool brushClear = shape.FBrush.FStyle == TBrushStyle::bsClear;
    if (penClear && brushClear)
        return;
    if (int32_t(shape.FShapeType) < 0 || shape.FShapeType > TShapeType::stCircle)
        throw EInvalidPropertyError("ShapeType not supported");
    double x = Pt(shape.Left()), y = Pt(shape.Top());
    double width = Pt(shape.Width()), height = Pt(shape.Height());
    const double penWidth = penClear ? 0.0 : PenWidthToPoints(shape.FPen.FWidth);
    // An inside-frame pen keeps the whole outline inside the box, as on the raster devices.
    if (shape.FPen.FStyle == TPenStyle::psInsideFrame && width > penWidth && height > penWidth) {
        // A 2-point inside-frame pen on a box at x 10 and 50 wide moves the path to x 11 and makes
        // it 48 wide, so the centred stroke spans exactly 10 to 60.
        x += penWidth / 2;
        y += penWidth / 2;
        width -= penWidth;
        height -= penWidth;
    }
    auto& canvas = FPDFCanvas;
    // A gradient is a picture under the outline; the pen is drawn over it.
    if (!brushClear && shape.FGradient.FStyle != TppGradientStyle::gsNone) {
        DrawGradientImage(canvas, shape.FGradient, shape.FShapeType, x, y, width, height,
                          penWidth / 2, Pt(shape.FXCornerRound) / 2, Pt(shape.FYCornerRound) / 2);
        // The gradient has taken the place of the fill, so the path below is only stroked.
        brushClear = true;
        if (penClear)
            return;
    }
    const TColor brushColor = shape.FBrush.FColor;
    if (!brushClear)
        SelectBrush(shape.FBrush);
    // With a clear pen the path is filled only, and the pen selected here is never stroked.
    if (penClear)
        canvas.SelectPen(brushColor, TPenStyle::psSolid, 0);
    else
        canvas.SelectPen(shape.FPen.FColor, shape.FPen.FStyle, penWidth);
    // Non-solid pens wider than one pixel get a dash pattern scaled to their width; one-pixel pens
    // keep what SelectPen set.
    if (!penClear && shape.FPen.FWidth > 1 && shape.FPen.FStyle != TPenStyle::psSolid)
        canvas.WriteLine(TppPDFCanvas::DashPatternForWidth(shape.FPen.FStyle, penWidth));
    switch (shape.FShapeType) {
    case TShapeType::stRectangle:
    case TShapeType::stSquare:
        canvas.Rectangle(x, y, width, height);
        break;
    case TShapeType::stRoundRect:
    case TShapeType::stRoundSquare:
        // The stored corner sizes are the corner ellipses' width and height.
        canvas.RoundRectangle(x, y, width, height, Pt(shape.FXCornerRound) / 2,
                              Pt(shape.FYCornerRound) / 2);
        break;
    case TShapeType::stEllipse:
    case TShapeType::stCircle:
        canvas.Ellipse(x, y, width, height);
        break;
    }
    // The painting operator matches what is left: stroke only, fill only, or both.
    if (brushClear)
        canvas.ExecuteStroke();
    else if (penClear)
        canvas.ExecuteFill();
    else
        canvas.ExecuteStrokeAndFill();
}

void TppPDFRendererTableCell::RenderToPDF(TppDrawCommand& command) {
    auto& cell = static_cast<TppDrawTableGridCell&>(command);
    // A cell that a merged neighbour covers draws nothing, as on the raster devices; a visible
    // border is drawn whatever the pen and brush.
    if (cell.FRowSpan == 0 || cell.FColSpan == 0)
        return;
    // A gradient is drawn as a rectangle picture with no pen inset; otherwise a non-clear brush
    // fills the cell. The border comes last, so neither fill covers it.
    const bool brushClear = cell.FBrush.FStyle == TBrushStyle::bsClear;
    const double x = Pt(cell.Left()), y = Pt(cell.Top());
    const double width = Pt(cell.Width()), height = Pt(cell.Height());
    if (!brushClear && cell.FGradient.FStyle != TppGradientStyle::gsNone) {
        DrawGradientImage(FPDFCanvas, cell.FGradient, TShapeType::stRectangle, x, y, width, height,
                          0.0);
    } else if (!brushClear) {
        SelectBrush(cell.FBrush);
        FPDFCanvas.Rectangle(x, y, width, height);
        FPDFCanvas.ExecuteFill();
    }
    DrawBorder(FPDFCanvas, cell.FBorder, x, y, width, height);
}

void TppPDFRendererLine::RenderToPDF(TppDrawCommand& command) {
    auto& line = static_cast<TppDrawLine&>(command);
    // A clear pen leaves no mark, on paper as on screen.
    if (line.FPen.FStyle == TPenStyle::psClear)
        return;
    // With weight 2 at the top, the first stroke is centred at top + 1 and covers top to top + 2;
    // the second is at inner, top + 5, and covers 4 to 6, leaving a two-point gap.
    const double weight = line.FWeight;
    const double w = weight / 2;
    // The second of a double line lies two weights from the first, whatever the pen's stored
    // width, as on the raster devices.
    const double second = weight / 2;
    const double left = Pt(line.Left()), top = Pt(line.Top());
    const double right = left + Pt(line.Width()), bottom = top + Pt(line.Height());
    const bool isDouble = line.FLineStyle == TppLineStyleType::lsDouble;
    const double inner = 2 * weight + second;
    auto& canvas = FPDFCanvas;
    canvas.SelectPen(line.FPen.FColor, line.FPen.FStyle, weight);
    switch (line.FLinePosition) {
    case TppLinePositionType::lpTop:
        canvas.MoveTo(left, top + w);
        canvas.LineTo(right, top + w);
        if (isDouble) {
            canvas.MoveTo(left, top + inner);
            canvas.LineTo(right, top + inner);
        }
        break;
    case TppLinePositionType::lpBottom:
        canvas.MoveTo(left, bottom - w);
        canvas.LineTo(right, bottom - w);
        if (isDouble) {
            canvas.MoveTo(left, bottom - inner);
            canvas.LineTo(right, bottom - inner);
        }
        break;
    case TppLinePositionType::lpLeft:
        canvas.MoveTo(left + w, bottom);
        canvas.LineTo(left + w, top);
        if (isDouble) {
            canvas.MoveTo(left + inner, bottom);
            canvas.LineTo(left + inner, top);
        }
        break;
    case TppLinePositionType::lpRight:
        canvas.MoveTo(right - w, bottom);
        canvas.LineTo(right - w, top);
        if (isDouble) {
            canvas.MoveTo(right - inner, bottom);
            canvas.LineTo(right - inner, top);
        }
        break;
    case TppLinePositionType::lpDiagLeft:
        canvas.MoveTo(left, top + w);
        // For a double diagonal the first line ends two weights higher at its far end, so it stays
        // clear of the second line, which ends half a weight above the bottom.
        canvas.LineTo(right, bottom - w - (isDouble ? 2 * weight : 0));
        if (isDouble) {
            canvas.MoveTo(left, top + inner);
            canvas.LineTo(right, bottom - second);
        }
        break;
    case TppLinePositionType::lpDiagRight:
        canvas.MoveTo(right, top + w);
        canvas.LineTo(left, bottom - w - (isDouble ? 2 * weight : 0));
        if (isDouble) {
            canvas.MoveTo(right, top + inner);
            canvas.LineTo(left, bottom - second);
        }
        break;
    }
    canvas.ExecuteStroke();
}

namespace {

// A command that has no metafile of its own but draws itself (the simple grid) drawn by a
// graphics device onto a metafile canvas at the reference resolution, so that it reaches the
// page as vectors. Its lines may stand out of the box by half their width (a grid's lines are
// centred on its box), so the picture has a margin of `margin` pixels on every side. Empty when
// the box is out of bounds.
std::vector<uint8_t> RecordThroughGraphicsDevice(const TppDrawCommand& command, int32_t& margin) {
    // Sizes are pixels at the reference resolution; a box out of range returns an empty picture
    // and leaves the margin as it was.
    constexpr int32_t ppi = kPDFReferenceResolution;
    const double wide = MicronsToPixels(command.Width(), ppi);
    const double high = MicronsToPixels(command.Height(), ppi);
    // A box beyond a few metres is damaged data; the page goes on without the picture.
    constexpr double kMaxSide = 100000;
    if (!(wide >= 1 && high >= 1 && wide < kMaxSide && high < kMaxSide))
        return {};
    // The quarter-inch margin goes through whole microns and back, truncated, so the pixel margin
    // is the one the integer micron offset passed to SetBounds yields.
    margin = int32_t(ppi / 4); // a quarter inch: wider than any pen a grid takes
    const int32_t marginMicrons = int32_t(PixelsToMicrons(margin, ppi));
    margin = int32_t(Trunc(MicronsToPixels(marginMicrons, ppi)));
    // The frame is the box's whole pixels plus both margins and one more pixel, the same frame
    // size TppPDFRendererGeneric uses when placing the recorded picture.
    MetafileCanvas canvas(int32_t(wide) + 2 * margin + 1, int32_t(high) + 2 * margin + 1, ppi, ppi);
    // A clone is drawn, so the page's own command keeps its position; the copy sits one margin in
    // from the frame's top-left corner.
    std::unique_ptr<TppDrawCommand> copy = command.Clone();
    copy->SetBounds(marginMicrons, marginMicrons, command.Width(), command.Height());
    TppGraphicsDevice device;
    device.SetPixelsPerInch(TPoint{ppi, ppi});
    device.SetCanvas(&canvas);
    device.Draw(*copy);
    return canvas.Finish();
}

} // namespace

// Tries three ways in order: the command's own metafile replayed as vectors; for the simple grid,
// a recording through the graphics device; otherwise a raster image of the command. FForceBitmap
// or the bitmap setting skips the first two. Nothing is drawn for a box with no width or height,
// or without an xref.
void TppPDFRendererGeneric::RenderToPDF(TppDrawCommand& command) {
    if (command.Width() <= 0 || command.Height() <= 0 || !FContext.XRef)
        return;
    // The picture lies inside the command's border, which is drawn over it as for pictures.
    const TppPDFBox content = ContentBox(command);
    const auto drawBorder = [&] {
        DrawBorder(FPDFCanvas, command.Border(), Pt(command.Left()), Pt(command.Top()),
                   Pt(command.Width()), Pt(command.Height()));
    };
    if (!FForceBitmap && !(FContext.Settings && FContext.Settings->ExportMetaFileAsBitmap())) {
        // Commands that draw themselves as a metafile (barcodes, rich text) become vectors.
        // A picture its command cannot make (a barcode whose encoder refuses the data) is left
        // out with a notice; the rest of the page is still written.
        std::vector<uint8_t> metafile;
        try {
            metafile = command.AsMetaFile();
        } catch (const EKorvexError& error) {
            FContext.AddNotice(std::string(command.ClassName()), error.what());
            return;
        }
        if (!metafile.empty()) {
            // The replay runs inside a saved state, so any clip or colour it sets ends with it;
            // the border is drawn after the restore, over the picture.
            FPDFCanvas.SaveGraphicsState();
            ReplayMetafileToPDF(FPDFCanvas, FContext, metafile, content.Left, content.Top,
                                content.Width, content.Height);
            FPDFCanvas.RestoreGraphicsState();
            drawBorder();
            return;
        }
        // The program's own grid is drawn by the graphics device, recorded as vectors.
        int32_t margin = 0;
        if (dynamic_cast<const TDrawSimpleGrid*>(&command))
            metafile = RecordThroughGraphicsDevice(command, margin);
        if (!metafile.empty()) {
            // The picture is moved up and left by the margin in points, so the box's own pixels
            // land on the command's box. The floors match the int32_t truncation used when the
            // frame was recorded.
            const double m = margin * 72.0 / kPDFReferenceResolution;
            const double pixelsWide =
                std::floor(MicronsToPixels(command.Width(), kPDFReferenceResolution));
            const double pixelsHigh =
                std::floor(MicronsToPixels(command.Height(), kPDFReferenceResolution));
            // The recorded frame is the box's pixels plus the margins and one pixel; it is
            // placed so that its pixels keep the reference resolution's size.
            const double frameWide = (pixelsWide + 2 * margin + 1) * 72.0 / kPDFReferenceResolution;
            const double frameHigh = (pixelsHigh + 2 * margin + 1) * 72.0 / kPDFReferenceResolution;
            FPDFCanvas.SaveGraphicsState();
            ReplayMetafileToPDF(FPDFCanvas, FContext, metafile, Pt(command.Left()) - m,
                                Pt(command.Top()) - m, frameWide, frameHigh);
            FPDFCanvas.RestoreGraphicsState();
            return;
        }
    }
    // The command draws itself, border included, on a page of its own size, on white, at the
    // quality's resolution; a picture that would exceed the pixel budget gets a lower resolution.
    const int32_t quality = FContext.Settings ? FContext.Settings->MetafileToBitmapQuality() : 3;
    // Quality is clamped to 1..10 and each step is 100 dpi, so the default 3 gives 300. A
    // 20-by-20-inch command at 300 dpi would need 36 million pixels, more than the 16M budget, so
    // dpi becomes floor(sqrt(16777216 / 400)) = 204.
    double dpi = std::clamp(quality, 1, 10) * 100.0;
    const double inchesWide = command.Width() / 25400.0, inchesHigh = command.Height() / 25400.0;
    constexpr double kMaxPixels = 16.0 * 1024 * 1024;
    if (inchesWide * inchesHigh * dpi * dpi > kMaxPixels)
        dpi = std::floor(std::sqrt(kMaxPixels / (inchesWide * inchesHigh)));
    // A box narrower or lower than one pixel at the final resolution gives no picture.
    if (inchesWide * dpi < 1 || inchesHigh * dpi < 1)
        return;

    // A final page the size of the command, with no margins, holding a clone at 0,0, is handed to
    // the graphics device like any printed page; the page's own command is left where it was.
    TppPage page;
    page.FFinal = true;
    page.PrinterSetup().SetmmPaperWidth(command.Width());
    page.PrinterSetup().SetmmPaperHeight(command.Height());
    page.PrinterSetup().SetmmMargins(0, 0, 0, 0);
    std::unique_ptr<TppDrawCommand> copy = command.Clone();
    copy->SetBounds(0, 0, command.Width(), command.Height());
    page.AddDrawCommand(std::move(copy));
    TppGraphicsDevice device;
    device.SetPixelsPerInch(TPoint{int32_t(dpi), int32_t(dpi)});
    device.ReceivePage(page);
    RasterCanvas* image = device.PageImage();
    // Without an image, or with an empty one, the page goes on without this picture.
    if (!image || image->Width() <= 0 || image->Height() <= 0)
        return;
    const Bitmap bitmap = image->ToBitmap();

    // An image XObject like any other picture: compressed as the settings say, held in a
    // temporary file without CacheImages.
    const double x = Pt(command.Left()), y = Pt(command.Top());
    const double width = Pt(command.Width()), height = Pt(command.Height());
    auto object = std::make_unique<TppPDFXObjectImage>();
    // The name uses the XObject count plus one, and Build gets the next object number,
    // PDFObjectCount() + 1, so Build runs before the object is added.
    object->Name = "ppGeneric" + U::IntToStr(FContext.XRef->PDFXObjectCount() + 1);
    object->PageIndex = FContext.XRef->PageCount();
    TppPDFXObjectImage::TOptions options;
    options.PlacedWidth = width;
    options.PlacedHeight = height;
    object->SetSecurity(FContext.XRef->Security());
    const TppPDFSettings defaults;
    object->Build(bitmap, FContext.Settings ? *FContext.Settings : defaults,
                  FContext.XRef->PDFObjectCount() + 1, options);
    const std::string name = object->Name;
    FContext.XRef->Add(std::move(object));

    FPDFCanvas.SaveGraphicsState();
    // The cm maps the image's unit square onto the box: it scales to width and height and moves to
    // x and to the box's bottom from the page's foot, so on a page 842 high a box at top 100 that
    // is 50 high sits at 692.
    FPDFCanvas.WriteLine(TppPDFCanvas::Num(width) + " 0 0 " + TppPDFCanvas::Num(height) + " " +
                         TppPDFCanvas::Num(x) + " " +
                         TppPDFCanvas::Num(FPDFCanvas.PageHeight() - y - height) + " cm");
    FPDFCanvas.WriteLine("/" + name + " Do");
    FPDFCanvas.RestoreGraphicsState();
}

// Texts

void TppPDFRendererText::RenderToPDF(TppDrawCommand& command) {
    // The checks run in order: a form field outside PDF/A; a symbol-charset font in PDF/A, drawn
    // as a picture by the generic renderer; wrapped text; a rotated single line; then a plain
    // single line. A hyperlink outside PDF/A is added afterwards. Multi-line is checked before the
    // angle, so a rotated multi-line text is written by RenderWrapped.
    auto& text = static_cast<TppDrawText&>(command);
    // A rotated label is turned by its own angle, as on the raster devices; the page keeps
    // its command as it was.
    struct TAngleGuard {
        // The guard restores FAngle on every exit, an exception included, since ApplyOwnAngle
        // changes the command's stored angle.
        TppDrawText& Text;
        int32_t Angle;
        ~TAngleGuard() { Text.FAngle = Angle; }
    } angleGuard{text, text.FAngle};
    if (auto* own = dynamic_cast<TDrawRotatedText*>(&text))
        ApplyOwnAngle(*own);
    FPDFCanvas.SetMemoMode(false);
    const bool pdfa =
        FContext.Settings && FContext.Settings->PDFAFormat() != TppPDFAFormatType::pafNone;
    // A form field is only its widget (and the border around it); PDF/A files carry no
    // annotations, so there the field's text is drawn as it is.
    const TppFormFieldTextSettings& field = text.FFormFieldSettings;
    if (field.IsFormField() && field.FExport &&
        TppPDFFormFields::IsFieldKind(field.FFormFieldType) && !pdfa && FContext.XRef) {
        TppPDFFormFields::CreateFormField(text, FContext);
        if (text.FBorder.Visible())
            DrawBorder(FPDFCanvas, text.FBorder, Pt(text.Left()), Pt(text.Top()), Pt(text.Width()),
                       Pt(text.Height()));
        return;
    }
    if (pdfa && text.FFont.FCharset == SYMBOL_CHARSET) {
        // The generic renderer is a separate instance with its own context, so it gets the current
        // one before it draws.
        FGenericRenderer.SetContext(FContext);
        FGenericRenderer.RenderToPDF(text);
    } else if (text.IsMultiLine())
        RenderWrapped(text);
    else if (text.FAngle % 360 != 0)
        RenderRotated(text);
    else
        RenderStandard(text);
    if (text.HyperlinkPresent() && FContext.Settings && !pdfa)
        TppPDFActionUtils::CreateAction(text, FContext);
}

// The text's content box lies inside the border on the sides that have one, as on screen:
// each bordered side takes the border's weight and the padding (a padding of half the box or
// more counts as none).
TTextInsets TextInsets(const TppDrawText& text) {
    // Same rule as ContentBox, except that a clear border style gives no insets and the weight is
    // not clamped at zero. Weight 1 with padding 2 on the left and top gives insets of 3, 3, 0 and
    // 0.
    TTextInsets insets;
    const TppBorder& border = text.FBorder;
    if (!border.Visible() || border.FStyle == TPenStyle::psClear)
        return insets;
    double padding = TppPDFUtils::MicronsToPoints(border.FmmPadding);
    if (!(padding < TppPDFUtils::MicronsToPoints(text.Width()) / 2 &&
          padding < TppPDFUtils::MicronsToPoints(text.Height()) / 2))
        padding = 0;
    const double inset = border.FWeight + padding;
    const int32_t positions = border.BorderPositions();
    insets.Left = (positions & bpLeft) ? inset : 0;
    insets.Top = (positions & bpTop) ? inset : 0;
    insets.Right = (positions & bpRight) ? inset : 0;
    insets.Bottom = (positions & bpBottom) ? inset : 0;
    return insets;
}

// Only an auto-sized, single-line, unrotated, non-empty text that is not full-justified shrinks to
// its measured size. A centred text 40 points wide in a 100-point box moves right by 30 and
// becomes 40 wide; right-aligned, it moves by 60.
TppPDFRendererText::TTextBox TppPDFRendererText::TextBox(TppDrawText& text) {
    TTextBox box{Pt(text.Left()), Pt(text.Top()), Pt(text.Width()), Pt(text.Height())};
    if (!text.FAutoSize || text.IsMultiLine() || text.FAngle % 360 != 0)
        return box;
    std::string scratch;
    const std::string& value = text.TextRef(scratch);
    if (value.empty() || text.TextAlignment() == TppTextAlignment::taFullJustified)
        return box;
    const TppPDFFontSelection selection =
        FContext.Fonts->CreateFont(text.FFont, value, *FContext.Settings, *FContext.XRef);
    const double width = PxToPt(selection.Face->TextWidth(value));
    const double height = PxToPt(selection.Face->TextMetric().tmHeight);
    if (text.TextAlignment() == TppTextAlignment::taRightJustified)
        box.Left += box.Width - width;
    else if (text.TextAlignment() == TppTextAlignment::taCentered)
        box.Left += (box.Width - width) / 2;
    box.Width = width;
    box.Height = height;
    return box;
}

// Saves the graphics state that EndText restores, then fills the background over the text box
// rounded to whole points. For an empty single-line text the background is still filled and false
// is returned; callers then call EndText alone.
bool TppPDFRendererText::BeginText(TppDrawText& text, bool noText) {
    auto& canvas = FPDFCanvas;
    canvas.SaveGraphicsState();
    const double left = Pt(text.Left()), top = Pt(text.Top());
    const double width = Pt(text.Width()), height = Pt(text.Height());
    if (!text.FTransparent) {
        const TTextBox box = TextBox(text);
        canvas.SelectBrush(text.FColor);
        canvas.Rectangle(std::nearbyint(box.Left), std::nearbyint(box.Top),
                         std::nearbyint(box.Width), std::nearbyint(box.Height));
        canvas.ExecuteFill();
    }
    if (noText && !text.IsMultiLine())
        return false;
    if (!text.FAutoSize && !text.FIsMemo) {
        // Only fixed-size, non-memo boxes are clipped; auto-sized and memo texts are not clipped.
        canvas.ClipRegion(left, top, width, height);
        canvas.ExecuteClip();
    }
    return true;
}

void TppPDFRendererText::EndText(TppDrawText& text) {
    // The restore ends the clip and colours from BeginText before the border is drawn unclipped.
    FPDFCanvas.RestoreGraphicsState();
    if (!text.FBorder.Visible() || text.FBorder.FStyle == TPenStyle::psClear)
        return;
    // The frame lies inside the box (an auto-sized line's own box), where the raster devices
    // draw it and where the text's layout leaves room for it.
    const TTextBox box = TextBox(text);
    DrawBorder(FPDFCanvas, text.FBorder, box.Left, box.Top, box.Width, box.Height);
}

// bottom is the baseline measured from the page's foot, while MoveTo takes positions from the top
// as in DrawBorder, so each y is flipped back. The underline lies 2 points below the baseline and
// the strike-out a quarter of the text height above it, each drawn with a 1-point pen.
void TppPDFRendererText::UnderlineAndStrikeOut(const TppFont& font, double left, double bottom,
                                               double width, double textHeight) {
    const double pageHeight = FPDFCanvas.PageHeight();
    for (const int32_t style : {int32_t(fsUnderline), int32_t(fsStrikeOut)}) {
        if (!(font.FStyle & style))
            continue;
        const double y = style == fsUnderline ? bottom - 2 : bottom + textHeight / 4;
        FPDFCanvas.SelectPen(font.FColor, TPenStyle::psSolid, 1);
        FPDFCanvas.MoveTo(left, pageHeight - y);
        FPDFCanvas.LineTo(left + width, pageHeight - y);
        FPDFCanvas.ExecuteStroke();
    }
}

void TppPDFRendererText::RenderStandard(TppDrawText& text) {
    std::string scratch;
    const std::string& value = text.TextRef(scratch);
    // An empty text still gets its background and border through BeginText and EndText.
    if (!BeginText(text, value.empty())) {
        EndText(text);
        return;
    }
    auto& canvas = FPDFCanvas;
    canvas.WriteFont(text.FFont, value);
    const FontFace& face = canvas.CurrentFace();
    const TTextMetric& metric = face.TextMetric();
    const double pageHeight = canvas.PageHeight();
    const double ascent = PxToPt(metric.tmAscent), descent = PxToPt(metric.tmDescent);
    const TTextInsets insets = TextInsets(text);
    const double boxLeft = Pt(text.Left()) + insets.Left;
    const double boxRight = Pt(text.Left()) + Pt(text.Width()) - insets.Right;
    const double boxTop = Pt(text.Top()) + insets.Top;
    const double boxBottom = Pt(text.Top()) + Pt(text.Height()) - insets.Bottom;
    // The default baseline lies one ascent below the box's top: on a page 842 high with the box's
    // top at 100 and an ascent of 10, it is 732.
    double bottom = RoundTo2(pageHeight - boxTop - ascent);
    // The width places a right-aligned or centred text and sizes its lines; a plain
    // left-aligned text, the most common, does without measuring.
    const TAlignment alignment = text.LegacyAlignment();
    const bool needsWidth = alignment != TAlignment::taLeftJustify ||
                            (text.FFont.FStyle & (fsUnderline | fsStrikeOut)) != 0;
    // Six pixels are added to the measured width before conversion; this width places
    // right-aligned and centred text and sets the length of underlines and strike-outs.
    const double textWidth = needsWidth ? PxToPt(face.TextWidth(value) + 6) : 0;
    const double textHeight = PxToPt(metric.tmHeight);
    double left = boxLeft;
    switch (alignment) {
    case TAlignment::taRightJustify:
        left = boxRight - textWidth;
        break;
    case TAlignment::taCenter:
        left = boxLeft + (boxRight - boxLeft - textWidth) / 2;
        break;
    case TAlignment::taLeftJustify:
        break;
    }
    const double boxHeight = boxBottom - boxTop;
    // Vertical alignment applies only when the box is at least 2 points taller than the text. For
    // avBottom, with the box's bottom 130 from the top on an 842 page and a descent of 3, the
    // baseline is 715.
    if (boxHeight >= textHeight + 2) {
        if (text.FVerticalAlignment == TppAlignVerticalType::avCenter)
            bottom = RoundTo2((boxHeight - textHeight) / 2 + pageHeight - boxBottom);
        else if (text.FVerticalAlignment == TppAlignVerticalType::avBottom)
            bottom = RoundTo2(pageHeight - boxBottom + descent);
    }
    canvas.TextPos(bottom, left);
    canvas.WriteText(value);
    canvas.EndText();
    UnderlineAndStrikeOut(text.FFont, left, bottom, textWidth, textHeight);
    EndText(text);
}

void TppPDFRendererText::RenderRotated(TppDrawText& text) {
    std::string scratch;
    const std::string& value = text.TextRef(scratch);
    if (!BeginText(text, value.empty())) {
        EndText(text);
        return;
    }
    auto& canvas = FPDFCanvas;
    const TppPDFFontSelection selection =
        FContext.Fonts->CreateFont(text.FFont, value, *FContext.Settings, *FContext.XRef);
    const TTextMetric& metric = selection.Face->TextMetric();
    // The cosine and sine are rounded to two decimals before use, so 90 degrees gives exactly 0
    // and 1.
    const double radians = text.FAngle * M_PI / 180.0;
    const double c = RoundTo2(std::cos(radians)), s = RoundTo2(std::sin(radians));
    // The origin comes from the same rotated-text geometry as the screen and printer output.
    const TTextSource source = TppRotatedText::InsideBorder(TextSourceOf(text));
    TPoint origin{text.FRotatedOriginLeft, text.FRotatedOriginTop};
    // An auto-sized text uses its stored origin; otherwise the origin is computed again from the
    // measured rotated size.
    if (!text.FAutoSize) {
        const TppRotatedText::TTextSize size =
            TppRotatedText::MeasureText(source.Font, source.Text, source.Alignment, text.FAngle);
        const TppRotatedGeometry geometry = TppRotatedText::RotatedGeometry(source, size);
        origin = TppRotatedText::CalcRotatedOrigin(text.FAngle, source.Alignment, size, geometry,
                                                   source.Width, source.Height, false);
    }
    // The origin is the turned text's top-left corner, taken from the top-left of the box
    // inside a visible border and its padding, as on the raster devices; the baseline lies one
    // ascent below it, across the turned direction.
    const TppPDFBox content = ContentBox(text);
    const double originX = content.Left + Pt(origin.X);
    const double originY = content.Top + Pt(origin.Y);
    const double pageHeight = canvas.PageHeight();
    const double ascent = PxToPt(metric.tmAscent);
    // At 90 degrees (c 0, s 1) the baseline point is one ascent to the right of the origin at the
    // origin's height, which is one ascent below the top-left corner along the turned text's
    // downward direction.
    const double x = RoundTo2(originX) + RoundTo2(s * ascent);
    const double y = RoundTo2(pageHeight - originY) - RoundTo2(ascent * c);
    // The first cm moves the origin to the baseline point and the second turns the axes by the
    // angle, so the text is drawn at 0,0 in the turned space.
    canvas.WriteLine("1 0 0 1 " + TppPDFCanvas::Num(x) + " " + TppPDFCanvas::Num(y) + " cm");
    canvas.WriteLine(TppPDFCanvas::Num(c) + " " + TppPDFCanvas::Num(s) + " " +
                     TppPDFCanvas::Num(-s) + " " + TppPDFCanvas::Num(c) + " 0 0 cm");
    canvas.DrawText(text.FFont, value, 0, 0);
    EndText(text);
}

namespace {

// The lines of a wrapped text without the end-of-paragraph mark, which only tells which lines
// close a paragraph and is never drawn.
struct TWrappedLines {
    std::vector<std::string> Lines;
    std::vector<bool> EndsParagraph;
    std::string AllText; // each line followed by a line break
};

// EndsParagraph is true where stripping the mark shortened the stored line. AllText gathers every
// line so the font can be picked for all of the glyphs at once.
TWrappedLines WrappedLines(const TppDrawText& text) {
    TWrappedLines result;
    for (const std::string& stored : text.FWrappedText.Lines()) {
        std::string line = TppPlainText::StringStrip(stored, TppTextMarkups::EOP);
        result.EndsParagraph.push_back(line.size() != stored.size());
        result.AllText += line;
        result.AllText += '\n';
        result.Lines.push_back(std::move(line));
    }
    return result;
}

// Where a written line lies, for its underline and strike-out.
struct TPlacedLine {
    double Left, Bottom, Width;
};

// Writes one wrapped line at its baseline inside the box from `left` over `width` points.
class TWrappedLineWriter {
public:
    TWrappedLineWriter(TppPDFCanvas& canvas, const FontFace& face, const TppDrawText& text,
                       double width)
        : FCanvas(canvas), FFace(face), FText(text), FWidth(width) {}

    // `closesParagraph` keeps a full-justified line at the left (the paragraph's or the memo's
    // last line). Nothing is written for an alignment out of range.
    std::optional<TPlacedLine> Write(const std::string& line, bool closesParagraph, double baseline,
                                     double left) {
        // Right and centred lines are placed from the measured width. A full-justified line that
        // closes a paragraph, or that WriteJustified leaves without words, falls through to left
        // placement.
        const double lineWidth = Measure(line);
        switch (FText.TextAlignment()) {
        case TppTextAlignment::taRightJustified:
            FCanvas.TextPos(baseline, left + FWidth - lineWidth);
            FCanvas.WriteText(line);
            return TPlacedLine{left + FWidth - lineWidth, baseline, lineWidth};
        case TppTextAlignment::taCentered:
            FCanvas.TextPos(baseline, left + (FWidth - lineWidth) / 2);
            FCanvas.WriteText(line);
            return TPlacedLine{left + (FWidth - lineWidth) / 2, baseline, lineWidth};
        case TppTextAlignment::taFullJustified:
            if (!closesParagraph || FText.FForceJustifyLastLine) {
                if (auto placed = WriteJustified(line, baseline, left))
                    return *placed;
            }
            [[fallthrough]];
        case TppTextAlignment::taLeftJustified:
            if (line.find('\t') == std::string::npos) {
                FCanvas.TextPos(baseline, left);
                FCanvas.WriteText(line);
            } else {
                WriteTabbed(line, baseline, left);
            }
            return TPlacedLine{left, baseline, lineWidth};
        }
        return std::nullopt;
    }

private:
    double Measure(std::string_view piece) const { return PxToPt(FFace.TextWidth(piece)); }

    // The words spread over the width; a single word goes flush right, as on screen. Nothing
    // is written for a line without words.
    std::optional<TPlacedLine> WriteJustified(const std::string& line, double baseline,
                                              double left) {
        // The line is split at single spaces, and the empty pieces between repeated spaces are
        // dropped.
        std::vector<std::string> words;
        size_t start = 0;
        while (start <= line.size()) {
            const size_t blank = line.find(' ', start);
            const size_t end = blank == std::string::npos ? line.size() : blank;
            if (end > start)
                words.push_back(line.substr(start, end - start));
            start = end + 1;
        }
        if (words.size() > 1) {
            double wordsWidth = 0;
            for (const auto& word : words)
                wordsWidth += Measure(word);
            const double hashWidth = Measure("#");
            // The gap spreads the spare width between the words. When the words plus one '#' width
            // each fill less than 80% of the line, the gap shrinks to one '#' width: in a
            // 200-point line, three words totalling 60 points with a 6-point '#' give 78 < 160, so
            // the gap is 6 rather than 70.
            double gap = RoundTo2((FWidth - wordsWidth) / double(words.size() - 1));
            if (wordsWidth + hashWidth * double(words.size()) < 0.8 * FWidth)
                gap = hashWidth;
            double x = left;
            for (const auto& word : words) {
                FCanvas.TextPos(baseline, x);
                FCanvas.WriteText(word);
                x += Measure(word) + gap;
            }
            // The placed width runs from the first word's start to the last word's end, leaving
            // out the trailing gap.
            return TPlacedLine{left, baseline, x - gap - left};
        }
        if (words.size() == 1) {
            const double wordWidth = Measure(words.front());
            FCanvas.TextPos(baseline, left + FWidth - wordWidth);
            FCanvas.WriteText(words.front());
            return TPlacedLine{left + FWidth - wordWidth, baseline, wordWidth};
        }
        return std::nullopt;
    }

    // Pieces after a tab start at the next stop: the defined stops (microns from the left) or
    // multiples of eight average character widths.
    void WriteTabbed(const std::string& line, double baseline, double left) {
        // Unreadable stops count as 0, and the default stop is at least a point, so the division
        // below never divides by zero.
        std::vector<double> stops;
        for (const auto& stop : FText.FTabStopPositions.Lines())
            stops.push_back(U::MicronsToPoints(double(StrToIntDef(stop, 0))));
        const double defaultStop = std::max(8 * PxToPt(FFace.TextMetric().tmAveCharWidth), 1.0);
        double x = 0;
        size_t start = 0;
        while (true) {
            const size_t tab = line.find('\t', start);
            const std::string piece =
                line.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
            if (!piece.empty()) {
                FCanvas.TextPos(baseline, left + x);
                FCanvas.WriteText(piece);
            }
            x += Measure(piece);
            if (tab == std::string::npos)
                break;
            const auto next =
                std::find_if(stops.begin(), stops.end(), [&](double stop) { return stop > x; });
            // x is measured from the line's left. The first stored stop beyond x is taken, in the
            // stored order; without one, x moves to the next multiple of the default stop, so with
            // a 40-point stop and x at 45 the next piece starts at 80.
            x = next != stops.end() ? *next : (std::floor(x / defaultStop) + 1) * defaultStop;
            start = tab + 1;
        }
    }

    TppPDFCanvas& FCanvas;
    const FontFace& FFace;
    const TppDrawText& FText;
    double FWidth;
};

} // namespace

void TppPDFRendererText::RenderWrapped(TppDrawText& text) {
    if (!BeginText(text, false)) {
        EndText(text);
        return;
    }
    auto& canvas = FPDFCanvas;
    const TWrappedLines wrapped = WrappedLines(text);
    const std::vector<std::string>& lines = wrapped.Lines;
    // The font is picked for the text of every line before any line is written.
    canvas.WriteFont(text.FFont, wrapped.AllText);
    const FontFace& face = canvas.CurrentFace();
    const TTextMetric& metric = face.TextMetric();
    const double pageHeight = canvas.PageHeight();
    const double descent = PxToPt(metric.tmDescent);
    // A memo's own leading is converted from microns; other texts use the font's external leading.
    const double leading = text.FIsMemo ? Pt(text.FLeading) : PxToPt(metric.tmExternalLeading);
    const double lineHeight = PxToPt(metric.tmHeight) + leading;
    const TTextInsets insets = TextInsets(text);
    const double boxLeft = Pt(text.Left()) + insets.Left;
    const double boxRight = Pt(text.Left()) + Pt(text.Width()) - insets.Right;
    const double boxTop = Pt(text.Top()) + insets.Top;
    const double boxHeight = Pt(text.Height()) - insets.Top - insets.Bottom;
    // The leading goes below each line, as on screen and paper: the first line starts at the
    // top of the box.
    double firstBaseline = RoundTo2(pageHeight - boxTop - lineHeight + leading + descent);
    const double total = lineHeight * double(lines.size());
    // Centre and bottom alignment shift the whole block only when the box is at least 2 points
    // taller than all of its lines.
    if (boxHeight >= total + 2) {
        if (text.FVerticalAlignment == TppAlignVerticalType::avCenter)
            firstBaseline = RoundTo2(firstBaseline - (boxHeight - total) / 2);
        else if (text.FVerticalAlignment == TppAlignVerticalType::avBottom)
            firstBaseline = RoundTo2(firstBaseline - (boxHeight - total));
    }
    TWrappedLineWriter writer(canvas, face, text, boxRight - boxLeft);
    std::vector<TPlacedLine> placed;
    // Synthetic bold sets the whole block four times, a quarter point apart.
    static constexpr double kBoldShifts[4][2] = {
        {-0.25, -0.25}, {0, -0.25}, {-0.25, 0.25}, {0, 0.25}};
    const bool bold = canvas.SyntheticBold();
    // The canvas's own synthetic bold is switched off, so the four shifted passes stand in for it.
    canvas.SetSyntheticBold(false);
    for (int pass = 0; pass < (bold ? 4 : 1); ++pass) {
        double baseline = firstBaseline + (bold ? kBoldShifts[pass][1] : 0);
        const double left = boxLeft + (bold ? kBoldShifts[pass][0] : 0);
        // placed is cleared each pass, so the underlines come from the last pass only and are
        // drawn once.
        placed.clear();
        for (size_t i = 0; i < lines.size(); ++i) {
            std::string line = lines[i];
            // Line breaks left inside a stored line are removed; only the baselines separate the
            // lines.
            std::erase_if(line, [](char ch) { return ch == '\r' || ch == '\n'; });
            const bool closesParagraph = i + 1 == lines.size() || wrapped.EndsParagraph[i];
            if (const auto written = writer.Write(line, closesParagraph, baseline, left))
                placed.push_back(*written);
            baseline -= lineHeight;
        }
    }
    canvas.EndText();
    for (const auto& p : placed)
        UnderlineAndStrikeOut(text.FFont, p.Left, p.Bottom, p.Width, PxToPt(metric.tmHeight));
    EndText(text);
}

// Link annotations

std::string TppPDFActionUtils::URLForLink(const std::string& link) {
    if (link.find('-') == std::string::npos)
        return link;
    for (const char* scheme : {"http://", "https://", "ftp://", "mailto:"})
        if (StartsWithNoCase(link, scheme))
            return link;
    return "http://" + link;
}

void TppPDFActionUtils::CreateAction(const TppDrawCommand& command,
                                     const TppPDFRenderContext& context) {
    // Nothing is added for an empty link or without an xref, and none in PDF/A. The box is
    // converted to points from the page's top; the annotation flips it when written.
    const std::string link = command.GetHyperLink();
    // PDF/A files carry no annotations.
    if (link.empty() || !context.XRef || (context.Settings && context.Settings->PDFA()))
        return;
    const double left = TppPDFUtils::MicronsToPoints(command.Left());
    const double top = TppPDFUtils::MicronsToPoints(command.Top());
    const double right = left + TppPDFUtils::MicronsToPoints(command.Width());
    const double bottom = top + TppPDFUtils::MicronsToPoints(command.Height());
    const auto place = [&](auto& action) {
        action.Left = left;
        action.Top = top;
        action.Right = right;
        action.Bottom = bottom;
        action.PageHeight = context.PageHeight;
        action.PageIndex = context.XRef->PageCount();
    };
    // A link of one to nine digits is a page number, short enough to fit in int32_t; it becomes a
    // jump to that page.
    const bool number = !link.empty() && std::all_of(link.begin(), link.end(), [](char ch) {
        return ch >= '0' && ch <= '9';
    }) && link.size() < 10;
    if (number) {
        auto action = std::make_unique<TppPDFActionNav>();
        place(*action);
        action->TargetPageNo = int32_t(StrToIntDef(link, 0));
        context.XRef->Add(std::move(action));
    } else if (StartsWithNoCase(link, "FILE://")) {
        auto action = std::make_unique<TppPDFActionPDFFile>();
        place(*action);
        action->FilePath = link.substr(7);
        context.XRef->Add(std::move(action));
    } else {
        auto action = std::make_unique<TppPDFActionURL>();
        place(*action);
        action->URL = URLForLink(link);
        context.XRef->Add(std::move(action));
    }
}

// A link annotation with no visible border that opens the URL. The URL is written as a hex string
// of its CP1252 bytes.
void TppPDFActionURL::SaveAction(TppPDFXref&) {
    TStream& stream = *FOutputStream;
    WriteObjectStart(stream);
    U::WriteLine(stream, "<< /Type /Annot");
    U::WriteLine(stream, RectLine(Left, Top, Right, Bottom, PageHeight));
    U::WriteLine(stream, "/Subtype /Link");
    U::WriteLine(stream, "/Border [0 0 0]");
    U::WriteLine(stream, "/A << /Type /Action");
    U::WriteLine(stream, "/S /URI");
    U::WriteLine(stream, "/URI " + HexString(U::Utf8ToCP1252(URL)));
    U::WriteLine(stream, ">>");
    U::WriteLine(stream, ">>");
    WriteObjectEnd(stream);
}

// The destination is looked up when the annotation is written, and /Fit shows the whole target
// page.
void TppPDFActionNav::SaveAction(TppPDFXref& xref) {
    TStream& stream = *FOutputStream;
    WriteObjectStart(stream);
    U::WriteLine(stream, "<< /Type /Annot");
    U::WriteLine(stream, RectLine(Left, Top, Right, Bottom, PageHeight));
    U::WriteLine(stream, "/Subtype /Link");
    U::WriteLine(stream, "/Border [0 0 0]");
    U::WriteLine(stream,
                 "/Dest [" + U::IntToStr(xref.PageRefForPageNo(TargetPageNo)) + " 0 R /Fit]");
    U::WriteLine(stream, ">>");
    WriteObjectEnd(stream);
}

// A launch action that opens the file, in a new window; the path is a hex string of its CP1252
// bytes, as for URLs.
void TppPDFActionPDFFile::SaveAction(TppPDFXref&) {
    TStream& stream = *FOutputStream;
    WriteObjectStart(stream);
    U::WriteLine(stream, "<< /Type /Annot");
    U::WriteLine(stream, RectLine(Left, Top, Right, Bottom, PageHeight));
    U::WriteLine(stream, "/Subtype /Link");
    U::WriteLine(stream, "/Border [0 0 0]");
    U::WriteLine(stream, "/A << /Type /Action");
    U::WriteLine(stream, "/S /Launch");
    U::WriteLine(stream, "/F " + HexString(U::Utf8ToCP1252(FilePath)));
    U::WriteLine(stream, "/NewWindow true");
    U::WriteLine(stream, ">>");
    U::WriteLine(stream, ">>");
    WriteObjectEnd(stream);
}

} // namespace korvex
