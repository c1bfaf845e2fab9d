/*
 * Keeps regions as y-x banded rectangles and combines them. FromRects sends arbitrary rectangles
 * through Banded, which cuts the plane at every distinct top and bottom and asks, for each band,
 * which rectangles cover it. Combine uses CombineBanded, which relies on both inputs already being
 * banded and walks their bands in one downward pass. In both paths CombineSpans merges each band's
 * x spans using the truth table in Keep, and a band that repeats the previous band's spans
 * directly below it stretches those rectangles instead of adding new ones.
 */
#include "platform/canvas/region.h"

#include <algorithm>

namespace korvex {

namespace {

using Spans = std::vector<std::pair<int32_t, int32_t>>; // sorted, disjoint [from, to)

// Spans of `rects` that cover the band [top, bottom), which no rectangle edge crosses.
Spans SpansInBand(const std::vector<TRect>& rects, int32_t top, int32_t bottom) {
    Spans spans;
    for (const TRect& r : rects) {
        // No edge crosses the band, so a rectangle covers either all of it or none of it, and
        // testing both edges is enough.
        if (r.Top <= top && r.Bottom >= bottom)
            spans.emplace_back(r.Left, r.Right);
    }
    std::sort(spans.begin(), spans.end());
    Spans merged;
    for (const auto& s : spans) {
        // Touching spans merge as well: (0,5), (3,8) and (8,10) become a single (0,10).
        if (!merged.empty() && s.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, s.second);
        else
            merged.push_back(s);
    }
    return merged;
}

bool Inside(const Spans& spans, int32_t x) {
    for (const auto& s : spans) {
        if (x >= s.first && x < s.second)
            return true;
    }
    return false;
}

bool Keep(bool a, bool b, int32_t mode) {
    switch (mode) {
    case RGN_AND:
        return a && b;
    case RGN_OR:
        return a || b;
    case RGN_XOR:
        return a != b;
    case RGN_DIFF:
        return a && !b;
    default:
        // An unknown mode keeps b, the same result as copying the second operand.
        return b;
    }
}

Spans CombineSpans(const Spans& a, const Spans& b, int32_t mode) {
    std::vector<int32_t> xs;
    for (const auto& s : a) {
        xs.push_back(s.first);
        xs.push_back(s.second);
    }
    for (const auto& s : b) {
        xs.push_back(s.first);
        xs.push_back(s.second);
    }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    Spans out;
    // No span edge lies between two neighbouring cut points, so testing the left point classifies
    // the whole interval. For XOR of a={(0,5)} and b={(3,8)}, cuts 0,3,5,8 keep [0,3), drop [3,5)
    // and keep [5,8), giving {(0,3),(5,8)}.
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        if (!Keep(Inside(a, xs[i]), Inside(b, xs[i]), mode))
            continue;
        // Kept intervals that touch are joined, so the result stays disjoint with no needless
        // splits.
        if (!out.empty() && out.back().second == xs[i])
            out.back().second = xs[i + 1];
        else
            out.emplace_back(xs[i], xs[i + 1]);
    }
    return out;
}

// Rebuilds banded rectangles from the union/combination of two rectangle lists.
std::vector<TRect> Banded(const std::vector<TRect>& a, const std::vector<TRect>& b, int32_t mode) {
    std::vector<int32_t> ys;
    for (const TRect& r : a) {
        ys.push_back(r.Top);
        ys.push_back(r.Bottom);
    }
    for (const TRect& r : b) {
        ys.push_back(r.Top);
        ys.push_back(r.Bottom);
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

    std::vector<TRect> out;
    Spans previous;
    size_t previousStart = 0;
    int32_t previousBottom = 0;
    for (size_t i = 0; i + 1 < ys.size(); ++i) {
        const int32_t top = ys[i];
        const int32_t bottom = ys[i + 1];
        Spans spans = CombineSpans(SpansInBand(a, top, bottom), SpansInBand(b, top, bottom), mode);
        if (spans.empty()) {
            // Clearing forgets the last band, so a band after a gap is never joined to one above
            // the gap.
            previous.clear();
            continue;
        }
        // A band that continues the previous one with the same spans grows it instead.
        if (!previous.empty() && previousBottom == top && spans == previous) {
            for (size_t k = previousStart; k < out.size(); ++k)
                out[k].Bottom = bottom;
        } else {
            previousStart = out.size();
            for (const auto& s : spans)
                out.push_back(TRect{s.first, top, s.second, bottom});
            previous = std::move(spans);
        }
        previousBottom = bottom;
    }
    return out;
}

std::vector<TRect> NonEmpty(const std::vector<TRect>& rects) {
    std::vector<TRect> out;
    for (const TRect& r : rects) {
        if (!r.IsEmpty())
            out.push_back(r);
    }
    return out;
}

struct Band {
    int32_t Top;
    int32_t Bottom;
    Spans Parts;
};

// The bands of a region's rectangles (which are banded already).
std::vector<Band> ToBands(const std::vector<TRect>& rects) {
    std::vector<Band> bands;
    for (const TRect& r : rects) {
        // Rectangles of one band sit next to each other in the list, so a change of top or bottom
        // starts a new band.
        if (bands.empty() || bands.back().Top != r.Top || bands.back().Bottom != r.Bottom)
            bands.push_back(Band{r.Top, r.Bottom, {}});
        bands.back().Parts.emplace_back(r.Left, r.Right);
    }
    return bands;
}

// Appends a band to banded rectangles, growing the previous band when it continues it with
// the same spans.
void AppendBand(std::vector<TRect>& out, int32_t top, int32_t bottom, const Spans& spans,
                size_t& previousStart) {
    if (spans.empty())
        return;
    // The rectangles from previousStart to the end form the last band appended.
    const size_t count = out.size() - previousStart;
    // count > 0 guards the first band, where out.back() would not exist, and matching Bottom
    // against top stops a join across a gap.
    if (count == spans.size() && count > 0 && out.back().Bottom == top) {
        bool same = true;
        for (size_t k = 0; k < count && same; ++k)
            same = out[previousStart + k].Left == spans[k].first &&
                   out[previousStart + k].Right == spans[k].second;
        if (same) {
            for (size_t k = previousStart; k < out.size(); ++k)
                out[k].Bottom = bottom;
            return;
        }
    }
    previousStart = out.size();
    for (const auto& s : spans)
        out.push_back(TRect{s.first, top, s.second, bottom});
}

// Combines two banded rectangle lists in one sweep down the y axis.
std::vector<TRect> CombineBanded(const std::vector<TRect>& a, const std::vector<TRect>& b,
                                 int32_t mode) {
    const std::vector<Band> bandsA = ToBands(a);
    const std::vector<Band> bandsB = ToBands(b);
    std::vector<int32_t> ys;
    ys.reserve(2 * (bandsA.size() + bandsB.size()));
    for (const Band& band : bandsA) {
        ys.push_back(band.Top);
        ys.push_back(band.Bottom);
    }
    for (const Band& band : bandsB) {
        ys.push_back(band.Top);
        ys.push_back(band.Bottom);
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    std::vector<TRect> out;
    size_t previousStart = 0;
    size_t ia = 0, ib = 0;
    const Spans none;
    for (size_t i = 0; i + 1 < ys.size(); ++i) {
        const int32_t top = ys[i], bottom = ys[i + 1];
        // Each input's bands are in increasing y order and do not overlap, so these indices only
        // move forward during the sweep.
        while (ia < bandsA.size() && bandsA[ia].Bottom <= top)
            ++ia;
        while (ib < bandsB.size() && bandsB[ib].Bottom <= top)
            ++ib;
        // A band that starts below top contributes nothing here; its own top is one of the cut
        // points, so it is picked up later.
        const Spans& sa = ia < bandsA.size() && bandsA[ia].Top <= top ? bandsA[ia].Parts : none;
        const Spans& sb = ib < bandsB.size() && bandsB[ib].Top <= top ? bandsB[ib].Parts : none;
        // Skipping an empty interval leaves out.back().Bottom short of the next top, which keeps
        // AppendBand from joining across it.
        if (sa.empty() && sb.empty())
            continue;
        AppendBand(out, top, bottom, CombineSpans(sa, sb, mode), previousStart);
    }
    return out;
}

} // namespace

TRegion::TRegion(const TRect& rect) {
    if (!rect.IsEmpty())
        FRects.push_back(rect);
}

TRegion TRegion::FromRects(const std::vector<TRect>& rects) {
    TRegion region;
    // With an empty second list and OR, Banded becomes a plain union of the rectangles, dropping
    // overlaps and empty ones.
    region.FRects = Banded(NonEmpty(rects), {}, RGN_OR);
    return region;
}

TRegion TRegion::FromRows(const std::vector<TRect>& rows) {
    // Rows come top to bottom, spans of a row left to right without overlap: band them
    // directly, or take the general path when they do not.
    for (size_t i = 1; i < rows.size(); ++i) {
        const TRect& p = rows[i - 1];
        const TRect& q = rows[i];
        // Spans on a row must not overlap, but touching ones (Right == Left) are still accepted.
        const bool ordered = p.Top < q.Top || (p.Top == q.Top && p.Right <= q.Left);
        if (!ordered || p.Bottom - p.Top != 1 || q.Bottom - q.Top != 1)
            return FromRects(rows);
    }
    TRegion region;
    size_t previousStart = 0;
    size_t i = 0;
    while (i < rows.size()) {
        Spans spans;
        const int32_t y = rows[i].Top;
        // Collects every span on row y; the loop leaves i at the first span of the next row.
        for (; i < rows.size() && rows[i].Top == y; ++i) {
            if (!rows[i].IsEmpty())
                spans.emplace_back(rows[i].Left, rows[i].Right);
        }
        // Rows with identical spans stack into one band: (0,0,3,1), (5,0,7,1), (0,1,3,2) and
        // (5,1,7,2) give two rectangles of height 2.
        AppendBand(region.FRects, y, y + 1, spans, previousStart);
    }
    return region;
}

TRect TRegion::Bounds() const {
    if (FRects.empty())
        return TRect{};
    // Starting from a real rectangle rather than (0,0,0,0) gives tight bounds for regions away
    // from the origin.
    TRect bounds = FRects.front();
    for (const TRect& r : FRects) {
        bounds.Left = std::min(bounds.Left, r.Left);
        bounds.Top = std::min(bounds.Top, r.Top);
        bounds.Right = std::max(bounds.Right, r.Right);
        bounds.Bottom = std::max(bounds.Bottom, r.Bottom);
    }
    return bounds;
}

bool TRegion::Contains(int32_t x, int32_t y) const {
    for (const TRect& r : FRects) {
        if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom)
            return true;
    }
    return false;
}

void TRegion::Offset(int32_t dx, int32_t dy) {
    // Saturating: offsets from outside data must not overflow the coordinates.
    const auto shift = [](int32_t v, int32_t d) {
        const int64_t r = int64_t(v) + d;
        // Clamping to half the int32 range keeps differences such as Right - Left inside int32
        // after the shift.
        return int32_t(std::clamp<int64_t>(r, INT32_MIN / 2, INT32_MAX / 2));
    };
    for (TRect& r : FRects) {
        r.Left = shift(r.Left, dx);
        r.Right = shift(r.Right, dx);
        r.Top = shift(r.Top, dy);
        r.Bottom = shift(r.Bottom, dy);
    }
}

void TRegion::Combine(const TRegion& other, int32_t mode) {
    // COPY takes the other region's rectangles unchanged and skips the sweep.
    if (mode == RGN_COPY) {
        FRects = other.FRects;
        return;
    }
    // CombineBanded needs both lists banded, and every builder and combination shown here produces
    // banded lists.
    FRects = CombineBanded(FRects, other.FRects, mode);
}

TRegion TRegion::Combine(const TRegion& a, const TRegion& b, int32_t mode) {
    // The work is done on a copy, so neither operand changes.
    TRegion result = a;
    result.Combine(b, mode);
    return result;
}

} // namespace korvex
