#include "platform/canvas/region.h"

#include <gtest/gtest.h>

#include <cmath>

namespace korvex {
namespace {

int64_t Area(const TRegion& region) {
    int64_t area = 0;
    for (const TRect& r : region.Rects())
        area += int64_t(r.Width()) * r.Height();
    return area;
}

// Two 10x10 squares overlapping in a 5x5 corner.
struct CombineCase {
    const char* Name;
    int32_t Mode;
    int64_t Area;
    bool InA, InBoth, InB;
};

class RegionCombine : public ::testing::TestWithParam<CombineCase> {};

TEST_P(RegionCombine, GivesTheSetOperation) {
    const CombineCase& c = GetParam();
    const TRegion a(TRect{0, 0, 10, 10});
    const TRegion b(TRect{5, 5, 15, 15});
    const TRegion result = TRegion::Combine(a, b, c.Mode);
    EXPECT_EQ(Area(result), c.Area);
    EXPECT_EQ(result.Contains(1, 1), c.InA);
    EXPECT_EQ(result.Contains(7, 7), c.InBoth);
    EXPECT_EQ(result.Contains(12, 12), c.InB);
    // Edges: right and bottom are exclusive.
    EXPECT_FALSE(result.Contains(15, 12));
    // Bands never overlap.
    const auto& rects = result.Rects();
    for (size_t i = 0; i < rects.size(); ++i)
        for (size_t j = i + 1; j < rects.size(); ++j) {
            const TRect& p = rects[i];
            const TRect& q = rects[j];
            EXPECT_TRUE(p.Right <= q.Left || q.Right <= p.Left || p.Bottom <= q.Top ||
                        q.Bottom <= p.Top);
        }
}

INSTANTIATE_TEST_SUITE_P(Modes, RegionCombine,
                         ::testing::Values(CombineCase{"And", RGN_AND, 25, false, true, false},
                                           CombineCase{"Or", RGN_OR, 175, true, true, true},
                                           CombineCase{"Xor", RGN_XOR, 150, true, false, true},
                                           CombineCase{"Diff", RGN_DIFF, 75, true, false, false},
                                           CombineCase{"Copy", RGN_COPY, 100, false, true, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(Region, FromOverlappingRectsMergesIntoBands) {
    // A plus sign made of two overlapping bars, listed out of order, with an empty rectangle.
    const TRegion plus =
        TRegion::FromRects({TRect{4, 0, 6, 10}, TRect{0, 4, 10, 6}, TRect{3, 3, 3, 9}});
    EXPECT_EQ(Area(plus), 20 + 20 - 4);
    EXPECT_EQ(plus.Rects().size(), 3u); // top bar piece, the full band, bottom bar piece
    EXPECT_EQ(plus.Bounds(), (TRect{0, 0, 10, 10}));
}

} // namespace
} // namespace korvex

namespace korvex {
namespace {

TEST(Region, RowsOfACircleCombineLikeTheirPixels) {
    // A disc given row by row, cut by a rectangle: every pixel answers as the two sets say.
    std::vector<TRect> rows;
    for (int32_t y = 0; y < 40; ++y) {
        const int32_t half = int32_t(std::sqrt(400.0 - (y - 19.5) * (y - 19.5)));
        rows.push_back(TRect{20 - half, y, 20 + half, y + 1});
    }
    const TRegion disc = TRegion::FromRows(rows);
    const TRegion cut = TRegion::Combine(disc, TRegion(TRect{10, 5, 30, 35}), RGN_XOR);
    for (int32_t y = -1; y < 41; ++y)
        for (int32_t x = -1; x < 41; ++x) {
            const bool inDisc =
                y >= 0 && y < 40 && x >= rows[size_t(y)].Left && x < rows[size_t(y)].Right;
            const bool inRect = x >= 10 && x < 30 && y >= 5 && y < 35;
            ASSERT_EQ(disc.Contains(x, y), inDisc) << x << "," << y;
            ASSERT_EQ(cut.Contains(x, y), inDisc != inRect) << x << "," << y;
        }
    // Equal neighbouring rows share one rectangle.
    EXPECT_LT(disc.Rects().size(), rows.size());
}

} // namespace
} // namespace korvex
