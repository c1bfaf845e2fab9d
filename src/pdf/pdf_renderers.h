#pragma once

#include "pdf/pdf_canvas.h"
#include "pdf/pdf_objects.h"

#include "model/draw_command.h"
#include "output/pdf_settings.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace korvex {

class TppDrawText;
class TppPDFFontManager;

// A part of a page that was skipped or drawn only in part, and why: a picture whose data does
// not decode, for instance. The page itself is still written.
struct TppPDFNotice {
    int32_t PageNo = 0; // the document's page counter, from 1
    std::string Source; // the draw command's class, then its name where it has one
    std::string Reason; // the decoder's message
};

// What a renderer gets with every draw command: the page's content stream, the document's
// settings, registry and fonts, the page height in points, and where notices go (nowhere when
// null).
struct TppPDFRenderContext {
    TMemoryStream* Stream = nullptr;
    const TppPDFSettings* Settings = nullptr;
    TppPDFXref* XRef = nullptr;
    TppPDFFontManager* Fonts = nullptr;
    double PageHeight = 0.0;
    std::vector<TppPDFNotice>* Notices = nullptr;

    void AddNotice(std::string source, std::string reason) const;
};

// Turns one kind of draw command into page-content operators. A renderer lives as long as its
// manager; SetContext runs before each command and resets the canvas.
class TppPDFRenderer {
public:
    virtual ~TppPDFRenderer() = default;
    void SetContext(const TppPDFRenderContext& context);
    virtual void RenderToPDF(TppDrawCommand& command) = 0;
    TppPDFCanvas& Canvas() { return FPDFCanvas; }

protected:
    static double Pt(double microns) { return TppPDFUtils::MicronsToPoints(microns); }
    // The fill colour, or for a hatch brush its pattern.
    void SelectBrush(const TppBrush& brush);
    TppPDFCanvas FPDFCanvas;
    TppPDFRenderContext FContext;
};

// A registered renderer class: its name, the exact draw-command class it serves and how to
// make one.
struct TppPDFRendererClass {
    std::string Name;
    const TClassInfo* DrawCommandClass = nullptr;
    std::function<std::unique_ptr<TppPDFRenderer>()> Create;
};

// The process-wide list of renderer classes (guarded by a lock) and, per device, one renderer
// instance per class made on first use. A command is drawn by the renderer registered for its
// own class, else for the nearest parent class.
class TppPDFRendererManager {
public:
    // Replaces any class that serves the same draw-command class.
    static void RegisterRenderer(TppPDFRendererClass rendererClass);
    static void UnregisterRenderer(const std::string& name);
    // The standard renderers: shape, generic, text, table cell, line.
    static void RegisterStandardRenderers();

    // Null when no class serves the command or a parent of it.
    TppPDFRenderer* GetRendererForDrawCommand(const TppDrawCommand& command);

private:
    std::map<std::string, std::unique_ptr<TppPDFRenderer>> FRenderers;
    // The renderer found for each command class, while the registered classes stay as they
    // were (a page asks for one per command).
    std::vector<std::pair<const TClassInfo*, TppPDFRenderer*>> FByClass;
    uint64_t FGeneration = ~uint64_t(0);
};

class TppPDFRendererShape final : public TppPDFRenderer {
public:
    void RenderToPDF(TppDrawCommand& command) override;
};

class TppPDFRendererTableCell final : public TppPDFRenderer {
public:
    void RenderToPDF(TppDrawCommand& command) override;
};

class TppPDFRendererLine final : public TppPDFRenderer {
public:
    void RenderToPDF(TppDrawCommand& command) override;
};

// Commands without a closer renderer: a picture of the command, drawn by the graphics device
// on white, placed over its box.
// Commands with a metafile of themselves (AsMetaFile) have it replayed as vectors instead,
// unless a bitmap is forced.
class TppPDFRendererGeneric final : public TppPDFRenderer {
public:
    void RenderToPDF(TppDrawCommand& command) override;
    void SetForceBitmap(bool value) { FForceBitmap = value; }

private:
    bool FForceBitmap = false;
};

// Texts: single line (straight or rotated) or wrapped lines, then the link annotation.
// What the border and its padding take from each side of a text's box, in points.
struct TTextInsets {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
};
TTextInsets TextInsets(const TppDrawText& text);

class TppPDFRendererText final : public TppPDFRenderer {
public:
    void RenderToPDF(TppDrawCommand& command) override;

private:
    void RenderStandard(TppDrawText& text);
    void RenderRotated(TppDrawText& text);
    void RenderWrapped(TppDrawText& text);
    // "q", the background and the clip; false when there is no text to draw (noText: the
    // single-line text is empty, which its caller has read already).
    bool BeginText(TppDrawText& text, bool noText);
    void EndText(TppDrawText& text);
    // The box that a text's background and border cover, in points (left, top, width,
    // height): the command's box, or for a single auto-sized line the text's own extent placed
    // by its alignment, as the screen lays it out.
    struct TTextBox {
        double Left, Top, Width, Height;
    };
    TTextBox TextBox(TppDrawText& text);
    void UnderlineAndStrikeOut(const TppFont& font, double left, double bottom, double width,
                               double textHeight);
    // Symbol fonts in PDF/A documents, whose fonts must be embedded, become pictures.
    TppPDFRendererGeneric FGenericRenderer;
};

// Link annotations of texts and images.
class TppPDFActionUtils {
public:
    // Registers the annotation for the command's hyperlink, if it has one.
    static void CreateAction(const TppDrawCommand& command, const TppPDFRenderContext& context);
    // The link as written: "http://" is put before a text with a hyphen and no known scheme.
    static std::string URLForLink(const std::string& link);
};

class TppPDFActionURL final : public TppPDFAction {
public:
    double Left = 0, Top = 0, Right = 0, Bottom = 0, PageHeight = 0; // points
    std::string URL;
    void SaveAction(TppPDFXref& xref) override;
};

class TppPDFActionNav final : public TppPDFAction {
public:
    double Left = 0, Top = 0, Right = 0, Bottom = 0, PageHeight = 0;
    int32_t TargetPageNo = 0;
    void SaveAction(TppPDFXref& xref) override;
};

class TppPDFActionPDFFile final : public TppPDFAction {
public:
    double Left = 0, Top = 0, Right = 0, Bottom = 0, PageHeight = 0;
    std::string FilePath;
    void SaveAction(TppPDFXref& xref) override;
};

// A hatch brush of one style and colour as a coloured tiling pattern: the 8 x 8 cells of the
// raster's hatch, each 0.75 point (a pixel at 96 ppi), the hatch lines in the colour on white,
// as the raster devices draw hatches. The cells run from the page's top-left corner, as on
// the raster, so pages of one height share a pattern. Written at the end of the job.
class TppPDFHatchPattern final : public TppPDFXObject {
public:
    int32_t Hatch = 0; // HS_HORIZONTAL ... HS_DIAGCROSS
    TColor Color = clBlack;
    double PageHeight = 0; // points
    TCompressionLevel CompressionLevel = TCompressionLevel::clDefault;

    bool IsPattern() const override { return true; }
    void SaveXObject() override;
    // The pattern's resource name for the brush on the current page, registered on first use.
    static std::string NameFor(const TppPDFRenderContext& context, TBrushStyle style, TColor color);
};

// A command's box in points (top-left origin).
struct TppPDFBox {
    double Left = 0, Top = 0, Width = 0, Height = 0;
};
// The part of a command's box that a picture may cover: inside a visible border, the box less
// the border's weight and padding on the sides it names (the padding only when it is below
// half the box's width and height), as on the raster devices.
TppPDFBox ContentBox(const TppDrawCommand& command);

// The frame of a command: nothing for a clear or invisible border; each edge the box's full
// length, inset by half the weight, so that the frame lies inside the box.
void DrawBorder(TppPDFCanvas& canvas, const TppBorder& border, double left, double top,
                double width, double height);

} // namespace korvex
