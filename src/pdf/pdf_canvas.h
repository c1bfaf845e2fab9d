#pragma once

#include "pdf/pdf_writer.h"

#include "model/graphics.h"
#include "output/pdf_settings.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvex {

class Bitmap;
class FontFace;
class TppPDFFont;
class TppPDFFontManager;

enum class TppFillRule { frNonZero, frEvenOdd };

// Writes page-content operators into a page's memory stream. Coordinates are points from the
// page's top-left corner, y growing downwards; the canvas writes y as page height - y. Every
// operator is one line; numbers carry up to six decimals.
//
// The canvas keeps a stack of graphics states that mirrors "q"/"Q" and a page-height stack
// that scaling pushes; popping either when empty raises EReportError. A canvas belongs to one
// renderer; Clear runs before every draw command.
class TppPDFCanvas {
public:
    void SetContentStream(TMemoryStream* stream) { FContentStream = stream; }
    TMemoryStream* ContentStream() const { return FContentStream; }
    // The page height in points; Clear makes it the only entry of the page-height stack.
    void SetPageHeight(double pageHeight) { FPageHeight = pageHeight; }
    double PageHeight() const;
    void Clear();

    // For text: the document's fonts and settings.
    void SetFontContext(TppPDFFontManager* fonts, TppPDFXref* xref,
                        const TppPDFSettings* settings) {
        FFontManager = fonts;
        FPDFXRef = xref;
        FPDFSettings = settings;
    }

    void MoveTo(double x, double y);
    void LineTo(double x, double y);
    void BezierCurve(double x1, double y1, double x2, double y2, double x3, double y3);
    void BezierCurve(double x2, double y2, double x3, double y3);
    void Rectangle(double x, double y, double width, double height);
    void ClipRegion(double left, double top, double width, double height) {
        Rectangle(left, top, width, height);
    }
    void Ellipse(double x, double y, double width, double height);
    void RoundRectangle(double x, double y, double width, double height);
    // A rectangle with elliptic corners of the given radii (each capped at half the side), as
    // the raster canvas draws a rounded rectangle; plain corners when a radius is 0.
    void RoundRectangle(double x, double y, double width, double height, double radiusX,
                        double radiusY);
    void CloseShape() { WriteLine("h"); }
    void ExecuteStroke() { WriteLine("S"); }
    void ExecuteFill(TppFillRule rule = TppFillRule::frNonZero);
    void ExecuteStrokeAndFill(TppFillRule rule = TppFillRule::frNonZero);
    void ExecuteClip(TppFillRule rule = TppFillRule::frNonZero);
    void SelectBrush(TColor color);
    // Colour, weight in points and the dash pattern of the style.
    void SelectPen(TColor color, TPenStyle style, double weight);
    void SaveGraphicsState();
    void RestoreGraphicsState();
    void RestoreInitialGraphicsState();
    void SelectCoordinateSpace(double x, double y, double height);
    void SelectScaling(double sx, double sy);
    void SelectRotation(double angle, double x, double y);
    void BeginText() { WriteLine("BT"); }
    void EndText() { WriteLine("ET"); }
    void Comment(std::string_view text);

    // A bitmap placed at its size in screen pixels with its top-left corner at (x, y), or
    // stretched over the rectangle, under "MetaImage" and the number of its XObject: always a
    // new XObject of the document given by SetFontContext.
    void Draw(const Bitmap& bitmap, double x, double y);
    void StretchDraw(const Bitmap& bitmap, double left, double top, double right, double bottom);

    // Text: WriteFont selects the font (registering it on first use) and opens the text object;
    // TextPos sets the text matrix at a baseline given in PDF coordinates; WriteText draws.
    void WriteFont(const TppFont& font, std::string_view text);
    void TextPos(double bottom, double left);
    void WriteText(std::string_view text);
    void DrawText(const TppFont& font, std::string_view text, double bottom, double left);
    // Memo mode ends each string with " T*".
    void SetMemoMode(bool memo) { FMemoMode = memo; }
    bool SyntheticBold() const { return FSyntheticBold; }
    // Lets a caller that emboldens a whole block itself draw each string once.
    void SetSyntheticBold(bool value) { FSyntheticBold = value; }
    bool SyntheticItalic() const { return FSyntheticItalic; }
    double TextHeight() const { return FTextHeight; }
    const std::string& CurrentFontName() const { return FCurrentFontName; }
    // The face that measures the current font at 600 dpi.
    const FontFace& CurrentFace() const { return *FCurrentFace; }

    // A whole operator line, as given.
    void WriteLine(std::string_view line);
    // A number by the content rule (six decimals).
    static std::string Num(double value) { return TppPDFUtils::FormatReal(value, 6); }
    static std::string DashPattern(TPenStyle style);
    // The dashes of a pen wider than a screen pixel, in proportion to its width in points.
    static std::string DashPatternForWidth(TPenStyle style, double width);

private:
    struct TGraphicsStateInfo {
        double ScaleX, ScaleY, OriginX, OriginY, PageHeight;
        TColor TextColor;
        size_t PageHeightDepth;
    };
    double Y(double y) const { return PageHeight() - y; }
    void AppendNum(double value) { TppPDFUtils::AppendReal(FLine, value, 6); }
    // Writes FLine as one operator line.
    void FlushLine();
    void WriteString(std::string_view text);

    TMemoryStream* FContentStream = nullptr;
    double FPageHeight = 0.0;
    std::vector<double> FPageHeightStack;
    std::vector<TGraphicsStateInfo> FGraphicsStates;
    double FScaleX = 1.0, FScaleY = 1.0, FOriginX = 0.0, FOriginY = 0.0;
    TColor FTextColor = clBlack;
    TppPDFFontManager* FFontManager = nullptr;
    TppPDFXref* FPDFXRef = nullptr;
    const TppPDFSettings* FPDFSettings = nullptr;
    TppPDFFont* FCurrentFont = nullptr;
    std::string FCurrentFontName;
    std::shared_ptr<const FontFace> FCurrentFace;
    double FCurrentFontSize = 0.0;
    bool FSyntheticBold = false;
    bool FSyntheticItalic = false;
    double FTextHeight = 0.0;
    double FCurrentPosX = 0.0, FCurrentPosY = 0.0;
    bool FMemoMode = false;
    std::string FLine;
};

} // namespace korvex
