#include "platform/canvas/region.h"

#include <algorithm>

namespace korvex {

namespace {

using Spans = std::vector<std::pair<int32_t, int32_t>>; // sorted, disjoint [from, to)

// Spans of `rects` that cover the band [top, bottom), which no rectangle edge crosses.
Spans SpansInBand(const std::vector<TRect>& rects, int32_t top, int32_t bottom) {
    Spans spans;
    for (const TRect& r : rects) {
        if (r.Top <= top && r.Bottom >= bottom)
            spans.emplace_back(r.Left, r.Right);
    }
    std::sort(spans.begin(), spans.end());
    Spans merged;
    for (const auto& s : spans) {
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
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        if (!Keep(Inside(a, xs[i]), Inside(b, xs[i]), mode))
            continue;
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

} // namespace

TRegion::TRegion(const TRect& rect) {
    if (!rect.IsEmpty())
        FRects.push_back(rect);
}

TRegion TRegion::FromRects(const std::vector<TRect>& rects) {
    TRegion region;
    region.FRects = Banded(NonEmpty(rects), {}, RGN_OR);
    return region;
}

TRect TRegion::Bounds() const {
    if (FRects.empty())
        return TRect{};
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
    for (TRect& r : FRects) {
        r.Left += dx;
        r.Right += dx;
        r.Top += dy;
        r.Bottom += dy;
    }
}

void TRegion::Combine(const TRegion& other, int32_t mode) {
    if (mode == RGN_COPY) {
        FRects = other.FRects;
        return;
    }
    FRects = Banded(FRects, other.FRects, mode);
}

TRegion TRegion::Combine(const TRegion& a, const TRegion& b, int32_t mode) {
    TRegion result = a;
    result.Combine(b, mode);
    return result;
}

} // namespace korvex
