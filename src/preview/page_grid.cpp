/*
 * Lays out preview pages as a grid of rows and columns in unscaled page units and maps it to
 * scaled screen coordinates. AddPage adds cells and grows the row tops, row heights and column
 * widths. The Scaled and Margin methods multiply these by FScale and centre a grid that fits
 * inside the viewable area. PageRect, PageAtRow and PagesIn use these results for hit testing and
 * painting. Single and two-up displays keep just one row of pages, while continuous displays keep
 * a row for every pair or page.
 */
#include "preview/page_grid.h"

#include <algorithm>
#include <cmath>

namespace korvex {

int32_t ClampZoomPercentage(int32_t percentage) {
    return std::clamp(percentage, 25, 250);
}

// Zero switches increments off; every other value, negatives included, is at least 20.
int32_t NormalizePageIncrement(int32_t increment) {
    if (increment == 0)
        return 0;
    return increment <= 20 ? 20 : increment;
}

TppZoomSettingType ZoomSettingFromOrdinal(int32_t ordinal) {
    // Ordinals outside 0 to 3 fall back to 100 percent.
    if (ordinal < 0 || ordinal > 3)
        return TppZoomSettingType::zs100Percent;
    return TppZoomSettingType(ordinal);
}

double CalculateZoomFactor(TppZoomSettingType setting, int32_t percentage, int32_t width,
                           int32_t height, int32_t deadSpace, int32_t viewableWidth,
                           int32_t viewerHeight) {
    // The dead space is counted on both sides of the page.
    const double w = double(width) + 2.0 * deadSpace;
    const double h = double(height) + 2.0 * deadSpace;
    const double a = viewableWidth;
    const double c = viewerHeight;
    switch (setting) {
    case TppZoomSettingType::zsWholePage: {
        if (w <= 0 || h <= 0)
            return 1.0;
        double e = a / w;
        // An upright page is fitted to the height and then shrunk to the width if too wide.
        // Example: w 200, h 300, viewer 300 by 600 gives 600 / 300 = 2, then 400 > 300, so 2 is
        // scaled by 300 / 400 to 1.5. A wide page is fitted to the width first.
        if (h >= w) {
            e = c / h;
            if (w * e > a)
                e *= a / (w * e);
        } else if (h * e > c) {
            e *= c / (h * e);
        }
        return e;
    }
    case TppZoomSettingType::zsPageWidth:
        return w <= 0 ? 1.0 : a / w;
    case TppZoomSettingType::zs100Percent:
        return 1.0;
    case TppZoomSettingType::zsPercentage:
        return ClampZoomPercentage(percentage) / 100.0;
    }
    return 1.0;
}

bool IsContinuous(TppPageDisplayType display) {
    return display == TppPageDisplayType::pdContinuous ||
           display == TppPageDisplayType::pdContinuousTwoUp;
}

int32_t PageView(TppPageDisplayType display) {
    return display == TppPageDisplayType::pdTwoUp ||
                   display == TppPageDisplayType::pdContinuousTwoUp
               ? 2
               : 1;
}

void TppPageGrid::Clear() {
    FPages.clear();
    FRowTops.clear();
    FRowHeights.clear();
    FColumnWidths.clear();
}

void TppPageGrid::SetViewable(int32_t width, int32_t height) {
    FViewableWidth = width;
    FViewableHeight = height;
}

int32_t TppPageGrid::Column(int32_t pageNo) const {
    // Two-up: page 5 is column 1, page 6 column 2.
    return (pageNo - 1) % PageView(FPageDisplay) + 1;
}

int32_t TppPageGrid::AbsoluteRow(int32_t pageNo) const {
    const int32_t view = PageView(FPageDisplay);
    // Rounds up: two-up page 5 is row 3, page 6 also row 3.
    return (pageNo + view - 1) / view;
}

int32_t TppPageGrid::Row(int32_t pageNo) const {
    // Non-continuous displays hold only one row, so every page is in row 1.
    return IsContinuous(FPageDisplay) ? AbsoluteRow(pageNo) : 1;
}

void TppPageGrid::AddPage(int32_t pageNo, int32_t width, int32_t height) {
    // Find uses a binary search, so pages must be added in ascending page order; a page already
    // present is ignored.
    if (Contains(pageNo))
        return;
    if (!IsContinuous(FPageDisplay) && !FPages.empty() &&
        AbsoluteRow(pageNo) != AbsoluteRow(FPages.front().PageNo))
        Clear(); // one screen of pages at a time
    FPages.push_back({pageNo, width, height});
    const int32_t row = Row(pageNo);
    const int32_t column = Column(pageNo);
    // The separation is part of the cell before every page that is not in the first column or row.
    const int32_t cellWidth = width + (column > 1 ? FPageSeparation : 0);
    const int32_t cellHeight = height + (row > 1 ? FPageSeparation : 0);
    while (int32_t(FRowHeights.size()) < row) {
        // A new row starts where the previous row ends; tops of existing rows are not recalculated
        // when a row's height grows later.
        FRowTops.push_back(FRowTops.empty() ? 0 : FRowTops.back() + FRowHeights.back());
        FRowHeights.push_back(0);
    }
    FRowHeights[size_t(row - 1)] = std::max(FRowHeights[size_t(row - 1)], cellHeight);
    if (int32_t(FColumnWidths.size()) < column)
        FColumnWidths.resize(size_t(column), 0);
    FColumnWidths[size_t(column - 1)] = std::max(FColumnWidths[size_t(column - 1)], cellWidth);
}

const TppPageGrid::TCell* TppPageGrid::Find(int32_t pageNo) const {
    auto it = std::lower_bound(FPages.begin(), FPages.end(), pageNo,
                               [](const TCell& c, int32_t n) { return c.PageNo < n; });
    return it != FPages.end() && it->PageNo == pageNo ? &*it : nullptr;
}

bool TppPageGrid::Contains(int32_t pageNo) const {
    return Find(pageNo) != nullptr;
}

int32_t TppPageGrid::Width() const {
    int32_t sum = 0;
    for (int32_t w : FColumnWidths)
        sum += w;
    return sum;
}

int32_t TppPageGrid::Height() const {
    return FRowHeights.empty() ? 0 : FRowTops.back() + FRowHeights.back();
}

int32_t TppPageGrid::RowHeight(int32_t row) const {
    return row >= 1 && row <= RowCount() ? FRowHeights[size_t(row - 1)] : 0;
}

int32_t TppPageGrid::ScaledWidth() const {
    // The width is truncated but the height below is rounded.
    return int32_t(std::trunc(Width() * FScale));
}
int32_t TppPageGrid::ScaledHeight() const {
    return int32_t(std::nearbyint(Height() * FScale));
}
int32_t TppPageGrid::ScaledSeparation() const {
    return int32_t(std::trunc(FPageSeparation * FScale));
}

int32_t TppPageGrid::LeftMargin() const {
    const int32_t d = int32_t(std::nearbyint(FScale * 2 * FDeadSpace));
    // A grid narrower than the viewable width minus the scaled dead space on both sides is
    // centred. Example: viewable 800, scaled width 501 gives 400 − 250 = 150; otherwise the margin
    // is just the scaled dead space.
    if (ScaledWidth() < FViewableWidth - d)
        return FViewableWidth / 2 - ScaledWidth() / 2;
    return int32_t(std::nearbyint(FScale * FDeadSpace));
}

int32_t TppPageGrid::TopMargin() const {
    const int32_t d = int32_t(std::nearbyint(FScale * 2 * FDeadSpace));
    if (ScaledHeight() < FViewableHeight - d)
        return FViewableHeight / 2 - ScaledHeight() / 2;
    return int32_t(std::nearbyint(FScale * FDeadSpace));
}

int32_t TppPageGrid::ScaledRowTop(int32_t row) const {
    // A row outside the grid yields just the top margin.
    if (row < 1 || row > RowCount())
        return TopMargin();
    return int32_t(std::trunc(FRowTops[size_t(row - 1)] * FScale)) + TopMargin();
}

int32_t TppPageGrid::ScaledRowHeight(int32_t row) const {
    return int32_t(std::trunc(RowHeight(row) * FScale));
}

int32_t TppPageGrid::ScaledColumnLeft(int32_t column) const {
    int32_t left = 0;
    // Adds the widths of all columns before this one, counting only columns that exist.
    for (int32_t c = 1; c < column && c <= int32_t(FColumnWidths.size()); ++c)
        left += FColumnWidths[size_t(c - 1)];
    return int32_t(std::trunc(left * FScale)) + LeftMargin();
}

int32_t TppPageGrid::ScaledColumnWidth(int32_t column) const {
    if (column < 1 || column > int32_t(FColumnWidths.size()))
        return 0;
    return int32_t(std::trunc(FColumnWidths[size_t(column - 1)] * FScale));
}

TSize TppPageGrid::ScrollableSize() const {
    if (Empty())
        return {0, 0};
    // A grid that fits is centred in the viewable area and does not scroll; halving the rest
    // may leave one pixel over, which must not bring up a scroll bar.
    int32_t width = ScaledWidth() + 2 * LeftMargin();
    int32_t height = ScaledHeight() + 2 * TopMargin();
    if (width <= FViewableWidth + 1)
        width = std::min(width, FViewableWidth);
    if (height <= FViewableHeight + 1)
        height = std::min(height, FViewableHeight);
    return {width, height};
}

TRect TppPageGrid::PageRect(int32_t pageNo) const {
    const TCell* cell = Find(pageNo);
    if (!cell)
        return {};
    const int32_t row = Row(pageNo);
    const int32_t column = Column(pageNo);
    const int32_t width = int32_t(std::trunc(cell->Width * FScale));
    const int32_t height = int32_t(std::trunc(cell->Height * FScale));
    const int32_t separationX = column > 1 ? ScaledSeparation() : 0;
    const int32_t separationY = row > 1 ? ScaledSeparation() : 0;
    // The page is centred horizontally in the part of its column left after the separation, while
    // vertically it sits at the row's top plus the separation.
    const int32_t left = ScaledColumnLeft(column) + separationX +
                         (ScaledColumnWidth(column) - separationX - width) / 2;
    const int32_t top = ScaledRowTop(row) + separationY;
    return {left, top, left + width, top + height};
}

int32_t TppPageGrid::PageAtRow(int32_t y) const {
    if (FPages.empty())
        return 0;
    if (!IsContinuous(FPageDisplay))
        return FPages.front().PageNo;
    // The first row whose bottom lies below the position.
    int32_t low = 1, high = RowCount();
    while (low < high) {
        const int32_t mid = (low + high) / 2;
        if (ScaledRowTop(mid) + ScaledRowHeight(mid) <= y)
            low = mid + 1;
        else
            high = mid;
    }
    // The first page of the found row, e.g. row 3 in two-up display is page 5, never beyond the
    // last page number.
    const int32_t pageNo = (low - 1) * PageView(FPageDisplay) + 1;
    return std::min(pageNo, LastPageNo());
}

std::vector<int32_t> TppPageGrid::PagesIn(const TRect& area) const {
    std::vector<int32_t> result;
    if (FPages.empty())
        return result;
    // Starts one row's worth of pages earlier, so pages of the row above the area's top are tested
    // too.
    const int32_t first = PageAtRow(area.Top) - PageView(FPageDisplay);
    auto start = std::lower_bound(FPages.begin(), FPages.end(), first,
                                  [](const TCell& c, int32_t n) { return c.PageNo < n; });
    for (auto it = start; it != FPages.end(); ++it) {
        const TCell& cell = *it;
        const TRect r = PageRect(cell.PageNo);
        // Pages are in ascending row order, so the first page starting below the area ends the
        // search.
        if (r.Top >= area.Bottom)
            break;
        if (r.Right > area.Left && r.Left < area.Right && r.Bottom > area.Top &&
            r.Top < area.Bottom)
            result.push_back(cell.PageNo);
    }
    return result;
}

} // namespace korvex
