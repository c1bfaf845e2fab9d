#pragma once

#include "pdf/pdf_canvas.h"
#include "pdf/pdf_renderers.h"
#include "platform/core/units.h"

#include "platform/emf/emf_reader.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace korvex {

// Plays the records of an enhanced metafile as PDF operators on a page canvas. Metafile
// coordinates go through the world transform and then onto the target box; the output stands
// between "%Start Metafile" and "%End Metafile" inside its own "q" ... "Q".
class TppMetaGraphicsPDF {
public:
    // The box in points from the page's top-left corner.
    TppMetaGraphicsPDF(TppPDFCanvas& canvas, const TppPDFRenderContext& context, double left,
                       double top, double width, double height);

    void Play(const EmfReader& reader);
    // Types of the records that were not played, in order of appearance: first those the
    // reader refused, then those the replay does not handle or could not draw.
    const std::vector<uint32_t>& ErrorLog() const { return FErrorLog; }

private:
    struct TPen {
        bool Clear = false;
        uint32_t Color = 0;
        double Width = 0; // metafile units
        uint32_t Style = 0;
    };
    struct TBrush {
        bool Clear = false;
        uint32_t Color = 0xFFFFFF;
    };
    struct TFontInfo {
        EmfLogFont Font;
    };
    struct TObject {
        enum { None, Pen, Brush, Font } Kind = None;
        TPen PenValue;
        TBrush BrushValue;
        EmfLogFont FontValue;
    };
    struct TState {
        EmfXForm World;
        TPen Pen;
        TBrush Brush;
        EmfLogFont Font;
        uint32_t TextColor = 0, BkColor = 0xFFFFFF, BkMode = 2, TextAlign = 0, FillMode = 1;
        EmfPoint Current;
        EmfPoint WindowOrg, WindowExt{1, 1}, ViewportOrg, ViewportExt{1, 1};
        int32_t MapMode = 1;
        uint32_t ArcDirection = 1; // counter-clockwise
        int32_t OpenClips = 0;     // "q" written for clips of this state
    };

    class RecordReplay;

    void Header(const EmfHeaderRecord& header);
    bool Record(const EmfRecord& record);
    // A metafile point in box coordinates (points, y downwards from the box top).
    void Map(double x, double y, double& px, double& py) const;
    // A metafile vector (difference of two points) in box points, y upwards.
    void MapVector(double x, double y, double& px, double& py) const;
    // Device pixels per logical unit by the map mode, window and viewport extents.
    void PageScale(double& sx, double& sy) const;
    std::string Point(double x, double y) const;
    double LengthX(double v) const;
    void SelectPenAndBrush(bool usePen, bool useBrush);
    void Paint(bool closed);
    void FillRect(const EmfRect& rect, uint32_t color);
    void Polygon(const std::vector<EmfPoint>& points, bool closed, bool fill);
    // Bézier curves along the ellipse (centre cx, cy; radii rx, ry) from the parametric angle
    // `from` over `sweep` radians, positive counter-clockwise as seen on the page.
    void ArcCurves(double cx, double cy, double rx, double ry, double from, double sweep);
    // ARC, ARCTO, CHORD and PIE.
    void ArcRecord(uint32_t type, const EmfArcRecord& arc);
    void AngleArc(const EmfAngleArcRecord& arc);
    // The arc's line from the current position to its start (ARCTO, ANGLEARC), the arc itself,
    // and its end as the new current position.
    void ArcFromCurrent(double cx, double cy, double rx, double ry, double from, double sweep);
    void Text(const EmfTextRecord& text);
    // "re" for a metafile rectangle (axis-aligned after the mapping).
    void WriteRect(const EmfRect& rect);
    void Select(uint32_t index);
    void Stock(uint32_t index);
    // False when the bitmap does not decode (it is left out).
    bool DrawDib(const EmfDib& dib, double x, double y, double cx, double cy);
    // The bitmap stretched over the metafile rectangle as a "MetaImage" XObject.
    void DrawBitmap(const Bitmap& bitmap, double x, double y, double cx, double cy);
    // A GRADIENTFILL record's parameter bytes: one or two rectangles, each as a bitmap of its
    // size filled with its gradient. False for shapes that are not played (triangles, more
    // vertices) and for a record whose counts do not fit its size.
    bool GradientFill(std::span<const uint8_t> data);
    void Clip(const std::vector<EmfRect>& rects, bool deviceUnits, uint32_t mode);

    TppPDFCanvas& FCanvas;
    const TppPDFRenderContext& FContext;
    double FLeft, FTop, FWidth, FHeight;
    // Metafile logical units to box points.
    double FScaleX = 1, FScaleY = 1, FOriginX = 0, FOriginY = 0;
    // Reference device pixels per millimetre, for the metric and English map modes.
    double FPxPerMmX = 96 / kMillimetresPerInch, FPxPerMmY = 96 / kMillimetresPerInch;
    TState FState;
    std::vector<TState> FSaved;
    std::vector<TObject> FObjects;
    std::vector<uint32_t> FErrorLog;
    bool FInPath = false;
    int32_t FDepth = 0; // "q" written by the replay and not yet closed
};

// What a replay left out.
struct TppMetafileReplayResult {
    bool Read = false;                 // the bytes were a metafile and were replayed
    std::vector<uint32_t> Unhandled;   // record types, as TppMetaGraphicsPDF::ErrorLog
    std::vector<std::string> Problems; // the reader's reasons for what it refused
};

// The metafile (bytes as a picture holds them) replayed into the box, bracketed by the
// "%Start Metafile" and "%End Metafile" comments. A metafile that cannot be read draws nothing.
TppMetafileReplayResult ReplayMetafileToPDF(TppPDFCanvas& canvas,
                                            const TppPDFRenderContext& context,
                                            std::span<const uint8_t> metafile, double left,
                                            double top, double width, double height);

} // namespace korvex
