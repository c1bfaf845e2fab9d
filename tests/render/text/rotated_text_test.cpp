#include "render/text/rotated_text.h"

#include <gtest/gtest.h>

namespace korvex {
namespace {

// Origins in microns for a text of tw = 20000, th = 5000 in a fixed box, worked out by hand:
// 0 deg:   cs 1, sn 0, tn 0; box 30000 x 10000 is wider than high: Q = 10000 - 5000, tn = sn = 0
//          so P = W = 30000, Q = 0. Origin (0, H - Round(5000)) = (0, 5000); right alignment
//          shifts x by Round(30000) - Round(20000 x 1) = 10000.
// 80 deg:  cs 0.174, sn 0.985, tn 5.671; box 10000 x 30000: P = 10000 - 4925 = 5075,
//          Q = 5.671 x 5075; origin (0, 30000 - Round(0.174 x 5000)) = (0, 29130).
// 90 deg:  cs 0, sn 1; P = 0, Q = H = 30000; origin (0, 30000); right: dy = 30000 - 20000,
//          y - dy = 20000; centre: dy = Round(15000) - Round(10000) = 5000.
// 100 deg: cs -0.174, sn 0.985: origin (W - Round(0.985 x 5000), H) = (5075, 30000), the
//          opposite bottom corner of the 80 degree text.
// 180 deg: box 30000 x 10000: P = W, Q = 0; origin (W, H); right: x - (30000 - 20000).
// 270 deg: box 10000 x 30000: P = 0, Q = H; origin (W, 0); right: y + (30000 - 20000).
// 300 deg: cs 0.5, sn -0.866, tn -1.732; box 30000 x 30000: P = 30000 - 4330 = 25670,
//          Q = -44460.44, too high: Q = 30000 - 2500 = 27500, P = 27500 / -1.732;
//          origin (Round(0.866 x 5000), 0) = (4330, 0).
struct OriginCase {
    const char* Name;
    int32_t Angle;
    int32_t Width, Height;
    TTextLegacyAlign Alignment;
    TPoint Expected;
};

class RotatedOrigin : public ::testing::TestWithParam<OriginCase> {};

TEST_P(RotatedOrigin, FollowsQuadrantAndAlignment) {
    const OriginCase& c = GetParam();
    const TppRotatedText::TTextSize size{20000, 5000};
    const TppRotatedGeometry g =
        TppRotatedText::RotatedGeometry(c.Angle, size, c.Width, c.Height, false);
    EXPECT_EQ(
        TppRotatedText::CalcRotatedOrigin(c.Angle, c.Alignment, size, g, c.Width, c.Height, false),
        c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Quadrants, RotatedOrigin,
    ::testing::Values(
        OriginCase{"Angle0Left", 0, 30000, 10000, TTextLegacyAlign::tlLeft, {0, 5000}},
        OriginCase{"Angle0Right", 0, 30000, 10000, TTextLegacyAlign::tlRight, {10000, 5000}},
        OriginCase{"Angle80Left", 80, 10000, 30000, TTextLegacyAlign::tlLeft, {0, 29130}},
        OriginCase{"Angle90Left", 90, 10000, 30000, TTextLegacyAlign::tlLeft, {0, 30000}},
        OriginCase{"Angle90Right", 90, 10000, 30000, TTextLegacyAlign::tlRight, {0, 20000}},
        OriginCase{"Angle90Centre", 90, 10000, 30000, TTextLegacyAlign::tlCenter, {0, 25000}},
        OriginCase{"Angle100Left", 100, 10000, 30000, TTextLegacyAlign::tlLeft, {5075, 30000}},
        OriginCase{"Angle180Left", 180, 30000, 10000, TTextLegacyAlign::tlLeft, {30000, 10000}},
        OriginCase{"Angle180Right", 180, 30000, 10000, TTextLegacyAlign::tlRight, {20000, 10000}},
        OriginCase{"Angle270Left", 270, 10000, 30000, TTextLegacyAlign::tlLeft, {10000, 0}},
        OriginCase{"Angle270Right", 270, 10000, 30000, TTextLegacyAlign::tlRight, {10000, 10000}},
        OriginCase{"Angle300Left", 300, 30000, 30000, TTextLegacyAlign::tlLeft, {4330, 0}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(RotatedGeometry, AutoSizeBoxIsTheBoundingSizePlusBorder) {
    // 90 deg: P = 0, Q = tw; Wb = Round(1 x th) = 5000, Hb = 20000; border 100 per side.
    const TppRotatedGeometry g =
        TppRotatedText::RotatedGeometry(90, {20000, 5000}, 40000, 40000, true, 200, 100);
    EXPECT_EQ(g.Wb, 5000);
    EXPECT_EQ(g.Hb, 20000);
    EXPECT_EQ(TppRotatedText::CalcRotatedTextBounds(g), (TRect{0, 0, 5200, 20100}));
    // The origin is taken in the shrunk box, then moved by the difference to the command's.
    EXPECT_EQ(TppRotatedText::CalcRotatedOrigin(90, TTextLegacyAlign::tlLeft, {20000, 5000}, g,
                                                40000, 40000, true),
              (TPoint{40000 - 5200, 40000}));
}

TEST(RotatedGeometry, AutoRectAndOriginKeepTheAnchor) {
    const TRect rect{100, 100, 150, 300}; // 50 x 200, grows to 70 x 260: dw 20, dh 60
    struct Case {
        int32_t Angle;
        TTextLegacyAlign Alignment;
        TRect Rect;
        TPoint Origin; // from (0, 0)
    } cases[] = {
        {45, TTextLegacyAlign::tlLeft, {100, 40, 170, 300}, {-20, 60}},
        {45, TTextLegacyAlign::tlRight, {80, 100, 150, 360}, {-20, 60}},
        {135, TTextLegacyAlign::tlLeft, {80, 40, 150, 300}, {20, 60}},
        {225, TTextLegacyAlign::tlRight, {100, 40, 170, 300}, {20, -60}},
        {315, TTextLegacyAlign::tlRight, {80, 40, 150, 300}, {-20, -60}},
        {315, TTextLegacyAlign::tlCenter, {90, 70, 160, 330}, {-10, -30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Angle);
        EXPECT_EQ(TppRotatedText::AdjustAutoRect(rect, 70, 260, c.Angle, c.Alignment), c.Rect);
        EXPECT_EQ(TppRotatedText::AdjustRotatedText({0, 0}, 20, 60, c.Angle, c.Alignment),
                  c.Origin);
    }
}

TEST(RotatedGeometry, LinesStepAcrossTheBaseline) {
    const TRect textRect{0, 0, 100, 300};
    // Line 2 of lines 20 px high, 100 px wide in a 300 px high rectangle.
    EXPECT_EQ(TppRotatedText::MultiLineOrigin({10, 300}, 90, 2, 100, 20, textRect,
                                              TTextLegacyAlign::tlLeft),
              (TPoint{50, 300}));
    EXPECT_EQ(TppRotatedText::MultiLineOrigin({10, 300}, 90, 2, 100, 20, textRect,
                                              TTextLegacyAlign::tlRight),
              (TPoint{50, 100}));
    EXPECT_EQ(TppRotatedText::MultiLineOrigin({90, 0}, 270, 1, 100, 20, textRect,
                                              TTextLegacyAlign::tlCenter),
              (TPoint{70, 100}));
}

} // namespace
} // namespace korvex
