#pragma once

#include "platform/core/geometry.h"

#include <cstdint>
#include <vector>

namespace korvex {

enum class TppZoomSettingType { zsWholePage, zsPageWidth, zs100Percent, zsPercentage };
enum class TppPageDisplayType { pdSingle, pdTwoUp, pdContinuous, pdContinuousTwoUp };
enum class TppViewerMouseMode { vmmScroll, vmmZoom };

// The viewer's zoom percentage is kept within 25 to 250.
int32_t ClampZoomPercentage(int32_t percentage);
// Pages generated per background step: 0 (all at once) stays, anything else below 21 becomes 20.
int32_t NormalizePageIncrement(int32_t increment);
// A zoom setting from its stored ordinal; anything that is not one gives zs100Percent.
TppZoomSettingType ZoomSettingFromOrdinal(int32_t ordinal);

// The scale factor of a zoom setting. width and height are the grid's width and the current
// row's height unscaled, deadSpace the blank pixels around the pages, viewableWidth and
// viewerHeight what the window offers.
double CalculateZoomFactor(TppZoomSettingType setting, int32_t percentage, int32_t width,
                           int32_t height, int32_t deadSpace, int32_t viewableWidth,
                           int32_t viewerHeight);

bool IsContinuous(TppPageDisplayType display);
int32_t PageView(TppPageDisplayType display);

// The layout of the preview's pages in rows and columns. Sizes are screen pixels at scale 1;
// a cell is its page plus the page separation to the left (columns after the first) and above
// (rows after the first). Rows and columns are numbered from 1. In the continuous modes every
// page is in the grid; otherwise only the row of the current page (row 1).
class TppPageGrid {
public:
    void Clear();
    void SetPageDisplay(TppPageDisplayType display) { FPageDisplay = display; }
    TppPageDisplayType PageDisplay() const { return FPageDisplay; }
    void SetPageSeparation(int32_t separation) { FPageSeparation = separation; }
    void SetDeadSpace(int32_t deadSpace) { FDeadSpace = deadSpace; }
    int32_t DeadSpace() const { return FDeadSpace; }
    void SetScale(double scale) { FScale = scale; }
    double Scale() const { return FScale; }
    // The window's viewable size, for centring and the margins.
    void SetViewable(int32_t width, int32_t height);

    // Adds page n; pages arrive in ascending order.
    void AddPage(int32_t pageNo, int32_t width, int32_t height);
    bool Empty() const { return FPages.empty(); }
    int32_t PageCount() const { return int32_t(FPages.size()); }
    bool Contains(int32_t pageNo) const;
    int32_t FirstPageNo() const { return FPages.empty() ? 0 : FPages.front().PageNo; }
    int32_t LastPageNo() const { return FPages.empty() ? 0 : FPages.back().PageNo; }

    int32_t Column(int32_t pageNo) const;
    int32_t AbsoluteRow(int32_t pageNo) const;
    int32_t Row(int32_t pageNo) const;
    int32_t RowCount() const { return int32_t(FRowHeights.size()); }

    // Unscaled sums.
    int32_t Width() const;
    int32_t Height() const;
    int32_t RowHeight(int32_t row) const;
    // Scaled: Trunc for widths, Round for the height.
    int32_t ScaledWidth() const;
    int32_t ScaledHeight() const;
    int32_t ScaledSeparation() const;
    int32_t LeftMargin() const;
    int32_t TopMargin() const;
    // Scaled tops and lefts include the margin.
    int32_t ScaledRowTop(int32_t row) const;
    int32_t ScaledRowHeight(int32_t row) const;
    int32_t ScaledColumnLeft(int32_t column) const;
    int32_t ScaledColumnWidth(int32_t column) const;
    // The whole area that scrolls: the grid and its margins.
    TSize ScrollableSize() const;
    // Where a page lies in the scrollable area at the current scale; empty when not in the grid.
    TRect PageRect(int32_t pageNo) const;
    // The page whose row lies under the vertical position (first column), 0 when empty.
    int32_t PageAtRow(int32_t y) const;
    // Pages whose rectangles meet the rectangle.
    std::vector<int32_t> PagesIn(const TRect& area) const;

private:
    struct TCell {
        int32_t PageNo;
        int32_t Width;
        int32_t Height;
    };
    const TCell* Find(int32_t pageNo) const;

    TppPageDisplayType FPageDisplay = TppPageDisplayType::pdSingle;
    int32_t FPageSeparation = 2;
    int32_t FDeadSpace = 30;
    double FScale = 1.0;
    int32_t FViewableWidth = 0;
    int32_t FViewableHeight = 0;
    std::vector<TCell> FPages;
    std::vector<int32_t> FRowTops, FRowHeights; // unscaled, index row - 1
    std::vector<int32_t> FColumnWidths;         // unscaled, index column - 1
};

} // namespace korvex
