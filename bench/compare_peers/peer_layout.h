#pragma once

// The typical page as the peers draw it, in PDF points from the top left: the same 60 texts,
// 20 lines and 5 filled rectangles as the archive's page.

namespace peer {

inline constexpr int kPages = 2000;
inline constexpr double kPageWidth = 595.28, kPageHeight = 841.89; // A4
inline constexpr double kFontSize = 10;

inline double Points(double microns) {
    return microns / 25400.0 * 72.0;
}

struct TText {
    double X, Y;
    int Number;
};
inline TText Text(int i) {
    return {Points(20000 + (i % 2) * 90000), Points(20000 + (i / 2) * 8000), i + 1};
}
struct TLine {
    double X, Y, Width;
};
inline TLine Line(int i) {
    return {Points(20000), Points(25000 + i * 12000), Points(170000)};
}
struct TRect {
    double X, Y, Width, Height;
};
inline TRect Rect(int i) {
    return {Points(20000 + i * 35000), Points(270000), Points(30000), Points(15000)};
}

} // namespace peer
