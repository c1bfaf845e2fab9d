/*
 * Shared helpers for the font tests. LiberationFile builds paths into the system's Liberation font
 * directory, and LogFont fills a TLogFont from height, face name, weight and italic. TBoundsSink
 * receives a glyph outline so a test can measure it and see whether anything was drawn.
 */
#pragma once

#include "platform/core/errors.h"
#include "platform/font/font_face.h"

#include <algorithm>
#include <limits>
#include <string>

namespace korvex {

// Tests that use it need the Liberation fonts installed at this fixed path.
constexpr const char* kLiberationDir = "/usr/share/fonts/truetype/liberation2/";

inline std::string LiberationFile(const std::string& name) {
    return kLiberationDir + name;
}

inline TLogFont LogFont(int32_t height, const std::string& face = {}, int32_t weight = 0,
                        bool italic = false) {
    TLogFont font;
    font.Height = height;
    font.FaceName = face;
    font.Weight = weight;
    font.Italic = italic;
    return font;
}

// Collects the bounding box of a glyph outline and counts its path segments.
class TBoundsSink : public TOutlineSink {
public:
    // The extremes start inverted so that the first point sets all four sides.
    double Left = std::numeric_limits<double>::max(), Top = Left;
    double Right = std::numeric_limits<double>::lowest(), Bottom = Right;
    int Segments = 0;
    int Contours = 0;

    void MoveTo(double x, double y) override { Add(x, y); }
    void LineTo(double x, double y) override { Add(x, y), ++Segments; }
    // Only end points widen the box; the control points of quadratic and cubic curves are left
    // out.
    void QuadTo(double cx, double cy, double x, double y) override { Add(x, y), ++Segments; }
    void CubicTo(double, double, double, double, double x, double y) override {
        Add(x, y), ++Segments;
    }
    void ClosePath() override { ++Contours; }
    // Zero when nothing was drawn, instead of the difference between the start values.
    double Width() const { return Segments ? Right - Left : 0; }
    double Height() const { return Segments ? Bottom - Top : 0; }

private:
    void Add(double x, double y) {
        Left = std::min(Left, x), Right = std::max(Right, x);
        Top = std::min(Top, y), Bottom = std::max(Bottom, y);
    }
};

} // namespace korvex
