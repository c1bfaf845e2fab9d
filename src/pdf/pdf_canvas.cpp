/*
 * Writes PDF page-content operators to FContentStream for paths, painting, clipping, pen and
 * brush, graphics state, transforms, text and images. Most operators are built in the FLine buffer
 * and written with FlushLine, each line ending in CR LF. FPageHeightStack holds the page height in
 * the current units. SelectScaling pushes a height divided by the scale, SaveGraphicsState records
 * the stack depth, and RestoreGraphicsState cuts the stack back to that depth. Text needs the
 * order WriteFont, TextPos, WriteText, EndText, as DrawText uses it.
 */
#include "pdf/pdf_canvas.h"

#include "pdf/fonts/pdf_font_manager.h"
#include "pdf/pdf_images.h"
#include "platform/core/errors.h"
#include "platform/core/system.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace korvex {

namespace {

// Rounds to two decimals in the current rounding mode, e.g. 0.7071 gives 0.71.
double RoundTo2(double value) {
    return std::nearbyint(value * 100.0) / 100.0;
}

// tan(pi/8) x 4/3: the control distance of a quarter ellipse per unit radius.
constexpr double kQuarterCurve = 0.41421356237309503 * 4.0 / 3.0;

} // namespace

// Falls back to FPageHeight only when the stack is empty; after Clear it always holds at least one
// entry.
double TppPDFCanvas::PageHeight() const {
    return FPageHeightStack.empty() ? FPageHeight : FPageHeightStack.back();
}

// Resets to a one-entry height stack with the unscaled height, unit scale, zero origin and no
// font. Nothing is written to the stream.
void TppPDFCanvas::Clear() {
    FPageHeightStack.assign(1, FPageHeight);
    FGraphicsStates.clear();
    FScaleX = FScaleY = 1.0;
    FOriginX = FOriginY = 0.0;
    FMemoMode = false;
    FCurrentFont = nullptr;
}

void TppPDFCanvas::WriteLine(std::string_view line) {
    FContentStream->Write(line.data(), line.size());
    FContentStream->Write("\r\n", 2);
}

// Appends the line end to FLine itself; each caller rebuilds FLine from scratch.
void TppPDFCanvas::FlushLine() {
    FLine += "\r\n";
    FContentStream->Write(FLine.data(), FLine.size());
}

void TppPDFCanvas::MoveTo(double x, double y) {
    FLine.clear();
    AppendNum(x);
    FLine += ' ';
    AppendNum(Y(y));
    FLine += " m";
    FlushLine();
}

void TppPDFCanvas::LineTo(double x, double y) {
    FLine.clear();
    AppendNum(x);
    FLine += ' ';
    AppendNum(Y(y));
    FLine += " l";
    FlushLine();
}

// Writes 'c' with two control points. The four-argument overload writes 'v', whose first control
// point is the current point.
void TppPDFCanvas::BezierCurve(double x1, double y1, double x2, double y2, double x3, double y3) {
    FLine.clear();
    for (const double value : {x1, Y(y1), x2, Y(y2), x3, Y(y3)}) {
        AppendNum(value);
        FLine += ' ';
    }
    FLine += 'c';
    FlushLine();
}

void TppPDFCanvas::BezierCurve(double x2, double y2, double x3, double y3) {
    FLine.clear();
    for (const double value : {x2, Y(y2), x3, Y(y3)}) {
        AppendNum(value);
        FLine += ' ';
    }
    FLine += 'v';
    FlushLine();
}

// The corner passed through Y is y + height, because 're' takes one corner plus a width and a
// height.
void TppPDFCanvas::Rectangle(double x, double y, double width, double height) {
    FLine.clear();
    AppendNum(x);
    FLine += ' ';
    AppendNum(Y(y + height));
    FLine += ' ';
    AppendNum(width);
    FLine += ' ';
    AppendNum(height);
    FLine += " re";
    FlushLine();
}

// Four Bezier quarters with control distances rounded to two decimals. For width 100, rx is 50 and
// kx = RoundTo2(0.55228 × 50) = 27.61. The path is left open.
void TppPDFCanvas::Ellipse(double x, double y, double width, double height) {
    const double rx = width / 2, ry = height / 2;
    const double cx = x + rx, cy = y + ry;
    const double kx = RoundTo2(kQuarterCurve * rx), ky = RoundTo2(kQuarterCurve * ry);
    MoveTo(cx + rx, cy);
    BezierCurve(cx + rx, cy - ky, cx + kx, cy - ry, cx, cy - ry);
    BezierCurve(cx - kx, cy - ry, cx - rx, cy - ky, cx - rx, cy);
    BezierCurve(cx - rx, cy + ky, cx - kx, cy + ry, cx, cy + ry);
    BezierCurve(cx + kx, cy + ry, cx + rx, cy + ky, cx + rx, cy);
}

// The corner radius is an eighth of the shorter side, e.g. 80 by 40 gives 5. Each corner is a 'v'
// curve whose single written control point is the corner itself. The path is not closed.
void TppPDFCanvas::RoundRectangle(double x, double y, double width, double height) {
    const double r = std::min(height, width) / 8;
    const double right = x + width, bottom = y + height;
    MoveTo(x + r, y);
    LineTo(right - r, y);
    BezierCurve(right, y, right, y + r);
    LineTo(right, bottom - r);
    BezierCurve(right, bottom, right - r, bottom);
    LineTo(x + r, bottom);
    BezierCurve(x, bottom, x, bottom - r);
    LineTo(x, y + r);
    BezierCurve(x, y, x + r, y);
}

// The radii are clamped to half the width and half the height. A radius of zero or less falls back
// to a plain rectangle. Corners use kQuarterCurve control distances without rounding, and the path
// is closed.
void TppPDFCanvas::RoundRectangle(double x, double y, double width, double height, double radiusX,
                                  double radiusY) {
    const double rx = std::clamp(radiusX, 0.0, width / 2);
    const double ry = std::clamp(radiusY, 0.0, height / 2);
    if (rx <= 0 || ry <= 0) {
        Rectangle(x, y, width, height);
        return;
    }
    const double kx = kQuarterCurve * rx, ky = kQuarterCurve * ry;
    const double right = x + width, bottom = y + height;
    MoveTo(x + rx, y);
    LineTo(right - rx, y);
    BezierCurve(right - rx + kx, y, right, y + ry - ky, right, y + ry);
    LineTo(right, bottom - ry);
    BezierCurve(right, bottom - ry + ky, right - rx + kx, bottom, right - rx, bottom);
    LineTo(x + rx, bottom);
    BezierCurve(x + rx - kx, bottom, x, bottom - ry + ky, x, bottom - ry);
    LineTo(x, y + ry);
    BezierCurve(x, y + ry - ky, x + rx - kx, y, x + rx, y);
    CloseShape();
}

void TppPDFCanvas::ExecuteFill(TppFillRule rule) {
    WriteLine(rule == TppFillRule::frEvenOdd ? "f*" : "f");
}

void TppPDFCanvas::ExecuteStrokeAndFill(TppFillRule rule) {
    WriteLine(rule == TppFillRule::frEvenOdd ? "B*" : "B");
}

// 'W' sets the clip for the next painting operator; 'n' then ends the path without painting it, so
// only the clip takes effect.
void TppPDFCanvas::ExecuteClip(TppFillRule rule) {
    WriteLine(rule == TppFillRule::frEvenOdd ? "W*" : "W");
    WriteLine("n");
}

void TppPDFCanvas::SelectBrush(TColor color) {
    FLine.clear();
    TppPDFUtils::AppendRGB(FLine, color);
    FLine += " rg";
    FlushLine();
}

// Lengths are fixed in points and do not depend on the pen width. psUserStyle gives zero-length
// dashes 10 points apart with round caps (1 J), so it draws dots. Any other style is a solid line.
std::string TppPDFCanvas::DashPattern(TPenStyle style) {
    // GDI's dashes of a one-pixel pen at 96 ppi, in points: the same length as on the screen,
    // on paper and on the raster at any resolution.
    switch (style) {
    case TPenStyle::psDash:
        return "[ 13.5 4.5 ] 0 d";
    case TPenStyle::psDot:
        return "[ 2.25 2.25 ] 0 d";
    case TPenStyle::psDashDot:
        return "[ 6.75 4.5 2.25 4.5 ] 0 d";
    case TPenStyle::psDashDotDot:
        return "[ 6.75 2.25 2.25 2.25 2.25 2.25 ] 0 d";
    case TPenStyle::psUserStyle:
        return "[ 0 10 ] 0 d 1 J";
    default:
        return "[] 0 d";
    }
}

// For psDashDot at width 2 the lengths are 6 2 2 2. Styles not listed fall back to the fixed
// DashPattern.
std::string TppPDFCanvas::DashPatternForWidth(TPenStyle style, double width) {
    // A wide pen's dashes: three widths on, one off; dots one on, one off.
    std::vector<double> units;
    switch (style) {
    case TPenStyle::psDash:
        units = {3, 1};
        break;
    case TPenStyle::psDot:
        units = {1, 1};
        break;
    case TPenStyle::psDashDot:
        units = {3, 1, 1, 1};
        break;
    case TPenStyle::psDashDotDot:
        units = {3, 1, 1, 1, 1, 1};
        break;
    default:
        return DashPattern(style);
    }
    std::string line = "[";
    for (const double unit : units)
        line += " " + Num(unit * width);
    return line + " ] 0 d";
}

// Sets the stroke colour (RG), the width and the dash pattern. The pattern comes from DashPattern,
// so it does not grow with weight.
void TppPDFCanvas::SelectPen(TColor color, TPenStyle style, double weight) {
    FLine.clear();
    TppPDFUtils::AppendRGB(FLine, color);
    FLine += " RG";
    FlushLine();
    FLine.clear();
    AppendNum(weight);
    FLine += " w";
    FlushLine();
    WriteLine(DashPattern(style));
}

// Records scale, origin, page height, text colour and stack depth alongside the PDF 'q', so that
// RestoreGraphicsState can mirror the 'Q'.
void TppPDFCanvas::SaveGraphicsState() {
    FGraphicsStates.push_back(
        {FScaleX, FScaleY, FOriginX, FOriginY, PageHeight(), FTextColor, FPageHeightStack.size()});
    WriteLine("q");
}

// A restore without a matching save writes nothing, so 'q' and 'Q' stay balanced.
void TppPDFCanvas::RestoreGraphicsState() {
    if (FGraphicsStates.empty())
        return;
    const TGraphicsStateInfo state = FGraphicsStates.back();
    FGraphicsStates.pop_back();
    FScaleX = state.ScaleX;
    FScaleY = state.ScaleY;
    FOriginX = state.OriginX;
    FOriginY = state.OriginY;
    FTextColor = state.TextColor;
    // Scalings inside the state end with it.
    FPageHeightStack.resize(state.PageHeightDepth);
    // Only a state saved while the height stack was empty (depth 0) leaves it empty here.
    if (FPageHeightStack.empty())
        throw EReportError("Stack Fault: Cannot pop value from empty stack. (PageHeight)");
    FPageHeightStack.back() = state.PageHeight;
    WriteLine("Q");
}

// Pops every saved state, writing one 'Q' each, then resets with Clear.
void TppPDFCanvas::RestoreInitialGraphicsState() {
    while (!FGraphicsStates.empty())
        RestoreGraphicsState();
    Clear();
}

// Moves the origin to the box's lower left in page terms: with page height 842, y 100 and height
// 50, the vertical offset is 842 − 100 − 50 = 692.
void TppPDFCanvas::SelectCoordinateSpace(double x, double y, double height) {
    FLine = "1 0 0 1 ";
    AppendNum(x);
    FLine += ' ';
    AppendNum(PageHeight() - y - height);
    FLine += " cm";
    FlushLine();
}

// A zero sy is ignored, because the height below divides by it. Scales multiply with earlier ones.
// The pushed height is in the new units, e.g. 842 at sy 2 gives 421.
void TppPDFCanvas::SelectScaling(double sx, double sy) {
    if (sy == 0)
        return;
    WriteLine(Num(sx) + " 0 0 " + Num(sy) + " 0 0 cm");
    FScaleX *= sx;
    FScaleY *= sy;
    FPageHeightStack.push_back(PageHeight() / sy);
}

// Translates to the pivot, then rotates with cosine and sine rounded to two decimals, so 90°
// writes "0 1 -1 0". The translation stays in effect, and later drawing is relative to the pivot.
void TppPDFCanvas::SelectRotation(double angle, double x, double y) {
    const double radians = angle * M_PI / 180.0;
    const double c = RoundTo2(std::cos(radians)), s = RoundTo2(std::sin(radians));
    WriteLine("1 0 0 1 " + Num(x) + " " + Num(PageHeight() - y) + " cm");
    WriteLine(Num(c) + " " + Num(s) + " " + Num(-s) + " " + Num(c) + " 0 0 cm");
}

// Line breaks are dropped so that the text cannot end the comment early and be read as operators.
void TppPDFCanvas::Comment(std::string_view text) {
    std::string line = "%";
    for (const char ch : text)
        if (ch != '\r' && ch != '\n')
            line += ch;
    WriteLine(line);
}

// Throws without a font manager, cross-reference table or settings. The size is written as the
// absolute value of int64_t(font.FSize), so any fraction is dropped. 'BT' is left open for TextPos
// and WriteText, and EndText must close it.
void TppPDFCanvas::WriteFont(const TppFont& font, std::string_view text) {
    if (!FFontManager || !FPDFXRef || !FPDFSettings)
        throw EReportError("PDF-Text ohne Schriftverwaltung geschrieben");
    const TppPDFFontSelection selection =
        FFontManager->CreateFont(font, text, *FPDFSettings, *FPDFXRef);
    FCurrentFont = selection.Font;
    FCurrentFontName = selection.FontName;
    FCurrentFace = selection.Face;
    FSyntheticBold = selection.SyntheticBold;
    FSyntheticItalic = selection.SyntheticItalic;
    FTextHeight = selection.TextHeight;
    FCurrentFontSize = std::abs(double(font.FSize));
    FTextColor = font.FColor;
    SelectBrush(font.FColor);
    WriteLine("BT");
    FLine = '/';
    FLine += FCurrentFontName;
    FLine += ' ';
    FLine += TppPDFUtils::IntToStr(std::abs(int64_t(font.FSize)));
    FLine += " Tf";
    FlushLine();
}

// Stores the position for synthetic bold. The third matrix entry, 0.325, skews the glyphs when
// synthetic italic is on.
void TppPDFCanvas::TextPos(double bottom, double left) {
    FCurrentPosX = left;
    FCurrentPosY = bottom;
    FLine = "1 0 ";
    FLine += FSyntheticItalic ? "0.325" : "0.0";
    FLine += " 1 ";
    AppendNum(left);
    FLine += ' ';
    AppendNum(bottom);
    FLine += " Tm";
    FlushLine();
}

// In memo mode, 'T*' after each string moves to the next text line.
void TppPDFCanvas::WriteString(std::string_view text) {
    FLine.clear();
    FCurrentFont->AppendEncodedText(FLine, text);
    FLine += FMemoMode ? " Tj T*" : " Tj";
    FlushLine();
}

// Records the text as used before writing it. Synthetic bold draws the string four times, offset
// by a hundredth of the font size (0.1 at size 10), and then restores the position that TextPos
// moved.
void TppPDFCanvas::WriteText(std::string_view text) {
    if (!FCurrentFont)
        throw EReportError("PDF text written without a font");
    FCurrentFont->AddUsedText(text);
    if (FSyntheticBold) {
        const double d = FCurrentFontSize / 100.0;
        const double x = FCurrentPosX, y = FCurrentPosY;
        const double offsets[4][2] = {{-d, -d}, {0, -d}, {-d, d}, {0, d}};
        for (const auto& offset : offsets) {
            TextPos(y + offset[1], x + offset[0]);
            WriteString(text);
        }
        FCurrentPosX = x;
        FCurrentPosY = y;
    } else {
        WriteString(text);
    }
}

void TppPDFCanvas::DrawText(const TppFont& font, std::string_view text, double bottom,
                            double left) {
    WriteFont(font, text);
    TextPos(bottom, left);
    WriteText(text);
    EndText();
}

// Without a cross-reference table or settings the image is skipped without notice. The placer gets
// the current scaled page height.
void TppPDFCanvas::StretchDraw(const Bitmap& bitmap, double left, double top, double right,
                               double bottom) {
    if (!FPDFXRef || !FPDFSettings)
        return;
    TppPDFRenderContext context;
    context.Stream = FContentStream;
    context.Settings = FPDFSettings;
    context.XRef = FPDFXRef;
    context.Fonts = FFontManager;
    context.PageHeight = PageHeight();
    TppPDFImagePlacer(*this, context).StretchDraw(bitmap, left, top, right, bottom);
}

// Natural size in points is pixels ÷ screen ppi × 72, e.g. a 96-pixel-wide bitmap at 96 ppi is 72
// points wide.
void TppPDFCanvas::Draw(const Bitmap& bitmap, double x, double y) {
    const double ppi = ScreenPixelsPerInch();
    StretchDraw(bitmap, x, y, x + bitmap.Width() / ppi * 72.0, y + bitmap.Height() / ppi * 72.0);
}

} // namespace korvex
